#!/usr/bin/perl
# Small build folders made with the compiler: a program whose inputs give
# one name two strong definitions (two static libraries, its own object and
# a library, a library and a shared library it needs) fails the link check
# naming the name and both inputs; weak definitions, links not built yet
# and shared libraries linked as needed but not needed pass. Then the real
# build folder passes.
use strict;
use warnings;
use File::Temp qw(tempdir);
use FindBin;
use lib $FindBin::Bin;
use TreeFiles qw(put);

my $usage = "usage: check_odr_links_test.pl <source tree> <build folder> <c++ compiler>\n";
my $source = shift or die $usage;
my $build = shift or die $usage;
my $cxx = shift or die $usage;
my $script = "$source/scripts/check-odr.pl";
my $failures = 0;

sub expect {
  my ($what, $ok) = @_;
  print(($ok ? "ok" : "FAILED") . " - $what\n");
  $failures++ unless $ok;
}

sub sh {
  my ($dir, $command) = @_;
  system("cd '$dir' && $command") == 0 or die "$command: failed\n";
}

my $main = "int Twice(int);\nint main() { return Twice(0); }\n";
my $twice = "int Twice(int v) { return 2 * v; }\n";
my $thrice = "int Twice(int v) { return 3 * v; }\nint Other() { return 1; }\n";
my $weak = "inline int Half(int v) { return v / 2; }\nint Use%s(int v) { return Half(v); }\n";
my $cases = [
  # [name, {file => text}, [[kind, output, inputs, libraries, flags]], named]
  # kind: a (archive of the .cpp), s (shared library), x (program).
  ['one definition each', {'main.cpp' => $main, 'a.cpp' => $twice, 'b.cpp' => sprintf($weak, 'B')},
   [['a', 'liba.a', ['a.cpp']], ['a', 'libb.a', ['b.cpp']],
    ['x', 'prog', ['main.cpp'], ['liba.a', 'libb.a']]], []],
  ['two libraries define one name', {'main.cpp' => $main, 'a.cpp' => $twice, 'b.cpp' => $thrice},
   [['a', 'liba.a', ['a.cpp']], ['a', 'libb.a', ['b.cpp']],
    ['x', 'prog', ['main.cpp'], ['liba.a', 'libb.a']]], ['liba.a + libb.a', 'Twice(int)', '(prog)']],
  ['weak definitions in both', {'main.cpp' => "int UseA(int);\nint main() { return UseA(2); }\n",
                                'a.cpp' => sprintf($weak, 'A'), 'b.cpp' => sprintf($weak, 'B')},
   [['a', 'liba.a', ['a.cpp']], ['a', 'libb.a', ['b.cpp']],
    ['x', 'prog', ['main.cpp'], ['liba.a', 'libb.a']]], []],
  ['the program defines a library\'s name', {'main.cpp' => $twice . $main, 'a.cpp' => $thrice},
   [['a', 'liba.a', ['a.cpp']], ['x', 'prog', ['main.cpp'], ['liba.a']]],
   ['prog (its own objects) + liba.a', 'Twice(int)']],
  ['a shared library needed exports the name', {'main.cpp' => $main . "int Other();\nint Call() { return Other(); }\n",
                                                'a.cpp' => $twice, 's.cpp' => $thrice},
   [['a', 'liba.a', ['a.cpp']], ['s', 'libs.so', ['s.cpp']],
    ['x', 'prog', ['main.cpp'], ['liba.a', 'libs.so']]], ['liba.a + libs.so (exported)', 'Twice(int)']],
  ['a shared library linked as needed, not needed', {'main.cpp' => $main, 'a.cpp' => $twice, 's.cpp' => $thrice},
   [['a', 'liba.a', ['a.cpp']], ['s', 'libs.so', ['s.cpp']],
    ['x', 'prog', ['main.cpp'], ['liba.a', 'libs.so'], '-Wl,--as-needed']], []],
  ['a link not built yet', {'main.cpp' => $main, 'a.cpp' => $twice, 'b.cpp' => $thrice},
   [['a', 'liba.a', ['a.cpp']], ['a', 'libb.a', ['b.cpp']],
    ['-', 'prog', ['main.cpp'], ['liba.a', 'libb.a']]], []],
];
for my $c (@$cases) {
  my ($name, $files, $steps, $named) = @$c;
  my $dir = tempdir(CLEANUP => 1);
  put($dir, $_, $files->{$_}) for keys %$files;
  my $ninja = '';
  for my $s (@$steps) {
    my ($kind, $out, $inputs, $libraries, $flags) = @$s;
    $libraries //= [];
    $flags //= '';
    my @objects = map { (my $o = $_) =~ s/\.cpp$/.o/; $o } @$inputs;
    sh($dir, "$cxx -c -fPIC -o $objects[$_] $inputs->[$_]") for 0 .. $#objects;
    if ($kind eq 'a') {
      sh($dir, "ar rcs $out @objects");
      $ninja .= "build $out: CXX_STATIC_LIBRARY_LINKER__x_Debug @objects\n";
      next;
    }
    my $rule = $kind eq 's' ? 'CXX_SHARED_LIBRARY_LINKER' : 'CXX_EXECUTABLE_LINKER';
    my $how = $kind eq 's' ? '-shared' : '';
    sh($dir, "$cxx $how $flags -o $out @objects " . join(' ', map { /\.so$/ ? "./$_" : $_ } @$libraries) .
             " -Wl,-rpath,'$dir'") unless $kind eq '-';
    $ninja .= "build $out: ${rule}__x_Debug @objects | @$libraries\n  LINK_FLAGS = $flags\n" .
              "  LINK_LIBRARIES = -Wl,-rpath,$dir  @$libraries\n  OBJECT_DIR = x\n\n";
  }
  put($dir, 'build.ninja', $ninja);
  my $out = `perl "$script" --links "$dir" 2>&1`;
  my $rc = $? >> 8;
  if (@$named) {
    expect("$name: fails", $rc == 1);
    expect("$name: names '$_'", index($out, $_) >= 0) for @$named;
    print $out if $rc != 1;
  } else {
    expect("$name: passes", $rc == 0);
    print $out if $rc != 0;
  }
}

if (-f "$build/build.ninja") {
  my $out = `perl "$script" --links "$build" 2>&1`;
  expect('the real build folder passes', $? == 0);
  print $out if $? != 0;
}
exit($failures ? 1 : 0);
