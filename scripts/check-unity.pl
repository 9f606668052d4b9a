#!/usr/bin/perl
# What a unity batch of the product could change without failing the build,
# checked over the batches a configured build folder holds (the test
# programs' batches are not looked at). A file that shows here belongs in
# _trek_unity_libs_alone of cmake/TrekSpeed.cmake, or its target in
# _trek_unity_libs_apart. Clashes (two definitions of one name) fail the
# build by themselves and are not repeated here.
# Usage: perl scripts/check-unity.pl [build folder]   (default: build/test)
#
# 1. Macros: a #define left standing at the file's end, or standing over an
#    #include (a guarded header that an earlier file of the batch read is
#    not read again), and an #undef of a macro the file did not define.
# 2. Lookup: a using-directive or using-declaration at namespace scope.
# 3. Start-up: a namespace-scope object built by a lambda called in place,
#    or by (Call(), true), but at compile time: in one object with its
#    batch, that work comes into every program that takes any of its files.
# 4. File-local functions (static or in an anonymous namespace) whose name
#    a later file of the same batch calls: the call could pick them.
use strict;
use warnings;
use File::Find;

my $build = shift // 'build/test';
die "no build folder $build\n" unless -f "$build/build.ninja";

sub slurp {
  my ($path) = @_;
  open(my $fh, '<', $path) or die "$path: $!\n";
  local $/;
  my $text = <$fh>;
  close $fh;
  return $text;
}

# The test programs land in <build>/tests; their batches are theirs.
my %test_program;
open(my $ninja, '<', "$build/build.ninja") or die "$build/build.ninja: $!\n";
while (<$ninja>) {
  $test_program{$1} = 1 if /^build tests\/([A-Za-z0-9_]+):/;
}
close $ninja;

my @batches;
find({ no_chdir => 1, wanted => sub {
  return unless m{/CMakeFiles/([^/]+)\.dir/Unity/unity_\d+_cxx\.cxx$};
  push @batches, $_ unless $test_program{$1};
}}, $build);

sub blank {
  my ($text) = @_;
  my $quoted = $text =~ /^["']/;
  $text =~ s/[^\n]//g;
  return ($quoted ? '""' : ' ') . $text;
}

# Comments, strings and character literals blanked; newlines kept, so that
# line numbers stay true.
sub strip {
  my ($s) = @_;
  $s =~ s{R"([^(\s]*)\((.*?)\)\1"}{my $t = $2; $t =~ s/[^\n]//g; "\"\"$t"}gse;
  $s =~ s{//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|(?<![0-9A-Fa-f])'(?:\\.|[^'\\\n])*'}
         {blank($&)}gse;
  return $s;
}

my %cache;
sub scan {
  my ($file) = @_;
  return $cache{$file} if $cache{$file};
  my $code = strip(slurp($file));
  my (@found, %local, %calls);
  # 1. Macros, on the preprocessor lines.
  my (%defined, $line);
  my @lines = split /\n/, $code, -1;
  for my $i (0 .. $#lines) {
    my $l = $lines[$i];
    next unless $l =~ /^\s*#/;
    $l .= $lines[++$i] while $l =~ s/\\\s*$// && $i < $#lines;
    if ($l =~ /^\s*#\s*define\s+(\w+)/) {
      $defined{$1} = $i + 1;
    } elsif ($l =~ /^\s*#\s*undef\s+(\w+)/) {
      push @found, "$file:" . ($i + 1) . ": #undef of $1, not defined here" unless delete $defined{$1};
    } elsif ($l =~ /^\s*#\s*include\b/) {
      push @found, "$file:$defined{$_}: $_ stands over an #include" for sort keys %defined;
    }
  }
  push @found, "$file:$defined{$_}: $_ stays defined after the file" for sort keys %defined;
  # 2-4. Scopes: 'n' a named namespace, 'a' an anonymous one, 'o' any other.
  $code =~ s/^[ \t]*#(?:[^\n]*\\\n)*[^\n]*//mg;
  my (@stack, $head);
  $head = '';
  $line = 1;
  for my $ch (split //, $code) {
    if ($ch eq "\n") {
      $line++;
      $head .= ' ';
      next;
    }
    if ($ch eq '{' || $ch eq ';') {
      my $at_ns = !grep { $_ eq 'o' } @stack;
      my $in_anon = grep { $_ eq 'a' } @stack;
      (my $h = $head) =~ s/^\s+|\s+$//g;
      $h =~ s/\s+/ /g;
      if ($at_ns && $ch eq ';' && $h =~ /^using (namespace\b|(?!\w+ ?=)[\w:]+::\w)/) {
        push @found, "$file:$line: $h";
      }
      if ($at_ns && $h !~ /\bconst(expr|init)\b/ && $h =~ /=\s*\[[^\]]*\]\s*(\([^)]*\))?\s*(->[^{]*)?$/ && $ch eq '{'
          || $at_ns && $ch eq ';' && $h =~ /=\s*\(\s*[\w:]+\s*\([^()]*\)\s*,/) {
        push @found, "$file:$line: start-up work: " . substr($h, 0, 60);
      }
      (my $d = $h) =~ s/^(?:template ?<[^{};]*?> ?)+//;
      if ($at_ns && ($in_anon || $d =~ /^(\[\[[^\]]*\]\] )?static\b/) && $d !~ /^(class|struct|union|enum|using|typedef)\b/
          && $d !~ /=/ && $d =~ /(?:^|[\s*&>])(\w+) ?\((.*)\)[\s\w:&>\-<,*]*$/s
          && $d !~ /::\s*\Q$1\E\s*\(/) {
        $local{$1} = $line unless $1 =~ /^(if|for|while|switch|return|sizeof)$/;
      }
      if ($ch eq '{') {
        push @stack, $h =~ /\bnamespace$/ ? 'a'
                   : $h =~ /\bnamespace [\w:]+$|\bextern ""$/ ? 'n' : 'o';
      }
      $head = '';
      next;
    }
    if ($ch eq '}') {
      pop @stack;
      $head = '';
      next;
    }
    $head .= $ch;
  }
  $calls{$1}++ while $code =~ /(?<![\w.>:])(\w+)\s*(?:<[^;{}()]*?>)?\s*\(/g;
  return $cache{$file} = { found => \@found, local => \%local, calls => \%calls };
}

my $count = 0;
for my $batch (sort @batches) {
  my @files = slurp($batch) =~ /^#include "([^"]+)"/mg;
  # Left by an earlier configuration whose sources have moved: not built.
  next if grep { !-e $_ } @files;
  my %seen_local;    # name -> file that made it file-local, earlier in the batch
  for my $file (@files) {
    my $s = scan($file);
    for (@{ $s->{found} }) {
      print "$_\n";
      $count++;
    }
    for my $name (sort keys %{ $s->{calls} }) {
      my $owner = $seen_local{$name};
      next unless $owner;
      print "$file: calls $name, which $owner has file-local\n";
      $count++;
    }
    $seen_local{$_} //= $file for keys %{ $s->{local} };
  }
}
printf "%d batches of the product, %d findings\n", scalar @batches, $count;
exit($count ? 1 : 0);
