// The trail list, the trail Info and Options pages and the factory's trail
// classes; see trailscreens.h.
#include <algorithm>
#include <cstdio>

#include "appcontrols/controlfactory.h"
#include "appscreens/alarmclock.h"
#include "appscreens/sharedrecords.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screencontroller.h"
#include "coords/intgeom.h"
#include "ce/utf.h"
#include "items/itemstore.h"
#include "trailstorecontext.h"
#include "mapscreens/mapmodal.h"
#include "navmenu/navcommands.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "navcommon/usersettings.h"
#include "navscreens/pathtools.h"
#include "navscreens/textentry.h"
#include "navscreens/tripscreens.h"
#include "ovnerrorlog.h"
#include "peg/pegmessage.h"
#include "routes/routemanager.h"
#include "trails/trailrecords.h"
#include "trails/trailscreens.h"
#include "trailtexts.h"
#include "ui/icontext.h"
#include "ui/notebook.h"
#include "ui/screenmanager.h"
#include "ui/uiobject.h"
#include "ui/guiengine.h"

using namespace trailtext;

namespace {

// Lists the stored trails, shows and edits one of them on an Info and an Options page, and puts
// the trail classes on the control factory. A chosen row leaves its name in the SelectedTrail
// record before the flow moves on, and both pages read it while creating their children. The Info
// page holds edits in its members until SaveChanges writes them, on GO or in the destructor. The
// Options page reaches the Info page through OpenInfoScreen() for the visibility and through
// TrailFlags() for a reversal or deletion. Text and colour entries come back through RunReturn,
// which a pending mark tells what was asked for.
constexpr uint16_t kAskBox = 58, kAskText = 300, kNoticeBox = 60, kErrorBox = 66, kBoxText = 302;
constexpr DWORD kRowStyle = kPegStyleEnabled | kPegFrameThin | kPegTextLeft;
constexpr DWORD kFieldStyle = kPegStyleEnabled | kPegTextLeft | kPegStyleCopyText;
constexpr int32_t kMapScreen = 23;
// Upper bound for the points handed to the route manager: a trail of 1000 positions is thinned to
// at most 200.
constexpr int kBacktrackPoints = 200;
// 1 January 1970 as a FILETIME, which counts steps of 100 ns from 1601; 10,000,000 of them make a
// second.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;
constexpr uint64_t kFileTimePerSecond = 10000000ull;

CIconText* AddText(PegThing* owner, const PegRect& r, WORD textId, WORD id, DWORD style) {
  auto* t = new CIconText(r, textId, id, style);
  owner->Add(t, false);
  return t;
}

CIconText* AddClickable(PegThing* owner, const PegRect& r, WORD textId, WORD id) {
  CIconText* t = AddText(owner, r, textId, id, kRowStyle);
  t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
  return t;
}

// A missing field is skipped, so callers need not test the lookup. The copy style goes on before
// the text, since callers often pass a temporary string.
void SetText(CIconText* field, const std::u16string& text) {
  if (field == nullptr) return;
  field->SetStyle(field->Style() | kPegStyleCopyText);
  field->DataSet(text.c_str());
  field->Invalidate();
}

// snprintf cuts an overlong number to the buffer and still ends it with a zero. With "%.3f",
// 12.3456 and the unit "km" the result is "12.346 km".
std::u16string Format(const char* format, double value, const WCHAR* unit) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return ce::from_utf8(buffer) + u" " + unit;
}

// Splits the 64-bit count into the two 32-bit halves of a FILETIME, the low half first.
FILETIME FileTimeOf(uint64_t t) {
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

// Takes UTC and does the local conversion itself, so callers must not add the offset beforehand.
// Without an active profile the time format is 0.
std::u16string LocalDateTime(uint64_t utc) {
  SYSTEMTIME local{};
  UtcToLocalSystemTime(&local, FileTimeOf(utc));
  int32_t format = 0;
  if (CProfileSettings* s = CProfileSettings::Instance())
    if (const ProfileRecord* active = s->Active()) format = active->TimeFormat();
  return FormatDateTime(local, format);
}

// The open info page: the options page beside it in the notebook (which
// holds only the current page as its child) works on it.
CTrailInfoScreen*& OpenInfoScreen() {
  // Set by the page's constructor and cleared by its destructor; null while no info page exists,
  // which users of it have to expect.
  static CTrailInfoScreen* open = nullptr;
  return open;
}

// A page's click leads on through the flow map row of its own screen: the
// window it lies in, which is a child of the list's screen when a list
// opened it (a page's parent is its notebook, not the screen window).
int ToFlow(PegThing* page, WORD child) {
  PostToOwnScreen(page, kMsgFlowEvent, static_cast<SHORT>(child));
  return 0;
}

}  // namespace

