// Speller over place-name index files with the map engine's searches as
// fallback; see geocoding/speller.h.
#include "geocoding/speller.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "geocoding/crossroads.h"
#include "kx/imagepath.h"

namespace {

constexpr uint32_t kNoCollation = 0x80040003u;
constexpr uint32_t kNoKey = 0x80040004u;
constexpr uint32_t kNoFile = 0x80040007u;

void CopyCut(char* out, size_t size, const char* text) {
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

template <size_t N>
void CopyCut(char (&out)[N], const char* text) {
  CopyCut(out, N, text);
}

void ClearResult(ovnSpellResult_t* r, int32_t flag) {
  r->m_nCount = 0;
  r->m_bFromIndex = flag;
  r->m_nMatches = 0;
  if (r->m_pChars != nullptr) std::memset(r->m_pChars, 0, 256);
}

// A scratch result with its own buffer.
struct LocalResult {
  uint8_t chars[256] = {};
  ovnSpellResult_t r;
  LocalResult() {
    r.m_pChars = chars;
    r.m_bFromIndex = 0;
  }
};

}  // namespace

void ovnSplitRawName(const char* raw, char parts[KX_NAME_PARTS][KX_TEXT_SIZE]) {
  for (int i = 0; i < KX_NAME_PARTS; ++i) parts[i][0] = 0;
  if (raw == nullptr || static_cast<uint8_t>(raw[0]) == 0xA0) return;
  std::string head, front, prefix, suffix, type;
  std::string* into = &head;
  for (const char* p = raw; *p != 0; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c < 0x20) {
      into = c == 0x10   ? &prefix
             : c == 0x11 ? &suffix
             : c == 0x09 ? &type
             : c == 0x03 ? &front
                         : nullptr;
      continue;
    }
    if (into != nullptr) into->push_back(static_cast<char>(c));
  }
  const std::string base = front + head;
  CopyCut(parts[0], KX_TEXT_SIZE, prefix.c_str());
  CopyCut(parts[1], KX_TEXT_SIZE, suffix.c_str());
  CopyCut(parts[2], KX_TEXT_SIZE, type.c_str());
  CopyCut(parts[3], KX_TEXT_SIZE, base.c_str());
}

ovnCSpeller::ovnCSpeller() : m_pFile(std::make_unique<ovnCNLTFile>()) {}

ovnCSpeller::~ovnCSpeller() = default;

bool ovnCSpeller::LoadRegion(kxCDbDatabase* database) {
  m_pCollation = nullptr;
  m_pPrefixTable = m_pSuffixTable = nullptr;
  m_PrefixPtrs.clear();
  m_SuffixPtrs.clear();
  m_nSplitIndex = 0;
  kxIPlaceNameFactory* names = kxPlaceNames(m_pHandle);
  kxDatabaseInfo_t info;
  if (names == nullptr || database == nullptr || !names->DescribeDatabase(database, &info))
    return false;
  m_pCollation = info.collation;
  m_pPrefixTable = info.prefixWords;
  m_pSuffixTable = info.suffixWords;
  if (m_pPrefixTable != nullptr) {
    for (const std::string& w : m_pPrefixTable->words) m_PrefixPtrs.push_back(w.c_str());
    m_nSplitIndex = m_pPrefixTable->splitIndex;
  }
  if (m_pSuffixTable != nullptr)
    for (const std::string& w : m_pSuffixTable->words) m_SuffixPtrs.push_back(w.c_str());
  m_ImagePath = info.regionCode.size() >= 2 ? info.imagePath : std::string();
  m_Region = info.regionCode.substr(0, 2);
  return m_pCollation != nullptr;
}

bool ovnCSpeller::BuildFileName(int32_t mode) {
  const std::string& image = m_ImagePath;
  m_szPath.clear();
  std::string name;
  switch (mode) {
    case 1:
    case 4: name = m_Region + "_map.nlt"; break;
    case 5: name = "00_poi.nlt"; break;
    case 7: name = m_Region + "_strpl.nlt"; break;
    case 8: name = m_Region + "_fsnic.nlt"; break;
    default: return false;
  }
  if (image.empty()) return false;
  char path[kxInImagePathSize];
  if (!ImagePath::Build(image.c_str(), name.c_str(), path)) return false;
  m_szPath = path;
  return true;
}

