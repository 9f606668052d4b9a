// The place search client; see placesearchclient.h.
#include "ui/placesearchclient.h"

#include <cstring>
#include <new>

#include "ce/codepage.h"
#include "kx/maps/dbengine.h"
#include "kxdb/placenames.h"
#include "ovnholdanemanager.h"

namespace {

// Both zero means no centre has been set. GetSearchCentre tests for that pair, so there is no
// separate flag to keep in step.
double g_centreLon = 0.0, g_centreLat = 0.0;

// A run's error: every bit of 0x800F0000 set.
bool Failed(uint32_t status) { return (status & 0x800F0000u) == 0x800F0000u; }

// The first loaded image of a type, null for none.
kxCDbMapImage* FirstImageOfType(int32_t type) {
  kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
  if (images == nullptr) return nullptr;
  // GetImageAt answering null ends the walk, so no image count is needed.
  for (uint32_t n = 0; kxCDbMapImage* i = images->GetImageAt(n); ++n)
    if (i->GetType() == type) return i;
  return nullptr;
}

// The search area of a request near the centre.
ovnPOIRequestOptions_t Area(bool noParent, int32_t groupIndex) {
  ovnPOIRequestOptions_t o;
  o.allDatabases = noParent ? 1 : 0;
  CPlaceSearchClient::GetSearchCentre(&o.lon, &o.lat);
  o.radius = 0;  // the engine widens by itself
  o.groupIndex = groupIndex;
  return o;
}

}  // namespace

// The key is the id with a null name, the same pair GetPlaceSearchClient looks up. The two type
// flags record the images loaded at this moment; without an image list both stay false.
CPlaceSearchClient::CPlaceSearchClient() : ovnCNamedObjectKey(kObjectId, nullptr) {
  kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
  if (images == nullptr) return;
  for (uint32_t n = 0; kxCDbMapImage* i = images->GetImageAt(n); ++n) {
    m_hasType1 |= i->GetType() == 1;
    m_hasType2 |= i->GetType() == 2;
  }
}

// Members are destroyed in reverse order of declaration, which would take m_selection before
// m_lists. The explicit order lets the lists drop their records while the selection that filled
// them still exists.
CPlaceSearchClient::~CPlaceSearchClient() {
  for (PlaceOutput& l : m_lists) l.Clear();
  m_selection.reset();
}

void CPlaceSearchClient::SetRequestContext(kxCDbMapImage* image, int32_t kind, ovnBCPlace* parent) {
  m_image = image;
  m_contextKind = kind;
  m_contextParent = parent;
  m_group = nullptr;
  // Written directly, not through SetStateWord, which for 0 would also clear the category lists,
  // the chosen records and the name filter.
  m_state = 0;
  m_selection.reset();
}

// A renewal that can't be done keeps the old selection and still answers true, so true means that
// a selection exists, not that it is new.
bool CPlaceSearchClient::EnsureSelection(bool renew) {
  if (m_selection && !renew) return true;
  kxCDbHandle* handle = nullptr;
  if (ovnCHoldaneManager::GetDBHandle(&handle) != 0 || handle == nullptr || m_image == nullptr)
    return m_selection != nullptr;
  kxIPlaceNameFactory* names = kxPlaceNames(handle);
  kxCDbDatabase* database = names != nullptr ? names->FirstDatabase(m_image) : nullptr;
  auto* made = new (std::nothrow) ovnCDestinationSelection();
  if (made == nullptr) return m_selection != nullptr;
  made->Init(handle, m_image, database, false, false, -1);
  // The old selection is replaced only once the new one is allocated and initialised.
  m_selection.reset(made);
  return true;
}

// Supplies a default context: the first image of type 3, kind 2, no parent. It acts only when
// neither a selection nor an image is there, so a context set by a caller is not overwritten.
// Requests that don't come through here fail until an image is set.
void CPlaceSearchClient::AutoImage() {
  if (m_selection || m_image) return;
  kxCDbMapImage* image = FirstImageOfType(3);
  if (image == nullptr) return;
  SetRequestContext(image, 2, nullptr);
  EnsureSelection(true);
}

bool CPlaceSearchClient::Run(ovnBCRequest* request, List list) {
  if (!m_selection) return false;
  // The whole mask must match: 0x800F0001 counts as a failure, 0x80070001 does not.
  return !Failed(m_selection->Fetch(request, &m_lists[list]));
}

