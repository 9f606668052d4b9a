// The toolbar's items: the record they come in, the strip's areas, and the
// placement rules (reserved spans of the status areas, no overlaps, x order).
#include <ce/bytes.h>

#include <algorithm>

#include "toolbar_internal.h"

namespace quickbar {

Item ParseItemRecord(const uint8_t* r) {
  Item item;
  item.id = ce::get_le16(r);
  item.x = ce::get_le16(r + 2);
  item.width = ce::get_le16(r + 4);
  item.content = r[6];
  item.style = ce::get_le32(r + 8);
  item.notifyWindow = ce::get_le32(r + kNotifyWindowOffset);
  item.notifyMessage = ce::get_le32(r + kNotifyMessageOffset);
  if (item.content & 2) {
    const uint8_t* block = r + kTextBlockOffset;
    const uint32_t runs = block[0];
    uint32_t p = 1;
    for (uint32_t i = 0; i < runs; ++i) {
      // A run must lie inside the block: a length running past it would
      // read the icon pixels as text.
      if (p + 3 > kTextBlockSize) break;
      const uint32_t length = block[p + 2];
      if (p + 3 + 2 * length > kTextBlockSize) break;
      TextRun run;
      run.face = block[p];
      run.style = block[p + 1];
      const uint32_t kept = std::min(length, kRunChars);
      for (uint32_t c = 0; c < kept; ++c)
        run.text.push_back(static_cast<char16_t>(ce::get_le16(block + p + 3 + 2 * c)));
      item.runs.push_back(std::move(run));
      p += 2 * length + 4;
    }
  }
  if (item.content & 1) {
    item.icon = std::make_shared<std::vector<uint16_t>>(256);
    for (uint32_t i = 0; i < 256; ++i) (*item.icon)[i] = ce::get_le16(r + kIconOffset + 2 * i);
  }
  return item;
}

void WriteItemRecord(const Item& item, uint8_t* r) {
  ce::put_le16(r, item.id);
  ce::put_le16(r + 2, item.x);
  ce::put_le16(r + 4, item.width);
  r[6] = item.content;
  ce::put_le32(r + 8, item.style);
  ce::put_le32(r + kNotifyWindowOffset, item.notifyWindow);
  ce::put_le32(r + kNotifyMessageOffset, item.notifyMessage);
  if (item.content & 2) {
    uint8_t* block = r + kTextBlockOffset;
    const uint8_t n = static_cast<uint8_t>(item.runs.size());
    block[0] = n;
    uint32_t p = 1;
    for (const TextRun& run : item.runs) {
      const uint32_t length = static_cast<uint32_t>(run.text.size());
      // As read: the characters inside the block, the separator may fall past it.
      if (p + 3 + 2 * length > kTextBlockSize) break;
      block[p] = run.face;
      block[p + 1] = run.style;
      block[p + 2] = static_cast<uint8_t>(length);
      for (uint32_t c = 0; c < length; ++c)
        ce::put_le16(block + p + 3 + 2 * c, static_cast<uint16_t>(run.text[c]));
      if (p + 3 + 2 * length < kTextBlockSize) block[p + 3 + 2 * length] = n;
      p += 2 * length + 4;
    }
  }
  if ((item.content & 1) && item.icon)
    for (uint32_t i = 0; i < 256; ++i) ce::put_le16(r + kIconOffset + 2 * i, (*item.icon)[i]);
}

Geometry MakeGeometry(int32_t w) {
  Geometry g;
  const int32_t h = kToolbarHeight;
  g.client = {0, 0, w, h};
  const int32_t cx = w / 2, cy = h / 2;
  g.battery = {4, 4, 33, 19};
  g.clock = {cx - 30, cy - 5, cx + 30, cy + 5};
  g.pcLink = {w - 53, 3, w - 37, 19};
  g.signal = {w - 32, 2, w - 3, 31};
  return g;
}

namespace {

bool Overlaps(int32_t x, int32_t w, int32_t a, int32_t b) { return a < x + w && x < a + b; }

}  // namespace

bool ItemList::Fits(const Geometry& g, uint32_t areas, int32_t x, int32_t w) const {
  if (w <= 0 || x < g.client.left || x + w > g.client.right) return false;
  if ((areas & kAreaBattery) && x < g.battery.right) return false;
  if ((areas & kAreaClock) &&
      Overlaps(x, w, g.clockSpanLeft(), g.clockSpanRight() - g.clockSpanLeft()))
    return false;
  if ((areas & kAreaPcLink) && Overlaps(x, w, g.pcLink.left, g.signal.left - g.pcLink.left))
    return false;
  if ((areas & kAreaSignal) && x + w > g.signal.left) return false;
  for (const Item& it : items)
    if (it.end() > x) return x + w <= it.x;
  return true;
}

uint16_t ItemList::Add(const Geometry& g, uint32_t areas, const Item& item) {
  if (!Fits(g, areas, item.x, item.width)) return 0;
  auto at = items.begin();
  while (at != items.end() && at->end() <= item.x) ++at;
  items.insert(at, item);
  return item.id;
}

uint16_t ItemList::Update(const Item& item) {
  for (Item& it : items) {
    if (it.id != item.id) continue;
    if (item.content == 2) it = item;
    return item.id;
  }
  return 0;
}

bool ItemList::Remove(uint16_t id) {
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (it->id == id) {
      items.erase(it);
      return true;
    }
  }
  return false;
}

