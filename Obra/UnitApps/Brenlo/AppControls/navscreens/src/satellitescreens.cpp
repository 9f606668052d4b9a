// Satellites list and sky view.
#include "navscreens/satellitescreens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "appcontrols/controlfactory.h"
#include "ce/wstr.h"
#include "navcommon/displayformat.h"
#include "navcommon/savedsetting.h"
#include "navscreens/datafieldpanel.h"
#include "settings/fieldpick.h"
#include "navscreens/gpstexts.h"
#include "navscreens/satelliterecords.h"
#include "ovnmanager.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/listcontrol.h"
#include "ui/screenmanager.h"
#include "ui/scrolllist.h"

namespace {

// Implements the satellites list and the sky view, two controls fed by satellite data that arrives
// through subscriptions. A delivery callback stores the data in a process-wide copy and posts
// kMsgDataDelivered; the control's Message then reads that copy back and updates its rows or plot
// slots. Both subscribe on construction and when made current, and unsubscribe when they stop
// being current. The sky view also owns two data field boxes, whose types the user changes through
// a chooser that answers in a shared pick slot. It remembers what it last drew so that a paint can
// redraw just the changed parts.
constexpr SHORT kKeyEsc = 3;
constexpr SHORT kKeyPage = 31;
constexpr WORD kBox1Clicked = PegSignalType(1, kPegSigClicked);    // 0x8014
constexpr WORD kBox2Clicked = PegSignalType(2, kPegSigClicked);    // 0x8024
constexpr WORD kHolderClicked = PegSignalType(3, kPegSigClicked);  // 0x8034
constexpr WORD kOpenChooser = PegSignalType(4, kPegSigClicked);    // 0x8044
// Posted to itself as it is made: handled once its screen is up.
constexpr WORD kTakeFocus = 0x4103;

// Both ends are included; such satellites are marked W in place of a star or a number.
bool IsSbas(int prn) { return prn >= 33 && prn <= 51; }

const PegBitmap* Image(WORD id) { return PegGetBitmap(id); }
// A missing image counts as 0 wide, so the layout sums still work without it.
int WidthOf(WORD id) {
  const PegBitmap* b = Image(id);
  return b ? b->width : 0;
}
int HeightOf(WORD id) {
  const PegBitmap* b = Image(id);
  return b ? b->height : 0;
}

PegBrush Brush(PegColour line, PegColour fill, bool filled, int width) {
  PegBrush b;
  b.line = line;
  b.fill = fill;
  b.filled = filled;
  b.width = width;
  return b;
}

// Returns the new control together with the function that initialises it.
MadeControl MakeList(const ControlArgs& a) {
  return {new CSatellitesListControl(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeSky(const ControlArgs& a) {
  return {new CSkyViewControl(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// ---- Satellites list ------------------------------------------------------

CSatellitesListControl::CSatellitesListControl(uint16_t id, const PegRect& rect,
                                               ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  Subscribe();
}

CSatellitesListControl::~CSatellitesListControl() {
  Unsubscribe();
  UnsubscribeFromAll();
}

// The publisher is looked up anew each time; when there is none, m_publisher stays null and
// Unsubscribe has nothing to undo.
void CSatellitesListControl::Subscribe() {
  m_publisher = ovnCManager::GetComponent(LDP_SATELLITE_DATA_ID);
  if (m_publisher == nullptr) return;
  if (SubscribeTo(m_publisher, LDP_SATELLITE_DATA_ID, OVN_DEFAULT_PRIORITY) == 0)
    m_subscribed = true;
}

void CSatellitesListControl::Unsubscribe() {
  if (m_publisher != nullptr) UnsubscribeFrom(m_publisher, LDP_SATELLITE_DATA_ID);
  m_subscribed = false;
}

// Fails when the layout lacks the list child, since the rows have nowhere to go without it.
bool CSatellitesListControl::CreateChildren() {
  if (!LoadChildren()) return false;
  const PegRect& r = Rect();
  auto* header = new PegPrompt({static_cast<SHORT>(r.left + 5), static_cast<SHORT>(r.top + 30),
                                static_cast<SHORT>(r.left + 235), static_cast<SHORT>(r.top + 50)},
                               kHeader, 0, 0x41 | kPegStyleCopyText, 33);
  header->SetColour(kPegColourText, 15);
  header->SetColour(kPegColourSelectedText, 15);
  header->SetColour(kPegColourNormal, 8);
  header->SetColour(kPegColourSelected, 8);
  Add(header);
  m_list = dynamic_cast<CListControl*>(Find(kListId, false));
  if (m_list == nullptr) return false;
  m_list->SetRowKind(2);
  return true;
}

ovnConsumerCallback_t CSatellitesListControl::GetConsumerCallback(ovnDataID_t id) {
  return id == LDP_SATELLITE_DATA_ID ? &OnDataDelivered : nullptr;
}

// Does no window work itself: the data goes into the shared copy first, so it is there when the
// posted message is handled. The cast holds because GetConsumerCallback hands this function out
// for this class's own subscription.
void CSatellitesListControl::OnDataDelivered(ovnBCComponent* consumer, ovnBCComponent*,
                                             ovnDataID_t id, ovnCData<>* data) {
  if (id != LDP_SATELLITE_DATA_ID || data == nullptr) return;
  SatelliteListCopy().SetData(data);
  auto* self = static_cast<CSatellitesListControl*>(consumer);
  if (PegMessageQueue* q = MessageQueue()) {
    PegMessage m(kMsgDataDelivered, static_cast<PegThing*>(self));
    m.words[0] = static_cast<LONG>(id);
    q->Post(m);
  }
}

int CSatellitesListControl::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent: Subscribe(); break;
    case kPegMsgNotCurrent: Unsubscribe(); break;
    case kPegMsgKeyDown:
      // Escape ends the subscription early, and the key still goes on to the base class.
      if (m.param == kKeyEsc) Unsubscribe();
      break;
    case kMsgDataDelivered: Refill(); return 0;
    default: break;
  }
  return CBaseControl::Message(m);
}

// W wins over the star: PRN 40 with flags set still shows W. Azimuth 7 prints as 007.
std::u16string CSatellitesListControl::RowText(const ovnSatellite_t& s) {
  const WCHAR* pos = IsSbas(s.m_nPRN) ? u"W" : s.m_nFlags != 0 ? u"*" : u"";
  // One element more than the limit passed below, so the zeroed last one always ends the text.
  WCHAR text[256] = {};
  // Values print unsigned, as the receiver reports them.
  ce_swprintf(text, 255, u"%02u   %5u       %3u         %03u      %s",
              static_cast<unsigned>(s.m_nPRN), static_cast<unsigned>(s.m_nSignal),
              static_cast<unsigned>(static_cast<uint8_t>(s.m_nElevation)),
              static_cast<unsigned>(static_cast<uint16_t>(s.m_nAzimuth)), pos);
  return text;
}

// Rebuilds the rows or updates them in place, depending on whether the row count still matches.
// Before the first CreateChildren there is no list, and the call does nothing.
void CSatellitesListControl::Refill() {
  if (m_list == nullptr) return;
  CScrollList* inner = m_list->InnerList();
  // With no selection the index falls back to 0, so a rebuilt list selects its first row.
  const int saved = std::max(0, inner ? inner->GetSelectedIndex() : 0);
  ovnSatelliteList_t list;
  LoadSatelliteList(list);
  // The count is capped because sorting and the loop below index fixed arrays.
  const int n = std::min<int>(list.m_nInView, OVN_MAX_SATELLITES);
  // Ordering by PRN keeps a satellite on the same row between deliveries, which is what makes the
  // comparison with m_shown pay off.
  std::sort(list.m_Sats, list.m_Sats + n,
            [](const ovnSatellite_t& a, const ovnSatellite_t& b) { return a.m_nPRN < b.m_nPRN; });
  // The same number of rows as before: their texts change in place, which
  // shows what new rows would at a fraction of the cost (the once-a-second
  // case). Otherwise the rows are made anew.
  const bool inPlace = inner && inner->Count() == n;
  if (!inPlace) m_list->RemoveAllRows();
  for (int i = 0; i < n; ++i) {
    // A row whose satellite reads as before keeps its text unformatted.
    const ovnSatellite_t& e = list.m_Sats[i];
    const ovnSatellite_t& was = m_shown[i];
    const bool same = e.m_nPRN == was.m_nPRN && e.m_nSignal == was.m_nSignal &&
                      e.m_nElevation == was.m_nElevation && e.m_nAzimuth == was.m_nAzimuth &&
                      e.m_nFlags == was.m_nFlags;
    // Recorded even when the rows are rebuilt, so the next in-place pass compares with what is on
    // screen.
    m_shown[i] = e;
    if (inPlace && same) continue;
    const std::u16string text = RowText(e);
    if (inPlace) {
      if (auto* row = dynamic_cast<PegPrompt*>(inner->GetItem(i))) {
        if (!row->DataGet() || text != row->DataGet()) {
          row->DataSet(text.c_str());
          row->Invalidate();
        }
      }
      continue;
    }
    // Even and odd rows alternate between images 177 and 178.
    m_list->AddRow(text.c_str(), text.c_str(), 0xd0000041, false, i % 2 == 0 ? 177 : 178, 58, 0, 0);
    // The list was emptied first, so the row just added has index i.
    if (PegThing* row = inner ? inner->GetItem(i) : nullptr) {
      row->SetColour(kPegColourText, 0);
      row->SetColour(kPegColourSelectedText, 0);
    }
  }
  if (inPlace) return;
  // Only a row that still exists is selected again.
  if (inner && saved < inner->Count()) inner->SelectIndex(saved);
  m_list->Invalidate();
}

// ---- Sky view -------------------------------------------------------------

CSkyViewControl::CSkyViewControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                 const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  Subscribe();
}

CSkyViewControl::~CSkyViewControl() {
  Unsubscribe();
  UnsubscribeFromAll();
  // A chooser still open must not find a screen that is gone.
  if (ovnCNamedObjectMap* map = ObjectMap())
    if (auto* link = dynamic_cast<CFieldPickClient*>(map->Find(0, "Satellite")))
      if (link->page == this) map->Erase(0, "Satellite");
}

void CSkyViewControl::Subscribe() {
  m_publisher = ovnCManager::GetComponent(LDP_SATELLITE_STATUS_DATA_ID);
  if (m_publisher == nullptr) return;
  if (SubscribeTo(m_publisher, LDP_SATELLITE_STATUS_DATA_ID, OVN_DEFAULT_PRIORITY) == 0)
    m_subscribed = true;
}

void CSkyViewControl::Unsubscribe() {
  if (m_publisher != nullptr) UnsubscribeFrom(m_publisher, LDP_SATELLITE_STATUS_DATA_ID);
  m_subscribed = false;
}

// Either box may be missing from the layout, which is why later code tests both for null. They
// start without the focus flag, so the keys do not go to them until SetFocusState allows it.
bool CSkyViewControl::CreateChildren() {
  if (!LoadChildren()) return false;
  m_box1 = dynamic_cast<CIconText*>(Find(1, false));
  m_box2 = dynamic_cast<CIconText*>(Find(2, false));
  for (CIconText* b : {m_box1, m_box2})
    if (b) b->RemoveStatus(kPegStatFocus);
  return true;
}

// Children come first, then the saved field types, then the panel that shows those types in the
// boxes.
bool CSkyViewControl::Initialize() {
  RegisterGpsScreenTexts();
  if (!CreateChildren()) return false;
  ovnInt32Pair saved{};
  // Without a saved pair the members keep the types they already have.
  if (ReadSavedSettingPair(&saved, SS_SKYVIEW_FIELDS_ID, 0)) {
    m_typeA = saved.first;
    m_typeB = saved.second;
  }
  m_panel = new CDataFieldPanel();
  Add(m_panel, false);
  if (m_box1) m_panel->AddField(m_typeA, m_box1);
  if (m_box2) m_panel->AddField(m_typeB, m_box2);
  m_panel->Update();
  // Drops a pick left from an earlier visit, which the first drawing would otherwise apply to this
  // screen.
  FieldPickSlotOf("Satellite")->ready = false;
  for (PlotSlot& s : m_slots) s = PlotSlot{};
  m_fixState = 0;
  m_showSbas = 1;
  const PegRect& r = Rect();
  // Half of what r.right leaves beside the image: right 239 and width 200 give left 19, and the
  // right edge below becomes 220.
  m_plotLeft = static_cast<SHORT>((r.right - WidthOf(263)) / 2);
  m_plotTop = static_cast<SHORT>(r.top + HeightOf(927));
  m_plotRight = static_cast<SHORT>(r.right - m_plotLeft);
  m_plotBottom = static_cast<SHORT>(m_plotTop + HeightOf(263));
  m_backgroundImage = GetBackgroundBitmap();
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kTakeFocus, this));
  return true;
}

ovnConsumerCallback_t CSkyViewControl::GetConsumerCallback(ovnDataID_t id) {
  return id == LDP_SATELLITE_STATUS_DATA_ID ? &OnDataDelivered : nullptr;
}

void CSkyViewControl::OnDataDelivered(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id,
                                      ovnCData<>* data) {
  if (id != LDP_SATELLITE_STATUS_DATA_ID || data == nullptr) return;
  SatelliteStatusCopy().SetData(data);
  auto* self = static_cast<CSkyViewControl*>(consumer);
  if (PegMessageQueue* q = MessageQueue()) {
    PegMessage m(kMsgDataDelivered, static_cast<PegThing*>(self));
    m.words[0] = static_cast<LONG>(id);
    q->Post(m);
  }
}

void CSkyViewControl::StoreFieldTypes() {
  m_saved[0] = m_typeA;
  m_saved[1] = m_typeB;
  StoreSavedSettingPair({m_typeA, m_typeB}, SS_SKYVIEW_FIELDS_ID, 1, 0);
}

// The highlight is set even when the box cannot become current because it is hidden or not
// focusable.
void CSkyViewControl::Focus(PegThing* box) {
  if (box == nullptr) return;
  if (PegPresentationManager* pm = Presentation())
    if ((box->Status() & (kPegStatVisible | kPegStatFocus)) == (kPegStatVisible | kPegStatFocus))
      pm->SetCurrentThing(box);
  box->SetStyle(box->Style() | kPegStyleHighlight);
  box->Invalidate();
}

// Switches between two states: the holder takes the keys and the boxes are plain, or the boxes can
// take the focus and the holder cannot. The boxes are made focusable first, because Focus tests
// that flag; the key-down case then takes it away again. With moveFocus false, the flags and
// highlights change but the current control does not.
void CSkyViewControl::SetFocusState(WORD type, bool moveFocus) {
  PegThing* holder = Find(kFocusHolder, false);
  if (holder && (holder->Status() & kPegStatFocus)) holder->RemoveStatus(kPegStatFocus);
  for (CIconText* b : {m_box1, m_box2})
    if (b && !(b->Status() & kPegStatFocus)) b->AddStatus(kPegStatFocus);
  switch (type) {
    case kPegMsgKeyDown:
      for (CIconText* b : {m_box1, m_box2})
        if (b) {
          b->RemoveStatus(kPegStatFocus);
          if (b->Style() & kPegStyleHighlight) {
            b->SetStyle(b->Style() & ~static_cast<DWORD>(kPegStyleHighlight));
            b->Invalidate();
          }
        }
      if (holder) {
        holder->AddStatus(kPegStatFocus);
        if (moveFocus)
          if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(holder);
      }
      break;
    case kBox1Clicked:
    case kHolderClicked:
      if (moveFocus) Focus(m_box1);
      break;
    case kBox2Clicked:
      if (moveFocus) Focus(m_box2);
      break;
    default: break;
  }
}

// Clearing ready makes a pick count once, so the calls from Message and from Draw can come in
// either order. m_editedBox decides which of the two types is replaced and later saved.
void CSkyViewControl::ApplyPick() {
  FieldPickSlot* pick = FieldPickSlotOf("Satellite");
  if (!pick->ready) return;
  if (m_panel) m_panel->ChangeField(m_editedType, m_editedBox, pick->type);
  if (m_editedBox == m_box1)
    m_typeA = pick->type;
  else
    m_typeB = pick->type;
  pick->ready = false;
}

int CSkyViewControl::Message(const PegMessage& m) {
  FieldPickSlot* pick = FieldPickSlotOf("Satellite");
  switch (m.type) {
    case kPegMsgCurrent:
      if (m_panel) m_panel->Subscribe();
      Subscribe();
      ApplyPick();
      break;
    case kPegMsgNotCurrent:
      if (m_panel) m_panel->Unsubscribe();
      Unsubscribe();
      // The flags only: the kit is taking the focus away from this screen.
      SetFocusState(kPegMsgKeyDown, false);
      break;
    case kPegMsgHide: StoreFieldTypes(); break;
    case kTakeFocus:
      // The focus holder takes the keys once the screen is up, so the page
      // key reaches this control instead of stopping at the screen.
      if (PegPresentationManager* pm = Presentation()) {
        // Unless the keys already go to this control or its screen is covered.
        bool inside = false;
        // Climbs from the current control through its parents, so a focused child counts as inside
        // too.
        for (PegThing* t = pm->CurrentThing(); t && !inside; t = t->Parent()) inside = t == this;
        const PegThing* screen = this;
        while (screen->Parent() && screen->Parent() != pm) screen = screen->Parent();
        // The screen has to be the manager's first child; otherwise taking the focus would pull it
        // from whatever lies on top.
        if (!inside && pm->First() == screen) SetFocusState(kPegMsgKeyDown, true);
      }
      return 0;
    case kPegMsgKeyDown:
      // The page key closes screens down to 23 and goes no further, so the base class does not see
      // it.
      if (m.param == kKeyPage) {
        if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
          CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), 23);
        return 0;
      }
      if (m.param == kKeyEsc) {
        PegThing* holder = Find(kFocusHolder, false);
        // Escape works in two steps: while a box may have the focus it only returns to the holder,
        // and the next press closes the screen.
        if (holder && (holder->Status() & kPegStatFocus)) {
          Unsubscribe();
          StoreFieldTypes();
          break;  // the screen closes
        }
        SetFocusState(kPegMsgKeyDown);
        return 0;
      }
      break;
    case kMsgDataDelivered: Refresh(); return 0;
    case kPegMsgPaint:
      // Tells Draw that this is a paint, which may skip unchanged parts; a direct call to Draw
      // redraws everything.
      m_paintRequest = true;
      Draw();
      m_paintRequest = false;
      return 0;
    case kBox1Clicked:
    case kBox2Clicked: {
      if (m.type == kBox1Clicked) {
        pick->type = m_typeA;
        m_editedBox = m_box1;
      }
      SetFocusState(m.type);
      if (m.type == kBox2Clicked && m.param == 2) {
        pick->type = m_typeB;
        m_editedBox = m_box2;
      }
      // The old type is kept because ChangeField needs it, along with the box, to find the field
      // to replace.
      m_editedType = pick->type;
      // Registers this control under the same name that the destructor looks up and erases.
      PutFieldPickClient(ObjectMap(), "Satellite", this);
      // Child 4's click, as the screen's navigation table reads it: to the
      // screen, which opens the chooser.
      if (PegMessageQueue* q = MessageQueue()) {
        PegMessage open(kOpenChooser, Parent() ? Parent() : this, 4);
        open.source = this;
        q->Post(open);
      }
      break;
    }
    case kHolderClicked: SetFocusState(kHolderClicked); break;
    default: break;
  }
  return CBaseControl::Message(m);
}

