#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into OUTDIR from the fixture
# writers of a fuzz build (mkseeds and mkdrawing in BUILD/bin), and adds the
# small seeds kept in fuzz/corpus/:
#   OUTDIR/container/  version-3 containers (fuzz_container)
#   OUTDIR/draftfile/  drafting files as they are (fuzz_dwgload): the road
#                      tests' drawings, version-2 drawings, and every
#                      drawing mkdrawing writes, in both byte orders: the
#                      sample (lines, curves, area fills, dittos, symbols, a
#                      part), notes, marks, parts, notes of ASCII and of
#                      kanji, the dimension drawings, the parametric
#                      drawings, the sample with each kind of raster image,
#                      and the text drawings of the five language systems
#   OUTDIR/import/     the same drawings, each followed by the byte that
#                      chooses the machine's code page (fuzz_draftfile and
#                      fuzz_integrity, see fuzz/fuzz_env.h): 0 (932) for
#                      each, and every code page for the drawings of texts
#                      and notes
#   fuzz/seeds.sh BUILD OUTDIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: fuzz/seeds.sh BUILD OUTDIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bin=$1/bin
out=$2
export ASAN_OPTIONS=detect_leaks=0
mkdir -p "$out/import"
"$bin/mkseeds" "$out"
kinds=("sample:" "bulk:--lines 4 --arcs 2 --name BULK" "notes:--notes" "marks:--marks" "parts:--parts"
       "chars:--lines 2 --arcs 2 --chars 150" "kanji:--lines 2 --arcs 2 --chars 150 --kanji")
for d in all edits 3015 3019 3021 3020 3016 short radius; do kinds+=("dims_$d:--dims $d"); done
for p in formula plain table-line nan loop setdata parens; do kinds+=("param_$p:--parametric $p"); done
for r in scanner tiff other missing; do kinds+=("raster_$r:--raster $r"); done
for t in 1 2 3 4 5; do kinds+=("texts$t:--texts $t"); done
kinds+=("texts1_short:--texts 1 --short-text")  # the damaged text the texts drawings leave out
for k in "${kinds[@]}"; do
  name=${k%%:*}
  read -r -a args <<<"${k#*:}"
  "$bin/mkdrawing" ${args[@]+"${args[@]}"} "$out/draftfile/${name}_be.VGD" >/dev/null
  "$bin/mkdrawing" --little ${args[@]+"${args[@]}"} "$out/draftfile/${name}_le.VGD" >/dev/null
done
cp "$here"/corpus/container/* "$out/container/" 2>/dev/null || true
cp "$here"/corpus/draftfile/* "$out/draftfile/" 2>/dev/null || true
# The import seeds: code page 932 for every drawing; all five for the
# drawings whose texts the code page converts.
for f in "$out"/draftfile/*; do
  b=$(basename "$f")
  case $b in
    texts*|notes*|kanji*|chars*) pages="0 1 2 3 4" ;;
    *) pages="0" ;;
  esac
  for p in $pages; do
    { cat "$f"; printf "\\$(printf %03o "$p")"; } >"$out/import/${b}.cp$p"
  done
done
