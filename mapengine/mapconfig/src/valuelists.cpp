#include "kx/mapconfig/valuelists.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include "kx/configfile.h"
#include "kx/mapconfig/styles.h"
#include "tokens.h"

namespace {

// The list holds what the text gives however large its count claims to be.
int16_t nextI16(kxCTokenizer& t, bool* present = nullptr) {
  const char* s = kxNextTokenOrNull(t);
  if (present) *present = s != nullptr;
  return static_cast<int16_t>(kxTokenInt(s));
}

}  // namespace

bool kxReadTableDescription(kxTableDescription_t* out, const char* text) {
  out->pairs.clear();
  std::string copy(text ? text : "");
  kxCTokenizer t(copy.data());
  out->table = static_cast<uint16_t>(nextI16(t));
  if (out->table == 65535) return true;
  int32_t count = static_cast<uint16_t>(nextI16(t));
  for (int32_t i = 0; i < count; ++i) {
    bool present = false;
    int16_t a = nextI16(t, &present);
    if (!present) break;
    out->pairs.push_back({a, nextI16(t)});
  }
  return true;
}

bool kxReadAddressTriples(kxAddressInfo_t* out, const char* text) {
  out->triples.clear();
  std::string copy(text ? text : "");
  kxCTokenizer t(copy.data());
  int32_t count = static_cast<uint16_t>(nextI16(t));
  for (int32_t i = 0; i < count; ++i) {
    bool present = false;
    kxAddressTriple_t triple;
    int16_t first = nextI16(t, &present);
    if (!present) break;
    triple.v[0] = first;
    for (int k = 1; k < 3; ++k) {
      const char* s = kxNextTokenOrNull(t);
      if (s) triple.v[k] = static_cast<int16_t>(kxTokenInt(s));
    }
    out->triples.push_back(triple);
  }
  return true;
}

void kxRebaseAddressTriples(kxAddressInfo_t* info, const int16_t* groupLayers, int32_t groupCount) {
  for (kxAddressTriple_t& t : info->triples) {
    int32_t group = t.v[0] + info->firstGroup;
    t.v[0] = group >= 0 && group < groupCount ? groupLayers[group] : -1;
  }
}

// ---- field converters ----

namespace {

class StateAbbreviationConverter : public kxCFieldConverter {
 public:
  explicit StateAbbreviationConverter(const kxAbbreviationList* list) : m_list(list) {}
  void Convert(char* text, uint32_t size) override {
    if (!text || !size) return;
    int32_t number = static_cast<int32_t>(std::strtol(text, nullptr, 10));
    text[0] = 0;
    if (!m_list || m_list->names.empty()) return;
    int32_t last = m_list->first + static_cast<int32_t>(m_list->names.size()) - 1;
    if (number < m_list->first || number > last) return;
    const std::string& name = m_list->names[number - m_list->first];
    std::snprintf(text, size, "%s", name.c_str());
  }

 private:
  const kxAbbreviationList* m_list;
};

}  // namespace

uint8_t kxConverterNumber(const char* name) {
  return name && std::strcmp(name, "STATE_IND_FLD") == 0 ? 0 : kxCFieldConverterTable::kNone;
}

bool kxCFieldConverterTable::Create(const std::vector<uint16_t>& groupFieldCounts,
                                    const kxAbbreviationList* abbreviations) {
  Destroy();
  for (uint16_t n : groupFieldCounts) m_groups.emplace_back(n);
  m_abbreviations = abbreviations;
  return true;
}

void kxCFieldConverterTable::Destroy() {
  for (auto& c : m_converters) c.reset();
  m_groups.clear();
}

kxCFieldConverterTable::Field* kxCFieldConverterTable::At(uint16_t group, uint16_t field) {
  if (group >= m_groups.size() || field >= m_groups[group].size()) return nullptr;
  return &m_groups[group][field];
}

bool kxCFieldConverterTable::SetConverter(uint16_t group, uint16_t field, uint8_t converter) {
  Field* f = At(group, field);
  if (!f || converter >= kConverterCount) return false;
  if (!m_converters[converter])
    m_converters[converter] = std::make_unique<StateAbbreviationConverter>(m_abbreviations);
  f->converter = converter;
  return true;
}

