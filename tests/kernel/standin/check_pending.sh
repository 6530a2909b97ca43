#!/usr/bin/env bash
# Compares the weak symbols of the kernel library with the stand-in rows of
# docs/PENDING.md (the first column of the table under "## Stand-ins").
#
#   check_pending.sh LIB PENDING [--weak NAME | --add NAME]
#
# --weak checks as if the library had one more weak symbol NAME (a stand-in
# without a row); --add checks a copy of PENDING with NAME added to the
# stand-in rows (the test run uses them to show that the check fails).
# Exit status 0 when every weak symbol has a row and every row names a weak
# symbol; 1 otherwise, listing the differences.
set -euo pipefail
lib=$1 pending=$2 mode=${3:-} name=${4:-}

# Weak definitions (W, V) and weak references (w), without the toolchain's own.
weak=$(nm -D "$lib" | awk '$(NF-1) ~ /^[WVw]$/ {print $NF}' |
       { grep -v -E '^(_Z|_ITM_|__cxa_|__gmon_start__)' || true; } | sort -u)

rows=$(awk '/^## /{in_section = ($0 ~ /^## Stand-ins/)} in_section && /^\| `/' "$pending" |
       cut -d'|' -f2 | { grep -o '`[^`]*`' || true; } | tr -d '`' | sort -u)
case $mode in
  --weak) weak=$(printf '%s\n%s\n' "$weak" "$name" | sed '/^$/d' | sort -u) ;;
  --add) rows=$(printf '%s\n%s\n' "$rows" "$name" | sort -u) ;;
  "") ;;
  *) echo "usage: check_pending.sh LIB PENDING [--weak NAME | --add NAME]" >&2; exit 2 ;;
esac

status=0
no_row=$(comm -23 <(echo "$weak" | sed '/^$/d') <(echo "$rows" | sed '/^$/d'))
if [[ -n $no_row ]]; then
  echo "weak symbols without a stand-in row in $pending:"; echo "$no_row" | sed 's/^/  /'
  status=1
fi
not_weak=$(comm -13 <(echo "$weak" | sed '/^$/d') <(echo "$rows" | sed '/^$/d'))
if [[ -n $not_weak ]]; then
  echo "stand-in rows whose symbol is no longer weak (built or gone): delete them:"; echo "$not_weak" | sed 's/^/  /'
  status=1
fi
[[ $status -eq 0 ]] && echo "$(sed '/^$/d' <<<"$weak" | wc -l) weak symbols, each with its stand-in row"
exit $status
