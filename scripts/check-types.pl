#!/usr/bin/perl
# Rules of the tree that the compiler cannot see, checked before every build.
# Usage: perl scripts/check-types.pl [tree]   (default: the current folder)
#
# 1. Types: code outside platform/ uses no bare `long`, `wchar_t` or L"..."
#    literals: on Linux they are 64 and 32 bits and break fixed layouts.
# 2. Byte order: fields of files and wires are read through ce/bytes.h, so
#    outside platform/core no line assembles an integer by shifting bytes of
#    an array into place (`p[1] << 8`, `buf[i + 3] << 24`). A line that must
#    do so for another reason (a format that is not a plain little- or
#    big-endian field) ends with the comment `// byteorder-ok: <why>`.
# 3. Header names: no two headers share a base name unless each sits under
#    a folder prefix below an include/ folder (kx/, ce/, lodeaccess/...),
#    which callers write; and no two prefixed headers share their path
#    below include/.
use strict;
use warnings;
use File::Find;

my $tree = shift // '.';
chdir $tree or die "cannot enter $tree: $!\n";

my (@types, @bytes, %headers);
my @roots = grep { -d $_ && $_ ne 'build' && !/^\./ } glob('*');
find({ no_chdir => 1, wanted => sub {
  my $path = $File::Find::name;
  if (-d $path) {
    $File::Find::prune = 1 if $path =~ m{(^|/)(build[^/]*|\.git)$};
    return;
  }
  return unless $path =~ /\.(c|cc|cpp|cxx|h|hpp|hh|inl)$/;
  (my $rel = $path) =~ s{^\./}{};
  push @{ $headers{($rel =~ m{([^/]+)$})[0]} }, $rel if $rel =~ /\.(h|hpp|hh)$/;
  my $in_platform = $rel =~ m{^platform/};
  my $in_core = $rel =~ m{^platform/core/};
  open(my $fh, '<', $path) or return;
  my $in_comment = 0;
  while (my $line = <$fh>) {
    my $code = $line;
    my $silenced = $line =~ m{//\s*byteorder-ok\b};
    if ($in_comment) { if ($code =~ s{^.*?\*/}{}) { $in_comment = 0 } else { next } }
    $code =~ s{/\*.*?\*/}{}g;
    if ($code =~ s{/\*.*$}{}) { $in_comment = 1 }
    $code =~ s{//.*$}{};
    $code =~ s{"(?:\\.|[^"\\])*"}{""}g;
    $code =~ s{'(?:\\.|[^'\\])*'}{''}g;
    if (!$in_platform &&
        ($code =~ /\bwchar_t\b/ || $code =~ /\bL""/ || $code =~ /(?<!long\s)\blong\b(?!\s+long)/)) {
      push @types, "$rel:$.: $line";
    }
    # An element of an array (optionally cast) shifted left by 8, 16 or 24.
    if (!$in_core && !$silenced &&
        $code =~ /\w\s*(?:\.data\(\))?\s*\[[^\]]+\]\s*\)*\s*<<\s*(?:8|16|24)\b/) {
      push @bytes, "$rel:$.: $line";
    }
  }
}}, @roots);

my @clashes;
for my $base (sort keys %headers) {
  my @paths = @{ $headers{$base} };
  next if @paths < 2;
  my @bare = grep { !m{(^|/)include/[^/]+/} } @paths;
  my %below;
  for (@paths) { push @{ $below{$1} }, $_ if m{(?:^|/)include/(.+)$} }
  my @same = map { @{ $below{$_} } } grep { @{ $below{$_} } > 1 } keys %below;
  push @clashes, "$base: @paths\n" if @bare || @same;
}

my $failed = 0;
if (@types) {
  print STDERR "bare long / wchar_t / L\"\" outside platform/ (use the fixed-width types):\n", @types;
  $failed = 1;
}
if (@bytes) {
  print STDERR "hand-made byte-order reads outside platform/core (use ce/bytes.h, or end the line",
    " with // byteorder-ok: <why>):\n", @bytes;
  $failed = 1;
}
if (@clashes) {
  print STDERR "headers sharing a base name (move one under a prefixed include folder or rename it):\n",
    @clashes;
  $failed = 1;
}
exit $failed;
