#!/usr/bin/perl
# Every service a program is meant to have must be installed by a program:
# fails when a header outside the tests declares an install or set function
# for a service (a name with "Install", or "Set"/"Use" followed by a hook,
# callback, lookup, handler, builder, maker, service, provider, context,
# reader, sink, factory, layer, registry or allocator) that no code outside
# the tests calls. Deliberate exceptions sit in %EXCEPT with their reason.
# Usage: perl scripts/check-installs.pl [tree]   (default: the current folder)
use strict;
use warnings;
use File::Find;

my $tree = shift // '.';
chdir $tree or die "cannot enter $tree: $!\n";

# name => why no program calls it
my %EXCEPT = (
  # Seams and choices the program leaves at their defaults.
  InstallBuilder => 'the default engine builder is built in; tests put their own engines in',
  SetPlaceEngine => 'the program installs the place engine for every set (InstallPlaceEngine)',
  SetPoiDatabaseLookup => 'the default lookup reads the loaded maps; tests hand in their own',
  SetStepHook => 'watches guidance steps in tests; the program needs no watcher',
  SetOpenedHook => 'lets tests act on a shell screen once it is built; the shell needs no watcher',
  SetShellKeyboardLanguage => 'the shell keyboard\'s language code starts at 0 (English); nothing in the shell names another, tests set theirs',
  SetReader => 'a member setter of an address range set, not a service slot',
  SetUlCheckHandler => 'a failed check of the settings dialog\'s strings breaks into the debugger by default; tests watch the checks',
  SetRecorderFactory => 'the camera window records through the recording engine\'s component by default; tests put a recorder stand-in in',
  SetHandler => 'a member setter of the camera UI engine\'s Forms::Ctrl (its handler object), not a service slot; the camera makes no form',
  DbSetErrorCallback => 'the object store reports errors through its statuses',
  InstallFileBinder => 'the engine binds files through its platform services by default',
  kxSetTextService => 'no platform text service exists: names compare as they are',
  kxInstallTrafficLocationData => 'no traffic receiver in this system',
  kxSetTrafficService => 'no traffic receiver in this system',
  kxInstallBlockDecoderCallbacks => 'every block source names its decoders itself',
  # Screens that do not exist yet answer these.
  SetUdsOpenHandler => 'the screens ask the user when the user store fails to open',
  UdsSetScreenHook => 'the screens answer the user data layer\'s questions',
  # Platform calls the application's screens make; no screen program yet.
  PegInstallResources => 'platform call of the screen programs, which come later',
  PegSetLanguage => 'platform call of the screen programs, which come later',
  SetIdleHook => 'platform call of the screen programs, which come later',
  SetUserDefaultUILanguage => 'platform call of the shell\'s settings, which come later',
  SetKeyboardLanguage => 'the shell\'s keyboard factory sets it; the navigation program never does, so its keyboards keep slot 0',
  SetErrorHandler => 'a member setter of the XML parser: a reader without a handler ignores the reports',
  SetStepIcon => 'the wizard\'s update run sets the step icons; that run comes later',
  # Not joined yet: nothing in the tree implements what they install.
  kxSetChartAttributeReader => 'the built-in reader (the label tails of lines and areas) is the default',
  kxSetAttributeHook => 'not joined yet: the map configuration installs no hook; the sub-facets load without its values',
  kxSetAttrMapReader => 'the built-in reader (kxReadAttrMap) is the default',
  kxInstallExtendedItemReader => 'not joined yet: the layout of extended items (prefix bytes 249-254) is not written down',
  kxRegisterDecodedReader => 'the built-in readers (types 11, 12, 13, 16) are the defaults; types 15 and 17-21 carry no decoded values',
  kxSetFeatureClassifier => 'not joined yet: only the classifier\'s interface is written down, not how a map classifies; the layer\'s class stands',
  kxSetLongHeaders => 'not joined yet: the map configuration sets the switch at load, but no setting names maps with long headers',
  SetSegmentBuffer => 'the map control turns the coded segment buffer on; no map screen yet',
  SetTileCache => 'the process-wide tile cache is the default',
  # Test seams.
  SetUsbCarrierFactory => 'test seam: tests and the device test host carry the USB link on a socket pair; the program uses the USB transport',
  SetClassMaker => 'the keyboard subsystem registers its text list, language picker and slide panel (classes 11, 13 and 40) when they are built; until then those classes build nothing',
);

