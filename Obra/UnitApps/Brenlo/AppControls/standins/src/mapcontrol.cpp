// Stand-in map control; see mapcontrol.h.
#include "standins/mapcontrol.h"

#include <cmath>

#include "navcommon/coordtext.h"
#include "peg/pegresource.h"
#include "sensors/magneticdeclination.h"

namespace {

double Declination(float latitude, float longitude, float year) {
  return CalcMagneticDeclination(latitude, longitude, year);
}

// The factory gets the new control together with its initializer, so construction only passes the
// layout arguments on and the widget is made later, in Initialize.
MadeControl MakeMapControl(const ControlArgs& args) {
  return {new CMapControl(args.id, args.rect, args.node, args.map), &InitializeBaseControl};
}

}  // namespace

CMapControl::CMapControl(uint16_t id, const PegRect& rect, const LayoutNode* node,
                         ovnCNamedObjectMap* map)
    : CMapControlBase(id, rect, 1, map, node) {}

CMapControl::~CMapControl() = default;

bool CMapControl::Initialize() {
  const PegRect r = Rect();
  // Until this line has run there is no widget, and the queries below answer false or an empty
  // list. The widget keeps to the control's own rectangle and works on its m_database.
  m_widget = new CMapWidget(kWidgetId, r, &m_database, r.Width(), r.Height());
  m_widget->SetDeclinationCallback(&Declination);
  m_widget->SetLabelFont(PegGetFont(kLabelFont));
  Add(m_widget);
  return true;
}

bool CMapControl::IsMapCursorShown() const { return m_widget != nullptr && m_widget->HasCursor(); }

bool CMapControl::GetMapCenter(double* longitude, double* latitude) const {
  // Without a widget or a cursor position the answer is false, before the clamp reads the
  // longitude. A longitude of 180 comes out as 179.99999; the latitude is passed on as it is.
  if (m_widget == nullptr || !m_widget->GetCursorPosition(longitude, latitude)) return false;
  // Just inside the date line.
  *longitude = std::fmax(-179.99999, std::fmin(179.99999, *longitude));
  return true;
}

bool CMapControl::GetMapElevationAt(double longitude, double latitude, double* metres) const {
  int16_t h = 0;
  // The leading :: picks the free function; the bare name would find this method, which takes a
  // double pointer. On failure the caller's metres stay untouched.
  if (!::GetMapElevationAt(longitude, latitude, &h)) return false;
  *metres = h;
  return true;
}

std::vector<std::u16string> CMapControl::NamedPlacesAt(double longitude, double latitude) const {
  std::vector<std::u16string> out;
  PegPoint at{0, 0};
  if (m_widget == nullptr || !m_widget->PositionToPoint(longitude, latitude, &at)) return out;
  kxCObjectPicker* picker = m_widget->SelectAt(at.x, at.y, false);
  for (int32_t i = 0; picker != nullptr && i < picker->Count(); ++i) {
    const kxCMapObjectItem* item = picker->GetItem(i);
    const char* name = item != nullptr ? item->GetName() : nullptr;
    // Unnamed objects are left out, so the list can be shorter than the picker's count.
    if (name == nullptr || name[0] == 0) continue;
    std::u16string wide;
    // Each byte becomes one UTF-16 unit. Going through uint8_t keeps 0xE9 as U+00E9; a signed char
    // would be sign-extended to 0xFFE9.
    for (const char* c = name; *c != 0; ++c)
      wide += static_cast<char16_t>(static_cast<uint8_t>(*c));
    out.push_back(std::move(wide));
  }
  return out;
}

bool JoinMapControlClass() { return ControlFactory::JoinClass(kMapControlClass, &MakeMapControl); }
