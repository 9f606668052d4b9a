#!/usr/bin/perl
# Keeps the documents true of the tree: every path in backticks exists, every
# command in backticks is a script or program of the tree and its options
# are ones it takes, every TREK_ name is a setting the code reads or a CMake
# option, and README.md and docs/ARCHITECTURE.md stay within their lengths.
# Builds nothing. Usage: check-docs.pl [source tree] [document...]
# (documents default to README.md, docs/ARCHITECTURE.md and every folder's
# README.md). Paths resolve against the document's folder, then the tree;
# a header path such as ce/bytes.h may sit under any include/ folder.
# Links and pictures ([text](path)) are checked as paths. Fenced blocks
# (pictures) and paths under build/ (outputs) are not checked.
use strict;
use warnings;
use File::Find;
use File::Basename qw(dirname);

my $root = shift // '.';
$root =~ s{/+$}{};
my @docs = @ARGV;
my %limit = ('README.md' => 250, 'docs/ARCHITECTURE.md' => 500);

sub slurp {
  my ($path) = @_;
  open(my $fh, '<', $path) or return '';
  local $/;
  my $text = <$fh>;
  close $fh;
  return $text;
}

# Every file of the tree outside build folders and .git, relative to root.
my (@files, %include_rel);
find({ no_chdir => 1, wanted => sub {
  return if $File::Find::name eq $root;
  my $rel = substr($File::Find::name, length($root) + 1);
  if (-d $_ && $rel =~ m{^(build[^/]*|\.git|device|pc|uplift_device)$|/build$}) {
    $File::Find::prune = 1;
    return;
  }
  return unless -f $_;
  push @files, $rel;
  if ($rel =~ m{/include/(.+)$}) {
    my $inc = $1;
    $include_rel{$inc} = 1;
    $include_rel{$inc} = 1 while $inc =~ s{/[^/]+$}{};
  }
}}, $root);

unless (@docs) {
  @docs = map { "$root/$_" } grep { m{(^|/)README\.md$} } sort @files;
  push @docs, "$root/docs/ARCHITECTURE.md";
}

# Programs of the tree: each add_executable target with its sources and
# those of the libraries of its own folder that it links.
my %program_sources;
for my $cm (grep { m{(^|/)CMakeLists\.txt$} } @files) {
  my $dir = dirname($cm);
  my $text = slurp("$root/$cm");
  my (%src, %links, @programs);
  while ($text =~ /(add_executable|add_library|target_sources|target_link_libraries)\(\s*([A-Za-z0-9_]+)\s+([^)]*)\)/g) {
    my ($kind, $name, $args) = ($1, $2, $3);
    my @args = split /\s+/, $args;
    push @programs, $name if $kind eq 'add_executable';
    if ($kind eq 'target_link_libraries') {
      push @{ $links{$name} }, @args;
    } else {
      push @{ $src{$name} }, map { "$root/$dir/$_" } grep { /\.(cpp|cc|c)$/ } @args;
    }
  }
  for my $p (@programs) {
    my @todo = ($p);
    my %seen;
    while (defined(my $t = shift @todo)) {
      next if $seen{$t}++ || !$src{$t};
      push @{ $program_sources{$p} }, @{ $src{$t} };
      push @todo, @{ $links{$t} || [] };
    }
  }
}

# Options a program takes: the "--x" and "-x" literals of its sources.
my %program_opts;
sub program_options {
  my ($name) = @_;
  return $program_opts{$name} if $program_opts{$name};
  my %o;
  for my $src (@{ $program_sources{$name} || [] }) {
    my $text = slurp($src);
    $o{$1} = 1 while $text =~ /"(--?[A-Za-z][A-Za-z0-9_-]*)[" =]/g;
  }
  return $program_opts{$name} = \%o;
}

# Words a program takes as its first argument (a command): the words of its
# usage text and its string literals.
sub program_words {
  my ($name) = @_;
  my %w;
  for my $src (@{ $program_sources{$name} || [] }) {
    my $text = slurp($src);
    while ($text =~ /"((?:[^"\\]|\\.)*)"/g) {
      $w{$_} = 1 for grep { /^[a-z][a-z0-9_-]*$/ } split /[\s|\[\]]+/, $1;
    }
  }
  return \%w;
}