// Turns the shared copy into plot slots, packed at the front with PRN 0 marking the end. Drawing
// is left to the next paint.
void CSkyViewControl::Refresh() {
  ovnSatelliteStatusData_t status;
  LoadSatelliteStatus(status);
  m_fixState = 0;
  // 0 means no valid fix, 1 a valid fix with a zero vertical DOP, and 2 a valid fix with a nonzero
  // one.
  if (status.m_PVT.m_PVT.m_Position.m_nFixState == OVN_FIX_STATE_VALID)
    m_fixState = status.m_PVT.m_fDop[OVN_DOP_VDOP] != 0.0f ? 2 : 1;
  int filled = 0;
  for (int i = 0; i < OVN_MAX_SATELLITES; ++i) {
    const ovnSatellite_t& e = status.m_Sats.m_Sats[i];
    // Empty entries are skipped, not copied, since a gap in the slots would end the drawing loops
    // early.
    if (e.m_nPRN == 0) continue;
    PlotSlot& s = m_slots[filled++];
    s.prn = e.m_nPRN;
    s.used = e.m_nFlags;
    s.azimuth = static_cast<uint16_t>(e.m_nAzimuth);
    s.elevation = static_cast<uint8_t>(e.m_nElevation);
    s.snr = e.m_nSignal;
    s.sbas = m_showSbas && IsSbas(e.m_nPRN) ? 1 : 0;
  }
  // An emptied sky ends the list at once: the last sky's dots do not stay.
  if (filled < OVN_MAX_SATELLITES) m_slots[filled].prn = 0;
  // When every azimuth is 0 the elevations are cleared, and the drawing code skips slots below 1
  // degree, so no pile of dots appears at north.
  bool allNorth = true;
  for (const PlotSlot& s : m_slots) allNorth = allNorth && s.azimuth == 0;
  if (allNorth)
    for (PlotSlot& s : m_slots) s.elevation = 0;
}

