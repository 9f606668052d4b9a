// Ini file parser; the syntax is summed up in ovninifile.h.
#include "ovninifile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "ce/files.h"

namespace {

const char kEmpty[] = "";

// A fixed list instead of isspace, so the result does not depend on the locale and bytes above 127
// are no problem where char is signed.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A text of blanks alone gives an empty string: the first loop moves b up to e and the second then
// has nothing to do.
std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Lets Load return from any point, a read error included, with the file closed.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

ovnCIniFile::ovnCIniFile(const WCHAR* path) {
  if (path != nullptr) {
    for (size_t i = 0; i < 255 && path[i] != 0; ++i) m_path.push_back(path[i]);
  }
}

// The caller keeps `current` between lines; a section line sets it and entry lines use it.
// Comments are dropped before the length check, which is why they may be longer than kMaxLine.
int32_t ovnCIniFile::ParseLine(const std::string& line, std::string& current) {
  if (line.empty() || line[0] == '#' || line[0] == ';') return 0;
  if (line.size() > kMaxLine) return -1;
  if (line[0] == '[') {
    const size_t close = line.rfind(']');
    if (close == std::string::npos) return -1;
    // For "[A]B]" the last bracket is at 4, so three characters from 1 give "A]B". "[]" adds a
    // section with an empty name, and an entry after it is refused below.
    current = line.substr(1, close - 1);
    m_sections.push_back(Section{current, {}});
    return 0;
  }
  // "a=b=c" splits at 3 into key "a=b" and value "c". When the sign ends the line, the value is
  // empty.
  const size_t eq = line.rfind('=');
  if (eq == std::string::npos) return -1;
  if (current.empty()) return -1;
  // Entries join the first section of the current name, even when the file
  // repeats the section line.
  Section* target = nullptr;
  for (auto& s : m_sections) {
    if (s.name == current) {
      target = &s;
      break;
    }
  }
  if (target == nullptr) return -1;
  target->entries.push_back(Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
  return 0;
}

int32_t ovnCIniFile::Load() {
  if (m_path.empty()) return -1;
  // The path is a device path, resolved under the device root.
  std::unique_ptr<FILE, FileCloser> file(_wfopen(m_path.c_str(), u"r"));
  if (!file) return -1;
  std::string text;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) text.append(chunk, got);
  // fread gives 0 at the end of the file and on an error alike; this check keeps a partly read
  // file from being parsed.
  if (std::ferror(file.get())) return -1;
  return LoadFromBuffer(text.data(), text.size());
}

// Adds to the sections already held and does not clear them, so a second load on the same object
// extends the first.
int32_t ovnCIniFile::LoadFromBuffer(const char* data, size_t size) {
  std::string current;
  std::string line;
  bool any = false;
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    any = true;
    if (c == '\n') {
      if (ParseLine(line, current) != 0) return -1;
      line.clear();
      any = false;
      continue;
    }
    // A comment may be of any length; other lines are refused past the
    // limit, so one byte beyond it is all that needs keeping.
    if (line.size() <= kMaxLine) line.push_back(c);
  }
  if (any && ParseLine(line, current) != 0) return -1;
  return 0;
}

const ovnCIniFile::Section* ovnCIniFile::FindSection(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& s : m_sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// Takes a null section, so that the result of FindSection can be passed straight in.
const ovnCIniFile::Entry* ovnCIniFile::FindKey(const Section* section, const char* key) const {
  if (section == nullptr || key == nullptr) return nullptr;
  for (const auto& e : section->entries) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

const char* ovnCIniFile::GetValue(const char* section, const char* key) const {
  const Entry* e = FindKey(FindSection(section), key);
  return e != nullptr ? e->value.c_str() : kEmpty;
}

int32_t ovnCIniFile::GetKeyCount(const char* section) const {
  const Section* s = FindSection(section);
  return s != nullptr ? static_cast<int32_t>(s->entries.size()) : 0;
}

// Counts `index` down along the list and copies at the entry where it reaches 0; an index past the
// end runs out of entries and gives -1 with both buffers untouched.
int32_t ovnCIniFile::GetEntry(const char* section, int32_t index, char* key, char* value) const {
  const Section* s = FindSection(section);
  if (s == nullptr || index < 0 || key == nullptr || value == nullptr) return -1;
  for (const auto& e : s->entries) {
    if (index-- == 0) {
      // The copy includes the NUL. A line has at most 255 bytes, one of them '=', so key or value
      // needs 255 bytes at most.
      std::memcpy(key, e.key.c_str(), e.key.size() + 1);
      std::memcpy(value, e.value.c_str(), e.value.size() + 1);
      return 0;
    }
  }
  return -1;
}
