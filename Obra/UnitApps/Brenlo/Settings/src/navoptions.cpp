/*
 * Edits units, north reference, coordinate system and datum on one page, and the zone and accuracy
 * of a grid on a second. A coordinate format is system * 128 plus a sub-selection, itself zone *
 * accuracy count + accuracy. The pages meet in NavOptions(): the first sets the system and
 * sub-selection there, the second reads them when constructed and writes the sub-selection back
 * when destroyed. CUnitSettings follows the choices as they are made, but the setting is stored
 * when the first page is destroyed.
 */
#include "settings/navoptions.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navscreens/activityprofile.h"
#include "peg/pegstring.h"
#include "settings/coordsystems.h"
#include "pagekit.h"
#include "settings/profilescreens.h"
#include "ui/dropdown.h"
#include "ui/layoutloader.h"

namespace {

constexpr WORD kShowTimer = 3226;
constexpr int kUserGrid = 13;
constexpr int kUserDatum = 74;
constexpr int kSwedish = 5;

// Ids that already have a text keep it, so the tables may overlap others and may be registered
// more than once.
void AddMissing(const PegStringEntry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!PegHasString(entries[i].id)) PegAddStringTable(&entries[i], 1);
}

void RegisterTexts() {
  RegisterCoordSystemNames();
  static const PegStringEntry kTexts[] = {
      {751, u"Navigation Options"},
      {953, u"UNITS"},
      {954, u"Km / M / Kph"},
      {955, u"Mi / Ft / Mph"},
      {956, u"Mi / Yd / Mph"},
      {958, u"Ntmi / M / Kts"},
      {957, u"Ntmi / Ft / Kts"},
      {756, u"NORTH REFERENCE"},
      {716, u"Magnetic"},
      {947, u"True"},
      {510, u"COORDINATE SYSTEM"},
      {720, u"MAP DATUM"},
      {546, u"DEG.DDDDD "},
      {547, u"DEG/MIN.MMM "},
      {548, u"DEG/MIN/SEC "},
      {737, u"Meter"},
      {738, u"Meters"},
      {992, u"ZONE"},
      {422, u"ACCURACY"},
      {627, u"Feature is not implemented"},
      {990, u"Your current grid is %s and datum is %s "},
      {783, u"Only FRENC datum can be used with French grid "},
      {784, u"Only GERMA datum can be used with German grid "},
      {785, u"Only GRB36 datum can be used with OSGB grid "},
      {787, u"Only IRELA datum can be used with Irish grid "},
      {788, u"Only KKJ datum can be used with Finnish grid "},
      {789, u"Only NLAND datum can be used with Nederlands grid "},
      {790, u"Only RT90-SWE99 datum can be used with Swedish grid "},
      {791, u"Only SWISS datum can be used with Swiss grid "},
  };
  AddMissing(kTexts, std::size(kTexts));
}

}  // namespace

void RegisterCoordSystemNames() {
  static const PegStringEntry kNames[] = {
      {528, u"Lat/Long"},   {536, u"UTM"},       {531, u"OSGB"},    {527, u"Irish"},
      {533, u"Swiss"},      {532, u"Swedish"},   {523, u"Finnish"}, {525, u"German"},
      {524, u"French"},     {535, u"USNG"},      {529, u"MGRS"},    {526, u"Indian"},
      {530, u"Nederlands"}, {534, u"User Grid"},
  };
  AddMissing(kNames, std::size(kNames));
}

