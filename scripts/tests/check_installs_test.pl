#!/usr/bin/perl
# A small tree whose install functions the program calls passes; one that
# only a test calls, or that nobody calls, fails naming it; then the real
# tree passes.
use strict;
use warnings;
use File::Temp qw(tempdir);
use FindBin;
use lib $FindBin::Bin;
use TreeFiles qw(put run_check);

my $source = shift or die "usage: check_installs_test.pl <source tree>\n";
my $script = "$source/scripts/check-installs.pl";
my $failures = 0;

sub expect {
  my ($what, $ok) = @_;
  print(($ok ? "ok" : "FAILED") . " - $what\n");
  $failures++ unless $ok;
}

my $header = "#pragma once\nvoid kxInstallRoadServices();\nvoid kxSetErrorHook(Hook h);\n" .
             "class A {\n public:\n  void SetRoadLayer(Layer* l) { m = l; }\n};\n";
my $cases = [
  # [name, program source, test source, failing names]
  ['every function called by the program',
   "void Start() {\n  kxInstallRoadServices();\n  kxSetErrorHook(&Post);\n  a.SetRoadLayer(&s);\n}\n",
   '', []],
  ['a function only a test calls',
   "void Start() {\n  kxInstallRoadServices();\n  a.SetRoadLayer(&s);\n}\n",
   "TEST(X, Y) { kxSetErrorHook(nullptr); }\n", ['kxSetErrorHook']],
  ['functions nobody calls',
   "void kxInstallRoadServices() {}\nvoid Start() { kxSetErrorHook(&Post); }\n",
   '', ['SetRoadLayer', 'kxInstallRoadServices']],
];
for my $c (@$cases) {
  my ($name, $program, $test, $failing) = @$c;
  my $root = tempdir(CLEANUP => 1);
  put($root, 'lib/include/kx/services.h', $header);
  put($root, 'lib/src/start.cpp', $program);
  put($root, 'lib/tests/start_test.cpp', $test) if $test ne '';
  my ($rc, $out) = run_check($script, $root);
  if (@$failing) {
    expect("$name: fails", $rc != 0);
    expect("$name: names $_", $out =~ /\b$_\b/) for @$failing;
  } else {
    expect("$name: passes", $rc == 0);
    print $out if $rc != 0;
  }
}

my ($rc, $out) = run_check($script, $source);
expect('the real tree passes', $rc == 0);
print $out if $rc != 0;
exit($failures ? 1 : 0);