// ---- Colours

const int32_t kTrailPalette[12] = {8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 15};

// An index outside 0 to 11 falls back to the first colour instead of reading past the table.
uint32_t TrailColourOf(int32_t index) {
  if (index < 0 || index >= 12) index = 0;
  return TrailColourFrom565(static_cast<uint16_t>(SwatchColour(kTrailPalette[index])));
}

int32_t TrailColourIndexOf(uint32_t stored) {
  // Red is the lowest byte: 0x000000FF is taken apart into red 255, green 0, blue 0.
  const int32_t palette = FindNearestPaletteColour(static_cast<uint8_t>(stored & 0xFF),
                                                   static_cast<uint8_t>((stored >> 8) & 0xFF),
                                                   static_cast<uint8_t>((stored >> 16) & 0xFF));
  for (int32_t i = 0; i < 12; ++i)
    if (kTrailPalette[i] == palette) return i;
  // The nearest palette colour need not be one of the twelve; the first entry then stands in, so
  // the result is always a valid table index.
  return 0;
}

// ---- Trail list

CTrailItemProvider::CTrailItemProvider() {
  RegisterTrailTexts();
  // The option numbers 0, 1 and 2 are the modes Sort switches on. The texts must be registered
  // before they are read here.
  AddOption(0, 0, 0, Text(kByName));
  AddOption(1, 0, 0, Text(kByDate));
  AddOption(2, 1, 1, Text(kBySearch));
}

std::u16string CTrailItemProvider::GetText(int i) const {
  return i >= 0 && i < GetCount() ? m_rows[static_cast<size_t>(i)].name : std::u16string();
}

std::u16string CTrailItemProvider::GetEmptyText() const { return Text(kNoTrails); }

