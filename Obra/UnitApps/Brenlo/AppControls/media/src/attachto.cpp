// The attach-to list and its action.
#include "media/attachto.h"

#include <algorithm>

#include "appcontrols/controlfactory.h"
#include "items/itemstore.h"
#include "items/itemvalues.h"
#include "coords/intgeom.h"
#include "media/mediafilehub.h"
#include "media/medialink.h"
#include "navcommon/mediawindow.h"
#include "navcommon/navtexts.h"
#include "navscreens/navmenus.h"
#include "peg/pegstring.h"
#include "userdata/udsmedia.h"

namespace {

// Fills, orders and acts on one list that mixes stored waypoints and geocaches. Load builds the
// entries from both name caches and measures each from the reference position; Sort reorders them
// in place, or loads them again when a prefix search starts or ends. The row index is what ties
// the handler to the provider: Primary looks the entry up through At, attaches the hub's file to
// it, closes the screen and only then gives control back.
constexpr WORD kTextAttachTo = 449;
constexpr WORD kTextNoPoints = 768;

// 1e-5 degree to degrees as the item lists convert them: in single
// precision, widened after.
double Degrees(int32_t units) { return static_cast<double>(static_cast<float>(units) * 0.00001f); }

// The high half is widened before the shift, so one 64-bit comparison orders two times. High 1 and
// low 5 give 4294967301.
uint64_t Ticks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

const WCHAR* Text(WORD id, const WCHAR* fallback) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : fallback;
}

MadeControl MakeAttachTo(const ControlArgs& a) {
  RegisterListTexts();
  auto provider = std::make_shared<CAttachToListProvider>();
  auto handler = std::make_shared<CAttachToListHandler>();
  return {new CItemListScreen(a.id, a.rect, a.node, a.map, provider, handler,
                              Text(kTextAttachTo, u"Attach to"), 3105),
          &InitializeBaseControl};
}

}  // namespace

CAttachToListProvider::CAttachToListProvider() {
  AddOption(kNearest, 0, 0, Text(475, u"by: Nearest"));
  AddOption(kDateAdded, 0, 0, Text(472, u"by: Date Added"));
  AddOption(kName, 0, 0, Text(474, u"by: Name"));
  AddOption(kSearch, 1, 1, Text(477, u"by: Search"));
  // Both guards exist before either is started, and the provider owns them until its destructor
  // resets them.
  m_waypoints =
      std::make_unique<CachePreloadGuard<CWaypointNameCache>>(&CWaypointNameCache::Instance());
  m_geocaches =
      std::make_unique<CachePreloadGuard<CGeocacheNameCache>>(&CGeocacheNameCache::Instance());
  m_geocaches->Start();
  m_waypoints->Start();
}

CAttachToListProvider::~CAttachToListProvider() {
  m_geocaches.reset();
  m_waypoints.reset();
}

// The pointer leads into m_entries, so it holds only until the next Load, which clears the vector,
// or Sort, which moves other entries into its place.
const AttachToElement* CAttachToListProvider::At(int i) const {
  return i >= 0 && static_cast<size_t>(i) < m_entries.size() ? &m_entries[static_cast<size_t>(i)]
                                                             : nullptr;
}

std::u16string CAttachToListProvider::GetText(int i) const {
  const AttachToElement* e = At(i);
  return e ? e->entry->name : std::u16string();
}

uint16_t CAttachToListProvider::GetIcon(int i) const {
  const AttachToElement* e = At(i);
  return e ? static_cast<uint16_t>(e->entry->icon) : 0;
}

std::u16string CAttachToListProvider::GetEmptyText() const {
  return Text(kTextNoPoints, u"No points available");
}

