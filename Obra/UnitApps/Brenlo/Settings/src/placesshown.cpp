// The profiles' places filters over the loaded maps, and the places shown
// page that toggles their categories.
#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "appcontrols/controlfactory.h"
#include "geocoding/placerecords.h"
#include "kx/maps/dbengine.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navscreens/placesfilter.h"
#include "ovnholdanemanager.h"
#include "ovnsavedsettings.h"
#include "peg/pegcontrols.h"
#include "peg/pegscreen.h"
#include "settings/profilescreens.h"
#include "ui/icontext.h"
#include "ui/listcontrol.h"
#include "ui/placesearchclient.h"
#include "ui/scrolllist.h"

namespace {

std::unique_ptr<PlacesFilter> g_filters[CProfileSettings::kProfiles];
// The saved settings' change count before each filter last read its value.
uint32_t g_readAt[CProfileSettings::kProfiles];

// Reads the stored value into `slot`'s filter.
void ReadStored(int slot) {
  g_readAt[slot] = ovnCSavedSettings::ChangeCount();
  g_filters[slot]->Load();
}

// The image's name, within its path.
std::string_view ImageName(kxCDbMapImage* image) {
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

const std::u16string_view kShow = u"Show   ", kHide = u"Hide   ";

// Fills `row`; the name is cut to its field.
void FillRow(CPlacesShownPage::Row& row, uint16_t map, uint16_t category, const char* name,
             bool shown) {
  constexpr size_t kField = CPlacesShownPage::kNameField;
  row.map = map;
  row.category = category;
  const size_t length = name != nullptr ? strnlen(name, kField - 1) : 0;
  std::memcpy(row.name, name != nullptr ? name : "", length);
  std::memset(row.name + length, 0, kField - length);
  row.shown = shown ? 1 : 0;
}

// Appends the row's text and its zero.
void AppendRowText(std::u16string& out, const CPlacesShownPage::Row& row) {
  // The head and the name widened in one piece, then one append.
  char16_t text[7 + CPlacesShownPage::kNameField];
  const std::u16string_view head = row.shown ? kShow : kHide;
  head.copy(text, head.size());
  char16_t* to = text + head.size();
  for (const char* c = row.name; *c != 0; ++c, ++to) {
    if (static_cast<unsigned char>(*c) >= 0x80) {
      // Past ASCII the code page decides.
      out.append(text, head.size());
      out += ce::from_ansi(row.name);
      out += u'\0';
      return;
    }
    *to = static_cast<unsigned char>(*c);
  }
  *to++ = 0;
  out.append(text, static_cast<size_t>(to - text));
}
}  // namespace

// The rows of the page as the list's one item: each row is a text drawn
// by one icon text moved from row to row, so opening the page makes no
// widget per row. It keeps the selected row (highlighted while the list
// highlights the item), takes the direction keys and Enter from the list
// and reports a tapped or entered row as a click of a list row.
class CPlaceRows : public PegThing {
 public:
  static constexpr int kPitch = 21;  // a row and the line after it

  // `rows`: the page's rows, which it keeps until it drops them here.
  CPlaceRows(const PegRect& rect, const std::vector<CPlacesShownPage::Row>* rows)
      : PegThing(rect, CListControl::kRowId, kPegStyleEnabled), m_rows(rows) {
    SetSignals(static_cast<WORD>(SignalMask() | (1u << kPegSigClicked)));
  }

  size_t Count() const { return m_rows != nullptr ? m_rows->size() : 0; }
  int Selected() const { return m_selected; }
  PegRect RowRect(size_t row) const {
    const auto top = static_cast<SHORT>(Rect().top + static_cast<int>(row) * kPitch);
    return {Rect().left, top, Rect().right, static_cast<SHORT>(top + kPitch - 1)};
  }
  // The page is going: no row is read any more.
  void DropRows() { m_rows = nullptr; }

