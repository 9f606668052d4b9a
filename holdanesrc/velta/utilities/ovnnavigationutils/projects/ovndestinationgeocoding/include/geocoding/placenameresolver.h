// Reading of a typed city text: trimming and splitting at a separator, and
// looking words up among the prefix words of the area searched (the words
// that can begin a name), with a cache of the lookups made. Loaded lazily
// for the first area that needs it, then kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geocoding/placeoutput.h"

class ovnCDestinationSelection;
class ovnCSpeller;

struct ovnResolvedName_t {
  char text[40];
  char result[40];
  int32_t type;
};

// The scratch record of one city search.
struct ovnCityTextParts_t {
  char first[20] = {};
  char second[20] = {};
  char state[20] = {};
  ovnCTextOutput list{true, true};
  void Clear() {
    first[0] = second[0] = state[0] = 0;
    list.ClearArrays();
  }
};

class ovnCPlaceNameResolver {
 public:
  ovnCPlaceNameResolver();
  explicit ovnCPlaceNameResolver(char separator);
  ~ovnCPlaceNameResolver();
  ovnCPlaceNameResolver(const ovnCPlaceNameResolver&) = delete;
  ovnCPlaceNameResolver& operator=(const ovnCPlaceNameResolver&) = delete;

  bool Load(ovnCDestinationSelection* owner, const int32_t* area);
  bool IsLoaded() const { return m_bLoaded; }
  void ClearCache() { m_Cache.clear(); }
  size_t CacheSize() const { return m_Cache.size(); }
  static void UpperCase(char* text);
  int32_t FindCached(char* text, int32_t type);
  const char* LookupName(char* text, int32_t type);
  bool IsNamePrefix(const char* text);
  // `out` holds `outSize` bytes; a longer result is cut to it.
  bool Resolve(const char* text, char* out, int32_t type, bool copyWhenUnresolved, size_t outSize);
  bool ResolveToList(char* text, ovnCTextOutput* list, int32_t type, bool addText);
  void Trim(const char* text, int32_t flags, char* out);
  // `head` and `last` hold 100 bytes (the work area of the split).
  void SplitLast(const char* text, char* head, char* last);
  bool SplitFirst(const char* text, char* rest, ovnCityTextParts_t* parts);
  bool SplitLastPlain(const char* text, char* head, char* last);
  // `last` holds 20 bytes.
  bool SplitLastAndResolve(const char* text, char* head, char* last);
  bool SetList(const char* text, ovnCTextOutput* list);
  void Tokenize(const char* text, ovnCTextOutput* list);
  uint16_t GetPrefixWordCount() const { return m_nPrefixCount; }
  ovnCSpeller* GetSpeller() const { return m_pSpeller.get(); }

 private:
  char m_cSeparator = ' ';
  const char* const* m_pPrefixWords = nullptr;
  uint16_t m_nPrefixCount = 0;
  const char* const* m_pSuffixWords = nullptr;
  uint16_t m_nSuffixCount = 0;
  std::vector<ovnResolvedName_t> m_Cache;
  bool m_bLoaded = false;
  std::unique_ptr<ovnCSpeller> m_pSpeller;
};
