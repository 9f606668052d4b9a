// Ini file reader: loads a file of "[section]" and "key=value" lines once
// and answers lookups from memory. Read-only: nothing here writes a file.
// Load runs before the reading threads start; afterwards any thread may
// read without a lock.
//
// Syntax, by a line's first character: empty, '#' or ';' is a comment;
// '[' opens a section named up to the line's last ']' (not trimmed); any
// other line splits at its last '=' into a key and a value, both trimmed.
// Keys are matched whole and case-sensitively; the first match wins.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "ce/types.h"

class ovnCIniFile {
 public:
  struct Entry {
    std::string key;    // at most 254 characters
    std::string value;  // at most 254 characters
  };
  struct Section {
    std::string name;  // at most 253 characters
    std::list<Entry> entries;
  };

  // The longest line (without its line feed) that is not a comment.
  static constexpr size_t kMaxLine = 255;

  // Copies at most 255 characters of the path; a null path loads nothing.
  explicit ovnCIniFile(const WCHAR* path);
  ~ovnCIniFile() = default;
  ovnCIniFile(const ovnCIniFile&) = delete;
  ovnCIniFile& operator=(const ovnCIniFile&) = delete;

  // Parses the file; 0, or -1 when the path is empty, the file does not
  // open or a line is rejected (what was read before the bad line stays).
  int32_t Load();
  // Parses file contents already in memory (what Load does after reading
  // the file); the entry point for fuzzing.
  int32_t LoadFromBuffer(const char* data, size_t size);

  // Value of the first entry of `section` whose key equals `key`; an empty
  // text when absent. The text stays owned by this object.
  const char* GetValue(const char* section, const char* key) const;
  // Entries of the first section of that name; 0 when absent.
  int32_t GetKeyCount(const char* section) const;
  int32_t GetSectionCount() const { return static_cast<int32_t>(m_sections.size()); }
  // Copies the key and value of the entry at `index` (file order) into the
  // two buffers of at least 255 bytes each; 0, or -1 when absent.
  int32_t GetEntry(const char* section, int32_t index, char* key, char* value) const;

  const Section* FindSection(const char* name) const;
  const Entry* FindKey(const Section* section, const char* key) const;

 private:
  int32_t ParseLine(const std::string& line, std::string& current);

  std::u16string m_path;
  std::list<Section> m_sections;
};