void CAttachToListProvider::Load() {
  m_entries.clear();
  // The name filter applies only while the current option is the search one; with no option chosen
  // yet every cached item is taken.
  const bool search = m_current && m_current->searchFlag;
  const std::u16string text = m_current ? m_current->searchText : std::u16string();
  auto add = [this](int32_t kind, const CItemBase& item, const ItemContent& c, int32_t base,
                    const std::u16string& name) {
    auto e = std::make_shared<CAttachToEntry>();
    e->objectId = c.itemId;
    e->added = c.created;
    e->alert = c.alert;
    e->longitude = Degrees(item.longitude);
    e->latitude = Degrees(item.latitude);
    // Symbols count from the base of their own table, so waypoints and geocaches pass different
    // bases. Symbol 8 on a base of 500 would give image 508.
    e->icon = item.symbol + base;
    e->name = name;
    m_entries.push_back({kind, e});
  };
  for (CItem* item : CWaypointNameCache::Instance().FindByPrefix(nullptr)) {
    if (search && !NameStartsWith(item->key, text)) continue;
    add(0, *item, item->GetDetails(), WaypointSymbolTable::Instance().BaseId(), item->key);
  }
  for (CGeocacheItem* item : CGeocacheNameCache::Instance().FindByPrefix(nullptr)) {
    if (search && !NameStartsWith(item->text, text)) continue;
    add(1, *item, item->GetDetails(), GeocacheTypeTable::Instance().BaseId(), item->text);
  }
  double lon = 0, lat = 0;
  GetReferencePosition(&lon, &lat);
  const kxPosition_t reference(DegreesToE5(lon), DegreesToE5(lat));
  // Distances are fixed here, once per load. Sorting by nearest compares these stored values and
  // does not follow a later change of position.
  for (AttachToElement& e : m_entries)
    e.entry->distance = static_cast<uint32_t>(ovnPositionDistance(
        reference, {DegreesToE5(e.entry->longitude), DegreesToE5(e.entry->latitude)}));
  // Sort can call Load too, so each new search sends this again while the media window exists.
  if (FindMediaWindow()) {
    SendMediaAppMessage(kMediaHideViews);
    ShowNavigationWindow();
  }
}

void CAttachToListProvider::Sort() {
  // After a search the entries hold only the matches, and sorting cannot bring the others back, so
  // leaving the search option loads the whole list again first.
  if (m_previous && m_previous->searchFlag && !(m_current && m_current->searchFlag)) Load();
  if (!m_current) return;
  // The order of entries that compare equal is not kept, since std::sort is not stable.
  auto by = [this](auto less) {
    std::sort(m_entries.begin(), m_entries.end(),
              [&less](const AttachToElement& a, const AttachToElement& b) {
                return less(*a.entry, *b.entry);
              });
  };
  switch (m_current->mode) {
    case kNearest:
      by([](const CAttachToEntry& a, const CAttachToEntry& b) { return a.distance < b.distance; });
      break;
    case kDateAdded:
      by([](const CAttachToEntry& a, const CAttachToEntry& b) {
        // Greater-than puts the newest first.
        return Ticks(a.added) > Ticks(b.added);
      });
      break;
    case kName:
      by([](const CAttachToEntry& a, const CAttachToEntry& b) { return a.name < b.name; });
      // Names compare by code unit, so "Zoo" comes before "alp".
      break;
    // Matches stay in the order Load added them: waypoints, then geocaches.
    case kSearch: Load(); break;
    default: break;
  }
}

void ReturnToMediaProgram() {
  HideNavigationWindow();
  SendMediaAppMessage(kMediaShowViews);
}

void CAttachToListHandler::Primary(int i) {
  auto* provider =
      m_screen ? std::any_cast<CAttachToListProvider*>(m_screen->Provider().GetAny()) : nullptr;
  const AttachToElement* e = provider ? provider->At(i) : nullptr;
  if (!e) throw CBrenloException("Internal error");
  MediaAttachRequest request;
  request.toGeocache = e->kind == 1;
  request.itemName = e->entry->name;
  request.path = CMediaFileHub::Instance().FilePath();
  const int32_t kind = MediaKindOf(request.path);
  // A path of no known kind (-1) is passed on as a photo.
  request.kind = kind == 1   ? MediaFileKind::Audio
                 : kind == 2 ? MediaFileKind::Video
                             : MediaFileKind::Photo;
  AttachCurrentMediaFile(request, ItemContextSource());
  // The store changed under the caches' loaded details.
  CWaypointNameCache::Instance().UnloadAllDetails();
  CGeocacheNameCache::Instance().UnloadAllDetails();
  // An exception from the attach skips everything from the cache unloading on, so the list stays
  // open. After the close nothing here uses m_screen; the return needs neither screen nor handler.
  CloseOwnScreen(m_screen);
  ReturnToMediaProgram();
}

bool CAttachToListHandler::KeyPressed(int, int key) {
  if (key == 3) ReturnToMediaProgram();
  return true;
}

void JoinAttachToList() { ControlFactory::JoinClass(3105, &MakeAttachTo); }
