#!/usr/bin/perl
# Every text a media screen or library loads by a constant id must be in
# the language library the device installs beside it: a missing one shows
# as an empty label, caption or message. The loaders are found from the
# sources: LoadStringW, and every function that hands one of its own
# parameters to a loader as the id (MvText, a screen's Text, ...), in the
# library folder (media/<name>/) that defines it. A call's id counts when
# it is a number, a choice between numbers (a ? 272 : 179) or a constant
# of the folder defined as a number. Test, benchmark and fuzz sources are
# not read.
# Usage: perl scripts/check-texts.pl [tree]   (default: the current folder)
use strict;
use warnings;
use File::Find;

my $tree = shift // '.';
chdir $tree or die "cannot enter $tree: $!\n";

# The sources under a folder load from this language library (the first
# folder that holds a source wins).
my @LIBRARIES = (
  ['media/camera/', 'media/camera/app/res/snapres.cpp'],
  ['media/', 'media/host/app/src/reskit.cpp'],
);

sub read_file {
  my ($path) = @_;
  open(my $fh, '<', $path) or die "$path: $!\n";
  local $/;
  my $text = <$fh>;
  close $fh;
  return $text;
}

# Comments go and string literals are emptied; the lines stay where they were.
sub strip {
  my ($text) = @_;
  $text =~ s{//[^\n]*|/\*.*?\*/|("(?:[^"\\\n]|\\.)*")|('(?:[^'\\\n]|\\.)*')}{
    my $m = $&;
    defined $1 ? '""' : defined $2 ? "' '" : ("\n" x ($m =~ tr/\n//));
  }gse;
  return $text;
}

# The text ids of a language library's string table that have a text.
sub string_ids {
  my ($path) = @_;
  my %ids;
  my $text = read_file($path);
  while ($text =~ /CeStringResource\s+\w+\s*\[\]\s*=\s*\{(.*?)\n\};/gs) {
    my $table = $1;
    $ids{$1} = 1 while $table =~ /\{\s*(\d+)\s*,\s*u"(?=[^"])/g;
  }
  return \%ids;
}

my @sources;
find({no_chdir => 1, wanted => sub {
  my $p = $File::Find::name;
  $p =~ s{^\./}{};
  if (-d $_ && m{/(tests|bench|fuzz)$}) {
    $File::Find::prune = 1;
    return;
  }
  push @sources, $p if -f $_ && /\.(cpp|h)$/;
}}, 'media') if -d 'media';
@sources = sort @sources;

my %library_ids;
my %text;
$text{$_} = strip(read_file($_)) for @sources;

sub library_of {
  my ($path) = @_;
  for my $l (@LIBRARIES) {
    return $l->[1] if index($path, $l->[0]) == 0;
  }
  return undef;
}

# media/<name>/ of a source: the folder its loaders and constants serve.
sub folder_of {
  my ($path) = @_;
  return $path =~ m{^(media/[^/]+/)} ? $1 : 'media/';
}

# The arguments of the call whose "(" is at $open, split at top-level
# commas, and the offset past its ")"; undef when it does not close.
sub call_args {
  my ($text, $open) = @_;
  my ($depth, $arg, @args) = (0, '');
  for (my $i = $open; $i < length $text; ++$i) {
    my $c = substr($text, $i, 1);
    if ($c eq '(' || $c eq '[' || $c eq '{') {
      $arg .= $c if $depth++ > 0;
    } elsif ($c eq ')' || $c eq ']' || $c eq '}') {
      if (--$depth == 0) {
        push @args, $arg if $arg =~ /\S/ || @args;
        s/^\s+|\s+$//g for @args;
        return (\@args, $i + 1);
      }
      $arg .= $c;
    } elsif ($c eq ',' && $depth == 1) {
      push @args, $arg;
      $arg = '';
    } else {
      $arg .= $c;
    }
  }
  return (undef, undef);
}

# Constants a folder defines as numbers: NAME => value (undef when the
# folder gives the name two values).
my %constants;
for my $p (@sources) {
  my $f = folder_of($p);
  while ($text{$p} =~ /\b(?:constexpr|const)\s+[\w:]+\s+(k\w+)\s*=\s*(\d+)\s*;/g) {
    my ($name, $value) = ($1, $2);
    $constants{$f}{$name} =
        exists $constants{$f}{$name} && (!defined $constants{$f}{$name} || $constants{$f}{$name} != $value)
        ? undef : $value;
  }
}

# Tables of numbers a folder defines: NAME => [values] (an argument
# NAME[i] stands for each of them).
my %tables;
for my $p (@sources) {
  my $f = folder_of($p);
  while ($text{$p} =~ /\b(?:constexpr|const)\s+[\w:]+\s+(k\w+)\s*\[[^\]]*\]\s*=\s*\{([\d\s,]+)\}/g) {
    my ($name, $values) = ($1, $2);
    $tables{$f}{$name} = exists $tables{$f}{$name} ? undef : [$values =~ /(\d+)/g];
  }
}