namespace {

// Item order of the units choice: the stored units type is the index.
constexpr WORD kUnitTexts[] = {954, 955, 956, 958, 957};

using settingspages::LoadLayout;
using settingspages::Make;
using settingspages::Texts;

void Notice(const std::u16string& text) { ShowMessageBox(66, 302, text.c_str()); }

// "%s" replaced in turn by the arguments.
std::u16string Format(std::u16string text, std::initializer_list<std::u16string> args) {
  size_t at = 0;
  for (const std::u16string& a : args) {
    at = text.find(u"%s", at);
    if (at == std::u16string::npos) break;
    text.replace(at, 2, a);
    // Goes past the inserted text, so a "%s" inside an argument is not filled by the next one.
    // Arguments without a placeholder are dropped, and placeholders without an argument stay in
    // the text.
    at += a.size();
  }
  return text;
}

std::u16string SystemName(int system) {
  return system >= 0 && system < kCoordSystemCount
             ? std::u16string(NavText(CoordSystemNameId(system)))
             : u"Coordinate System Title";
}

// The first grid bound to `datum` (as its required or alternate datum).
int GridBoundTo(int datum) {
  for (int i = 0; i < kCoordSystemCount; ++i) {
    const CoordSystemEntry* e = CoordSystem(i);
    // The first id above 13 ends the search, so a bound grid has to stand before it in the table.
    // When two grids share a datum the earlier one is found.
    if (e->id > 13) break;
    if (e->requiredDatum > 0 && (e->requiredDatum == datum || e->alternateDatum == datum)) return i;
  }
  return -1;
}

void ShowSelection(CDropDownList* row, int index) {
  if (row != nullptr) row->SelectIndex(index);
}

// Keeps the three places that hold the datum in step: the settings, the shared state and the list
// on the options page. That list belongs to another page, so its pointer is null once that page is
// destroyed.
void ApplyDatum(int datum) {
  CUnitSettings::Instance()->datum = datum;
  NavOptions().currentDatum = static_cast<uint16_t>(datum);
  ShowSelection(NavOptions().datumChoice, datum);
}

// Four little-endian 32-bit words in a fixed order: units, north, coordinate format, datum.
// Changing the order would make values already stored read as something else.
void StoreUnitSettings(const CUnitSettings& u) {
  uint8_t b[16];
  ce::put_le32(b, static_cast<uint32_t>(u.unitsType));
  ce::put_le32(b + 4, static_cast<uint32_t>(u.trueNorth));
  ce::put_le32(b + 8, static_cast<uint32_t>(u.coordinateFormat));
  ce::put_le32(b + 12, static_cast<uint32_t>(u.datum));
  StoreSavedSettingBytes(SS_UNIT_SETTINGS_ID, b, sizeof b, 1, 0);
}

}  // namespace

NavOptionsState& NavOptions() {
  static NavOptionsState state;
  return state;
}

std::u16string AccuracyItemText(int system, int index) {
  const CoordSystemEntry* e = CoordSystem(system);
  if (e == nullptr || index < 0 || index >= e->accuracyCount) return u"";
  const std::u16string label = NavText(static_cast<WORD>(e->accuracyLabel[index]));
  if (system == 0) return label;
  // The index is the number of zeros: index 0 gives "1 " and index 3 gives "1000 " before the
  // label.
  return u"1" + std::u16string(static_cast<size_t>(index), u'0') + u" " + label;
}

// The index is checked against the table's zoneCount, not against the arrays here. Their lengths
// of 5, 4 and 9 therefore limit zoneCount for systems 7, 8 and 11. For system 7, index 2 gives the
// zone text followed by " 4".
std::u16string ZoneItemText(int system, int index) {
  static const char16_t* const kGerman[] = {u" 2", u" 3", u" 4", u" 5", u" 6"};
  static const char16_t* const kFrench[] = {u" I", u" II", u" III", u" IV"};
  static const char16_t* const kIndian[] = {u" 0",  u" 1A", u" 1B", u" 2A", u" 2B",
                                            u" 3A", u" 3B", u" 4A", u" 4B"};
  const CoordSystemEntry* e = CoordSystem(system);
  if (e == nullptr || index < 0 || index >= e->zoneCount) return u"";
  const std::u16string zone = NavText(992);
  switch (system) {
    case 5: return index == 0 ? u"RT90" : u"SWEREF 99 TM";
    case 7: return zone + kGerman[index];
    case 8: return zone + kFrench[index];
    // One character is made from the index, so the digits hold for indexes 0 to 8.
    case 10: return u"MGRS-" + std::u16string(1, static_cast<char16_t>(u'1' + index));
    case 11: return zone + kIndian[index];
    default: return u"";
  }
}

