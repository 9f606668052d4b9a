/*
 * Turns the printed tables and screen journals into structures, judges them, and writes the result
 * as a text report and a sheet of thumbnails. ParseTables feeds Targets, and the table checks and
 * ScreensToOpen build on the set of screens that gives. For an opened screen, ParseJournal and
 * ReadPicture supply what Check compares, and Check appends its findings to the caller's list.
 * Judge then weighs the collected findings against the rows from ParseExceptions. The parsers pass
 * over lines they do not know or cannot read in full, so a damaged line costs its own entry and
 * does not stop the run. Nothing is remembered from one call to the next, so the caller must keep
 * journals and findings itself.
 */
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "atlas.h"

namespace atlas {
namespace {

// Box edges are inclusive, so a screen 240 wide and 320 high ends at column 239 and row 319.
// Widths taken from a box need a + 1 for the same reason.
constexpr Box kScreen{0, 0, 239, 319};
// Least span of greys under a readable text (white letters on the light
// button face span some 30).
constexpr int kFaint = 64;

// Keeps empty fields, which callers rely on when they count them.
std::vector<std::string> Split(const std::string& line, char by) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, by)) out.push_back(part);
  // getline yields nothing after a final separator, so "a<tab>" would come back as one field.
  // Adding the empty one makes it two, and a "drawn" line whose text is empty still reaches its
  // five fields.
  if (!line.empty() && line.back() == by) out.emplace_back();
  return out;
}

// Expects left, top, right and bottom separated by blanks. Words that run out leave the remaining
// edges at their defaults, so an empty string gives a box for which Empty() is true.
Box ReadBox(const std::string& words) {
  Box b;
  std::istringstream in(words);
  in >> b.left >> b.top >> b.right >> b.bottom;
  return b;
}

// The form used in finding details: a box from column 10, row 20 to column 110, row 35 prints as
// "10,20-110,35".
std::string Show(const Box& b) {
  return std::to_string(b.left) + "," + std::to_string(b.top) + "-" + std::to_string(b.right) +
         "," + std::to_string(b.bottom);
}

// Works on its own copy. The carriage return is dropped at the end only, which lets files with
// CRLF line ends parse like the others.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// A kind the flow map's key table leads somewhere with.
bool Leads(int kind) { return kind == 1 || kind == 2 || (kind >= 4 && kind <= 7); }

}  // namespace

// The first word of a line picks its kind. A row is stored only when all its values were read, so
// a half-written line never leaves an entry with zeros in it.
AppTables ParseTables(const std::string& text) {
  AppTables t;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string what;
    w >> what;
    if (what == "layout") {
      int id = 0;
      if (w >> id) t.layouts.insert(id);
    } else if (what == "flow") {
      FlowRow r{};
      if (w >> r.from >> r.key >> r.target >> r.kind) t.flows.push_back(r);
    } else if (what == "hotkey") {
      int key = 0, target = 0;
      if (w >> key >> target) t.hotKeys.push_back({key, target});
    } else if (what == "override") {
      int key = 0, screen = 0, target = 0;
      // The key has to be read to get at the columns behind it, but only the screen and the target
      // are kept.
      if (w >> key >> screen >> target) t.overrides.push_back({screen, target});
    } else if (what == "known") {
      LayoutClass c;
      if (w >> c.kind >> c.id) t.known.insert(c);
    } else if (what == "makes") {
      int screen = 0;
      LayoutClass c;
      if (w >> screen >> c.kind >> c.id) t.makes.push_back({screen, c});
    }
  }
  return t;
}

// A negative target counts as leading nowhere. Flow rows must also have a kind that Leads accepts:
// kind 3, for instance, adds nothing even with a valid target.
std::set<int> Targets(const AppTables& t) {
  std::set<int> out;
  for (const FlowRow& r : t.flows)
    if (Leads(r.kind) && r.target >= 0) out.insert(r.target);
  for (const auto& [key, target] : t.hotKeys)
    if (target >= 0) out.insert(target);
  for (const auto& [screen, target] : t.overrides)
    if (target >= 0) out.insert(target);
  return out;
}