bool CPlaceSearchClient::RefreshCategories(bool refresh) {
  if (!refresh) return true;
  m_lists[kCategories].Clear();
  AutoImage();
  if (!EnsureSelection(false)) return false;
  ovnPOICatRequestOptions_t flags;  // the flag word 256
  flags.allDatabases = 0;
  flags.countPOIs = 1;
  // The null parent asks for the top level; RefreshSubcategories sends the same kind of request
  // with the chosen category as parent.
  ovnCPOICatRequest request(4, 0, OVN_REQUEST_POI_CATEGORIES, -1, "", nullptr, flags);
  return Run(&request, kCategories);
}

void CPlaceSearchClient::SetCategory(ovnBCPlace* place) {
  m_category = place;
  // RunPlaceSearch prefers the subcategory to the category, so one left from the previous category
  // would win over the new choice.
  m_subcategory = nullptr;
}

void CPlaceSearchClient::SetSubcategory(ovnBCPlace* place) {
  m_subcategory = place;
  m_place = nullptr;
}

bool CPlaceSearchClient::RefreshSubcategories(bool refresh) {
  if (!refresh) return true;
  m_lists[kSubcategories].Clear();
  if (!EnsureSelection(false) || m_category == nullptr) return false;
  ovnPOICatRequestOptions_t flags;
  flags.allDatabases = 0;
  flags.countPOIs = 1;
  ovnCPOICatRequest request(4, 0, OVN_REQUEST_POI_CATEGORIES, -1, "", m_category, flags);
  return Run(&request, kSubcategories);
}

// Shared by the three place searches, which clear list 2 before they call it. The parent is the
// deepest choice made, and text may be combined with it.
bool CPlaceSearchClient::RunPlaceSearch(int32_t firstWord, const char* text, int32_t count) {
  AutoImage();
  if (!EnsureSelection(false)) return false;
  ovnBCPlace* parent = m_subcategory != nullptr ? m_subcategory : m_category;
  const bool hasText = text != nullptr && text[0] != 0;
  if (parent == nullptr && !hasText) return true;  // nothing asked: the list stays empty
  // All databases are searched only without a context parent and without the image-only flag.
  // After AutoImage the parent is null, so the flag alone decides: off gives allDatabases 1, on
  // gives 0.
  ovnCPOIRequest request(firstWord, 0, OVN_REQUEST_POIS, count, hasText ? text : "", parent,
                         Area(m_contextParent == nullptr && !m_imageOnly, 0));
  return Run(&request, kPlaces);
}

bool CPlaceSearchClient::RefreshPlaces(int32_t count) {
  m_lists[kPlaces].Clear();
  if (!m_filter) return true;
  return RunPlaceSearch(m_requestWord, m_filter->c_str(), count);
}

bool CPlaceSearchClient::SearchPlaces(const char* text, int32_t count) {
  m_lists[kPlaces].Clear();
  return RunPlaceSearch(m_requestWord, text, count);
}

bool CPlaceSearchClient::RefreshPlacesFor(int32_t count, bool refresh, int32_t firstWord) {
  if (!refresh) return true;
  m_lists[kPlaces].Clear();
  return RunPlaceSearch(firstWord, nullptr, count);
}

// The place counts as chosen even when its detail can't be fetched. The old texts and position are
// wiped first, so a failure leaves empty texts and an unknown position, not those of the place
// before.
bool CPlaceSearchClient::SelectPlace(ovnBCPlace* place) {
  m_place = place;
  m_lists[kPlaceDetail].Clear();
  for (std::string& t : m_texts) t.clear();
  m_placeLon = m_placeLat = OVN_PLACE_UNSET_COORD;
  if (place == nullptr || !EnsureSelection(false)) return false;
  ovnPOIDetailRequestOptions_t area;
  area.lon = kDefaultLongitude;
  area.lat = kDefaultLatitude;
  ovnCPOIDetailRequest request(1, 0, OVN_REQUEST_POI_DETAIL, 1, "", place, area);
  if (!Run(&request, kPlaceDetail)) return false;
  // An empty detail list gives null here, and the cast passes null on, so one test covers both no
  // record and a record of another type.
  auto* detail = dynamic_cast<ovnCPOIDetailPlace*>(GetPlaceDetail());
  if (detail == nullptr) return false;
  m_placeLon = detail->GetPosition().lon;
  m_placeLat = detail->GetPosition().lat;
  // Detail text 0 is the name, 1 to 3 the first attribute values; kept
  // in the order 1, 2, 3, 0.
  const auto cut = [](const char* t) { return std::string(t, strnlen(t, kTextSize - 1)); };
  // The cut keeps at most 255 bytes, which is what lets Wide promise that 256 characters are
  // enough.
  m_texts[3] = cut(detail->GetName());
  for (int32_t i = 0; i < 3; ++i)
    if (const ovnCPlaceAttribute* a = detail->GetAttribute(i)) m_texts[i] = cut(a->GetValue());
  return true;
}

