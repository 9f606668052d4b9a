// The state of a points-of-interest and group search that the place screens
// share: the map image searched, the chosen category, subcategory, place,
// group and group entry, a name filter, the search centre and seven result
// lists. Each refresh builds one place request and runs it through a
// destination selection of the calling thread's map database into one of
// the lists. The screens find the one client in the shared-object map under
// id 9 (no name) and make it when it is missing. UI thread only; the search
// centre is shared by all clients without a lock.
//
// The screens that show its results listen to it (CPlaceSearchListener):
// when the maps it searches change under it, the client drops everything
// that pointed into them and tells its listeners.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "geocoding/destinationselection.h"
#include "geocoding/placeoutput.h"
#include "ovnbccomponent.h"
#include "ovncontainers.h"

class kxCDbMapImage;

class CPlaceSearchClient : public ovnCNamedObjectKey, public ovnBCComponent {
 public:
  static constexpr int32_t kObjectId = 9;
  // Used when the search centre is (0, 0).
  static constexpr double kDefaultLongitude = -117.82574, kDefaultLatitude = 34.1094554806;
  // Result lists.
  enum List : int32_t {
    kCategories = 0,
    kSubcategories = 1,
    kPlaces = 2,
    kPlaceDetail = 3,
    kGroups = 4,
    kGroupEntryDetail = 5,
    kGroupEntries = 6,
    kListCount = 7,
  };
  static constexpr int32_t kTextSize = 256;
  // Published to the listeners when the results changed from outside.
  static constexpr ovnDataID_t kResultsChangedId = 0x00090001u;

  CPlaceSearchClient();
  ~CPlaceSearchClient() override;
  CPlaceSearchClient(const CPlaceSearchClient&) = delete;
  CPlaceSearchClient& operator=(const CPlaceSearchClient&) = delete;

  // Forgets the group, sets the state word to 0 and drops the selection,
  // so that the next request builds a new one.
  void SetRequestContext(kxCDbMapImage* image, int32_t kind, ovnBCPlace* parent);
  kxCDbMapImage* GetRequestImage() const { return m_image; }
  int32_t GetRequestKind() const { return m_contextKind; }
  // Keeps a selection unless `renew`; a new one needs the thread's map
  // database and a map image. Without them: whether a selection exists.
  bool EnsureSelection(bool renew);
  bool HasSelection() const { return m_selection != nullptr; }

  bool RefreshCategories(bool refresh);
  void SetCategory(ovnBCPlace* place);
  ovnBCPlace* GetCategory() const { return m_category; }
  bool RefreshSubcategories(bool refresh);
  void SetSubcategory(ovnBCPlace* place);
  ovnBCPlace* GetSubcategory() const { return m_subcategory; }
  // With a name filter set, the places matching it; else list 2 empty.
  bool RefreshPlaces(int32_t count);
  bool SearchPlaces(const char* text, int32_t count);
  bool RefreshPlacesFor(int32_t count, bool refresh, int32_t firstWord);
  // Fetches the place's detail into list 3 and refills the place texts.
  bool SelectPlace(ovnBCPlace* place);
  ovnBCPlace* GetSelection() const { return m_place; }
  ovnBCPlace* GetPlaceDetail() const;
  // Longitude, latitude of the chosen place; false while unknown.
  bool GetPlacePosition(double* longitude, double* latitude) const;

  // Detail texts 1, 0, 2 and 3 of the chosen place, in that order: wide
  // into at least 256 characters, narrow into a buffer that holds the text
  // and its end. False without a chosen place or with a short buffer.
  bool GetPlaceText1(WCHAR* out, size_t size) const { return Wide(0, out, size); }
  bool GetPlaceText1(char* out, size_t size) const { return Narrow(0, out, size); }
  bool GetPlaceName(WCHAR* out, size_t size) const { return Wide(3, out, size); }
  bool GetPlaceName(char* out, size_t size) const { return Narrow(3, out, size); }
  bool GetPlaceText2(WCHAR* out, size_t size) const { return Wide(1, out, size); }
  bool GetPlaceText2(char* out, size_t size) const { return Narrow(1, out, size); }
  bool GetPlaceText3(WCHAR* out, size_t size) const { return Wide(2, out, size); }
  bool GetPlaceText3(char* out, size_t size) const { return Narrow(2, out, size); }

