#!/usr/bin/env perl
# Runs every GoogleTest program of a build whole, in one process and in a
# shuffled order, as a person runs a test program: cases that lean on each
# other's state, or leave processes and folders behind, fail here though
# ctest's one case per process passes; a program that passes but leaves
# something in its temporary folder fails too.
#
# Usage: scripts/whole-programs.pl BUILD_DIR [JOBS] [SEED]
# Each program runs in its tests' working folder with their environment;
# a failed program's output stays in BUILD_DIR/whole/<program>.log.
use strict;
use warnings;
use JSON::PP;
use File::Basename qw(basename);
use File::Spec;
use File::Path qw(make_path remove_tree);
use POSIX qw(WNOHANG);
use Time::HiRes qw(time);

my $build = shift // die "usage: $0 BUILD_DIR [JOBS] [SEED]\n";
$build = File::Spec->rel2abs($build);
my $jobs = shift // 2;
my $seed = shift // int(rand(99999)) + 1;
my $limit = 2400;    # seconds a program may take whole (the journeys take 10 min, more on 2 cores)

# Programs that do not run whole yet, each with its reason: ctest's
# entries run each of their suites whole in a process of their own.
my %apart = ();

my $json = `cd '$build' && ctest --show-only=json-v1`;
die "ctest --show-only failed\n" if $? != 0;
my $tests = decode_json($json)->{tests} // [];

# One entry a program: the first case that names it gives its folder and
# environment (gtest_discover_tests sets both alike for all its cases).
# ctest's run before this one left each case's time: the programs start
# longest first, so the last to finish is not a long one started late.
my %cost;
if (open(my $fh, '<', "$build/Testing/Temporary/CTestCostData.txt")) {
  while (<$fh>) {
    last if /^---/;
    $cost{$1} = $2 if /^(\S+) \d+ ([0-9.]+)$/;
  }
}
my (%seen, %time, @programs);
for my $t (@$tests) {
  my $cmd = $t->{command} or next;
  next unless grep { /^--gtest_filter=/ } @$cmd;
  my $exe = $cmd->[0];
  $time{$exe} += $cost{ $t->{name} } // 0;
  next if $seen{$exe}++;
  next if exists $apart{ basename($exe) };
  my %prop = map { $_->{name} => $_->{value} } @{ $t->{properties} // [] };
  push @programs, { exe => $exe, dir => $prop{WORKING_DIRECTORY} // $build,
                    env => $prop{ENVIRONMENT} // [] };
}
die "no test programs found under $build\n" unless @programs;
@programs = sort { $time{ $b->{exe} } <=> $time{ $a->{exe} } } @programs;
print "not run whole: $_ ($apart{$_})\n" for sort keys %apart;

my $logs = "$build/whole";
make_path($logs);
print "running ", scalar(@programs), " test programs whole, shuffled with seed $seed, $jobs at a time\n";

# Each program gets a temporary folder of its own inside the tests' one
# (ctest makes that before a run), so what a program leaves there is its own.
sub own_tmp {
  my ($p) = @_;
  my ($dir) = map { /^TMPDIR=(.*)$/ ? $1 : () } @{ $p->{env} };
  $dir //= $ENV{TMPDIR};
  return $dir ? "$dir/whole-" . basename($p->{exe}) : undef;
}
# Names what a program left in its folder (empty when nothing), then removes
# the folder.
sub leftovers {
  my ($dir) = @_;
  return '' unless $dir && -d $dir;
  opendir(my $dh, $dir) or return '';
  # The sound server's client library keeps its runtime folder (pulse-*)
  # in the temporary folder for every later client: not the program's.
  my @left = sort grep { $_ ne '.' && $_ ne '..' && !/^pulse-/ } readdir($dh);
  closedir($dh);
  remove_tree($dir);
  return '' unless @left;
  my $more = @left > 3 ? sprintf(' and %d more', @left - 3) : '';
  return join(' ', @left[0 .. ($#left < 2 ? $#left : 2)]) . $more;
}

my (%running, @failed, @retry);
my $start = time;
my @queue = @programs;
while (@queue || %running) {
  while (@queue && keys(%running) < $jobs) {
    my $p = shift @queue;
    my $log = "$logs/" . basename($p->{exe}) . ".log";
    $p->{tmp} = own_tmp($p);
    my $pid = fork() // die "fork: $!\n";
    if ($pid == 0) {
      chdir $p->{dir} or die "chdir $p->{dir}: $!\n";
      for my $kv (@{ $p->{env} }) {
        my ($k, $v) = split /=/, $kv, 2;
        $ENV{$k} = $v;
      }
      $ENV{TMPDIR} = $p->{tmp} if $p->{tmp};
      make_path($ENV{TMPDIR}) if $ENV{TMPDIR};
      open(STDOUT, '>', $log) or die "$log: $!\n";
      open(STDERR, '>&', \*STDOUT);
      exec 'timeout', '--kill-after=10', $limit, $p->{exe}, '--gtest_shuffle',
        "--gtest_random_seed=$seed";
      die "exec $p->{exe}: $!\n";
    }
    $running{$pid} = { %$p, log => $log, t0 => time };
  }
  my $pid = waitpid(-1, 0);
  last if $pid <= 0;
  my $p = delete $running{$pid} or next;
  my $status = $?;
  my $left = leftovers($p->{tmp});
  if ($status == 0) {
    push @failed, basename($p->{exe}) . ": passed but left in its temporary folder: $left" if $left;
    next;
  }
  $? = $status;
  my $code = $? >> 8;
  my @cases;
  if (open(my $fh, '<', $p->{log})) {
    while (<$fh>) { push @cases, $1 if /^\[  FAILED  \] (\S+) \(/; }
  }
  my $signal = $? & 127;
  my $why = $code == 124 ? "ran past ${limit}s"
          : $signal       ? "ended by signal $signal"
          : @cases        ? join(' ', @cases)
          :                 "exit $code";
  push @retry, { %$p, why => $why };
}
# A program that failed beside the others runs whole once more, alone and in
# the same order: passing then, it is named as flaky (as ctest's second run
# of a failed case is) and does not fail the check.
for my $p (@retry) {
  my $name = basename($p->{exe});
  my $pid = fork() // die "fork: $!\n";
  if ($pid == 0) {
    chdir $p->{dir} or die "chdir $p->{dir}: $!\n";
    for my $kv (@{ $p->{env} }) {
      my ($k, $v) = split /=/, $kv, 2;
      $ENV{$k} = $v;
    }
    $ENV{TMPDIR} = $p->{tmp} if $p->{tmp};
    make_path($ENV{TMPDIR}) if $ENV{TMPDIR};
    open(STDOUT, '>', "$p->{log}.again") or die "$p->{log}.again: $!\n";
    open(STDERR, '>&', \*STDOUT);
    exec 'timeout', '--kill-after=10', $limit, $p->{exe}, '--gtest_shuffle',
      "--gtest_random_seed=$seed";
    die "exec $p->{exe}: $!\n";
  }
  waitpid($pid, 0);
  my $status = $?;
  leftovers($p->{tmp});
  $? = $status;
  if ($? == 0) {
    print "FLAKY: $name passed whole only when run again alone (first run: $p->{why}; log $p->{log})\n";
  } else {
    push @failed, "$name: $p->{why}, and again alone (logs $p->{log}, $p->{log}.again)";
  }
}
printf "whole programs: %d of %d passed in %.0fs\n", @programs - @failed, scalar(@programs),
  time - $start;
if (@failed) {
  print STDERR "failed run whole (seed $seed):\n";
  print STDERR "  $_\n" for @failed;
  exit 1;
}
exit 0;
