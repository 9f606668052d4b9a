#!/usr/bin/perl
# One name for one thing, in two checks.
#
# Over a source tree: a class, struct, union or enum defined at
# namespace scope (outside anonymous namespaces and functions) in more than
# one file of the tree's libraries and programs gives two things one
# mangled name. The linker keeps one copy of their inline functions,
# vtables and type information for both, silently, so no link fails; this
# check names them. Test, fuzz and benchmark sources count too: a helper
# of a test named like a library's class is the same clash in that test
# program (helpers belong in anonymous namespaces). Usage:
# perl scripts/check-odr.pl [ROOT]; exit 1 with each clash and its files
# listed.
#
# Over a Ninja build folder (--links BUILD): every program and shared
# library the build has linked, read from build.ninja, with its own objects
# and the static libraries on its link line. An external name given a
# strong definition (code, data) by two of them is two things under one
# name: the linker takes whichever member it meets first, and links only
# while no second member is pulled in. So are a name the program or
# library defines and one of the tree's shared libraries it links exports:
# the program's copy then stands in for the library's, inside the library
# too. Weak and unique definitions (inline functions, templates) are one
# thing by design and not counted. Usage:
# perl scripts/check-odr.pl --links BUILD; exit 1 with each clash, its two
# inputs and the links that take both.
use strict;
use warnings;
use File::Find;
use File::Temp ();

