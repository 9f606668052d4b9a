// The screen atlas: boots the demo device headless (tools/trekdemo's
// journey runner), gives it what a user has there (a fix, a waypoint, a
// trail, the town's places, the marine map), opens every screen of the
// navigation application's layout and flow tables and every shell screen,
// then tours the media application's screens from the map, writes a PNG of each, a contact sheet
// and a report of what a person would call wrong. Exits 1 when a finding is not in the exceptions
// table.
//
// Usage: screenatlas --tables PROGRAM --out FOLDER [--exceptions FILE]
//        [--shell-layout FILE] [--manifest FILE] [--only ID,ID,...]
//        [--tables-only 1]
// (--only: application screen ids, shell ids negated, "media" the tour.)
// (--tables-only: the checks of the tables alone, without the device.)
// (TREK_SYSTEM_DIR names the build's device programs, as for the journeys.)
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "atlas.h"
#include "journey.h"
#include "trekdemo/boot.h"

namespace fs = std::filesystem;
using namespace atlas;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A shot's name: "app-25", "shell-39".
std::string Where(int program, int id) {
  return (program == 2 ? "shell-" : "app-") + std::to_string(id);
}

// The media application's tour in --only.
constexpr int kMediaTour = 1 << 20;

struct Options {
  std::string tables, out, exceptions, shellLayout, manifest;
  std::set<int> only;
  bool tablesOnly = false;
};

// The device and the posting of the atlas's registered message.
class Atlas {
 public:
  explicit Atlas(const Options& o) : o_(o) {}

  bool Boot(std::string* error) {
    // The demo card as scripts/run.sh boots the device with it: the media
    // application's screens have the card's photos, video and songs.
    journey::BootOptions boot;
    boot.prepare = [](const std::string& root, std::string* why) {
      const char* bin = std::getenv("TREK_SYSTEM_DIR");
      return trekdemo::InstallDemoCard(root, bin ? bin : "", why);
    };
    if (!d_.Boot("atlas", error, boot)) return false;
    const auto r = d_.Ask({"msg_register", "TrekOpenScreen"});
    if (r.size() != 2 || r[0] != "ok") {
      *error = "no TrekOpenScreen message";
      return false;
    }
    open_ = r[1];
    return true;
  }

  // What a user has on the unit: a waypoint saved here and the track as a
  // trail (both through the menus, as the journeys do).
  void GiveData() {
    d_.Drive(true);
    d_.Wait(5000);
    d_.BackToMap();
    // The menus opened through the atlas's own message: a held menu key
    // would keep the drive's fixes back for its hold.
    Post(1, 3, false);  // Create
    if (Shows("Waypoint") && TapText("Waypoint") && Shows("Current Location") &&
        TapText("Current Location") && Shows("WP0", true))
      TapText("Save");
    d_.BackToMap();
    d_.Wait(2000);
    Post(1, 29, false);  // the track's menu
    if (Shows("Save Track") && TapText("Save Track") && Shows("Enter Trail Name"))
      d_.Tap(65, 290);  // the keyboard's OK
    d_.BackToMap();
    d_.Wait(2000);
  }

