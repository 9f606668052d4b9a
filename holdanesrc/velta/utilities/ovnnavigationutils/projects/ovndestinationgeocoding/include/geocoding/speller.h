// The keyboard's speller: for the upper-case text typed so far, the
// characters that can come next, how many names still match, and whether
// the answer came from a place-name index file of the map image or from the
// map engine's own searches. One speller serves one kind of name, chosen by
// the mode it is opened in:
//   1 road names (cc_map.nlt, or the image-wide gplace.nlt), 4 city names
//   (cc_map.nlt), 5 point-of-interest names of a category (00_poi.nlt),
//   7 and 8 names of one area (cc_strpl / cc_fsnic with their companions;
//   8 with leading prefix words), 10 cross roads of a street (the list).
// cc: the first two characters of the database's region code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geocoding/nltfile.h"
#include "kxdb/placenames.h"

class ovnCCrossRoadList;

struct ovnSpellResult_t {
  uint8_t* m_pChars = nullptr;  // 256 bytes, the caller's
  int32_t m_nCount = 0;
  int32_t m_bFromIndex = 1;
  uint16_t m_nMatches = 0;
};

#define OVN_SPELL_TEXT_SIZE 64

class ovnCSpeller {
 public:
  ovnCSpeller();
  ~ovnCSpeller();
  ovnCSpeller(const ovnCSpeller&) = delete;
  ovnCSpeller& operator=(const ovnCSpeller&) = delete;

  // 0 open; 0x80040003 no collation; 0x80040004 mode 7 or 8 without a key;
  // 0x80040007 index file missing or an unknown mode.
  uint32_t Open(int32_t mode, kxCDbHandle* handle, int32_t key, kxCDbDatabase* database);
  uint32_t OpenDefault(int32_t mode, kxCDbHandle* handle, kxCDbDatabase* database) {
    return Open(mode, handle, -1, database);
  }
  // Mode 1 on the image-wide "gplace.nlt".
  uint32_t OpenPlaceFile(int32_t mode, kxCDbHandle* handle, kxCDbMapImage* image);
  // Mode 10.
  uint32_t BindCrossStreets(ovnCCrossRoadList* list);

  uint16_t GetNextChars(const char* text, ovnSpellResult_t* result);
  uint16_t GetNextPOIChars(const char* text, ovnSpellResult_t* result, int32_t category,
                           int32_t subcategory);
  // The main prefix word of a prefix word equal to the text; -1 none.
  int32_t FindPrefixIndex(const char* text);

  int32_t GetMode() const { return m_nMode; }
  const char* const* GetPrefixWords() const { return m_PrefixPtrs.data(); }
  uint16_t GetPrefixWordCount() const { return static_cast<uint16_t>(m_PrefixPtrs.size()); }
  const char* const* GetSuffixWords() const { return m_SuffixPtrs.data(); }
  uint16_t GetSuffixWordCount() const { return static_cast<uint16_t>(m_SuffixPtrs.size()); }
  const std::string& GetPath() const { return m_szPath; }

  // Shared rules, public for the area-name modes and the tests.
  // Next characters of `text` among names[first..count); index of the last
  // exact match or -1.
  int32_t ListNextChars(const char* text, const char* const* names, int32_t first, int32_t count,
                        ovnSpellResult_t* result) const;
  static void Merge(ovnSpellResult_t* target, const ovnSpellResult_t& source);
  static void AddChar(ovnSpellResult_t* result, uint8_t ch);
  static void AddSpace(ovnSpellResult_t* result) { AddChar(result, ' '); }

 private:
  typedef std::vector<std::string> NameList;
  // The in-image path of the mode's index file of the database's image.
  bool BuildFileName(int32_t mode);
  bool LoadRegion(kxCDbDatabase* database);
  bool CanUseIndex(const char* text) const;
  void FromFlags(const uint8_t* flags, const char* text, ovnSpellResult_t* result);
  // One engine name examined after the typed text.
  void Contribute(const char* name, size_t at, ovnSpellResult_t* result, bool* exact) const;
  void Mode1(const char* text, ovnSpellResult_t* result);
  void Mode4(const char* text, ovnSpellResult_t* result);
  void Mode7(const char* text, ovnSpellResult_t* result, bool forced);
  void Mode8(const char* text, ovnSpellResult_t* result);
  void Mode10(const char* text, ovnSpellResult_t* result);
  void HyphenRule(ovnSpellResult_t* result) const;
  uint8_t Fold(uint8_t ch) const;
  bool SameUnderCollation(const char* a, const char* b, int32_t n) const;
  // Mode 8.
  void IndexStep(const char* text, ovnSpellResult_t* result);
  void RootReset();
  void SingleWord(const char* word, ovnSpellResult_t* result);
  void FirstWord(const char* text, ovnSpellResult_t* result);
  void LastWord(const char* text, ovnSpellResult_t* result);
  void FetchList(NameList* list, const char parts[KX_NAME_PARTS][KX_TEXT_SIZE], int32_t flags,
                 int32_t part);
  void ClearLists();
  int32_t ListChars(const char* text, const NameList& list, ovnSpellResult_t* result) const;
  // Mode 10.
  void CrossPrefixChars(const char* text, ovnSpellResult_t* result, bool* equalsWord) const;

  int32_t m_nMode = 0;
  std::unique_ptr<ovnCNLTFile> m_pFile;
  std::unique_ptr<kxCDbWordSearch> m_pWordSearch;
  std::unique_ptr<kxCDbGroupSearch> m_pGroupSearch;
  ovnCCrossRoadList* m_pCrossList = nullptr;
  std::unique_ptr<kxCDbNameIndex> m_pImageIndex;
  int32_t m_nKey = -1;
  char m_szLastIndex[OVN_SPELL_TEXT_SIZE] = {};
  int32_t m_bLastFromIndex = 1;
  // Mode 10.
  uint16_t m_nFirstCursor = 0xFFFF;
  uint16_t m_nSecondCursor = 0xFFFF;
  char m_szPrevious[OVN_SPELL_TEXT_SIZE] = {};
  bool m_bShorter = false;
  bool m_bFirstFixed = false;
  std::string m_MatchedMain;
  char m_szCombined[KX_TEXT_SIZE] = {};
  std::string m_szPath;
  std::string m_Region;     // two characters of the region code
  std::string m_ImagePath;  // the database's map image, empty when not loaded
  // Mode 8.
  bool m_bIndexComplete = false;
  char m_szLastText[OVN_SPELL_TEXT_SIZE] = {};
  char m_szLastExpanded[OVN_SPELL_TEXT_SIZE] = {};
  char m_szLastKeyed[OVN_SPELL_TEXT_SIZE] = {};
  NameList m_ListA, m_ListB, m_ListC, m_ListD;
  bool m_bHaveA = false, m_bHaveB = false, m_bHaveC = false, m_bHaveD = false;
  // Region words and collation.
  const kxWordTable_t* m_pPrefixTable = nullptr;
  const kxWordTable_t* m_pSuffixTable = nullptr;
  std::vector<const char*> m_PrefixPtrs;
  std::vector<const char*> m_SuffixPtrs;
  int32_t m_nSplitIndex = 0;
  const kxICharCollation* m_pCollation = nullptr;
  kxCDbHandle* m_pHandle = nullptr;
  bool m_bPlaceFile = false;
};

// Splits a raw map name at its control bytes into prefix (0x10), suffix
// (0x11), type (0x09) and base (the part after 0x03 in front of the text
// before the first control byte), each cut to 45 characters.
void ovnSplitRawName(const char* raw, char parts[KX_NAME_PARTS][KX_TEXT_SIZE]);
