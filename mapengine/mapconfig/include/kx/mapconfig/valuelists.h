// Small structures of the map configuration: number lists describing place
// tables and address information, field converters, code style tables and
// the engine's message hook.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConfigFile;

struct kxTableDescription_t {
  uint16_t table = 65535;  // 65535: the map has no such table
  std::vector<std::pair<int16_t, int16_t>> pairs;
  uint16_t PairCount() const { return static_cast<uint16_t>(pairs.size()); }
};
bool kxReadTableDescription(kxTableDescription_t* out, const char* text);

struct kxAddressTriple_t {
  int16_t v[3] = {-1, -1, -1};
};
struct kxAddressInfo_t {
  std::vector<kxAddressTriple_t> triples;
  int16_t firstGroup = 0;
};
bool kxReadAddressTriples(kxAddressInfo_t* out, const char* text);
// Adds the first group number to each first value and replaces it by the
// layer value of the group it then names (-1 when there is no such group).
void kxRebaseAddressTriples(kxAddressInfo_t* info, const int16_t* groupLayers, int32_t groupCount);

// State abbreviations by number, first to first + size - 1.
struct kxAbbreviationList {
  int32_t first = 1;
  std::vector<std::string> names;
  bool builtIn = false;
};
// The built-in state abbreviations, ids 1 to 74 (empty where unassigned).
constexpr int32_t kxBuiltInAbbreviationCount = 74;
const char* const* kxBuiltInAbbreviations();
// True when a configured list holds the built-in US run, which stands for
// the built-in table.
bool kxHoldsBuiltInAbbreviationRun(const char* text);

// The list of ids first..last from a text of blank-separated abbreviations
// (a token starting with '"' is an empty one, missing ones are empty); the
// built-in table of ids 1 to 74 for an empty text, an empty or huge range,
// or a list holding the built-in US run. Null only without memory.
kxAbbreviationList* kxAbbreviationListCreate(const char* text, int32_t first, int32_t last);

class kxCFieldConverter {
 public:
  virtual ~kxCFieldConverter() = default;
  virtual void Convert(char* text, uint32_t size) = 0;
};

class kxCFieldConverterTable {
 public:
  static constexpr uint8_t kNone = 255;
  static constexpr uint8_t kConverterCount = 1;
  // One entry list per group of the external databases, by field count.
  bool Create(const std::vector<uint16_t>& groupFieldCounts,
              const kxAbbreviationList* abbreviations);
  void Destroy();
  bool SetConverter(uint16_t group, uint16_t field, uint8_t converter);
  bool SetVisible(uint16_t group, uint16_t field, uint8_t visible);
  bool GetConverterNumber(uint16_t group, uint16_t field, uint8_t* number) const;
  bool IsVisible(uint16_t group, uint16_t field) const;
  void Convert(uint16_t group, uint16_t field, char* text, uint32_t size);

 private:
  struct Field {
    uint8_t converter = kNone;
    uint8_t visible = 1;
  };
  Field* At(uint16_t group, uint16_t field);
  std::vector<std::vector<Field>> m_groups;
  std::unique_ptr<kxCFieldConverter> m_converters[kConverterCount];
  const kxAbbreviationList* m_abbreviations = nullptr;
};
uint8_t kxConverterNumber(const char* name);

class kxCCodeStyleTable {
 public:
  static constexpr int32_t kCodes = 1024;
  struct Entry {
    int16_t symbol = -1;  // 65535 as unsigned: none
    int32_t colour = -1;
    int16_t colourIndex = -1;
  };
  int32_t Find(int32_t code, int32_t def, int32_t* colour, int16_t* colourIndex) const;
  bool Set(const Entry& entry, int32_t code);
  void Compact();
  void Destroy();
  bool Empty() const { return m_entries.empty(); }
  uint16_t Lowest() const { return m_lowest; }
  uint16_t Highest() const { return m_highest; }

 private:
  friend bool kxReadCodeStyles(kxCCodeStyleTable*, ConfigFile*, const char*, const char*, uint32_t);
  std::vector<Entry> m_entries;
  uint16_t m_lowest = 0x7FFF, m_highest = 0;
  bool m_compact = false;
};
// flags bit 0: the entries carry no colour name.
bool kxReadCodeStyles(kxCCodeStyleTable* table, ConfigFile* file, const char* section,
                      const char* keyBase, uint32_t flags);
kxCCodeStyleTable* kxCodeStyleAlloc();
void kxCodeStyleFree(kxCCodeStyleTable* table);
const char* kxCodeStyleKeyName(ConfigFile* file, const char* section, const char* name);

using kxMessageHook = void (*)(const char* text, void* context);
void kxSetMessageHook(kxMessageHook hook, void* context);
void kxClearMessageHook();
bool kxPostMessageText(const char* text);
bool kxPostMessage(const char* format, ...);
