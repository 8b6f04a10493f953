#!/usr/bin/env bash
# Runs the tests that touch threads, X or D-Bus, and a long run of mixed
# expansions through the real typlark (app_expansion_long_run), on the
# throw-away desktop (scripts/test-desktop.sh) under memory and thread
# checkers, and prints a summary: clean, or the reports.
#
#   asan         AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   tsan         ThreadSanitizer (build-tsan/)
#   malloccheck  the long run with glibc's heap checks and freed memory
#                overwritten (build-memcheck/, no sanitizer)
#   memcheck     the long run under valgrind memcheck (build-memcheck/)
#
#   scripts/sanitize.sh [asan] [tsan] [malloccheck] [memcheck]   (default: asan tsan)
#
# Exit status 0 only when every checker stayed silent and every test passed.
# Reports are kept in <build folder>/sanitizer-reports/.
#
# It takes an hour or more and is NOT part of scripts/test.sh (CI keeps to
# its time budget): run it by hand before resolving an issue that touches
# threads, X or D-Bus.
#
# Environment:
#   TYPLARK_SANITIZE_JOBS=4           build jobs (the builds are CPU-heavy)
#   TYPLARK_LONG_RUN_ROUNDS=400       expansions in the long run (memcheck: 60)
#   TYPLARK_SANITIZE_TESTS=REGEX      the tests to run besides the long run
#   TYPLARK_SANITIZE_KEEP_GOING=1     report every finding, not only the first
#                                     of each process
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
ROOT="$PWD"
SUPPRESSIONS="$ROOT/scripts/sanitizers"

JOBS="${TYPLARK_SANITIZE_JOBS:-4}"
ROUNDS="${TYPLARK_LONG_RUN_ROUNDS:-400}"
HALT=1
[ -n "${TYPLARK_SANITIZE_KEEP_GOING:-}" ] && HALT=0
# What uses threads, an X server or a bus: every test on the desktop, and the
# unit suites of the keyboard listener's handler and the expansion pipeline,
# the engines, the Qt scheduler and D-Bus, the AI client's and the script
# runner's workers, the palette's and the import's threads, the update
# worker, the store's parallel load and sync's queue and folder watcher.
DEFAULT_TESTS='^(core_tests|core_store_tests|engine_tests|ax_engine_tests|platform_tests|platform_qt_tests|atspi_unit_tests|sync_tests|app_expansion_tests|app_helpers_tests|app_palette_tests|app_import_tests|app_updates_tests|app_shell_tests)$'
TESTS="${TYPLARK_SANITIZE_TESTS:-}"

MODES=("$@")
[ "${#MODES[@]}" -eq 0 ] && MODES=(asan tsan)
for mode in "${MODES[@]}"; do
  case "$mode" in
    asan | tsan | malloccheck | memcheck) ;;
    *)
      echo "usage: $0 [asan] [tsan] [malloccheck] [memcheck]" >&2
      exit 2
      ;;
  esac
done

LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

SUMMARY=()
FAILED=0
note() { SUMMARY+=("$*"); }

# build DIR [TARGET...]: typlark, the long run, the targets named and (none
# named) the tests of the selection. build-asan and build-tsan are made by
# the presets of those names (CMakePresets.json); build-memcheck is a plain
# build with frame pointers.
build() {
  local dir=$1 targets
  shift
  if [ "$dir" = build-memcheck ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" \
      -DCMAKE_CXX_FLAGS=-fno-omit-frame-pointer -DTYPLARK_BUILD_BENCH=OFF >/dev/null || return 1
  else
    cmake --preset "${dir#build-}" "${LAUNCHER[@]}" >/dev/null || return 1
  fi
  if [ "$#" -gt 0 ]; then
    targets=("$@")
  else
    mapfile -t targets < <(selection "$dir" | targets_of "$dir")
  fi
  cmake --build "$dir" -j "$JOBS" --target typlark app_expansion_long_run "${targets[@]}"
}

# The test binaries a ctest selection needs (a test is named after its target).
tests_matching() {
  local dir=$1 regex=$2
  ctest --test-dir "$dir" -N -R "$regex" -E '^app_expansion_long_run$' 2>/dev/null |
    sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\).*/\1/p'
}

