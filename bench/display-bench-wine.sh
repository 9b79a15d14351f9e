#!/usr/bin/env bash
# The Windows build's display benchmark under Wine, with its stream sent by a native process
# (build/linux/bench/stream-sender), as datagrams come from devices elsewhere: in-process, the
# sender's own sockets would go through Wine too and take the CPUs the program needs.
# Usage: display-bench-wine.sh DISPLAY_BENCH.EXE STREAM-SENDER (on an X display; WINEPREFIX set)
# Exits non-zero, saying which, when the benchmark or the sender fails.
set -uo pipefail
bench=$1
sender=$2
seconds=${PELKO_BENCH_SECONDS:-30}
coproc BENCH { PELKO_BENCH_SENDER=stdin wine "$bench" 2>&1; }
pid=$BENCH_PID
out=${BENCH[0]}
in=${BENCH[1]}
asked=0
streamed=0
while IFS= read -r line <&"$out"; do
  line=${line%$'\r'}
  echo "$line"
  if [[ $line == "ready for the stream on port "* ]]; then
    asked=1
    if "$sender" "${line##* }" "$seconds" >&"$in"; then
      streamed=1
    else
      echo "display-bench-wine.sh: the stream's sender $sender failed" >&2
    fi
    # The benchmark reads to the end of its input: without "sent N", the sender failed.
    exec {in}>&-
  fi
done
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "display-bench-wine.sh: the benchmark $bench failed (exit status $status)" >&2
  exit 1
fi
if [ "$asked" -ne 1 ] || [ "$streamed" -ne 1 ]; then
  echo "display-bench-wine.sh: the benchmark ended without its stream" >&2
  exit 1
fi