void CTrailItemProvider::Load() {
  // Without a current option the rows stay as they are. Past this point they are cleared first, so
  // a store that cannot be opened gives an empty list, not a stale one.
  if (!Current()) return;
  m_rows.clear();
  TrailStoreContext context;
  if (context.get() == nullptr) return;
  const bool search = Current()->searchFlag != 0;
  TrackRecordSet tracks;
  OpenTrackSet(*context.get(), tracks);
  while (tracks.Next()) {
    TrackRecord track = tracks.GetCurrent();
    // Rows are made per segment: a trail with two segments appears twice under one name, and a
    // trail without segments does not appear.
    TrackSegmentRecordSet segments = track.GetSegments();
    std::u16string name;
    // A null name field leaves the name empty, and the row is still made.
    if (UdsStringField field = track.GetName(); !field.IsNull() && field.Get().c_str() != nullptr)
      name = field.Get().c_str();
    // The search keeps names that start with the typed text, and skips the others before their
    // segments are read.
    if (search && !NameStartsWith(name, Current()->searchText)) continue;
    while (segments.Next()) {
      TrackSegmentRecord segment = segments.GetCurrent();
      TrailRow row{name, 0};
      ItemRecord added;
      try {
        added = segment.GetRef101806().GetTarget();
      } catch (const ovnCUDSException&) {
        added = ItemRecord();  // a layout without the link
      }
      if (!added.IsNull() && !added.GetField2().IsNull()) {
        const FILETIME t = added.GetField2().Get();
        // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
        row.dateKey = (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
      } else {
        // Without the store's date record the segment's object id grows
        // with the time it was added just as well.
        row.dateKey = static_cast<uint32_t>(segment.GetOID());
      }
      m_rows.push_back(std::move(row));
    }
  }
}

void CTrailItemProvider::Sort() {
  if (!Current()) return;
  // After a search the rows hold just its matches, so leaving the search option reads the whole
  // list again before it is sorted.
  if (Previous() && Previous()->searchFlag != 0 && Current()->searchFlag == 0) Load();
  switch (Current()->mode) {
    // Names compare by code unit, not by language rules: "Zoo" comes before "alp" because capitals
    // have the lower codes.
    case 0:
      std::sort(m_rows.begin(), m_rows.end(),
                [](const TrailRow& a, const TrailRow& b) { return a.name < b.name; });
      break;
    case 1:
      // Larger keys first, which puts the newest at the top.
      std::sort(m_rows.begin(), m_rows.end(),
                [](const TrailRow& a, const TrailRow& b) { return a.dateKey > b.dateKey; });
      break;
    // The search mode filters by loading again; its rows keep the order of the store.
    case 2: Load(); break;
    default: break;
  }
}

void CTrailItemProvider::RemoveAt(int i) {
  if (i < 0 || i >= GetCount()) return;
  // The store goes first: the row is dropped only when the trail could be deleted, so a failure
  // leaves it in view.
  if (!DeleteTrail(m_rows[static_cast<size_t>(i)].name.c_str())) return;
  m_rows.erase(m_rows.begin() + i);
}

void CTrailListHandler::Primary(int i) {
  if (m_screen == nullptr || i < 0 || i >= m_screen->Provider().GetCount()) return;
  // The name has to be in the record before the navigation event, because the pages read it while
  // they are being created.
  if (SelectedTrail* selected = GetSelectedTrail())
    selected->name = m_screen->Provider().GetText(i);
  m_screen->SendNavigationEvent(10);
  // The pages opened from here can rename or delete the trail, so the list is marked for an
  // update.
  m_screen->SetPendingUpdate();
}

void CTrailListHandler::Delete(int i) {
  if (m_screen == nullptr) return;
  // Nothing is removed on any answer but Yes.
  if (ShowMessageBox(kAskBox, kAskText, Text(kDeleteQuestion)) != kBoxYes) return;
  m_screen->RemoveItem(i);
}

// The right arrow opens the row as a tap does. A negative index means no row, and the key then
// does nothing; each key is reported as handled.
bool CTrailListHandler::KeyPressed(int i, int key) {
  if (key == kPegKeyRight && i >= 0) Primary(i);
  return true;
}

// ---- Trail info

CTrailInfoScreen::CTrailInfoScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CTitledScreen(id, rect, map, node) {
  OpenInfoScreen() = this;
}

CTrailInfoScreen::~CTrailInfoScreen() {
  // Cleared only while it still points here, so a page made in the meantime keeps its
  // registration.
  if (OpenInfoScreen() == this) OpenInfoScreen() = nullptr;
  // A failed write is logged: nothing may leave a destructor.
  try {
    SaveChanges();
  } catch (...) {
    OVN_ERROR_POST("Trail changes could not be saved");
  }
  // The profile filled by LoadTrail lives as long as this page, since the chart screen opened from
  // it reads the same record.
  FreeActiveTrackProfile();
}

// Null when the control is missing or is not a text, which is why callers test the result.
CIconText* CTrailInfoScreen::Field(WORD id) const {
  return dynamic_cast<CIconText*>(Find(id, true));
}

std::u16string CTrailInfoScreen::FieldText(WORD id) const {
  const CIconText* t = Field(id);
  return t && t->DataGet() ? std::u16string(t->DataGet()) : std::u16string();
}

bool CTrailInfoScreen::CreateChildren() {
  RegisterTrailTexts();
  if (Node() && !LoadChildren()) return false;
  const PegRect r = Rect();
  auto at = [&r](SHORT l, SHORT t, SHORT rr, SHORT b) {
    return PegRect{static_cast<SHORT>(r.left + l), static_cast<SHORT>(r.top + t),
                   static_cast<SHORT>(r.left + rr), static_cast<SHORT>(r.top + b)};
  };
  // The name field stands for the whole layout: if it is there, none of the built-in rows is
  // added.
  if (Find(kName, true) == nullptr) {
    // The rows from the top of the page, the comment last.
    AddText(this, at(0, 5, 87, 50), trailtext::kGo, 0, kPegStyleEnabled | kPegTextLeft);
    CIconText* go = AddClickable(this, at(87, 2, 152, 50), 0, kGo);
    int32_t profile = 0;
    if (CProfileSettings* s = CProfileSettings::Instance()) profile = s->CurrentIndex();
    // The GO button's image follows the profile index: 1 gives 99, 2 gives 101, the others 97. The
    // next number up is the selected image.
    const WORD normal = profile == 1 ? 99 : profile == 2 ? 101 : 97;
    go->SetBitmap(0, normal);
    go->SetBitmap(1, static_cast<WORD>(normal + 1));
    AddClickable(this, at(40, 52, 226, 80), 0, kName);
    static const struct {
      WORD caption, id;
      SHORT top;
    } kRows[] = {{trailtext::kStart, kStart, 84},
                 {trailtext::kEnd, kEnd, 104},
                 {kLengthCaption, kLength, 124},
                 {kPointsCaption, kPoints, 144}};
    for (const auto& row : kRows) {
      // Caption and value share one row; the caption has id 0 and the value the id that LoadTrail
      // fills by.
      AddText(this, at(10, row.top, 90, static_cast<SHORT>(row.top + 19)), row.caption, 0,
              kPegStyleEnabled | kPegTextLeft);
      AddText(this, at(85, row.top, 226, static_cast<SHORT>(row.top + 19)), 0, row.id, kFieldStyle);
    }
    CIconText* chart = AddClickable(this, at(6, 166, 226, 196), kVerticalProfile, kProfile);
    chart->SetBitmap(0, 186);
    chart->SetBitmap(1, 187);
    AddText(this, at(10, 198, 110, 213), kCommentCaption, 0, kPegStyleEnabled | kPegTextLeft);
    AddClickable(this, at(6, 214, 226, 252), 0, kComment);
  }
  // A layout may leave out GO or the profile row, but not these, which the page fills. The colour
  // sample is not asked for, as ShowColour makes it.
  for (WORD id : {kName, kStart, kEnd, kPoints, kLength, kComment})
    if (Field(id) == nullptr) return false;
  // Two copies of the name: one follows the user's edits, the other stays the name the store knows
  // the trail by.
  if (SelectedTrail* selected = GetSelectedTrail(ObjectMap()))
    m_name = m_loadedName = selected->name;
  SetTitle(Text(kInfo));
  LoadTrail();
  // After LoadTrail, since the sample is painted in the colour read there.
  ShowColour();
  return true;
}

void CTrailInfoScreen::LoadTrail() {
  // Freed before anything can fail, so a trail that cannot be read does not show another one's
  // profile.
  FreeActiveTrackProfile();
  m_positions.clear();
  TrailStoreContext context;
  if (context.get() == nullptr) return;
  TrailDetails d;
  // 0 is success here. On a failure the fields keep what they had.
  if (ShowTrailDetails(*context.get(), m_name.c_str(), d) != 0) return;
  SetText(Field(kName), d.name);
  m_comment = d.comment;
  SetText(Field(kComment), d.comment);
  m_colour = TrailColourIndexOf(d.colour);
  m_visible = d.drawn;
  // Sized by the points read, whatever count the store keeps.
  const size_t n = d.points.size();
  m_positions.reserve(n);
  // Longitude goes first and latitude second; GO later hands them on as x and y.
  for (const TrailProfilePoint& p : d.points)
    m_positions.emplace_back(p.position.lon, p.position.lat);
  double length = 0;
  // With fewer than two points there is no profile, the start and end stay unfilled and the length
  // is 0.
  if (n >= 2) {
    ActiveTrackProfile& profile = TrackProfile();
    // These arrays belong to the shared record from here on and are released by
    // FreeActiveTrackProfile, not by this page.
    profile.points = new ActiveTrackProfile::Point[n];
    profile.times = new int32_t[n];
    profile.count = static_cast<int32_t>(n);
    // The offset comes in steps of 100 ns and is brought to seconds: 36,000,000,000 becomes 3600,
    // one hour.
    const int64_t offset = GetLocalTimeOffset() / static_cast<int64_t>(kFileTimePerSecond);
    // A start before 1970 counts as 0, because the unsigned subtraction would wrap round to a huge
    // number.
    const int64_t first =
        d.firstTime >= kUnixEpochFileTime
            ? static_cast<int64_t>((d.firstTime - kUnixEpochFileTime) / kFileTimePerSecond)
            : 0;
    for (size_t i = 0; i < n; ++i) {
      // The value is paired with the point's position in the list, so the chart runs over points,
      // not over distance.
      profile.points[i] = {static_cast<float>(d.points[i].value), static_cast<float>(i)};
      // Seconds since 1970 shifted to local time, unlike the two text fields below, which get UTC
      // and convert it themselves.
      profile.times[i] = static_cast<int32_t>(first + d.points[i].secondsFromStart + offset);
    }
    SetText(Field(kStart), LocalDateTime(d.firstTime));
    // The end is the start plus the last point's seconds as FILETIME steps: 90 seconds add
    // 900,000,000.
    SetText(Field(kEnd),
            LocalDateTime(d.firstTime + static_cast<uint64_t>(d.points.back().secondsFromStart) *
                                            kFileTimePerSecond));
    if (d.hasLength) {
      length = d.lengthMetres;
    } else {
      // A store without the volume aggregates keeps no length: the one
      // along the points read.
      for (size_t i = 1; i < n; ++i)
        length += ovnPositionDistanceDouble({m_positions[i - 1].first, m_positions[i - 1].second},
                                            {m_positions[i].first, m_positions[i].second});
    }
  }
  // Metric when there are no unit settings. A trail of 12,345.6 m reads 12.346 in kilometres;
  // 10,000 m reads 6.211 in miles.
  int32_t units = kUnitsMetric;
  if (CUnitSettings* u = CUnitSettings::Instance()) units = u->unitsType;
  if (units == kUnitsMetric)
    SetText(Field(kLength), Format("%.3f", static_cast<float>(length * 0.001f), Text(kKilometres)));
  else if (units == kUnitsNautical || units == kUnitsNauticalFeet)
    SetText(Field(kLength),
            Format("%.3f", static_cast<float>(length * 0.000542143f), Text(kNauticalMiles)));
  else
    SetText(Field(kLength),
            Format("%.3f", static_cast<float>(length * 0.000621142f), Text(kMiles)));
  // The store's own count is shown when it keeps one, even if it differs from the number of points
  // read; the arrays above go by the points read.
  const int32_t shown = d.hasPointCount ? d.pointCount : static_cast<int32_t>(n);
  SetText(Field(kPoints), ce::from_utf8(std::to_string(shown)));
}

// Replaces the colour sample instead of recolouring it. The old one goes first, so that a lookup
// by id finds the new one.
void CTrailInfoScreen::ShowColour() {
  if (PegThing* old = Find(kColour, true)) Destroy(old);
  CIconText* name = Field(kName);
  // The sample joins the name field's own parent, which may be a container from the layout and not
  // this page.
  PegThing* owner = name && name->Parent() ? name->Parent() : this;
  const PegRect n = name ? name->Rect() : Rect();
  // Ends one pixel left of the name field: a field starting at 40 gets a sample from 6 to 39.
  const PegRect r{static_cast<SHORT>(n.left - 34), n.top, static_cast<SHORT>(n.left - 1), n.bottom};
  // The colour index needs no check here: loading and the colour choice both keep it within 0 to
  // 11.
  auto* sample =
      new CColourSwatch(r, 67, 68, 68, kColour, 0xD0000081, SwatchColour(kTrailPalette[m_colour]));
  sample->SetSignals(static_cast<WORD>(sample->SignalMask() | (1u << kPegSigClicked)));
  owner->Add(sample, false);
  sample->Invalidate();
}

// Called from the Options page. It changes just this page's copy; the store gets it with the next
// SaveChanges.
void CTrailInfoScreen::SetVisible(bool visible) {
  m_visible = visible;
  m_modified = true;
}

bool CTrailInfoScreen::SaveChanges() {
  // After a delete the flag stops the destructor from writing to a trail that is gone.
  if (!m_modified || TrailFlags().deleted) return false;
  // GO saves and so does the destructor; with the mark cleared here the second call writes nothing
  // unless there was another edit in between.
  m_modified = false;
  TrailStoreContext context;
  if (context.get() == nullptr) return false;
  TrailDetailsEdit edit;
  // The store looks the trail up by the name it was loaded under, and the new name is part of the
  // edit.
  edit.oldName = m_loadedName;
  edit.name = m_name;
  edit.comment = m_comment;
  // The edit takes the colour in 16-bit 565 form, not in the 0x00BBGGRR form that loading returns.
  edit.colour565 = static_cast<uint16_t>(SwatchColour(kTrailPalette[m_colour]));
  edit.drawn = m_visible;
  if (SaveTrailDetails(*context.get(), edit)) {
    // A renamed trail is found under its new name by the next save (GO,
    // then the close).
    m_loadedName = m_name;
    return true;
  }
  OVN_ERROR_POST("Trail changes could not be saved");
  return false;
}

// Turns round what the page holds in memory. The stored trail has already been reversed by the
// Options page, so nothing is marked as modified.
void CTrailInfoScreen::Reverse() {
  ActiveTrackProfile& p = TrackProfile();
  if (p.points != nullptr) std::reverse(p.points, p.points + p.count);
  if (p.times != nullptr) std::reverse(p.times, p.times + p.count);
  std::reverse(m_positions.begin(), m_positions.end());
  // Both texts are read before either is written, or the second would copy the first.
  const std::u16string start = FieldText(kStart), end = FieldText(kEnd);
  SetText(Field(kStart), end);
  SetText(Field(kEnd), start);
}

// Runs whenever the page is shown, becomes current or is returned to, so it must do no harm when
// nothing is pending.
void CTrailInfoScreen::RunReturn() {
  TextEntryData* entry = GetTextEntryData();
  switch (m_pending) {
    case kColourChoice:
      // The chosen position is taken only inside the table and when it differs, which keeps the
      // colour index valid and avoids a needless write.
      if (CColourChoice* choice = GetColourChoice(ObjectMap());
          choice && choice->position != m_colour && choice->position >= 0 &&
          choice->position < 12) {
        m_colour = choice->position;
        m_modified = true;
        ShowColour();
      }
      break;
    case kNameEntry:
      // A name in use is ignored without a message.
      if (entry && entry->result != entry->initial && IsTrailNameFree(entry->result.c_str())) {
        m_name = entry->result;
        SetText(Field(kName), m_name);
        m_modified = true;
      }
      break;
    case kCommentEntry:
      if (entry && entry->result != entry->initial) {
        m_comment = entry->result;
        SetText(Field(kComment), m_comment);
        m_modified = true;
      }
      break;
    default: break;
  }
  // Cleared once handled, so the next show message does not apply the same entry again.
  m_pending = kNone;
  if (TrailFlags().reversed) {
    // Reset before the lists are turned, so one reversal is applied once.
    TrailFlags().reversed = false;
    Reverse();
  }
}

int CTrailInfoScreen::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent:
    case kPegMsgShow:
    case kMsgReturnedTo:  // the screen it opened stepped back
      // The switch is left afterwards, so the base class still gets the message.
      RunReturn();
      break;
    case PegSignalType(kGo, kPegSigClicked): {
      // Edits are written before the map opens, not just when the page closes.
      SaveChanges();
      const int32_t result = ShowPathOnMap(m_positions, 11, FieldText(kLength).c_str());
      if (result == kMapModalSelected) {
        // The target has its full size beforehand because ThinPath writes through a plain pointer;
        // the count it returns says how many entries are valid.
        std::vector<kxPosition_t> all(m_positions.size()), thinned(kBacktrackPoints);
        for (size_t i = 0; i < m_positions.size(); ++i) {
          all[i].x = m_positions[i].first;
          all[i].y = m_positions[i].second;
        }
        const int n =
            ThinPath(all.data(), static_cast<int>(all.size()), thinned.data(), kBacktrackPoints);
        CRouteManager::Instance()->StartBacktrack(thinned.data(), n, m_name.c_str());
        // The route is started before the screens above the map are closed, while this page's name
        // and positions are still there to be used.
        if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
          CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreen);
        return 0;
      }
      // Cancelled stays on this page; the results not handled here lead on through the flow map.
      if (result == kMapModalCancelled) return 0;
      return ToFlow(this, kGo);
    }
    case PegSignalType(kName, kPegSigClicked):
      // Set before the entry opens, as it tells RunReturn which field the text is for.
      m_pending = kNameEntry;
      PrepareTextEntry(m_name.c_str(), kEnterTrailName);
      if (TextEntryData* e = GetTextEntryData()) {
        e->entryMode = kEntryName;
        e->maxLength = 50;
      }
      return ToFlow(this, kName);
    case PegSignalType(kColour, kPegSigClicked):
      m_pending = kColourChoice;
      // The chooser starts on the present colour, so leaving it without a choice gives the same
      // position and changes nothing.
      if (CColourChoice* choice = GetColourChoice(ObjectMap())) choice->position = m_colour;
      return ToFlow(this, kColour);
    case PegSignalType(kComment, kPegSigClicked):
      m_pending = kCommentEntry;
      PrepareTextEntry(m_comment.c_str(), kEnterComment);
      if (TextEntryData* e = GetTextEntryData()) {
        e->entryMode = kEntryFreeText;
        e->maxLength = 1024;
      }
      return ToFlow(this, kComment);
    // No pending mark: the chart returns no value, it just reads the profile LoadTrail filled.
    case PegSignalType(kProfile, kPegSigClicked): return ToFlow(this, kProfile);
    default: break;
  }
  return CTitledScreen::Message(m);
}

