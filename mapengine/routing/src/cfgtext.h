// Value reading shared by the routing configuration readers: one value at a
// time into a reader-owned buffer, and tokens over blanks, tabs and line
// ends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kx/configfile.h"

namespace kxrt {

class ValueReader {
 public:
  explicit ValueReader(ConfigFile* file, uint32_t bytes = 1028) : m_file(file), m_buf(bytes) {}
  // True when the key holds a non-empty value (then in Text()).
  bool Get(const char* section, const char* key) {
    m_buf[0] = 0;
    return m_file &&
           m_file->GetString(section, key, "", m_buf.data(), static_cast<uint32_t>(m_buf.size())) >
               0 &&
           m_buf[0] != 0;
  }
  int32_t Int(const char* section, const char* key, int32_t def) {
    return m_file ? m_file->GetInt(section, key, def) : def;
  }
  char* Text() { return m_buf.data(); }
  ConfigFile* File() const { return m_file; }

 private:
  ConfigFile* m_file;
  std::vector<char> m_buf;
};

// The next token, null when none is left.
inline char* NextToken(kxCTokenizer& t) {
  t.SkipDelimiters();
  char* s = t.NextToken();
  return s && *s ? s : nullptr;
}

}  // namespace kxrt