  void Draw() override {
    PegScreen* s = Screen();
    if (s == nullptr || !IsVisible() || Count() == 0) return;
    if (!m_painter) {
      m_painter = std::make_unique<CIconText>(u"", RowRect(0), CListControl::kRowId, kRowStyle);
      m_painter->SetParent(this);
      m_painter->SetVisible(false);
      m_painter->SetFont(0);
      m_painter->SetBitmap(0, kNormal);
      m_painter->SetBitmap(1, kHighlighted);
      m_painter->SetTextInset(ListIconInset(0));
      m_painter->SetTextYOffset(0);
    }
    s->BeginDraw(this);
    const PegRect clip = s->Clip();
    const int first = std::max(0, (clip.top - Rect().top) / kPitch);
    const int last = std::min(static_cast<int>(Count()) - 1, (clip.bottom - Rect().top) / kPitch);
    const bool highlighted = (Style() & kPegStyleHighlight) != 0;
    for (int row = first; row <= last; ++row) {
      m_painter->Shift(0, RowRect(static_cast<size_t>(row)).top - m_painter->Rect().top);
      // The text is made as it is drawn: only the rows in view need one.
      m_line.clear();
      AppendRowText(m_line, (*m_rows)[static_cast<size_t>(row)]);
      m_painter->DataSet(m_line.c_str());
      const bool on = highlighted && row == m_selected;
      m_painter->SetStyle(on ? kRowStyle | kPegStyleHighlight : kRowStyle);
      m_painter->SetVisible(true);
      m_painter->Draw();
      m_painter->SetVisible(false);
    }
    s->EndDraw();
  }

  int Message(const PegMessage& m) override {
    PegPresentationManager* pm = Presentation();
    switch (m.type) {
      case kPegMsgPointerDown:
        m_press = m.point;
        m_held = true;
        if (pm != nullptr) pm->CapturePointer(this);
        return 0;
      case kPegMsgPointerMove: {
        if (!(m.param & 0x8000) || !m_held) return PegThing::Message(m);
        const int dx = m.point.x - m_press.x, dy = m.point.y - m_press.y;
        if (dx * dx + dy * dy <= kTapSlack) return 0;
        // Past the slack: no tap; the list scrolls by the pen.
        m_held = false;
        if (pm != nullptr && pm->PointerOwner() == this) pm->ReleasePointer(this);
        return Parent() != nullptr ? Parent()->Message(m) : 0;
      }
      case kPegMsgPointerUp: {
        if (!m_held) return 0;
        m_held = false;
        if (pm != nullptr && pm->PointerOwner() == this) pm->ReleasePointer(this);
        const int row = (m_press.y - Rect().top) / kPitch;
        if (m_press.y < Rect().top || row >= static_cast<int>(Count())) return 0;
        SetStyle(Style() | kPegStyleHighlight);
        Select(row);
        CheckSendSignal(kPegSigClicked);
        return 0;
      }
      case kPegMsgKeyDown:
        switch (m.param) {
          case kPegKeyUp:
          case kPegKeyUpAlt:
            if (m_selected <= 0) return 1;  // the list's own edge handling
            Select(m_selected - 1);
            return 0;
          case kPegKeyDown:
          case kPegKeyDownAlt:
            if (m_selected + 1 >= static_cast<int>(Count())) return 1;
            Select(m_selected + 1);
            return 0;
          case kPegKeyEnter:
          case kPegKeySpace: return m_selected >= 0 && CheckSendSignal(kPegSigClicked) ? 0 : 1;
          default: return 1;
        }
      default: return PegThing::Message(m);
    }
  }

 private:
  static constexpr DWORD kRowStyle = 0xD0000081;
  static constexpr WORD kNormal = 110, kHighlighted = 112;
  static constexpr int kTapSlack = 25;  // squared pixels a tap may move

  // Moves the selection, redrawing the two rows, and keeps it in view.
  void Select(int row) {
    if (m_selected >= 0 && m_selected != row) Invalidate(RowRect(static_cast<size_t>(m_selected)));
    m_selected = row;
    Invalidate(RowRect(static_cast<size_t>(row)));
    PegThing* stack = Parent();
    if (auto* panel = dynamic_cast<CScrollPanel*>(stack != nullptr ? stack->Parent() : nullptr))
      panel->ScrollIntoView(RowRect(static_cast<size_t>(row)));
  }

