#!/usr/bin/perl
# Reads Google Benchmark JSON on stdin and prints name, time and reference,
# then the object store's times against raw SQLite on the same work: every
# BM_Lodestore<X> beside its BM_Sqlite<X>, with the limit the store is held
# to where it has one (writes and key reads: within 3x).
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
  next if exists $ns{$name};  # the same run reported twice
  my %mul = (ns => 1, us => 1e3, ms => 1e6, s => 1e9);
  my $ns = $t * ($mul{$unit} // 1);
  my ($r, $note) = @{ $ref{$name} // ['-', ''] };
  my $ratio = ($r ne '-' && $r > 0) ? sprintf('%.2f', $ns / $r) : '-';
  printf "%-50s %14.0f %14s %8s %s\n", $name, $ns, $r, $ratio, $note;
  push @order, $name;
  $ns{$name} = $ns;
}

# Work names without the fixed-iteration suffix, e.g. "Write100k".
my %limit = ('Write100k' => 3, 'KeyRead100k' => 3);
my %sqlite;
for my $name (@order) {
  (my $work = $name) =~ s{/iterations:\d+$}{};
  $sqlite{$1} = $ns{$name} if $work =~ /^BM_Sqlite(\w+)$/;
}
my @pairs;
for my $name (@order) {
  (my $work = $name) =~ s{/iterations:\d+$}{};
  next unless $work =~ /^BM_Lodestore(?:Oql)?(\w+)$/;
  # The query-text key read compares with the same raw key read.
  my $base = $work =~ /^BM_LodestoreOql(KeyRead\w*)$/ ? $1 : ($work =~ /^BM_Lodestore(\w+)$/)[0];
  next unless defined $sqlite{$base} && $sqlite{$base} > 0;
  push @pairs, [$work, $base, $ns{$name} / $sqlite{$base}];
}
if (@pairs) {
  print "\nobject store against raw SQLite (same run):\n";
  for my $p (@pairs) {
    my ($work, $base, $x) = @$p;
    (my $label = $work) =~ s/^BM_//;
    my $verdict = '';
    if ($work eq "BM_Lodestore$base" && exists $limit{$base}) {
      $verdict = $x <= $limit{$base} ? "within ${\ $limit{$base}}x" : "OVER ${\ $limit{$base}}x";
    }
    printf "  %-44s %8.2fx  %s\n", "$label / Sqlite$base", $x, $verdict;
  }
}