bool kxCFieldConverterTable::SetVisible(uint16_t group, uint16_t field, uint8_t visible) {
  Field* f = At(group, field);
  if (!f) return false;
  f->visible = visible ? 1 : 0;
  return true;
}

bool kxCFieldConverterTable::GetConverterNumber(uint16_t group, uint16_t field,
                                                uint8_t* number) const {
  bool in = group < m_groups.size() && field < m_groups[group].size();
  *number = in ? m_groups[group][field].converter : kNone;
  return in;
}

bool kxCFieldConverterTable::IsVisible(uint16_t group, uint16_t field) const {
  return group < m_groups.size() && field < m_groups[group].size() &&
         m_groups[group][field].visible;
}

void kxCFieldConverterTable::Convert(uint16_t group, uint16_t field, char* text, uint32_t size) {
  Field* f = At(group, field);
  if (!f || f->converter >= kConverterCount || !m_converters[f->converter]) return;
  m_converters[f->converter]->Convert(text, size);
}

// ---- code style tables ----

int32_t kxCCodeStyleTable::Find(int32_t code, int32_t def, int32_t* colour,
                                int16_t* colourIndex) const {
  if (m_entries.empty() || code < m_lowest || code > m_highest) return def;
  const Entry& e = m_entries[m_compact ? code - m_lowest : code];
  if (static_cast<uint16_t>(e.symbol) == 65535) return def;
  if (colour) *colour = e.colour;
  if (colourIndex) *colourIndex = e.colourIndex;
  return e.symbol;
}

bool kxCCodeStyleTable::Set(const Entry& entry, int32_t code) {
  if (code < 0 || code >= kCodes) return false;
  if (m_compact) {
    std::vector<Entry> full(kCodes);
    for (int32_t c = m_lowest; c <= m_highest; ++c) full[c] = m_entries[c - m_lowest];
    m_entries.swap(full);
    m_compact = false;
  }
  if (m_entries.empty()) {
    m_entries.assign(kCodes, Entry{});
    m_lowest = 0x7FFF;
    m_highest = 0;
  }
  m_entries[code] = entry;
  if (code < m_lowest) m_lowest = static_cast<uint16_t>(code);
  if (code > m_highest) m_highest = static_cast<uint16_t>(code);
  return true;
}

void kxCCodeStyleTable::Compact() {
  if (m_entries.empty() || m_compact) return;
  std::vector<Entry> used(m_entries.begin() + m_lowest, m_entries.begin() + m_highest + 1);
  m_entries.swap(used);
  m_compact = true;
}

void kxCCodeStyleTable::Destroy() {
  m_entries.clear();
  m_lowest = 0x7FFF;
  m_highest = 0;
  m_compact = false;
}

bool kxReadCodeStyles(kxCCodeStyleTable* table, ConfigFile* file, const char* section,
                      const char* keyBase, uint32_t flags) {
  table->Destroy();
  if (!file || !keyBase) return false;
  bool stored = false;
  int32_t colour = -1;
  int16_t colourIndex = 7;
  std::string value(4096, '\0');
  for (int k = 0; k < 10; ++k) {
    std::string key = k == 0 ? std::string(keyBase) : std::string(keyBase) + char('0' + k);
    file->GetString(section, kxCodeStyleKeyName(file, section, key.c_str()), "", value.data(),
                    static_cast<uint32_t>(value.size()));
    if (!value[0]) break;
    kxCTokenizer t(value.data());
    int32_t n = kxTokenInt(kxNextTokenOrNull(t));
    for (int32_t i = 0; i < n; ++i) {
      const char* codeText = kxNextTokenOrNull(t);
      if (!codeText) break;  // never past the tokens
      int32_t code = kxTokenInt(codeText);
      if (!(flags & 1)) {
        const char* name = kxNextTokenOrNull(t);
        if (!name && code == 0) break;
        if (name) {
          colour = static_cast<int32_t>(kxColourValueOfName(name));
          uint16_t index = kxColourIndexOfName(name);
          colourIndex = static_cast<int16_t>(index > 264 ? 7 : index);
        }
      }
      const char* sym = kxNextTokenOrNull(t);
      if (!sym && code == 0) break;
      int32_t symbol = sym && std::isalpha(static_cast<unsigned char>(sym[0]))
                           ? kxLookupSymbolName(sym)
                           : kxTokenInt(sym);
      if (code < 0 || code >= kxCCodeStyleTable::kCodes) continue;
      table->Set({static_cast<int16_t>(symbol), colour, colourIndex}, code);
      stored = true;
    }
  }
  if (stored) table->Compact();
  return stored;
}

