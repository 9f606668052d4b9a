// The profiles' places filters over the loaded maps, and the places shown
// page that toggles their categories.
#include <algorithm>
#include <cstring>
#include <memory>

#include "appcontrols/controlfactory.h"
#include "geocoding/placerecords.h"
#include "kx/maps/dbengine.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navscreens/placesfilter.h"
#include "ovnholdanemanager.h"
#include "peg/pegcontrols.h"
#include "settings/profilescreens.h"
#include "ui/listcontrol.h"
#include "ui/placesearchclient.h"
#include "ui/scrolllist.h"

namespace {

std::unique_ptr<PlacesFilter> g_filters[CProfileSettings::kProfiles];

std::string ImageName(kxCDbMapImage* image) {
  const char* path = image->GetPath();
  const char* name = path;
  if (path != nullptr && CPlaceSearchClient::FileNameOfPath(path, &name)) ++name;
  return name != nullptr ? name : "";
}

// Runs the first-level request of `image` in `client`; the categories in
// result order.
const PlaceOutput* FirstLevel(CPlaceSearchClient& client, kxCDbMapImage* image) {
  client.SetRequestContext(image, 2, nullptr);
  if (!client.RefreshCategories(true)) return nullptr;
  return &client.Results(CPlaceSearchClient::kCategories);
}

}  // namespace

CPlacesShownPage::Row CPlacesShownPage::MakeRow(uint16_t map, uint16_t category, const char* name,
                                                bool shown) {
  Row row{};
  row.map = map;
  row.category = category;
  // The name is cut to its field.
  std::strncpy(row.name, name != nullptr ? name : "", kNameField - 1);
  row.name[kNameField - 1] = 0;
  row.shown = shown ? 1 : 0;
  return row;
}

std::u16string CPlacesShownPage::RowText(const Row& row) {
  return (row.shown ? u"Show   " : u"Hide   ") + ce::from_ansi(row.name);
}

std::vector<MapCategories> LoadedMapCategories() {
  std::vector<MapCategories> maps;
  kxCDbHandle* handle = nullptr;
  if (ovnCHoldaneManager::GetDBHandle(&handle) != 0 || handle == nullptr) return maps;
  kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
  if (images == nullptr) return maps;
  std::vector<kxCDbMapImage*> list;
  for (uint32_t n = 0; kxCDbMapImage* i = images->GetImageAt(n); ++n) list.push_back(i);
  CPlaceSearchClient client;
  for (kxCDbMapImage* image : list) {
    MapCategories& m = maps.emplace_back();
    m.name = ImageName(image);
    if (const PlaceOutput* out = FirstLevel(client, image))
      for (int32_t i = 0; i < out->GetCount(); ++i)
        if (auto* c = dynamic_cast<ovnCCategoryPlace*>(out->GetAt(i)))
          m.categories.push_back(static_cast<uint16_t>(c->GetCategory()));
  }
  return maps;
}

PlacesFilter* GetProfilePlacesFilter(int index) {
  if (index < 0 || index >= CProfileSettings::kProfiles) return nullptr;
  std::unique_ptr<PlacesFilter>& slot = g_filters[index];
  if (!slot) {
    slot = std::make_unique<PlacesFilter>(PlacesFilter::SettingOf(index), LoadedMapCategories());
    slot->Load();
    slot->SelectMap(0);
  }
  return slot.get();
}

PlacesFilter* GetCurrentPlacesFilter() {
  return GetProfilePlacesFilter(CProfileSettings::Instance()->CurrentIndex());
}

void ForgetProfilePlacesFilters() {
  for (auto& f : g_filters) f.reset();
}

CPlacesShownPage::CPlacesShownPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node), m_filter(GetCurrentPlacesFilter()) {}

CPlacesShownPage::~CPlacesShownPage() {
  // An unchanged filter is what the store holds already (or, never
  // stored, what a missing value means): storing it again only costs the
  // settings file a write.
  if (m_filter != nullptr && m_filter->Serialize() != m_opened) m_filter->Save(0);
}

bool CPlacesShownPage::Initialize() {
  if (m_filter != nullptr) {
    m_filter->Load();
    m_opened = m_filter->Serialize();
  }
  return CreateChildren();
}