// Gives the index into the dot images and bar brushes, 0 to 3. Signal 27 gives 1 and 28 gives 2; a
// used satellite gives 3 whatever its signal, as does an SBAS one while there is a fix.
int CSkyViewControl::ColourState(const PlotSlot& s) const {
  int state = s.snr == 0 ? 0 : s.snr <= 27 ? 1 : 2;
  if (s.used || (m_fixState != 0 && s.sbas)) state = 3;
  return state;
}

// The strip below the plot and its letters, ending 46 above the bottom to leave the field boxes
// free.
PegRect CSkyViewControl::BarsArea() const {
  const PegRect& r = Rect();
  return {static_cast<SHORT>(r.left + 1),
          static_cast<SHORT>(r.top + HeightOf(263) + 2 * HeightOf(927)),
          static_cast<SHORT>(r.right - 1), static_cast<SHORT>(r.bottom - 46)};
}

// Elevation 90 lands in the centre and 0 on the rim. With radius 80, azimuth 90 and elevation 60
// give dx = 40 and dy = 0, halfway out to the east.
PegPoint CSkyViewControl::DotCentre(const PlotSlot& s) const {
  const int u = WidthOf(306) / 2;
  // Pulled in by half a dot, so that a dot on the rim stays within the plot.
  const int l = m_plotLeft + u, t = m_plotTop + u, rr = m_plotRight - u, b = m_plotBottom - u;
  const int cx = (l + rr) / 2, cy = (t + b) / 2;
  const int radius = std::min(rr - l + 1, b - t + 1) / 2;
  constexpr double kRadians = std::numbers::pi / 180.0;
  const double e = std::cos(s.elevation * kRadians);
  const int dx = static_cast<int>(std::sin(s.azimuth * kRadians) * e * radius);
  const int dy = static_cast<int>(std::cos(s.azimuth * kRadians) * e * radius);
  // North is up while screen y grows downwards, hence the minus.
  return {static_cast<SHORT>(cx + dx), static_cast<SHORT>(cy - dy)};
}

