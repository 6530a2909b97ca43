# Sourced by the sweeps in bench/: checks that BUILD_DIR holds the tools a
# sweep runs, makes its work folder with a registered VG_HOME, and sets
# `bin`, `work`, `jobs` and `timeout` (JOBS, TIMEOUT) for it.
#   sweep_home BUILD_DIR WORK_DIR TOOL...   (WORK_DIR "" for a new one)
sweep_home() {
  local name=${0##*/} build=$1 dir=$2 tool
  shift 2
  bin=$(realpath "$build")/bin
  for tool in "$@"; do
    if [[ ! -e $bin/$tool ]]; then
      echo "$name: no $bin/$tool: build $* first" >&2
      exit 2
    fi
  done
  work=${dir:-$(mktemp -d "${TMPDIR:-/tmp}/${name%_sweep.sh}-XXXXXX")}
  mkdir -p "$work"
  work=$(realpath "$work")
  jobs=${JOBS:-4}
  timeout=${TIMEOUT:-120}
  export VG_HOME=$work/home
  mkdir -p "$VG_HOME"
  "$bin/vghost" register "$bin/libPkLIO.so" >/dev/null
  "$bin/vghost" register "$bin/libVortagraph.so" >/dev/null
}
