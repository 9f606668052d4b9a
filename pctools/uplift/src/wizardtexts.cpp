// Language libraries, texts by number and checked formats of the wizard.
#include "uplift/wizardtexts.h"

#include <ce/files.h>
#include <ce/locale.h>
#include <ce/process.h>
#include <ce/utf.h>
#include <ce/winuser.h>
#include <ce/wstr.h>

#include <cstdlib>
#include <mutex>

namespace uplift {

// Finds the wizard's texts in language libraries and fills their formats with checked arguments.
// The language identifier picks a row of this table, and the row names a library in the LNG folder
// beside the program; row 0, English, is the fallback throughout. LoadLanguageLibraries stores
// both modules in a locked shared state, which LoadText and FormatText read until
// FreeLanguageLibraries clears it. Formats pass through Scan, so a translated text whose
// conversions don't fit the arguments is passed over.
const LanguageRow kLanguageTable[kLanguageRows] = {
    {9, u"En"},  {7, u"Gr"},  {6, u"Da"},  {10, u"Sp"}, {11, u"Fi"}, {12, u"Fr"},
    {16, u"It"}, {19, u"Dt"}, {20, u"No"}, {22, u"Pt"}, {29, u"Sw"}};

namespace {

// The mutex guards the three other members; accessors return copies so that no reference outlives
// the lock.
struct State {
  std::mutex m;
  std::u16string programFolder;
  HMODULE user = nullptr;
  HMODULE english = nullptr;
};

State& state() {
  // Allocated once and not deleted, so it stays usable while other static objects are destroyed.
  static State* s = new State;
  return *s;
}

// ISO 639 codes of LANG to primary language identifiers.
struct IsoRow {
  const char* iso;
  WORD primary;
};
// Several codes may share a language, as "nb", "nn" and "no" do. Some languages here, such as
// Japanese (17), have no row in kLanguageTable and end up with English.
constexpr IsoRow kIso[] = {{"en", 9},  {"de", 7},  {"da", 6},  {"es", 10}, {"fi", 11},
                           {"fr", 12}, {"it", 16}, {"nl", 19}, {"nb", 20}, {"nn", 20},
                           {"no", 20}, {"pt", 22}, {"sv", 29}, {"ja", 17}, {"zh", 4},
                           {"ru", 25}, {"pl", 21}, {"cs", 5},  {"el", 8},  {"tr", 31}};

std::u16string RawText(HMODULE module, WORD id) {
  if (!module) return {};
  const WCHAR* text = nullptr;
  // A buffer length of 0 makes LoadStringW return a pointer into the resource itself. That text
  // need not be zero-terminated, so the returned length must bound the copy.
  const int32_t n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (n <= 0 || !text) return {};
  return std::u16string(text, static_cast<size_t>(n));
}

std::u16string MissingText(WORD id) { return u"STRING_ID: " + ce::from_utf8(std::to_string(id)); }

// One conversion of a format: its text ("%-5ls") and the kind it takes.
struct Conversion {
  // Half-open range in the format: "%-5ls" at the start has begin 0, sizeAt 3 and end 5.
  size_t begin = 0, end = 0;
  FormatArg::Kind kind = FormatArg::kInt;
  size_t sizeAt = 0;     // where the size prefix (or the conversion letter) starts
  bool percent = false;  // "%%"
  bool bad = false;
};

// Narrow rules read an unsized %s/%c as narrow and %S/%C as wide, the wide
// rules the other way round.
std::vector<Conversion> Scan(const std::u16string& f, bool narrow) {
  std::vector<Conversion> out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') continue;
    Conversion c;
    c.begin = i++;
    if (i < f.size() && f[i] == u'%') {
      c.percent = true;
      c.end = i + 1;
      out.push_back(c);
      continue;
    }
    while (i < f.size() &&
           (f[i] == u'-' || f[i] == u'+' || f[i] == u' ' || f[i] == u'#' || f[i] == u'0'))
      ++i;
    auto digits = [&] {
      while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') ++i;
    };
    // A width or precision of '*' would consume an extra argument that the check does not account
    // for, so it is refused.
    if (i < f.size() && f[i] == u'*') c.bad = true;
    digits();
    if (i < f.size() && f[i] == u'.') {
      ++i;
      if (i < f.size() && f[i] == u'*') c.bad = true;
      digits();
    }
    enum { kNone, kShort, kLong, kLongLong, kI64 } size = kNone;
    c.sizeAt = i;
    // The longer prefixes come first; testing 'l' before "ll" would read a 64-bit value as 32-bit.
    // At the end of the text i equals the size, which compare still accepts.
    if (f.compare(i, 3, u"I64") == 0) {
      size = kI64;
      i += 3;
    } else if (f.compare(i, 2, u"ll") == 0) {
      size = kLongLong;
      i += 2;
    } else if (i < f.size() && (f[i] == u'l' || f[i] == u'w')) {
      size = kLong;
      ++i;
    } else if (i < f.size() && f[i] == u'h') {
      size = kShort;
      ++i;
    }
    // The text ends inside a conversion, as in "50%"; it is recorded as bad so that FormatFits
    // rejects the format.
    if (i >= f.size()) {
      c.bad = true;
      c.end = f.size();
      out.push_back(c);
      break;
    }
    const char16_t conv = f[i];
    c.end = i + 1;
    switch (conv) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        // Prefixes 'l' and 'h' still count as kInt, as long has 32 bits on Windows.
        c.kind = size == kI64 || size == kLongLong ? FormatArg::kInt64 : FormatArg::kInt;
        break;
      case u'c':
      case u'C':
        c.kind = FormatArg::kInt;
        c.bad = c.bad || size == kI64 || size == kLongLong;
        break;
      case u's':
      case u'S': {
        // An explicit size wins over the rules. Unsized "%s" under narrow rules gives true !=
        // true, so narrow; "%S" gives false != true, so wide.
        const bool wide = size == kLong ? true : size == kShort ? false : (conv == u's') != narrow;
        c.kind = wide ? FormatArg::kWide : FormatArg::kNarrow;
        c.bad = c.bad || size == kI64 || size == kLongLong;
        break;
      }
      case u'f':
      case u'e':
      case u'E':
      case u'g':
      case u'G': c.kind = FormatArg::kDouble; break;
      default: c.bad = true;  // %n, %p and anything unknown
    }
    out.push_back(c);
    // Steps back onto the conversion letter because the loop's own increment moves past it.
    i = c.end - 1;
  }
  return out;
}

}  // namespace

