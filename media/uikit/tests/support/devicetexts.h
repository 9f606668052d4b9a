// The device's language library, the one the media application installs
// beside itself and hands to every view library, and the text journal of
// what the screens draw: a screen run over it shows the words a person
// sees on the device. The views' own test libraries give each id a text of
// its own, which hides an id two libraries read for different things.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "ce/gdijournal.h"
#include "ce/module.h"
#include "ce/utf.h"

namespace kittest {

// Null when the build has no media application (a build of a few folders).
// Loaded by name from the built programs' folder, so before a fixture
// moves the system folder into its device root.
inline HMODULE LoadDeviceTexts() { return LoadLibraryW(u"SonapixReskit.dll"); }

// The text journal kept while the object lives.
class ShownTexts {
 public:
  ShownTexts() {
    static std::atomic<int> serial{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("kit_shown_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::create_directories(folder_);
    ce::set_text_journal_folder(folder_.string());
  }
  ~ShownTexts() {
    ce::set_text_journal_folder("");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  ShownTexts(const ShownTexts&) = delete;
  ShownTexts& operator=(const ShownTexts&) = delete;

  // Whether a shown line reads exactly `text`.
  static bool Shows(const std::u16string& text) {
    const std::string want = "\t" + ce::to_utf8(text);
    std::istringstream in(ce::text_journal_text());
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("text ") && line.ends_with(want)) return true;
    return false;
  }
  // The text of the first shown line whose box holds the screen point;
  // "" when none does.
  static std::string At(int32_t x, int32_t y) {
    std::istringstream in(ce::text_journal_text());
    for (std::string line; std::getline(in, line);) {
      int32_t l = 0, t = 0, r = 0, b = 0;
      if (!line.starts_with("text ") ||
          std::sscanf(line.c_str(), "text %d %d %d %d", &l, &t, &r, &b) != 4)
        continue;
      if (x >= l && x <= r && y >= t && y <= b) return line.substr(line.rfind('\t') + 1);
    }
    return {};
  }
  // The shown lines' texts, one a line, for a failure's message.
  static std::string Lines() {
    std::string out;
    std::istringstream in(ce::text_journal_text());
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("text ")) out += line.substr(line.rfind('\t') + 1) + "\n";
    return out;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace kittest