# The executables the tests named on standard input run: a test's name is
# not always its target's (several entries run one binary with a filter,
# and the `_no_wm` entries run theirs on a desktop of its own).
targets_of() {
  local dir=$1 name
  while read -r name; do
    grep -rhF "add_test([=[$name]=]" --include=CTestTestfile.cmake "$dir" |
      grep -oE "\"$ROOT/$dir/[^\"]+\"" | head -n 1 | tr -d '"' | xargs -r basename
  done | sort -u
}

# Every desktop test, and the chosen unit suites.
selection() {
  local dir=$1
  {
    [ -n "$TESTS" ] && tests_matching "$dir" "$TESTS"
    if [ -z "$TESTS" ]; then
      ctest --test-dir "$dir" -N -L integration -LE 'couchdb|long' 2>/dev/null |
        sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\).*/\1/p'
      tests_matching "$dir" "$DEFAULT_TESTS"
    fi
  } | sort -u
}

# run_tests LABEL DIR: the selection, then the long run, on the desktop.
run_tests() {
  local label=$1 dir=$2
  local names regex status
  mapfile -t names < <(selection "$dir")
  regex="^($(IFS='|'; echo "${names[*]}"))\$"
  echo "== $label: ${#names[@]} test binaries" >&2
  TYPLARK_DESKTOP_TIMEOUT=14400 \
    bash scripts/test-desktop.sh ctest --test-dir "$dir" --output-on-failure -j 4 -R "$regex" \
    >"$dir/sanitizer-reports/tests.log" 2>&1
  status=$?
  tail -n 4 "$dir/sanitizer-reports/tests.log" >&2
  if [ "$status" -ne 0 ]; then
    FAILED=1
    note "$label: tests FAILED (exit $status): $(grep -E '^\s+[0-9]+ - ' "$dir/sanitizer-reports/tests.log" | tr -s ' ' | tr '\n' ';')"
  else
    note "$label: ${#names[@]} test binaries passed"
  fi
  long_run "$label" "$dir"
}

# long_run LABEL DIR [ROUNDS]
long_run() {
  local label=$1 dir=$2 rounds=${3:-$ROUNDS} status
  echo "== $label: long run, $rounds rounds" >&2
  TYPLARK_LONG_RUN_ROUNDS="$rounds" TYPLARK_DESKTOP_TIMEOUT=14400 \
    bash scripts/test-desktop.sh ctest --test-dir "$dir" --verbose -R '^app_expansion_long_run$' \
    >"$dir/sanitizer-reports/long-run.log" 2>&1
  status=$?
  grep -E 'rounds (exact|, key timing)' "$dir/sanitizer-reports/long-run.log" >&2
  if [ "$status" -ne 0 ]; then
    FAILED=1
    note "$label: long run FAILED (exit $status; $dir/sanitizer-reports/long-run.log): $(grep -m1 -E 'rounds exact|typlark ended' "$dir/sanitizer-reports/long-run.log")"
  else
    note "$label: long run of $rounds rounds passed"
  fi
}

# reports LABEL DIR PATTERN: the checker's reports left in DIR/sanitizer-reports.
reports() {
  local label=$1 dir=$2 pattern=$3 found=()
  mapfile -t found < <(find "$dir/sanitizer-reports" -name "$pattern" -size +0 | sort)
  if [ "${#found[@]}" -eq 0 ]; then
    note "$label: clean (no reports)"
    return
  fi
  FAILED=1
  note "$label: ${#found[@]} REPORT(S) in $dir/sanitizer-reports:"
  for file in "${found[@]}"; do
    note "  $(basename "$file"): $(grep -m1 -E 'SUMMARY|ERROR|WARNING' "$file" | cut -c1-200)"
  done
}

fresh_reports() {
  rm -rf "$1/sanitizer-reports"
  mkdir -p "$1/sanitizer-reports"
}

run_asan() {
  local dir=build-asan
  build "$dir" ||
    { FAILED=1; note "asan: the build failed"; return; }
  fresh_reports "$dir"
  local reports="$ROOT/$dir/sanitizer-reports"
  export ASAN_OPTIONS="log_path=$reports/asan:halt_on_error=$HALT:exitcode=66:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:suppressions=$SUPPRESSIONS/asan.supp"
  export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="log_path=$reports/ubsan:halt_on_error=$HALT:exitcode=66:print_stacktrace=1:suppressions=$SUPPRESSIONS/ubsan.supp"
  run_tests asan "$dir"
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
  reports asan "$dir" 'asan.*'
  reports ubsan "$dir" 'ubsan.*'
}

