#!/usr/bin/perl
# Plants one fault of each kind in the documents of a small tree and expects
# the document check to name it; then expects the clean small tree and the
# real tree to pass.
use strict;
use warnings;
use File::Temp qw(tempdir);
use FindBin;
use lib $FindBin::Bin;
use TreeFiles qw(put run_check);

my $source = shift or die "usage: check_docs_test.pl <source tree>\n";
my $script = "$source/scripts/check-docs.pl";
my $failures = 0;

my $clean_readme = "# Small\n\nRun `scripts/go.sh --fast` or `scripts/go.sh --loud --count 3`,\n" .
    "then `tool make x.png` or `tool --level 2 show`. Headers: `lib/a/include/a/api.h`,\n" .
    "`a/api.h`, `a/`; outputs under `build/out/x.png` are not checked. Settings:\n" .
    "`TREK_LEVEL`, `TREK_PORTn`, `-DTREK_FAST=ON`.\n\n```\n`not/a/path.h` in a picture\n```\n";

# A clean tree: a script with its case arms handing the rest to a program,
# a program with its options and commands, a header, a CMake option.
sub clean_tree {
  my $root = tempdir(CLEANUP => 1);
  put($root, 'scripts/go.sh', "#!/bin/bash\nfor a in \"\$@\"; do\n  case \"\$a\" in\n" .
      "    --fast | --loud) ;;\n    *) ARGS+=(\"\$a\") ;;\n  esac\ndone\n" .
      "exec \"\$BUILD/bin/tool\" \"\${ARGS[\@]}\"\n");
  put($root, 'tools/tool/CMakeLists.txt',
      "add_library(tool_run STATIC run.cpp)\nadd_executable(tool main.cpp)\n" .
      "target_link_libraries(tool PRIVATE tool_run)\n");
  put($root, 'tools/tool/main.cpp', "int main() { return 0; }\n");
  put($root, 'tools/tool/run.cpp',
      "const char* u = \"usage: tool [--level N] make FILE | show\";\n" .
      "bool f(std::string a) { return a == \"--level\" || a == \"--count\"; }\n" .
      "const char* l = getenv(\"TREK_LEVEL\"); std::string p = \"TREK_PORT\" + n;\n");
  put($root, 'CMakeLists.txt', "option(TREK_FAST \"fast\" OFF)\n");
  put($root, 'lib/a/include/a/api.h', "#pragma once\n");
  put($root, 'README.md', $clean_readme);
  put($root, 'docs/ARCHITECTURE.md', "# Small\n\nSee `README.md` and `lib/a`.\n");
  return $root;
}

my @cases = (
  ['missing path', 'README.md', "`lib/b/src/gone.cpp`\n", qr/no such path lib\/b\/src\/gone\.cpp/],
  ['option the script does not take', 'README.md', "`scripts/go.sh --slow`\n",
   qr/go\.sh` takes no option --slow/],
  ['option the program behind the script does not take', 'lib/a/README.md',
   "`scripts/go.sh --fast --depth 2`\n", qr/takes no option --depth/],
  ['picture that is not there', 'README.md', "![a frame](docs/gone.png)\n",
   qr/no such path docs\/gone\.png/],
  ['missing script', 'docs/ARCHITECTURE.md', "`scripts/stop.sh`\n", qr/no script scripts\/stop\.sh/],
  ['command a program does not take', 'README.md', "`tool --level 2 remove x`\n",
   qr/takes no command 'remove'/],
  ['setting nothing reads', 'README.md', "`TREK_COLOUR=red`\n", qr/TREK_COLOUR is neither/],
  ['CMake option that does not exist', 'README.md', "`-DTREK_SLOW=ON`\n", qr/TREK_SLOW is neither/],
  ['README over 250 lines', 'README.md', "line\n" x 251, qr/README\.md: \d+ lines, more than 250/],
  ['architecture over 500 lines', 'docs/ARCHITECTURE.md', "line\n" x 501,
   qr/ARCHITECTURE\.md: \d+ lines, more than 500/],
);

my ($rc, $out) = run_check($script, clean_tree());
if ($rc != 0) { print "FAIL clean small tree: exit $rc\n$out"; $failures++ }

for my $c (@cases) {
  my ($legend, $rel, $text, $expect) = @$c;
  my $root = clean_tree();
  my $doc = "$root/$rel";
  my $old = -f $doc ? do { local $/; open(my $fh, '<', $doc) or die; <$fh> } : '';
  put($root, $rel, $old . "\n" . $text);
  my ($rc, $out) = run_check($script, $root);
  if ($rc == 0 || $out !~ $expect) {
    print "FAIL $legend: exit $rc\n$out";
    $failures++;
  } else {
    print "ok   $legend\n";
  }
}

($rc, $out) = run_check($script, $source);
if ($rc != 0) { print "FAIL the real tree: exit $rc\n$out"; $failures++ }

exit($failures ? 1 : 0);