// The union goes through a set, so a screen that has a layout and is also a target is opened once,
// and ids come out ascending. Targets without a layout stay in on purpose: the caller opens them
// too and reports those that show nothing as "flow-no-layout".
std::vector<int> ScreensToOpen(const AppTables& t) {
  std::set<int> all = t.layouts;
  for (int id : Targets(t)) all.insert(id);
  return {all.begin(), all.end()};
}

// Works in one direction only: it reports layouts that nothing leads to. A target that has no
// layout is not noticed here but when the screen is opened.
std::vector<Finding> CheckTables(const AppTables& t) {
  std::vector<Finding> out;
  const std::set<int> reached = Targets(t);
  for (int id : t.layouts)
    if (!reached.count(id))
      out.push_back({"screen-unreached", "app-" + std::to_string(id), std::to_string(id),
                     "no flow row, hot key or override leads to it"});
  return out;
}

// Starts from the classes the program knows, so a class that a layout names but the known list
// lacks gives no finding.
std::vector<Finding> CheckLayoutClasses(const AppTables& t) {
  std::vector<Finding> out;
  std::set<int> reached = Targets(t);
  // The map, the screen the program starts on.
  reached.insert(23);
  // The table turned round, from class to the screens making it. The inner set folds a class that
  // one screen makes several times into a single entry.
  std::map<LayoutClass, std::set<int>> makers;
  for (const auto& [screen, c] : t.makes) makers[c].insert(screen);
  for (const LayoutClass& c : t.known) {
    // The closing bracket matters to the exceptions, whose subject matches as a part: "[widget 1]"
    // does not match "[widget 13]", while a bare "widget 1" would.
    const std::string subject = "[" + c.kind + " " + std::to_string(c.id) + "]";
    const auto found = makers.find(c);
    if (found == makers.end()) {
      out.push_back({"widget-unmade", "tables", subject, "no screen's layout makes it"});
      continue;
    }
    std::string screens;
    bool made = false;
    for (int id : found->second) {
      // One reached screen is enough to clear the class. The loop still runs to the end because
      // the detail names every maker when none is reached.
      made = made || reached.count(id) != 0;
      screens += (screens.empty() ? "" : ", ") + std::to_string(id);
    }
    if (!made)
      out.push_back({"widget-unreached", "tables", subject,
                     "only screens no flow reaches make it: " + screens});
  }
  return out;
}

// Keeps the order of the layout text and the first of any repeated id, so the shell's screens are
// opened in the order they are written.
std::vector<int> ShellScreens(const std::string& layout) {
  std::vector<int> out;
  std::istringstream in(layout);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string what;
    int id = 0;
    if (w >> what >> id && what == "screen" && std::find(out.begin(), out.end(), id) == out.end())
      out.push_back(id);
  }
  return out;
}

std::set<int> Placeholders(const std::string& manifest) {
  std::set<int> out;
  std::istringstream in(manifest);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string what, kind;
    int id = 0;
    // Expects "image ID WIDTH HEIGHT KIND". The sizes are read only to reach the kind, so "image
    // 12 24 24 box" yields 12 and any other kind yields nothing.
    if (w >> what >> id && what == "image") {
      int width = 0, height = 0;
      if (w >> width >> height >> kind && kind == "box") out.insert(id);
    }
  }
  return out;
}

