// The shell's texts 1000 to 1095: from the locale library of the language
// setting ("DecklangEng.dll", ...), else from the built-in English table.
// The kit reads them through one table cell of 96 text pointers that Load
// refills; every library once loaded stays loaded (one per language, at
// most 12), so no text the kit still holds is ever freed. Load and the kit's
// lookups run on the GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include <ce/module.h>
#include <peg/pegresource.h>

constexpr uint32_t kShellTextFirst = 1000;
constexpr uint32_t kShellTextCount = 96;

// The library file of a language id 0-11, or null.
const char16_t* LocaleLibraryName(int32_t languageId);

// Which of the 12 blocks of a library's table holds a language's texts
// (-1: none; Greek has no block of its own).
int32_t LocaleBlockOfLanguage(int32_t languageId);

class ShellTextLoader {
 public:
  ShellTextLoader();
  ~ShellTextLoader();
  ShellTextLoader(const ShellTextLoader&) = delete;
  ShellTextLoader& operator=(const ShellTextLoader&) = delete;

  // Always 1; falls back to the built-in table.
  int32_t Load(int32_t languageId);
  // Registers the cell with the kit's text lookup (once).
  void RegisterWithKit();
  // Text `id` (1000-1095) as the kit gives it; "" for an id without text.
  const char16_t* Text(uint32_t id) const;
  // The library in use (its string resources name the time zones), or null
  // while the built-in table is in use.
  HMODULE Library() const { return current_; }
  size_t LoadedLibraries() const { return loaded_.size(); }

 private:
  std::array<const char16_t*, kShellTextCount> cell_{};
  std::array<WORD, kShellTextCount> ids_{};
  PegStringTable kitTable_{};
  std::map<int32_t, HMODULE> loaded_;
  HMODULE current_ = nullptr;
  bool registered_ = false;
};
