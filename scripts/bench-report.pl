#!/usr/bin/perl
# Reads Google Benchmark JSON on stdin and prints name, time and reference,
# then the object store's times against raw SQLite on the same work: every
# BM_Lodestore<X>[/size] beside its BM_Sqlite<X>[/size], with the limit the
# store is held to where it has one (writes within 2x, key reads 1.5x, the
# range and the query-language query 5x). Where runs are repeated only their
# medians are taken.
use strict; use warnings;
my %ref;
if (@ARGV && open(my $fh, '<', $ARGV[0])) {
  while (<$fh>) { next if /^#/; chomp; my ($n, $v, $note) = split /\t/; $ref{$n} = [$v, $note // ''] if defined $v; }
}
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

# Work names without the fixed-iteration and repetition suffixes, e.g.
# "Write/100000"; limits by the work's kind, whatever its size.
my %limit = ('Write' => 2, 'KeyRead' => 1.5, 'RangeQuery' => 5, 'OqlQuery' => 5);
sub work_of { my $w = shift; $w =~ s{/(iterations|repeats):\d+}{}g; return $w; }
my %sqlite;
for my $name (@order) {
  my $work = work_of($name);
  $sqlite{$1} = $ns{$name} if $work =~ m{^BM_Sqlite(\w+(?:/\d+)?)$};
}
my @pairs;
for my $name (@order) {
  my $work = work_of($name);
  next unless $work =~ m{^BM_Lodestore(\w+(?:/\d+)?)$};
  my $base = $1;
  # The query-text key read compares with the same raw key read.
  $base =~ s/^Oql(KeyRead)/$1/;
  next unless defined $sqlite{$base} && $sqlite{$base} > 0;
  push @pairs, [$work, $base, $ns{$name} / $sqlite{$base}];
}
if (@pairs) {
  print "\nobject store against raw SQLite (same run):\n";
  for my $p (@pairs) {
    my ($work, $base, $x) = @$p;
    (my $label = $work) =~ s/^BM_//;
    my $verdict = '';
    (my $kind = $base) =~ s{/\d+$}{};
    if ($work eq "BM_Lodestore$base" && exists $limit{$kind}) {
      $verdict = $x <= $limit{$kind} ? "within ${\ $limit{$kind}}x" : "OVER ${\ $limit{$kind}}x";
    }
    printf "  %-56s %8.2fx  %s\n", "$label / Sqlite$base", $x, $verdict;
  }
}
