// The settings store. INI back end: the whole file is read at open and
// kept as characters (the mark is character 0); sections and keys remember
// the character positions of their lines, and the rewrite copies the old
// text between the lines it replaces or inserts before. Registry back end:
// one key per section under HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\, the last
// one kept open for the next call.
//
// Rewrite order (SysProfileClose): text to "<path>_tmp", flush, close the
// old file, rename the temporary over it; any failure before the rename
// deletes the temporary and leaves the old file untouched.
#include "media/sysprofile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/registry.h"
#include "ce/wstr.h"
#include "media/sysfile.h"
#include "sysfile_internal.h"

namespace {

// Holds named values in sections, either in a UTF-16 text file or in the registry, behind the same
// open, read, write and close calls. In file mode parse builds the list of sections and keys once,
// and reads and writes then work only on that list. Each key's state and positions tell rewritten
// how to merge it into the old text when the store is closed. In registry mode a write takes
// effect at once, and registry_key switches the open key as the section changes.
constexpr WCHAR kMark = 0xFEFF;
constexpr size_t kMaxLine = 2048;         // characters, with the CR LF
constexpr size_t kMaxSectionName = 2042;  // "[" name "]" CR LF stays below kMaxLine
// An untouched entry reaches the new text as part of the old, a changed one replaces its line, and
// an added one has no line yet.
constexpr int32_t kStateFile = 0, kStateChanged = 1, kStateAdded = 2;

// For a key read from the file, start and end enclose its line, CR LF included. For an added key
// they are copied from the header of the section that follows, as the insertion point; both stay 0
// when no old section follows.
struct Key {
  std::u16string name, value;
  size_t start = 0, end = 0;
  int32_t state = kStateFile;
};

// The positions enclose the header line only, not the keys below it. A section added later keeps
// both at 0.
struct Section {
  std::u16string name;
  size_t start = 0, end = 0;
  int32_t state = kStateFile;
  std::vector<Key> keys;
};

bool blank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r'; }

std::u16string trimmed(const WCHAR* s, size_t n) {
  size_t a = 0;
  while (a < n && blank(s[a])) ++a;
  while (n > a && blank(s[n - 1])) --n;
  return std::u16string(s + a, n - a);
}

// Names given by callers lose their blanks and tabs.
std::u16string normalised(const WCHAR* s) {
  std::u16string t(s);
  size_t a = t.find_first_not_of(u" \t");
  // A name made only of blanks and tabs becomes the empty name.
  if (a == std::u16string::npos) return std::u16string();
  size_t b = t.find_last_not_of(u" \t");
  return t.substr(a, b - a + 1);
}

// Names compare without regard to case, so a write to "Volume" changes an existing "volume" and
// the line takes over the old spelling.
bool same_name(const std::u16string& a, const std::u16string& b) {
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

struct SysProfile {
  bool registry = false;
  HKEY key = nullptr;         // registry mode: the open section's key
  std::u16string keySection;  // and its section name
  // Stays open from SysProfileOpen until the store is closed, though its text is read only once.
  SysFile* file = nullptr;
  std::u16string path, temporary;
  std::u16string text;  // the file as read, mark included
  std::vector<Section> sections;
  bool changed = false;

  // The first match wins when a name occurs twice. The pointer is valid only until a section is
  // added, since the vector may then move its elements.
  Section* find_section(const std::u16string& name) {
    for (auto& s : sections)
      if (same_name(s.name, name)) return &s;
    return nullptr;
  }
  static Key* find_key(Section& s, const std::u16string& name) {
    for (auto& k : s.keys)
      if (same_name(k.name, name)) return &k;
    return nullptr;
  }
};

namespace {

enum class Line { Blank, Comment, Invalid, Section, Key };

Line scan_line(const WCHAR* s, size_t n, std::u16string& name, std::u16string& value) {
  size_t a = 0;
  while (a < n && blank(s[a])) ++a;
  if (a == n) return Line::Blank;
  const WCHAR c = s[a];
  if (c == u'#' || c == u'*' || c == u';') return Line::Comment;
  if (c == u'[') {
    size_t last = n;
    while (last > a && blank(s[last - 1])) --last;
    // Refuses a lone "[" and a header with text after the "]"; "[]" passes and gives an empty
    // name.
    if (last - 1 == a || s[last - 1] != u']') return Line::Invalid;
    name = trimmed(s + a + 1, last - 1 - (a + 1));
    return Line::Section;
  }
  const WCHAR* eq = std::find(s + a, s + n, u'=');
  // The first "=" separates, so "a = b=c" gives the name a and the value b=c. A line without "="
  // or starting with it is invalid.
  if (eq == s + n || eq == s + a) return Line::Invalid;
  name = trimmed(s + a, static_cast<size_t>(eq - (s + a)));
  value = trimmed(eq + 1, static_cast<size_t>(s + n - (eq + 1)));
  return Line::Key;
}

bool parse(SysProfile* p) {
  const std::u16string& t = p->text;
  const size_t n = t.size();
  size_t at = 1;  // after the mark
  while (at < n) {
    // Only CR LF together ends a line; a single CR or LF stays part of it.
    size_t cr = at;
    while (cr < n && !(t[cr] == u'\r' && cr + 1 < n && t[cr + 1] == u'\n')) ++cr;
    const bool ended = cr < n;
    const size_t end = ended ? cr + 2 : n;
    // A last line without CR LF is measured as if it had one, because a rewrite may add it. An
    // overlong line makes the open fail.
    if ((ended ? end - at : n - at + 2) > kMaxLine) return false;
    std::u16string name, value;
    switch (scan_line(t.data() + at, cr - at, name, value)) {
      case Line::Section: {
        Section s;
        s.name = std::move(name);
        s.start = at;
        s.end = end;
        p->sections.push_back(std::move(s));
        break;
      }
      case Line::Key: {
        // A key before the first section header also fails the whole open.
        if (p->sections.empty()) return false;
        Key k;
        k.name = std::move(name);
        k.value = std::move(value);
        k.start = at;
        k.end = end;
        p->sections.back().keys.push_back(std::move(k));
        break;
      }
      // Blank, comment and invalid lines get no entry, but they survive a rewrite because it
      // copies the old text around the entries.
      default: break;
    }
    at = end;
  }
  return true;
}

bool read_all(SysFile* f, std::u16string& text, bool& refused) {
  const int64_t size = SysFileGetSize(f);
  refused = false;
  // The size must fit the 32-bit count that SysFileRead takes.
  if (size < 0 || size > 0x7FFFFFFE) return false;
  if (size < 2) return true;  // an empty store
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (SysFileSeek(f, 0, 0) != 0 ||
      SysFileRead(f, bytes.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size))
    return false;
  // An odd last byte is dropped: 7 bytes give 3 characters.
  text.resize(bytes.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) text[i] = ce::get_le16(&bytes[2 * i]);
  if (text[0] != kMark) refused = true;
  return !refused;
}

std::u16string value_text(const SysProfileItem* item) {
  if (item->type == kSysProfileString)
    return std::u16string(static_cast<const WCHAR*>(item->value));
  // A value shorter than 4 bytes is filled up with zeros: one byte 0xFF is written as 255, four of
  // them as -1.
  uint8_t b[4] = {0, 0, 0, 0};
  std::memcpy(b, item->value, std::min<size_t>(static_cast<size_t>(item->size), 4));
  return ce::format(u"%ld", static_cast<LONG>(ce::get_le32(b)));
}

// A missing section is allowed and stands for the default one; key, value and a positive size are
// required.
bool item_ok(const SysProfile* p, const SysProfileItem* item) {
  return p && item && item->value && item->key && item->size > 0 &&
         (item->type == kSysProfileInteger || item->type == kSysProfileString);
}

// The new text of the file, or false when a line would be too long.
bool rewritten(const SysProfile* p, std::u16string& out) {
  const std::u16string& old = p->text;
  const size_t n = old.size();
  // Counts the old characters that are already copied or deliberately skipped. It only grows, so
  // no part of the old text appears twice.
  size_t copied = 0;
  bool restCopied = false;
  if (n == 0) out += kMark;
  auto copy_to = [&](size_t to) {
    to = std::min(to, n);
    if (to > copied) out.append(old, copied, to - copied);
    copied = std::max(copied, to);
  };
  // A line written after copied text starts on a line of its own.
  auto end_line = [&] {
    // A text of one character is just the mark, which needs no line break after it.
    if (out.size() > 1 && out.compare(out.size() - 2, 2, u"\r\n") != 0) out += u"\r\n";
  };
  auto copy_rest = [&] {
    copy_to(n);
    end_line();
    restCopied = true;
  };
  for (const Section& s : p->sections) {
    if (s.state == kStateAdded) {
      // New sections follow all of the old text. They stand behind the old ones in the list, so
      // the old sections' edits have been merged by then.
      if (!restCopied) copy_rest();
      if (s.name.size() > kMaxSectionName) return false;
      end_line();
      out += u"[" + s.name + u"]\r\n";
    }
    for (const Key& k : s.keys) {
      if (k.state == kStateFile) continue;
      // An end of 0 means that no old section follows, so the key belongs after the whole old
      // text. The copy_to below then has nothing left to do.
      if (!restCopied && k.end == 0) copy_rest();
      copy_to(k.start);
      end_line();
      out += k.name + u"=" + k.value + u"\r\n";
      // Skips the replaced line: for a key at 40 to 52, the text up to 40 is copied, the new line
      // written, and copying resumes at 52. An added key skips nothing, since its positions belong
      // to the next section's header.
      if (k.state == kStateChanged) copied = std::max(copied, k.end);
    }
  }
  if (!restCopied) copy_to(n);
  return true;
}

// Writes the text to the temporary file and flushes it.
bool write_temporary(const std::u16string& path, const std::u16string& text) {
  SysFile* f = SysFileOpen(path.c_str(), 2);
  if (!f) return false;
  std::vector<uint8_t> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) ce::put_le16(&bytes[2 * i], text[i]);
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size();) {
    // Pieces of at most 1 MiB keep the count within the 32 bits of SysFileWrite.
    const int32_t piece = static_cast<int32_t>(std::min<size_t>(bytes.size() - at, 1u << 20));
    ok = SysFileWrite(f, bytes.data() + at, piece) == piece;
    at += static_cast<size_t>(piece);
  }
  ok = ok && FlushFileBuffers(static_cast<HANDLE>(f->target));
  // The close stands first so that it runs even when a write has failed.
  return SysFileClose(f) == 1 && ok;
}

void SysProfileFlush(SysProfile* p) {
  std::u16string text;
  bool ok = false;
  try {
    ok = rewritten(p, text) && write_temporary(p->temporary, text);
  } catch (...) {
    ok = false;
  }
  SysFileClose(p->file);
  // SysProfileClose closes p->file again after this; null turns that into a call without effect.
  p->file = nullptr;
  if (!ok || !DeleteAndRenameFile(p->path.c_str(), p->temporary.c_str()))
    SysFileDelete(p->temporary.c_str());
}

constexpr const WCHAR* kRegistryRoot = u"SOFTWARE\\Corvane\\";

// Keeps the section's key open, closing the one of another section first.
bool registry_key(SysProfile* p, const SysProfileItem* item) {
  const std::u16string section = item->section ? item->section : u"Default";
  if (p->key && !same_name(p->keySection, section)) {
    HKEY old = p->key;
    // Forgotten before the close, so a failed close does not leave a dead handle for the next
    // call.
    p->key = nullptr;
    if (RegCloseKey(old) != ERROR_SUCCESS) return false;
  }
  if (p->key) return true;
  HKEY key = nullptr;
  DWORD disposition = 0;
  const std::u16string path = kRegistryRoot + section;
  // Opens the key or creates it. Reads come through here too, so asking for an unknown section
  // creates its key.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, 0,
                      nullptr, &key, &disposition) != ERROR_SUCCESS)
    return false;
  p->key = key;
  p->keySection = section;
  return true;
}

