#!/usr/bin/env bash
# One-word damages in both byte orders: writes each drawing with mkdrawing
# big-endian and little-endian, then, for every used header, sets its type
# half-word to 0, in a second copy its data pointer (word 7, the main
# block) to 0, in a third its main block's owner word to the next header
# and in a fourth that block's length to 1, the same change in both files. Each damaged pair is imported
# with vghost (`vghost import F --dump D --quiet`), tested with vgmdltst and
# repaired with `vgmdltst --repair --out R.VGD` (the copy imported too), and
# the two orders compared: exit status and words of each step, the dumps,
# the test's report. A pair that differs anywhere is one damage that gives
# two models.
#
#   bench/byteorder_sweep.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR is a build with vghost, vgmdltst, mkdrawing and the modules (a
# release build is fastest: cmake -S . -B build/rel -G Ninja
# -DCMAKE_BUILD_TYPE=Release -DVG_TESTS=ON -DVG_SANITIZE=OFF). WORK_DIR
# (default a new folder under ${TMPDIR:-/tmp}) receives the drawings, a
# registered VG_HOME, per drawing KIND.pairs (one line a damage: header,
# `type`, `data`, `owner` or `length`, then 1 where the orders agree, 0 where they differ, for
# the import, the test and the repair with its copy's import) and KIND.diff
# (the first differing line of each pair that differs), and summary.txt,
# which is also printed.
#
# Settings (environment):
#   JOBS      damages at once (default 4; an xargs pool)
#   DRAWINGS  the drawings, by name (default "notes marks parts sample
#             texts": mkdrawing --notes, --marks, --parts, the sample
#             drawing and --texts 1)
#   TIMEOUT   seconds a step may take before it is counted as hung
#             (default 120)
#   DAMAGES   the damages, by name (default "type data owner length")
#
# Exit status: 0 when the sweep ran; 1 a sound drawing did not import with
# exit 0 in either order; 2 bad usage.
set -euo pipefail

