#!/usr/bin/env bash
# Checks the kernel's areas against the areas each may call.
#
#   check_layers.sh AREA=ARCHIVE=LOWER,...=UPWARD,... ...
#
# For every undefined symbol of an area's archive that another area's
# archive defines, the defining area must be the area itself, one of its
# LOWER or UPWARD areas, or the stand-ins (standin); an area given the list
# "?" names none and fails. An UPWARD area the
# area no longer calls is reported too, so the list (and its reasons in
# docs/kernel.md) stays true. Exit status 0 when every area keeps to its
# lists, 1 otherwise.
set -euo pipefail
declare -A archive lower upward
areas=()
for entry in "$@"; do
  IFS='=' read -r area file lo up <<<"$entry"
  areas+=("$area")
  archive[$area]=$file
  lower[$area]=",${lo},"
  upward[$area]=",${up},"
done

defs=$(mktemp)
trap 'rm -f "$defs"' EXIT
for area in "${areas[@]}"; do
  nm --defined-only -g "${archive[$area]}" 2>/dev/null |
    awk -v a="$area" 'NF == 3 && $2 ~ /^[TDBRVW]$/ {print $3, a}'
done | sort -u -k1,1 >"$defs"

status=0
for area in "${areas[@]}"; do
  if [[ ${lower[$area]} == ",?," ]]; then
    echo "$area: its CMakeLists names no areas it may call (vgk_area_calls)"
    status=1
    continue
  fi
  calls=$(nm -u "${archive[$area]}" 2>/dev/null | awk '{print $NF}' | sort -u |
          join - "$defs" | awk -v a="$area" '$2 != a {print $2, $1}' | sort -u)
  called=$(awk '{print $1}' <<<"$calls" | sort -u)
  for other in $called; do
    [[ $other == standin ]] && continue
    [[ ${lower[$area]} == *",$other,"* || ${upward[$area]} == *",$other,"* ]] && continue
    echo "$area calls $other, which is not among the areas it may call:"
    awk -v o="$other" '$1 == o {print "  " $2}' <<<"$calls" | head -10
    status=1
  done
  for up in ${upward[$area]//,/ }; do
    if ! grep -qx "$up" <<<"$called"; then
      echo "$area no longer calls $up: take it out of its UPWARD list and docs/kernel.md"
      status=1
    fi
  done
done
[[ $status -eq 0 ]] && echo "${#areas[@]} areas call only the areas they name"
exit $status