CNavigationOptionsPage::CNavigationOptionsPage(uint16_t id, const PegRect& rect,
                                               ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

// The flag goes false first: ChooseSystem or ChooseDatum may still be waiting in a message box
// with its own pointer to it, and tests it on return.
CNavigationOptionsPage::~CNavigationOptionsPage() {
  *m_alive = false;
  CUnitSettings* u = CUnitSettings::Instance();
  // System 2 with sub-selection 37 is stored as 2 * 128 + 37 = 293. The sub-selection comes from
  // the shared state, where the detail page leaves its result.
  u->coordinateFormat = static_cast<uint16_t>(NavOptions().coordSubSelection + m_shownSystem * 128);
  ApplyUnitsToDistanceRegistry(*u);
  StoreUnitSettings(*u);
  // Only this page's own list is withdrawn; a page created since may have put its list there.
  if (NavOptions().datumChoice == m_datum) NavOptions().datumChoice = nullptr;
}

bool CNavigationOptionsPage::CreateChildren() {
  if (!LoadLayout(this, Node())) return false;
  m_units = dynamic_cast<CDropDownList*>(Find(kUnits, true));
  m_north = dynamic_cast<CDropDownList*>(Find(kNorth, true));
  m_system = dynamic_cast<CDropDownList*>(Find(kSystem, true));
  m_datum = dynamic_cast<CDropDownList*>(Find(kDatum, true));
  if (!m_units || !m_north || !m_system || !m_datum) return false;
  // Lets ApplyDatum move this list while the detail page is in use.
  NavOptions().datumChoice = m_datum;
  std::vector<std::u16string> units;
  for (WORD id : kUnitTexts) units.emplace_back(NavText(id));
  RefillChoice(m_units, units);
  RefillChoice(m_north, Texts({716, 947}));
  std::vector<std::u16string> systems, datums;
  for (int i = 0; i < kCoordSystemCount; ++i) systems.push_back(SystemName(i));
  for (int i = 0; i < kDatumNameCount; ++i) datums.emplace_back(DatumName(i));
  RefillChoice(m_system, systems);
  RefillChoice(m_datum, datums);
  // Comes after the lists are filled, because the values are shown by selecting an item index.
  LoadValues();
  return true;
}

void CNavigationOptionsPage::LoadValues() {
  CUnitSettings* u = CUnitSettings::Instance();
  u->Load();
  // Values out of range fall back to an item that exists: units to index 1 (Mi / Ft / Mph), north
  // to Magnetic and the datum to index 0.
  m_units->SelectIndex(u->unitsType >= 0 && u->unitsType <= 4 ? u->unitsType : 1);
  m_north->SelectIndex(u->trueNorth == 0 || u->trueNorth == 1 ? u->trueNorth : 0);
  // A system index past the table shows as Lat/Long.
  const CoordFormatParts parts = UnpackCoordFormat(static_cast<uint16_t>(u->coordinateFormat));
  m_shownSystem = static_cast<uint16_t>(parts.system);
  // The low seven bits are the sub-selection, 0 to 127; the system lies above them.
  m_sub = PackCoordFormat(parts.system, parts.zone, parts.accuracy) & 0x7F;
  NavOptions().coordSubSelection = m_sub;
  m_system->SelectIndex(m_shownSystem);
  const int datum = u->datum >= 0 && u->datum < kDatumNameCount ? u->datum : 0;
  m_datum->SelectIndex(datum);
  NavOptions().currentDatum = static_cast<uint16_t>(datum);
}

// Takes a newly chosen system: settles the datum, then either writes the format at once or hands
// over to the zone and accuracy choice. The user grid is refused, and the list goes back to the
// system shown before.
void CNavigationOptionsPage::ChooseSystem(int c) {
  NavOptionsState& s = NavOptions();
  CUnitSettings* u = CUnitSettings::Instance();
  if (c == kUserGrid) {
    m_system->SelectIndex(m_shownSystem);
    Notice(NavText(627));  // last: the page may be gone after the box
    return;
  }
  // Choosing the same system again keeps the zone and accuracy the detail page left; another
  // system starts from 0 for both.
  if (c == m_shownSystem) {
    m_sub = s.coordSubSelection;
  } else {
    m_shownSystem = static_cast<uint16_t>(c);
    m_sub = 0;
  }
  const CoordSystemEntry* e = CoordSystem(m_shownSystem);
  if (e == nullptr) return;
  if (e->requiredDatum > 0) {
    // A bound grid forces its required datum, unless the current one is already its permitted
    // alternate. State, list and settings change together.
    if (!(e->alternateDatum > 0 && s.currentDatum == e->alternateDatum)) {
      s.currentDatum = static_cast<uint16_t>(e->requiredDatum);
      m_datum->SelectIndex(e->requiredDatum);
      u->datum = e->requiredDatum;
    }
  } else {
    // This grid accepts any datum, but the current one belongs to a bound grid. The user is only
    // told so; the datum stays.
    const int bound = GridBoundTo(s.currentDatum);
    if (bound >= 0 && bound != m_shownSystem && m_datum->GetItem(s.currentDatum) != nullptr) {
      // The box runs its own loop: the page may be gone when it returns.
      const std::shared_ptr<bool> alive = m_alive;
      Notice(Format(NavText(990), {SystemName(m_shownSystem), DatumName(s.currentDatum)}));
      if (!*alive) return;
    }
  }
  // With neither accuracies nor zones there is nothing more to ask, so the format is final here:
  // system 3 gives 384.
  if (e->accuracyLabel[0] == 0 && e->zoneLabel[0] == 0) {
    s.coordSubSelection = 0;
    u->coordinateFormat = static_cast<uint16_t>(m_shownSystem * 128);
    return;
  }
  // Both values have to be set before the message is posted, as the detail page's constructor
  // reads them.
  s.detailSystem = m_shownSystem;
  s.coordSubSelection = m_sub;
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(0x4005, Parent(), kSystem));
}