// Line order carries meaning here: a "drawn" line takes its visible box from the latest "text"
// line, and a "box" line belongs to the latest "thing" line. Sorting or filtering the raw journal
// before this call would pair the wrong entries.
Journal ParseJournal(const std::string& raw) {
  Journal j;
  std::istringstream in(raw);
  // Stays in force until the next "text" line, so several "drawn" lines in a row share one visible
  // box.
  Box lastShown;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("screen ")) {
      j.screens.push_back(line.substr(7));
    } else if (line.starts_with("text ")) {
      lastShown = ReadBox(line.substr(5, line.find('\t') - 5));
    } else if (line.starts_with("drawn ")) {
      const std::vector<std::string> f = Split(line.substr(6), '\t');
      // Whole box, owner box, control, lacking characters and text. With fewer fields the
      // positions below could not be trusted to exist.
      if (f.size() < 5) continue;
      Drawn d;
      d.shown = lastShown;
      d.whole = ReadBox(f[0]);
      d.owner = ReadBox(f[1]);
      d.control = f[2];
      d.lacking = f[3];
      // The text itself may hold a tab.
      const size_t at =
          line.find('\t', line.find('\t', line.find('\t', line.find('\t') + 1) + 1) + 1);
      // Everything after the fourth tab of the line. For a text "a<tab>b", the fifth split field
      // would hold only "a". The five-field test above guarantees that the fourth tab is there.
      d.text = line.substr(at + 1);
      j.texts.push_back(std::move(d));
    } else if (line.starts_with("thing ")) {
      const std::vector<std::string> f = Split(line.substr(6), '\t');
      if (f.size() < 4) continue;
      j.things.push_back({ReadBox(f[0]), f[1], f[2], f[3] == "shown", {}});
    } else if (line.starts_with("box ")) {
      // The field of the object of the "thing" line before it.
      const std::vector<std::string> f = Split(line.substr(4), '\t');
      // The name must agree with the last thing stored. If that "thing" line was skipped as too
      // short, its field is dropped instead of landing on an unrelated object.
      if (f.size() >= 2 && !j.things.empty() && j.things.back().name == f[1])
        j.things.back().field = ReadBox(f[0]);
    } else if (line.starts_with("image ")) {
      std::istringstream w(line.substr(6));
      int id = 0;
      std::string state;
      // Any state other than "found" counts as not found.
      if (w >> id >> state) j.images.push_back({id, state == "found"});
    } else if (line.starts_with("string ")) {
      std::istringstream w(line.substr(7));
      int id = 0;
      std::string state;
      if (w >> id >> state && state == "missing") j.missingTexts.push_back(id);
    }
  }
  return j;
}

// The caller must keep x and y inside the picture, as there is no check here. The weights add up
// to 1000, so white gives exactly 255 and pure red gives 76.
int Picture::Grey(int x, int y) const {
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  return (299 * rgb[at] + 587 * rgb[at + 1] + 114 * rgb[at + 2]) / 1000;
}

// When the file cannot be opened as a PNG, the rows of `out` are left as they were. A fresh
// Picture then stays empty, and Check leaves out its contrast test for it.
bool ReadPicture(const std::string& png, Picture& out) {
  // libpng's simplified API wants the structure zeroed with its version set before the first call.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, png.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE depends on the format as well as the dimensions, so it may be taken only after
  // the format is set. Choosing RGB makes libpng convert whatever the file holds to three bytes a
  // pixel, the layout Grey indexes.
  out.rgb.assign(PNG_IMAGE_SIZE(img), 0);
  const bool ok = png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr) != 0;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  png_image_free(&img);
  return ok;
}