// Centres the text on its badge. Without the badge image the text is centred on x and y; without
// the text or font, just the badge is drawn.
void CSkyViewControl::DrawLetter(WORD text, WORD badge, int x, int y, PegColour colour) {
  PegScreen* s = Screen();
  const PegBitmap* b = Image(badge);
  if (b) s->Bitmap({static_cast<SHORT>(x), static_cast<SHORT>(y)}, b);
  const WCHAR* t = PegLookupString(text);
  const PegFont* f = PegGetFont(41);
  if (!t || !f) return;
  const int bw = b ? b->width : 0, bh = b ? b->height : 0;
  s->DrawText({static_cast<SHORT>(x + (bw - s->TextWidth(t, f)) / 2),
               static_cast<SHORT>(y + (bh - s->TextHeight(f)) / 2)},
              t, colour, f);
}

// Compares what would be visible, not the raw values: two slots below 1 degree are equal whatever
// else differs, as neither is drawn. Both colours use the present fix state, so Draw checks a
// change of fix separately.
bool CSkyViewControl::SameDot(const PlotSlot& a, const PlotSlot& b) const {
  if (a.prn == 0 || b.prn == 0) return a.prn == b.prn;
  if (a.elevation < 1 || b.elevation < 1) return (a.elevation < 1) == (b.elevation < 1);
  return a.prn == b.prn && a.sbas == b.sbas && a.azimuth == b.azimuth &&
         a.elevation == b.elevation && ColourState(a) == ColourState(b);
}

