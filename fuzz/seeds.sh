#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into OUTDIR/container and
# OUTDIR/draftfile from the fixture writers of a fuzz build (mkseeds and
# mkdrawing in BUILD/bin), and adds the small seeds kept in fuzz/corpus/.
#   fuzz/seeds.sh BUILD OUTDIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: fuzz/seeds.sh BUILD OUTDIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bin=$1/bin
out=$2
export ASAN_OPTIONS=detect_leaks=0
mkdir -p "$out"
"$bin/mkseeds" "$out"
"$bin/mkdrawing" "$out/draftfile/sample_be"
"$bin/mkdrawing" --little "$out/draftfile/sample_le"
"$bin/mkdrawing" --lines 4 --arcs 2 --name BULK "$out/draftfile/bulk"
cp "$here"/corpus/container/* "$out/container/" 2>/dev/null || true
cp "$here"/corpus/draftfile/* "$out/draftfile/" 2>/dev/null || true
