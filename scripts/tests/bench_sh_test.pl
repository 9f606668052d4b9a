#!/usr/bin/perl
# scripts/bench.sh over stand-in benchmark programs: one whose figures meet
# their goals passes with every goal in the table; a benchmark that fails
# its own check, a program that writes no figure or crashes, a ratio to
# SQLite over its goal and a reference goal no run measured each show as
# missed, and the script exits non-zero.
use strict;
use warnings;
use File::Temp qw(tempdir);

my $source = shift or die "usage: bench_sh_test.pl <source tree>\n";
my $dir = tempdir(CLEANUP => 1);
my $failures = 0;

sub expect {
  my ($what, $ok) = @_;
  print(($ok ? "ok" : "FAILED") . " - $what\n");
  $failures++ unless $ok;
}

# A program printing `json` and ending with `tail` (a shell line).
sub program {
  my ($name, $json, $tail) = @_;
  my $path = "$dir/$name";
  open(my $fh, '>', "$path.json") or die;
  print $fh $json;
  close $fh;
  open($fh, '>', $path) or die;
  print $fh "#!/bin/sh\ncat '$path.json'\n" . ($tail // 'exit 0') . "\n";
  close $fh;
  chmod 0755, $path;
  return $path;
}

sub bench_json {
  my @rows = map {
    my ($name, $fields) = @$_;
    qq({"name": "$name", "run_type": "iteration", "real_time": 1.0, "time_unit": "ms"$fields})
  } @_;
  return qq({"context": {}, "benchmarks": [\n) . join(",\n", @rows) . "\n]}\n";
}

sub reference {
  my ($name, @rows) = @_;
  my $path = "$dir/$name.tsv";
  open(my $fh, '>', $path) or die;
  print $fh "# benchmark\treference ns\tnote\tgoal\n", map { join("\t", @$_) . "\n" } @rows;
  close $fh;
  return $path;
}

sub run_bench {
  my ($reference, @programs) = @_;
  local $ENV{TREK_BENCH_PROGRAMS} = join(' ', @programs);
  local $ENV{TREK_BENCH_REFERENCE} = $reference;
  my $out = `bash '$source/scripts/bench.sh' 2>&1`;
  return ($? >> 8, $out);
}

sub table_row {
  my ($out, $name) = @_;
  my ($table) = $out =~ /(== goals:.*)\z/s;
  return '' unless defined $table;
  my ($row) = $table =~ /^(\Q$name\E\s.*)$/m;
  return $row // '';
}

my $good = program('bench_good', bench_json(
  ['BM_Decode/iterations:1', ', "ratio": 1.1, "limit": 1.5'],
  ['BM_Typed/iterations:1', ', "typed_vs_rowset": 1.2'],
  ['BM_Trail/iterations:1', ', "read_vs_sqlite": 2.5, "save_vs_sqlite": 3.0']));
my $ref = reference('good', ['BM_Typed/iterations:1', '100', 'typed listing', 'typed_vs_rowset<=1.3'],
                    ['BM_Decode/iterations:1', '100', 'a note without a goal']);
{
  my ($rc, $out) = run_bench($ref, $good);
  expect('every goal met: exit 0', $rc == 0);
  expect('every goal met: counted', $out =~ /== goals: 4 met, 0 missed/);
  expect('the reference goal is in the table', table_row($out, 'BM_Typed typed_vs_rowset') =~ /\bmet$/);
  expect('a ratio to SQLite is in the table',
         table_row($out, 'BM_Trail read_vs_sqlite') =~ /2\.50\s+3\s+met$/);
}

my $failed = program('bench_failed', bench_json(
  ['BM_Scroll/iterations:1', ', "error_occurred": true, "error_message": "more than 3x"'],
  ['BM_Trail9000/iterations:1', ', "read_vs_sqlite": 3.27']));
my $empty = program('bench_empty', bench_json());
my $crash = program('bench_crash', bench_json(['BM_Half/iterations:1', ', "ratio": 1.0, "limit": 2']),
                    'kill -SEGV $$');
my $ref2 = reference('missed', ['BM_Typed/iterations:1', '100', 'typed listing', 'typed_vs_rowset<=1.3'],
                     ['BM_Half/iterations:1', '100', 'half', 'ratio<=2'],
                     ['BM_Trail9000/iterations:1', '100', 'trail', 'save_vs_sqlite<=4,read_vs_sqlite<=3']);
{
  my ($rc, $out) = run_bench($ref2, $good, $failed, $empty, $crash);
  expect('a missed goal: exit non-zero', $rc != 0);
  expect('a failed check is missed', table_row($out, 'BM_Scroll') =~ /MISSED \(failed: more than 3x\)$/);
  expect('a ratio to SQLite over its goal is missed',
         table_row($out, 'BM_Trail9000 read_vs_sqlite') =~ /3\.27\s+3\s+MISSED$/);
  expect('a program without figures is missed', table_row($out, 'bench_empty') =~ /MISSED \(no figure\)$/);
  expect('a crash is missed', table_row($out, 'bench_crash') =~ /MISSED \(status \d+\)$/);
  expect('the goal met before the crash stays', table_row($out, 'BM_Half') =~ /\bmet$/);
  expect('a reference goal the run wrote no figure for is missed',
         table_row($out, 'BM_Trail9000 save_vs_sqlite') =~ /MISSED \(no figure\)$/);
  expect('the counts', $out =~ /== goals: 5 met, 5 missed/);
}
{
  # A reference goal that no program measured.
  my $ref3 = reference('unmeasured', ['BM_Gone/iterations:1', '100', 'gone', 'ratio<=1.5']);
  my ($rc, $out) = run_bench($ref3, $good);
  expect('an unmeasured reference goal: exit non-zero', $rc != 0);
  expect('an unmeasured reference goal is missed', table_row($out, 'BM_Gone ratio') =~ /MISSED \(no figure\)$/);
}
exit($failures ? 1 : 0);
