// Shield styles and map icons of a layer pass's objects: see
// kx/mapview/holder_attributes.h.
#include "kx/mapview/holder_attributes.h"

#include <new>
#include <string>
#include <vector>

#include "kx/draw/drawsources.h"
#include "kx/draw/shield.h"
#include "kx/mapconfig/icons.h"

namespace {

// What a road shield holds.
constexpr size_t kShieldText = 7;
// Icon patterns are kept apart from the pattern ids of chart objects.
constexpr uint32_t kIconPatternId = 0x80000000u;

}  // namespace

bool kxReadMapIcon(int32_t reference, kxPattern_t* out) {
  if (reference < 0 || out == nullptr) return false;
  kxIconRecord_t icon{};
  if (kxReadIcon(&icon, static_cast<uint32_t>(reference) & 0xFFFF, nullptr, reference >> 16) < 0)
    return false;
  out->width = icon.width;
  out->height = icon.height;
  out->bitsPerPixel = icon.bitsPerPixel;
  out->colours = std::move(icon.planeA);
  out->mask = std::move(icon.planeB);
  out->anchorX = out->anchorY = 0;
  return true;
}

std::shared_ptr<const kxPattern_t> kxCHolderAttributes::Icon(int32_t reference) {
  auto it = m_icons.find(reference);
  if (it != m_icons.end()) return it->second;
  // A failed read is kept too: the file is not read again each frame.
  std::shared_ptr<kxPattern_t> icon(new (std::nothrow) kxPattern_t{});
  if (icon != nullptr && (m_reader == nullptr || !m_reader(reference, icon.get()))) icon.reset();
  if (icon != nullptr) icon->id = kIconPatternId | static_cast<uint32_t>(reference);
  m_icons[reference] = icon;
  return icon;
}

void kxCHolderAttributes::Apply(const kxCObjectHolder& holder, kxRenderObject_t* o) {
  if (o == nullptr) return;
  // The shield symbols (interstate, state, federal, two text shields) are
  // drawn by the shield text styles in that order.
  const int32_t shield = holder.ShieldStyle();
  if (shield >= 0 && shield <= kLastShieldTextStyle - kFirstShieldTextStyle) {
    o->textStyle = kFirstShieldTextStyle + shield;
    if (!o->name.empty()) {
      // The road's class picks the rule; maps carry no table of them, so
      // the prefix rule cuts the text.
      std::vector<char> text(o->name.begin(), o->name.end());
      text.push_back('\0');
      const int32_t roadClass = holder.object != nullptr ? holder.object->type : -1;
      kxShieldLabelText(nullptr, roadClass, text.data());
      o->name.assign(text.data());
      if (o->name.size() > kShieldText) o->name.resize(kShieldText);
    }
  }
  if (o->objectClass != 11) return;
  const int32_t reference = holder.IconReference();
  if (reference < 0) return;
  if (std::shared_ptr<const kxPattern_t> icon = Icon(reference)) {
    o->displayType = kPatternDisplayType;
    o->pattern = std::move(icon);
  }
}
