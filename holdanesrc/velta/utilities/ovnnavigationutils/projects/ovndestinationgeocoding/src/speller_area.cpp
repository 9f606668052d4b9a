// The speller's multi-word modes: names of one area typed with or without a
// leading prefix word (mode 8) and the cross roads of a street (mode 10).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "geocoding/crossroads.h"
#include "geocoding/speller.h"
#include "kx/tarray.h"

namespace {

template <size_t N>
void CopyCut(char (&out)[N], const char* text) {
  const size_t n = std::min(std::strlen(text), N - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

template <size_t N>
void CopyCut(char (&out)[N], const std::string& text) {
  CopyCut(out, text.c_str());
}

struct LocalResult {
  uint8_t chars[256] = {};
  ovnSpellResult_t r;
  LocalResult() {
    r.m_pChars = chars;
    r.m_bFromIndex = 0;
  }
};

bool EndsWith(const char* text, char c) {
  const size_t n = std::strlen(text);
  return n != 0 && text[n - 1] == c;
}

bool HasCharAfterLastSpace(const char* text) {
  const char* s = std::strrchr(text, ' ');
  return s != nullptr && s[1] != 0;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void ovnCSpeller::ClearLists() {
  m_ListA.clear();
  m_ListB.clear();
  m_ListC.clear();
  m_ListD.clear();
  m_bHaveA = m_bHaveB = m_bHaveC = m_bHaveD = false;
}

void ovnCSpeller::FetchList(NameList* list, const char parts[KX_NAME_PARTS][KX_TEXT_SIZE],
                            int32_t flags, int32_t part) {
  list->clear();
  kxCDbNameBrowser* browser = m_pWordSearch ? m_pWordSearch->GetNameBrowser() : nullptr;
  const int32_t key[2] = {m_nKey, -1};
  if (browser == nullptr || browser->BeginInArea(key, parts, flags) != 0) return;
  int32_t ids[2];
  char raw[KX_TEXT_SIZE];
  char split[KX_NAME_PARTS][KX_TEXT_SIZE];
  // Collected on the engine's pool first, then moved into the list.
  kxPoolPtrArray names(10);
  bool ok = true;
  while (ok && browser->Next(1, ids, raw) == 0) {
    raw[KX_TEXT_SIZE - 1] = 0;
    ovnSplitRawName(raw, split);
    auto* name = static_cast<char*>(kxPoolAlloc(OVN_SPELL_TEXT_SIZE));
    ok = name != nullptr;
    if (!ok) break;
    std::strncpy(name, split[part], OVN_SPELL_TEXT_SIZE - 1);
    name[OVN_SPELL_TEXT_SIZE - 1] = 0;
    ok = names.Add(name);
    if (!ok) kxPoolFree(name);
  }
  list->reserve(static_cast<size_t>(names.GetCount()));
  for (int32_t i = 0; i < names.GetCount(); ++i) {
    auto* name = static_cast<char*>(names[i]);
    list->push_back(name);
    kxPoolFree(name);
  }
  names.Clear();
}

int32_t ovnCSpeller::ListChars(const char* text, const NameList& list, ovnSpellResult_t* r) const {
  std::vector<const char*> names;
  names.reserve(list.size());
  for (const std::string& s : list) names.push_back(s.c_str());
  return ListNextChars(text, names.data(), 0, static_cast<int32_t>(names.size()), r);
}

void ovnCSpeller::IndexStep(const char* text, ovnSpellResult_t* r) {
  LocalResult own;
  own.r.m_bFromIndex = 1;
  Mode7(text, &own.r, true);
  if (own.r.m_nCount > 0 && own.r.m_bFromIndex == 1) {
    CopyCut(m_szLastKeyed, text);
    m_bIndexComplete = true;
  }
  Merge(r, own.r);
}

void ovnCSpeller::RootReset() {
  m_szLastKeyed[0] = 0;
  uint8_t flags[256];
  m_pFile->NextCharsForKey("", m_nKey, flags);
}

void ovnCSpeller::Mode8(const char* text, ovnSpellResult_t* r) {
  m_bIndexComplete = false;
  if (std::strchr(text, ' ') == nullptr) {
    SingleWord(text, r);
    CopyCut(m_szLastText, text);
    CopyCut(m_szLastExpanded, text);
  } else {
    const size_t t = std::strlen(text), d = std::strlen(m_szLastText);
    if ((t < d && EndsWith(m_szLastText, ' ')) || EndsWith(text, ' ')) ClearLists();
    FirstWord(text, r);
    if (m_bIndexComplete) {
      ClearLists();
    } else {
      LastWord(text, r);
      if (m_bIndexComplete) ClearLists();
    }
  }
  LocalResult prefixes;
  ListNextChars(text, m_PrefixPtrs.data(), 0, GetPrefixWordCount(), &prefixes.r);
  Merge(r, prefixes.r);
  r->m_bFromIndex = m_bIndexComplete ? 1 : 0;
}

void ovnCSpeller::SingleWord(const char* word, ovnSpellResult_t* r) {
  r->m_nCount = 0;
  if (m_szLastText[0] != 0 && EndsWith(m_szLastText, ' ')) {
    CopyCut(m_szLastText, std::string(word) + " ");
  }
  const size_t w = std::strlen(word), d = std::strlen(m_szLastText), k = std::strlen(m_szLastKeyed);
  bool tried = false;
  if (w == 0 || k > w) {
    tried = true;
  } else if (w >= d) {
    tried = w <= k + 1;
  } else if (k == 0 ||
             (k == w && SameUnderCollation(m_szLastKeyed, word, static_cast<int32_t>(w)))) {
    tried = true;
    RootReset();
  }
  if (tried) IndexStep(word, r);
  LocalResult r1, r2;
  if (!m_bIndexComplete) {
    char parts[KX_NAME_PARTS][KX_TEXT_SIZE] = {};
    CopyCut(parts[3], word);
    FetchList(&m_ListC, parts, 0, 3);
    m_bHaveC = true;
    ListChars(word, m_ListC, &r2.r);
    const int32_t exact =
        ListNextChars(word, m_PrefixPtrs.data(), m_nSplitIndex, GetPrefixWordCount(), &r1.r);
    if (exact >= 0 || r1.r.m_nCount > 0) AddSpace(&r1.r);
  } else if (w > 0 && m_pPrefixTable != nullptr) {
    for (int32_t i = 0; i < m_nSplitIndex && i < GetPrefixWordCount(); ++i) {
      const char* p = m_PrefixPtrs[i];
      if (std::strlen(p) < w || !SameUnderCollation(p, word, static_cast<int32_t>(w))) continue;
      bool follow = p[w] == 0;
      const uint8_t next = static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(p[w])));
      for (int32_t c = 0; !follow && c < r->m_nCount; ++c) follow = r->m_pChars[c] == next;
      if (!follow) continue;
      LocalResult tmp;
      for (int32_t j = m_nSplitIndex; j < GetPrefixWordCount(); ++j) {
        if (kxWordTableMainIndex(*m_pPrefixTable, j) != i) continue;
        const char* alt = m_PrefixPtrs[j];
        if (std::strlen(alt) <= w) continue;
        ++tmp.r.m_nMatches;
        if (tmp.r.m_nCount < 255) tmp.r.m_pChars[tmp.r.m_nCount++] = static_cast<uint8_t>(alt[w]);
      }
      Merge(r, tmp.r);
    }
  }
  Merge(r, r1.r);
  Merge(r, r2.r);
  if (r->m_nCount == 0) AddSpace(r);
}

void ovnCSpeller::FirstWord(const char* text, ovnSpellResult_t* r) {
  const char* space = std::strchr(text, ' ');
  const std::string first(text, static_cast<size_t>(space - text));
  LocalResult tmp;
  const int32_t a =
      ListNextChars(first.c_str(), m_PrefixPtrs.data(), 0, GetPrefixWordCount(), &tmp.r);
  const int32_t m =
      a >= 0 && m_pPrefixTable != nullptr ? kxWordTableMainIndex(*m_pPrefixTable, a) : -1;
  if (m < 0 || m >= GetPrefixWordCount()) {
    m_szLastExpanded[0] = 0;
    return;
  }
  const std::string main = Upper(m_PrefixPtrs[m]);
  const std::string expanded = (main + space).substr(0, OVN_SPELL_TEXT_SIZE - 1);
  if (space[1] == 0 && m != a &&
      SameUnderCollation(m_PrefixPtrs[a], m_szLastExpanded,
                         static_cast<int32_t>(std::strlen(m_szLastExpanded)))) {
    CopyCut(m_szLastExpanded, main);
    RootReset();
  }
  const size_t x = expanded.size(), e = std::strlen(m_szLastExpanded);
  const size_t k = std::strlen(m_szLastKeyed);
  const bool keyedWasEmpty = k == 0;
  LocalResult own;
  if (x < e) {
    m_ListA.clear();
    m_ListB.clear();
    m_bHaveA = m_bHaveB = false;
    if (k == x) {
      RootReset();
      IndexStep(expanded.c_str(), &own.r);
    } else if (x < k) {
      IndexStep(expanded.c_str(), &own.r);
    }
  } else if (k == 0 || x == k + 1) {
    IndexStep(expanded.c_str(), &own.r);
  }
  CopyCut(m_szLastExpanded, expanded);
  if (!m_bIndexComplete && keyedWasEmpty) RootReset();
  LocalResult r3, r4;
  if (!m_bIndexComplete) {
    const char* base = space + 1;
    if (!m_bHaveA) {
      char parts[KX_NAME_PARTS][KX_TEXT_SIZE] = {};
      CopyCut(parts[0], main);
      CopyCut(parts[3], base);
      FetchList(&m_ListA, parts, 1024, 3);
      m_bHaveA = true;
    }
    if (ListChars(base, m_ListA, &r3.r) >= 0 && HasCharAfterLastSpace(text)) AddSpace(&r3.r);
    const char* last = std::strrchr(text, ' ');
    if (last != space) {
      if (m_bHaveB) {
        ListChars(last + 1, m_ListB, &r4.r);
      } else {
        // X's second word and its last word.
        const size_t s1 = expanded.find(' ');
        const size_t s2 = expanded.find(' ', s1 + 1);
        char parts[KX_NAME_PARTS][KX_TEXT_SIZE] = {};
        CopyCut(parts[0], main);
        CopyCut(parts[3], expanded.substr(s1 + 1, s2 - s1 - 1));
        CopyCut(parts[2], expanded.substr(expanded.rfind(' ') + 1));
        FetchList(&m_ListB, parts, 1280, 2);
        m_bHaveB = true;
        ListChars(last + 1, m_ListB, &r4.r);
      }
    }
  }
  Merge(r, own.r);
  Merge(r, r3.r);
  Merge(r, r4.r);
}

void ovnCSpeller::LastWord(const char* text, ovnSpellResult_t* r) {
  const size_t t = std::strlen(text), d = std::strlen(m_szLastText), k = std::strlen(m_szLastKeyed);
  LocalResult own;
  if (t < d && k == t) {
    RootReset();
    IndexStep(text, &own.r);
  } else if (t >= d && m_szLastExpanded[0] == 0 && t == k + 1) {
    IndexStep(text, &own.r);
  }
  CopyCut(m_szLastText, text);
  LocalResult r5, r6;
  if (!m_bIndexComplete) {
    if (!m_bHaveC) {
      char parts[KX_NAME_PARTS][KX_TEXT_SIZE] = {};
      CopyCut(parts[3], text);
      FetchList(&m_ListC, parts, 0, 3);
      m_bHaveC = true;
      ListChars(text, m_ListC, &r5.r);
    } else if (ListChars(text, m_ListC, &r5.r) >= 0 && HasCharAfterLastSpace(text)) {
      AddSpace(&r5.r);
    }
  }
  const char* last = std::strrchr(text, ' ');
  if (!m_bHaveD) {
    char parts[KX_NAME_PARTS][KX_TEXT_SIZE] = {};
    CopyCut(parts[3], std::string(text, static_cast<size_t>(last - text)));
    CopyCut(parts[2], last + 1);
    FetchList(&m_ListD, parts, 256, 2);
    m_bHaveD = true;
  }
  ListChars(last + 1, m_ListD, &r6.r);
  Merge(r, r5.r);
  Merge(r, r6.r);
  Merge(r, own.r);
}

void ovnCSpeller::CrossPrefixChars(const char* text, ovnSpellResult_t* r, bool* equals) const {
  *equals = false;
  const kxWordTable_t* words = m_pCrossList->GetWordTable();
  const kxICollation* collation = m_pCrossList->GetCollation();
  if (words == nullptr || collation == nullptr) return;
  const size_t n = std::strlen(text);
  for (const auto& pair : m_pCrossList->GetPrefixPairs()) {
    if (pair.first >= words->words.size()) continue;
    const std::string& w = words->words[pair.first];
    if (w.size() < n || collation->CompareN(w.c_str(), text, static_cast<int32_t>(n)) != 0)
      continue;
    if (w.size() == n) {
      *equals = true;
    } else {
      ++r->m_nMatches;
      AddChar(r, static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(w[n]))));
    }
  }
  if (*equals) ++r->m_nMatches;
}