void CNavigationOptionsPage::ChooseDatum(int d) {
  NavOptionsState& s = NavOptions();
  // A copy of the shared pointer keeps the flag itself in existence after the page and its m_alive
  // member are gone.
  const std::shared_ptr<bool> alive = m_alive;
  if (d == kUserDatum) {
    Notice(NavText(627));
    if (*alive) m_datum->SelectIndex(s.currentDatum);
    return;
  }
  // The test uses the datum in force, not the one just chosen. While the shown grid is bound to
  // it, the new choice is refused with the grid's own message and the list is set back.
  const int bound = GridBoundTo(s.currentDatum);
  const CoordSystemEntry* e = CoordSystem(bound);
  if (e != nullptr && bound == m_shownSystem && e->datumMessage != 0) {
    Notice(NavText(static_cast<WORD>(e->datumMessage)));
    if (!*alive) return;
    const bool alternate = e->alternateDatum > 0 && s.coordSubSelection == e->accuracyCount;
    m_datum->SelectIndex(alternate ? e->alternateDatum : s.currentDatum);
    return;
  }
  CUnitSettings::Instance()->datum = d;
  s.currentDatum = static_cast<uint16_t>(d);
}

int CNavigationOptionsPage::Message(const PegMessage& m) {
  switch (m.type) {
    case PegSignalType(kUnits, kPegSigListSelect):
      // A selection signalled while the list is still open is not yet a choice and goes to the
      // base class. The other three lists follow the same rule.
      if (m_units->IsOpen()) break;
      NavOptions().activeChoice = kUnits;
      CUnitSettings::Instance()->unitsType = m_units->GetSelectedIndex();
      return 0;
    case PegSignalType(kNorth, kPegSigListSelect):
      if (m_north->IsOpen()) break;
      NavOptions().activeChoice = kNorth;
      CUnitSettings::Instance()->trueNorth = m_north->GetSelectedIndex();
      return 0;
    case PegSignalType(kSystem, kPegSigListSelect):
      if (m_system->IsOpen()) break;
      NavOptions().activeChoice = kSystem;
      ChooseSystem(m_system->GetSelectedIndex());
      // No member is used after ChooseSystem, since a message box inside it may have outlasted the
      // page.
      return 0;
    case PegSignalType(kDatum, kPegSigListSelect):
      if (m_datum->IsOpen()) break;
      NavOptions().activeChoice = kDatum;
      ChooseDatum(m_datum->GetSelectedIndex());
      return 0;
    default: break;
  }
  return CBaseControl::Message(m);
}

CCoordSystemPage::CCoordSystemPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node),
      m_system(static_cast<int16_t>(NavOptions().detailSystem)),
      m_sub(NavOptions().coordSubSelection) {
  const CoordSystemEntry* e = CoordSystem(m_system);
  const int count = e != nullptr ? e->accuracyCount : 0;
  // Splits the sub-selection: with 4 accuracies, 6 gives zone 6 / 4 = 1 and accuracy 6 % 4 = 2. A
  // count of 0 must not reach the division.
  if (count != 0) {
    m_zoneIndex = static_cast<int16_t>(m_sub / count);
    m_accuracyIndex = static_cast<int16_t>(m_sub % count);
  } else {
    m_zoneIndex = static_cast<int16_t>(m_sub);
  }
}

// Hands the result back to the options page, which puts it in the coordinate format when it is
// destroyed or when the same system is chosen again.
CCoordSystemPage::~CCoordSystemPage() { NavOptions().coordSubSelection = m_sub; }