ovnBCPlace* CPlaceSearchClient::GetPlaceDetail() const {
  return m_lists[kPlaceDetail].GetCount() > 0 ? m_lists[kPlaceDetail].GetAt(0) : nullptr;
}

bool CPlaceSearchClient::GetPlacePosition(double* longitude, double* latitude) const {
  if (m_placeLon == OVN_PLACE_UNSET_COORD || m_placeLat == OVN_PLACE_UNSET_COORD) return false;
  *longitude = m_placeLon;
  *latitude = m_placeLat;
  return true;
}

// The size test is against the fixed 256, whatever the text's length. The source length excludes
// the end mark, so the conversion writes none and it is added by hand; an empty text converts to 0
// characters and gives an empty string.
bool CPlaceSearchClient::Wide(int32_t slot, WCHAR* out, size_t size) const {
  if (m_place == nullptr || out == nullptr || size < kTextSize) return false;
  const std::string& t = m_texts[slot];
  const int32_t n = MultiByteToWideChar(CP_ACP, 0, t.c_str(), static_cast<int32_t>(t.size()), out,
                                        static_cast<int32_t>(size - 1));
  out[n > 0 ? n : 0] = 0;
  return true;
}

bool CPlaceSearchClient::Narrow(int32_t slot, char* out, size_t size) const {
  const std::string& t = m_texts[slot];
  // The end mark needs room too: a text of 4 bytes takes a buffer of at least 5.
  if (m_place == nullptr || out == nullptr || size < t.size() + 1) return false;
  std::memcpy(out, t.c_str(), t.size() + 1);
  return true;
}

void CPlaceSearchClient::SetStateWord(int32_t value) {
  m_state = value;
  // ClearCategoryLists copies the state, already 0 here, into the previous state. SetState
  // therefore writes the previous one afterwards: from 3, SetState(0) ends with state 0 and
  // previous 3.
  if (value == 0) ClearCategoryLists();
}

void CPlaceSearchClient::SetNameFilter(const WCHAR* text) {
  m_filter.reset();
  if (text == nullptr || text[0] == 0) return;
  int32_t n = 0;
  while (text[n] != 0) ++n;
  // Allows two bytes for each wide character and one spare, so 4 characters get 9 bytes; the
  // resize then trims to what was written.
  std::string narrow(static_cast<size_t>(n) * 2 + 1, '\0');
  const int32_t made = WideCharToMultiByte(CP_ACP, 0, text, n, narrow.data(),
                                           static_cast<int32_t>(narrow.size()), nullptr, nullptr);
  narrow.resize(made > 0 ? static_cast<size_t>(made) : 0);
  m_filter = std::make_unique<std::string>(std::move(narrow));
}

void CPlaceSearchClient::ClearCategoryLists() {
  m_lists[kCategories].Clear();
  m_lists[kSubcategories].Clear();
  m_lists[kPlaces].Clear();
  // The chosen records lived in those lists.
  m_category = m_subcategory = m_place = nullptr;
  // Called directly in state 3, this leaves previous 3 and state 0.
  m_previousState = m_state;
  m_state = 0;
  m_filter.reset();
}

void CPlaceSearchClient::ClearGroupLists() {
  m_lists[kGroups].Clear();
  m_lists[kGroupEntries].Clear();
  m_lists[kGroupEntryDetail].Clear();
  m_group = m_groupEntry = m_groupEntryDetail = nullptr;
  // The request image stays, so EnsureSelection can build a new selection from it.
  m_selection.reset();
}

bool CPlaceSearchClient::RefreshGroups(int32_t count, bool refresh) {
  if (!refresh) return true;
  m_lists[kGroups].Clear();
  // Groups ask for a fresh selection each time; the other requests reuse the one at hand.
  if (!EnsureSelection(true)) return false;
  ovnCGroupsRequest request(m_requestWord, 0, OVN_REQUEST_GROUPS, count, "", nullptr,
                            ovnGroupsRequestOptions_t{});
  return Run(&request, kGroups);
}