void ItemList::DropReserved(const Geometry& g, uint32_t areas) {
  const int32_t a = g.clockSpanLeft(), b = g.clockSpanRight();
  items.remove_if([&](const Item& it) {
    if (areas & kAreaBattery) {
      if (it.x < g.battery.right) return true;
    }
    if ((areas & kAreaSignal) && it.end() > g.signal.left) return true;
    if ((areas & kAreaPcLink) &&
        Overlaps(it.x, it.width, g.pcLink.left, g.signal.left - g.pcLink.left))
      return true;
    return (areas & kAreaClock) && Overlaps(it.x, it.width, a, b - a);
  });
}

std::vector<std::pair<uint16_t, uint16_t>> ItemList::FreeSpans(const Geometry& g,
                                                               uint32_t areas) const {
  std::vector<std::pair<uint16_t, uint16_t>> spans;
  auto emit = [&](int32_t x, int32_t w) {
    if (w > 0) spans.emplace_back(static_cast<uint16_t>(x), static_cast<uint16_t>(w));
  };
  int32_t c = (areas & kAreaBattery) ? g.battery.right : g.client.left;
  const int32_t a = g.clockSpanLeft(), b = g.clockSpanRight(), d = g.client.right;
  const bool clock = areas & kAreaClock;
  // A gap that touches the clock span is cut around it: the split only when
  // c < a and b < x would report the clock span itself as free once the
  // strip is filled up to it (c = a) or from it (x = b).
  for (const Item& it : items) {
    if (it.x > c) {
      if (clock && c <= a && b <= it.x) {
        emit(c, a - c);
        emit(b, it.x - b);
      } else {
        emit(c, it.x - c);
      }
    }
    c = it.end();
  }
  if (clock && c <= a) {
    emit(c, a - c);
    c = b;
  }
  if (areas & kAreaPcLink) {
    emit(c, g.pcLink.left - c);
    c = g.signal.left;
  }
  emit(c, ((areas & kAreaSignal) ? g.signal.left : d) - c);
  return spans;
}

const Item* ItemList::At(int32_t x) const {
  for (const Item& it : items)
    if (it.x <= x && x < it.end()) return &it;
  return nullptr;
}

const Item* ItemList::Find(uint16_t id) const {
  for (const Item& it : items)
    if (it.id == id) return &it;
  return nullptr;
}

}  // namespace quickbar