// Joins the indexes again after each choice: zone 1 and accuracy 2 of 4 give 6. An index below 0,
// meaning no selection, counts as 0. The result has to stay under 128, or it would run into the
// system part of the format.
void CCoordSystemPage::ComposeSubSelection() {
  const CoordSystemEntry* e = CoordSystem(m_system);
  const int count = e != nullptr ? e->accuracyCount : 0;
  int sub = m_zoneIndex < 0 ? 0 : m_zoneIndex * count;
  if (m_accuracyIndex >= 0) sub += m_accuracyIndex;
  m_sub = static_cast<uint16_t>(sub);
}

bool CCoordSystemPage::CreateChildren() {
  if (!LoadLayout(this, Node())) return false;
  m_zone = dynamic_cast<CDropDownList*>(Find(kZone, true));
  m_accuracy = dynamic_cast<CDropDownList*>(Find(kAccuracy, true));
  // The two labels are required like the lists; the title may be missing.
  if (!m_zone || !m_accuracy || !Find(kZoneLabel, true) || !Find(kAccuracyLabel, true))
    return false;
  if (auto* title = dynamic_cast<PegPrompt*>(Find(kTitle, true)))
    title->DataSet(SystemName(m_system).c_str());
  const CoordSystemEntry* e = CoordSystem(m_system);
  std::vector<std::u16string> accuracies, zones;
  for (int i = 0; e != nullptr && i < e->accuracyCount; ++i)
    accuracies.push_back(AccuracyItemText(m_system, i));
  for (int i = 0; e != nullptr && e->zoneLabel[0] != 0 && i < e->zoneCount; ++i)
    zones.push_back(ZoneItemText(m_system, i));
  RefillChoice(m_accuracy, accuracies);
  RefillChoice(m_zone, zones);
  // The indexes come from a stored number, so one past the filled items selects nothing.
  if (m_zoneIndex >= 0 && m_zoneIndex < static_cast<int>(zones.size()))
    m_zone->SelectIndex(m_zoneIndex);
  if (m_accuracyIndex >= 0 && m_accuracyIndex < static_cast<int>(accuracies.size()))
    m_accuracy->SelectIndex(m_accuracyIndex);
  HideZoneWhenNone();
  SetTimer(kShowTimer, 1, 0);
  return true;
}

// Does nothing for a system that has zones. Otherwise the list is disabled and hidden but not
// removed, so m_zone stays usable.
void CCoordSystemPage::HideZoneWhenNone() {
  const CoordSystemEntry* e = CoordSystem(m_system);
  if (e != nullptr && e->zoneLabel[0] != 0) return;
  if (auto* label = dynamic_cast<PegPrompt*>(Find(kZoneLabel, true))) {
    label->DataSet(u"");
    label->SetVisible(false);
  }
  m_zone->SetStyle(m_zone->Style() & ~kPegStyleEnabled);
  m_zone->SetVisible(false);
}

int CCoordSystemPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgTimer:
      // Showing the screen showed every child: the zone hides again.
      if (m.param != kShowTimer) break;
      KillTimer(kShowTimer);
      // The second hiding is done once, however often the timer message arrives.
      if (!m_shown) {
        m_shown = true;
        HideZoneWhenNone();
        if (Parent() != nullptr) Invalidate();
      }
      return 0;
    case PegSignalType(kZone, kPegSigListSelect): {
      if (m_zone->IsOpen()) break;
      m_zoneIndex = static_cast<int16_t>(m_zone->GetSelectedIndex());
      ComposeSubSelection();
      const CoordSystemEntry* e = CoordSystem(m_system);
      if (e == nullptr) return 0;
      // The two Swedish zones use different datums: index 1, SWEREF 99 TM, takes the alternate and
      // RT90 the required one. Other bound grids get their required datum again, and unbound grids
      // leave the datum alone.
      if (m_system == kSwedish && m_zoneIndex == 1)
        ApplyDatum(e->alternateDatum);
      else if (e->requiredDatum > 0)
        ApplyDatum(e->requiredDatum);
      return 0;
    }
    case PegSignalType(kAccuracy, kPegSigListSelect):
      if (m_accuracy->IsOpen()) break;
      // Accuracy has no bearing on the datum, so only the sub-selection is rebuilt.
      m_accuracyIndex = static_cast<int16_t>(m_accuracy->GetSelectedIndex());
      ComposeSubSelection();
      return 0;
    default: break;
  }
  return CBaseControl::Message(m);
}

void JoinNavigationOptions() {
  RegisterTexts();
  ControlFactory::JoinClass(CNavigationOptionsPage::kClassId, &Make<CNavigationOptionsPage>);
  ControlFactory::JoinClass(CCoordSystemPage::kClassId, &Make<CCoordSystemPage>);
}
