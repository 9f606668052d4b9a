// What the profile screens' tests and benchmark share: the program's
// layouts for the screen stage, with a stand-in for the settings menu
// (screen 4, whose item 9 opens the profiles, in place of the View menu), and a second map image for
// the demo town's device, a copy of the town's map under another name
// loaded after the town's two images.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "brenlo/applayouts.h"
#include "brenlo/testlayouts.h"
#include "ce/files.h"
#include "trekdemo/devicedata.h"

namespace profiletest {

inline constexpr const char* kSecondImage = "\\SDMMC Card\\Maps\\Hills.imi";

inline brenlotest::Layouts& AppLayouts() {
  static auto* l = [] {
    auto* x = new brenlotest::Layouts;
    x->Screen(23, brenlotest::Layouts::Full(), {});
    x->tables = LayoutTables{};
    FillAppLayouts(&x->tables);
    // In place of the program's View menu, whose control these tests do not link.
    std::erase_if(x->tables.screens, [](const LayoutScreenEntry& e) { return e.id == 4; });
    x->Screen(4, brenlotest::Layouts::Full(), {{9, "Profiles", 20, 100, 220, 130}});
    // Where the text entry would be: the tests type through its record.
    x->Screen(84, brenlotest::Layouts::Full(), {{900, "Text entry 84", 10, 10, 229, 30}});
    return x;
  }();
  return *l;
}

// For mwtest::TownEngine::Start: false with a message when the copy or
// the ini's new line cannot be written.
inline bool AddSecondMap(std::string* error) {
  std::string town, hills, ini;
  if (!ce::resolve_device_path(trekdemo::kMapImage, town) ||
      !ce::resolve_device_path(kSecondImage, hills) ||
      !ce::resolve_device_path(trekdemo::kIniPath, ini)) {
    *error = "no device paths";
    return false;
  }
  std::error_code ec;
  std::filesystem::copy_file(town, hills, std::filesystem::copy_options::overwrite_existing, ec);
  std::stringstream text;
  text << std::ifstream(ini).rdbuf();
  std::string s = text.str();
  const size_t at = s.find("EmptyMapName=");
  const size_t end = at == std::string::npos ? at : s.find('\n', at);
  if (ec || end == std::string::npos) {
    *error = "cannot add the second map";
    return false;
  }
  s.insert(end + 1, std::string("SecondMap=") + kSecondImage + "\n");
  std::ofstream(ini, std::ios::trunc) << s;
  return true;
}

}  // namespace profiletest
