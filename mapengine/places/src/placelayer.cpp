// Place layer groups: parsing of the groups line and the category
// distribution, and the lookups by category code. Map configuration is
// outside input: counts and codes are range-checked before they index.
#include "kx/places/placelayer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "kx/names/affixes.h"

namespace {

// Tokens split at blanks and commas; "(" and ")" are tokens of their own.
class Tokens {
 public:
  explicit Tokens(const char* text) : m_p(text ? text : "") {}
  bool Next(std::string* out) {
    while (*m_p == ' ' || *m_p == '\t' || *m_p == ',' || *m_p == '\r' || *m_p == '\n') ++m_p;
    if (!*m_p) return false;
    if (*m_p == '(' || *m_p == ')') {
      out->assign(m_p, 1);
      ++m_p;
      return true;
    }
    const char* s = m_p;
    while (*m_p && !std::strchr(" \t,\r\n()", *m_p)) ++m_p;
    out->assign(s, m_p);
    return true;
  }

 private:
  const char* m_p;
};

bool ToInt(const std::string& t, int64_t* out) {
  if (t.empty()) return false;
  char* end = nullptr;
  int64_t v = std::strtoll(t.c_str(), &end, 10);
  if (*end) return false;
  *out = v;
  return true;
}

}  // namespace

void kxCPlaceLayerGroup::Clear() {
  m_kindClasses.clear();
  m_members.clear();
  m_pairs.clear();
  m_map.clear();
  m_hasMap = false;
  affixes = nullptr;
  m_ownAffixes.reset();
  m_fields.clear();
  addressInfo = properlySorted = noNames = 0;
}

bool kxCPlaceLayerGroup::ParseGroupsLine(const char* line, uint8_t* used,
                                         kxPlaceLayerEntry_t* layers, uint16_t layerCount,
                                         int16_t groupNumber, uint16_t layerOffset,
                                         bool keepPrefix) {
  Clear();
  Tokens tk(line);
  std::string t;
  int64_t n = 0;
  if (!tk.Next(&t) || !ToInt(t, &n) || n < 0) return false;
  std::string nm;
  tk.Next(&nm);
  if (nm.empty()) nm = "not_defined";
  if (layerId != 0 && !keepPrefix) {
    size_t us = nm.find('_');
    if (us != std::string::npos) {
      bool digits = true;
      for (size_t i = 0; i < us; ++i) digits = digits && std::isdigit(static_cast<uint8_t>(nm[i]));
      if (digits) nm = nm.substr(us + 1);
    }
  }
  name = nm;
  if (n > layerCount) return false;
  std::vector<kxPlaceCodePair_t> pairs;
  for (int64_t i = 0; i < n; ++i) {
    int64_t e = 0;
    if (!tk.Next(&t) || !ToInt(t, &e) || e < 0 || e >= layerCount || (used && used[e])) {
      Clear();
      return false;
    }
    if (used) used[e] = 1;
    m_kindClasses.push_back(layers[e].kind);
    m_members.push_back(static_cast<int16_t>(e));
    if (i == 0) {
      layerKey = layers[e].key;
    } else if (layers[e].key != layerKey) {
      Clear();
      return false;
    }
    if (!tk.Next(&t) || t != "(") {
      Clear();
      return false;
    }
    while (true) {
      if (!tk.Next(&t)) {
        Clear();
        return false;
      }
      if (t == ")") break;
      int64_t v = 0;
      // The pair count is kept in full (no 8-bit wrap at 256).
      if (!ToInt(t, &v) || v < 0 || v > 0xFFFF || pairs.size() >= kMaxCodePairs) {
        Clear();
        return false;
      }
      pairs.push_back({static_cast<int16_t>(i), static_cast<uint16_t>(v), -1, 0});
    }
    layers[e].group = groupNumber;
  }
  m_pairs = pairs;
  for (int16_t& m : m_members) m = static_cast<int16_t>(m + layerOffset);
  return true;
}

bool kxCPlaceLayerGroup::ParseCategoryDistribution(const char* value) {
  m_hasMap = true;
  m_map.clear();
  Tokens tk(value);
  std::string t;
  if (!tk.Next(&t)) return true;  // empty: a map of count 0
  int64_t m = 0;
  if (!ToInt(t, &m) || m < 0 || m > 0xFFFF) return false;
  m_map.assign(static_cast<size_t>(m), -1);
  int64_t lastMember = -1;
  while (tk.Next(&t)) {
    int64_t k = 0;
    if (!ToInt(t, &k) || k < 0 || k >= static_cast<int64_t>(m_members.size())) return false;
    if (!tk.Next(&t) || t != "(") return false;
    lastMember = k;
    while (tk.Next(&t) && t != ")") {
      int64_t c = 0;
      // Codes outside 1..M (and -1) are refused, never used as an index.
      if (!ToInt(t, &c) || c < 1 || c > m) return false;
      if (m_map[static_cast<size_t>(c - 1)] != -1) return false;
      m_map[static_cast<size_t>(c - 1)] = static_cast<int16_t>(k);
    }
  }
  for (int16_t e : m_map) {
    if (e == -1) return false;
  }
  return lastMember == static_cast<int64_t>(m_members.size()) - 1;
}

void kxCPlaceLayerGroup::SizeCategoryMap(uint16_t n) {
  if (m_hasMap && m_map.empty()) m_map.assign(n, -1);
}