if (@ARGV && $ARGV[0] eq '--links') {
  shift;
  exit(check_links(shift // die "usage: check-odr.pl --links BUILD\n"));
}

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

# ---- the links of a build folder -------------------------------------------

# The strongly defined external names of each file (code, data, read-only
# and small data; not weak, unique, common or indirect ones): {file =>
# {name => 1}}. Runs nm over batches of the files, six processes at once.
sub defined_names {
  my ($dynamic, @files) = @_;
  my %names = map { $_ => {} } @files;
  return \%names unless @files;
  my $jobs = @files < 6 ? scalar @files : 6;
  my @batches;
  push @{$batches[$_ % $jobs]}, $files[$_] for 0 .. $#files;
  my $dir = File::Temp::tempdir(CLEANUP => 1);
  my @pids;
  for my $i (0 .. $#batches) {
    my $pid = fork // die "check-odr: cannot fork: $!\n";
    if (!$pid) {
      open(STDOUT, '>', "$dir/$i") or die;
      exec('nm', '-A', '-P', '--defined-only', $dynamic ? '-D' : '-g', @{$batches[$i]});
      die "check-odr: cannot run nm: $!\n";
    }
    push @pids, $pid;
  }
  waitpid($_, 0) for @pids;
  for my $i (0 .. $#batches) {
    open(my $fh, '<', "$dir/$i") or die "check-odr: nm gave nothing: $!\n";
    while (my $line = <$fh>) {
      # "file: name type ..." or "archive[member]: name type ..."
      next unless $line =~ /^(.*?)(?:\[[^\]]*\])?: (\S+) (\S)/;
      my ($file, $name, $type) = ($1, $2, $3);
      $names{$file}{$name} = 1 if $type =~ /^[TDBRGS]$/ && exists $names{$file};
    }
    close $fh;
  }
  return \%names;
}

sub check_links {
  my ($build) = @_;
  chdir $build or die "check-odr: cannot enter $build: $!\n";
  open(my $fh, '<', 'build.ninja') or die "check-odr: $build has no build.ninja\n";
  # link => {objects => [...], archives => [...], shared => [...]}
  my (%links, $current);
  while (my $line = <$fh>) {
    if ($line =~ /^build (\S+): \w+_(?:EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)_LINKER__\S*(.*)$/) {
      my ($out, $rest) = ($1, $2);
      $rest =~ s/\s\|.*//;
      $current = $out;
      $links{$out} = {objects => [grep { /\.o(bj)?$/ } split ' ', $rest], archives => [], shared => [],
                      asNeeded => 0};
    } elsif ($current && $line =~ /^  LINK_FLAGS = .*--as-needed/) {
      $links{$current}{asNeeded} = 1;
    } elsif ($current && $line =~ /^  LINK_LIBRARIES = (.*)$/) {
      for my $item (split ' ', $1) {
        $item =~ s/^-Wl,//;
        if ($item =~ /\.a$/) {
          push @{$links{$current}{archives}}, $item;
        } elsif ($item !~ m{^[-/]} && $item =~ /\.(so|dll)$/) {
          # The tree's own shared libraries (system ones are named by path).
          push @{$links{$current}{shared}}, $item;
        }
      }
    } elsif ($line !~ /^  /) {
      $current = undef;
    }
  }
  close $fh;
  # Only what the build has linked as build.ninja now gives it: a link
  # whose inputs are not all there is out of date (the next build makes it).
  my @built = sort grep {
    my $l = $_;
    -e $l && !grep { !-e $_ } @{$links{$l}{objects}}, @{$links{$l}{archives}}
  } keys %links;
  my (%static, %shared);
  for my $l (@built) {
    $static{$_} = 1 for @{$links{$l}{objects}}, @{$links{$l}{archives}};
    # A library linked as needed and not needed is not there at run time.
    if ($links{$l}{asNeeded}) {
      my %needed = map { /\[(.*)\]/ ? ($1 => 1) : () } grep { /NEEDED/ } `readelf -d "$l" 2>/dev/null`;
      $links{$l}{shared} = [grep { $needed{(split m{/}, $_)[-1]} } @{$links{$l}{shared}}];
    }
    $shared{$_} = 1 for grep { -e $_ } @{$links{$l}{shared}};
  }
  my $names = defined_names(0, sort keys %static);
  my $exports = defined_names(1, sort keys %shared);
  # "first input + second input" => {names => {...}, links => {...}}
  my %clash;
  for my $l (@built) {
    my %owner;
    my $own = join(' ', @{$links{$l}{objects}}) eq '' ? undef : "$l (its own objects)";
    my @groups = ((map { [$own, $_] } @{$links{$l}{objects}}),
                  (map { [$_, $_] } @{$links{$l}{archives}}));
    my %read;
    for my $g (@groups) {
      my ($group, $file) = @$g;
      next if $read{$file}++;
      for my $name (keys %{$names->{$file}}) {
        my $first = $owner{$name};
        if (!defined $first) {
          $owner{$name} = $group;
        } elsif ($first ne $group) {
          my $pair = "$first + $group";
          $clash{$pair}{names}{$name} = 1;
          $clash{$pair}{links}{$l} = 1;
        }
      }
    }
    for my $so (grep { exists $exports->{$_} } @{$links{$l}{shared}}) {
      next if $read{$so}++;
      for my $name (keys %{$exports->{$so}}) {
        next unless defined $owner{$name};
        my $pair = "$owner{$name} + $so (exported)";
        $clash{$pair}{names}{$name} = 1;
        $clash{$pair}{links}{$l} = 1;
      }
    }
  }
  for my $pair (sort keys %clash) {
    my @n = sort keys %{$clash{$pair}{names}};
    my @l = sort keys %{$clash{$pair}{links}};
    my @shown = @n > 5 ? @n[0 .. 4] : @n;
    my $demangled = `printf '%s\\n' @{[join ' ', map { quotemeta } @shown]} | c++filt 2>/dev/null`;
    my @d = split /\n/, $demangled;
    @d = @shown unless @d == @shown;
    print "$pair: ", scalar(@n), " name(s) defined in both, in ", scalar(@l), " link(s) (", join(', ', @l > 3 ? (@l[0 .. 2], '...') : @l), ")\n";
    print "  $_\n" for @d;
    print "  ...\n" if @n > @shown;
  }
  printf "check-odr: %d links read, %d pairs of inputs define one name twice\n", scalar @built,
         scalar keys %clash;
  return %clash ? 1 : 0;
}
