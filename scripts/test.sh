#!/usr/bin/env bash
# Builds and runs every test: the Linux build (warnings are errors), everything again under
# AddressSanitizer + UndefinedBehaviorSanitizer (leaks included), the core under ThreadSanitizer,
# and the Windows build (core, tools, the window, the installer) under Wine on a virtual X display.
# --quick runs the Linux build alone.
#
# On two cores the stages overlap: while one stage's tests run, the next stage is built at the
# lowest priority, so that the tests (which wait on windows, sockets and other programs much of
# the time) keep the processor whenever they want it and the build takes what they leave.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
[ "${1:-}" = --quick ] && quick=1

jobs=$(nproc)
passed=0
failed=0
failures=()
timings=()
mkdir -p "$root/build"

# What the Linux build needs first; the rest (Wine, the cross compiler, the screen reader...)
# is installed while it builds.
"$root/scripts/deps.sh" build || exit 1
"$root/scripts/deps.sh" test >"$root/build/deps.log" 2>&1 &
deps=$!

# timed NAME SECONDS: a line of the summary.
timed() {
  timings+=("$(printf "%-48s %4d s" "$1" "$2")")
}

# configure_and_build NAME BUILD-DIR [cmake options...]: the stage's build, its result in
# BUILD-DIR.built (the seconds it took) or BUILD-DIR.failed (what went wrong).
configure_and_build() {
  local name=$1 dir=$2
  shift 2
  local started=$SECONDS
  rm -f "$dir.built" "$dir.failed"
  if ! cmake -S "$root" -B "$dir" -G Ninja -DPELKO_WERROR=ON "$@" >"$dir.configure.log" 2>&1; then
    cp "$dir.configure.log" "$dir.failed"; return
  fi
  if ! ninja -C "$dir" >"$dir.build.log" 2>&1; then
    tail -n 60 "$dir.build.log" >"$dir.failed"; return
  fi
  echo $((SECONDS - started)) >"$dir.built"
}

# build_behind NAME BUILD-DIR [cmake options...]: the stage's build at the lowest priority,
# in the background; its process in $behind.
build_behind() {
  ( renice -n 19 -p $BASHPID >/dev/null; configure_and_build "$@" ) &
  behind=$!
}

# run_tests NAME BUILD-DIR: waits for the stage's build, runs ctest, adds up the results.
run_tests() {
  local name=$1 dir=$2
  echo "=== $name"
  if [ -f "$dir.failed" ] || [ ! -f "$dir.built" ]; then
    cat "$dir.failed" 2>/dev/null; failures+=("$name: build"); return
  fi
  echo "built in $(cat "$dir.built") s"
  timed "$name: build" "$(cat "$dir.built")"
  local started=$SECONDS
  local log="$dir/ctest.log"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300) >"$log" 2>&1
  local status=$?
  timed "$name: tests" $((SECONDS - started))
  grep -E 'tests passed|tests failed|\*\*\*Failed|Timeout|Not Run' "$log" | tail -n 20
  [ $status -eq 0 ] || { sed -n '/The following tests FAILED/,$p' "$log"; failures+=("$name: tests"); grep -B5 -A40 -E '\[  FAILED  \]|ERROR: (Address|Thread|Leak)Sanitizer|runtime error' "$log" | head -n 200; }
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + ${total:-0} - ${bad:-0}))
  failed=$((failed + ${bad:-0}))
}

# Line tables are all a failure's stack needs: full debug information only slows the build. The
# sources are compiled a few files at a time (a unity build) and linked by lld: the same code,
# built in a fraction of the time on two cores.
lines_only=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
            -DCMAKE_UNITY_BUILD=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
# The sanitizers' own advice: -O1, for exact reports and a quicker build.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
           -DCMAKE_UNITY_BUILD=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)

configure_and_build "Linux" "$root/build/linux" "${lines_only[@]}" -DPELKO_GUI=ON &
linux=$!

echo "=== Format"
unformatted=$(cd "$root" && git ls-files -z '*.cpp' '*.h' |
  xargs -0 -P "$(nproc)" -n 16 clang-format --dry-run -Werror 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "Not formatted as .clang-format says (run clang-format -i on them):"; echo "$unformatted"
  failures+=("format")
else
  echo "every source file follows .clang-format"
fi

wait $linux
if ! wait $deps; then
  cat "$root/build/deps.log"; failures+=("packages")
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if [ $quick -eq 0 ]; then
  # The benchmarks are built once, in the Linux stage: their figures mean nothing under a
  # sanitizer.
  build_behind "AddressSanitizer + UndefinedBehaviorSanitizer" "$root/build/asan" \
    "${sanitized[@]}" -DPELKO_GUI=ON -DPELKO_SANITIZE=address -DPELKO_BENCH=OFF
fi
run_tests "Linux" "$root/build/linux"

if [ $quick -eq 0 ]; then
  wait $behind
  # Qt itself is not built for ThreadSanitizer: the window stays out of this stage.
  build_behind "ThreadSanitizer" "$root/build/tsan" \
    "${sanitized[@]}" -DPELKO_GUI=OFF -DPELKO_SANITIZE=thread -DPELKO_BENCH=OFF
  run_tests "AddressSanitizer + UndefinedBehaviorSanitizer" "$root/build/asan"

  wait $behind
  build_behind "Windows (Wine)" "$root/build/windows" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DPELKO_BENCH=OFF -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
  run_tests "ThreadSanitizer" "$root/build/tsan"

  # The Windows window runs on a virtual X display, inside a Wine desktop of its own (on a bare
  # X server each window that closes waits for a window manager).
  display=90
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  # Large enough for the window at 192 dots per inch.
  # -noreset: the server does not start over (refusing connections) as its last client leaves.
  Xvfb ":$display" -screen 0 2560x1600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$display"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

  # Wine's services must run before ctest, or they inherit its output and it never ends.
  export WINEPREFIX="$root/build/wineprefix" WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1; wineserver -w
  fi
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1; wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
  wait $behind
  run_tests "Windows (Wine)" "$root/build/windows"

  # Our code-page tables and locale table against the system's own answers under Wine.
  echo "=== Code pages: Linux against Windows"
  started=$SECONDS
  log="$root/build/codepages.log"
  "$root/tests/codepages/compare.sh" "$root/build/linux/tests/codepage-dump" \
    "$root/build/windows/tests/codepage-dump.exe" >"$log" 2>&1
  status=$?
  cat "$log"
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)
  passed=$((passed + ${line%% *}))
  bad=${line#*, }
  failed=$((failed + ${bad%% *}))
  [ $status -eq 0 ] || failures+=("code pages")
  timed "Code pages" $((SECONDS - started))
  wineserver -k >/dev/null 2>&1
  kill "$xvfb" 2>/dev/null
fi

# A run leaves the tree as it found it: what it writes goes under build/, which git ignores.
untracked=$(cd "$root" && git status --porcelain --untracked-files=all 2>/dev/null | grep '^??')
if [ -n "$untracked" ]; then
  echo "The run left files in the tree that git does not ignore:"; echo "$untracked"
  failures+=("untracked files")
fi

echo
echo "Time by stage (builds overlap the tests before them):"
for t in "${timings[@]}"; do echo "  $t"; done
echo "  $(printf "%-48s %4d s" "in all" "$SECONDS")"
for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "$passed passed, $failed failed"
[ ${#failures[@]} -eq 0 ]