int16_t kxCPlaceLayerGroup::Element(const std::vector<int16_t>& v, uint8_t code) const {
  if (v.empty()) return -1;
  size_t m = 0;
  if (m_hasMap) {
    if (code != 0 && code <= m_map.size()) {
      int16_t e = m_map[code - 1];
      // An unassigned code (or a member beyond the list) answers element 0.
      m = e >= 0 && static_cast<size_t>(e) < v.size() ? static_cast<size_t>(e) : 0;
    }
  } else if (code < m_pairs.size()) {
    int16_t e = m_pairs[code].member;
    m = e >= 0 && static_cast<size_t>(e) < v.size() ? static_cast<size_t>(e) : 0;
  }
  return v[m];
}

namespace {

std::mutex g_registryLock;
std::vector<std::string>& FieldNames() {
  static std::vector<std::string> names;
  return names;
}
std::map<int16_t, std::vector<kxLayerSymbol_t>>& SymbolTables() {
  static std::map<int16_t, std::vector<kxLayerSymbol_t>> tables;
  return tables;
}
bool SymbolBefore(const kxLayerSymbol_t& a, const kxLayerSymbol_t& b) {
  return a.layerClass != b.layerClass ? a.layerClass < b.layerClass : a.value < b.value;
}

}  // namespace

uint16_t kxPlaceFieldNames::Add(const char* name) {
  std::lock_guard<std::mutex> hold(g_registryLock);
  std::vector<std::string>& names = FieldNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<uint16_t>(i);
  }
  names.emplace_back(name);
  return static_cast<uint16_t>(names.size() - 1);
}

int32_t kxPlaceFieldNames::Find(const char* name) {
  std::lock_guard<std::mutex> hold(g_registryLock);
  const std::vector<std::string>& names = FieldNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void kxPlaceFieldNames::Clear() {
  std::lock_guard<std::mutex> hold(g_registryLock);
  FieldNames().clear();
}

void kxLayerSymbolTables::Set(int16_t layerId, std::vector<kxLayerSymbol_t> entries) {
  std::sort(entries.begin(), entries.end(), SymbolBefore);
  std::lock_guard<std::mutex> hold(g_registryLock);
  SymbolTables()[layerId] = std::move(entries);
}

int32_t kxLayerSymbolTables::Find(int16_t layerId, uint8_t layerClass, uint16_t value,
                                  uint32_t* data) {
  std::lock_guard<std::mutex> hold(g_registryLock);
  auto it = SymbolTables().find(layerId);
  if (it == SymbolTables().end() || it->second.empty()) return -1;
  const std::vector<kxLayerSymbol_t>& t = it->second;
  kxLayerSymbol_t key;
  key.layerClass = layerClass;
  key.value = value;
  auto at = std::lower_bound(t.begin(), t.end(), key, SymbolBefore);
  if (at == t.end() || at->layerClass != layerClass || at->value != value) return -1;
  if (data) *data = at->data;
  return static_cast<int32_t>(at - t.begin());
}

void kxLayerSymbolTables::Clear() {
  std::lock_guard<std::mutex> hold(g_registryLock);
  SymbolTables().clear();
}

bool kxCPlaceLayerGroup::ParseFieldList(const char* value) {
  m_fields.clear();
  Tokens tk(value);
  std::string t;
  int64_t n = 0;
  if (!tk.Next(&t) || !ToInt(t, &n) || n < 0 || n > 0xFFFF) return false;
  std::vector<uint16_t> fields;
  for (int64_t i = 0; i < n; ++i) {
    // "!name!": the name may hold blanks, so it is cut from the marks.
    if (!tk.Next(&t) || t.size() < 2 || t.front() != '!') return false;
    std::string name = t.substr(1);
    while (name.empty() || name.back() != '!') {
      std::string more;
      if (!tk.Next(&more)) return false;
      name += " " + more;
    }
    name.pop_back();
    if (name.size() > 149) return false;
    int32_t index = kxPlaceFieldNames::Find(name.c_str());
    if (index < 0) return false;
    fields.push_back(static_cast<uint16_t>(index));
  }
  m_fields = std::move(fields);
  return true;
}

bool kxCPlaceLayerGroup::SetAffixes(const char* words, const char* abbreviations, int32_t which,
                                    bool useCache, const char* cacheKey) {
  if (which < 0 || which > 2) return false;
  if (!m_ownAffixes) {
    m_ownAffixes = std::make_shared<kxCNameAffixes>();
    affixes = m_ownAffixes.get();
  }
  if (!m_ownAffixes->SetList(which, words, abbreviations, collationKind, useCache, cacheKey)) {
    m_ownAffixes.reset();
    affixes = nullptr;
    return false;
  }
  return true;
}

void kxCPlaceLayerGroup::ResolveSymbols() {
  for (kxPlaceCodePair_t& p : m_pairs) {
    p.symbol = -1;
    p.symbolData = 0;
    const size_t m = static_cast<size_t>(p.member);
    const uint8_t layerClass =
        m < m_kindClasses.size() ? static_cast<uint8_t>(m_kindClasses[m]) : 0;
    uint32_t data = 0;
    int32_t at = kxLayerSymbolTables::Find(layerId, layerClass, p.value, &data);
    if (at >= 0) {
      p.symbol = static_cast<int16_t>(at);
      p.symbolData = data;
    }
  }
}
