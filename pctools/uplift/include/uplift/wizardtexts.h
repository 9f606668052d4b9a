// Texts and folders of the upgrade wizard: the language libraries ("LNG\En.dll"
// and the user's own), texts by number from their string tables, formatted
// texts whose format is checked against the arguments, and the program and
// language folders ("C:\..." paths, with a trailing backslash).
#pragma once

#include <ce/module.h>
#include <ce/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uplift {

struct LanguageRow {
  WORD primary;  // low 10 bits of a language identifier
  const char16_t* code;
};
inline constexpr int kLanguageRows = 11;
extern const LanguageRow kLanguageTable[kLanguageRows];

// The row of a language identifier's primary language; 0 (English) when none.
int LanguageRowFor(WORD languageId);
// The user's language: LANG from the environment ("de_DE.UTF-8", "sv", ...)
// when it names a language, else the platform's user default.
WORD UserLanguageId();

// The folder of the running program ("C:\Pkg\"), computed once.
std::u16string GetProgramFolder();
std::u16string GetLanguageFolder();              // program folder + "LNG\"
std::u16string GetLanguageLibraryName(int row);  // "Gr.dll"
std::u16string GetLanguageLibraryPath(int row);
// Tests start the wizard as from a package folder of their own.
void SetProgramFolderForTest(const std::u16string& folder);

// The two libraries, loaded by the application's start-up.
void SetLanguageModules(HMODULE user, HMODULE english);
HMODULE UserLanguageModule();
HMODULE EnglishLanguageModule();

// Loads the user's language library and the English one from the language
// folder. A missing one gets an error box naming its file and false; the
// libraries loaded stay until FreeLanguageLibraries.
bool LoadLanguageLibraries();
void FreeLanguageLibraries();

// The user library's text, else English, else "STRING_ID: <id>".
std::u16string LoadText(WORD id);

// Arguments of a formatted text, kept with their kind so that a format
// read from a library can be checked before it is used.
struct FormatArg {
  enum Kind { kInt, kInt64, kDouble, kWide, kNarrow } kind;
  int64_t i = 0;
  double d = 0;
  std::u16string wide;
  std::string narrow;
};
inline FormatArg Arg(int32_t v) { return {FormatArg::kInt, v, 0, {}, {}}; }
inline FormatArg Arg(uint32_t v) { return {FormatArg::kInt, static_cast<int64_t>(v), 0, {}, {}}; }
inline FormatArg Arg(int64_t v) { return {FormatArg::kInt64, v, 0, {}, {}}; }
inline FormatArg Arg(uint64_t v) { return {FormatArg::kInt64, static_cast<int64_t>(v), 0, {}, {}}; }
inline FormatArg Arg(double v) { return {FormatArg::kDouble, 0, v, {}, {}}; }
inline FormatArg Arg(const char16_t* v) {
  return {FormatArg::kWide, 0, 0, v ? std::u16string(v) : std::u16string(u"(null)"), {}};
}
inline FormatArg Arg(const std::u16string& v) { return {FormatArg::kWide, 0, 0, v, {}}; }
inline FormatArg Arg(const char* v) {
  return {FormatArg::kNarrow, 0, 0, {}, v ? std::string(v) : std::string("(null)")};
}
inline FormatArg Arg(const std::string& v) { return {FormatArg::kNarrow, 0, 0, {}, v}; }

// Formatted texts are cut to this many characters (a 512-unit buffer).
inline constexpr size_t kTextMax = 511;

// True when every conversion of the wide format takes the argument of its
// place (%d/%u/%x/%c an int, %I64d/%lld a 64-bit one, %s/%ls wide, %S/%hs
// narrow, %f a double) and no more are asked than given. %n, %p and '*'
// never fit.
// Under narrow rules (a format of 8-bit text) an unsized %s is narrow and %S
// wide.
enum class FormatRules { kWide, kNarrow };
bool FormatFits(const std::u16string& format, const std::vector<FormatArg>& args,
                FormatRules rules = FormatRules::kWide);
// Fills a format that fits (the caller checked), cut to kTextMax.
std::u16string FillFormat(const std::u16string& format, const std::vector<FormatArg>& args,
                          FormatRules rules = FormatRules::kWide);
// Text `id` filled: the user library's text when it is a format for these
// arguments, else the English one, else "STRING_ID: <id>".
std::u16string FormatText(WORD id, const std::vector<FormatArg>& args);

// Fills `list` with the files (no folders) matching pattern in folder, one
// level; full paths or bare names. False when nothing matched or the folder
// cannot be searched, or folder or pattern is empty.
bool ListFiles(const std::u16string& pattern, std::vector<std::u16string>& list,
               std::u16string folder, bool fullPaths);

}  // namespace uplift