  // Opens screen `id` of `program` (kAtlasApplication or kAtlasShell),
  // records it and closes it again.
  void Visit(int program, int id, std::vector<Finding>& findings) {
    const bool shell = program == 2;
    const std::string name = Where(program, id);
    const std::string exe = shell ? "HubdeckV.exe" : "Trekmoor.exe";
    if (!Ready()) {
      std::string error;
      d_.Shutdown();
      // Registered message numbers follow the order the programs asked for
      // them, which differs from boot to boot: the open message is asked for again.
      if (!Boot(&error)) {
        findings.push_back({"screen-crash", name, "-", "the device did not boot again: " + error});
        return;
      }
      GiveData();
    }
    d_.Texts(exe);  // empties the bitmap log
    const journey::Journal before = d_.Texts(exe);
    const Journal under = ParseJournal(Slurp(fs::path(d_.JournalFolder()) / (exe + ".txt")));
    Post(program, id, false);
    // Up as soon as the top screen changes (bounded: some ids open nothing).
    const std::string was = before.screens.empty() ? "" : before.screens.front();
    auto changed = [&] {
      const journey::Journal now = d_.Texts(exe);
      return !now.screens.empty() &&
             (now.screens.front() != was || now.screens.size() != before.screens.size());
    };
    if (!d_.WaitFor(changed, 2500) && !before.screens.empty()) {
      // A busy program (a loaded host) may have let the request go by:
      // once more, with longer to come up.
      Post(program, id, false);
      d_.WaitFor(changed, 6000);
    }
    // The shell runs a screen a moment after it takes the request.
    d_.Wait(shell ? 800 : 300);
    journey::Journal j = d_.Texts(exe);
    std::string raw = Slurp(fs::path(d_.JournalFolder()) / (exe + ".txt"));
    if (j.screens.empty()) {
      // A screen that measures first (the compass) keeps its program busy
      // a while; a program gone answers no more.
      d_.WaitFor([&] { return !d_.Texts(exe).screens.empty(); }, 15000);
      j = d_.Texts(exe);
      raw = Slurp(fs::path(d_.JournalFolder()) / (exe + ".txt"));
    }
    if (j.screens.empty()) {
      findings.push_back({"screen-crash", name, "-", "the program gave no journal after opening"});
      std::error_code ec;
      fs::copy_file(d_.Out() + "/device.log", o_.out + "/screens/" + name + ".device.log",
                    fs::copy_options::overwrite_existing, ec);
      d_.Shutdown();
      return;
    }
    const std::string top = j.screens.front();
    // The map is open already under everything.
    const bool opened = top.ends_with("#" + std::to_string(id)) ||
                        (!before.screens.empty() && (top != before.screens.front() ||
                                                     j.screens.size() != before.screens.size()));
    if (!opened) {
      findings.push_back({"screen-not-opened", name, "-", "no screen came up for the id"});
      // What the screen shows instead, and what the journal says, for the report's reader.
      std::ofstream(o_.out + "/screens/" + name + ".unopened.journal") << raw;
      d_.Snap("shot");
      std::error_code ec;
      fs::copy_file(d_.Out() + "/shot.png", o_.out + "/screens/" + name + ".unopened.png",
                    fs::copy_options::overwrite_existing, ec);
    } else {
      std::ofstream(o_.out + "/screens/" + name + ".journal") << raw;
      d_.Snap("shot");
      std::error_code ec;
      fs::copy_file(d_.Out() + "/shot.png", o_.out + "/screens/" + name + ".png",
                    fs::copy_options::overwrite_existing, ec);
      shots_.push_back({name, o_.out + "/screens/" + name + ".png"});
      Picture shot;
      ReadPicture(o_.out + "/screens/" + name + ".png", shot);
      Check(ParseJournal(raw), under, name, placeholders_, findings, &shot);
    }
    Close(program, id);
  }

