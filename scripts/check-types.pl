#!/usr/bin/perl
# Fails when code outside platform/ uses bare `long`, `wchar_t` or L"..."
# literals: on Linux they are 64 and 32 bits and break fixed layouts.
use strict; use warnings;
use File::Find;
my @bad;
my @roots = grep { -d $_ && $_ ne 'platform' && $_ ne 'build' && !/^\./ } glob('*');
find({ no_chdir => 1, wanted => sub {
  return unless /\.(c|cc|cpp|cxx|h|hpp|hh|inl)$/;
  return if m{/build/};
  open(my $fh, '<', $_) or return;
  my $in_comment = 0;
  while (my $line = <$fh>) {
    my $code = $line;
    if ($in_comment) { if ($code =~ s{^.*?\*/}{}) { $in_comment = 0 } else { next } }
    $code =~ s{/\*.*?\*/}{}g;
    if ($code =~ s{/\*.*$}{}) { $in_comment = 1 }
    $code =~ s{//.*$}{};
    $code =~ s{"(?:\\.|[^"\\])*"}{""}g;
    $code =~ s{'(?:\\.|[^'\\])*'}{''}g;
    if ($code =~ /\bwchar_t\b/ || $code =~ /\bL""/ || $code =~ /(?<!long\s)\blong\b(?!\s+long)/) {
      push @bad, "$File::Find::name:$.: $line";
    }
  }
}}, @roots);
if (@bad) {
  print STDERR "bare long / wchar_t / L\"\" outside platform/ (use the fixed-width types):\n", @bad;
  exit 1;
}