uint32_t ovnCSpeller::Open(int32_t mode, kxCDbHandle* handle, int32_t key,
                           kxCDbDatabase* database) {
  m_nMode = 0;
  m_pHandle = handle;
  m_bPlaceFile = false;
  m_szLastIndex[0] = 0;
  m_bLastFromIndex = 1;
  if (!LoadRegion(database)) return kNoCollation;
  m_pWordSearch.reset();
  m_pGroupSearch.reset();
  kxIPlaceNameFactory* names = kxPlaceNames(handle);
  switch (mode) {
    case 1:
    case 4:
    case 5: {
      BuildFileName(mode);
      if (m_szPath.empty() || m_pFile->Open(m_szPath.c_str(), 1) != 3) return kNoFile;
      if (mode == 5) {
        m_pGroupSearch.reset(kxNewGroupSearch(handle, database));
      } else if (names != nullptr) {
        m_pWordSearch.reset(names->NewWordSearch(database));
      }
      m_nMode = mode;
      return 0;
    }
    case 7:
    case 8: {
      if (key == -1) return kNoKey;
      m_nKey = key;
      BuildFileName(mode);
      const int32_t rc = m_szPath.empty() ? 0 : m_pFile->OpenWithIndex(m_szPath.c_str(), 1);
      if (rc == 3 && names != nullptr) m_pWordSearch.reset(names->NewWordSearch(database));
      if (mode == 8) {
        ClearLists();
        m_szLastText[0] = m_szLastExpanded[0] = m_szLastKeyed[0] = 0;
      }
      if (rc == 3) {
        m_nMode = mode;
        return 0;
      }
      return rc == 1 || rc == 2 ? 0 : kNoFile;
    }
    default: return kNoFile;
  }
}

uint32_t ovnCSpeller::OpenPlaceFile(int32_t mode, kxCDbHandle* handle, kxCDbMapImage* image) {
  m_nMode = 0;
  m_pHandle = handle;
  kxIPlaceNameFactory* names = kxPlaceNames(handle);
  kxDatabaseInfo_t info;
  if (image == nullptr || names == nullptr || !names->DescribeImage(image, &info) ||
      info.imagePath.size() < 5)
    return kNoKey;
  if (!LoadRegion(names->FirstDatabase(image))) return kNoCollation;
  if (mode != 1) return kNoFile;
  char path[kxInImagePathSize];
  if (!ImagePath::Build(info.imagePath.c_str(), "gplace.nlt", path)) return kNoFile;
  m_szPath = path;
  if (m_pFile->Open(path, 1) != 3) return kNoFile;
  m_pWordSearch.reset();
  m_pGroupSearch.reset();
  m_pImageIndex.reset(names->NewImageNameIndex(image));
  m_bPlaceFile = true;
  m_szLastIndex[0] = 0;
  m_bLastFromIndex = 1;
  m_nMode = 1;
  return 0;
}

uint32_t ovnCSpeller::BindCrossStreets(ovnCCrossRoadList* list) {
  if (list == nullptr) return kNoCollation;
  m_pCrossList = list;
  m_nMode = 10;
  m_szPrevious[0] = 0;
  m_nFirstCursor = 0xFFFF;
  m_nSecondCursor = 0xFFFF;
  m_bFirstFixed = false;
  m_MatchedMain.clear();
  if (list->GetCollation() == nullptr) return kNoCollation;
  return 0;
}

void ovnCSpeller::AddChar(ovnSpellResult_t* r, uint8_t ch) {
  if (r->m_pChars == nullptr || ch == 0) return;
  for (int32_t i = 0; i < r->m_nCount; ++i)
    if (r->m_pChars[i] == ch) return;
  if (r->m_nCount < 255) r->m_pChars[r->m_nCount++] = ch;
}

void ovnCSpeller::Merge(ovnSpellResult_t* target, const ovnSpellResult_t& source) {
  for (int32_t i = 0; i < source.m_nCount; ++i) AddChar(target, source.m_pChars[i]);
  target->m_nMatches = std::max(target->m_nMatches, source.m_nMatches);
}

uint8_t ovnCSpeller::Fold(uint8_t ch) const {
  if (m_pCollation != nullptr) return m_pCollation->MapChar(ch);
  return static_cast<uint8_t>(std::toupper(ch));
}

