#!/usr/bin/perl
# Programs whose read-only-after-relocation range lies in mapped pages pass;
# one whose range starts in the page before its writable segment (the
# layout mold 1.10 wrote for a test program, which the loader refused)
# fails naming the file and the page. Files that are not ELF programs are
# left alone. Then the real build folder passes.
use strict;
use warnings;
use File::Temp qw(tempdir);
use FindBin;
use lib $FindBin::Bin;
use TreeFiles qw(run_check);

my $source = shift or die "usage: check_loadable_test.pl <source tree> <build folder>\n";
my $build = shift or die "usage: check_loadable_test.pl <source tree> <build folder>\n";
my $script = "$source/scripts/check-loadable.pl";
my $failures = 0;

sub expect {
  my ($what, $ok) = @_;
  print(($ok ? "ok" : "FAILED") . " - $what\n");
  $failures++ unless $ok;
}

# A 64-bit ELF file holding only its header and program headers:
# each segment [type, vaddr, memsz].
sub elf {
  my (@segments) = @_;
  my $header = "\x7fELF" . pack('C C C C x8', 2, 1, 1, 0) .
               pack('v v V Q< Q< Q< V v v v v v v', 3, 62, 1, 0, 64, 0, 0, 64, 56, scalar @segments, 64, 0, 0);
  my $ph = '';
  for my $s (@segments) {
    my ($type, $vaddr, $memsz) = @$s;
    $ph .= pack('V V Q< Q< Q< Q< Q< Q<', $type, 4, $vaddr & 0xfff, $vaddr, $vaddr, $memsz, $memsz, 0x1000);
  }
  return $header . $ph;
}

sub write_file {
  my ($path, $bytes, $mode) = @_;
  open(my $fh, '>:raw', $path) or die "$path: $!";
  print $fh $bytes;
  close $fh;
  chmod $mode, $path;
}

my ($LOAD, $RELRO, $TLS) = (1, 0x6474e552, 7);
my $text = [$LOAD, 0x2a6420, 0x278bdb];    # ends in page 0x51e000
my $cases = [
  # [name, file name, segments, the page the finding names (undef: passes)]
  ['the range at its segment\'s start', 'good_tests',
   [$text, [$LOAD, 0x51ffd0, 0xa030], [$TLS, 0x51ffcb, 0x210], [$RELRO, 0x51ffcb, 0xa035]], undef],
  ['the range starting in the page before its segment', 'bad_tests',
   [$text, [$LOAD, 0x520000, 0xa000], [$TLS, 0x51fffb, 0x210], [$RELRO, 0x51fffb, 0xa005]], '0x51f000'],
  ['a library with the same fault', 'libbad.so',
   [[$LOAD, 0x0, 0x3000], [$LOAD, 0x5000, 0x3000], [$RELRO, 0x4ff0, 0x2010]], '0x4000'],
  ['the range ending inside a page no segment maps (the loader rounds the end down)', 'short_tests',
   [[$LOAD, 0x10000, 0x2000], [$RELRO, 0x10000, 0x2800]], undef],
  ['no such range', 'plain_tests', [[$LOAD, 0x10000, 0x2000]], undef],
];
for my $c (@$cases) {
  my ($name, $file, $segments, $page) = @$c;
  my $root = tempdir(CLEANUP => 1);
  mkdir "$root/tests";
  write_file("$root/tests/$file", elf(@$segments), 0755);
  write_file("$root/tests/run.sh", "#!/bin/sh\necho not an ELF file\n", 0755);
  write_file("$root/tests/notes.txt", elf(@{ $cases->[1][2] }), 0644);
  mkdir "$root/CMakeFiles";
  write_file("$root/CMakeFiles/probe", elf(@{ $cases->[1][2] }), 0755);
  my ($code, $out) = run_check($script, $root);
  if (defined $page) {
    expect("$name fails", $code != 0 && $out =~ m{tests/\Q$file\E \(page \Q$page\E\)});
    expect("$name: only that file is named", $out !~ /notes\.txt|probe|run\.sh/);
  } else {
    expect("$name passes", $code == 0 && $out =~ /: 1 programs and libraries load/);
  }
}

my ($code, $out) = run_check($script, $build);
expect('the build folder passes', $code == 0);
print $out if $code != 0;
exit($failures ? 1 : 0);