// Appends to `out` and leaves what is already there, so one list can collect many screens. A
// journal without screens adds nothing, and reporting that case is up to the caller.
void Check(const Journal& j, const Journal& before, const std::string& where,
           const std::set<int>& placeholders, std::vector<Finding>& out, const Picture* shot) {
  if (j.screens.empty()) return;
  // The top screen's objects: its own subtree, all of whose holders are shown.
  const std::string top = j.screens.front();
  // Grown in a single pass, which works only when a holder is listed before the things it holds. A
  // thing met before its holder stays outside the set, and so do the texts it draws.
  std::set<std::string> mine{top};
  std::map<std::string, bool> shown{{top, true}};
  for (const Thing& t : j.things) {
    if (t.holder == "-") continue;
    if (mine.count(t.holder)) {
      mine.insert(t.name);
      // Visibility is inherited: a thing marked shown inside a hidden panel counts as hidden, and
      // so does whatever it holds in turn.
      shown[t.name] = t.shown && shown[t.holder];
    }
  }
  auto ofTop = [&](const std::string& control) { return mine.count(control) > 0; };
  if (mine.size() == 1)
    out.push_back({"screen-empty", where, top, "the screen opened without a control"});

  // Texts.
  std::vector<const Drawn*> texts;
  for (const Drawn& d : j.texts) {
    // Blanks leave no ink on the screen.
    if (!ofTop(d.control) || Trim(d.text).empty()) continue;
    // A text drawn twice in one place is one text, and so is a text drawn
    // a pixel or two around itself (its outline).
    bool again = false;
    // Compares with the texts already kept, so the first drawing stands for all. Copies starting
    // at columns 11 and 12 merge into one at 10, but a copy at 13 is a text of its own.
    for (const Drawn* o : texts)
      again = again || (o->text == d.text && o->control == d.control &&
                        std::abs(o->whole.left - d.whole.left) <= 2 &&
                        std::abs(o->whole.top - d.whole.top) <= 2);
    if (again) continue;
    texts.push_back(&d);
    const std::string subject = d.control + " \"" + d.text + "\"";
    // A font's line may stand a pixel past its control (its leading).
    const Box* field = nullptr;
    // Name and box must both match, so that of two things with the same name only the one whose
    // box the text was drawn in lends its field.
    for (const Thing& t : j.things)
      if (t.name == d.control && t.box == d.owner && !t.field.Empty()) field = &t.field;
    // The three placement tests form a chain, so a text gets at most one of these findings, the
    // outermost first. With a control ending at column 50, a text ending at 51 passes and one
    // ending at 52 is outside.
    if (!d.whole.Inside(d.owner, 1))
      out.push_back({"text-outside", where, subject,
                     "text " + Show(d.whole) + " outside its control " + Show(d.owner)});
    // Past the field its control draws it in: a value beside its caption's
    // box. The rows above the capitals and below the baseline leave no ink.
    else if (field && !(d.whole.left >= field->left - 1 && d.whole.right <= field->right + 1 &&
                        d.whole.top >= field->top - 2 && d.whole.bottom <= field->bottom + 2))
      out.push_back({"text-outside-field", where, subject,
                     "text " + Show(d.whole) + " outside its field " + Show(*field)});
    // Cut only in the rows above the capitals and below the baseline that
    // the font leaves blank: nothing a person sees is missing.
    else if (!(d.whole.left >= d.shown.left - 1 && d.whole.right <= d.shown.right + 1 &&
               d.whole.top >= d.shown.top - 2 && d.whole.bottom <= d.shown.bottom + 2))
      out.push_back(
          {"text-clipped", where, subject, "text " + Show(d.whole) + " shown as " + Show(d.shown)});
    if (!d.lacking.empty())
      out.push_back({"glyph-missing", where, subject, "the font lacks " + d.lacking});
    // A number followed by the registered sign is a degree written with the
    // wrong character ("359\xC2\xAE"): the fonts draw U+00AE as it is.
    for (size_t at = d.text.find("\xC2\xAE"); at != std::string::npos;
         at = d.text.find("\xC2\xAE", at + 2)) {
      // Looks back over blanks, so "359 \xC2\xAE" is caught as well as the closed-up form. In the
      // closed-up one the sign is at byte 3 and the character found is the 9 at byte 2. A sign
      // that opens the text has nothing before it and is ruled out by the test on `at`.
      const size_t before = d.text.find_last_not_of(' ', at == 0 ? 0 : at - 1);
      if (at > 0 && before != std::string::npos && d.text[before] >= '0' && d.text[before] <= '9') {
        out.push_back({"degree-registered", where, subject,
                       "a number ends in the registered sign, not the degree sign"});
        // One finding a text is enough, however many such signs it holds.
        break;
      }
    }
    // Letters a person can tell from their ground: the greys under the
    // shown text span more than a faint smoothing's edge.
    if (shot && !shot->rgb.empty()) {
      // Starting values the wrong way round: if the visible box has no pixel within the shot,
      // light stays below dark and the test after the loops reports nothing.
      int dark = 255, light = 0;
      for (int y = std::max(d.shown.top, 0); y <= std::min(d.shown.bottom, shot->height - 1); ++y)
        for (int x = std::max(d.shown.left, 0); x <= std::min(d.shown.right, shot->width - 1);
             ++x) {
          dark = std::min(dark, shot->Grey(x, y));
          light = std::max(light, shot->Grey(x, y));
        }
      if (light >= dark && light - dark < kFaint)
        out.push_back({"text-faint", where, subject,
                       "greys " + std::to_string(dark) + " to " + std::to_string(light) +
                           " under the text " + Show(d.shown)});
    }
  }
  // Uses the merged list, as otherwise an outlined text would be reported against its own copies.
  // The visible boxes are compared, so a part that was cut away cannot collide, but a single
  // shared pixel is enough to count.
  for (size_t a = 0; a < texts.size(); ++a)
    for (size_t b = a + 1; b < texts.size(); ++b)
      if (texts[a]->shown.Meets(texts[b]->shown))
        out.push_back({"text-overprint", where,
                       texts[a]->control + " \"" + texts[a]->text + "\" / " + texts[b]->control +
                           " \"" + texts[b]->text + "\"",
                       Show(texts[a]->shown) + " meets " + Show(texts[b]->shown)});

  // Controls: on the screen, and not partly under a sibling.
  std::vector<const Thing*> things;
  for (const Thing& t : j.things)
    if (t.name != top && mine.count(t.name) && shown[t.name] && !t.box.Empty())
      things.push_back(&t);
  // Layout rectangles may reach one pixel past their last one (a
  // 240-wide screen's controls end at 240).
  for (const Thing* t : things)
    if (!t->box.Inside(kScreen, 1))
      out.push_back({"control-offscreen", where, t->name, Show(t->box) + " is not on the screen"});
  // Each pair is looked at once.
  for (size_t a = 0; a < things.size(); ++a)
    for (size_t b = a + 1; b < things.size(); ++b) {
      const Thing& x = *things[a];
      const Thing& y = *things[b];
      // Only things with the same holder are compared, because a control naturally lies over the
      // panel that holds it. One sibling wholly inside another is accepted too, as with a label on
      // a frame.
      if (x.holder != y.holder || x.box.Inside(y.box) || y.box.Inside(x.box)) continue;
      // Neighbours laid out edge to edge share their edge pixels.
      const int32_t w = std::min(x.box.right, y.box.right) - std::max(x.box.left, y.box.left) + 1;
      const int32_t h = std::min(x.box.bottom, y.box.bottom) - std::max(x.box.top, y.box.top) + 1;
      // Both sides of the overlap must be more than two pixels. Boxes spanning columns 0 to 100
      // and 99 to 200 share 100 - 99 + 1 = 2 columns and pass; had the second begun at 98, three
      // shared columns would count, provided the rows overlap as much.
      if (w <= 2 || h <= 2) continue;
      out.push_back({"control-overlap", where, x.name + " / " + y.name,
                     Show(x.box) + " partly under " + Show(y.box)});
    }

  // Images the screen asked for that the screens under it did not.
  std::set<int> under;
  for (const auto& [id, found] : before.images) under.insert(id);
  for (const auto& [id, found] : j.images) {
    if (under.count(id)) continue;
    if (!found)
      out.push_back({"image-missing", where, std::to_string(id), "the image pack has no such id"});
    else if (placeholders.count(id))
      out.push_back({"image-placeholder", where, std::to_string(id),
                     "the pack draws a framed box with the id"});
  }

  // Texts the screen asked for that no table holds: an empty label.
  for (int id : j.missingTexts)
    out.push_back({"text-missing", where, std::to_string(id), "no string table holds the text id"});

  // Data fields: a number without its unit. A field control draws its
  // caption, its value and (where the value has one) its unit.
  std::map<std::string, std::vector<const Drawn*>> byControl;
  for (const Drawn* d : texts) byControl[d->control].push_back(d);
  for (const auto& [control, drawn] : byControl) {
    // Controls are recognised by a part of their name, so a data field under a name with neither
    // part is not examined.
    if (control.find("DataField") == std::string::npos &&
        control.find("FieldValue") == std::string::npos)
      continue;
    bool number = false, unit = false;
    std::string value;
    for (const Drawn* d : drawn) {
      const std::string& s = d->text;
      const bool digits = s.find_first_of("0123456789") != std::string::npos;
      const bool plain = s.find_first_not_of("0123456789.,-+ ") == std::string::npos;
      // Digits with nothing but separators, signs and blanks, such as "12.3". "10:42" is not plain
      // because of its colon and counts as complete in itself, while "--" has no digits and sets
      // neither flag.
      if (digits && plain) {
        number = true;
        value = s;
      } else if (digits) {
        unit = true;  // "12.3 mph", "47.0036° N", "10:42am"
      } else if (!s.empty() &&
                 s.find_first_of("abcdefghijklmnopqrstuvwxyz%°'\"") != std::string::npos) {
        unit = true;  // "mph", "ft", "%", "°"
      }
    }
    if (number && !unit)
      out.push_back({"field-no-unit", where, control + " \"" + value + "\"",
                     "a value with no unit beside it"});
  }
}

