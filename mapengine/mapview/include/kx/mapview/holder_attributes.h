// What a layer pass's object holder adds to a drawn object beyond its shape
// and style: the road shield its name facet names gives the label its shield
// text style and the shield's text, and the map icon its name facet names
// replaces a point's symbol. Icons are read once per reference and kept.
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "kx/mapview/renderer.h"

class kxCObjectHolder;

// The shield text styles of the style table.
inline constexpr int32_t kFirstShieldTextStyle = 5;
inline constexpr int32_t kLastShieldTextStyle = 9;

// Reads the icon of a reference (map index << 16 | icon) as a pattern: its
// colour and mask planes, size and depth; false when it cannot be read.
using kxIconReader = bool (*)(int32_t reference, kxPattern_t* out);
// The map's own icon file (kxReadIcon).
bool kxReadMapIcon(int32_t reference, kxPattern_t* out);

class kxCHolderAttributes {
 public:
  explicit kxCHolderAttributes(kxIconReader reader = &kxReadMapIcon) : m_reader(reader) {}

  // A shield symbol (0 to 4) makes the object's text style the shield text
  // style of that symbol, its name cut to what the shield holds; a point whose icon
  // reference reads becomes a pattern symbol (display type 35) of that icon.
  void Apply(const kxCObjectHolder& holder, kxRenderObject_t* object);
  // References read so far, those that failed included.
  size_t IconsRead() const { return m_icons.size(); }

 private:
  std::shared_ptr<const kxPattern_t> Icon(int32_t reference);
  kxIconReader m_reader;
  std::map<int32_t, std::shared_ptr<const kxPattern_t>> m_icons;
};
