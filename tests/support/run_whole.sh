#!/usr/bin/env bash
# Runs every test program of a build whole: one process per program, all its
# tests one after the other in an order shuffled with a fixed seed. ctest
# runs each test in a process of its own, so only a run like this shows a
# test that leaves state behind for the next one.
#
#   tests/support/run_whole.sh BUILD_DIR [GoogleTest flag...]
#
# The flags go to every program (e.g. --gtest_repeat=2). The programs run
# in their ctest working folders with the ctest environment (VG_TEST_TMP).
# Settings: JOBS (programs run at once, default all processors), SEED (the
# shuffle's seed, default 1).
# Exit status: 0 every program passed; 1 a program failed (its failures and
# the end of its output are printed); 2 bad usage.
set -euo pipefail

if (($# < 1)) || [[ $1 == -h || $1 == --help ]]; then
  echo "usage: tests/support/run_whole.sh BUILD_DIR [GoogleTest flag...]" >&2
  exit 2
fi
build=$(realpath "$1")
shift
list=$build/test_programs.txt
if [[ ! -r $list ]]; then
  echo "run_whole.sh: no $list: configure the build with -DVG_TESTS=ON" >&2
  exit 2
fi

export VG_TEST_TMP=${VG_TEST_TMP:-$build/testtmp}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export RUN_WHOLE_FLAGS="--gtest_shuffle --gtest_random_seed=${SEED:-1} $*"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export RUN_WHOLE_LOGS=$logs

# One program: its log in $logs/<name>.log, and <name>.failed when it failed.
run_one() {
  local program=${1%%$'\t'*} dir=${1#*$'\t'}
  local name
  name=$(basename "$program")
  # shellcheck disable=SC2086  # the flags are words
  if ! (cd "$dir" && "$program" $RUN_WHOLE_FLAGS) >"$RUN_WHOLE_LOGS/$name.log" 2>&1; then
    touch "$RUN_WHOLE_LOGS/$name.failed"
  fi
}
export -f run_one

grep -v '^$' "$list" | tr '\n' '\0' | xargs -0 -n 1 -P "${JOBS:-$(nproc)}" bash -c 'run_one "$1"' _

failed=0
for mark in "$logs"/*.failed; do
  [[ -e $mark ]] || continue
  failed=1
  log=${mark%.failed}.log
  echo "== $(basename "$log" .log) failed run whole ($RUN_WHOLE_FLAGS):"
  grep -E '^\[  FAILED  \]|Failure$|ERROR: |SUMMARY: ' "$log" | head -40 || true
  echo "-- last lines:"
  tail -n 15 "$log"
done
programs=$(grep -c -v '^$' "$list")
if ((failed)); then
  echo "run_whole.sh: $(ls "$logs"/*.failed | wc -l) of $programs test programs failed run whole" >&2
  exit 1
fi
echo "run_whole.sh: all $programs test programs passed run whole ($RUN_WHOLE_FLAGS)"
