#!/usr/bin/env bash
# Compares what two builds hand the host for every kind of drawing the
# project's writer makes, in both byte orders: each drawing is written once
# with the first build's mkdrawing and imported by both builds' vghost; the
# dumps are compared byte for byte. Drawings the two writers write
# differently are listed as well (a changed example drawing).
#
#   scripts/compare-dumps.sh OLD_BIN NEW_BIN [WORK_DIR]
#
# OLD_BIN and NEW_BIN are the bin folders of two builds (Release builds are
# fastest). Exit status: 0 every dump equal; 1 some differ (listed); 2 bad
# usage.
set -uo pipefail
if [[ $# -lt 2 || $# -gt 3 || $1 == --help || $1 == -h ]]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
  [[ ${1-} == --help || ${1-} == -h ]] && exit 0 || exit 2
fi
OLD=$(cd "$1" && pwd) NEW=$(cd "$2" && pwd) || exit 2
WORK=${3:-$(mktemp -d "${TMPDIR:-/tmp}/compare-dumps.XXXXXX")}
mkdir -p "$WORK"

KINDS=("" "--lines 50 --arcs 20" "--lines 20 --chars 60" "--lines 20 --chars 60 --kanji" "--notes" "--marks"
       "--parts" "--texts 1" "--texts 2" "--texts 3" "--texts 4" "--texts 5"
       "--dims 3015" "--dims 3019" "--dims 3021" "--dims 3020" "--dims 3016" "--dims short" "--dims radius"
       "--dims all" "--dims edits" "--parametric formula" "--parametric plain" "--parametric table-line"
       "--parametric nan" "--parametric loop" "--parametric setdata" "--parametric parens"
       "--raster scanner" "--raster tiff" "--raster other" "--raster missing")

for side in OLD NEW; do
  bin=${!side}
  export VG_HOME=$WORK/home-$side
  mkdir -p "$VG_HOME"
  for m in libPkLIO.so libVortagraph.so; do "$bin/vghost" register "$bin/$m" >/dev/null || exit 1; done
done

differ=0
for kind in "${KINDS[@]}"; do
  for order in "" "--little"; do
    name=$(echo "sample $kind $order" | tr -c 'A-Za-z0-9\n' '_' | tr -s '_')
    # shellcheck disable=SC2086
    "$OLD/mkdrawing" $kind $order "$WORK/$name.VGD" >/dev/null 2>&1 || { echo "write failed: $kind $order"; differ=1; continue; }
    # shellcheck disable=SC2086
    "$NEW/mkdrawing" $kind $order "$WORK/$name.new.VGD" >/dev/null 2>&1
    cmp -s "$WORK/$name.VGD" "$WORK/$name.new.VGD" || echo "writer changed: ${kind:-sample} $order"
    for side in OLD NEW; do
      VG_HOME=$WORK/home-$side "${!side}/vghost" import "$WORK/$name.VGD" --dump "$WORK/$name.$side.dump" \
        >/dev/null 2>&1
      echo "exit $?" >>"$WORK/$name.$side.dump"
    done
    if ! cmp -s "$WORK/$name.OLD.dump" "$WORK/$name.NEW.dump"; then
      echo "dump differs: ${kind:-sample} $order ($(diff "$WORK/$name.OLD.dump" "$WORK/$name.NEW.dump" | grep -c '^[<>]') lines)"
      differ=1
    fi
  done
done
echo "compared ${#KINDS[@]} kinds in both byte orders; files in $WORK"
exit $differ