// ---- Trail options

CTrailOptionsScreen::CTrailOptionsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                         const LayoutNode* node)
    : CTitledScreen(id, rect, map, node) {}

bool CTrailOptionsScreen::Initialize() {
  // Both flags start clear for each new Options page, so an earlier trail's deletion or reversal
  // does not carry over.
  TrailFlags() = TrailOptionFlags();
  return CreateChildren();
}

bool CTrailOptionsScreen::CreateChildren() {
  RegisterTrailTexts();
  if (Node() && !LoadChildren()) return false;
  if (Find(kShowHide, true) == nullptr) {
    static const WORD kTexts[4] = {kHideTrail, kDuplicateTrail, kReverseTrail, kDeleteTrail};
    const PegRect r = Rect();
    for (int i = 0; i < 4; ++i) {
      // Rows 33 high at steps of 51: their tops lie at 4, 55, 106 and 157. The ids i + 1 are the
      // item values 1 to 4, so the texts must keep that order.
      const auto top = static_cast<SHORT>(r.top + 4 + 51 * i);
      CIconText* row =
          AddClickable(this,
                       {static_cast<SHORT>(r.left + 26), top, static_cast<SHORT>(r.left + 214),
                        static_cast<SHORT>(top + 33)},
                       kTexts[i], static_cast<WORD>(i + 1));
      row->SetBitmap(0, 55);
      row->SetBitmap(1, 56);
    }
  }
  SelectedTrail* selected = GetSelectedTrail(ObjectMap());
  // Without a selected trail there is nothing to work on, and the page is not created.
  if (selected == nullptr || selected->name.empty()) return false;
  m_trail = selected->name;
  SetTitle(Text(kOptions));
  return Find(kShowHide, true) != nullptr;
}

