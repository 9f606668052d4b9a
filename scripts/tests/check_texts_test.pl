#!/usr/bin/perl
# A small media tree whose screens load only texts its language libraries
# hold passes; one that loads a text no library holds fails naming the
# file, the line and the id, whichever way the loader is reached; then the
# real tree passes.
use strict;
use warnings;
use File::Temp qw(tempdir);
use FindBin;
use lib $FindBin::Bin;
use TreeFiles qw(put run_check);

my $source = shift or die "usage: check_texts_test.pl <source tree>\n";
my $script = "$source/scripts/check-texts.pl";
my $failures = 0;

sub expect {
  my ($what, $ok) = @_;
  print(($ok ? "ok" : "FAILED") . " - $what\n");
  $failures++ unless $ok;
}

my $reskit = "namespace {\nconst CeStringResource kStrings[] = {\n    {200, u\"Music\"},\n" .
             "    {240, u\"Songs\"},\n    {272, u\"Shuffle off\"},\n    {179, u\"Shuffle on\"},\n" .
             "    {300, u\"\"},\n};\n}  // namespace\n";
my $snapres = "const CeStringResource kTexts[] = {\n    {50021, u\"Saved\"},\n};\n";
# The folder's loader and a page's own wrapper over it.
my $state = "std::u16string MvText(HINSTANCE resources, UINT id) {\n" .
            "  WCHAR b[260] = {};\n  LoadStringW(resources, id, b, 260);\n  return b;\n}\n";
my $header = "class MvPage {\n  std::u16string Text(UINT id) const;\n};\n" .
             "std::u16string MvText(HINSTANCE resources, UINT id);\n";
my $page = "std::u16string MvPage::Text(UINT id) const { return MvText(m_resources, id); }\n";
my $cases = [
  # [name, a screen's source, a camera source, [file:line and id of each miss]]
  ['every text in the library',
   "void A::Make() {\n  m_title->SetText(Text(240).c_str());\n" .
   "  menu.Add(MvText(r, on ? 272 : 179));\n  Format(u\"%d\", 301);\n}\n",
   "void W::Saved() { LoadStringW(module_, 50021, m.text, 300); }\n", []],
  ['a missing text through the page wrapper',
   "void A::Make() {\n  m_title->SetText(Text(240).c_str());\n  m_sub->SetText(Text(521).c_str());\n}\n",
   '', ['screen.cpp:3: text 521']],
  ['a missing choice, a constant and a table',
   "constexpr UINT kTitle = 502;\nconstexpr UINT kRows[3] = {200, 301, 240};\n" .
   "void A::Make() {\n  menu.Add(MvText(r, on ? 272 : 178));\n  t->SetText(Text(kTitle));\n" .
   "  for (int i = 0; i < 3; ++i) Text(kRows[i]);\n}\n",
   '', ['screen.cpp:4: text 178', 'screen.cpp:5: text 502', 'screen.cpp:6: text 301']],
  ['an empty text counts as missing',
   "void A::Make() { Text(300); }\n", '', ['screen.cpp:1: text 300']],
  ['the camera reads its own library',
   "void A::Make() { Text(200); }\n", "void W::Saved() { LoadStringW(module_, 200, m.text, 300); }\n",
   ['window.cpp:1: text 200']],
];
for my $c (@$cases) {
  my ($name, $screen, $camera, $misses) = @$c;
  my $root = tempdir(CLEANUP => 1);
  put($root, 'media/host/app/src/reskit.cpp', $reskit);
  put($root, 'media/camera/app/res/snapres.cpp', $snapres);
  put($root, 'media/musicview/include/musicview/mvpage.h', $header);
  put($root, 'media/musicview/src/mvstate.cpp', $state);
  put($root, 'media/musicview/src/mvpage.cpp', $page);
  put($root, 'media/musicview/src/screen.cpp', $screen);
  put($root, 'media/camera/app/src/window.cpp', $camera) if $camera ne '';
  # A test's own language library and calls are not the device's.
  put($root, 'media/musicview/tests/screen_test.cpp', "TEST(A, B) { Text(999); }\n");
  # Another folder's Text is no loader of the music views.
  put($root, 'media/library/src/sql.cpp', "void Q() { Text(777); }\n");
  my ($rc, $out) = run_check($script, $root);
  if (@$misses) {
    expect("$name: fails", $rc != 0);
    for my $m (@$misses) {
      my ($where, $id) = $m =~ /^(\S+): (text \d+)$/;
      expect("$name: names $m", $out =~ /\Q$where\E: \Q$id\E\b/);
    }
    my $named = () = $out =~ /: text \d+/g;
    expect("$name: names nothing else", $named == @$misses);
    print $out if $named != @$misses;
  } else {
    expect("$name: passes", $rc == 0);
    print $out if $rc != 0;
  }
}

my ($rc, $out) = run_check($script, $source);
expect('the real tree passes', $rc == 0);
print $out if $rc != 0;
exit($failures ? 1 : 0);
