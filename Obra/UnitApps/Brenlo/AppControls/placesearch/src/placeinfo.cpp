// The place Info page; see placeinfo.h.
#include "placesearch/placeinfo.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "appcontrols/controlfactory.h"
#include "ce/wstr.h"
#include "coords/intgeom.h"
#include "editors/iteminfopage.h"
#include "geocoding/placerecords.h"
#include "items/itemvalues.h"
#include "navcommon/coordtext.h"
#include "navcommon/displayformat.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "placesearch/placepoint.h"
#include "placesearch/placeresultlist.h"
#include "sensors/magneticdeclination.h"
#include "ui/icontext.h"
#include "ui/placesearchclient.h"
#include "ui/textutils.h"

namespace {

// String-table ids of the page's labels. RegisterTexts supplies an English text for each id that
// has none yet.
enum : WORD {
  kTextInfo = 675,
  kTextCategory = 495,
  kTextSubcategory = 907,
  kTextLeftRange = 692,
  kTextRightRange = 836,
  kTextNorthCaption = 755,
  kTextEastCaption = 590,
  kTextLat = 691,
  kTextLong = 698,
};
constexpr uint16_t kNoIcon = 775;
// Compared with the low 16 bits of the coordinate format. When they match, ShowCoordinates
// captions the two lines North and East instead of LAT and LONG.
constexpr int32_t kFormatWithoutCaptions = 128;
constexpr WORD kNameFont = 10;

// Never returns null: an id without a text gives an empty string, so callers can concatenate the
// result or use it as a format unchecked.
const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

// Adds only the ids the string tables lack, so a text already loaded, such as a translation, stays
// in force and calling this again changes nothing. The entries are static and outlive the call.
void RegisterTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextInfo, u"Info"},
      {kTextCategory, u"Category: "},
      {kTextSubcategory, u"SubCategory: "},
      {kTextLeftRange, u"Left From - To: %s - %s"},
      {kTextRightRange, u"Right From - To: %s - %s"},
      {kTextNorthCaption, u"North"},
      {kTextEastCaption, u"East"},
      {kTextLat, u"LAT"},
      {kTextLong, u"LONG"},
  };
  for (const PegStringEntry& e : kTexts)
    if (!PegHasString(e.id)) PegAddStringTable(&e, 1);
  RegisterItemInfoTexts();
}

// Byte by byte, no code page.
std::u16string Widen(const char* text) {
  // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
  // U+00E9, not U+FFE9. A null text gives an empty string.
  std::u16string out;
  for (const char* c = text; c != nullptr && *c != 0; ++c)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
  return out;
}