  // The media application's screens, reached as a person reaches them from
  // the map (View -> Media and on), each recorded as "media-NAME" and
  // checked as the others are; the images each looked up in the media
  // pack come in its journal.
  void MediaTour(std::vector<Finding>& findings) {
    if (!Ready()) return;
    const std::string exe = "Sonapix.exe";
    Journal under;
    bool lost = false;
    // The journal lists every image the program looked up since it started:
    // a screen's own are those the journal before it did not list.
    auto look = [&] { return d_.Texts(exe); };
    auto visit = [&](const std::string& screen) {
      if (lost) return;
      d_.Wait(800);
      d_.WaitIdle();
      const std::string name = "media-" + screen;
      std::fprintf(stderr, "screenatlas: %s\n", name.c_str());
      if (!d_.MediaInFront()) {
        findings.push_back(
            {"screen-not-opened", name, "-", "the media application is not in front"});
        lost = true;
        return;
      }
      d_.Texts(exe);
      const std::string raw = Slurp(fs::path(d_.JournalFolder()) / (exe + ".txt"));
      std::ofstream(o_.out + "/screens/" + name + ".journal") << raw;
      d_.Snap("shot");
      std::error_code ec;
      fs::copy_file(d_.Out() + "/shot.png", o_.out + "/screens/" + name + ".png",
                    fs::copy_options::overwrite_existing, ec);
      shots_.push_back({name, o_.out + "/screens/" + name + ".png"});
      Picture shot;
      ReadPicture(o_.out + "/screens/" + name + ".png", shot);
      const Journal j = ParseJournal(raw);
      // The media kit's journal names no objects, only what they drew.
      const size_t from = findings.size();
      Check(j, under, name, {}, findings, &shot);
      findings.erase(std::remove_if(findings.begin() + std::ptrdiff_t(from), findings.end(),
                                    [](const Finding& f) { return f.kind == "screen-empty"; }),
                     findings.end());
      under = j;
    };
    auto tap = [&](const std::string& text) {
      if (lost) return;
      const journey::Journal j = look();
      const journey::Text* t = j.Find(text);
      if (!t) {
        lost = true;
        return;
      }
      d_.Tap((t->left + t->right) / 2, (t->top + t->bottom) / 2);
    };
    auto key = [&](uint32_t k) {
      if (!lost) d_.Press(k);
    };
    auto shows = [&](const std::string& text, uint32_t ms = 5000) {
      if (!lost && !d_.WaitFor([&] { return look().Has(text); }, ms)) lost = true;
    };
    if (!d_.OpenMedia()) {
      findings.push_back({"screen-not-opened", "media-menu", "-", "View -> Media opened nothing"});
      return;
    }
    visit("menu");
    tap("Photos & Videos");
    // The first scan has found the card's photos.
    shows("Ridge", 30000);
    visit("photos");
    // A row of the list opened (a first tap makes it current, the next
    // opens it).
    auto open = [&](const std::string& row) {
      if (lost) return;
      const journey::Journal list = look();
      const journey::Text* t = list.Find(row);
      if (!t) {
        lost = true;
        return;
      }
      const uint32_t listWindow = d_.Foreground();
      d_.Tap((t->left + t->right) / 2, (t->top + t->bottom) / 2);
      d_.Wait(500);
      // A second tap on an open photo would turn it full screen.
      if (d_.Foreground() == listWindow) d_.Tap((t->left + t->right) / 2, (t->top + t->bottom) / 2);
    };
    open("Ridge");
    visit("photo");
    key(journey::kMenu);
    visit("photo-menu");
    key(journey::kEnter);
    shows("Photo information");
    visit("photo-info");
    // Back to the list, the card's video.
    for (int i = 0; i < 3 && !lost && !look().Has("By date"); ++i) {
      d_.Press(journey::kEscape);
      d_.Wait(500);
    }
    open("Harbour Walk");
    visit("video");
    key(journey::kEnter);
    d_.Wait(1500);
    visit("video-play");
    // Back to the main menu.
    for (int i = 0; i < 5 && !lost && !look().Has("Capture"); ++i) {
      d_.Press(journey::kEscape);
      d_.Wait(500);
    }
    shows("Music");
    tap("Music");
    shows("Choose from the card");
    visit("music-menu");
    key(journey::kEscape);
    shows("Voice Recorder");
    tap("Voice Recorder");
    visit("recorder");
    for (int i = 0; i < 6 && !d_.TrekmoorInFront(); ++i) {
      d_.Press(journey::kEscape);
      d_.Wait(300);
    }
    if (lost)
      findings.push_back({"screen-not-opened", "media-tour", "-",
                          "the tour lost its way after " +
                              (shots_.empty() ? std::string("-") : shots_.back().name)});
    d_.BackToMap();
  }

  void SetPlaceholders(std::set<int> ids) { placeholders_ = std::move(ids); }
  const std::vector<Shot>& Shots() const { return shots_; }
  journey::Device& Device() { return d_; }

 private:
  bool Ready() { return d_.Up() && d_.BackToMap(); }
  void Post(int program, int id, bool close) {
    d_.Ask({"msg_post", "65535", open_, std::to_string(id | (close ? 0x8000 : 0)),
            std::to_string(program)});
    d_.WaitIdle(3000);
  }
  void Close(int program, int id) {
    if (program == 2) {
      // The shell's run of the screen ends as its close button ends it.
      Post(program, id, true);
      d_.WaitFor([&] { return d_.TrekmoorInFront(); }, 2000);
      for (int i = 0; i < 3 && !d_.TrekmoorInFront(); ++i) {
        d_.Press(journey::kEscape);
        d_.Wait(300);
      }
    }
    if (!d_.BackToMap()) {
      Post(program, id, true);
      d_.Wait(500);
      d_.BackToMap();
    }
  }
  bool TapText(const std::string& text) {
    const journey::Journal j = d_.Texts();
    const journey::Text* t = j.Find(text);
    return t && d_.Tap((t->left + t->right) / 2, (t->top + t->bottom) / 2);
  }
  bool Shows(const std::string& text, bool part = false) {
    return d_.WaitFor([&] { return d_.Texts().Has(text, part); }, 3000);
  }

