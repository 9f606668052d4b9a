#!/usr/bin/perl
# Reads Google Benchmark JSON on stdin and prints name, time and reference,
# then the ratios to raw SQLite that a benchmark measures itself (its
# "<work>_vs_sqlite" counters, medians of its runs) beside their goals,
# then the object store's times against raw SQLite on the same work: every
# BM_Lodestore<X>[/size] beside its BM_Sqlite<X>[/size], with the limit the
# store is held to where it has one (writes within 2x, key reads 1.2x, the
# range query 5x and the query-language query 2x, at the largest size;
# smaller sizes show whether the ratio grows with the size), and the store's own rows
# written by raw SQLite one statement a row. Where runs are repeated only
# their medians are taken.
#
#   bench-report.pl REFERENCE [PROGRAM] < json
#   bench-report.pl --table REFERENCE GOALS [--filtered]
# The second form prints the closing table of scripts/bench.sh from the
# GOAL lines the runs appended, adds every goal of REFERENCE that no run
# measured (missed, or "not run" when a filter chose the benchmarks) and
# exits 1 when any goal is missed.
use strict; use warnings;

# A reference row's fourth column states its goals: "counter<=limit", a
# comma between several.
sub ReadReference {
  my ($path) = @_;
  my (%ref, %goal, @goalOrder);
  open(my $fh, '<', $path) or return ({}, {}, []);
  while (<$fh>) {
    next if /^#/;
    chomp;
    my ($n, $v, $note, $g) = split /\t/;
    next unless defined $v;
    $ref{$n} = [$v, $note // ''];
    next unless defined $g;
    (my $short = $n) =~ s{/(iterations|repeats):\d+}{}g;
    $short =~ s/_median$//;
    for my $one (split /,/, $g) {
      next unless $one =~ /^\s*(\w+)\s*<=\s*([0-9.]+)\s*$/;
      push @{ $goal{$short} }, [$1, $2];
      push @goalOrder, $short unless @{ $goal{$short} } > 1;
    }
  }
  return (\%ref, \%goal, \@goalOrder);
}

if (@ARGV && $ARGV[0] eq '--table') {
  my (undef, $refPath, $goalsPath, $filtered) = @ARGV;
  my (undef, $goal, $goalOrder) = ReadReference($refPath);
  my (@rows, %measured);
  if (open(my $in, '<', $goalsPath)) {
    while (<$in>) {
      chomp;
      my (undef, $name, $x, $g, $verdict, $key) = split /\t/;
      push @rows, [$name, $x, $g, $verdict];
      $measured{$key} = 1 if defined $key && $key ne '';
    }
  }
  for my $short (@$goalOrder) {
    next if $measured{"$short|*"};
    for my $g (@{ $goal->{$short} }) {
      my ($counter, $limit) = @$g;
      next if $measured{"$short|$counter"};
      push @rows, ["$short $counter", '-', $limit, $filtered ? 'not run' : 'MISSED (no figure)'];
    }
  }
  my $met = grep { $_->[3] eq 'met' } @rows;
  my $missed = grep { $_->[3] =~ /^MISSED/ } @rows;
  print "== goals: $met met, $missed missed\n";
  printf "%-66s %8s %8s  %s\n", 'benchmark', 'ratio', 'goal', 'verdict';
  printf "%-66s %8s %8s  %s\n", @$_ for @rows;
  exit($missed ? 1 : 0);
}

my ($ref, $refGoal) = @ARGV ? ReadReference($ARGV[0]) : ({}, {});
my %ref = %$ref;
my $program = $ARGV[1] // '';
local $/; my $json = <STDIN> // '';
my (%ns, @order);
printf "%-50s %14s %14s %8s\n", 'benchmark', 'real ns', 'reference', 'ratio';
while ($json =~ /\{[^{}]*"name":\s*"([^"]+)"[^{}]*?"real_time":\s*([0-9.eE+-]+)[^{}]*?"time_unit":\s*"(\w+)"[^{}]*\}/g) {
  my ($name, $t, $unit) = ($1, $2, $3);
  next if $name =~ /_(mean|stddev|cv)$/;  # of repeated runs only the median counts
  $name =~ s/_median$//;
  next if exists $ns{$name};  # the same run reported twice
  my %mul = (ns => 1, us => 1e3, ms => 1e6, s => 1e9);
  my $ns = $t * ($mul{$unit} // 1);
  my ($r, $note) = @{ $ref{$name} // ['-', ''] };
  my $ratio = ($r ne '-' && $r > 0) ? sprintf('%.2f', $ns / $r) : '-';
  printf "%-50s %14.0f %14s %8s %s\n", $name, $ns, $r, $ratio, $note;
  push @order, $name;
  $ns{$name} = $ns;
}

# Goals: every ratio a benchmark reports beside its goal - counters
# "ratio" with "limit" (or "goal"), "<x>_ratio" with "<x>_limit",
# "<x>_vs_<y>" with "<x>_vs_<y>_limit" or the benchmark's "limit" - and
# every lost wait, each as a line "GOAL<TAB>name<TAB>ratio<TAB>goal<TAB>
# met|MISSED" appended to the file named by TREK_BENCH_GOALS, which
# scripts/bench.sh turns into its closing table.
# Each goal row: name, ratio, goal, verdict and its key ("benchmark|counter",
# what the closing table matches against the reference's goals).
my (@goals, %goalDone);
sub Goal {
  my ($name, $x, $goal, $key) = @_;
  return if defined $key && $goalDone{$key}++;
  push @goals, [$name, sprintf('%.2f', $x), sprintf('%g', $goal), $x <= $goal ? 'met' : 'MISSED',
                $key // ''];
}
# A benchmark that failed its own check or wrote no figure is a missed goal.
sub Missed {
  my ($name, $why, $key) = @_;
  push @goals, [$name, '-', '-', "MISSED ($why)", $key];
}
# The ratios of the user data layer and trails to raw SQLite, by work.
my %sqliteGoal = (store => 4, find => 4, list => 5, save => 4, read => 3);
{
  my (%seen, $any);
  while ($json =~ /\{[^{}]*"name":\s*"([^"]+)"[^{}]*\}/g) {
    my ($name, $body) = ($1, $&);
    $any = 1;
    next if $name =~ /_(mean|stddev|cv)$/;
    (my $short = $name) =~ s{/(iterations|repeats):\d+}{}g;
    $short =~ s/_median$//;
    next if $seen{$short}++;
    if ($body =~ /"error_occurred":\s*true/) {
      my ($why) = $body =~ /"error_message":\s*"((?:\\.|[^"\\])*)"/;
      Missed($short, 'failed: ' . ($why // 'error'), "$short|*");
      next;
    }
    my %c;
    $c{$1} = $2 while $body =~ /"(\w+)":\s*([0-9.eE+-]+)/g;
    for my $k (sort keys %c) {
      next unless $k =~ /^(?:(\w+)_)?ratio$/;
      my $stem = defined $1 ? "$1_" : '';
      my $goal = $c{"${stem}limit"} // $c{"${stem}goal"};
      next unless defined $goal && $goal > 0;
      Goal($short . ($stem ne '' ? " $1" : ''), $c{$k}, $goal, "$short|$k");
    }
    # "<work>_vs_<reference>" counters are held to their own "_limit", or to
    # the benchmark's "limit" where it reports no plain ratio; those to raw
    # SQLite to the goal of their kind of work.
    my $plain = grep { /^(?:\w+_)?ratio$/ } keys %c;
    for my $k (sort keys %c) {
      next unless $k =~ /^(\w+_vs_\w+?)$/ && $k !~ /_(?:limit|goal)$/;
      my $goal = $c{"${k}_limit"} // ($plain ? undef : $c{limit} // $c{goal});
      $goal //= $sqliteGoal{$1} if $k =~ /^(\w+?)_vs_sqlite$/;
      next unless defined $goal && $goal > 0;
      Goal("$short $k", $c{$k}, $goal, "$short|$k");
    }
    # The reference's goal of the benchmark: its counter, or a missed goal
    # when the run wrote none.
    for my $g (@{ $refGoal->{$short} // [] }) {
      my ($counter, $limit) = @$g;
      if (exists $c{$counter}) {
        Goal($counter eq 'ratio' ? $short : "$short $counter", $c{$counter}, $limit,
             "$short|$counter");
      } else {
        Missed("$short $counter", 'no figure', "$short|$counter");
      }
    }
    push @goals, ["$short lost waits", $c{lost}, 0, $c{lost} > 0 ? 'MISSED' : 'met', "$short|lost"]
      if exists $c{lost};
  }
  Missed($program, 'no figure', '') if !$any && $program ne '';
}
END {
  return unless @goals;
  print "\ngoals:\n";
  printf "  %-64s %8s %8s  %s\n", @$_[0 .. 3] for @goals;
  my $file = $ENV{TREK_BENCH_GOALS};
  if ($file && open(my $out, '>>', $file)) {
    print $out join("\t", 'GOAL', @$_), "\n" for @goals;
    close $out;
  }
}

# Ratios a benchmark measured against raw SQLite in its own runs, and the
# goal of each kind of work (the user data layer and trails); round trips a
# benchmark lost (a wait that ran out) are told too.
my %goal = %sqliteGoal;
my @own;
while ($json =~ /\{[^{}]*"name":\s*"([^"]+)"[^{}]*\}/g) {
  my ($name, $body) = ($1, $&);
  next if $name =~ /_(mean|stddev|cv)$/;
  while ($body =~ /"(\w+)_vs_sqlite":\s*([0-9.eE+-]+)/g) {
    my ($work, $x) = ($1, $2);
    my $verdict = exists $goal{$work} ? ($x <= $goal{$work} ? "within $goal{$work}x" : "OVER $goal{$work}x") : '';
    push @own, sprintf("  %-56s %8.2fx  %s\n", "$name $work", $x, $verdict);
  }
  push @own, sprintf("  %-56s %8d  LOST (a wait ran out)\n", "$name round trips", $1)
    if $body =~ /"lost":\s*([0-9.eE+]+)/ && $1 > 0;
}
print "\nmeasured by the benchmarks themselves (ratios to raw SQLite, lost waits):\n", @own if @own;

# Work names without the fixed-iteration and repetition suffixes, e.g.
# "Write/100000". Each kind of work is held to its limit at the largest
# size measured (100,000 waypoints, the size the limits are set for);
# smaller sizes show how the ratio grows with the size.
my %limit = ('Write' => 2, 'KeyRead' => 1.2, 'RangeQuery' => 5, 'OqlQuery' => 2);
# A larger size may be this much worse before the ratio counts as growing
# (runs on a shared machine differ by about as much).
my $growth_slack = 1.15;
sub work_of { my $w = shift; $w =~ s{/(iterations|repeats):\d+}{}g; return $w; }
my (%sqlite, %store);
for my $name (@order) {
  my $work = work_of($name);
  $sqlite{$1} = $ns{$name} if $work =~ m{^BM_Sqlite(\w+(?:/\d+)?)$};
  $store{$1} = $ns{$name} if $work =~ m{^BM_Lodestore(\w+(?:/\d+)?)$};
}
# Each pair: label, kind, size, ratio, and whether it is the kind's own
# work (the query-text key read compares with the same raw key read).
my (@pairs, %at, %largest);
for my $name (@order) {
  my $work = work_of($name);
  next unless $work =~ m{^BM_Lodestore(\w+(?:/\d+)?)$};
  (my $base = $1) =~ s/^Oql(KeyRead)/$1/;
  next unless defined $sqlite{$base} && $sqlite{$base} > 0;
  my ($kind, $size) = $base =~ m{^(\w+)(?:/(\d+))?$};
  $size //= 0;
  my $own = $work eq "BM_Lodestore$base";
  my $x = $ns{$name} / $sqlite{$base};
  (my $label = $work) =~ s/^BM_//;
  push @pairs, ["$label / Sqlite$base", $kind, $size, $x, $own];
  next unless $own;
  $at{$kind}{$size} = $x;  # for the growth check
  $largest{$kind} = $size if !defined $largest{$kind} || $size > $largest{$kind};
}
if (@pairs) {
  print "\nobject store against raw SQLite (same run):\n";
  for my $p (@pairs) {
    my ($label, $kind, $size, $x, $own) = @$p;
    my $verdict = '';
    if ($own && exists $limit{$kind}) {
      my $big = $at{$kind}{$largest{$kind}};
      if ($size == $largest{$kind}) {
        $verdict = $x <= $limit{$kind} ? "within $limit{$kind}x" : "OVER $limit{$kind}x";
        Goal("$label", $x, $limit{$kind});
      } else {
        $verdict = sprintf('%s at %d (%+.0f%%)', $big <= $x * $growth_slack ? 'does not grow' : 'GROWS',
                           $largest{$kind}, 100 * ($big / $x - 1));
      }
    }
    printf "  %-56s %8.2fx  %s\n", $label, $x, $verdict;
  }
}
# The store's own rows written by raw SQLite one statement a row, as the
# store wrote them before it put runs of new rows in several at a time.
my @floor = sort { $a <=> $b } map { m{^StoreRowsWrite/(\d+)$} ? $1 : () } keys %sqlite;
if (@floor) {
  print "\nthe store's own rows written by raw SQLite, one statement a row:\n";
  for my $n (@floor) {
    my $rows = $sqlite{"StoreRowsWrite/$n"};
    printf "  %-56s %8.2fx\n", "SqliteStoreRowsWrite/$n / SqliteWrite/$n", $rows / $sqlite{"Write/$n"}
      if $sqlite{"Write/$n"};
    printf "  %-56s %8.2fx  (the store against them)\n", "LodestoreWrite/$n / SqliteStoreRowsWrite/$n",
      $store{"Write/$n"} / $rows
      if $store{"Write/$n"} && $rows > 0;
  }
}
