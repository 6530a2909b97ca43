#!/usr/bin/env bash
# scripts/run.sh's handling of its argument, with stand-ins for cmake and
# vghost on PATH (no build is made): a relative drawing name is taken from
# the caller's folder; a second argument or a switch is a usage error (exit
# 2) that names the wrong word and builds nothing; --help answers on
# standard output.
set -uo pipefail
RUN=$(cd "$(dirname "$0")/../.." && pwd)/scripts/run.sh
T=$(mktemp -d "${VG_TEST_TMP:-/tmp}/runsh.XXXXXX")
mkdir -p "$T/fake" "$T/caller/sub dir" "$T/home"
cat >"$T/fake/cmake" <<'FAKE'
#!/bin/sh
echo "cmake $*" >>"$RUNSH_LOG"
if [ "$1" = "--build" ]; then
  mkdir -p "$2/bin"
  printf '#!/bin/sh\necho "vghost $*" >>"$RUNSH_LOG"\n' >"$2/bin/vghost"
  chmod +x "$2/bin/vghost"
fi
FAKE
chmod +x "$T/fake/cmake"
export PATH="$T/fake:$PATH" RUNSH_LOG="$T/log" BUILD_DIR="$T/build" VG_HOME="$T/home"
fail=0
check() {  # check WHAT CONDITION...
  local what=$1; shift
  if ! "$@"; then echo "FAILED: $what" >&2; fail=1; fi
}

: >"$T/log"
(cd "$T/caller" && "$RUN" "sub dir/plan.VGD" >"$T/out" 2>&1)
check "relative name imported from the caller's folder" \
  grep -qF "vghost import $T/caller/sub dir/plan.VGD --dump" "$T/log"

for case in "a.VGD b.VGD|one drawing at most (got 2)" "-x|unknown switch '-x'"; do
  args=${case%%|*}; why=${case#*|}
  : >"$T/log"
  # shellcheck disable=SC2086
  (cd "$T/caller" && "$RUN" $args >"$T/out" 2>"$T/err")
  rc=$?
  check "$args: exit 2, got $rc" test "$rc" -eq 2
  check "$args: names what was wrong" grep -qF "run.sh: $why" "$T/err"
  check "$args: usage on standard error" grep -q "usage: scripts/run.sh" "$T/err"
  check "$args: nothing built" test ! -s "$T/log"
done

: >"$T/log"
(cd "$T/caller" && "$RUN" --help >"$T/out" 2>"$T/err")
rc=$?
check "--help: exit 0, got $rc" test "$rc" -eq 0
check "--help: usage and settings on standard output" grep -q "usage: scripts/run.sh" "$T/out"
check "--help: names the settings" grep -q "BUILD_DIR" "$T/out"
check "--help: nothing on standard error" test ! -s "$T/err"
check "--help: nothing built" test ! -s "$T/log"
rm -rf "$T"
exit $fail