bool CPlaceSearchClient::RefreshGroupEntries(int32_t count, bool refresh) {
  if (!refresh) return true;
  m_lists[kGroupEntries].Clear();
  auto* group = dynamic_cast<ovnCGroupPlace*>(m_group);
  if (group == nullptr || !EnsureSelection(false)) return false;
  // The group's index is that of the database the groups came from.
  ovnCGroupRequest request(m_requestWord, 0, OVN_REQUEST_GROUP_MEMBERS, count,
                           m_filter ? m_filter->c_str() : "", group,
                           Area(false, group->GetGroupIndex()));
  return Run(&request, kGroupEntries);
}

bool CPlaceSearchClient::SelectGroupEntry(ovnBCPlace* entry) {
  m_groupEntry = entry;
  m_groupEntryDetail = nullptr;
  m_lists[kGroupEntryDetail].Clear();
  auto* member = dynamic_cast<ovnCGroupMemberPlace*>(entry);
  if (member == nullptr || !EnsureSelection(false)) return false;
  ovnPOIDetailRequestOptions_t area;
  GetSearchCentre(&area.lon, &area.lat);
  ovnCGroupDetailRequest request(0, 0, OVN_REQUEST_GROUP_DETAIL, 1, member->GetName(), entry, area);
  if (!Run(&request, kGroupEntryDetail)) return false;
  // A fetch that succeeds with no record still returns true, so callers must check
  // GetGroupEntryDetail for null.
  if (m_lists[kGroupEntryDetail].GetCount() > 0)
    m_groupEntryDetail = m_lists[kGroupEntryDetail].GetAt(0);
  return true;
}

// The lists go before the selection, as in the destructor, and the listeners are told last, when
// the old records can no longer be reached through the getters.
void CPlaceSearchClient::OnMapsChanging() {
  for (PlaceOutput& l : m_lists) l.Clear();
  m_category = m_subcategory = m_place = nullptr;
  m_group = m_groupEntry = m_groupEntryDetail = nullptr;
  m_placeLon = m_placeLat = OVN_PLACE_UNSET_COORD;
  for (std::string& t : m_texts) t.clear();
  m_image = nullptr;
  m_contextKind = 0;
  m_contextParent = nullptr;
  m_selection.reset();
  // The node holds data only while it is published, so that a later
  // subscription is not taken for a change.
  if (SetDataPtr(kResultsChangedId, &m_changed) == 1) {
    Publish(kResultsChangedId);
    SetDataPtr(kResultsChangedId, nullptr);
  }
}

void CPlaceSearchClient::SetSearchCentre(double longitude, double latitude) {
  g_centreLon = longitude;
  g_centreLat = latitude;
}

void CPlaceSearchClient::GetSearchCentre(double* longitude, double* latitude) {
  // Only both zeros count as unset: (0, 51.5) is used as it stands.
  const bool unset = g_centreLon == 0.0 && g_centreLat == 0.0;
  *longitude = unset ? kDefaultLongitude : g_centreLon;
  *latitude = unset ? kDefaultLatitude : g_centreLat;
}

// The result points into the given path and lives as long as it does. "\HDD\a.bin" gives "a.bin",
// a path ending in a backslash gives an empty name and true, and "a.bin" gives false with the
// output untouched.
bool CPlaceSearchClient::FileNameOfPath(const char* path, const char** out) {
  if (path == nullptr || path[0] == 0) return false;
  const char* slash = std::strrchr(path, '\\');
  if (slash == nullptr) return false;
  *out = slash + 1;
  return true;
}

namespace {
// The cast holds because only CPlaceSearchListener::GetConsumerCallback hands out this function.
void TellListener(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t, ovnCData<>*) {
  static_cast<CPlaceSearchListener*>(consumer)->OnPlaceResultsChanged();
}
}  // namespace

bool CPlaceSearchListener::Listen(CPlaceSearchClient* client) {
  return client != nullptr &&
         SubscribeTo(client, CPlaceSearchClient::kResultsChangedId, OVN_DEFAULT_PRIORITY) == 0;
}

ovnConsumerCallback_t CPlaceSearchListener::GetConsumerCallback(ovnDataID_t id) {
  return id == CPlaceSearchClient::kResultsChangedId ? &TellListener : nullptr;
}

CPlaceSearchClient* GetPlaceSearchClient(ovnCNamedObjectMap* map) {
  if (map == nullptr) return nullptr;
  if (ovnCNamedObjectKey* found = map->Find(CPlaceSearchClient::kObjectId, nullptr))
    return dynamic_cast<CPlaceSearchClient*>(found);
  auto* made = new (std::nothrow) CPlaceSearchClient();
  if (made == nullptr) return nullptr;
  // Unless the map took the client, it still belongs to this function and must be deleted here.
  if (map->Insert(made) != 1) {
    delete made;
    return nullptr;
  }
  return made;
}