usage() { echo "usage: bench/byteorder_sweep.sh BUILD_DIR [WORK_DIR]" >&2; }
if (($# < 1 || $# > 2)) || [[ $1 == -h || $1 == --help ]]; then
  usage
  exit 2
fi
. "$(dirname "$0")/sweep_home.sh"
sweep_home "$1" "${2:-}" vghost vgmdltst mkdrawing libPkLIO.so libVortagraph.so

# The worker: damages the pair of files at each header it is given, runs
# the steps on both and prints one line a damage. Arguments: the bin
# folder, the big- and little-endian sound files, the timeout, a folder of
# its own, then header pointers.
cat >"$work/damage.pl" <<'PERL'
use strict;
use warnings;
use File::Path qw(make_path);
my ($bin, $big, $little, $timeout, $dir, $damages, @headers) = @ARGV;
sub slurp { my ($f) = @_; open(my $h, '<:raw', $f) or return ''; local $/; my $s = <$h>; close $h; return $s // '' }
sub spew { my ($f, $s) = @_; open(my $h, '>:raw', $f) or die "$f: $!"; print $h $s; close $h }
my @sound = (slurp($big), slurp($little));
# A home of its own, so that no step waits for another worker's import.
make_path("$dir/home");
$ENV{VG_HOME} = "$dir/home";
system("$bin/vghost register $bin/$_ >/dev/null") == 0 or die "register $_" for ('libPkLIO.so', 'libVortagraph.so');
# Runs a program with its output in $out; answers "exit N\n" and the output.
sub run {
  my ($out, @cmd) = @_;
  my $pid = fork // die "fork: $!";
  if ($pid == 0) {
    open(STDOUT, '>', $out);
    open(STDERR, '>&', \*STDOUT);
    exec('timeout', $timeout, @cmd) or exit 127;
  }
  waitpid($pid, 0);
  my $rc = ($? & 127) ? 128 + ($? & 127) : $? >> 8;
  return "exit $rc\n" . slurp($out);
}
# What the steps make of drawing bytes $b in folder $d: the import, the
# test, the repair and its copy's import, each with the folder's name
# taken out.
sub steps {
  my ($d, $b) = @_;
  make_path($d);
  unlink glob("$d/*");
  spew("$d/F.VGD", $b);
  my @seen;
  push @seen, run("$d/o", "$bin/vghost", 'import', "$d/F.VGD", '--dump', "$d/D", '--quiet') . slurp("$d/D");
  push @seen, run("$d/o", "$bin/vgmdltst", "$d/F.VGD");
  my $r = run("$d/o", "$bin/vgmdltst", '--repair', '--out', "$d/R.VGD", "$d/F.VGD");
  unlink "$d/D";
  $r .= -e "$d/R.VGD" ? run("$d/o", "$bin/vghost", 'import', "$d/R.VGD", '--dump', "$d/D", '--quiet') . slurp("$d/D")
                      : "no copy\n";
  push @seen, $r;
  s/\Q$d\E/DIR/g for @seen;
  return @seen;
}
# The first line where a and b differ.
sub first_difference {
  my ($a, $b) = @_;
  my @a = split /\n/, $a, -1;
  my @b = split /\n/, $b, -1;
  for my $k (0 .. ($#a > $#b ? $#a : $#b)) {
    my ($x, $y) = ($a[$k] // '(end)', $b[$k] // '(end)');
    return "line " . ($k + 1) . ": $x | $y" if $x ne $y;
  }
  return '';
}
my ($lines, $diffs) = ('', '');
for my $hp (@headers) {
  for my $what (split ' ', $damages) {
    my @seen;
    for my $le (0, 1) {
      my $b = $sound[$le];
      my $word = sub { unpack($le ? 'V' : 'N', substr($b, $_[0], 4)) };
      my $headers = 20 + $word->(4) + 4;
      my $at = $headers + 4 * ($hp - 1);
      # The main block's first word (its length), then its owner word.
      my $block = $headers + 4 * ($word->(8) - 1) + 4 * ($word->($at + 4 * 7) - 1);
      if ($what eq 'type') {
        # The type half-word is bytes 2-3 of the header in either order.
        substr($b, $at + 2, 2) = "\0\0";
      } elsif ($what eq 'data') {
        substr($b, $at + 4 * 7, 4) = "\0\0\0\0";
      } elsif ($what eq 'owner') {
        substr($b, $block + 4, 4) = pack($le ? 'V' : 'N', $hp + 12);
      } else {
        substr($b, $block, 4) = pack($le ? 'V' : 'N', 1);
      }
      push @seen, [steps("$dir/" . ($le ? 'le' : 'be'), $b)];
    }
    my @same = map { $seen[0][$_] eq $seen[1][$_] ? 1 : 0 } 0 .. 2;
    $lines .= "$hp $what @same\n";
    for my $k (0 .. 2) {
      next if $same[$k];
      $diffs .= "$hp $what " . ('import', 'test', 'repair')[$k] . ": " .
                first_difference($seen[0][$k], $seen[1][$k]) . "\n";
    }
  }
}
syswrite(STDOUT, $lines);
syswrite(STDERR, $diffs);
PERL

declare -A kinds=([notes]="--notes" [marks]="--marks" [parts]="--parts" [sample]="" [texts]="--texts 1")
summary=$work/summary.txt
: >"$summary"
total=0 two=0
for kind in ${DRAWINGS:-notes marks parts sample texts}; do
  if [[ ! -v "kinds[$kind]" ]]; then
    echo "byteorder_sweep.sh: no drawing named $kind (notes, marks, parts, sample, texts)" >&2
    exit 2
  fi
  for order in be le; do
    little=()
    [[ $order == le ]] && little=(--little)
    # shellcheck disable=SC2086  # the switches are words
    "$bin/mkdrawing" "${little[@]}" ${kinds[$kind]} "$work/$kind-$order.VGD" >/dev/null
    if ! "$bin/vghost" import "$work/$kind-$order.VGD" --quiet >/dev/null 2>&1; then
      echo "byteorder_sweep.sh: the sound $kind drawing ($order) does not import with exit 0" >&2
      exit 1
    fi
  done
  # The used headers (a data pointer not 0), from the little-endian file.
  perl -e 'open(my $h, "<:raw", $ARGV[0]) or die; local $/; my $d = <$h>;
           my ($off, $end) = unpack("x4 V V", $d); my $at = 20 + $off + 4;
           for (my $hp = 1; $hp + 12 <= $end; $hp += 12) {
             print "$hp\n" if unpack("V", substr($d, $at + 4 * ($hp - 1 + 7), 4)) != 0 }' "$work/$kind-le.VGD" \
    >"$work/$kind.headers"
  # shellcheck disable=SC2016  # the worker's words are expanded by its shell
  xargs -n 4 -P "$jobs" sh -c '
    work=$1 kind=$2 bin=$3 timeout=$4 damages=$5; shift 5
    exec env LC_ALL=C perl "$work/damage.pl" "$bin" "$work/$kind-be.VGD" "$work/$kind-le.VGD" "$timeout" \
      "$work/$kind.jobs/$1" "$damages" "$@"' _ "$work" "$kind" "$bin" "$timeout" "${DAMAGES:-type data owner length}" \
    <"$work/$kind.headers" >"$work/$kind.pairs" 2>"$work/$kind.diff"
  rm -rf "$work/$kind.jobs"
  read -r n d < <(awk '{ n++; if ($3 + $4 + $5 < 3) d++ } END { print n + 0, d + 0 }' "$work/$kind.pairs")
  awk -v kind="$kind" '
    { n++; if ($3 + $4 + $5 < 3) { d++; by[$2]++ } }
    $3 == 0 { i++ } $4 == 0 { t++ } $5 == 0 { r++ }
    END {
      printf "%s: %d damages; two models: %d (type %d, data pointer %d, owner word %d, length %d); the orders differ in the import %d, the test %d, the repair %d\n",
        kind, n, d, by["type"], by["data"], by["owner"], by["length"], i, t, r
    }' "$work/$kind.pairs" | tee -a "$summary"
  total=$((total + n))
  two=$((two + d))
done
echo "all: $total damages; two models: $two" | tee -a "$summary"
echo "byteorder_sweep.sh: results in $work (summary.txt, KIND.pairs, KIND.diff)"