bool ovnCSpeller::SameUnderCollation(const char* a, const char* b, int32_t n) const {
  if (m_pCollation != nullptr) return m_pCollation->CompareN(a, b, n) == 0;
  return std::strncmp(a, b, static_cast<size_t>(n)) == 0;
}

int32_t ovnCSpeller::ListNextChars(const char* text, const char* const* names, int32_t first,
                                   int32_t count, ovnSpellResult_t* r) const {
  ClearResult(r, 0);
  const size_t n = std::strlen(text);
  int32_t exact = -1;
  for (int32_t i = std::max(first, 0); i < count; ++i) {
    const char* name = names[i];
    if (name == nullptr || std::strlen(name) < n) continue;
    if (!SameUnderCollation(name, text, static_cast<int32_t>(n))) continue;
    const uint8_t ch = Fold(static_cast<uint8_t>(name[n]));
    if (ch != 0) {
      ++r->m_nMatches;
      AddChar(r, ch);
    } else {
      exact = i;
    }
  }
  if (exact >= 0) ++r->m_nMatches;
  return exact;
}

int32_t ovnCSpeller::FindPrefixIndex(const char* text) {
  if (m_pPrefixTable == nullptr || text == nullptr) return -1;
  LocalResult tmp;
  const int32_t a = ListNextChars(text, m_PrefixPtrs.data(), 0, GetPrefixWordCount(), &tmp.r);
  return a < 0 ? -1 : kxWordTableMainIndex(*m_pPrefixTable, a);
}

bool ovnCSpeller::CanUseIndex(const char* text) const {
  const size_t t = std::strlen(text), l = std::strlen(m_szLastIndex);
  if (m_bLastFromIndex == 0 && t > l) return false;
  return std::strncmp(text, m_szLastIndex, std::min(t, l)) == 0;
}

void ovnCSpeller::FromFlags(const uint8_t* flags, const char* text, ovnSpellResult_t* r) {
  for (int32_t c = 0; c < 256; ++c)
    if (flags[c] != 0) AddChar(r, static_cast<uint8_t>(c));
  r->m_nMatches = m_pFile->GetNameCount();
  CopyCut(m_szLastIndex, text);
}

void ovnCSpeller::Contribute(const char* name, size_t at, ovnSpellResult_t* r, bool* exact) const {
  if (std::strlen(name) < at) return;
  const uint8_t ch = Fold(static_cast<uint8_t>(name[at]));
  if (ch != 0) {
    ++r->m_nMatches;
    AddChar(r, ch);
  } else {
    *exact = true;
  }
}

void ovnCSpeller::HyphenRule(ovnSpellResult_t* r) const {
  bool hyphen = false;
  for (int32_t i = 0; i < r->m_nCount; ++i) hyphen |= r->m_pChars[i] == '-';
  if (hyphen) AddChar(r, Fold('-'));
}

void ovnCSpeller::Mode1(const char* text, ovnSpellResult_t* r) {
  uint8_t flags[256];
  if (CanUseIndex(text) && m_pFile->NextCharsType1(text, flags) == 1) {
    FromFlags(flags, text, r);
    return;
  }
  if (text[0] == 0) return;
  kxCDbNameIndex* index = m_bPlaceFile    ? m_pImageIndex.get()
                          : m_pWordSearch ? m_pWordSearch->GetNameIndex()
                                          : nullptr;
  r->m_bFromIndex = 0;
  if (index == nullptr || index->Begin(text, 0) != 0) return;
  const size_t n = std::strlen(text);
  bool exact = false;
  int32_t road = -1, area = -1;
  char name[KX_TEXT_SIZE];
  while (index->Next(1, &road, &area) == 0) {
    name[0] = 0;
    if (index->GetFullName(-1, name) != 0) continue;
    name[KX_TEXT_SIZE - 1] = 0;
    Contribute(name, n, r, &exact);
  }
  if (exact) ++r->m_nMatches;
}

