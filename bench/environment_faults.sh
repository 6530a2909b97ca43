#!/usr/bin/env bash
# The fine sweeps of host_environment_faults_test (every kind of drawing
# through every tool): its address-space rows with every STEP KiB of each
# band visited, from the least limit at which the program starts to the
# least at which its run is whole, where the test run visits 16 points
# spread over it; its allocation rows (FILTER '*Allocation') with every
# ALLOCATION_STEP-th allocation of a run failing in a run of its own, where
# the test run fails 12. Every run is judged as the test judges it: whole,
# or the machine's cause said under the program's name with what to do, no
# verdict on the drawing, nothing left beside the outputs or in $TMPDIR.
# An allocation row's fault shows where it fell with VGTEST_FAULT_TRACE
# set (alloc_faults.h), run by hand.
#
#   bench/environment_faults.sh BUILD_DIR [FILTER]
#
# BUILD_DIR is a Release build with the tests (the address sanitizer
# cannot run under an address-space limit: there every such row skips).
# FILTER narrows the rows (a GoogleTest filter; default every address-space
# row, e.g. '*TiffRaster*AddressSpace*', '*Raster*_VgmdltstRepair_CAllocation':
# the allocation rows are those of the raster and overlay drawings).
# What each failing row found is printed with its runs; the summary counts
# the rows that passed and failed.
#
# Settings (environment):
#   STEP             KiB between two limits visited (default 20)
#   ALLOCATION_STEP  allocations between two that fail (default 1: each)
#   JOBS             rows at once (default 3)
#
# It is not part of the test run: the 80 bands are 0.2 to 16 MiB wide,
# some 27,000 runs in all (about 3.5 minutes with JOBS=3 on a Release
# build of the 8-core machine, busy); a run has 5,000 to 50,000
# allocations, so the allocation rows at every allocation take hours
# (ALLOCATION_STEP=4 over one kind's row of vgmdltst --repair: about 12,000
# runs, 5 minutes with JOBS=7; ALLOCATION_STEP=5 over all 90 allocation
# rows: 5 minutes with JOBS=7, the address-space rows at STEP=20: 74 s).
#
# Exit status: 0 when every row passed; 1 when one failed; 2 bad usage.
set -euo pipefail

usage() { echo "usage: bench/environment_faults.sh BUILD_DIR [FILTER]" >&2; }
if (($# < 1 || $# > 2)) || [[ $1 == -h || $1 == --help ]]; then
  usage
  exit 2
fi
program=$1/bin/host_environment_faults_test
if [[ ! -x $program ]]; then
  echo "bench/environment_faults.sh: no $program (build with -DVG_TESTS=ON)" >&2
  exit 2
fi
filter=${2:-'*_AddressSpace'}
export VGTEST_FINE_STEP_KIB=${STEP:-20}
export VGTEST_FINE_ALLOCATION_STEP=${ALLOCATION_STEP:-1}
# The tests' folders, made for the sweep and removed after it.
export VG_TEST_TMP
VG_TEST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/envfaults.XXXXXX")

# One row a process, JOBS at once; each row's output kept apart.
logs=$(mktemp -d "${TMPDIR:-/tmp}/envfaults-logs.XXXXXX")
"$program" --gtest_list_tests --gtest_filter="$filter" |
  awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}' |
  xargs -P "${JOBS:-3}" -I{} sh -c '"$1" --gtest_filter="$2" >"$3/$(echo "$2" | tr / _).log" 2>&1 || true' \
    sh "$program" {} "$logs"

passed=0
failed=0
shopt -s nullglob
for log in "$logs"/*.log; do
  if grep -q '^\[  PASSED  \] 1 test' "$log"; then
    passed=$((passed + 1))
  elif grep -q '^\[  SKIPPED \] 1 test' "$log"; then
    :
  else
    failed=$((failed + 1))
    sed -n '/^\[ RUN/,/^\[  FAILED/p' "$log"
  fi
done
rm -rf "$logs" "$VG_TEST_TMP"
echo "$passed passed, $failed failed"
((passed + failed > 0)) || echo "bench/environment_faults.sh: no row matches $filter" >&2
((failed == 0))
