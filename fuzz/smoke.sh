#!/usr/bin/env bash
# The fuzz smoke run of CI: builds every fuzz target (fuzz/build.sh, in
# build/fuzz; BUILD_DIR overrides), replays every input of the targets'
# regression folders (fuzz/regressions/TARGET/, each input as that target
# takes it) through its target, then writes the seeds afresh and runs each
# target in one process on its seeds for SECONDS (default 15), with a fixed
# random seed, from an empty corpus of its own. Exit status 1 when a target
# crashes, hangs (20 s on one input), leaks or passes 2 GB on a regression
# input, a seed or a mutation of one; its finding stays in
# build/fuzz/smoke/artifacts/TARGET/ and the end of its log is printed.
#   fuzz/smoke.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-15}
build=${BUILD_DIR:-build/fuzz}
targets=(container dwgload draftfile integrity)
fuzz/build.sh "$build" "${targets[@]/#/fuzz_}"
build=$(cd "$build" && pwd)
smoke=$build/smoke
rm -rf "$smoke"
mkdir -p "$smoke"
fuzz/seeds.sh "$build" "$smoke/seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# Prints a failed run's findings and the end of its log.
failed() {
  echo "fuzz smoke: $1 FAILED; findings in $2:" >&2
  ls "$2" >&2
  tail -n 60 "$3" >&2
  status=1
}
# The regression inputs first: libFuzzer runs inputs named one by one once
# each, in order, and stops at the first that fails.
for t in "${targets[@]}"; do
  inputs=()
  [ -d "fuzz/regressions/$t" ] && while IFS= read -r -d '' f; do inputs+=("$PWD/$f"); done \
    < <(find "fuzz/regressions/$t" -type f -print0 | sort -z)
  ((${#inputs[@]})) || continue
  art=$smoke/artifacts/$t
  mkdir -p "$art" "$work/$t"
  log=$smoke/$t.regressions.log
  if (cd "$art" && VG_FUZZ_TMP=$work/$t "$build/bin/fuzz_$t" -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$art/" "${inputs[@]}" >"$log" 2>&1); then
    echo "fuzz smoke: $t: ${#inputs[@]} regression inputs pass"
  else
    failed "$t (regression inputs)" "$art" "$log"
  fi
done
for t in "${targets[@]}"; do
  case $t in
    container) dirs=("$smoke/seeds/container") ;;
    dwgload) dirs=("$smoke/seeds/draftfile" "$smoke/seeds/container") ;;
    *) dirs=("$smoke/seeds/import") ;;
  esac
  art=$smoke/artifacts/$t
  mkdir -p "$art" "$smoke/corpus/$t" "$work/$t"
  log=$smoke/$t.log
  if (cd "$art" && VG_FUZZ_TMP=$work/$t "$build/bin/fuzz_$t" -seed=1 -max_total_time="$secs" -timeout=20 \
        -rss_limit_mb=2048 -artifact_prefix="$art/" "$smoke/corpus/$t" "${dirs[@]}" >"$log" 2>&1); then
    echo "fuzz smoke: $t: $(grep -Eo '#[0-9]+[[:space:]]+DONE[[:space:]]+cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)"
  else
    failed "$t" "$art" "$log"
  fi
done
exit $status