void ovnCSpeller::Mode10(const char* text, ovnSpellResult_t* r) {
  r->m_bFromIndex = 0;
  if (m_pCrossList == nullptr) return;
  const kxICollation* collation = m_pCrossList->GetCollation();
  const kxWordTable_t* words = m_pCrossList->GetWordTable();
  if (collation == nullptr) return;
  const size_t t = std::strlen(text), p = std::strlen(m_szPrevious);
  m_bShorter = t < p;
  CopyCut(m_szCombined, text);
  const char* space = std::strchr(text, ' ');
  LocalResult prefixes;
  bool equals = false;
  if (space == nullptr) {
    if (m_bShorter && m_szPrevious[t] == ' ') {
      if (m_bFirstFixed) {
        m_pCrossList->ClearSecondStart();
        m_MatchedMain.clear();
        m_nSecondCursor = 0xFFFF;
      }
      m_bFirstFixed = false;
    } else if (!m_bShorter) {
      m_bFirstFixed = false;
    }
    CrossPrefixChars(text, &prefixes.r, &equals);
    if (equals) AddSpace(&prefixes.r);
  } else if (!m_bShorter && space[1] == 0 && words != nullptr) {
    const std::string first(text, static_cast<size_t>(space - text));
    for (const auto& pair : m_pCrossList->GetPrefixPairs()) {
      if (pair.first < words->words.size() && pair.second < words->words.size() &&
          collation->Compare(words->words[pair.first].c_str(), first.c_str()) == 0) {
        m_pCrossList->ClearSecondStart();
        m_bFirstFixed = true;
        m_nSecondCursor = 0xFFFF;
        m_MatchedMain = Upper(words->words[pair.second]);
        break;
      }
    }
  }
  if (m_bFirstFixed && space != nullptr) CopyCut(m_szCombined, m_MatchedMain + space);
  // Base names, in list order from the remembered cursor.
  LocalResult bases;
  bool exact = false;
  const uint16_t count = m_pCrossList->GetCount();
  if (count > 0) {
    uint16_t c = m_nFirstCursor == 0xFFFF ? 0 : std::min<uint16_t>(m_nFirstCursor, count - 1);
    if (m_bShorter) {
      while (c > 0 && collation->Compare(text, m_pCrossList->GetEntry(c)->m_szBaseName) <= 0) --c;
    }
    int32_t firstMatch = -1;
    uint16_t i = c;
    for (; i < count; ++i) {
      const char* base = m_pCrossList->GetEntry(i)->m_szBaseName;
      const int32_t cmp = std::strlen(base) < t
                              ? collation->Compare(base, text)
                              : collation->CompareN(base, text, static_cast<int32_t>(t));
      if (cmp == 0) {
        if (firstMatch < 0) firstMatch = i;
        const uint8_t ch = static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(base[t])));
        if (ch != 0) {
          ++bases.r.m_nMatches;
          AddChar(&bases.r, ch);
        } else {
          exact = true;
        }
      } else if (cmp > 0) {
        break;
      }
    }
    m_nFirstCursor =
        static_cast<uint16_t>(firstMatch >= 0 ? firstMatch : std::min<int32_t>(i, count - 1));
    m_pCrossList->SetFirstStart(m_nFirstCursor);
  }
  // Full names, in full-name order, with the combined text.
  const uint16_t ordered = m_pCrossList->GetOrderCount();
  if (ordered > 0) {
    const size_t n = std::strlen(m_szCombined);
    uint16_t c = m_nSecondCursor == 0xFFFF ? 0 : std::min<uint16_t>(m_nSecondCursor, ordered - 1);
    if (m_bShorter) {
      while (c > 0 &&
             collation->Compare(m_szCombined, m_pCrossList->GetOrdered(c)->m_szFullName) <= 0)
        --c;
    }
    int32_t firstMatch = -1;
    uint16_t i = c;
    for (; i < ordered; ++i) {
      const char* full = m_pCrossList->GetOrdered(i)->m_szFullName;
      const int32_t cmp = std::strlen(full) < n
                              ? collation->Compare(full, m_szCombined)
                              : collation->CompareN(full, m_szCombined, static_cast<int32_t>(n));
      if (cmp == 0) {
        if (firstMatch < 0) firstMatch = i;
        const uint8_t ch = static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(full[n])));
        if (ch != 0) {
          ++r->m_nMatches;
          AddChar(r, ch);
        } else {
          exact = true;
        }
      } else if (cmp > 0) {
        break;
      }
    }
    m_nSecondCursor =
        static_cast<uint16_t>(firstMatch >= 0 ? firstMatch : std::min<int32_t>(i, ordered - 1));
    m_pCrossList->SetSecondStart(m_nSecondCursor);
  }
  Merge(r, prefixes.r);
  Merge(r, bases.r);
  if (exact) ++r->m_nMatches;
  CopyCut(m_szPrevious, text);
  const char* mainWord = nullptr;
  std::string mainText;
  if (words != nullptr) {
    for (const auto& pair : m_pCrossList->GetPrefixPairs()) {
      if (pair.first < words->words.size() && pair.second < words->words.size() &&
          collation->Compare(words->words[pair.first].c_str(), text) == 0) {
        mainText = words->words[pair.second];
        mainWord = mainText.c_str();
        break;
      }
    }
  }
  m_pCrossList->SetPrefixes(text, m_szCombined, mainWord);
}
