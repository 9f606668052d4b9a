// The waypoint and geocache lists; see itemlists.h.
#include "lists/itemlists.h"

#include <algorithm>

#include "appcontrols/controlfactory.h"
#include "coords/intgeom.h"
#include "items/itemholder.h"
#include "items/itemvalues.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navcommon/position.h"
#include "brenlo/screencontroller.h"

namespace {

// Uses the controller's dialog when there is one and a plain message box otherwise, with the same
// box and layout numbers. Callers act only when the answer equals kYes.
uint16_t Ask(const WCHAR* question) {
  constexpr uint16_t kQuestionBox = 58, kQuestionLayout = 300;
  if (CScreenController* c = GetScreenController())
    return static_cast<uint16_t>(c->ShowDialog(kQuestionBox, kQuestionLayout, question, 1, 1));
  return ShowMessageBox(kQuestionBox, kQuestionLayout, question);
}
constexpr uint16_t kYes = 304;

// The name caches hand out bare pointers, so a row adds a reference of its own before Adopt wraps
// it. Null passes through uncounted.
template <class T>
ItemRef<T> Counted(T* item) {
  if (item != nullptr) item->AddRef();
  return ItemRef<T>::Adopt(item);
}

// The high half decides first: high 1, low 0 gives 4294967296, which beats high 0, low 0xFFFFFFFF
// at 4294967295. Widening must come before the shift, since shifting a 32-bit value by 32 is
// undefined.
uint64_t CreatedKey(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The cast matches the exact pointer type held in the any and throws std::bad_any_cast otherwise,
// so P must be the provider class this screen was made with.
template <class P>
P* ProviderOf(CItemListScreen* screen) {
  return std::any_cast<P*>(screen->Provider().GetAny());
}

}  // namespace

void GetReferencePosition(double* longitude, double* latitude) {
  CMapControlBase* map = CurrentMapControl();
  // The map centre counts only while the map cursor is shown and the centre can be read; in every
  // other case the current position is used.
  if (map != nullptr && map->IsMapCursorShown() && map->GetMapCenter(longitude, latitude)) return;
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  *longitude = here.longitude;
  *latitude = here.latitude;
}

// --- the shared provider ---

template <class Item, class Cache>
CNameCacheItemProvider<Item, Cache>::CNameCacheItemProvider(Cache* cache)
    : m_guard(std::make_unique<CachePreloadGuard<Cache>>(cache)) {
  RegisterListTexts();
  AddOption(kSortByNearest, 0, 0, NavText(475));
  AddOption(kSortByName, 0, 0, NavText(474));
  AddOption(kSortByDate, 0, 0, NavText(472));
  AddOption(kSortBySearch, 1, 1, NavText(477));
}

// The rows give up their items while the preload guard still exists; the explicit order keeps this
// independent of how the members are declared.
template <class Item, class Cache>
CNameCacheItemProvider<Item, Cache>::~CNameCacheItemProvider() {
  m_items.clear();
  m_guard.reset();
}

// Gives null for an index outside the rows. The pointer is borrowed from the row, so code that
// keeps it after the row may go must add a reference, as the Primary handlers do.
template <class Item, class Cache>
Item* CNameCacheItemProvider<Item, Cache>::ItemAt(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return m_items[static_cast<size_t>(i)].item.get();
}

// Distances are measured once here, from the reference position of the moment; a later sort by
// nearest reuses them. With no option chosen yet, the old rows stay.
template <class Item, class Cache>
void CNameCacheItemProvider<Item, Cache>::Load() {
  if (!m_current) return;
  m_items.clear();
  double lon = 0, lat = 0;
  GetReferencePosition(&lon, &lat);
  const kxPosition_t reference(DegreesToE5(lon), DegreesToE5(lat));
  for (Item* item : Collect(m_current->searchText)) {
    Entry e;
    e.item = Counted(item);
    e.distance = ovnPositionDistance(reference, {item->longitude, item->latitude});
    m_items.push_back(std::move(e));
  }
}

// Only a search changes which rows belong in the list, so only entering, repeating or leaving one
// reloads. Going from nearest to name just reorders the rows; going from search to nearest reloads
// and ends in SortAfterSearch, not in the mode's own order.
template <class Item, class Cache>
void CNameCacheItemProvider<Item, Cache>::Sort() {
  const bool leaving = m_previous && m_previous->searchFlag;
  const bool searching = m_current && m_current->searchFlag;
  if (leaving || searching) {
    Load();
    if (!searching) {
      SortAfterSearch();
      return;
    }
  }
  SortByMode();
}

template <class Item, class Cache>
void CNameCacheItemProvider<Item, Cache>::SortByName() {
  std::sort(m_items.begin(), m_items.end(), [this](const Entry& a, const Entry& b) {
    return NameOf(*a.item.get()) < NameOf(*b.item.get());
  });
}

template <class Item, class Cache>
void CNameCacheItemProvider<Item, Cache>::SortByMode() {
  if (!m_current) return;
  switch (m_current->mode) {
    case kSortByName: SortByName(); break;
    case kSortByNearest:
      std::sort(m_items.begin(), m_items.end(),
                [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
      break;
    case kSortByDate:
      // A row shows what the name cache keeps (name, symbol, position); only
      // this order needs every item's content, read in one walk first.
      m_guard->Start();
      // Newest first; a deleted item's content access throws to the caller.
      std::sort(m_items.begin(), m_items.end(), [](const Entry& a, const Entry& b) {
        return CreatedKey(a.item->GetDetails().created) > CreatedKey(b.item->GetDetails().created);
      });
      break;
    // Any other mode, search among them, keeps the order in which Collect returned the items.
    default: break;
  }
}

// The template bodies live in this source file, so each item and cache pair used elsewhere needs
// its instantiation here or it will not link.
template class CNameCacheItemProvider<CItem, CWaypointNameCache>;
template class CNameCacheItemProvider<CGeocacheItem, CGeocacheNameCache>;

// --- waypoints ---

CWPItemProvider::CWPItemProvider() : CNameCacheItemProvider(&CWaypointNameCache::Instance()) {}

std::vector<CItem*> CWPItemProvider::Collect(const std::u16string& text) const {
  return CWaypointNameCache::Instance().FindByPrefix(text.c_str());
}

std::u16string CWPItemProvider::GetText(int i) const {
  const CItem* item = ItemAt(i);
  return item != nullptr ? item->key : std::u16string();
}

uint16_t CWPItemProvider::GetIcon(int i) const {
  const CItem* item = ItemAt(i);
  if (item == nullptr) return 0;
  // The symbol is an offset into the table's icons: symbol 3 over a base of 500 gives icon 503.
  return static_cast<uint16_t>(item->symbol + WaypointSymbolTable::Instance().BaseId());
}

std::u16string CWPItemProvider::GetEmptyText() const { return NavText(772); }

void CWPItemProvider::RemoveAt(int i) {
  CItem* item = ItemAt(i);
  if (item == nullptr) return;
  // The cache deletes first, while the row's reference still holds the item and its key; erasing
  // the row first would give that reference up too early.
  CWaypointNameCache::Instance().DeleteItem(item, item->key, true);
  m_items.erase(m_items.begin() + i);
}

// --- geocaches ---

CGCItemProvider::CGCItemProvider() : CNameCacheItemProvider(&CGeocacheNameCache::Instance()) {}

// A geocache's key is its identifier, not its name, so the whole cache is walked and the shown
// text compared. "ab" keeps "Abbey" and drops "Cab"; an empty text keeps everything.
std::vector<CGeocacheItem*> CGCItemProvider::Collect(const std::u16string& text) const {
  std::vector<CGeocacheItem*> out;
  for (CGeocacheItem* item : CGeocacheNameCache::Instance().FindByPrefix(nullptr))
    if (NameStartsWith(item->text, text)) out.push_back(item);
  return out;
}

std::u16string CGCItemProvider::GetText(int i) const {
  const CGeocacheItem* item = ItemAt(i);
  return item != nullptr ? item->text : std::u16string();
}

uint16_t CGCItemProvider::GetIcon(int i) const {
  const CGeocacheItem* item = ItemAt(i);
  if (item == nullptr) return 0;
  return static_cast<uint16_t>(item->symbol + GeocacheTypeTable::Instance().BaseId());
}

std::u16string CGCItemProvider::GetEmptyText() const { return NavText(761); }

void CGCItemProvider::RemoveAt(int i) {
  CGeocacheItem* item = ItemAt(i);
  if (item == nullptr) return;
  CGeocacheNameCache::Instance().DeleteItem(item, item->key, true);
  m_items.erase(m_items.begin() + i);
}

// --- handlers ---

void CWaypointListHandler::Primary(int i) {
  // This check also guarantees that ItemAt below returns an item, which is used without a null
  // test.
  if (i < 0 || i >= m_screen->Provider().GetCount()) return;
  CWPItemProvider* provider = ProviderOf<CWPItemProvider>(m_screen);
  EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
  slot.Reset();
  CItem* item = provider->ItemAt(i);
  // The slot's holder gets a reference counted apart from the row's, so the item survives the
  // reload that clears the rows.
  item->AddRef();
  slot.holder = CItemHolder(item);
  slot.editMode = 6;
  slot.origin = m_screen;
  // The slot must be filled before this event, because the screen it opens works on the slot. The
  // pending reload then refreshes the rows on return.
  m_screen->SendNavigationEvent(10);
  m_screen->SetPendingReload();
}

void CWaypointListHandler::Delete(int i) {
  if (Ask(NavText(559)) != kYes) return;
  CWPItemProvider* provider = ProviderOf<CWPItemProvider>(m_screen);
  // The row is looked up only after the answer, and an index without a row removes nothing.
  if (provider->ItemAt(i) != nullptr) m_screen->RemoveItem(i);
}

bool CWaypointListHandler::KeyPressed(int i, int key) {
  if (key == kPegKeyRight && i >= 0) Primary(i);
  return true;
}

// Follows the same steps as the waypoint handler, with the geocache slot and its own navigation
// event.
void CGeocacheListHandler::Primary(int i) {
  if (i < 0 || i >= m_screen->Provider().GetCount()) return;
  CGCItemProvider* provider = ProviderOf<CGCItemProvider>(m_screen);
  EditedItemState<CGeocacheItemHolder>& slot = GetEditedGeocacheSlot();
  slot.Reset();
  CGeocacheItem* item = provider->ItemAt(i);
  item->AddRef();
  slot.holder = CGeocacheItemHolder(item);
  slot.editMode = 6;
  slot.origin = m_screen;
  m_screen->SendNavigationEvent(1);
  m_screen->SetPendingReload();
}

void CGeocacheListHandler::Delete(int i) {
  if (Ask(NavText(551)) != kYes) return;
  CGCItemProvider* provider = ProviderOf<CGCItemProvider>(m_screen);
  if (provider->ItemAt(i) != nullptr) m_screen->RemoveItem(i);
}

// Unlike the waypoint handler, this returns false once the right key has opened a row; with no row
// selected the key does nothing and the result is true.
bool CGeocacheListHandler::KeyPressed(int i, int key) {
  if (key == kPegKeyRight && i >= 0) {
    Primary(i);
    return false;
  }
  return true;
}

// Emptying the slot as the picker is made keeps an earlier pick from passing for this one's
// result.
CItemPickHandler::CItemPickHandler() { ClearPickedItem(); }

void CItemPickHandler::Primary(int i) {
  // One handler serves both lists, so it uses the pointer form of any_cast, which gives null on a
  // mismatch instead of throwing. The local copy must outlive wp and gc, which point into it.
  const std::any provider = m_screen->Provider().GetAny();
  if (auto* const* wp = std::any_cast<CWPItemProvider*>(&provider)) {
    SetPickedItem(CWPAccessorRO((*wp)->ItemAt(i)));
  } else if (auto* const* gc = std::any_cast<CGCItemProvider*>(&provider)) {
    SetPickedItem(CGCAccessorRO((*gc)->ItemAt(i)));
  }
  // Posted last, so the picked item is already in the slot when the screen hears of it.
  m_screen->PostPickDone();
}

// Kind 0 is waypoints and 1 geocaches; any other kind gives null. Mode 1 picks, every other mode
// opens and deletes.
std::shared_ptr<CItemListHandler> MakeItemListHandler(int32_t mode, int kind) {
  if (kind == 0)
    return mode == 1 ? std::shared_ptr<CItemListHandler>(std::make_shared<CItemPickHandler>())
                     : std::make_shared<CWaypointListHandler>();
  if (kind == 1)
    return mode == 1 ? std::shared_ptr<CItemListHandler>(std::make_shared<CItemPickHandler>())
                     : std::make_shared<CGeocacheListHandler>();
  return nullptr;
}

// --- the factory's classes ---

namespace {

MadeControl MakeWaypointList(const ControlArgs& a) {
  RegisterListTexts();
  // The pick mode is read once, as the list is made, so it must be set before the screen opens;
  // changing it later leaves this list's handler as it is.
  auto handler = MakeItemListHandler(*GetListPickMode(), 0);
  auto provider = std::make_shared<CWPItemProvider>();
  return {new CItemListScreen(a.id, a.rect, a.node, a.map, provider, handler, NavText(880), 3215),
          &InitializeBaseControl};
}

MadeControl MakeGeocacheList(const ControlArgs& a) {
  RegisterListTexts();
  auto handler = MakeItemListHandler(*GetListPickMode(), 1);
  auto provider = std::make_shared<CGCItemProvider>();
  return {new CItemListScreen(a.id, a.rect, a.node, a.map, provider, handler, NavText(873), 3223),
          &InitializeBaseControl};
}

}  // namespace

void JoinItemListClasses() {
  RegisterListTexts();
  // Each class number must match the one its maker passes to CItemListScreen.
  ControlFactory::JoinClass(3215, &MakeWaypointList);
  ControlFactory::JoinClass(3223, &MakeGeocacheList);
}