  const std::vector<CPlacesShownPage::Row>* m_rows;
  std::u16string m_line;                 // the text of the row being drawn
  std::unique_ptr<CIconText> m_painter;  // made at the first paint
  int m_selected = 0;
  PegPoint m_press = {0, 0};
  bool m_held = false;
};

CPlacesShownPage::Row CPlacesShownPage::MakeRow(uint16_t map, uint16_t category, const char* name,
                                                bool shown) {
  Row row;
  FillRow(row, map, category, name, shown);
  return row;
}

std::u16string CPlacesShownPage::RowText(const Row& row) {
  std::u16string text;
  AppendRowText(text, row);
  text.pop_back();
  return text;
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
    m.name = std::string(ImageName(image));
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
    ReadStored(index);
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
  if (m_filter != nullptr && m_changed) m_filter->Save(0);
  if (m_rowList != nullptr) m_rowList->DropRows();
}

bool CPlacesShownPage::Initialize() {
  // The stored value again only when a setting changed since the filter
  // last read it (a store from elsewhere, another settings file): reading
  // it costs more than the rest of the page's own work.
  for (int i = 0; i < CProfileSettings::kProfiles; ++i)
    if (m_filter != nullptr && g_filters[i].get() == m_filter &&
        g_readAt[i] != ovnCSavedSettings::ChangeCount())
      ReadStored(i);
  return CreateChildren();
}

bool CPlacesShownPage::CreateChildren() {
  if (Node() == nullptr || !LoadChildren()) return false;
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
  if (m_filter == nullptr || m_list == nullptr || m_list->InnerList() == nullptr ||
      ovnCHoldaneManager::GetDBHandle(&handle) != 0 || handle == nullptr)
    return;
  kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
  if (images == nullptr) return;
  // Rows follow the live map list: a map the filter does not hold adds
  // rows that show hidden and toggle nothing stored.
  CPlaceSearchClient search;
  for (uint32_t n = 0; kxCDbMapImage* image = images->GetImageAt(n); ++n) {
    const bool known = m_filter->SelectMapByName(ImageName(image));
    const PlaceOutput* out = FirstLevel(search, image);
    const auto map = known ? static_cast<uint16_t>(m_filter->CurrentMap()) : uint16_t{0xFFFF};
    for (int32_t i = 0; out != nullptr && i < out->GetCount(); ++i) {
      // The results are categories (no kind derives from them): the exact
      // type is a cheaper test than a cast through the hierarchy.
      ovnBCPlace* place = out->GetAt(i);
      if (place == nullptr || typeid(*place) != typeid(ovnCCategoryPlace)) continue;
      const auto* c = static_cast<const ovnCCategoryPlace*>(place);
      const auto category = static_cast<uint16_t>(c->GetCategory());
      FillRow(m_rows.emplace_back(), map, category, c->GetName(),
              known && m_filter->IsCategoryEnabled(category));
    }
  }
  if (m_rows.empty()) return;
  // Where the list control puts its first row: 2 pixels inside its client
  // area, the rows one under the other.
  const PegRect& c = m_list->ClientRect();
  const PegRect r = {
      static_cast<SHORT>(c.left + 2), static_cast<SHORT>(c.top + 2),
      static_cast<SHORT>(c.right - 2),
      static_cast<SHORT>(c.top + 1 + CPlaceRows::kPitch * static_cast<int>(m_rows.size()))};
  CScrollList* inner = m_list->InnerList();
  PegThing* stack = inner->InnerList();
  stack->Resize({r.left, r.top, std::min(stack->Rect().right, r.right), r.top});
  m_rowList = new CPlaceRows(r, &m_rows);
  inner->Add(m_rowList, true);
  inner->SetRowsItem(m_rowList);
  inner->SelectIndex(0);
}

std::u16string CPlacesShownPage::RowLabel(size_t row) const {
  return m_rowList != nullptr && row < m_rowList->Count() ? RowText(m_rows[row]) : u"";
}

PegRect CPlacesShownPage::RowRect(size_t row) const {
  return m_rowList != nullptr && row < m_rowList->Count() ? m_rowList->RowRect(row)
                                                          : PegRect{0, 0, -1, -1};
}

void CPlacesShownPage::SetRow(size_t index, uint8_t shown) {
  Row& row = m_rows[index];
  row.shown = shown ? 1 : 0;
  if (m_rowList != nullptr && index < m_rowList->Count())
    m_rowList->Invalidate(m_rowList->RowRect(index));
}

void CPlacesShownPage::Toggle(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_rows.size() || m_filter == nullptr) return;
  Row& row = m_rows[static_cast<size_t>(index)];
  if (row.map == 0xFFFF || !m_filter->SelectMap(row.map)) return;
  const uint8_t now = m_filter->IsCategoryEnabled(row.category) ? 0 : 1;
  SetRow(static_cast<size_t>(index), now);
  m_filter->SetCategoryEnabled(row.category, now);
  m_changed = true;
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
    m_changed = true;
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
    if (m_rowList != nullptr) Toggle(m_rowList->Selected());
  } else if (m.type == PegSignalType(1, kPegSigClicked) ||
             m.type == PegSignalType(2, kPegSigClicked)) {
    if (ShowMessageBox(58, 300, NavText(888)) == 304) ShowAll();
  } else if (m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kPegSigClicked &&
             Parent() != nullptr) {
    Parent()->Message(m);  // the screen's links
  }
  return CBaseControl::Message(m);
}