void ovnCSpeller::Mode4(const char* text, ovnSpellResult_t* r) {
  uint8_t flags[256];
  if (CanUseIndex(text) && m_pFile->NextCharsType2(text, flags) == 1) {
    FromFlags(flags, text, r);
    return;
  }
  if (text[0] == 0) return;
  r->m_bFromIndex = 0;
  if (!m_pWordSearch) return;
  const int32_t position = m_pWordSearch->Find(text, 0);
  if (position < 0 || m_pWordSearch->Begin(1, position, 8, 0, text, -1) != 0) return;
  const size_t n = std::strlen(text);
  bool exact = false;
  kxWordResult_t result;
  char raw[KX_TEXT_SIZE];
  char parts[KX_NAME_PARTS][KX_TEXT_SIZE];
  while (m_pWordSearch->Next(1, &result) == 0) {
    raw[0] = 0;
    if (m_pWordSearch->GetRawName(result.rawName, raw) != 0) continue;
    raw[KX_TEXT_SIZE - 1] = 0;
    ovnSplitRawName(raw, parts);
    Contribute(parts[3], n, r, &exact);
  }
  if (exact) ++r->m_nMatches;
}

void ovnCSpeller::Mode7(const char* text, ovnSpellResult_t* r, bool forced) {
  uint8_t flags[256];
  if (forced || CanUseIndex(text)) {
    if (m_pFile->NextCharsForKey(text, m_nKey, flags) == 1) {
      FromFlags(flags, text, r);
      return;
    }
    if (forced) return;
  }
  if (text[0] == 0) return;
  r->m_bFromIndex = 0;
  kxCDbNameBrowser* browser = m_pWordSearch ? m_pWordSearch->GetNameBrowser() : nullptr;
  const int32_t key[2] = {m_nKey, -1};
  if (browser == nullptr || browser->BeginText(key, text) != 0) return;
  const size_t n = std::strlen(text);
  bool exact = false;
  int32_t ids[2];
  char raw[KX_TEXT_SIZE], previous[KX_TEXT_SIZE] = {};
  bool first = true;
  while (browser->Next(1, ids, raw) == 0) {
    raw[KX_TEXT_SIZE - 1] = 0;
    for (char* p = raw; *p != 0; ++p) {
      if (static_cast<uint8_t>(*p) < 0x20) {
        *p = 0;
        break;
      }
    }
    if (!first && std::strcmp(raw, previous) == 0) continue;
    first = false;
    std::memcpy(previous, raw, sizeof previous);
    Contribute(raw, n, r, &exact);
  }
  if (exact) ++r->m_nMatches;
}

uint16_t ovnCSpeller::GetNextChars(const char* text, ovnSpellResult_t* r) {
  if (r == nullptr) return 0;
  ClearResult(r, 1);
  if (text == nullptr) text = "";
  switch (m_nMode) {
    case 1: Mode1(text, r); break;
    case 4: Mode4(text, r); break;
    case 7: Mode7(text, r, false); break;
    case 8: Mode8(text, r); break;
    case 10: Mode10(text, r); break;
    default: break;
  }
  HyphenRule(r);
  m_bLastFromIndex = r->m_bFromIndex;
  return static_cast<uint16_t>(r->m_nCount);
}

uint16_t ovnCSpeller::GetNextPOIChars(const char* text, ovnSpellResult_t* r, int32_t category,
                                      int32_t subcategory) {
  if (r == nullptr) return 0;
  ClearResult(r, 1);
  if (text == nullptr) text = "";
  if (m_nMode == 5 && category != -1) {
    uint8_t flags[256];
    bool answered = false;
    if (subcategory == -1 && CanUseIndex(text) &&
        m_pFile->NextCharsInCategory(category, -1, text, flags) == 1) {
      FromFlags(flags, text, r);
      answered = true;
    }
    if (!answered && text[0] != 0) {
      r->m_bFromIndex = 0;
      const int32_t sub = subcategory == 0xFFFF ? -1 : subcategory;
      if (m_pGroupSearch && m_pGroupSearch->BeginByName(category, sub, text, 0) == 0) {
        const size_t n = std::strlen(text);
        bool exact = false;
        std::string previous;
        bool first = true;
        kxSearchResult_t result;
        while (m_pGroupSearch->GetResult(1, &result) == 0) {
          result.m_szName[KX_TEXT_SIZE - 1] = 0;
          if (!first && previous == result.m_szName) continue;
          first = false;
          previous = result.m_szName;
          Contribute(result.m_szName, n, r, &exact);
        }
        if (exact) ++r->m_nMatches;
      }
    }
  }
  m_bLastFromIndex = r->m_bFromIndex;
  return static_cast<uint16_t>(r->m_nCount);
}