// Signals 30 and 40 share a dot colour but give bars of different height.
bool CSkyViewControl::SameBar(const PlotSlot& a, const PlotSlot& b) const {
  return SameDot(a, b) && (a.prn == 0 || a.elevation < 1 || a.snr == b.snr);
}

// Picks the least work that brings the screen up to date: everything, the changed bars, or just
// the field panel. A change to any dot forces a whole drawing, because dots may overlap and the
// background must be restored.
void CSkyViewControl::Draw() {
  // Visible is enough: the kit makes the screen current, not this control,
  // and a covered screen is not drawn over what covers it.
  if (!IsVisible()) return;
  // The kit makes the screen current again when the chooser closes, not
  // this control: its first drawing after that applies the pick too.
  ApplyPick();
  PegScreen* s = Screen();
  if (!s) return;
  // Which parts changed since the last drawing. The slots after the first
  // empty one are not drawn, so they do not count.
  bool dots =
      !m_everDrawn || !m_paintRequest || m_drawnFixState != m_fixState || !InvalidRect().IsEmpty();
  bool bars = dots;
  for (int i = 0; i < OVN_MAX_SATELLITES && !dots; ++i) {
    dots = !SameDot(m_slots[i], m_drawn[i]);
    bars = bars || !SameBar(m_slots[i], m_drawn[i]);
    // Both lists end here, since a drawn slot facing an empty one would already have counted as
    // different.
    if (m_slots[i].prn == 0) break;
  }
  const PegRect& r = Rect();
  if (dots) {
    // 0 stands for a whole drawing, 1 for changed bars and 2 for neither.
    m_lastPart = 0;
    CBaseControl::Draw();
    s->BeginDraw(this, r);
    DrawPlot();
    DrawBars();
  } else {
    m_lastPart = bars ? 1 : 2;
    // Only the columns of the bars that changed: the bars drawn again
    // within each column give the pixels a whole drawing gives there.
    if (bars) {
      const PegRect area = BarsArea();
      const int barWidth = (area.right - area.left - 1) / 14;
      // The columns must be stepped exactly as in DrawBars, with no column for a skipped slot, or
      // the clip would miss the bar. They cannot have shifted since the last drawing, as that
      // would have changed a dot.
      int x = 1;
      for (int i = 0; i < OVN_MAX_SATELLITES && m_slots[i].prn != 0; ++i) {
        if (m_slots[i].elevation < 1) continue;
        if (!SameBar(m_slots[i], m_drawn[i])) {
          s->BeginDraw(this, {static_cast<SHORT>(x), area.top, static_cast<SHORT>(x + barWidth - 1),
                              area.bottom});
          DrawBars(i);
          s->EndDraw();
        }
        x += barWidth;
      }
    }
    // Pairs with the EndDraw after the panel update; the other branch has already opened its own.
    s->BeginDraw(this, r);
  }
  if (m_panel) m_panel->Update();
  s->EndDraw();
  // The two boxes over the strip at the bottom, with their new texts.
  for (CIconText* b : {m_box1, m_box2})
    if (b) b->Draw();
  m_everDrawn = true;
  m_drawnFixState = m_fixState;
  // The copy is the basis for the next comparison, so it is taken only after everything is drawn.
  std::copy(std::begin(m_slots), std::end(m_slots), std::begin(m_drawn));
}