int LanguageRowFor(WORD languageId) {
  // The low ten bits hold the primary language: 0x0407 gives 7, the row "Gr". An identifier
  // without a row returns 0, English.
  const WORD primary = languageId & 0x3FF;
  for (int r = 0; r < kLanguageRows; ++r)
    if (kLanguageTable[r].primary == primary) return r;
  return 0;
}

WORD UserLanguageId() {
  const char* lang = std::getenv("LANG");
  if (lang && *lang) {
    std::string code(lang);
    // Drops region, encoding and modifier: "de_DE.UTF-8" becomes "de", which gives 7.
    code = code.substr(0, code.find_first_of("_.@"));
    for (const auto& row : kIso)
      if (code == row.iso) return row.primary;
    // 0x3FF matches no table row, so an unlisted LANG leads to English rather than to the system's
    // language. "C", "POSIX" and an empty code fall through to the system's setting.
    if (code != "C" && code != "POSIX" && !code.empty()) return 0x3FF;  // not one we know
  }
  return GetUserDefaultLangID();
}

void SetProgramFolderForTest(const std::u16string& folder) {
  std::lock_guard lk(state().m);
  state().programFolder = folder;
  // The other functions append names directly, so the folder must end in a backslash. An empty
  // folder stays empty and makes GetProgramFolder work it out afresh.
  if (!folder.empty() && folder.back() != u'\\') state().programFolder += u'\\';
}

std::u16string GetProgramFolder() {
  std::lock_guard lk(state().m);
  auto& folder = state().programFolder;
  if (folder.empty()) {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    folder = path;
    // Keeps everything up to the last backslash: "C:\Pkg\a.exe" gives "C:\Pkg\". Without one,
    // rfind returns npos, adding 1 wraps to 0, and the empty result becomes ".\".
    folder = folder.substr(0, folder.rfind(u'\\') + 1);
    if (folder.empty()) folder = u".\\";
  }
  return folder;
}

std::u16string GetLanguageFolder() { return GetProgramFolder() + u"LNG\\"; }

std::u16string GetLanguageLibraryName(int row) {
  if (row < 0 || row >= kLanguageRows) row = 0;
  return std::u16string(kLanguageTable[row].code) + u".dll";
}

std::u16string GetLanguageLibraryPath(int row) {
  return GetLanguageFolder() + GetLanguageLibraryName(row);
}

void SetLanguageModules(HMODULE user, HMODULE english) {
  std::lock_guard lk(state().m);
  state().user = user;
  state().english = english;
}

HMODULE UserLanguageModule() {
  std::lock_guard lk(state().m);
  return state().user;
}

HMODULE EnglishLanguageModule() {
  std::lock_guard lk(state().m);
  return state().english;
}

bool LoadLanguageLibraries() {
  const int row = LanguageRowFor(UserLanguageId());
  HMODULE user = LoadLibraryW(GetLanguageLibraryPath(row).c_str());
  if (!user) {
    const std::u16string text =
        u"Unable to load language library \"" + GetLanguageLibraryName(row) + u"\"!";
    MessageBoxW(nullptr, text.c_str(), u"Error", MB_ICONERROR);
    return false;
  }
  // For an English user this loads the same library a second time; Windows counts the references,
  // so the two later FreeLibrary calls balance.
  HMODULE english = LoadLibraryW(GetLanguageLibraryPath(0).c_str());
  if (!english) {
    // Nothing has been stored yet, so the first library must be released here.
    FreeLibrary(user);
    const std::u16string text =
        u"Unable to load default language library \"" + GetLanguageLibraryName(0) + u"\"!";
    MessageBoxW(nullptr, text.c_str(), u"Error", MB_ICONERROR);
    return false;
  }
  SetLanguageModules(user, english);
  return true;
}

