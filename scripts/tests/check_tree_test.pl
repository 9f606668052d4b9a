#!/usr/bin/perl
# Plants one fault of each kind in a small tree and expects the tree checks
# to name it; then expects the clean small tree and the real tree to pass.
use strict;
use warnings;
use File::Temp qw(tempdir);
use FindBin;
use lib $FindBin::Bin;
use TreeFiles qw(put run_check);

my $source = shift or die "usage: check_tree_test.pl <source tree>\n";
my $script = "$source/scripts/check-types.pl";
my $failures = 0;

sub run_checks { return run_check($script, @_); }

# A clean tree: fixed-width types, ce/bytes.h reads, prefixed clashes only.
sub clean_tree {
  my $root = tempdir(CLEANUP => 1);
  put($root, 'lib/a/src/reader.cpp',
      "#include <ce/bytes.h>\nuint32_t f(const uint8_t* p) { return ce::get_le32(p); }\n" .
      "int32_t g(int32_t v) { return v << 8; }\n");
  put($root, 'lib/a/include/kx/util.h', "#pragma once\n");
  put($root, 'lib/b/include/ce/util.h', "#pragma once\n");
  put($root, 'platform/core/src/bytes.cpp', "unsigned f(const unsigned char* p) { return p[1] << 8; }\n");
  put($root, 'lib/c/src/odd.cpp', "int h(const unsigned char* b) { return b[0] << 24; }  // byteorder-ok: split id\n");
  return $root;
}

my @cases = (
  ['bare long outside platform', 'lib/a/src/t.cpp', "long x;\n", qr/bare long/],
  ['hand-made little-endian read', 'lib/a/src/r.cpp',
   "unsigned f(const unsigned char* p) { return p[0] | p[1] << 8; }\n", qr/byte-order.*r\.cpp:1/s],
  ['cast byte shifted by 24', 'lib/a/src/s.cpp',
   "uint32_t f(const uint8_t* b) { return static_cast<uint32_t>(b[3]) << 24; }\n", qr/s\.cpp:1/],
  ['unprefixed headers sharing a name', 'lib/a/src/util.h', "#pragma once\n", qr/util\.h: /],
  ['two prefixed headers at one include path', 'lib/d/include/kx/util.h', "#pragma once\n",
   qr/util\.h: /],
);

my ($rc, $out) = run_checks(clean_tree());
if ($rc != 0) { print "FAIL clean small tree: exit $rc\n$out"; $failures++ }

for my $c (@cases) {
  my ($legend, $rel, $text, $expect) = @$c;
  my $root = clean_tree();
  put($root, $rel, $text);
  my ($rc, $out) = run_checks($root);
  if ($rc == 0 || $out !~ $expect) {
    print "FAIL $legend: exit $rc\n$out";
    $failures++;
  } else {
    print "ok   $legend\n";
  }
}

($rc, $out) = run_checks($source);
if ($rc != 0) { print "FAIL the real tree: exit $rc\n$out"; $failures++ }

exit($failures ? 1 : 0);
