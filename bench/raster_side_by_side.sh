#!/usr/bin/env bash
# Imports and repairs of raster drawings side by side in one home: JOBS
# workers at once, each ROUNDS times, import (`vghost import F --dump D
# --quiet`) or test and repair (`vgmdltst --repair --out NEW F`) a sound
# drawing with a raster image (mkdrawing --raster scanner, and --little
# --raster tiff), all with one VG_HOME, so that their raster work files
# (VGWKnnnn.RST), record work files and temporary images are made in the
# same folders at the same moments. A sound drawing must never be called
# damaged, nor fail for its work files: every run must exit 0.
#
#   bench/raster_side_by_side.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR is a build with vghost, vgmdltst, mkdrawing and the modules.
# WORK_DIR (default a new folder under ${TMPDIR:-/tmp}) receives the
# drawings, the registered VG_HOME, runs.txt (one line a run: worker round
# tool drawing exit) and, for each run that did not exit 0, its standard
# error as fail-W-R.txt; summary.txt, which is also printed, counts the
# runs by tool and exit status.
#
# Settings (environment):
#   JOBS     workers at once (default 6)
#   ROUNDS   runs of each worker (default 15)
#   TIMEOUT  seconds a run may take before it is counted as hung (default 120)
#
# Exit status: 0 when every run exited 0; 1 when one did not; 2 bad usage.
set -euo pipefail

usage() { echo "usage: bench/raster_side_by_side.sh BUILD_DIR [WORK_DIR]" >&2; }
if (($# < 1 || $# > 2)) || [[ $1 == -h || $1 == --help ]]; then
  usage
  exit 2
fi
JOBS=${JOBS:-6}
. "$(dirname "$0")/sweep_home.sh"
sweep_home "$1" "${2:-}" vghost vgmdltst mkdrawing libPkLIO.so libVortagraph.so
rounds=${ROUNDS:-15}

"$bin/mkdrawing" --raster scanner "$work/SCAN.VGD" >/dev/null
"$bin/mkdrawing" --little --raster tiff "$work/TIFF.VGD" >/dev/null

# One worker: its rounds one after the other, alternating the drawings and,
# on odd workers, the tools. Arguments: worker number.
worker() {
  local w=$1 r tool file rc out
  for ((r = 0; r < rounds; r++)); do
    file=$work/SCAN.VGD
    (((w + r) % 2)) && file=$work/TIFF.VGD
    tool=vghost
    ((w % 2 && r % 2)) && tool=vgmdltst
    out=$work/w$w
    mkdir -p "$out"
    rm -f "$out/D.txt" "$out/NEW.VGD"
    set +e
    if [[ $tool == vghost ]]; then
      timeout "$timeout" "$bin/vghost" import "$file" --dump "$out/D.txt" --quiet >/dev/null 2>"$out/E.txt"
    else
      timeout "$timeout" "$bin/vgmdltst" --repair --out "$out/NEW.VGD" "$file" >/dev/null 2>"$out/E.txt"
    fi
    rc=$?
    set -e
    echo "$w $r $tool ${file##*/} $rc"
    if ((rc != 0)); then cp "$out/E.txt" "$work/fail-$w-$r.txt"; fi
  done
}

for ((w = 0; w < JOBS; w++)); do
  worker "$w" >"$work/runs-$w.txt" &
done
wait
cat "$work"/runs-*.txt >"$work/runs.txt"
rm -f "$work"/runs-*.txt

{
  echo "runs side by side: $JOBS workers x $rounds rounds in one VG_HOME ($work/home)"
  awk '{n[$3 " exit " $5]++} END {for (k in n) print "  " k ": " n[k]}' "$work/runs.txt" | sort
  failed=$(awk '$5 != 0' "$work/runs.txt" | wc -l)
  echo "  runs that did not exit 0: $failed (their standard error: $work/fail-*.txt)"
} | tee "$work/summary.txt"
awk '$5 != 0 {bad = 1} END {exit bad}' "$work/runs.txt"