// Draws the plot image, the four edge letters and then the dots, so that dots lie on top. The fix
// state picks the image: 264 for state 1, otherwise 263, with a tiled background beneath it in
// state 2.
void CSkyViewControl::DrawPlot() {
  PegScreen* s = Screen();
  const PegRect& r = Rect();
  const PegPoint plot{m_plotLeft, m_plotTop};
  if (m_fixState == 0) {
    if (const PegBitmap* b = Image(263)) s->Bitmap(plot, b);
  } else if (m_fixState == 1) {
    if (const PegBitmap* b = Image(264)) s->Bitmap(plot, b);
  } else {
    if (const PegBitmap* tile = Image(static_cast<WORD>(m_backgroundImage)))
      s->BitmapTile({r.left, r.top, r.right, static_cast<SHORT>(r.bottom - HeightOf(418) - 1)},
                    tile);
    if (const PegBitmap* b = Image(263)) s->Bitmap(plot, b);
  }
  // Half a badge, to centre the letters on the edges of the plot.
  const int h = WidthOf(927) / 2;
  const int midX = (m_plotLeft + m_plotRight) / 2 - h, midY = (m_plotTop + m_plotBottom) / 2;
  DrawLetter(748, 927, midX, m_plotTop - h, 0);
  DrawLetter(855, 926, midX, m_plotTop - h + HeightOf(263), 0xFFFF);
  DrawLetter(971, 926, m_plotLeft - h, midY, 0xFFFF);
  DrawLetter(589, 926, m_plotLeft - h + WidthOf(263), midY, 0xFFFF);

  // Indexed by ColourState, so the order must match its results 0 to 3.
  static constexpr WORD kDots[4] = {305, 308, 307, 306};
  const PegFont* labelFont = PegGetFont(37);
  for (const PlotSlot& slot : m_slots) {
    if (slot.prn == 0) break;
    if (slot.elevation < 1) continue;
    WCHAR label[8] = {};
    if (slot.sbas)
      ce_swprintf(label, 8, u"W");
    else
      ce_swprintf(label, 8, u"%02d", slot.prn);
    const PegPoint c = DotCentre(slot);
    // If the dot image is missing, its label is left out as well.
    if (const PegBitmap* dot = Image(kDots[ColourState(slot)])) {
      const int half = dot->width / 2;
      const PegPoint at{static_cast<SHORT>(c.x - half), static_cast<SHORT>(c.y - half)};
      s->Bitmap(at, dot);
      if (labelFont)
        s->DrawText(
            {static_cast<SHORT>(at.x + (2 * half) / 3), static_cast<SHORT>(at.y + (2 * half) / 3)},
            label, 0, labelFont);
    }
  }
}

