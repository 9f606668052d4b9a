// Configuration text readers. kxCIniReader is the reader interface behind
// ConfigFile; kxCIniFile reads plain ini text (lines ending in CR LF) loaded
// through the engine file records, so the file may be real or inside a
// mounted image. Sections and keys compare exactly (case matters); lookups
// build their indexes on first use. A reader belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "kx/tarray.h"

class kxCIniReader {
 public:
  virtual ~kxCIniReader() = default;
  virtual bool Open(const char* path) = 0;
  virtual int32_t GetInt(const char* section, const char* key, int32_t def) = 0;
  // Copies the value (or the default) into the buffer, at most size - 1
  // characters, always terminated; returns the characters copied.
  virtual int32_t GetString(const char* section, const char* key, const char* def, char* buffer,
                            uint32_t size) = 0;
  virtual int32_t GetStringFromLastKey(const char* section, const char* key, const char* def,
                                       char* buffer, uint32_t size) = 0;
  // Appends the section's (key, value) pairs; false when the section is missing.
  virtual bool ReadSection(const char* section, kxStringPairList& list) = 0;
};

class kxCIniFile : public kxCIniReader {
 public:
  kxCIniFile() = default;
  ~kxCIniFile() override;
  kxCIniFile(const kxCIniFile&) = delete;
  kxCIniFile& operator=(const kxCIniFile&) = delete;

  bool Open(const char* path) override;
  // Loads text from memory (the same rules as a file's content).
  bool Load(const char* text, uint32_t size);
  int32_t GetInt(const char* section, const char* key, int32_t def) override;
  int32_t GetString(const char* section, const char* key, const char* def, char* buffer,
                    uint32_t size) override;
  int32_t GetStringFromLastKey(const char* section, const char* key, const char* def, char* buffer,
                               uint32_t size) override;
  // Pairs in key order.
  bool ReadSection(const char* section, kxStringPairList& list) override;

 private:
  struct Key;
  struct Section;
  void unload();
  bool buildSections();
  bool buildKeys(Section& s);
  Section* findSection(const char* name);
  const char* findValue(const char* section, const char* key);

  char* m_text = nullptr;
  uint32_t m_size = 0;
  Section* m_sections = nullptr;
  int32_t m_sectionCount = 0;
  bool m_built = false;
  bool m_failed = false;
};

class kxCIniService {
 public:
  virtual ~kxCIniService() = default;
  virtual kxCIniReader* CreateReader();
  // The engine's shared configuration text buffer (65,000 bytes).
  virtual char* GetSharedBuffer(uint32_t* size);
  virtual bool IsValidPath(const char* path);
};

constexpr uint32_t kxSharedConfigBufferBytes = 65000;