// A row such as "text-clipped app-25 -- known" has no subject and gets "*", which covers that kind
// on the whole screen. The split is at the first " -- ", so a subject cannot contain that sequence
// but a reason can.
std::vector<Exception> ParseExceptions(const std::string& text) {
  std::vector<Exception> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t dash = line.find(" -- ");
    if (dash == std::string::npos) continue;  // an exception needs its reason
    Exception e;
    e.reason = Trim(line.substr(dash + 4));
    std::istringstream w(line.substr(0, dash));
    w >> e.kind >> e.where;
    // Takes the rest of the row, since subjects have blanks in them, as in a control followed by
    // its quoted text.
    std::getline(w, e.subject);
    e.subject = Trim(e.subject);
    if (e.subject.empty()) e.subject = "*";
    if (!e.reason.empty()) out.push_back(std::move(e));
  }
  return out;
}

// The first matching row wins, so its reason is the one printed when a broader row further down
// also fits. The result points into `table` and is valid only while that vector is alive and
// unchanged.
const Exception* Excepted(const Finding& f, const std::vector<Exception>& table) {
  for (const Exception& e : table) {
    if (e.kind != f.kind) continue;
    if (e.where != "*" && e.where != f.where) continue;
    if (e.subject != "*" && f.subject.find(e.subject) == std::string::npos) continue;
    return &e;
  }
  return nullptr;
}

