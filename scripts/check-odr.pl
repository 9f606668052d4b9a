#!/usr/bin/perl
# One name for one thing: a class, struct, union or enum defined at
# namespace scope (outside anonymous namespaces and functions) in more than
# one file of the tree's libraries and programs gives two things one
# mangled name. The linker keeps one copy of their inline functions,
# vtables and type information for both, silently, so no link fails; this
# check names them. Test, fuzz and benchmark sources count too: a helper
# of a test named like a library's class is the same clash in that test
# program (helpers belong in anonymous namespaces). Usage:
# perl scripts/check-odr.pl [ROOT]; exit 1 with each clash and its files
# listed.
use strict;
use warnings;
use File::Find;
my $root = shift // '.';
my %defs;
find({ no_chdir => 1, wanted => sub {
  my $p = $File::Find::name;
  if (-d $p) {
    $File::Find::prune = 1 if $p =~ m{/(build|\.git|Testing)$};
    return;
  }
  return unless $p =~ /\.(h|hpp|cpp|cc)$/;
  open my $fh, '<', $p or return; local $/; my $s = <$fh>; close $fh;
  # Comments, raw strings, strings and characters, in one pass (a quote
  # inside one of them starts nothing).
  $s =~ s{(//[^\n]*|/\*.*?\*/)|R"([^(\s]*)\(.*?\)\2"|"(?:\\.|[^"\\\n])*"|(?<![0-9])'(?:\\.|[^'\\\n])*'}{defined $1 ? ' ' : '""'}gse;
  $s =~ s{^\s*#(?:[^\n]*\\\n)*[^\n]*}{}mg;
  my @stack;  # each: 'ns:NAME', 'anon', or 'other'
  while ($s =~ /\G(.*?)([{};])/gs) {
    my ($text, $tok) = ($1, $2);
    if ($tok eq '{') {
      my $kind = 'other';
      if ($text =~ /\bnamespace\s*([\w:]*)\s*$/) {
        $kind = $1 eq '' ? 'anon' : "ns:$1";
      } elsif ($text =~ /\bextern\s+"C\+*"\s*$/ || $text =~ /\bextern\s+""\s*$/) {
        $kind = 'ns:';
      } elsif ((grep { $_ !~ /^ns:/ } @stack) == 0 &&
               $text =~ /(?:^|[\s;}])(?:template\s*<[^{};]*>\s*)?(class|struct|union|enum\s+class|enum\s+struct|enum)\s+(?:\[\[[^\]]*\]\]\s*|alignas\([^)]*\)\s*|__attribute__\s*\(\([^)]*\)\)\s*)*([A-Za-z_]\w*)\s*(?:final\s*)?(?::(?!:)[^;{}()]*)?$/s) {
        my ($k, $n) = ($1, $2);
        my $specialised = $text =~ /\Q$n\E\s*</;
        unless ($specialised) {
          my $q = join('::', map { substr($_, 3) } grep { $_ ne 'ns:' } @stack);
          $q = $q eq '' ? $n : "${q}::$n";
          (my $rel = $p) =~ s{^\Q$root\E/?}{};
          $defs{$q}{$rel} = 1;
        }
      }
      push @stack, $kind;
    } elsif ($tok eq '}') {
      pop @stack;
    }
  }
}}, $root);
my $clashes = 0;
for my $n (sort keys %defs) {
  my @f = sort keys %{$defs{$n}};
  next if @f < 2;
  ++$clashes;
  print "$n defined in:\n", map({ "  $_\n" } @f);
}
print "check-odr: $clashes name(s) defined in more than one file\n" if $clashes;
exit($clashes ? 1 : 0);
