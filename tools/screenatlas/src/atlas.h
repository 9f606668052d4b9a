// The screen atlas's checks, apart from the device that feeds them: the
// application's tables as the tables program prints them, a screen's
// journal as the kit writes it (with the atlas's lines), the findings a
// person would call wrong, the exceptions table and the contact sheet.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace atlas {

struct Box {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
  bool Inside(const Box& o, int32_t slack = 0) const {
    return left >= o.left - slack && top >= o.top - slack && right <= o.right + slack &&
           bottom <= o.bottom + slack;
  }
  bool Meets(const Box& o) const {
    return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
  }
  bool operator==(const Box&) const = default;
};

struct FlowRow {
  int from, key, target, kind;
};

// A class the layouts may name: "tag" (a record tag), "widget" (a class of
// the UI layer's factory), "control" (an application class), "keyboard"
// (a keyboard kind).
struct LayoutClass {
  std::string kind;
  int id = 0;
  bool operator<(const LayoutClass& o) const { return kind != o.kind ? kind < o.kind : id < o.id; }
  bool operator==(const LayoutClass&) const = default;
};

struct AppTables {
  std::set<int> layouts;
  std::set<LayoutClass> known;                     // what the program can make
  std::vector<std::pair<int, LayoutClass>> makes;  // screen, what its layout makes
  std::vector<FlowRow> flows;
  std::vector<std::pair<int, int>> hotKeys;    // key, target
  std::vector<std::pair<int, int>> overrides;  // screen, target
};

AppTables ParseTables(const std::string& text);
// The screens the flow map, the hot keys or the overrides lead to.
std::set<int> Targets(const AppTables& t);
// Every layout screen and every target, in order.
std::vector<int> ScreensToOpen(const AppTables& t);
// Screens no flow, hot key or override reaches (the first screen aside).
std::vector<struct Finding> CheckTables(const AppTables& t);
// Every class the program can make that no screen's layout makes
// ("widget-unmade"), or that only screens nothing reaches make
// ("widget-unreached"); the subject is "[KIND ID]" ("[widget 13]").
std::vector<struct Finding> CheckLayoutClasses(const AppTables& t);
// The screen ids of the shell's layout text ("screen N" lines).
std::vector<int> ShellScreens(const std::string& layout);
// The ids an image manifest draws as a framed box printing the id (the
// stand-in until artwork exists).
std::set<int> Placeholders(const std::string& manifest);

struct Thing {
  Box box;
  std::string name, holder;
  bool shown = true;
  // Where it draws its texts when that is less than its box (a field's
  // picture at its top-left corner); empty otherwise.
  Box field;
};
struct Drawn {
  Box shown, whole, owner;
  std::string control, lacking, text;
};
struct Journal {
  std::vector<std::string> screens;
  std::vector<Thing> things;
  std::vector<Drawn> texts;
  std::vector<std::pair<int, bool>> images;  // id, found
  std::vector<int> missingTexts;             // text ids no string table holds
};
Journal ParseJournal(const std::string& raw);

struct Finding {
  std::string kind;     // "text-clipped", ...
  std::string where;    // "app-25", "shell-39", "tables"
  std::string subject;  // the control (or id) concerned
  std::string detail;
};

// A shot of the screen, 8-bit RGB rows top first.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  int Grey(int x, int y) const;  // 0 black .. 255 white
};
bool ReadPicture(const std::string& png, Picture& out);

// The findings of one screen (its journal after it opened; `before` the
// journal just before, whose images are the screens' under it). With the
// screen's shot, a text whose letters hardly differ from what lies under
// them (white on a light face) is a finding too.
void Check(const Journal& j, const Journal& before, const std::string& where,
           const std::set<int>& placeholders, std::vector<Finding>& out,
           const Picture* shot = nullptr);

// "KIND WHERE SUBJECT -- REASON" a line (`*` for any where or subject, a
// subject matching as a part); '#' starts a comment line.
struct Exception {
  std::string kind, where, subject, reason;
};
std::vector<Exception> ParseExceptions(const std::string& text);
const Exception* Excepted(const Finding& f, const std::vector<Exception>& table);

struct Report {
  std::string text;
  int unexcepted = 0;
};
Report Judge(const std::vector<Finding>& findings, const std::vector<Exception>& table);

struct Shot {
  std::string name, png;
};
// Every shot at half size in a grid, each named under it.
bool WriteContactSheet(const std::vector<Shot>& shots, const std::string& png);

}  // namespace atlas