// A negative index draws all bars; otherwise just that slot's bar is drawn over a fresh background
// and grid, with the caller's clip limiting the effect to its column.
void CSkyViewControl::DrawBars(int only) {
  PegScreen* s = Screen();
  const PegRect area = BarsArea();
  s->Rectangle(area, Brush(0, 0, true, 0));
  const int height = area.bottom - area.top + 1;
  // Rounded down to a multiple of 3 for equal thirds: a height of 100 gives j = 99 and l = 33.
  const int j = (height / 3) * 3, l = j / 3;
  const PegBrush grid = Brush(0xFFFF, 0xFFFF, false, 2);
  for (int k = 0; k < 3; ++k)
    s->Line(area.left, area.top + k * l, area.right, area.top + k * l, grid);
  const int barWidth = (area.right - area.left - 1) / 14;
  static const PegBrush kBars[4] = {Brush(0xF800, 0xFFFF, true, 1), Brush(0xF96C, 0xF96C, true, 1),
                                    Brush(0xFFA0, 0xFFA0, true, 1), Brush(0x06AF, 0x06AF, true, 1)};
  const PegFont* labelFont = PegGetFont(37);
  int x = 1;
  for (int i = 0; i < OVN_MAX_SATELLITES; ++i) {
    const PlotSlot& slot = m_slots[i];
    if (slot.prn == 0) break;
    if (slot.elevation < 1) continue;
    // Bars start at one third so that a weak satellite still shows: with those numbers signal 0
    // gives 33, 27 gives 66 and 54 gives 99.
    const int barHeight = l + (j - l) * slot.snr / 54;
    if (barHeight != 0 && (only < 0 || only == i)) {
      WCHAR label[8] = {};
      if (slot.sbas)
        ce_swprintf(label, 8, u"W");
      else
        ce_swprintf(label, 8, u"%02d", slot.prn);
      // Ends at barWidth - 2, which leaves a one-pixel gap before the next bar.
      const PegRect bar{static_cast<SHORT>(x), static_cast<SHORT>(area.bottom - barHeight),
                        static_cast<SHORT>(x + barWidth - 2), area.bottom};
      s->Rectangle(bar, kBars[ColourState(slot)]);
      if (labelFont)
        s->DrawText({static_cast<SHORT>(bar.left + 2), static_cast<SHORT>(area.bottom - 13)}, label,
                    0, labelFont);
    }
    // Advances for a bar that was not drawn too, so each slot keeps its column when only one is
    // redrawn.
    x += barWidth;
  }
}

// Registers both makers under their class ids; they are local to this file, so the factory can
// reach them only through this call.
void JoinSatelliteScreens() {
  ControlFactory::JoinClass(CSatellitesListControl::kClassId, &MakeList);
  ControlFactory::JoinClass(CSkyViewControl::kClassId, &MakeSky);
}
