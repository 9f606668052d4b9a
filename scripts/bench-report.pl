#!/usr/bin/perl
# Reads Google Benchmark JSON on stdin and prints name, time and reference.
use strict; use warnings;
my %ref;
if (@ARGV && open(my $fh, '<', $ARGV[0])) {
  while (<$fh>) { next if /^#/; chomp; my ($n, $v, $note) = split /\t/; $ref{$n} = [$v, $note // ''] if defined $v; }
}
local $/; my $json = <STDIN> // '';
printf "%-50s %14s %14s %8s\n", 'benchmark', 'real ns', 'reference', 'ratio';
while ($json =~ /\{[^{}]*"name":\s*"([^"]+)"[^{}]*?"real_time":\s*([0-9.eE+-]+)[^{}]*?"time_unit":\s*"(\w+)"[^{}]*\}/g) {
  my ($name, $t, $unit) = ($1, $2, $3);
  my %mul = (ns => 1, us => 1e3, ms => 1e6, s => 1e9);
  my $ns = $t * ($mul{$unit} // 1);
  my ($r, $note) = @{ $ref{$name} // ['-', ''] };
  my $ratio = ($r ne '-' && $r > 0) ? sprintf('%.2f', $ns / $r) : '-';
  printf "%-50s %14.0f %14s %8s %s\n", $name, $ns, $r, $ratio, $note;
}