my $SERVICE = qr/(?:Hook|Callback|Lookup|Handler|Builder|Maker|Service|Services|Provider|Context|
                   Reader|Readers|Sink|Factory|Layer|Registry|Allocator|Hooks|Makers|Walker|
                   Walkers|Chooser|Engine|Places|Classifier|Cache|Buffer|Icon|Symbol|Language|
                   Headers)/x;
my $NAME = qr/\b(\w*Install\w*|\w*(?:Set|Use|Register)\w*$SERVICE)\s*\(/;

sub is_test {
  my ($rel) = @_;
  return $rel =~ m{(^|/)(tests?|testsupport|fuzz|bench|build[^/]*|\.git)(/|$)};
}

my (%declared, %text);
my @roots = grep { -d $_ && !/^build/ && !/^\./ } glob('*');
find({ no_chdir => 1, wanted => sub {
  my $path = $File::Find::name;
  if (-d $path) {
    $File::Find::prune = 1 if $path =~ m{(^|/)(build[^/]*|\.git)$};
    return;
  }
  return unless $path =~ /\.(cc|cpp|h|hpp)$/;
  (my $rel = $path) =~ s{^\./}{};
  return if is_test($rel);
  open(my $fh, '<', $path) or return;
  local $/;
  my $body = <$fh>;
  close $fh;
  $body =~ s{/\*.*?\*/}{}gs;
  $body =~ s{//[^\n]*}{}g;
  $text{$rel} = $body;
  return unless $rel =~ /\.(h|hpp)$/ && $rel =~ m{(^|/)include/};
  for my $line (split /\n/, $body) {
    # A declaration: a return type before the name, a parameter list after.
    next unless $line =~ /^\s*(?:static\s+|virtual\s+|inline\s+)*(?!return\b|else\b)[\w:<>]+[\w:<>*&\s]*?[\s*&]$NAME/;
    my $name = $1;
    next if $name =~ /Installed$/;  # asks, installs nothing
    next if $line =~ /^\s*(?:return|if|else|while|for)\b/;
    next if $line =~ /\breturn\b/ && $line !~ /\{/;
    $declared{$name} //= $rel;
  }
}}, @roots);

# A line that names a declared function without a type word before it
# (its own declaration or definition) calls it.
my $TYPED = qr/^\s*(?:static\s+|virtual\s+|inline\s+)*(?!return\b|else\b)[\w:<>]+[\w:<>*&\s]*?[\s*&]/;
my %called;
for my $rel (keys %text) {
  for my $line (split /\n/, $text{$rel}) {
    while ($line =~ /\b(\w+)\s*\(/g) {
      my $name = $1;
      next unless $declared{$name};
      next if $line =~ /$TYPED(?:\w+::)*\Q$name\E\s*\(/;
      $called{$name} = 1;
    }
  }
}
my @unused = map { "$declared{$_}: $_" }
             grep { !$called{$_} && !exists $EXCEPT{$_} } sort keys %declared;
for my $name (sort keys %EXCEPT) {
  print STDERR "check-installs: exception $name is not declared any more\n" unless $declared{$name};
}
if (@unused) {
  print STDERR "Install or set functions that no program calls (join them at the engine's\n"
             . "start, or list them in scripts/check-installs.pl with a reason):\n";
  print STDERR "  $_\n" for @unused;
  exit 1;
}
exit 0;