kxCCodeStyleTable* kxCodeStyleAlloc() { return new (std::nothrow) kxCCodeStyleTable(); }
void kxCodeStyleFree(kxCCodeStyleTable* table) { delete table; }
const char* kxCodeStyleKeyName(ConfigFile*, const char*, const char* name) { return name; }

// ---- message hook ----

namespace {
std::mutex g_hookLock;
kxMessageHook g_hook = nullptr;
void* g_hookContext = nullptr;
}  // namespace

void kxSetMessageHook(kxMessageHook hook, void* context) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_hook = hook;
  g_hookContext = context;
}

void kxClearMessageHook() { kxSetMessageHook(nullptr, nullptr); }

bool kxPostMessageText(const char* text) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  if (!g_hook) return false;
  g_hook(text ? text : "", g_hookContext);
  return true;
}

bool kxPostMessage(const char* format, ...) {
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    if (!g_hook) return false;
  }
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);  // cut to the buffer
  va_end(args);
  return kxPostMessageText(buffer);
}

namespace {

// The built-in state abbreviations, ids 1 to 74: ids 1 to 56 are the
// numeric state codes of FIPS 5-2 (codes it leaves unassigned stay empty),
// then territories and European countries.
const char* const kBuiltInAbbreviations[kxBuiltInAbbreviationCount] = {
    "AL",  "AK",  "",   "AZ", "AR", "CA",  "",   "CO",  "CT", "DE", "DC",  "FL", "GA", "",   "HI",
    "ID",  "IL",  "IN", "IA", "KS", "KY",  "LA", "ME",  "MD", "MA", "MI",  "MN", "MS", "MO", "MT",
    "NE",  "NV",  "NH", "NJ", "NM", "NY",  "NC", "ND",  "OH", "OK", "OR",  "PA", "",   "RI", "SC",
    "SD",  "TN",  "TX", "UT", "VT", "VA",  "",   "WA",  "WV", "WI", "WY",  "",   "",   "",   "AS",
    "AUT", "BEL", "SZ", "UK", "IR", "FRA", "GM", "ITA", "SP", "PO", "LUX", "NL", "SW", "DNK"};

// A configured list holding this run stands for the built-in table.
const char* const kUsRun = "CO CT DE DC FL GA HI";

}  // namespace

const char* const* kxBuiltInAbbreviations() { return kBuiltInAbbreviations; }

bool kxHoldsBuiltInAbbreviationRun(const char* text) {
  return text != nullptr && std::strstr(text, kUsRun) != nullptr;
}

kxAbbreviationList* kxAbbreviationListCreate(const char* text, int32_t first, int32_t last) {
  auto* list = new (std::nothrow) kxAbbreviationList;
  if (!list) return nullptr;
  // A huge range from a damaged configuration must not allocate gigabytes:
  // it counts as no range.
  const int64_t span = int64_t{last} - int64_t{first} + 1;
  if (!text || !*text || std::strstr(text, kUsRun) || span <= 0 || span > 0xFFFF) {
    list->first = 1;
    list->names.assign(std::begin(kBuiltInAbbreviations), std::end(kBuiltInAbbreviations));
    list->builtIn = true;
    return list;
  }
  list->first = first;
  std::string copy = text;
  kxCTokenizer t(copy.data());
  for (int32_t id = first; id <= last; ++id) {
    const char* tok = kxNextTokenOrNull(t);
    list->names.emplace_back(tok && tok[0] != '"' ? tok : "");
  }
  return list;
}