// Excepted findings are still listed and counted, with their reasons; they only stay out of
// `unexcepted`, the number the program's exit code depends on. Counts come out sorted by kind,
// while the findings keep the order they were made in.
Report Judge(const std::vector<Finding>& findings, const std::vector<Exception>& table) {
  Report r;
  std::map<std::string, std::pair<int, int>> counts;  // kind -> all, excepted
  std::string listed;
  for (const Finding& f : findings) {
    const Exception* e = Excepted(f, table);
    auto& c = counts[f.kind];
    ++c.first;
    if (e) ++c.second;
    listed += (e ? "excepted " : "FINDING ") + f.kind + " " + f.where + " " + f.subject + ": " +
              f.detail + (e ? " [" + e->reason + "]" : "") + "\n";
    if (!e) ++r.unexcepted;
  }
  r.text = "# screen atlas: " + std::to_string(findings.size()) + " findings, " +
           std::to_string(r.unexcepted) + " not excepted\n";
  for (const auto& [kind, c] : counts)
    r.text += "count " + kind + " " + std::to_string(c.first) + " (excepted " +
              std::to_string(c.second) + ")\n";
  r.text += listed;
  return r;
}

namespace {

// Digits and the few letters of a shot's name, 3 by 5 pixels, rows top
// first, bit 2 the left column.
const std::map<char, std::array<uint8_t, 5>>& Glyphs() {
  static const std::map<char, std::array<uint8_t, 5>> g = {
      {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}},
      {'3', {7, 1, 7, 1, 7}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}},
      {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}}, {'8', {7, 5, 7, 5, 7}},
      {'9', {7, 5, 7, 1, 7}}, {'a', {2, 5, 7, 5, 5}}, {'p', {6, 5, 6, 4, 4}},
      {'s', {7, 4, 7, 1, 7}}, {'h', {5, 5, 7, 5, 5}}, {'e', {7, 4, 6, 4, 7}},
      {'l', {4, 4, 4, 4, 7}}, {'-', {0, 0, 7, 0, 0}}};
  return g;
}

}  // namespace