run_tsan() {
  local dir=build-tsan
  build "$dir" ||
    { FAILED=1; note "tsan: the build failed"; return; }
  fresh_reports "$dir"
  local reports="$ROOT/$dir/sanitizer-reports"
  # Debian's Qt, GLib, libdbus and Xlib are not instrumented: what they do
  # through the interceptors (Qt's event list growing, QtDBus's wait
  # conditions) is checked against locks ThreadSanitizer cannot see, and
  # reads as races of theirs. Only our own code's accesses are judged. The
  # tray tests start a tray host by fork and exec from a threaded process.
  export TSAN_OPTIONS="log_path=$reports/tsan:halt_on_error=$HALT:exitcode=66:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0:suppressions=$SUPPRESSIONS/tsan.supp"
  run_tests tsan "$dir"
  unset TSAN_OPTIONS
  reports tsan "$dir" 'tsan.*'
}

# A plain build with debug information for the glibc and valgrind runs.
build_memcheck() {
  build build-memcheck typlark
}

# An executable that runs typlark under COMMAND..., for TYPLARK_UNDER_TEST.
wrapper() {
  local file=$1
  shift
  # An abort leaves a core file (in the test's working folder) for gdb.
  printf '#!/bin/sh\nulimit -c unlimited 2>/dev/null\nexec %s "%s" "$@"\n' "$*" "$ROOT/build-memcheck/src/app/typlark" >"$file"
  chmod +x "$file"
}

run_malloccheck() {
  local dir=build-memcheck
  build_memcheck || { FAILED=1; note "malloccheck: the build failed"; return; }
  fresh_reports "$dir"
  local reports="$ROOT/$dir/sanitizer-reports"
  # glibc 2.34 on needs its debug allocator preloaded for the checks; freed
  # and new memory are filled with a pattern so stale reads go wrong at once.
  wrapper "$reports/typlark-malloccheck" \
    "env LD_PRELOAD=libc_malloc_debug.so.0 GLIBC_TUNABLES=glibc.malloc.check=3:glibc.malloc.perturb=165"
  TYPLARK_UNDER_TEST="$reports/typlark-malloccheck" long_run malloccheck "$dir"
  # An abort from glibc's checks ends typlark, which fails the long run.
  if grep -qE 'malloc\(\)|free\(\)|corrupted|tcache' "$reports/long-run.log"; then
    FAILED=1
    note "malloccheck: glibc REPORTED: $(grep -m1 -E 'malloc\(\)|free\(\)|corrupted|tcache' "$reports/long-run.log")"
  else
    note "malloccheck: glibc reported nothing"
  fi
}

run_memcheck() {
  local dir=build-memcheck
  # Not among scripts/deps.sh's packages: CI never runs this mode.
  if ! command -v valgrind >/dev/null; then
    FAILED=1
    note "memcheck: valgrind is not installed (sudo apt-get install valgrind)"
    return
  fi
  build_memcheck || { FAILED=1; note "memcheck: the build failed"; return; }
  fresh_reports "$dir"
  local reports="$ROOT/$dir/sanitizer-reports"
  wrapper "$reports/typlark-memcheck" \
    "valgrind --tool=memcheck --error-exitcode=66 --num-callers=40 --track-origins=yes --suppressions=$SUPPRESSIONS/valgrind.supp --log-file=$reports/valgrind.%p"
  TYPLARK_UNDER_TEST="$reports/typlark-memcheck" TYPLARK_LONG_RUN_WAIT=90 \
    long_run memcheck "$dir" "${TYPLARK_LONG_RUN_ROUNDS:-60}"
  # Valgrind may not live to print its own summary (typlark is stopped with
  # a deadline): count the errors it printed as they happened.
  local errors
  errors=$(grep -hE '^==[0-9]+== (Invalid|Conditional|Use of uninitialised|Syscall param|Mismatched|Source and destination|Argument|Process terminating with default action of signal (4|6|7|8|11))' \
    "$reports"/valgrind.* 2>/dev/null | sort | uniq -c || true)
  if [ -n "$errors" ]; then
    FAILED=1
    note "memcheck: valgrind REPORTED ($reports/valgrind.*): $(echo "$errors" | tr -s ' ' | tr '\n' ';')"
  else
    note "memcheck: valgrind reported nothing"
  fi
}

for mode in "${MODES[@]}"; do
  "run_$mode"
done

echo
echo "== summary"
for line in "${SUMMARY[@]}"; do
  echo "$line"
done
if [ "$FAILED" -eq 0 ]; then
  echo "clean"
fi
exit "$FAILED"
