#!/usr/bin/env bash
# One-bit flips over whole drawings: writes each drawing with mkdrawing,
# imports it sound, then flips every bit of its file in turn, imports each
# copy with vghost (`vghost import F --dump D --quiet`) and compares the
# records handed over (the dump's SEG and PLY lines, as a sorted list) and
# what vghost said (its exit status and standard error) with the sound
# drawing's. It answers how often a damaged drawing loses records without a
# word, and how often one called damaged lost nothing.
#
#   bench/bitflip_sweep.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR is a build with vghost, mkdrawing and the modules (a release
# build: cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release
# -DVG_TESTS=ON -DVG_SANITIZE=OFF). WORK_DIR (default a new folder under
# ${TMPDIR:-/tmp}) receives the drawings, a registered VG_HOME, per drawing
# KIND.flips (one line a flip: byte bit exit records same said every,
# `same` 1 when the sorted records equal the sound drawing's, `said` 1 when
# standard error differs from the sound import's, `every` 1 when it says
# "every element was reached") and KIND.silent (the flips that
# lose two or more records with exit 0 and nothing said: byte bit lost),
# and summary.txt, which is also printed.
#
# Settings (environment):
#   JOBS      imports at once (default 4; an xargs pool)
#   DRAWINGS  the drawings, by name (default "notes marks parts sample":
#             mkdrawing --little --notes, --little --marks, --little
#             --parts, and the sample drawing, big-endian)
#   STEP      flip every STEP-th byte only (default 1: every bit of every
#             byte), for a quick look
#   TIMEOUT   seconds an import may take before it is counted as hung
#             (default 120)
#
# Each import is a fresh vghost process (about 8 bits a second a job on an
# idle machine; the four default drawings hold 379,384 bits).
# Exit status: 0 when the sweep ran; 1 a sound drawing did not import with
# exit 0; 2 bad usage.
set -euo pipefail