  // 0 also clears the category lists.
  void SetStateWord(int32_t value);
  int32_t GetStateWord() const { return m_state; }
  int32_t GetPreviousStateWord() const { return m_previousState; }
  // The state word with the old value kept as the previous one.
  void SetState(int32_t value) {
    const int32_t old = m_state;
    SetStateWord(value);
    m_previousState = old;
  }
  // 1: places nearest to the search centre first; 0: places named like
  // the name filter.
  void SetSortFlag(int32_t flag) { m_sortFlag = flag; }
  int32_t GetSortFlag() const { return m_sortFlag; }
  // Set: place searches keep to the request image's database, as when the
  // user chose the map to search; else they cover every database.
  void SetImageOnly(bool on) { m_imageOnly = on; }
  bool GetImageOnly() const { return m_imageOnly; }
  // Set while the last place or group search found nothing.
  void SetNoResults(bool on) { m_noResults = on; }
  bool GetNoResults() const { return m_noResults; }
  // An empty or null text removes the filter.
  void SetNameFilter(const WCHAR* text);
  void ClearNameFilter() { m_filter.reset(); }
  const char* GetNameFilter() const { return m_filter ? m_filter->c_str() : nullptr; }
  void ClearCategoryLists();
  void ClearGroupLists();

  bool RefreshGroups(int32_t count, bool refresh);
  void SetGroup(ovnBCPlace* group) { m_group = group; }
  ovnBCPlace* GetGroup() const { return m_group; }
  bool RefreshGroupEntries(int32_t count, bool refresh);
  bool SelectGroupEntry(ovnBCPlace* entry);
  ovnBCPlace* GetGroupEntry() const { return m_groupEntry; }
  ovnBCPlace* GetGroupEntryDetail() const { return m_groupEntryDetail; }

  PlaceOutput& Results(List list) { return m_lists[list]; }
  const PlaceOutput& Results(List list) const { return m_lists[list]; }
  bool HasImageType1() const { return m_hasType1; }
  bool HasImageType2() const { return m_hasType2; }
  void SetRequestWord(int32_t word) { m_requestWord = word; }
  int32_t GetRequestWord() const { return m_requestWord; }
  void SetBrowseFlag(bool on) { m_browse = on; }
  bool GetBrowseFlag() const { return m_browse; }
  int32_t GetResultCount() const { return m_resultCount; }

  // The maps are about to be reloaded (a card went in or out, the map
  // selection changed): every result list, chosen record, the request
  // context and the selection point into them, so all are dropped while
  // they can still be freed, and the listeners are told. The state words,
  // sort flag and name filter stay.
  void OnMapsChanging();

  static void SetSearchCentre(double longitude, double latitude);
  // The centre the requests use: the shared one, else the default.
  static void GetSearchCentre(double* longitude, double* latitude);
  // Points `out` after the last backslash; false when there is none.
  static bool FileNameOfPath(const char* path, const char** out);

 private:
  void AutoImage();
  bool RunPlaceSearch(int32_t firstWord, const char* text, int32_t count);
  bool Run(ovnBCRequest* request, List list);
  bool Wide(int32_t slot, WCHAR* out, size_t size) const;
  bool Narrow(int32_t slot, char* out, size_t size) const;

  ovnBCPlace* m_category = nullptr;
  ovnBCPlace* m_subcategory = nullptr;
  ovnBCPlace* m_place = nullptr;
  ovnBCPlace* m_group = nullptr;
  ovnBCPlace* m_groupEntry = nullptr;
  ovnBCPlace* m_groupEntryDetail = nullptr;
  PlaceOutput m_lists[kListCount];
  double m_placeLon = OVN_PLACE_UNSET_COORD, m_placeLat = OVN_PLACE_UNSET_COORD;
  std::string m_texts[4];
  bool m_hasType1 = false, m_hasType2 = false;
  int32_t m_state = 0, m_previousState = 0;
  std::unique_ptr<std::string> m_filter;
  int32_t m_contextKind = 0;
  kxCDbMapImage* m_image = nullptr;
  ovnBCPlace* m_contextParent = nullptr;
  std::unique_ptr<ovnCDestinationSelection> m_selection;
  int32_t m_requestWord = 1;
  bool m_browse = true;
  int32_t m_resultCount = 10;
  int32_t m_sortFlag = 1;
  bool m_noResults = false;
  bool m_imageOnly = false;
  // What the listeners' node delivers, only while it is published.
  ovnCData<> m_changed{kResultsChangedId, 0, 0};
};

// A screen's ear on the client: Listen subscribes, OnPlaceResultsChanged
// runs (UI thread, with the client's publisher lock held: post, don't
// re-enter the client) after the client dropped its results. The
// subscription ends with the listener or with the client, whichever goes
// first.
class CPlaceSearchListener : public ovnBCComponent {
 public:
  bool Listen(CPlaceSearchClient* client);
  virtual void OnPlaceResultsChanged() = 0;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
};

// The client kept in the map under id 9, made and inserted when missing;
// null without a map or when another kind of object holds the id.
CPlaceSearchClient* GetPlaceSearchClient(ovnCNamedObjectMap* map);