  const Options& o_;
  journey::Device d_;
  std::string open_;
  std::set<int> placeholders_;
  std::vector<Shot> shots_;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--tables") {
      o.tables = v;
    } else if (a == "--out") {
      o.out = v;
    } else if (a == "--exceptions") {
      o.exceptions = v;
    } else if (a == "--shell-layout") {
      o.shellLayout = v;
    } else if (a == "--manifest") {
      o.manifest = v;
    } else if (a == "--tables-only") {
      o.tablesOnly = v == "1";
    } else if (a == "--only") {
      std::istringstream in(v);
      for (std::string id; std::getline(in, id, ',');)
        o.only.insert(id == "media" ? kMediaTour : std::atoi(id.c_str()));
    } else {
      return false;
    }
  }
  return !o.tables.empty() && !o.out.empty();
}

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: screenatlas --tables PROGRAM --out FOLDER [--exceptions FILE] "
                 "[--shell-layout FILE] [--manifest FILE] [--only ID,...] [--tables-only 1]\n");
    return 2;
  }
  std::error_code ec;
  fs::remove_all(o.out + "/screens", ec);
  fs::create_directories(o.out + "/screens", ec);

  const AppTables tables = ParseTables(Run("'" + o.tables + "'"));
  if (tables.layouts.empty()) {
    std::fprintf(stderr, "screenatlas: %s gave no layouts\n", o.tables.c_str());
    return 2;
  }
  std::vector<Finding> findings = CheckTables(tables);
  for (Finding& f : CheckLayoutClasses(tables)) findings.push_back(std::move(f));
  const std::vector<Exception> exceptions =
      o.exceptions.empty() ? std::vector<Exception>{} : ParseExceptions(Slurp(o.exceptions));
  if (o.tablesOnly) {
    const Report report = Judge(findings, exceptions);
    std::ofstream(o.out + "/tables-report.txt") << report.text;
    std::fputs(report.text.c_str(), stdout);
    return report.unexcepted == 0 ? 0 : 1;
  }
  const std::vector<int> shellScreens =
      o.shellLayout.empty() ? std::vector<int>{} : ShellScreens(Slurp(o.shellLayout));

  Atlas atlas(o);
  if (!o.manifest.empty()) atlas.SetPlaceholders(Placeholders(Slurp(o.manifest)));
  std::string error;
  if (!atlas.Boot(&error)) {
    std::fprintf(stderr, "screenatlas: %s\n", error.c_str());
    return 2;
  }
  atlas.GiveData();
  for (int id : ScreensToOpen(tables)) {
    if (!o.only.empty() && !o.only.count(id)) continue;
    std::fprintf(stderr, "screenatlas: application screen %d\n", id);
    const size_t from = findings.size();
    atlas.Visit(1, id, findings);
    // A target that neither a layout nor the code makes.
    for (size_t i = from; i < findings.size(); ++i)
      if ((findings[i].kind == "screen-not-opened" || findings[i].kind == "screen-empty") &&
          !tables.layouts.count(id))
        findings[i] = {"flow-no-layout", findings[i].where, std::to_string(id),
                       "the flow map leads to it; no layout or code makes it"};
  }
  for (int id : shellScreens) {
    if (!o.only.empty() && !o.only.count(-id)) continue;
    // The shell's main screen is the one it runs under the others.
    if (id == 16) continue;
    std::fprintf(stderr, "screenatlas: shell screen %d\n", id);
    atlas.Visit(2, id, findings);
  }
  if (o.only.empty() || o.only.count(kMediaTour)) atlas.MediaTour(findings);
  atlas.Device().Shutdown();

  const Report report = Judge(findings, exceptions);
  std::ofstream(o.out + "/report.txt") << report.text;
  std::fputs(report.text.c_str(), stdout);
  if (!WriteContactSheet(atlas.Shots(), o.out + "/contact.png"))
    std::fprintf(stderr, "screenatlas: no contact sheet written\n");
  return report.unexcepted == 0 ? 0 : 1;
}
