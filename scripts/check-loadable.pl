#!/usr/bin/perl
# Every program and library of a build folder can be loaded: the range the
# loader makes read-only after relocation (PT_GNU_RELRO, page-aligned as the
# loader aligns it) lies in pages the file's loadable segments map. A page
# outside them makes mprotect fail and the program stop before main.
# Usage: perl scripts/check-loadable.pl BUILD_FOLDER...
use strict;
use warnings;
use File::Find;

my $PAGE = 4096;
my ($checked, @bad) = (0);

# Returns undef for a file that is not a 64-bit little-endian ELF file,
# else the list of unmapped pages of its read-only-after-relocation range.
sub unmapped_pages {
  my ($path) = @_;
  open(my $fh, '<:raw', $path) or return undef;
  my $hdr;
  return undef unless read($fh, $hdr, 64) == 64;
  return undef unless substr($hdr, 0, 4) eq "\x7fELF" && ord(substr($hdr, 4, 1)) == 2
    && ord(substr($hdr, 5, 1)) == 1;
  my $phoff = unpack('Q<', substr($hdr, 32, 8));
  my ($phentsize, $phnum) = unpack('v v', substr($hdr, 54, 4));
  return undef if $phentsize < 56 || $phnum == 0;
  my $ph;
  seek($fh, $phoff, 0) or return undef;
  return undef unless read($fh, $ph, $phentsize * $phnum) == $phentsize * $phnum;
  my (@loads, $relro_start, $relro_end);
  for my $i (0 .. $phnum - 1) {
    my ($type, undef, undef, $vaddr, undef, undef, $memsz) =
      unpack('V V Q< Q< Q< Q< Q<', substr($ph, $i * $phentsize, 56));
    if ($type == 1) {
      push @loads, [ int($vaddr / $PAGE) * $PAGE, int(($vaddr + $memsz + $PAGE - 1) / $PAGE) * $PAGE ];
    } elsif ($type == 0x6474e552) {
      # The loader rounds both ends down.
      $relro_start = int($vaddr / $PAGE) * $PAGE;
      $relro_end = int(($vaddr + $memsz) / $PAGE) * $PAGE;
    }
  }
  my @missing;
  return \@missing unless defined $relro_start;
  for (my $p = $relro_start; $p < $relro_end; $p += $PAGE) {
    push @missing, $p unless grep { $_->[0] <= $p && $p < $_->[1] } @loads;
  }
  return \@missing;
}

die "usage: $0 BUILD_FOLDER...\n" unless @ARGV;
for my $root (@ARGV) {
  die "no folder $root\n" unless -d $root;
  find({ no_chdir => 1, wanted => sub {
    if (-d $_) {
      $File::Find::prune = 1 if m{/CMakeFiles$};
      return;
    }
    return if -l $_ || !-f _;
    return unless /\.so(\.[0-9.]+)?$/ || -x _;
    my $missing = unmapped_pages($_);
    return unless defined $missing;
    $checked++;
    push @bad, sprintf('%s (page 0x%x)', $_, $missing->[0]) if @$missing;
  } }, $root);
}
if (@bad) {
  print STDERR "not loadable: the read-only-after-relocation range reaches a page no segment maps:\n";
  print STDERR "  $_\n" for @bad;
  exit 1;
}
print "check-loadable: $checked programs and libraries load\n";
