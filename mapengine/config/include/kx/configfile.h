// Configuration files of the map engine: ConfigFile picks the scrambled
// ".dat" form when it exists, else the plain ini text, and answers look-ups
// by section and key through one reader interface. The tokenizer cuts values
// into tokens in place. A ConfigFile is used by one thread at a time.
//
// Scrambled form (after unscrambling; unsigned 32-bit little-endian):
//   0            4      number of sections S
//   4            4      number of keys K
//   8            4      checksum of the whole file with this field 0
//   12           32*S   sections: name[24] (NUL-terminated), key count, first key
//   12+32S       28*K   keys: name[24] (NUL-terminated), value offset
//   12+32S+28K   rest   value area: NUL-terminated texts
// Each byte is XORed with key[i] + (i mod 7), i the position in our own
// 10-character key text; the checksum is c = c * 31 + byte. These constants
// are ours: scrambled files from other tools do not load.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kx/inifile.h"
#include "kx/kxstring.h"

constexpr uint32_t kxScrambledHeaderBytes = 12;
constexpr uint32_t kxScrambledSectionBytes = 32;
constexpr uint32_t kxScrambledKeyBytes = 28;
constexpr uint32_t kxScrambledNameBytes = 24;

class ScrambledConfig : public kxCIniReader {
 public:
  ScrambledConfig() = default;
  ~ScrambledConfig() override;
  ScrambledConfig(const ScrambledConfig&) = delete;
  ScrambledConfig& operator=(const ScrambledConfig&) = delete;

  bool Open(const char* path) override;
  // Loads scrambled bytes from memory (copied).
  bool Load(const uint8_t* data, uint32_t size);
  int32_t GetInt(const char* section, const char* key, int32_t def) override;
  int32_t GetString(const char* section, const char* key, const char* def, char* buffer,
                    uint32_t size) override;
  int32_t GetStringFromLastKey(const char* section, const char* key, const char* def, char* buffer,
                               uint32_t size) override;
  // Not supported by the scrambled form.
  bool ReadSection(const char* section, kxStringPairList& list) override;

  // Scrambles or unscrambles in place (the operation is its own inverse).
  static void Scramble(uint8_t* data, uint32_t size);
  static uint32_t Checksum(const uint8_t* data, uint32_t size);

 private:
  void unload();
  bool adopt(uint8_t* data, uint32_t size);
  const char* lookup(const char* section, const char* key, bool fromLast);
  int32_t copyOut(const char* value, const char* def, char* buffer, uint32_t size);

  uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
  uint32_t m_sections = 0;
  uint32_t m_keys = 0;
  uint32_t m_valueAt = 0;
  int32_t m_lastSection = -1;
  int32_t m_lastKey = -1;
};

// Our writer of the scrambled form (the tool side). False when a name is
// longer than 23 characters or a count does not fit.
struct kxConfigSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};
bool kxBuildScrambledConfig(const std::vector<kxConfigSection>& sections,
                            std::vector<uint8_t>& out);
// Writes the scrambled form to a device path, replacing any old file in one
// step (temporary file, flush, rename).
bool kxWriteScrambledConfig(const char* devicePath, const std::vector<kxConfigSection>& sections);

class ConfigFile {
 public:
  ConfigFile() = default;
  ~ConfigFile();
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  bool Open(const char* name);
  int32_t GetInt(const char* section, const char* key, int32_t def);
  int32_t GetString(const char* section, const char* key, const char* def, char* buffer,
                    uint32_t size);
  int32_t GetStringFromLastKey(const char* section, const char* key, const char* def, char* buffer,
                               uint32_t size);
  bool ReadSection(const char* section, kxStringPairList& list);
  bool HasValue(const char* section, const char* key);
  // The configuration file's folder (up to its last '|', '/' or '\')
  // followed by the value; a value that would leave that folder (absolute,
  // drive, UNC or "..") gives an empty buffer and 0.
  int32_t GetPath(const char* section, const char* key, const char* def, char* buffer,
                  uint32_t size);

  const char* GetName() const { return m_name.c_str(); }
  bool IsScrambled() const { return m_scrambled; }

 private:
  kxCIniReader* m_reader = nullptr;
  kxCString m_name;  // heap form
  bool m_scrambled = false;
};

// Cursor over a writable text with a delimiter set (default TAB, LF, CR,
// space); NextToken ends the token in place and RestoreDelimiter puts the
// delimiter back.
struct kxCTokenizer {
  char* text = nullptr;
  char* cursor = nullptr;
  const char* delimiters = nullptr;
  char saved = 0;
  char* savedAt = nullptr;

  kxCTokenizer() = default;
  explicit kxCTokenizer(char* t, const char* delims = nullptr)
      : text(t), cursor(t), delimiters(delims) {}

  bool IsDelimiter(char c) const;
  char* FindDelimiter(char* from) const;
  void SkipDelimiters();
  char* NextToken();
  char RestoreDelimiter();
  // Copies up to the next delimiter; the buffer holds `size` bytes (the
  // token is cut to fit and always terminated).
  void CopyToken(char* buffer, uint32_t size);
  // Copies up to `stop` (at most max characters, the rest skipped), then
  // steps over `stop`. The buffer is not terminated.
  void CopyUntil(char* buffer, uint32_t max, char stop);
};

// Holder of configuration files with ownership flags.
class kxConfigFileSet {
 public:
  kxConfigFileSet() = default;
  ~kxConfigFileSet();
  kxConfigFileSet(const kxConfigFileSet&) = delete;
  kxConfigFileSet& operator=(const kxConfigFileSet&) = delete;
  bool Add(ConfigFile* file, bool owned);
  void SetSingle(ConfigFile* file, bool owned);
  ConfigFile* Single() const { return m_single; }
  int32_t Count() const { return m_files.GetCount(); }
  ConfigFile* At(int32_t i) const {
    return i >= 0 && i < m_files.GetCount() ? m_files[i] : nullptr;
  }

 private:
  kxTArray<ConfigFile*> m_files;
  kxTArray<int32_t> m_owned;
  ConfigFile* m_single = nullptr;
  int32_t m_singleOwned = 0;
};

// Small engine services.
// out = folder followed directly by name (folders end in a separator);
// false, with out empty, when it does not fit in size bytes.
bool kxJoinPath(char* out, uint32_t size, const char* folder, const char* name);
// The static work arena of the map record readers (304,388 bytes).
uint8_t* kxStaticArena(uint32_t* size);
constexpr uint32_t kxStaticArenaBytes = 304388;
constexpr uint32_t kxGeometryPointCapacity = 16000;
constexpr uint32_t kxGeometryPartCapacity = 8192;
