// Cross roads of a street: every other road that meets one of the street's
// segments, with its composed name and the meeting point, collected through
// the map's word search, segment successors and names on one database. The
// list is paged through and narrowed by up to three typed prefixes (the
// speller's). Runs in the caller's thread; not locked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kxdb/placesearch.h"

struct ovnCrossRoadEntry_t {
  char m_szFullName[KX_SEG_TEXT_SIZE];
  char m_szBaseName[KX_SEG_TEXT_SIZE];
  kxPosition_t m_Position;  // meeting point, 1e-5 degree
};
static_assert(sizeof(ovnCrossRoadEntry_t) == 100);

#define OVN_CROSS_NO_CURSOR 0xFFFFu
#define OVN_CROSS_BAD_DIRECTION 0x80040009u

// The engine binding: word search, collation, word tables and the records
// of one build.
class ovnCCrossRoadSearch {
 public:
  ovnCCrossRoadSearch(kxCDbHandle* handle, kxCDbDatabase* database);
  ~ovnCCrossRoadSearch();
  ovnCCrossRoadSearch(const ovnCCrossRoadSearch&) = delete;
  ovnCCrossRoadSearch& operator=(const ovnCCrossRoadSearch&) = delete;

  bool IsReady() const { return m_pSearch != nullptr; }
  kxCDbNameSearch* Search() const { return m_pSearch.get(); }
  const kxICollation* Collation() const;
  // Adds the intersections of one street record; false when the record
  // references more features than can be read.
  bool CollectStreetRecord(int32_t record);
  // Turns the intersections into entries (appended to `entries`, owned by
  // the caller) and forgets them.
  void MergeInto(std::vector<ovnCrossRoadEntry_t*>* entries);
  // "%s %s %s %s" of prefix, base name, type and suffix, cut and trimmed.
  void FullName(const char* name, char* full, char* base);

  char m_szPrefixes[3][KX_SEG_TEXT_SIZE] = {};

 private:
  struct Intersection {
    char name[KX_SEG_TEXT_SIZE];
    int32_t id;
    kxPosition_t meeting;
  };
  std::unique_ptr<kxCDbNameSearch> m_pSearch;
  kxCDbHandle* m_pHandle;
  kxCDbDatabase* m_pDatabase;
  int32_t m_nOwnId = -1;
  std::vector<Intersection> m_Intersections;  // sorted by id
  kxCDbSession m_Session;
};

class ovnCCrossRoadList {
 public:
  ovnCCrossRoadList(kxCDbHandle* handle, kxCDbDatabase* database);
  ~ovnCCrossRoadList();
  ovnCCrossRoadList(const ovnCCrossRoadList&) = delete;
  ovnCCrossRoadList& operator=(const ovnCCrossRoadList&) = delete;

  // 0 when entries were found, else 0x80040003.
  uint32_t BuildForStreet(const int32_t key[2]);
  uint32_t BuildForRecord(int32_t position);
  // Missing prefixes are empty; the result list is rebuilt on the next read.
  void SetPrefixes(const char* first, const char* second, const char* third);
  void SetFirstStart(uint16_t index);
  void SetSecondStart(uint16_t index) { m_nSecondStart = index; }
  void ClearSecondStart() { m_nSecondStart = OVN_CROSS_NO_CURSOR; }
  // 0 with the entry; 1 at either end or when nothing matches; 0x80040009
  // for an unknown direction.
  uint32_t GetResult(int32_t direction, ovnCrossRoadEntry_t* out);
  uint16_t GetCount() const { return m_nCount; }
  uint16_t GetResultCount() const { return static_cast<uint16_t>(m_Results.size()); }
  const ovnCrossRoadEntry_t* GetEntry(uint16_t i) const {
    return i < m_nCount ? m_Entries[i] : nullptr;
  }
  // Prefix words of the entries and their main-word pairs, for the speller.
  const std::vector<uint16_t>& GetPrefixWords() const { return m_PrefixWords; }
  const std::vector<std::pair<uint16_t, uint16_t>>& GetPrefixPairs() const { return m_Pairs; }
  // The entries in full-name order, the collation and the region's words.
  uint16_t GetOrderCount() const { return static_cast<uint16_t>(m_Order.size()); }
  const ovnCrossRoadEntry_t* GetOrdered(uint16_t i) const {
    return i < m_Order.size() ? m_Entries[m_Order[i].first] : nullptr;
  }
  const kxICollation* GetCollation() const { return m_Binding.Collation(); }
  const kxWordTable_t* GetWordTable() const {
    return m_Binding.IsReady() ? m_Binding.Search()->GetPrefixWords() : nullptr;
  }

 private:
  void Clear();
  uint32_t Finish();
  void BuildResults();

  ovnCCrossRoadSearch m_Binding;
  uint16_t m_nCount = 0;
  uint16_t m_nCursor = OVN_CROSS_NO_CURSOR;
  uint16_t m_nFirstStart = 0;
  std::vector<ovnCrossRoadEntry_t*> m_Entries;
  std::vector<ovnCrossRoadEntry_t*> m_Results;  // borrowed from the entries
  uint16_t m_nSecondStart = OVN_CROSS_NO_CURSOR;
  std::vector<std::pair<uint16_t, uint16_t>> m_Order;  // entry, prefix word
  std::vector<std::pair<uint16_t, uint16_t>> m_Pairs;
  std::vector<uint16_t> m_PrefixWords;
};