int32_t registry_write(SysProfile* p, const SysProfileItem* item) {
  if (!registry_key(p, item)) return 0;
  LONG status;
  if (item->type == kSysProfileString) {
    const auto* text = static_cast<const WCHAR*>(item->value);
    // The stored size includes the terminator at 2 bytes per character, so "abc" takes 8. The
    // item's own size is not used for strings.
    const size_t bytes = (std::char_traits<WCHAR>::length(text) + 1) * 2;
    if (bytes > CE_REG_MAX_VALUE_DATA) return 0;
    status = RegSetValueExW(p->key, item->key, 0, REG_SZ, static_cast<const BYTE*>(item->value),
                            static_cast<DWORD>(bytes));
  } else {
    uint8_t b[4] = {0, 0, 0, 0};
    std::memcpy(b, item->value, std::min<size_t>(static_cast<size_t>(item->size), 4));
    status = RegSetValueExW(p->key, item->key, 0, REG_DWORD, b, 4);
  }
  return status == ERROR_SUCCESS ? 1 : 0;
}

int32_t registry_read(SysProfile* p, SysProfileItem* item) {
  if (!registry_key(p, item)) return 0;
  DWORD type = REG_NONE;
  // Goes in as the room in the caller's buffer and comes back as the bytes stored.
  DWORD size = static_cast<DWORD>(item->size);
  if (RegQueryValueExW(p->key, item->key, nullptr, &type, static_cast<BYTE*>(item->value), &size) !=
      ERROR_SUCCESS)
    return 0;
  if (type != REG_SZ && type != REG_DWORD) return 0;
  item->size = static_cast<int32_t>(size);
  // The caller learns the stored type, which can differ from the type it asked with.
  item->type = type == REG_SZ ? kSysProfileString : kSysProfileInteger;
  return 1;
}

}  // namespace

