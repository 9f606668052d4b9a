// City and state text resolver; see geocoding/placenameresolver.h.
#include "geocoding/placenameresolver.h"

#include <cctype>
#include <cstring>
#include <string>

#include "fetcherutil.h"
#include "geocoding/destinationselection.h"
#include "geocoding/speller.h"

namespace {
constexpr size_t kWork = 100;     // text work areas: 99 characters
constexpr size_t kLastWord = 20;  // the last word of SplitLastAndResolve
}  // namespace

ovnCPlaceNameResolver::ovnCPlaceNameResolver() = default;
ovnCPlaceNameResolver::ovnCPlaceNameResolver(char separator) : m_cSeparator(separator) {}
ovnCPlaceNameResolver::~ovnCPlaceNameResolver() = default;

bool ovnCPlaceNameResolver::Load(ovnCDestinationSelection* owner, const int32_t* area) {
  if (m_bLoaded) return true;
  if (owner == nullptr) return false;
  m_pSpeller = std::make_unique<ovnCSpeller>();
  kxCDbDatabase* database = owner->GetImageDatabase();
  const int32_t key = area != nullptr ? *area : -1;
  if (database != nullptr || owner->GetMapImage() != nullptr) {
    auto open = [&](int32_t mode) {
      return database != nullptr
                 ? m_pSpeller->Open(mode, owner->GetDBHandle(), key, database)
                 : m_pSpeller->OpenPlaceFile(mode, owner->GetDBHandle(), owner->GetMapImage());
    };
    if (open(8) != 0 && open(7) != 0) {
      m_pSpeller.reset();
      return false;
    }
  }
  m_bLoaded = true;
  m_pPrefixWords = m_pSpeller->GetPrefixWords();
  m_nPrefixCount = m_pSpeller->GetPrefixWordCount();
  m_pSuffixWords = m_pSpeller->GetSuffixWords();
  m_nSuffixCount = m_pSpeller->GetSuffixWordCount();
  return true;
}