# The ids an argument stands for, or none when it is not a constant.
sub constant_ids {
  my ($arg, $folder) = @_;
  $arg =~ s/^\s+|\s+$//g;
  1 while $arg =~ s/^\((.*)\)$/$1/s || $arg =~ s/^(?:UINT|DWORD|int32_t|uint32_t|int)\s*\((.*)\)$/$1/s ||
           $arg =~ s/^static_cast<\w+>\((.*)\)$/$1/s;
  return ($arg) if $arg =~ /^\d+$/;
  if ($arg =~ /^(k\w+)\s*\[[^\[\]]*\]$/) {
    my $v = $tables{$folder}{$1};
    return defined $v ? @$v : ();
  }
  if ($arg =~ /^(k\w+)$/) {
    my $v = $constants{$folder}{$1};
    return defined $v ? ($v) : ();
  }
  # cond ? a : b, the choices constants themselves
  my ($depth, $q) = (0, -1);
  for (my $i = 0; $i < length $arg; ++$i) {
    my $c = substr($arg, $i, 1);
    $depth++ if $c eq '(';
    $depth-- if $c eq ')';
    if ($depth == 0 && $c eq '?' && $q < 0) {
      $q = $i;
    } elsif ($depth == 0 && $c eq ':' && $q >= 0 && substr($arg, $i + 1, 1) ne ':' &&
             substr($arg, $i - 1, 1) ne ':') {
      my @a = constant_ids(substr($arg, $q + 1, $i - $q - 1), $folder);
      my @b = constant_ids(substr($arg, $i + 1), $folder);
      return @a && @b ? (@a, @b) : ();
    }
  }
  return ();
}

# Loaders: name => {folder => [id index, least arguments, most arguments]};
# LoadStringW everywhere.
my %loaders = (LoadStringW => {'*' => [1, 4, 4]});

# A loader a source file defines without declaring it in a header of its
# folder serves that file alone (one screen's own Text); one a header
# declares serves the folder.
sub loader_for {
  my ($name, $file) = @_;
  my $l = $loaders{$name} or return undef;
  return $l->{$file} // $l->{folder_of($file)} // $l->{'*'};
}

my %declared;  # folder => name => 1, from the folder's headers' declarations with parameters
for my $p (grep { /\.h$/ } @sources) {
  $declared{folder_of($p)}{$1} = 1
      while $text{$p} =~ /\b(\w+)\s*\(\s*(?:const\s+)?[A-Za-z_][\w:<>]*[\s\*&]+\w+\s*[,)=]/g;
}

# A function definition: its name, its parameters' text and the offset of
# its body's "{".
my $definition = qr/\b((?:\w+::)*(\w+))\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?\{/;

for (my $changed = 1; $changed;) {
  $changed = 0;
  for my $p (@sources) {
    my $t = $text{$p};
    my $folder = folder_of($p);
    while ($t =~ /$definition/g) {
      my ($name, $params, $body_open) = ($2, $3, pos($t) - 1);
      next if $name =~ /^(if|for|while|switch|return|catch|sizeof)$/;
      my $scope = $p =~ /\.h$/ || $declared{$folder}{$name} ? $folder : $p;
      next if exists $loaders{$name} && exists $loaders{$name}{$scope};
      my @params = map { s/^\s+|\s+$//gr } split /,/, $params;
      next unless @params;
      my @names = map { /(\w+)\s*(?:=.*)?$/ ? $1 : '' } @params;
      my $required = grep { !/=/ } @params;
      # The body up to its closing brace.
      my ($depth, $end) = (0, undef);
      for (my $i = $body_open; $i < length $t; ++$i) {
        my $c = substr($t, $i, 1);
        $depth++ if $c eq '{';
        if ($c eq '}' && --$depth == 0) {
          $end = $i;
          last;
        }
      }
      next unless defined $end;
      my $body = substr($t, $body_open, $end - $body_open + 1);
      CALL: while ($body =~ /\b(\w+)\s*\(/g) {
        my $callee = $1;
        my $l = loader_for($callee, $p) or next;
        my ($args) = call_args($body, pos($body) - 1);
        next unless $args && @$args > $l->[0];
        for my $k (0 .. $#names) {
          next unless $names[$k] ne '' && $args->[$l->[0]] =~ /^(?:\w+\s*\(\s*)?\Q$names[$k]\E\s*\)?$/;
          $loaders{$name}{$scope} = [$k, $required, scalar @params];
          $changed = 1;
          last CALL;
        }
      }
    }
  }
}

if ($ENV{CHECK_TEXTS_LOADERS}) {
  for my $n (sort keys %loaders) {
    print "$n $_ @{$loaders{$n}{$_}}\n" for sort keys %{$loaders{$n}};
  }
}

my @missing;
for my $p (@sources) {
  my $library = library_of($p) or next;
  next if $p eq $library;
  $library_ids{$library} //= string_ids($library);
  my $folder = folder_of($p);
  my $t = $text{$p};
  while ($t =~ /\b(\w+)\s*\(/g) {
    my ($name, $open) = ($1, pos($t) - 1);
    my $l = loader_for($name, $p) or next;
    my ($args) = call_args($t, $open);
    next unless $args && @$args >= $l->[1] && @$args <= $l->[2];
    for my $id (constant_ids($args->[$l->[0]], $folder)) {
      next if $library_ids{$library}{$id};
      my $line = 1 + (substr($t, 0, $open) =~ tr/\n//);
      push @missing, "$p:$line: text $id ($name) is in no string of $library";
    }
  }
}

if (@missing) {
  print STDERR "texts the media screens load that the device's language library lacks:\n";
  print STDERR "  $_\n" for @missing;
  exit 1;
}
exit 0;