SysProfile* SysProfileOpen(const WCHAR* path) {
  // A null path selects the registry, while an empty one is an error.
  if (path && !*path) return nullptr;
  auto* p = new (std::nothrow) SysProfile;
  if (!p) return nullptr;
  if (!path) {
    p->registry = true;
    return p;
  }
  try {
    p->path = path;
    p->temporary = p->path + u"_tmp";
    // A missing file is created empty right away, so opening a new store already leaves a file
    // behind.
    p->file = SysFileExists(path) ? SysFileOpen(path, 1) : SysFileOpen(path, 2);
    bool refused = false;
    if (p->file && read_all(p->file, p->text, refused) && parse(p)) return p;
  } catch (...) {
  }
  // Open, read and parse failures and exceptions all end here; p->file may still be null, which
  // SysFileClose accepts.
  SysFileClose(p->file);
  delete p;
  return nullptr;
}

int32_t SysProfileWrite(SysProfile* p, SysProfileItem* item) {
  if (!item_ok(p, item)) return 0;
  try {
    if (p->registry) return registry_write(p, item);
    const std::u16string section = item->section ? normalised(item->section) : u"default";
    const std::u16string key = normalised(item->key);
    std::u16string value = value_text(item);
    // The 3 covers "=" and CR LF. Key and value may total 2044 characters; 2045 gives 2048 and is
    // refused, which keeps written lines within what parse accepts.
    if (key.size() + value.size() + 3 >= kMaxLine) return 0;
    Section* s = p->find_section(section);
    if (!s) {
      Section added;
      added.name = section;
      added.state = kStateAdded;
      p->sections.push_back(std::move(added));
      // Taken after the push_back, because growing the vector may move the sections.
      s = &p->sections.back();
    }
    Key* k = SysProfile::find_key(*s, key);
    if (!k) {
      Key added;
      added.name = key;
      added.state = kStateAdded;
      const size_t i = static_cast<size_t>(s - p->sections.data());
      if (i + 1 < p->sections.size()) {
        // The new key goes in just before the next section's header, which is the end of its own
        // section. In the last section the positions stay 0, and the key goes to the end of the
        // text.
        added.start = p->sections[i + 1].start;
        added.end = p->sections[i + 1].end;
      }
      s->keys.push_back(std::move(added));
      k = &s->keys.back();
    }
    k->value = std::move(value);
    // An added key stays added when written again, as it has no old line to replace.
    if (k->state == kStateFile) k->state = kStateChanged;
    p->changed = true;
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t SysProfileRead(SysProfile* p, SysProfileItem* item) {
  if (!item_ok(p, item)) return 0;
  try {
    if (p->registry) return registry_read(p, item);
    Section* s = p->find_section(item->section ? normalised(item->section) : u"default");
    Key* k = s ? SysProfile::find_key(*s, normalised(item->key)) : nullptr;
    if (!k) return 0;
    if (item->type == kSysProfileString) {
      // The buffer must hold the terminator, but the reported size leaves it out: "abc" needs 8
      // bytes and reports 6.
      const size_t need = (k->value.size() + 1) * 2;
      if (need > static_cast<size_t>(item->size)) return 0;
      std::memcpy(item->value, k->value.c_str(), need);
      item->size = static_cast<int32_t>(k->value.size() * 2);
      return 1;
    }
    uint8_t b[4];
    // Text that does not start with a number reads as 0. An item smaller than 4 bytes receives
    // only the lowest bytes.
    ce::put_le32(b, static_cast<uint32_t>(_wtol(k->value.c_str())));
    std::memcpy(item->value, b, std::min<size_t>(static_cast<size_t>(item->size), 4));
    return 1;
  } catch (...) {
    return 0;
  }
}

void SysProfileClose(SysProfile* p) {
  if (!p) return;
  // An unchanged store is not rewritten; the registry back end has no file and skips this as well.
  if (p->changed && p->file) SysProfileFlush(p);
  SysFileClose(p->file);
  if (p->key) RegCloseKey(p->key);
  delete p;
}
