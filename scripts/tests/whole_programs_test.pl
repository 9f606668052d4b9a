#!/usr/bin/perl
# The whole-program check over a small build of shell scripts standing in
# for test programs: one that passes, one that fails only beside the others
# (it passes run again alone) and, in the first build, one that always
# fails. The flaky one is named and does not fail the check; the broken one
# does.
use strict;
use warnings;
use File::Temp qw(tempdir);

my $source = shift or die "usage: whole_programs_test.pl <source tree>\n";
my $script = "$source/scripts/whole-programs.pl";
my $failures = 0;

sub program {
  my ($dir, $name, $body) = @_;
  my $path = "$dir/$name";
  open(my $fh, '>', $path) or die "$path: $!\n";
  print $fh "#!/bin/sh\n$body\n";
  close $fh;
  chmod 0755, $path;
  return $path;
}

sub build {
  my ($with_broken) = @_;
  my $dir = tempdir(CLEANUP => 1);
  my %programs = (
    good_tests  => 'exit 0',
    flaky_tests => "if [ -e '$dir/ran' ]; then exit 0; fi; touch '$dir/ran';\n" .
                   "echo '[  FAILED  ] Flaky.OnlyBesideTheOthers (1 ms)'; exit 1",
  );
  $programs{broken_tests} = "echo '[  FAILED  ] Broken.Always (1 ms)'; exit 1" if $with_broken;
  open(my $fh, '>', "$dir/CTestTestfile.cmake") or die "$!\n";
  for my $name (sort keys %programs) {
    my $exe = program($dir, $name, $programs{$name});
    print $fh "add_test([=[$name.Case]=] \"$exe\" \"--gtest_filter=$name.Case\")\n";
  }
  close $fh;
  return $dir;
}

sub expect {
  my ($ok, $what, $out) = @_;
  return if $ok;
  print "FAILED: $what\n$out\n";
  $failures++;
}

{
  my $dir = build(1);
  my $out = `perl '$script' '$dir' 3 1 2>&1`;
  my $rc = $? >> 8;
  expect($rc == 1, 'a program failing twice fails the check', $out);
  expect($out =~ /FLAKY: flaky_tests passed whole only when run again alone \(first run: Flaky\.OnlyBesideTheOthers/,
         'the flaky program is named with its first failure', $out);
  expect($out =~ /broken_tests: Broken\.Always, and again alone/, 'the broken program is named', $out);
  expect($out =~ /2 of 3 passed/, 'the count leaves out only the broken program', $out);
}
{
  my $dir = build(0);
  my $out = `perl '$script' '$dir' 3 1 2>&1`;
  expect($? == 0, 'a flaky program alone does not fail the check', $out);
  expect($out =~ /2 of 2 passed/, 'both programs count as passed', $out);
}
print $failures ? "$failures failed\n" : "whole-program check: all passed\n";
exit($failures ? 1 : 0);