void FreeLanguageLibraries() {
  HMODULE user = UserLanguageModule(), english = EnglishLanguageModule();
  // The stored handles are cleared before the libraries are freed, so later lookups find null and
  // get the missing-text form.
  SetLanguageModules(nullptr, nullptr);
  if (english) FreeLibrary(english);
  if (user) FreeLibrary(user);
}

std::u16string LoadText(WORD id) {
  std::u16string text = RawText(UserLanguageModule(), id);
  if (text.empty()) text = RawText(EnglishLanguageModule(), id);
  if (text.empty()) text = MissingText(id);
  return text;
}

// Checks conversions against arguments in order. Surplus arguments are allowed, but a conversion
// without one fails: "%d of %d" needs two.
bool FormatFits(const std::u16string& format, const std::vector<FormatArg>& args,
                FormatRules rules) {
  size_t next = 0;
  for (const Conversion& c : Scan(format, rules == FormatRules::kNarrow)) {
    if (c.percent) continue;
    if (c.bad || next >= args.size()) return false;
    const FormatArg::Kind given = args[next++].kind;
    // A 32-bit value where 64 bits are read would read past it, not the other way.
    const bool ok = given == c.kind || (c.kind == FormatArg::kInt && given == FormatArg::kInt64);
    if (!ok) return false;
  }
  return true;
}

// Assumes FormatFits has accepted the pair, as kinds are not compared here. Each conversion is
// formatted by itself with the one argument field its kind selects.
std::u16string FillFormat(const std::u16string& format, const std::vector<FormatArg>& args,
                          FormatRules rules) {
  std::u16string out;
  size_t at = 0, next = 0;
  for (const Conversion& c : Scan(format, rules == FormatRules::kNarrow)) {
    out += format.substr(at, c.begin - at);
    at = c.end;
    if (c.percent) {
      out += u'%';
      continue;
    }
    // Stops at the first conversion that cannot be filled and drops it; the rest of the format is
    // then copied unformatted. "%d of %d" with the single value 3 gives "3 of ".
    if (c.bad || next >= args.size()) break;
    const FormatArg& a = args[next++];
    std::u16string conversion = format.substr(c.begin, c.end - c.begin);
    if (c.kind == FormatArg::kWide || c.kind == FormatArg::kNarrow) {
      // The filling below reads wide rules: the string's width made explicit.
      conversion =
          format.substr(c.begin, c.sizeAt - c.begin) + (c.kind == FormatArg::kWide ? u"ls" : u"hs");
    }
    switch (c.kind) {
      case FormatArg::kInt: out += ce::format(conversion.c_str(), static_cast<int32_t>(a.i)); break;
      case FormatArg::kInt64: out += ce::format(conversion.c_str(), a.i); break;
      case FormatArg::kDouble: out += ce::format(conversion.c_str(), a.d); break;
      case FormatArg::kWide: out += ce::format(conversion.c_str(), a.wide.c_str()); break;
      case FormatArg::kNarrow: out += ce::format(conversion.c_str(), a.narrow.c_str()); break;
    }
    if (out.size() > kTextMax) break;
  }
  if (at < format.size() && out.size() <= kTextMax) out += format.substr(at);
  if (out.size() > kTextMax) out.resize(kTextMax);
  return out;
}

// The user's text is used when it exists and fits the arguments, then the English one under the
// same test. If neither passes, the result names the text number, as in "STRING_ID: 57".
std::u16string FormatText(WORD id, const std::vector<FormatArg>& args) {
  for (HMODULE m : {UserLanguageModule(), EnglishLanguageModule()}) {
    const std::u16string f = RawText(m, id);
    if (!f.empty() && FormatFits(f, args)) return FillFormat(f, args);
  }
  return MissingText(id);
}

// The list is emptied even when the call fails. False means an empty folder or pattern, or no
// match; true with an empty list means that just directories matched.
bool ListFiles(const std::u16string& pattern, std::vector<std::u16string>& list,
               std::u16string folder, bool fullPaths) {
  list.clear();
  if (folder.empty() || pattern.empty()) return false;
  if (folder.back() != u'\\') folder += u'\\';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    const std::u16string name = data.cFileName;
    // In this do-while loop continue jumps to the FindNextFileW condition, so skipped entries
    // still advance the search.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == u"." || name == u"..")
      continue;
    list.push_back(fullPaths ? folder + name : name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

}  // namespace uplift