my $ctest_opts;
sub ctest_options {
  return $ctest_opts if $ctest_opts;
  my %o;
  my $help = `ctest --help 2>/dev/null`;
  $o{$1} = 1 while $help =~ /^\s+(-{1,2}[A-Za-z][A-Za-z0-9_-]*)/mg;
  return $ctest_opts = (%o ? \%o : undef);
}

# Options a script takes: its case arms and "$1" = "--x" tests, plus those of
# what it hands the rest of its arguments to.
my %script_opts;
sub script_options {
  my ($rel) = @_;
  return $script_opts{$rel} if $script_opts{$rel};
  my $text = slurp("$root/$rel");
  my %o = (any => 0);
  while ($text =~ /^\s*((?:-{1,2}[A-Za-z][\w-]*\s*\|?\s*)+)\)/mg) {
    $o{$_} = 1 for grep { /^-/ } split /[\s|]+/, $1;
  }
  $o{$1} = 1 while $text =~ /\$\{?1(?::-)?\}?"?\s*=\s*"(-{1,2}[A-Za-z][\w-]*)"/g;
  # Arguments passed on to a program of the build.
  while ($text =~ m{/bin/([A-Za-z0-9_]+)"?[^\n]*"\$(?:\{ARGS\[\@\]\}|\@)"}g) {
    my $p = program_options($1);
    @o{ keys %$p } = values %$p;
  }
  if ($text =~ /^\s*ctest\b[^\n]*"\$\@"/m) {
    my $c = ctest_options();
    if ($c) { @o{ keys %$c } = values %$c } else { $o{any} = 1 }
  }
  $o{prefix} = '--benchmark_' if $text =~ /--benchmark_format[^\n]*"\$\@"/;
  return $script_opts{$rel} = \%o;
}

# Settings and CMake options the tree knows.
my %cmake_vars = (CMAKE_BUILD_TYPE => 1, CMAKE_C_COMPILER => 1, CMAKE_CXX_COMPILER => 1);
my %literals;
for my $f (@files) {
  next unless $f =~ /(\.(cpp|cc|c|h|sh|pl|cmake)|CMakeLists\.txt)$/;
  next if $f =~ m{(^|/)(README\.md|check-docs\.pl)$};
  my $text = slurp("$root/$f");
  if ($f =~ /(CMakeLists\.txt|\.cmake)$/) {
    $cmake_vars{$1} = 1 while $text =~ /option\(\s*([A-Z][A-Z0-9_]+)/g;
    $cmake_vars{$1} = 1 while $text =~ /set\(\s*([A-Z][A-Z0-9_]+)\s[^)]*CACHE/g;
  }
  $literals{$1} = 1 while $text =~ /\b([A-Z][A-Z0-9]*_[A-Z0-9_]*)\b/g;
}

my @errors;
sub fail { push @errors, "$_[0]: $_[1]" }

sub path_exists {
  my ($docdir, $p) = @_;
  $p =~ s{/+$}{};
  for my $base ($docdir, $root) {
    my @hits = $p =~ /[*?]/ ? glob("$base/$p") : ("$base/$p");
    return 1 if grep { -e $_ } @hits;
  }
  return 1 if $include_rel{$p};
  return 0;
}

# A program takes a command as its first word when its usage text says so:
# "usage: NAME [options] word ...".
sub takes_command {
  my ($name) = @_;
  for my $src (@{ $program_sources{$name} || [] }) {
    my $text = slurp($src);
    next unless $text =~ /usage: \Q$name\E ((?:\[[^\]]*\] )*)([a-z][a-z0-9_-]*)/;
    return 1;
  }
  return 0;
}