// Both arguments must be non-null. A text shorter than the prefix does not match, because the
// comparison stops at its terminator.
bool Begins(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// One of the range formats with its two values, limited to their lengths
// plus the format's.
std::u16string RangeLine(WORD format, const std::string& from, const char* to) {
  // The limit counts the format's own "%s" marks too, so it leaves a little slack. "Left From -
  // To: %s - %s" has 23 characters; with "100" and "198" the limit is 29 and the line has 25, so
  // nothing is cut. `to` must not be null.
  const std::u16string f = Text(format);
  std::u16string line = ce::format(f.c_str(), Widen(from.c_str()).c_str(), Widen(to).c_str());
  line.resize(std::min(line.size(), f.size() + from.size() + std::strlen(to)));
  return line + u"\n";
}

// The icon table: per small icon the category codes whose first entry it is.
struct IconCodes {
  uint16_t icon;
  // Full 16-bit codes, compared whole: 0x2E32 is category 0x2E with 0x32 in the low byte.
  std::initializer_list<uint16_t> codes;
};
// Row order matters if a code is ever listed twice: the lookup built from this table keeps the
// earlier row. A code that is in no row gets kNoIcon.
const IconCodes kIcons[] = {
    {556, {0x0202, 0x0204, 0x3801}},
    {557, {0x0200, 0x0201, 0x0203}},
    {558, {0x2801, 0x2E32}},
    {559, {0x1C01}},
    {560, {0x1202, 0x1C02}},
    {561, {0x1C03}},
    {562, {0x1801, 0x2E07, 0x2E28}},
    {563, {0x0400, 0x0404, 0x2E06, 0x2E1E, 0x2E36}},
    {564, {0x1C04}},
    {565, {0x1C05}},
    {566, {0x1C06, 0x3009}},
    {567, {0x2E2E, 0x3802}},
    {568, {0x1C07}},
    {569, {0x0600, 0x0601, 0x0606}},
    {570, {0x100B, 0x2E48, 0x3803}},
    {571, {0x3804}},
    {572, {0x2002, 0x2600, 0x2601}},
    {573, {0x0C01}},
    {574, {0x0C04}},
    {575, {0x1C08}},
    {576, {0x1C0A}},
    {577, {0x1C0B}},
    {578, {0x1C0C}},
    {579, {0x0001, 0x120A, 0x2E08, 0x2E22, 0x2E29, 0x2E46, 0x3600}},
    {580, {0x3805}},
    {581, {0x1C0D}},
    {582, {0x1005, 0x1603}},
    {583, {0x2602, 0x3208}},
    {584, {0x1A0B}},
    {585, {0x1C0F}},
    {586, {0x1C0E}},
    {587, {0x3806}},
    {588, {0x1C11}},
    {589, {0x3807}},
    {590, {0x2202, 0x2203}},
    {592, {0x1C12}},
    {593, {0x1604, 0x2207, 0x2E2D}},
    {594, {0x2401}},
    {595, {0x1C13}},
    {596, {0x1C14}},
    {597, {0x2E19, 0x3002}},
    {598, {0x1003, 0x1006, 0x1007, 0x2E02, 0x2E1A, 0x2E47}},
    {599, {0x1C15}},
    {600, {0x0603}},
    {601, {0x1E00, 0x1E01}},
    {602,
     {0x0602, 0x0800, 0x0E01, 0x1004, 0x1A08, 0x2E03, 0x2E13, 0x2E2B, 0x2E31, 0x2E33, 0x2E3D,
      0x2E4B, 0x3808}},
    {603, {0x1C10}},
    {604, {0x1C16}},
    {605, {0x3809, 0x381B}},
    {606, {0x1C17}},
    {607, {0x1C18}},
    {608, {0x1C19}},
    {609, {0x380A, 0x381A}},
    {610, {0x0605}},
    {611, {0x1A00, 0x1A01, 0x1A06, 0x1A07, 0x1A09, 0x2E26, 0x2E2F}},
    {612, {0x380B}},
    {613, {0x1C1A}},
    {614,
     {0x1000, 0x1001, 0x1009, 0x100C, 0x1204, 0x120B, 0x1800, 0x1900, 0x2C00, 0x2C01, 0x2C03,
      0x2C04, 0x2C05, 0x2C06, 0x2E05}},
    {615, {0x1201, 0x1205, 0x1207, 0x1404, 0x2E01, 0x2E17}},
    {616, {0x2E4D, 0x380C}},
    {617, {0x1C1B}},
    {618, {0x1206, 0x2201, 0x2205, 0x381C}},
    {619, {0x1402, 0x1C1C, 0x1C21, 0x3202, 0x3203}},
    {620, {0x1A02, 0x1A03, 0x1A04, 0x1A05, 0x1A0A, 0x1A0C, 0x1A0E, 0x2C02, 0x2E0E, 0x2E2A, 0x380E}},
    {621, {0x1C1D, 0x2E24}},
    {622, {0x1C1E}},
    {623, {0x0405, 0x2800, 0x3007}},
    {624, {0x1C1F}},
    {625, {0x1401}},
    {626, {0x2A00, 0x2A01, 0x2A02, 0x2A03, 0x2A04, 0x2A05, 0x2A06, 0x2A07, 0x2A08, 0x2A09,
           0x2A0B, 0x2A0C, 0x2A0D, 0x2A0E, 0x2A0F, 0x2A10, 0x2A11, 0x2A12, 0x2A13, 0x2A14,
           0x2A15, 0x2A16, 0x2A17, 0x2A18, 0x2A19, 0x2A1A, 0x2A1B, 0x2A1C, 0x2A1D, 0x2A1E,
           0x2A1F, 0x2A20, 0x2A21, 0x2A22, 0x2A23, 0x2A24, 0x2A25, 0x2A26, 0x2A27, 0x2A28,
           0x2A29, 0x2A2A, 0x2A2B, 0x2A2C, 0x2A2D, 0x2A2E, 0x2A2F, 0x2A30, 0x2A31, 0x2A32,
           0x2A33, 0x2A34, 0x2A35, 0x2A36, 0x2A37, 0x2A38, 0x2A3A}},
    {627, {0x1C20}},
    {628, {0x380F}},
    {629, {0x0402, 0x0403, 0x0A00, 0x0C05, 0x3810}},
    {630, {0x3811}},
    {631, {0x3812}},
    {632, {0x2E04, 0x2E09, 0x2E0B, 0x2E0C, 0x2E0D, 0x2E11, 0x2E12, 0x2E14, 0x2E16,
           0x2E18, 0x2E1B, 0x2E1D, 0x2E21, 0x2E25, 0x2E27, 0x2E2C, 0x2E37, 0x2E39,
           0x2E3E, 0x2E3F, 0x2E40, 0x2E41, 0x2E45, 0x2E4F, 0x2E50}},
    {633, {0x1209, 0x3204, 0x3206, 0x3813}},
    {634, {0x1C22}},
    {635, {0x3814}},
    {636, {0x3815}},
    {637, {0x1601, 0x2E1F, 0x2E42, 0x2E43, 0x2E44, 0x3000, 0x3001, 0x3004, 0x3005, 0x3006, 0x3008}},
    {638, {0x1C23}},
    {639, {0x1C24, 0x3003}},
    {640, {0x1C25}},
    {641,
     {0x1208, 0x1400, 0x2E0A, 0x2E0F, 0x2E10, 0x2E30, 0x2E34, 0x2E49, 0x2E4C, 0x3200, 0x3201,
      0x3207}},
    {642, {0x3205, 0x3816}},
    {643, {0x2603, 0x2604, 0x2E4A}},
    {644, {0x0401, 0x1008, 0x2000, 0x2001, 0x2003, 0x2E38}},
    {645, {0x1C09, 0x3817}},
    {646, {0x1C26}},
    {647, {0x1C27}},
    {648, {0x1403, 0x2A0A, 0x2E4E, 0x3401}},
    {649, {0x2204, 0x2206, 0x2208}},
    {650, {0x3818}},
    {651, {0x1A0D, 0x2802, 0x2803}},
    {652, {0x1802}},
    {653, {0x2A3B}},
    {654, {0x2C07}},
    {655, {0x1405}},
    {656, {0x1602}},
    {657, {0x2E20}},
    {658, {0x2A3D}},
    {659, {0x3800}},
    {660, {0x2004}},
    {661, {0x2E3A}},
    {662, {0x1605}},
    {663, {0x1203}},
    {664, {0x2E1C}},
};

// The factory's maker for this class: it hands back the new screen together with the initializer
// shared by the base controls.
MadeControl MakeScreen(const ControlArgs& a) {
  return {new CPlaceInfoScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

uint16_t PoiCategoryIconId(int32_t code) {
  // Built once, on the first call, then only read, so the long rows above are not searched for
  // each icon.
  static const std::unordered_map<int32_t, uint16_t> table = [] {
    std::unordered_map<int32_t, uint16_t> t;
    // emplace leaves an existing key alone, which is what makes the first row win. Assigning
    // through operator[] would let the last one win.
    for (const IconCodes& i : kIcons)
      for (uint16_t c : i.codes) t.emplace(c, i.icon);
    return t;
  }();
  // Code 0x2E32 finds 558; 0x1C28 is in no row and gives 775.
  const auto it = table.find(code);
  return it != table.end() ? it->second : kNoIcon;
}

const PegBitmap* GetPoiCategoryIcon(int32_t code) { return PegGetBitmap(PoiCategoryIconId(code)); }

std::u16string ShownPlaceName(const char* name) {
  if (name == nullptr) return u"";
  // Skips one byte at most, and only values 1 to 0x1F. The zero test keeps an empty name from
  // being stepped past its terminator, and the unsigned cast keeps accented letters (0x80 and up)
  // from counting as control characters.
  if (static_cast<unsigned char>(name[0]) != 0 && static_cast<unsigned char>(name[0]) < 0x20)
    ++name;
  return Widen(name);
}

std::u16string PlaceDistanceText(int32_t metres) {
  // Only the distance factor is wanted, so the speed and height outputs are passed as null.
  double distance = 1;
  GetUnitFactors(nullptr, &distance, nullptr);
  const int32_t type = CUnitSettings::Instance()->unitsType;
  const char16_t* unit = type == kUnitsMetric ? u"km" : type >= kUnitsNautical ? u"nm" : u"mi";
  // Written as "%.2f" writes it, without the formatter's two passes
  // through the C library: each row of a list shows one.
  char digits[400];
  // A negative distance is shown as 0.00. With a factor of 0.001, 1500 metres gives "1.50". The
  // buffer holds even the largest double in fixed notation (309 digits, the point and two
  // decimals), so the conversion cannot run out of room.
  const std::to_chars_result r = std::to_chars(
      digits, digits + sizeof digits, std::max(metres, 0) * distance, std::chars_format::fixed, 2);
  // to_chars writes no terminator; r.ptr marks the end of the digits, so the string is built from
  // the range.
  std::u16string text(digits, r.ptr);
  text += u' ';
  text += unit;
  return text;
}

std::u16string BuildPlaceInfoText(const char* category, const char* subcategory,
                                  const ovnCPlaceAttributeList* attributes) {
  // This function can be called without an Info page having been made, so it makes sure of its
  // label texts itself.
  RegisterTexts();
  std::u16string info;
  if (category != nullptr) info = Text(kTextCategory) + Widen(category) + u"\n";
  // The subcategory line is left out when the name starts with "NOSUB" or merely repeats the
  // category, which would show the same name twice.
  if (subcategory != nullptr && !Begins(subcategory, "NOSUB") &&
      (category == nullptr || std::strcmp(subcategory, category) != 0))
    info += Text(kTextSubcategory) + Widen(subcategory) + u"\n";
  if (attributes == nullptr || attributes->GetCount() == 0) return info;
  const ovnCPlaceAttribute* first = attributes->Item(0);
  // The first attribute decides for the whole list: if its name begins with "field", no attribute
  // is shown and the text ends after the category lines.
  if (first == nullptr || Begins(first->GetName(), "field")) return info;
  std::string leftStart, rightStart;
  std::u16string header;
  bool pending = false;
  // The order of the attributes matters. A "From" value is only remembered, and the line is
  // written when its "To" arrives; a "To" with no earlier "From" shows an empty start. A group
  // header likewise waits for its first marked member.
  for (int32_t i = 0; i < attributes->GetCount(); ++i) {
    const ovnCPlaceAttribute* a = attributes->Item(i);
    if (a == nullptr) continue;
    const char* name = a->GetName();
    const char* value = a->GetValue();
    if (std::strcmp(name, "Left From") == 0) {
      leftStart = value;
    } else if (std::strcmp(name, "Right From") == 0) {
      rightStart = value;
    } else if (std::strcmp(name, "Left To") == 0) {
      info += RangeLine(kTextLeftRange, leftStart, value);
    } else if (std::strcmp(name, "Right To") == 0) {
      info += RangeLine(kTextRightRange, rightStart, value);
    } else if (Begins(name, "@@")) {
      // The group's name runs to the character before the closing '@'; a
      // name without one after the "@@" starts no group.
      const char* last = std::strrchr(name, '@');
      // Counts from after the "@@" and leaves out the character just before the last '@'. For
      // "@@Food:@" the last '@' is at index 7, so the length is 4 and the name "Food". For a bare
      // "@@" it is at index 1, giving -2 and no group.
      const std::ptrdiff_t length = last - name - 3;
      pending = length >= 0;
      header = pending ? u"   " + Widen(std::string(name + 2, static_cast<size_t>(length)).c_str())
                       : u"";
    } else if (value[0] == 'x') {
      // A value starting with 'x' marks an attribute that is shown by name alone. The group header
      // is written before the first such attribute, so a group without any leaves no empty
      // heading.
      if (pending) {
        info += header + u":\n";
        pending = false;
      }
      info += Widen(name) + u"\n";
    } else if (!Begins(name, "Right") && value[0] != 0) {
      // Other attributes show as "name: value". An empty value gives no line, nor does a name
      // beginning with "Right" that none of the cases above took.
      info += Widen(name) + u": " + Widen(value) + u"\n";
    }
  }
  return info;
}

CPlaceInfoScreen::CPlaceInfoScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CItemDetailPage(id, rect, map, node) {}

bool CPlaceInfoScreen::CreateChildren() {
  CItemDetailPage::CreateChildren();
  // The name field stands for the whole layout: if the base class made it from the layout node,
  // the built-in arrangement below is skipped.
  if (!Find(kName, true)) {
    // The rows, relative to the page: Go To and the icon, the name, the
    // two coordinate lines, direction and distance, the info text.
    struct Row {
      WORD id;
      SHORT left, top, right, bottom;
      bool clicks;
    };
    static const Row kRows[] = {
        {kGoToButton, 6, 5, 87, 60, true},      {kIcon, 92, 5, 140, 60, false},
        {kName, 6, 64, 226, 90, false},         {kFirstLine, 6, 94, 226, 114, false},
        {kSecondLine, 6, 116, 226, 136, false}, {kDirection, 6, 140, 80, 170, false},
        {kDistance, 84, 140, 226, 170, false},
    };
    // Child rectangles are absolute, so the page's origin is added to each row. On a page whose
    // top is 20, the name row runs from 84 to 110.
    const SHORT x = Rect().left, y = Rect().top;
    for (const Row& r : kRows) {
      const PegRect at{static_cast<SHORT>(x + r.left), static_cast<SHORT>(y + r.top),
                       static_cast<SHORT>(x + r.right), static_cast<SHORT>(y + r.bottom)};
      DWORD style = kPegStyleEnabled | kPegTextLeft | kPegStyleCopyText;
      if (r.clicks) style |= kPegFrameThin;
      auto* t = new CIconText(u"", at, r.id, style);
      // Adds the click signal to those the control already sends. Go To is the only row that
      // reports a press; the others just show values.
      if (r.clicks) t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
      if (r.id == kGoToButton) t->DataSet(u"GO");
      Add(t, false);
    }
    auto* info = new PegTextBox({static_cast<SHORT>(x + 6), static_cast<SHORT>(y + 174),
                                 static_cast<SHORT>(x + 226), static_cast<SHORT>(y + 252)},
                                nullptr, kInfo, kPegStyleEnabled | kPegFrameThin | kPegTextLeft, 1);
    Add(info, false);
  }
  // The caption at the left, the value beside it.
  for (WORD line : {kFirstLine, kSecondLine})
    if (auto* t = dynamic_cast<CIconText*>(Find(line, true))) {
      // Done for layout-made and built-in lines alike. ShowCoordinates may replace these captions
      // later, and leaves them as they are for most formats.
      t->SetCaptionById(line == kFirstLine ? kTextLat : kTextLong);
      // Starts the value 52 pixels in, so that it does not run over the caption.
      t->SetTextInset(52);
    }
  return true;
}

bool CPlaceInfoScreen::Initialize() {
  // The texts come first because CreateChildren sets captions by id.
  RegisterTexts();
  if (!CreateChildren()) return false;
  SetTitle(Text(kTextInfo));
  m_client = GetPlaceSearchClient(PlaceScreensRegistry(ObjectMap()));
  if (m_client == nullptr) return false;
  // The settings must be loaded before Fill, which reads the coordinate format, the units and the
  // north reference from them.
  CUnitSettings::Instance()->Load();
  // Fill reports nothing: when the client has no usable choice the fields stay unfilled and the
  // page still opens.
  Fill();
  ShowProfileIcon(kGoToButton, this);
  return true;
}

// Works for prompts and text boxes; a missing child or one of another type is ignored, so a layout
// may leave fields out.
void CPlaceInfoScreen::SetField(WORD child, const std::u16string& text) {
  PegThing* t = Find(child, true);
  if (auto* p = dynamic_cast<PegPrompt*>(t)) {
    // The copy style has to be on before DataSet, since callers often pass a temporary string that
    // is gone after the call.
    p->SetStyle(p->Style() | kPegStyleCopyText);
    p->DataSet(text.c_str());
    p->Invalidate();
  } else if (auto* box = dynamic_cast<PegTextBox*>(t)) {
    box->DataSet(text.c_str());
    box->Invalidate();
  }
}

std::u16string CPlaceInfoScreen::FieldText(WORD child) const {
  PegThing* t = Find(child, true);
  const WCHAR* s = nullptr;
  if (auto* p = dynamic_cast<PegPrompt*>(t)) s = p->DataGet();
  if (auto* box = dynamic_cast<PegTextBox*>(t)) s = box->DataGet();
  return s ? std::u16string(s) : std::u16string();
}

std::u16string CPlaceInfoScreen::Caption(WORD child) const {
  auto* t = dynamic_cast<CIconText*>(Find(child, true));
  return t ? t->Caption() : std::u16string();
}

WORD CPlaceInfoScreen::UnitImage() const {
  auto* t = dynamic_cast<CIconText*>(Find(kDistance, true));
  // Slot 3 is where UpdateBearingDistance puts the unit image; 0 means there is no distance field.
  return t ? t->Bitmap(3) : 0;
}

const PegBitmap* CPlaceInfoScreen::IconImage() const {
  auto* t = dynamic_cast<CIconText*>(Find(kIcon, true));
  return t ? t->Image() : nullptr;
}

void CPlaceInfoScreen::ShowCoordinates(bool captionsAlways) {
  WCHAR first[kCoordTextChars] = {}, second[kCoordTextChars] = {};
  // The stored integers go back to degrees here: 4512345 becomes 45.12345.
  FormatPosition(m_latitude * 0.00001, m_longitude * 0.00001, first, second);
  SetField(kFirstLine, first);
  SetField(kSecondLine, second);
  const bool plain =
      (CUnitSettings::Instance()->coordinateFormat & 0xFFFF) == kFormatWithoutCaptions;
  // For the other formats the captions from CreateChildren already fit, so they are rewritten only
  // when the caller asks for it, as the group entry path does.
  if (!plain && !captionsAlways) return;
  if (auto* t = dynamic_cast<CIconText*>(Find(kFirstLine, true)))
    t->SetCaptionById(plain ? kTextNorthCaption : kTextLat);
  if (auto* t = dynamic_cast<CIconText*>(Find(kSecondLine, true)))
    t->SetCaptionById(plain ? kTextEastCaption : kTextLong);
}

void CPlaceInfoScreen::Fill() {
  std::u16string name;
  double lon = 0, lat = 0;
  const int32_t state = m_client->GetStateWord();
  // A chosen place of any searched image: a map image with its place
  // database searches as kind 3, a place database alone as kind 2.
  if (state == kPlaceStatePlaces && m_client->GetRequestKind() != 0) {
    auto* poi = dynamic_cast<const ovnCPOIPlace*>(m_client->GetSelection());
    if (poi == nullptr) return;
    name = ShownPlaceName(poi->GetName());
    // Without a position the page goes on with 0, 0 rather than staying empty.
    if (!m_client->GetPlacePosition(&lon, &lat)) lon = lat = 0;
    // Both members must be set before the two calls below, which read them instead of taking
    // arguments.
    m_longitude = DegreesToE5(lon);
    m_latitude = DegreesToE5(lat);
    ShowCoordinates(false);
    UpdateBearingDistance();
    const auto* sub = dynamic_cast<const ovnCCategoryPlace*>(m_client->GetSubcategory());
    const auto* cat = dynamic_cast<const ovnCCategoryPlace*>(m_client->GetCategory());
    // The subcategory's code is preferred because it is the narrower one; the category's serves
    // when no subcategory is chosen. With neither, the icon stays as it was.
    if (const ovnCCategoryPlace* coded = sub ? sub : cat)
      if (auto* icon = dynamic_cast<CIconText*>(Find(kIcon, true)))
        icon->SetImage(GetPoiCategoryIcon(coded->GetCategoryValue()));
    if (auto* detail = dynamic_cast<ovnCPOIDetailPlace*>(m_client->GetPlaceDetail())) {
      m_info = BuildPlaceInfoText(cat ? cat->GetName() : nullptr, sub ? sub->GetName() : nullptr,
                                  &detail->GetAttributes());
      // m_info keeps the same text the box shows, for InfoText. Without a detail record both stay
      // as they were.
      if (!m_info.empty()) SetField(kInfo, m_info);
    }
  } else if (state == kPlaceStateGroupMembers) {
    auto* entry = dynamic_cast<const ovnCGroupMemberPlace*>(m_client->GetGroupEntry());
    if (entry == nullptr) return;
    name = ShownPlaceName(entry->GetName());
    // Without a detail record the position keeps its initial 0, 0. This path sets neither the icon
    // nor the info text.
    if (auto* d = dynamic_cast<const ovnCGroupDetailPlace*>(m_client->GetGroupEntryDetail())) {
      m_longitude = DegreesToE5(d->GetPosition().lon);
      m_latitude = DegreesToE5(d->GetPosition().lat);
    }
    UpdateBearingDistance();
    ShowCoordinates(true);
  } else {
    return;
  }
  PegThing* field = Find(kName, true);
  // The name is shortened to the field's width when there is a field to measure.
  SetField(kName, field ? FitTextToWidth(name, field, kNameFont, 0) : name);
  CRoutePoint point;
  // Reached only when a place or group entry was found; the early returns above leave the page
  // without a target. The 0 means no alarm on the point.
  SetItemPoint(*MakePlacePoint(&point, m_client, 0));
}

void CPlaceInfoScreen::UpdateBearingDistance() {
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  // Both ends are in 1e-5 degree, the unit of the page's own position.
  const kxPosition_t from{DegreesToE5(here.longitude), DegreesToE5(here.latitude)};
  const kxPosition_t to{m_longitude, m_latitude};
  const CUnitSettings* units = CUnitSettings::Instance();
  // With true north selected nothing is subtracted; otherwise the declination at the user's
  // position turns the bearing into a magnetic one.
  const float declination =
      units->trueNorth != 0 ? 0.0f
                            : CalcMagneticDeclination(static_cast<float>(here.latitude),
                                                      static_cast<float>(here.longitude), 2009.0f);
  auto bearing = static_cast<float>(ovnPositionBearing(from, to, 1) - declination);
  // One turn brings the result back into range: a bearing of 5 less a declination of 10 is -5 and
  // becomes 355.
  if (bearing < 0)
    bearing += 360;
  else if (bearing > 360)
    bearing -= 360;
  // Kept unscaled for Distance(); the user's unit is applied only to the shown text.
  m_distance = ovnPositionDistance(from, to);
  ovnPositionData_t cached{};
  // The direction needs a valid fix and is "-" without one; the distance is shown either way.
  const bool fix = GetCachedPosition(&cached) == 0 && cached.m_nFixState == OVN_FIX_STATE_VALID;
  SetField(kDirection, fix ? std::u16string(Text(CompassPointText(bearing))) : u"-");
  auto* field = dynamic_cast<CIconText*>(Find(kDistance, true));
  const int32_t type = units->unitsType;
  // Type 0 takes 320, types from 3 up take 423, and those between take 413.
  const WORD image = type == 0 ? 320 : type >= 3 ? 423 : 413;
  if (field) field->SetBitmap(3, image);
  double speed = 1, distance = 1, height = 1;
  GetUnitFactors(&speed, &distance, &height);
  const double shown = m_distance * distance;
  std::u16string text = ce::format(u"%.2f", shown);
  const PegBitmap* unit = PegGetBitmap(320);
  const int unitWidth = unit ? unit->width : 0;
  // Drops to one decimal when the number, the unit image and one pixel of gap exceed the field's
  // width: "1234.56" becomes "1234.6".
  if (field && GetTextWidthByFontId(text.c_str(), 0) + unitWidth + 1 > field->Rect().Width())
    text = ce::format(u"%.1f", shown);
  SetField(kDistance, text);
}

void JoinPlaceInfoScreen() {
  // Puts the label texts in place when the class is registered; Initialize repeats the call, which
  // then finds them present.
  RegisterTexts();
  ControlFactory::JoinClass(CPlaceInfoScreen::kClassId, &MakeScreen);
}
