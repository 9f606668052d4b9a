// Multimedia data files of a map: media references (a four-character code,
// a text, a language and two values) grouped per place. A place's 32-bit
// multimedia reference selects the map's file by its top 10 bits and the
// group inside it by its low 22 bits.
//
// File (little-endian): u32 version, 1 or 512.
// Version 1, group at byte offset G (the low 22 bits):
//   G+2 u16 n   G+4 u32 group value   G+8 n entries:
//   u32 B, u32 A, 4 code characters, u8 L, L text bytes
// Version 512, group number k:
//   4 u32 table offset   8 u32 group count
//   table + 8k: u32 group value, u32 offset P of the language list
//   P: u16 unused, u16 m, m u32 offsets of language sets
//   set: u16 unused, 4 code characters, u16 entry count, u8 default language,
//        entries: u16 unused, u32 A, u32 B, u8 language (255 any), u8 L, text
// Every offset, count and length is checked against the file size.
// Readers are used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/enginefile.h"
#include "kx/kxstring.h"

// Top 10 bits: the map's file; low 22 bits: the group.
inline uint32_t kxMultimediaFileOf(uint32_t reference) { return reference >> 22; }
inline uint32_t kxMultimediaGroupOf(uint32_t reference) { return reference & 0x3FFFFFu; }

// The engine's language code by which one entry per language set is chosen.
void kxSetMultimediaLanguage(uint8_t language);
uint8_t kxGetMultimediaLanguage();

// Multimedia file record (from the small-object pool).
struct kxCMediaFile {
  kxCEngineFile file;
  int32_t version;

  // Probe: true when the path names a file whose first word is 1 or 512;
  // the record is registered and keeps the version (the file is closed).
  static bool Open(kxCMediaFile* record, const char* path);
  // The loaded reader of the group for the file's version (the caller owns
  // it); null when the version is neither 1 nor 512 or the group cannot be
  // read.
  static class kxCMultimediaReader* ReadItem(const kxCMediaFile* record, uint32_t group);
  static kxCMediaFile* Create();
  static void Free(kxCMediaFile* record);
};

struct kxCMultimediaItem {
  kxCString code;
  kxCString text;
  uint8_t language;  // 255 for version 1
  uint32_t valueA;
  uint32_t valueB;
  kxCEngineFile file;  // the caller's own copy, to open and read the media
};
// Releases the item with its strings and file record.
void kxMultimediaItemRelease(kxCMultimediaItem* item);

struct kxMultimediaItemHolder {
  kxCMultimediaItem* item = nullptr;
  ~kxMultimediaItemHolder() { kxMultimediaItemRelease(item); }
};

class kxCMultimediaReader {
 public:
  virtual uint32_t GetValue() const { return m_value; }
  virtual int32_t GetCount() const = 0;
  // "" without a code or text; null out of range.
  virtual const char* GetCode(int32_t i) const = 0;
  virtual const char* GetText(int32_t i) const = 0;
  virtual uint8_t GetLanguage(int32_t i) const = 0;
  virtual bool CreateItem(int32_t i, kxMultimediaItemHolder* holder) const = 0;
  virtual bool Load(const kxCMediaFile* record, uint32_t group) = 0;
  virtual ~kxCMultimediaReader();

 protected:
  struct Entry {
    std::string code;
    std::string text;
    uint32_t a = 0, b = 0;
    uint8_t language = 255;
  };
  bool Fill(const Entry* e, uint8_t language, kxMultimediaItemHolder* holder) const;
  kxCEngineFile m_file;
  uint32_t m_value = 0;
};

class kxCMultimediaReaderV1 : public kxCMultimediaReader {
 public:
  int32_t GetCount() const override { return static_cast<int32_t>(m_entries.size()); }
  const char* GetCode(int32_t i) const override;
  const char* GetText(int32_t i) const override;
  uint8_t GetLanguage(int32_t) const override { return 255; }
  bool CreateItem(int32_t i, kxMultimediaItemHolder* holder) const override;
  bool Load(const kxCMediaFile* record, uint32_t group) override;

 private:
  std::vector<Entry> m_entries;
};

class kxCMultimediaReaderV512 : public kxCMultimediaReader {
 public:
  int32_t GetCount() const override;
  const char* GetCode(int32_t i) const override;
  const char* GetText(int32_t i) const override;
  uint8_t GetLanguage(int32_t i) const override;
  bool CreateItem(int32_t i, kxMultimediaItemHolder* holder) const override;
  bool Load(const kxCMediaFile* record, uint32_t group) override;
  // All entries of all sets instead of the chosen ones.
  void SetAllEntries(bool all) { m_all = all; }

 private:
  struct LanguageSet {
    std::string code;
    uint8_t defaultLanguage = 0;
    std::vector<Entry> entries;
  };
  // Set and entry of reference i; false out of range.
  bool Locate(int32_t i, const LanguageSet** set, const Entry** entry) const;
  std::vector<LanguageSet> m_sets;
  std::vector<std::pair<uint32_t, uint32_t>> m_chosen;
  bool m_all = false;
};
