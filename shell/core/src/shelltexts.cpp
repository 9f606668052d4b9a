// Locale library table and the text loader.
#include "shell/shelltexts.h"

#include <decklang.h>
#include <decklang_english.h>

#include <peg/pegresource.h>
#include <peg/pegstring.h>

namespace {

struct LocaleLibrary {
  int32_t id;
  const char16_t* file;
};

const LocaleLibrary kLibraries[] = {
    {0, u"DecklangEng.dll"}, {1, u"DecklangFra.dll"},  {2, u"DecklangSpn.dll"},
    {3, u"DecklangGrm.dll"}, {4, u"DecklangDut.dll"},  {5, u"DecklangFin.dll"},
    {6, u"DecklangItl.dll"}, {7, u"DecklangPrt.dll"},  {8, u"DecklangDan.dll"},
    {9, u"DecklangSwd.dll"}, {10, u"DecklangNrw.dll"}, {11, u"DecklangGre.dll"},
};

// The libraries' blocks: 0 English, 1 French, 2 German, 3 Dutch, 4 Italian,
// 5 Spanish, 6 Danish, 7 Norwegian, 8 Finnish, 9 Swedish, 10 Portuguese.
const int32_t kBlockOfLanguage[] = {0, 1, 5, 2, 3, 8, 4, 10, 6, 9, 7};

}  // namespace

// Gives null for a number outside the table, which Load treats like a missing library.
const char16_t* LocaleLibraryName(int32_t languageId) {
  for (const auto& l : kLibraries)
    if (l.id == languageId) return l.file;
  return nullptr;
}

// Maps the shell's language number to the block order inside the libraries: language 2, Spanish,
// is block 5. Language 11 has a library name but no block, so it gives -1 and Load uses the
// built-in English texts.
int32_t LocaleBlockOfLanguage(int32_t languageId) {
  if (languageId < 0 || languageId >= static_cast<int32_t>(std::size(kBlockOfLanguage))) return -1;
  return kBlockOfLanguage[languageId];
}

// Fills the cells with English, so Text has something to return before the first Load.
ShellTextLoader::ShellTextLoader() {
  for (uint32_t i = 0; i < kShellTextCount; ++i) {
    ids_[i] = static_cast<WORD>(kShellTextFirst + i);
    cell_[i] = decklang::kEnglish[i];
  }
}

ShellTextLoader::~ShellTextLoader() {
  // The kit can forget tables only all at once; the loader lives as long
  // as the shell, so this happens at its end (and between tests).
  if (registered_) PegClearStringTables();
  // Comes after the kit's tables are cleared, because the cells may point into these libraries.
  for (auto& [language, module] : loaded_) FreeLibrary(module);
}

// Points the cells at the language's texts, or at the built-in English when the library, its
// function or its table is missing. The result is 1 in both cases.
int32_t ShellTextLoader::Load(int32_t languageId) {
  const char16_t* file = LocaleLibraryName(languageId);
  const int32_t block = LocaleBlockOfLanguage(languageId);
  const WCHAR* const* table = nullptr;
  HMODULE module = nullptr;
  if (file && block >= 0) {
    auto it = loaded_.find(languageId);
    // A library is loaded once and kept, since cells refer to its memory. This also leaves one
    // reference per language for the destructor to free.
    module = it != loaded_.end() ? it->second : LoadLibraryW(file);
    if (module) {
      loaded_[languageId] = module;
      auto get = reinterpret_cast<GetLocaleDataFn>(GetProcAddressW(module, u"GetLocaleData"));
      if (get) table = get();
    }
  }
  if (table) {
    for (uint32_t i = 0; i < kShellTextCount; ++i) {
      // The table is flat: text 3 of block 5 is at 5 * DECKLANG_TEXTS_PER_BLOCK + 3.
      const WCHAR* t = table[block * DECKLANG_TEXTS_PER_BLOCK + i];
      cell_[i] = t ? t : u"";
    }
    current_ = module;
  } else {
    for (uint32_t i = 0; i < kShellTextCount; ++i) cell_[i] = decklang::kEnglish[i];
    current_ = nullptr;
  }
  return 1;
}

void ShellTextLoader::RegisterWithKit() {
  if (registered_) return;
  // The table refers to ids_ and cell_ themselves, and Load refills the cells in place.
  kitTable_ = PegStringTable{ids_.data(), cell_.data(), kShellTextCount, 1};
  PegAddStringTable(&kitTable_);
  registered_ = true;
}

// Returns an empty text, not null, for an unknown id.
const char16_t* ShellTextLoader::Text(uint32_t id) const {
  if (id < kShellTextFirst || id >= kShellTextFirst + kShellTextCount) return u"";
  const char16_t* t = cell_[id - kShellTextFirst];
  return t ? t : u"";
}