// A shot that cannot be read does not fail the sheet: its cell keeps the background grey with the
// name under it. False means there were no shots or the sheet could not be written.
bool WriteContactSheet(const std::vector<Shot>& shots, const std::string& png) {
  if (shots.empty()) return false;
  constexpr int kW = 120, kH = 160, kLabel = 14, kGap = 4, kColumns = 10;
  // Rounds up, so 11 shots need (11 + 9) / 10 = 2 rows. The sheet is then 10 * 124 + 4 = 1244 wide
  // and 2 * 178 + 4 = 360 high.
  const int rows = (static_cast<int>(shots.size()) + kColumns - 1) / kColumns;
  const int width = kColumns * (kW + kGap) + kGap;
  const int height = rows * (kH + kLabel + kGap) + kGap;
  std::vector<uint8_t> sheet(static_cast<size_t>(width) * height * 3, 40);
  for (size_t i = 0; i < shots.size(); ++i) {
    // The remainder gives the column and the quotient the row: the twelfth shot, i = 11, starts at
    // 4 + 124 = 128 across and 4 + 178 = 182 down.
    const int x0 = kGap + static_cast<int>(i % kColumns) * (kW + kGap);
    const int y0 = kGap + static_cast<int>(i / kColumns) * (kH + kLabel + kGap);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&img, shots[i].png.c_str())) {
      img.format = PNG_FORMAT_RGB;
      std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
      if (png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
        const int sw = static_cast<int>(img.width), sh = static_cast<int>(img.height);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            // The mean of the 2 x 2 pixels the thumbnail's pixel stands for.
            for (int c = 0; c < 3; ++c) {
              int sum = 0, n = 0;
              for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                  // On a 240 x 320 shot the scaling is exactly two, so thumbnail column 119
                  // averages columns 238 and 239. Shots of other sizes are squeezed into the same
                  // cell.
                  const int sx = x * sw / kW + dx, sy = y * sh / kH + dy;
                  // Neighbours past the edge are left out of both the sum and the count, so edge
                  // pixels are not darkened.
                  if (sx >= sw || sy >= sh) continue;
                  sum += px[(static_cast<size_t>(sy) * sw + sx) * 3 + c];
                  ++n;
                }
              sheet[(static_cast<size_t>(y0 + y) * width + x0 + x) * 3 + c] =
                  static_cast<uint8_t>(n ? sum / n : 0);
            }
          }
      }
      png_image_free(&img);
    }
    // The name under the thumbnail, two pixels a dot.
    int x = x0 + 2;
    for (char ch : shots[i].name) {
      auto g = Glyphs().find(ch);
      if (g == Glyphs().end()) {
        // A character without a glyph leaves a gap as wide as a letter, which keeps the rest of
        // the name in place.
        x += 8;
        continue;
      }
      for (int gy = 0; gy < 5; ++gy)
        for (int gx = 0; gx < 3; ++gx)
          if (g->second[gy] & (4 >> gx))
            for (int d = 0; d < 4; ++d) {
              // d runs over the four pixels of one dot: d % 2 is the column and d / 2 the row. A
              // letter is therefore 6 wide and 10 high, and the step of 8 leaves two pixels
              // between letters.
              const int px = x + gx * 2 + d % 2, py = y0 + kH + 2 + gy * 2 + d / 2;
              // A long name can run past its cell. Without the width test, one in the last column
              // would continue at the left edge of the next pixel row, and the height test keeps
              // writes inside the buffer.
              if (px < width && py < height)
                for (int c = 0; c < 3; ++c)
                  sheet[(static_cast<size_t>(py) * width + px) * 3 + c] = 230;
            }
      x += 8;
    }
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(width);
  out.height = static_cast<png_uint_32>(height);
  out.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are packed without padding, which is how the
  // sheet was filled.
  const bool ok = png_image_write_to_file(&out, png.c_str(), 0, sheet.data(), 0, nullptr) != 0;
  png_image_free(&out);
  return ok;
}

}  // namespace atlas
