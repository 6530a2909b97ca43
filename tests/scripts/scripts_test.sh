#!/usr/bin/env bash
# scripts/run.sh's and scripts/test.sh's handling of their arguments, with
# stand-ins for cmake and vghost on PATH (no build is made): a relative
# drawing name is taken from the caller's folder; a word a script does not
# take is a usage error (exit 2) that names the wrong word and builds
# nothing; --help answers on standard output and does nothing else.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
RUN=$ROOT/scripts/run.sh
TESTSH=$ROOT/scripts/test.sh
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

for script in run test; do
  : >"$T/log"
  (cd "$T/caller" && "$ROOT/scripts/$script.sh" --help >"$T/out" 2>"$T/err")
  rc=$?
  check "$script --help: exit 0, got $rc" test "$rc" -eq 0
  check "$script --help: usage and settings on standard output" grep -q "usage: scripts/$script.sh" "$T/out"
  check "$script --help: names the settings" grep -q "BUILD_DIR" "$T/out"
  check "$script --help: nothing on standard error" test ! -s "$T/err"
  check "$script --help: nothing built" test ! -s "$T/log"
done

for word in all -x; do
  : >"$T/log"
  (cd "$T/caller" && "$TESTSH" "$word" >"$T/out" 2>"$T/err")
  rc=$?
  check "test $word: exit 2, got $rc" test "$rc" -eq 2
  check "test $word: names the word" grep -qF "test.sh: unknown word '$word'" "$T/err"
  check "test $word: usage on standard error" grep -q "usage: scripts/test.sh" "$T/err"
  check "test $word: nothing built" test ! -s "$T/log"
done
rm -rf "$T"
exit $fail
