#!/usr/bin/env bash
# Tallies vghost's repair advice against what the repair makes of the
# drawing: every bit of a drawing mkdrawing writes is flipped in turn, the
# flipped drawing imported (`vghost import F --dump D --quiet`), and every
# one vghost calls damaged (exit 8) is repaired as the advice says
# (`vgmdltst --repair --out R.VGD F`), whether or not it was advised, and
# the copy's fate noted.
#
#   scripts/repair-advice.sh BUILD_DIR OUT_DIR [KIND...]
#
# KIND is a mkdrawing switch set, one word with commas for blanks
# (default: --little,--notes --little,--marks --little,--parts). BUILD_DIR
# is a release build (cmake -DCMAKE_BUILD_TYPE=Release); JOBS (default 4)
# flips run at once, each worker with a home of its own under OUT_DIR.
# STRIDE (default 1) takes every STRIDE-th byte only (all its bits). A
# drawing of a few kilobytes takes hours at STRIDE 1: each damaged flip
# costs a repair.
#
# OUT_DIR/flips.tsv gets one line a damaged flip: kind, byte, bit, whether
# the repair was advised (yes/no), vgmdltst's exit status, the copy's
# fate, what vghost found (refused: the reader refused it; else from the
# first DAMAGED line checkN, the reader's check and its cause, noview,
# walk, joined by +) and vgmdltst's last line on standard error before
# the one that says what is left to do after a failed try. The
# fates: mended (saved, and the import takes the copy as sound), still
# (saved, the import still calls it damaged or refuses it), worse (saved,
# but the copy lost what the import read of the drawing), unmended
# (nothing saved: the check still fails, the repair did not mend it),
# unloadable (nothing saved: the reader would refuse the copy), failed (no
# copy: the drawing or the copy could not be loaded or saved). The tallies
# of advice against fate and of what was found against fate end the run
# on standard output.
set -u -o pipefail

if [[ $# -lt 2 || $1 == --help || $1 == -h ]]; then
  sed -n '2,/^set /p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
  [[ ${1-} == --help || ${1-} == -h ]] && exit 0 || exit 2
fi
BUILD=$(cd "$1" && pwd) || exit 2
OUT=$2
shift 2
KINDS=("$@")
# shellcheck disable=SC2054  # (each kind's switches joined by commas, split where mkdrawing runs)
[[ ${#KINDS[@]} -gt 0 ]] || KINDS=(--little,--notes --little,--marks --little,--parts)
JOBS=${JOBS:-4}
STRIDE=${STRIDE:-1}
BIN=$BUILD/bin
mkdir -p "$OUT" || exit 2
OUT=$(cd "$OUT" && pwd)

# One flip of byte $2, bit $3 of the sound drawing $1 (kind $4) in the
# worker's folder $5: a line of flips.tsv when vghost calls it damaged.
flip_one() {
  local sound=$1 byte=$2 bit=$3 kind=$4 work=$5
  local f=$work/F.VGD r=$work/R.VGD
  rm -f "$f" "$r"
  cp "$sound" "$f" || return
  local b
  b=$(od -An -tu1 -j"$byte" -N1 "$f" | tr -d ' ')
  printf "\\x$(printf %02x $((b ^ (1 << bit))))" | dd of="$f" bs=1 seek="$byte" conv=notrunc status=none
  VG_HOME=$work/home "$BIN/vghost" import "$f" --dump "$work/D.txt" --quiet >/dev/null 2>"$work/err.txt"
  [[ $? -eq 8 ]] || return
  local advised=no
  grep -q -- '--repair --out' "$work/err.txt" && advised=yes
  VG_HOME=$work/home "$BIN/vgmdltst" --repair --out "$r" "$f" >/dev/null 2>"$work/rep.txt"
  local rc=$? fate=failed
  if grep -q 'already fails the reader' "$work/rep.txt"; then
    fate=unmended
  elif grep -q 'nothing saved: the repaired model would not load' "$work/rep.txt"; then
    fate=unloadable
  elif grep -q '^vgmdltst: saved ' "$work/rep.txt"; then
    # vgmdltst's status tells the copy's state: 4 still damaged, 5 worse.
    case $rc in 4) fate=still ;; 5) fate=worse ;; *) fate=mended ;; esac
  fi
  # What vghost found: refused (the load refused it), else from the first
  # DAMAGED line: check (the reader's check fails), noview, walk.
  local found=refused
  local line
  line=$(grep -m1 '^DAMAGED ' "$work/D.txt")
  if [[ -n $line ]]; then
    read -r _ _ check elements _ <<<"$line"
    found=""
    [[ $check != 0 ]] && found=check$check
    [[ $elements != 0 ]] && found=${found:+$found+}noview
    grep -q '^DAMAGEDWALK ' "$work/D.txt" && found=${found:+$found+}walk
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$kind" "$byte" "$bit" "$advised" "$rc" "$fate" "$found" \
    "$(grep -v ' is kept as it was' "$work/rep.txt" | tail -n1 | cut -c1-200)"
}

# A worker: its own home, then the bytes it is given (every bit of each).
worker() {
  local sound=$1 kind=$2
  shift 2
  local work
  work=$(mktemp -d "$OUT/work.XXXXXX") || return
  mkdir -p "$work/home"
  for m in libPkLIO.so libVortagraph.so; do
    VG_HOME=$work/home "$BIN/vghost" register "$BIN/$m" >/dev/null || return
  done
  for byte in "$@"; do
    for bit in 0 1 2 3 4 5 6 7; do flip_one "$sound" "$byte" "$bit" "$kind" "$work"; done
  done
  rm -rf "$work"
}
export -f flip_one worker
export BIN OUT

: >"$OUT/flips.tsv"
for kind in "${KINDS[@]}"; do
  name=$(echo "$kind" | tr -d '-' | tr ',' '_')
  sound=$OUT/sound_$name.VGD
  rm -f "$sound"
  # shellcheck disable=SC2086
  "$BIN/mkdrawing" ${kind//,/ } "$sound" >/dev/null || exit 1
  size=$(stat -c %s "$sound")
  seq 0 "$STRIDE" $((size - 1)) | xargs -P "$JOBS" -n 64 bash -c 'worker "$0" "$1" "${@:2}"' "$sound" "$kind" \
    >>"$OUT/flips.tsv"
done

echo "damaged flips: $(wc -l <"$OUT/flips.tsv")"
echo "advised  fate        flips"
cut -f4,6 "$OUT/flips.tsv" | sort | uniq -c | awk '{printf "%-8s %-11s %5d\n", $2, $3, $1}'
echo "found             fate        flips"
cut -f6,7 "$OUT/flips.tsv" | sort -k2 | uniq -c | awk '{printf "%-17s %-11s %5d\n", $3, $2, $1}'
