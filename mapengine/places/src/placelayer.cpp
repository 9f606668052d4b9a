// Place layer groups: parsing of the groups line and the category
// distribution, and the lookups by category code. Map configuration is
// outside input: counts and codes are range-checked before they index.
#include "kx/places/placelayer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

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
