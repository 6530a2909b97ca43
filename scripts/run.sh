#!/usr/bin/env bash
# The main job: installs the missing Debian packages, builds a release build
# in build/run, registers the deliverables in the settings store under
# VG_HOME (default ~/.vortagraph) and imports a drawing with vghost, the
# stand-in host viewer, writing a summary, a line dump and an SVG drawing.
#
#   scripts/run.sh [drawing.VGD]     (no file: the sample drawing the build writes,
#                                     <build>/fixtures/sample.VGD)
#
# Settings: JOBS (parallel build jobs, default all processors), BUILD_DIR
# (default build/run), VG_HOME and the platform settings
# (docs/platform-settings.md).
#
# Exit status: vghost's (0 when the import succeeded); 2 bad usage.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/run.sh [drawing.VGD]
       scripts/run.sh --help
USAGE
}

help() {
  usage
  cat <<'HELP'

Installs the missing Debian packages, builds the release build, registers
the modules in the settings store under $VG_HOME (default ~/.vortagraph) and
imports the drawing (default: the sample drawing the build writes) with the
stand-in host viewer vghost. A relative name is taken from the folder the
command runs in.

Outputs: $VG_HOME/out/<base name>.summary.txt, .dump.txt and .svg (look at
the SVG in any web browser, or turn it into a PNG with rsvg-convert).

Settings (environment):
  JOBS            parallel build jobs (default: all processors)
  BUILD_DIR       the build folder (default build/run)
  VG_HOME         the settings store, drives and outputs (default ~/.vortagraph)
  VG_CODEPAGE     the code page of file names and texts (default 932)
  VG_DRIVE_<L>    the folder of drive letter L (see docs/platform-settings.md)

Exit status: vghost's (0 the import succeeded; see vghost --help);
2 bad usage.
HELP
}

if [[ $# -eq 1 && ( $1 == --help || $1 == -h ) ]]; then
  help
  exit 0
fi
if [[ $# -gt 1 ]]; then
  echo "run.sh: one drawing at most (got $#)" >&2
  usage >&2
  exit 2
fi
FILE=${1:-}
case "$FILE" in
  -*) echo "run.sh: unknown switch '$FILE'" >&2; usage >&2; exit 2 ;;
esac
# The drawing is named relative to the caller's folder: resolve it before
# changing to the repository.
if [[ -n "$FILE" ]]; then
  FILE=$(realpath -m -- "$FILE")
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

scripts/deps.sh
BUILD=${BUILD_DIR:-build/run}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_SANITIZE=OFF -DVG_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"
BIN=$(cd "$BUILD/bin" && pwd)

export VG_HOME=${VG_HOME:-$HOME/.vortagraph}
mkdir -p "$VG_HOME"
echo "run.sh: settings store and outputs under $VG_HOME"

# Register every in-process server that has been built (the component
# catalog stand-in serves LMSUtil).
for module in libPkLIO.so libVortagraph.so libVGCatalog.so; do
  if [[ -f "$BIN/$module" ]]; then
    "$BIN/vghost" register "$BIN/$module"
  fi
done

if [[ -z "$FILE" ]]; then
  # The sample drawing the build writes with the project's drafting-file
  # writer (tools/mkdrawing): views of lines, circles and arcs, curves, area
  # fills, and dittos, symbols and a part.
  FILE="$(cd "$BUILD" && pwd)/fixtures/sample.VGD"
  if [[ ! -f "$FILE" ]]; then
    echo "run.sh: the build did not write the sample drawing $FILE" >&2
    exit 1
  fi
fi

OUT="$VG_HOME/out"
mkdir -p "$OUT"
base=$(basename -- "$FILE")
base=${base%.*}
set +e
"$BIN/vghost" import "$FILE" --dump "$OUT/$base.dump.txt" --svg "$OUT/$base.svg" | tee "$OUT/$base.summary.txt"
rc=${PIPESTATUS[0]}
set -e
if [[ $rc -eq 0 ]]; then
  echo "run.sh: summary $OUT/$base.summary.txt, dump $OUT/$base.dump.txt, drawing $OUT/$base.svg"
else
  echo "run.sh: the import did not succeed (vghost exit status $rc)" >&2
fi
exit "$rc"