usage() { echo "usage: bench/bitflip_sweep.sh BUILD_DIR [WORK_DIR]" >&2; }
if (($# < 1 || $# > 2)) || [[ $1 == -h || $1 == --help ]]; then
  usage
  exit 2
fi
. "$(dirname "$0")/sweep_home.sh"
sweep_home "$1" "${2:-}" vghost mkdrawing libPkLIO.so libVortagraph.so
step=${STEP:-1}

# The worker: flips each bit of the bytes it is given, one import each, and
# prints one line a flip. Arguments: vghost, the sound file, its sorted
# records, its standard error, the timeout, a folder of its own, the bytes.
cat >"$work/flip.pl" <<'PERL'
use strict;
use warnings;
use File::Path qw(make_path);
my ($vghost, $sound, $records, $said, $timeout, $dir, @bytes) = @ARGV;
sub slurp { my ($f) = @_; open(my $h, '<:raw', $f) or return ''; local $/; my $s = <$h>; close $h; return $s // '' }
my $data = slurp($sound);
my $want = slurp($records);
my $err0 = slurp($said);
make_path($dir);
my $lines = '';  # printed at the end in one write, whole beside the other workers'
my ($file, $dump, $err) = ("$dir/F.VGD", "$dir/D.txt", "$dir/E.txt");
for my $byte (@bytes) {
  for my $bit (0 .. 7) {
    my $copy = $data;
    substr($copy, $byte, 1) = chr(ord(substr($copy, $byte, 1)) ^ (1 << $bit));
    open(my $out, '>:raw', $file) or die "$file: $!";
    print $out $copy;
    close $out;
    unlink $dump;
    my $pid = fork // die "fork: $!";
    if ($pid == 0) {
      open(STDOUT, '>', '/dev/null');
      open(STDERR, '>', $err);
      exec('timeout', $timeout, $vghost, 'import', $file, '--dump', $dump, '--quiet') or exit 127;
    }
    waitpid($pid, 0);
    my $rc = ($? & 127) ? 128 + ($? & 127) : $? >> 8;
    my @got = sort grep { /^(SEG|PLY) / } split /^/m, slurp($dump);
    my $same = join('', @got) eq $want ? 1 : 0;
    (my $e = slurp($err)) =~ s/\Q$dir\E/DIR/g;
    my $differs = $e eq $err0 ? 0 : 1;
    my $every = index($e, 'every element was reached') >= 0 ? 1 : 0;
    $lines .= "$byte $bit $rc " . scalar(@got) . " $same $differs $every\n";
  }
}
syswrite(STDOUT, $lines);
PERL

declare -A kinds=([notes]="--little --notes" [marks]="--little --marks" [parts]="--little --parts" [sample]="")
summary=$work/summary.txt
: >"$summary"
for kind in ${DRAWINGS:-notes marks parts sample}; do
  if [[ ! -v "kinds[$kind]" ]]; then
    echo "bitflip_sweep.sh: no drawing named $kind (notes, marks, parts, sample)" >&2
    exit 2
  fi
  ref=$work/$kind.ref
  mkdir -p "$ref"
  # shellcheck disable=SC2086  # the switches are words
  "$bin/mkdrawing" ${kinds[$kind]} "$work/$kind.VGD" >/dev/null
  cp "$work/$kind.VGD" "$ref/F.VGD"
  rc=0
  "$bin/vghost" import "$ref/F.VGD" --dump "$ref/D.txt" --quiet >/dev/null 2>"$ref/E.txt" || rc=$?
  if ((rc != 0)); then
    echo "bitflip_sweep.sh: the sound $kind drawing imports with exit $rc" >&2
    exit 1
  fi
  grep -E '^(SEG|PLY) ' "$ref/D.txt" | LC_ALL=C sort >"$ref/records.txt" || true
  sed "s|$ref|DIR|g" "$ref/E.txt" >"$ref/said.txt"
  sound=$(wc -l <"$ref/records.txt")
  size=$(stat -c %s "$work/$kind.VGD")

  # Batches of 16 bytes, each batch one worker in its own folder.
  # shellcheck disable=SC2016  # the worker's words are expanded by its shell
  seq 0 "$step" $((size - 1)) | xargs -n 16 -P "$jobs" sh -c '
    work=$1 kind=$2 bin=$3 timeout=$4; shift 4
    exec env LC_ALL=C perl "$work/flip.pl" "$bin/vghost" "$work/$kind.VGD" "$work/$kind.ref/records.txt" \
      "$work/$kind.ref/said.txt" "$timeout" "$work/$kind.jobs/$1" "$@"' _ "$work" "$kind" "$bin" "$timeout" \
    >"$work/$kind.flips"
  rm -rf "$work/$kind.jobs"

  awk -v kind="$kind" -v sound="$sound" -v silent="$work/$kind.silent" '
    { n++; lost = sound - $4 }
    $3 == 0 && $6 == 0 && lost >= 2 { quiet2++; print $1, $2, lost > silent }
    $3 == 0 && $6 == 0 && lost == 1 { quiet1++ }
    $3 == 0 && $5 == 1 { whole0++ }
    $3 == 8 { damaged++ }
    $3 == 8 && $5 == 1 { whole8++; if ($7 == 1) whole8every++ }
    $3 == 8 && $4 > 0 && $5 == 0 { part8++ }
    $3 != 0 && $3 != 8 && $3 < 124 { refused++ }
    $3 >= 124 { broke++; print "hung or crashed:", $1, $2, $3 > "/dev/stderr" }
    END {
      printf "%s: %d flips (sound: %d records)\n", kind, n, sound
      printf "  exit 0, two or more records lost, nothing said: %d\n", quiet2
      printf "  exit 0, one record lost, nothing said:          %d\n", quiet1
      printf "  exit 0, every record as in the sound drawing:   %d\n", whole0
      printf "  exit 8 (damaged): %d; every record handed over: %d (of them said \"every element was reached\": %d); some records, not all: %d\n", damaged, whole8, whole8every, part8
      printf "  refused or failed (exit 1 to 7): %d; hung or crashed: %d\n", refused, broke
    }' "$work/$kind.flips" | tee -a "$summary"
  touch "$work/$kind.silent"
done
echo "bitflip_sweep.sh: results in $work (summary.txt, KIND.flips, KIND.silent)"