CTrailInfoScreen* CTrailOptionsScreen::InfoScreen() const { return OpenInfoScreen(); }

void CTrailOptionsScreen::ShowVisibility() {
  auto* row = dynamic_cast<CIconText*>(Find(kShowHide, true));
  if (row == nullptr) return;
  const CTrailInfoScreen* info = InfoScreen();
  // Without an info page the trail is taken as visible. The row names the action, not the state: a
  // visible trail offers to hide it.
  const bool visible = info == nullptr || info->Visible();
  row->SetBitmap(2, visible ? 300 : 301);
  SetText(row, Text(visible ? kHideTrail : kShowTrail));
}

void CTrailOptionsScreen::RunReturn() {
  ShowVisibility();
  if (!m_duplicatePending) return;
  TextEntryData* entry = GetTextEntryData();
  if (entry == nullptr || entry->result == entry->initial) return;  // cancelled
  // Cleared before the boxes and the copy, so coming back to this page afterwards does not make a
  // second copy.
  m_duplicatePending = false;
  if (!IsTrailNameFree(entry->result.c_str())) {
    ShowMessageBox(kErrorBox, kBoxText, WithName(kNameTaken, entry->result).c_str());
    return;
  }
  if (!CopyTrailByName(entry->result.c_str(), m_trail.c_str()))
    ShowMessageBox(kErrorBox, kBoxText, WithName(kNotCreated, m_trail).c_str());
}

