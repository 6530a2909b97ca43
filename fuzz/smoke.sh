#!/usr/bin/env bash
# The fuzz smoke run of CI: builds every fuzz target (fuzz/build.sh, in
# build/fuzz; BUILD_DIR overrides), writes the seeds afresh and runs each
# target in one process on its seeds for SECONDS (default 15), with a fixed
# random seed, from an empty corpus of its own. Exit status 1 when a target
# crashes, hangs (20 s on one input), leaks or passes 2 GB on a seed or on a
# mutation of one; its finding stays in build/fuzz/smoke/artifacts/TARGET/
# and the end of its log is printed.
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
    echo "fuzz smoke: $t FAILED; findings in $art:" >&2
    ls "$art" >&2
    tail -n 60 "$log" >&2
    status=1
  fi
done
exit $status