bool CPlacesShownPage::CreateChildren() {
  if (Node() == nullptr || !LoadChildren()) return false;
  m_search = std::make_unique<CPlaceSearchClient>();
  m_list = dynamic_cast<CListControl*>(Find(4, true));
  m_button = Find(1, true);
  if (m_list != nullptr) m_list->SetRowStyle(1);
  m_shown = m_filter != nullptr ? m_filter->GetEnabledCount() : 0;
  m_total = m_filter != nullptr ? m_filter->GetCategoryCount() : 0;
  FillRows();
  UpdateButton();
  return true;
}

void CPlacesShownPage::FillRows() {
  m_rows.clear();
  m_rows.reserve(m_total);
  kxCDbHandle* handle = nullptr;
  if (m_filter == nullptr || m_list == nullptr || ovnCHoldaneManager::GetDBHandle(&handle) != 0 ||
      handle == nullptr)
    return;
  kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
  if (images == nullptr) return;
  std::vector<kxCDbMapImage*> list;
  for (uint32_t n = 0; kxCDbMapImage* i = images->GetImageAt(n); ++n) list.push_back(i);
  // Rows follow the live map list: a map the filter does not hold adds
  // rows that show hidden and toggle nothing stored.
  for (kxCDbMapImage* image : list) {
    const bool known = m_filter->SelectMapByName(ImageName(image));
    const PlaceOutput* out = FirstLevel(*m_search, image);
    for (int32_t i = 0; out != nullptr && i < out->GetCount(); ++i) {
      auto* c = dynamic_cast<ovnCCategoryPlace*>(out->GetAt(i));
      if (c == nullptr) continue;
      const auto category = static_cast<uint16_t>(c->GetCategory());
      const Row row =
          MakeRow(known ? static_cast<uint16_t>(m_filter->CurrentMap()) : 0xFFFF, category,
                  c->GetName(), known && m_filter->IsCategoryEnabled(category));
      m_list->AddRow(RowText(row).c_str(), nullptr, 0xD0000081, true, 110, 112, 0, 0);
      m_rows.push_back(row);
    }
  }
}

void CPlacesShownPage::SetRow(size_t index, uint8_t shown) {
  Row& row = m_rows[index];
  row.shown = shown ? 1 : 0;
  CScrollList* inner = m_list != nullptr ? m_list->InnerList() : nullptr;
  PegThing* item = inner != nullptr ? inner->GetItem(static_cast<int>(index)) : nullptr;
  if (auto* text = dynamic_cast<PegPrompt*>(item)) {
    text->DataSet(RowText(row).c_str());
    item->Invalidate();
  }
}

void CPlacesShownPage::Toggle(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_rows.size() || m_filter == nullptr) return;
  Row& row = m_rows[static_cast<size_t>(index)];
  if (row.map == 0xFFFF || !m_filter->SelectMap(row.map)) return;
  const uint8_t now = m_filter->IsCategoryEnabled(row.category) ? 0 : 1;
  SetRow(static_cast<size_t>(index), now);
  m_filter->SetCategoryEnabled(row.category, now);
  if (now)
    ++m_shown;
  else if (m_shown > 0)
    --m_shown;
  UpdateButton();
}

void CPlacesShownPage::ShowAll() {
  if (m_filter == nullptr) return;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].shown || m_rows[i].map == 0xFFFF || !m_filter->SelectMap(m_rows[i].map)) continue;
    m_filter->SetCategoryEnabled(m_rows[i].category, 1);
    SetRow(i, 1);
  }
  m_shown = m_total;
  UpdateButton();
}

void CPlacesShownPage::UpdateButton() {
  PegThing* caption = Find(2, true);
  if (caption == nullptr || m_button == nullptr) return;
  if (m_shown != m_total) {
    m_button->SetStyle(m_button->Style() | 0x80000000u);
    caption->SetColour(kPegColourText, 0);
  } else {
    m_button->SetStyle(m_button->Style() & ~0x80000000u);
    caption->SetColour(kPegColourText, 7);
  }
  caption->Invalidate();
}

int CPlacesShownPage::Message(const PegMessage& m) {
  if (m.type == kListMsgActivate || m.type == kListMsgRowTapped) {
    CScrollList* inner = m_list != nullptr ? m_list->InnerList() : nullptr;
    if (inner != nullptr) Toggle(inner->GetSelectedIndex());
  } else if (m.type == PegSignalType(1, kPegSigClicked) ||
             m.type == PegSignalType(2, kPegSigClicked)) {
    if (ShowMessageBox(58, 300, NavText(888)) == 304) ShowAll();
  } else if (m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kPegSigClicked &&
             Parent() != nullptr) {
    Parent()->Message(m);  // the screen's links
  }
  return CBaseControl::Message(m);
}