sub check_command {
  my ($where, $docdir, @w) = @_;
  my $cmd = shift @w;
  my ($opts, $words, $prefix);
  if ($cmd =~ m{^scripts/}) {
    unless (-f "$root/$cmd") { fail($where, "no script $cmd"); return }
    $opts = script_options($cmd);
    $prefix = $opts->{prefix};
  } elsif ($cmd eq 'cmake') {
    return;
  } else {
    $opts = program_options($cmd);
    $words = program_words($cmd);
  }
  return if $opts->{any};
  my $first = 1;
  for my $a (@w) {
    last if $a =~ /^[|;&>]/;
    $a =~ s/^[\[(]+|[\])]+$//g;
    if ($a =~ /^(-{1,2}[A-Za-z][\w-]*)/) {
      my $o = $1;
      next if $prefix && index($o, $prefix) == 0;
      fail($where, "`$cmd` takes no option $o") unless $opts->{$o};
    } elsif ($first && $words && takes_command($cmd) && $a =~ /^[a-z][a-z0-9_-]*$/) {
      fail($where, "`$cmd` takes no command '$a'") unless $words->{$a};
      $first = 0;
    }
  }
}

sub check_span {
  my ($where, $docdir, $s) = @_;
  $s =~ s/\s+/ /g;
  $s =~ s/^ | $//g;
  my @w = split / /, $s;
  return unless @w;
  # -DNAME=value and NAME=value: a CMake option or a setting the code reads.
  for my $word (@w) {
    next unless $word =~ /^(?:-D)?TREK_|^-D[A-Z]/;
    next unless $word =~ /^(?:-D)?([A-Z][A-Z0-9_]+?)(?:n|=.*)?$/;
    my $name = $1;
    next if $cmake_vars{$name} || $literals{$name};
    fail($where, "$name is neither a CMake option nor a setting the code reads");
  }
  if ($w[0] =~ m{^scripts/[\w.-]+\.(sh|pl)$} || $program_sources{$w[0]} || $w[0] eq 'cmake') {
    check_command($where, $docdir, @w);
    return;
  }
  return if @w > 1;
  my $p = $w[0];
  return if $p =~ m{^(/|\./|build/|[a-z]+://)} || $p =~ /[<>\\:"'(){}\[\]=,]|\.\.\./;
  my $pathish = $p =~ m{/} || $p =~ /\.(h|cpp|cc|c|md|pl|pm|sh|cmake|txt|tsv|csv|png|layout|manifest)$/
      || $p =~ /^\.[a-z][\w-]*$/;
  return unless $pathish && $p =~ m{^[\w.+*/-]+$};
  fail($where, "no such path $p") unless path_exists($docdir, $p);
}

for my $doc (@docs) {
  my $text = slurp($doc);
  if ($text eq '') { fail($doc, 'cannot read'); next }
  my $rel = index($doc, "$root/") == 0 ? substr($doc, length($root) + 1) : $doc;
  my $lines = () = $text =~ /\n/g;
  if (my $max = $limit{$rel}) {
    fail($rel, "$lines lines, more than $max") if $lines > $max;
  }
  my $docdir = dirname($doc);
  my $n = 0;
  my $fenced = 0;
  my $para = '';
  my $para_line = 0;
  for my $line (split /\n/, $text, -1) {
    $n++;
    if ($line =~ /^\s*```/) { $fenced = !$fenced; next }
    next if $fenced;
    # A code span may wrap: spans are taken from the joined paragraph.
    if ($line =~ /^\s*$/) { $para = ''; next }
    $para_line = $n if $para eq '';
    $para .= " $line";
    my $ticks = () = $para =~ /`/g;
    next if $ticks % 2;
    while ($para =~ /`([^`]+)`/g) { check_span("$rel:$para_line", $docdir, $1) }
    # Links and pictures: [text](path).
    (my $bare = $para) =~ s/`[^`]*`//g;
    while ($bare =~ /\]\(([^)\s#]+)[^)]*\)/g) {
      my $target = $1;
      next if $target =~ m{^[a-z]+:};
      fail("$rel:$para_line", "no such path $target") unless path_exists($docdir, $target);
    }
    $para = '';
  }
}

if (@errors) {
  print STDERR "documents out of step with the tree:\n";
  print STDERR "  $_\n" for @errors;
  exit 1;
}
exit 0;
