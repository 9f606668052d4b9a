// The fake engine's place names; see ovntest/fakemapdb.h.
#include "fakeplacenames.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kx/maps/dbengine.h"
#include "kxdb/engineplaces.h"
#include "ovntest/fakemapdb.h"

namespace ovntest {
namespace {

void Copy(char* out, const std::string& text) {
  if (out == nullptr) return;
  const size_t n = std::min<size_t>(text.size(), KX_TEXT_SIZE - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

bool StartsWith(const std::string& name, const char* text) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  return n == 0 || strncasecmp(name.c_str(), text, n) == 0;
}

// Base name of a raw name: the text before the first control byte.
std::string Head(const std::string& raw) {
  size_t i = 0;
  while (i < raw.size() && static_cast<uint8_t>(raw[i]) >= 0x20) ++i;
  return raw.substr(0, i);
}

class CharCollation : public kxICharCollation {
 public:
  int32_t Compare(const char* a, const char* b) const override {
    const int r = strcasecmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  int32_t CompareN(const char* a, const char* b, int32_t n) const override {
    const int r = strncasecmp(a, b, static_cast<size_t>(n));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  uint8_t MapChar(uint8_t c) const override {
    return c == '-' ? ' ' : static_cast<uint8_t>(std::toupper(c));
  }
};

class FakeBrowser : public kxCDbNameBrowser {
 public:
  explicit FakeBrowser(FakeMapDb* db) : m_db(db) {}
  int32_t BeginInArea(const int32_t key[2], const char parts[KX_NAME_PARTS][KX_TEXT_SIZE],
                      int32_t flags) override {
    FakeBrowserCall call;
    call.key[0] = key[0];
    call.key[1] = key[1];
    for (int i = 0; i < KX_NAME_PARTS; ++i) call.parts[i] = parts[i];
    call.flags = flags;
    m_db->m_BrowserCalls.push_back(call);
    m_results.clear();
    m_at = -1;
    auto it = m_db->m_AreaNames.find(key[0]);
    if (it == m_db->m_AreaNames.end()) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    for (const FakeAreaName& n : it->second) {
      if (!StartsWith(Head(n.raw), parts[3])) continue;
      if (parts[0][0] != 0 && strcasecmp(kxRawNamePart(n.raw, 0x10).c_str(), parts[0]) != 0)
        continue;
      if (parts[2][0] != 0 && !StartsWith(kxRawNamePart(n.raw, 0x09), parts[2])) continue;
      m_results.push_back(&n);
    }
    return 0;
  }
  int32_t BeginText(const int32_t key[2], const char* text) override {
    FakeBrowserCall call;
    call.key[0] = key[0];
    call.text = text;
    m_db->m_BrowserCalls.push_back(call);
    m_results.clear();
    m_at = -1;
    auto it = m_db->m_AreaNames.find(key[0]);
    if (it == m_db->m_AreaNames.end()) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    for (const FakeAreaName& n : it->second)
      if (StartsWith(Head(n.raw), text)) m_results.push_back(&n);
    return 0;
  }
  int32_t Next(int32_t cursor, int32_t ids[2], char* rawName) override {
    // The browser reads the next result for every code but 0.
    if (!kxPlaceListMove(&m_at, static_cast<int32_t>(m_results.size()), cursor == 0 ? 0 : 1))
      return 1;
    ids[0] = m_results[m_at]->ids[0];
    ids[1] = m_results[m_at]->ids[1];
    Copy(rawName, m_results[m_at]->raw);
    return 0;
  }
  int32_t Count() override { return static_cast<int32_t>(m_results.size()); }
  int32_t GetPostalRange(const int32_t key[2], char* lowest, char* highest) override {
    auto it = m_db->m_PostalRanges.find(key[0]);
    if (it == m_db->m_PostalRanges.end()) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    Copy(lowest, it->second.first);
    Copy(highest, it->second.second);
    return 0;
  }
  int32_t LookupExact(const int32_t[2], const char*, double* lon, double* lat,
                      int32_t* nearest) override {
    *lon = m_db->m_AddressPosition[0];
    *lat = m_db->m_AddressPosition[1];
    *nearest = m_db->m_nNearestAddress;
    return m_db->m_nExactAnswer;
  }
  int32_t GetCandidates(const int32_t[2], const char*, int32_t maximum, kxAddressCandidate_t* out,
                        int32_t* count) override {
    m_db->m_nCandidatesAsked = maximum;
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(m_db->m_Candidates.size()),
                                        maximum < 0 ? 10 : std::min(maximum, 10));
    for (int32_t i = 0; i < n; ++i) out[i] = m_db->m_Candidates[i];
    *count = n;
    return 0;
  }
  int32_t GetStreetName(const int32_t key[2], char* rawName) override {
    auto it = m_db->m_AreaNames.find(key[0]);
    if (it == m_db->m_AreaNames.end() || it->second.empty())
      return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    Copy(rawName, it->second.front().raw);
    return 0;
  }

 private:
  FakeMapDb* m_db;
  std::vector<const FakeAreaName*> m_results;
  int32_t m_at = -1;
};

class FakeIndex : public kxCDbNameIndex {
 public:
  FakeIndex(FakeMapDb* db, kxCDbWordSearch* search) : m_db(db), m_search(search) {}
  bool IsReady() const override { return true; }
  int32_t Begin(const char* text, int32_t) override {
    m_results.clear();
    m_at = -1;
    for (const FakeIndexEntry& e : m_db->m_IndexEntries)
      if (StartsWith(e.fullName, text)) m_results.push_back(&e);
    return 0;
  }
  int32_t Next(int32_t cursor, int32_t* roadId, int32_t* area) override {
    if (!kxPlaceListMove(&m_at, static_cast<int32_t>(m_results.size()), cursor))
      return static_cast<int32_t>(KX_SEARCH_END);
    *roadId = m_results[m_at]->roadId;
    *area = m_results[m_at]->area;
    return 0;
  }
  int32_t GetFullName(int32_t id, char* out) override {
    if (id == -1) {
      if (m_at < 0) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
      Copy(out, m_results[m_at]->fullName);
      return 0;
    }
    for (const FakeIndexEntry& e : m_db->m_IndexEntries)
      if (e.roadId == id) {
        Copy(out, e.fullName);
        return 0;
      }
    return static_cast<int32_t>(KX_SEARCH_NOT_READY);
  }
  bool IsFlagged(int32_t area) override {
    for (const FakeIndexEntry& e : m_db->m_IndexEntries)
      if (e.area == area) return e.flagged;
    return false;
  }
  int32_t TranslateArea(int32_t* area) override {
    *area += 1000;
    return 0;
  }
  bool SupportsMatchOption() override { return m_db->m_bIndexMatchOption; }
  void SetMatchOption(int32_t on) override { m_db->m_nIndexMatchOption = on; }
  int32_t GetAreaPosition(int32_t area, double* lon, double* lat) override {
    for (const FakeIndexEntry& e : m_db->m_IndexEntries)
      if (e.area == area && e.hasPosition) {
        *lon = e.lon;
        *lat = e.lat;
        return 0;
      }
    return 1;
  }
  int32_t GetRoadNames(int32_t roadId, char* t1, char* t2, char* t3) override {
    for (const FakeIndexEntry& e : m_db->m_IndexEntries)
      if (e.roadId == roadId) {
        Copy(t1, e.texts[0]);
        Copy(t2, e.texts[1]);
        Copy(t3, e.texts[2]);
        return 0;
      }
    return static_cast<int32_t>(KX_SEARCH_NOT_READY);
  }
  int32_t MapArea(int32_t area, kxCDbWordSearch** search, int32_t* dbArea) override {
    *search = m_search;
    *dbArea = area;
    return m_search != nullptr ? 0 : static_cast<int32_t>(KX_SEARCH_NOT_READY);
  }

 private:
  FakeMapDb* m_db;
  kxCDbWordSearch* m_search;
  std::vector<const FakeIndexEntry*> m_results;
  int32_t m_at = -1;
};

class FakeWordSearch : public kxCDbWordSearch {
 public:
  FakeWordSearch(FakeMapDb* db, kxCDbDatabase* database)
      : m_db(db), m_database(database), m_index(db, this), m_browser(db) {}
  bool IsReady() const override { return true; }
  kxCDbDatabase* GetDatabase() const override { return m_database; }
  kxCDbNameIndex* GetNameIndex() override { return &m_index; }
  kxCDbNameBrowser* GetNameBrowser() override { return &m_browser; }
  int32_t Find(const char* text, int32_t) override {
    for (size_t i = 0; i < m_db->m_Words.size(); ++i)
      if (StartsWith(Head(m_db->m_Words[i].raw), text)) {
        m_findText = text;
        return static_cast<int32_t>(i);
      }
    return -1;
  }
  int32_t Begin(int32_t type, int32_t position, int32_t flags, int32_t mode, const char*,
                int32_t key) override {
    m_db->m_WordBegins.push_back(std::to_string(type) + ":" + std::to_string(position) + ":" +
                                 std::to_string(flags) + ":" + std::to_string(mode));
    m_results.clear();
    m_at = -1;
    const std::string filter = m_findText;
    m_findText.clear();
    if (position < 0) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    for (size_t i = static_cast<size_t>(position); i < m_db->m_Words.size(); ++i) {
      const FakeWord& w = m_db->m_Words[i];
      if (type != 0 && w.type != type) continue;
      if (mode == 2 && w.roadKey != key) continue;
      if (!StartsWith(Head(w.raw), filter.c_str())) continue;
      m_results.push_back(static_cast<int32_t>(i));
    }
    return 0;
  }
  int32_t Next(int32_t cursor, kxWordResult_t* result) override {
    m_db->m_WordCursors.push_back(cursor);
    if (!kxPlaceListMove(&m_at, static_cast<int32_t>(m_results.size()), cursor)) return 1;
    const FakeWord& w = m_db->m_Words[m_results[m_at]];
    result->area = w.area;
    result->rawName = m_results[m_at];
    result->id = w.id;
    return 0;
  }
  int32_t Count(int32_t cap) override {
    return std::min<int32_t>(static_cast<int32_t>(m_results.size()), cap);
  }
  int32_t GetRawName(int32_t handle, char* out) override {
    if (handle < 0 || static_cast<size_t>(handle) >= m_db->m_Words.size())
      return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    Copy(out, m_db->m_Words[handle].raw);
    return 0;
  }
  int32_t GetNameTexts(int32_t id, char* t1, char* t2, char* t3, char* t4) override {
    for (const FakeWord& w : m_db->m_Words)
      if (w.id == id) {
        Copy(t1, w.texts[0]);
        Copy(t2, w.texts[1]);
        Copy(t3, w.texts[2]);
        Copy(t4, w.texts[3]);
        return 0;
      }
    return static_cast<int32_t>(KX_SEARCH_NOT_READY);
  }
  int32_t GetStreetRawName(int32_t area, char* out) override {
    for (const FakeWord& w : m_db->m_Words)
      if (w.area == area && w.type == 3) {
        Copy(out, w.raw);
        return 0;
      }
    return static_cast<int32_t>(KX_SEARCH_NOT_READY);
  }
  int32_t GetPostalRange(int32_t area, char* lowest, char* highest) override {
    auto it = m_db->m_PostalRanges.find(area);
    if (it == m_db->m_PostalRanges.end()) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    Copy(lowest, it->second.first);
    Copy(highest, it->second.second);
    return 0;
  }
  int32_t GetAddressRange(int32_t area, kxAddressRangeTexts_t* out) override {
    auto it = m_db->m_AddressRanges.find(area);
    if (it == m_db->m_AddressRanges.end()) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    *out = it->second;
    return 0;
  }
  int32_t SideOf(int32_t area, const char*) override {
    auto it = m_db->m_Sides.find(area);
    return it == m_db->m_Sides.end() ? 0 : it->second;
  }
  int32_t LookupAddress(int32_t, const char*, double* lon, double* lat) override {
    *lon = m_db->m_AddressPosition[0];
    *lat = m_db->m_AddressPosition[1];
    return m_db->m_nAddressLookup;
  }

 private:
  FakeMapDb* m_db;
  kxCDbDatabase* m_database;
  FakeIndex m_index;
  FakeBrowser m_browser;
  std::string m_findText;
  std::vector<int32_t> m_results;
  int32_t m_at = -1;
};

class FakeGroups : public kxCDbSearch {
 public:
  explicit FakeGroups(FakeMapDb* db) : m_db(db) {}
  bool IsReady() const override { return m_db->m_bGroupSearchReady; }
  int32_t GetGroupCount() override { return static_cast<int32_t>(m_db->m_Groups.size()); }
  int32_t GetGroupName(int32_t group, char* name) override {
    if (!Valid(group)) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    Copy(name, m_db->m_Groups[group].name);
    return 0;
  }
  bool IsHidden(int32_t group) override { return Valid(group) && m_db->m_Groups[group].hidden; }
  int32_t SelectGroup(int32_t group) override {
    if (!Valid(group)) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    m_selected = group;
    return 0;
  }
  int32_t GetMemberCount() override {
    return m_selected < 0 ? 0 : static_cast<int32_t>(m_db->m_Groups[m_selected].members.size());
  }
  int32_t BeginByName(const char* text, uint32_t) override { return Begin(text); }
  int32_t BeginNear(double, double, int32_t, float, uint32_t, const char* text) override {
    return Begin(text);
  }
  int32_t GetCount() override { return static_cast<int32_t>(m_results.size()); }
  int32_t Next(int32_t cursor, kxSearchResult_t* result, int32_t* databaseIndex) override {
    if (!kxPlaceListMove(&m_at, static_cast<int32_t>(m_results.size()), cursor))
      return static_cast<int32_t>(KX_SEARCH_END);
    *databaseIndex = 0;
    return GetResultById(0, m_results[m_at], result);
  }
  int32_t GetResultById(int32_t, int32_t id, kxSearchResult_t* r) override {
    if (id < 0 || static_cast<size_t>(id) >= m_db->m_Pois.size())
      return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    const FakePoi& p = m_db->m_Pois[id];
    *r = kxSearchResult_t();
    Copy(r->m_szName, p.name);
    r->m_nId = id;
    r->m_dLon = p.lon;
    r->m_dLat = p.lat;
    r->m_nDistance = 100 * id;
    return 0;
  }
  int32_t GetAttributes(int32_t, int32_t id,
                        std::vector<std::pair<std::string, std::string>>* out) override {
    if (id < 0 || static_cast<size_t>(id) >= m_db->m_Pois.size())
      return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    *out = m_db->m_Pois[id].attributes;
    return 0;
  }

 private:
  bool Valid(int32_t g) const { return g >= 0 && static_cast<size_t>(g) < m_db->m_Groups.size(); }
  int32_t Begin(const char* text) {
    m_results.clear();
    m_at = -1;
    if (m_selected < 0) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    for (int32_t id : m_db->m_Groups[m_selected].members)
      if (StartsWith(m_db->m_Pois.at(id).name, text)) m_results.push_back(id);
    return 0;
  }
  FakeMapDb* m_db;
  int32_t m_selected = -1;
  std::vector<int32_t> m_results;
  int32_t m_at = -1;
};

class FakeMediaItem : public kxIMediaItem {
 public:
  explicit FakeMediaItem(const FakeMedia* m) : m_media(m) {}
  const char* GetTypeName() const override { return m_media->type.c_str(); }
  const char* GetText() const override { return m_media->text.c_str(); }
  int32_t GetLength() const override { return static_cast<int32_t>(m_media->data.size()); }
  int32_t Open() override {
    m_at = 0;
    return 0;
  }
  int32_t Read(void* buffer, int32_t length) override {
    const int32_t n = std::min<int32_t>(length, GetLength() - m_at);
    if (n <= 0) return 0;
    std::memcpy(buffer, m_media->data.data() + m_at, static_cast<size_t>(n));
    m_at += n;
    return n;
  }
  void Close() override { m_at = 0; }

 private:
  const FakeMedia* m_media;
  int32_t m_at = 0;
};

class FakeNames : public kxIPlaceNameFactory {
 public:
  explicit FakeNames(FakeMapDb* db) : m_db(db) {}
  kxCDbWordSearch* NewWordSearch(kxCDbDatabase* database) override {
    ++m_db->m_nWordSearchesMade;
    return new FakeWordSearch(m_db, database);
  }
  kxCDbNameIndex* NewImageNameIndex(kxCDbMapImage* image) override {
    return image != nullptr ? new FakeIndex(m_db, nullptr) : nullptr;
  }
  kxCDbSearch* NewGroupsSearch(kxCDbDatabase*) override { return new FakeGroups(m_db); }
  kxCDbSearch* NewImageGroupsSearch(kxCDbMapImage* image) override {
    return image != nullptr ? new FakeGroups(m_db) : nullptr;
  }
  kxCDbMapSet* SetOfImage(kxCDbMapImage*) override { return nullptr; }
  kxCDbDatabase* FirstDatabase(kxCDbMapImage*) override { return m_db->m_pFirstDatabase; }
  bool DescribeDatabase(kxCDbDatabase* database, kxDatabaseInfo_t* out) override {
    if (database == nullptr) return false;
    Describe(out);
    if (std::find(m_db->m_NoCollation.begin(), m_db->m_NoCollation.end(), database) !=
        m_db->m_NoCollation.end())
      out->collation = nullptr;
    return true;
  }
  bool DescribeImage(kxCDbMapImage* image, kxDatabaseInfo_t* out) override {
    if (image == nullptr) return false;
    Describe(out);
    out->imagePath = image->GetPath();
    return true;
  }
  int32_t GetPoiDetails(kxCDbGroupSearch*, int32_t id, kxPoiDetails_t* out) override {
    if (id < 0 || static_cast<size_t>(id) >= m_db->m_Pois.size())
      return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    const FakePoi& p = m_db->m_Pois[id];
    out->attributes = p.attributes;
    for (int i = 0; i < 6; ++i) out->addressTexts[i] = p.addressTexts[i];
    out->media.clear();
    m_media.clear();
    for (const FakeMedia& m : p.media) {
      m_media.push_back(std::make_unique<FakeMediaItem>(&m));
      out->media.push_back(m_media.back().get());
    }
    return 0;
  }

 private:
  void Describe(kxDatabaseInfo_t* out) const {
    out->imagePath = m_db->m_ImagePath;
    out->regionCode = m_db->m_Region;
    out->collation = &m_collation;
    out->prefixWords = &m_db->m_PrefixWords;
    out->suffixWords = &m_db->m_SuffixWords;
    out->vsdk = m_db->m_bVsdk;
  }
  FakeMapDb* m_db;
  CharCollation m_collation;
  std::vector<std::unique_ptr<FakeMediaItem>> m_media;
};

}  // namespace

std::unique_ptr<kxIPlaceNameFactory> NewFakePlaceNames(FakeMapDb* db) {
  return std::make_unique<FakeNames>(db);
}

}  // namespace ovntest