int CTrailOptionsScreen::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent:
    case kPegMsgShow:
    case kMsgReturnedTo: RunReturn(); break;
    case PegSignalType(kShowHide, kPegSigClicked):
      if (CTrailInfoScreen* info = InfoScreen()) {
        // Goes through the info page, which holds the value and writes it with its other edits.
        info->SetVisible(!info->Visible());
        ShowVisibility();
      }
      return 0;
    case PegSignalType(kDuplicate, kPegSigClicked):
      // Checked before the question, so the user is not asked for a name that could not be stored.
      if (!HasRoomForTrail(UdsLimits::Instance()->Trails)) {
        ShowMessageBox(kNoticeBox, kBoxText, Text(kPointLimit));
        return 0;
      }
      if (ShowMessageBox(kAskBox, kAskText, Text(kDuplicateTrail)) != kBoxYes) return 0;
      // The entry starts empty, so a name left empty equals the initial text and counts as
      // cancelled.
      PrepareTextEntry(u"", kEnterTrailName);
      m_duplicatePending = true;
      return ToFlow(this, kDuplicate);
    case PegSignalType(kReverse, kPegSigClicked):
      if (ShowMessageBox(kAskBox, kAskText, Text(kReverseQuestion)) == kBoxYes) {
        // The flag is toggled, not set: two reversals before the info page is back cancel out, and
        // it then has nothing to turn.
        if (ReverseTrailByName(m_trail.c_str()))
          TrailFlags().reversed = !TrailFlags().reversed;
        else
          ShowMessageBox(kErrorBox, kBoxText, WithName(kNotReversed, m_trail).c_str());
      }
      return 0;
    case PegSignalType(kDelete, kPegSigClicked):
      if (ShowMessageBox(kAskBox, kAskText, Text(kDeleteQuestion)) == kBoxYes) {
        // Marked only when the delete worked; from then on the info page writes nothing back.
        if (DeleteTrail(m_trail.c_str())) TrailFlags().deleted = true;
        // The trail's screen goes: the notebook's control on its window.
        PegThing* host = Parent();
        // Climbs until the grandparent is the presentation manager. That is the control lying
        // directly on the window, so the close takes the whole notebook and not just this page.
        while (host && host->Parent() && host->Parent()->Parent() != Presentation())
          host = host->Parent();
        if (host) CloseOwnScreen(host);
      }
      return 0;
    default: break;
  }
  return CTitledScreen::Message(m);
}