void ovnCPlaceNameResolver::UpperCase(char* text) {
  if (text == nullptr) return;
  for (char* p = text; *p != 0; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

int32_t ovnCPlaceNameResolver::FindCached(char* text, int32_t type) {
  if (text == nullptr || text[0] == 0) return -1;
  UpperCase(text);
  for (size_t i = 0; i < m_Cache.size(); ++i)
    if (m_Cache[i].type == type && std::strncmp(m_Cache[i].text, text, 39) == 0 &&
        std::strlen(text) < 40)
      return static_cast<int32_t>(i);
  return -1;
}

const char* ovnCPlaceNameResolver::LookupName(char* text, int32_t type) {
  if (text == nullptr || text[0] == 0) return nullptr;
  UpperCase(text);
  if (type == 1) {
    const size_t n = std::strlen(text);
    for (uint16_t i = 0; i < m_nPrefixCount; ++i)
      if (std::strncmp(m_pPrefixWords[i], text, n) == 0) return m_pPrefixWords[i];
    return nullptr;
  }
  if (type == 2 && m_pSpeller) {
    const int32_t i = m_pSpeller->FindPrefixIndex(text);
    if (i >= 0 && i < m_nPrefixCount) return m_pPrefixWords[i];
  }
  return nullptr;
}

bool ovnCPlaceNameResolver::IsNamePrefix(const char* text) {
  if (text == nullptr) return false;
  char copy[kWork];
  ovnfetch::CopyCut(copy, sizeof copy, text);
  return LookupName(copy, 1) != nullptr;
}

bool ovnCPlaceNameResolver::Resolve(const char* text, char* out, int32_t type,
                                    bool copyWhenUnresolved, size_t outSize) {
  if (out == nullptr || outSize == 0 || text == nullptr || text[0] == 0) return false;
  out[0] = 0;
  char word[40];
  ovnfetch::CopyCut(word, sizeof word, text);
  const int32_t hit = FindCached(word, type);
  // Prefix words come from the map's place data and may be longer than the
  // caller's field: every copy is cut to it.
  if (hit >= 0) {
    ovnfetch::CopyCut(out, outSize, m_Cache[hit].result);
    return true;
  }
  if (const char* found = LookupName(word, type)) {
    ovnResolvedName_t entry{};
    ovnfetch::CopyCut(entry.text, sizeof entry.text, word);
    ovnfetch::CopyCut(entry.result, sizeof entry.result, found);
    entry.type = type;
    m_Cache.push_back(entry);
    ovnfetch::CopyCut(out, outSize, entry.result);
    return true;
  }
  if (copyWhenUnresolved) ovnfetch::CopyCut(out, outSize, word);
  return false;
}

bool ovnCPlaceNameResolver::ResolveToList(char* text, ovnCTextOutput* list, int32_t type,
                                          bool addText) {
  if (list == nullptr) return false;
  list->ClearArrays();
  char result[40];
  const bool found = Resolve(text, result, type, false, sizeof result);
  if (found) {
    char* copy = new char[40];
    ovnfetch::CopyCut(copy, 40, result);
    list->Add(copy);
  }
  // The list frees its entries, so the text goes in as a copy of its own.
  if (addText && text != nullptr) {
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    list->Add(copy);
  }
  return found;
}

void ovnCPlaceNameResolver::Trim(const char* text, int32_t flags, char* out) {
  if (text == nullptr || out == nullptr || m_cSeparator == 0) return;
  std::string s(text, strnlen(text, kWork - 1));
  size_t first = 0, last = s.size();
  if (flags & 1)
    while (first < last && s[first] == m_cSeparator) ++first;
  if (flags & 2)
    while (last > first && s[last - 1] == m_cSeparator) --last;
  // A text made only of separators keeps one.
  if (first == last && !s.empty()) {
    out[0] = m_cSeparator;
    out[1] = 0;
    return;
  }
  const std::string r = s.substr(first, last - first);
  std::memcpy(out, r.c_str(), r.size() + 1);
}

void ovnCPlaceNameResolver::SplitLast(const char* text, char* head, char* last) {
  if (text == nullptr || last == nullptr) return;
  char work[kWork];
  Trim(text, 3, work);
  if (m_cSeparator == 0) ovnfetch::CopyCut(work, sizeof work, text);
  char* sep = m_cSeparator != 0 ? std::strrchr(work, m_cSeparator) : nullptr;
  if (sep == nullptr || (sep == work && work[1] == 0)) {
    std::strcpy(last, work);
    if (head != nullptr) head[0] = 0;
    return;
  }
  std::strcpy(last, sep + 1);
  *sep = 0;
  if (head != nullptr) Trim(work, 3, head);
}

bool ovnCPlaceNameResolver::SplitFirst(const char* text, char* rest, ovnCityTextParts_t* parts) {
  if (text == nullptr || text[0] == 0 || parts == nullptr) return false;
  char work[kWork];
  Trim(text, 3, work);
  char first[kWork];
  char* sep = m_cSeparator != 0 ? std::strchr(work, m_cSeparator) : nullptr;
  if (sep != nullptr) {
    *sep = 0;
    std::strcpy(first, work);
    if (rest != nullptr) Trim(sep + 1, 3, rest);
  } else {
    std::strcpy(first, work);
    if (rest != nullptr) rest[0] = 0;
  }
  char word[kWork];
  Trim(first, 1, word);
  if (std::strlen(word) >= 20) return false;
  return Resolve(word, parts->first, 2, false, sizeof parts->first);
}

bool ovnCPlaceNameResolver::SplitLastPlain(const char* text, char* head, char* last) {
  if (last != nullptr) last[0] = 0;
  SplitLast(text, head, last);
  return true;
}

bool ovnCPlaceNameResolver::SplitLastAndResolve(const char* text, char* head, char* last) {
  if (last == nullptr) return false;
  last[0] = 0;
  char word[kWork] = {};
  SplitLast(text, head, word);
  word[19] = 0;
  Resolve(word, last, 5, true, kLastWord);
  return true;
}

bool ovnCPlaceNameResolver::SetList(const char* text, ovnCTextOutput* list) {
  if (list == nullptr) return false;
  list->ClearArrays();
  if (text == nullptr) return false;
  const size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  list->Add(copy);
  return true;
}

void ovnCPlaceNameResolver::Tokenize(const char* text, ovnCTextOutput* list) {
  if (text == nullptr || list == nullptr || m_cSeparator == 0) return;
  const char* p = text;
  while (*p != 0) {
    while (*p == m_cSeparator) ++p;
    if (*p == 0) break;
    const char* end = p;
    while (*end != 0 && *end != m_cSeparator) ++end;
    char* word = new char[40];
    const size_t n = std::min<size_t>(static_cast<size_t>(end - p), 39);
    std::memcpy(word, p, n);
    word[n] = 0;
    list->Add(word);
    p = end;
  }
}
