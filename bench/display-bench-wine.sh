#!/usr/bin/env bash
# The Windows build's display benchmark under Wine, with its stream sent by a native process
# (build/linux/bench/stream-sender), as datagrams come from devices elsewhere: in-process, the
# sender's own sockets would go through Wine too and take the CPUs the program needs.
# Usage: display-bench-wine.sh DISPLAY_BENCH.EXE STREAM-SENDER (on an X display; WINEPREFIX set)
set -euo pipefail
bench=$1
sender=$2
seconds=${PELKO_BENCH_SECONDS:-30}
coproc BENCH { PELKO_BENCH_SENDER=stdin wine "$bench" 2>&1; }
pid=$BENCH_PID
out=${BENCH[0]}
in=${BENCH[1]}
while IFS= read -r line <&"$out"; do
  line=${line%$'\r'}
  echo "$line"
  if [[ $line == "ready for the stream on port "* ]]; then
    "$sender" "${line##* }" "$seconds" >&"$in"
  fi
done
wait "$pid"