// ---- The factory's classes

namespace {

// Each maker pairs a new control with the function that initializes it; the control's own
// Initialize is not called here.
MadeControl MakeCreateMenu(const ControlArgs& a) {
  return {new CCreateMenu(a.id, a.rect, a.node), &InitializeBaseControl};
}
MadeControl MakeCoordinateInput(const ControlArgs& a) {
  return {new CCoordinateInputScreen(a.id, a.rect, a.node), &InitializeBaseControl};
}
MadeControl MakeTracksMenu(const ControlArgs& a) {
  return {new CActiveTrackScreen(a.id, a.rect, a.node), &InitializeBaseControl};
}
MadeControl MakeProfile(const ControlArgs& a) {
  return {new CVerticalProfileScreen(a.id, a.rect, a.node), &InitializeBaseControl};
}
MadeControl MakeInfo(const ControlArgs& a) {
  return {new CTrailInfoScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeOptions(const ControlArgs& a) {
  return {new CTrailOptionsScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeTrailList(const ControlArgs& a) {
  // Both sets of texts are registered before the title is read a few lines down.
  RegisterListTexts();
  RegisterTrailTexts();
  // Each list screen gets a provider and a handler of its own, so two lists share no rows or sort
  // state.
  return {new CItemListScreen(a.id, a.rect, a.node, a.map, std::make_shared<CTrailItemProvider>(),
                              std::make_shared<CTrailListHandler>(), Text(kSelectTrail), 3216),
          &InitializeBaseControl};
}

}  // namespace

// Has to run before the factory is asked for one of these classes.
void JoinTrailScreens() {
  RegisterTrailTexts();
  ControlFactory::JoinClass(CCreateMenu::kClassId, &MakeCreateMenu);
  ControlFactory::JoinClass(CCoordinateInputScreen::kClassId, &MakeCoordinateInput);
  ControlFactory::JoinClass(CActiveTrackScreen::kClassId, &MakeTracksMenu);
  ControlFactory::JoinClass(CVerticalProfileScreen::kClassId, &MakeProfile);
  ControlFactory::JoinClass(CTrailInfoScreen::kClassId, &MakeInfo);
  ControlFactory::JoinClass(CTrailOptionsScreen::kClassId, &MakeOptions);
  // The same number is given to the list screen in MakeTrailList, and the two have to change
  // together.
  ControlFactory::JoinClass(3216, &MakeTrailList);
}
