/*
 * Keeps the windows in one vector and their stacking in a separate list of handles, z_, front
 * first. Changes to order, place or visibility end in expose(), which works out from z_ who now
 * shows in an area and queues it until take_paints() collects it. Each handle in z_ must have its
 * entry in windows_, as lookups through z_ are used without a null check. So a window is added to
 * windows_ before z_ and leaves both in destroy().
 */
#include "window_table.h"

#include <algorithm>

namespace ce::hostlink {

namespace {

std::vector<Box> subtract_all(const std::vector<Box>& region, const Box& b) {
  Region r;
  for (const Box& x : region) r.add(x);
  r.subtract(b);
  return r.rects();
}

}  // namespace

// The pointer leads into windows_ and is good only until a window is added or erased.
TopWindow* WindowTable::get(uint32_t hwnd) {
  for (auto& w : windows_)
    if (w.hwnd == hwnd) return &w;
  return nullptr;
}

const TopWindow* WindowTable::find(uint32_t hwnd) const {
  for (const auto& w : windows_)
    if (w.hwnd == hwnd) return &w;
  return nullptr;
}

const TopWindow* WindowTable::find(const std::u16string& cls, const std::u16string& title) const {
  // Hidden windows match too, and with both strings empty the front window is returned.
  for (uint32_t h : z_) {
    const TopWindow* w = find(h);
    if ((cls.empty() || w->cls == cls) && (title.empty() || w->title == title)) return w;
  }
  return nullptr;
}

// Top-most windows stay in front of all others.
void WindowTable::place_front(uint32_t hwnd) {
  // Taking the handle out first lets this serve new and existing windows alike. With T top-most
  // and z_ as T, A, B, placing B gives T, B, A.
  z_.erase(std::remove(z_.begin(), z_.end(), hwnd), z_.end());
  const bool top = find(hwnd)->topmost;
  auto it = z_.begin();
  if (!top)
    while (it != z_.end() && find(*it)->topmost) ++it;
  z_.insert(it, hwnd);
}

uint32_t WindowTable::create(TopWindow w) {
  // Handles stay even: callers pass hwnd | 1 to mean "with owned windows".
  // A program's own handle (from its range) is kept when free.
  if (w.hwnd && (w.hwnd & 1u) == 0 && !find(w.hwnd)) {
    windows_.push_back(std::move(w));
    const uint32_t h = windows_.back().hwnd;
    place_front(h);
    if (windows_.back().visible) expose(windows_.back().box);
    return h;
  }
  // Steps of 2 keep handles even, the wrap avoids 0, and handles still in use are passed over.
  do {
    w.hwnd = next_;
    next_ += 2;
    if (next_ == 0) next_ = 0x00800000u;
  } while (find(w.hwnd));
  windows_.push_back(std::move(w));
  const uint32_t h = windows_.back().hwnd;
  place_front(h);
  if (windows_.back().visible) expose(windows_.back().box);
  return h;
}

bool WindowTable::destroy(uint32_t hwnd) {
  TopWindow* w = get(hwnd);
  if (!w) return false;
  // Copied now, because erasing from windows_ leaves w pointing at something else.
  const Box box = w->box;
  const bool visible = w->visible;
  // Owned windows outlive their owner; clearing the link keeps them from attaching to a later
  // window that gets the same handle.
  for (auto& o : windows_)
    if (o.owner == hwnd) o.owner = 0;
  windows_.erase(windows_.begin() + (w - windows_.data()));
  z_.erase(std::remove(z_.begin(), z_.end(), hwnd), z_.end());
  paints_.erase(std::remove_if(paints_.begin(), paints_.end(),
                               [&](const auto& p) { return p.first == hwnd; }),
                paints_.end());
  std::erase(activated_, hwnd);
  // Must follow the removal from z_, or the area would still count as covered.
  if (visible) expose(box);
  return true;
}

bool WindowTable::show(uint32_t hwnd, bool visible) {
  TopWindow* w = get(hwnd);
  if (!w) return false;
  // Showing the window again does not bring the foreground back; that takes a new raise().
  if (!visible) std::erase(activated_, hwnd);
  if (w->visible == visible) return true;
  w->visible = visible;
  // Serves both ways: a shown window gets its own visible part, a hidden one has none and the area
  // falls to those beneath.
  expose(w->box);
  return true;
}

bool WindowTable::move(uint32_t hwnd, const Box& box) {
  TopWindow* w = get(hwnd);
  if (!w) return false;
  const Box old = w->box;
  w->box = box;
  if (w->visible) {
    // Boxes may overlap: a move from x 0..100 to 50..150 queues 50..100 and then 50..150 for an
    // uncovered window.
    expose(old);
    expose(box);
  }
  return true;
}

bool WindowTable::raise(uint32_t hwnd, bool withOwned) {
  if (!get(hwnd)) return false;
  // Collected first, as bring_to_top() rewrites z_. Walking from the back keeps the owned windows'
  // order: with O1 and O2 owned by W, z_ of A, O1, O2, W becomes O1, O2, W, A.
  std::vector<uint32_t> order{hwnd};
  if (withOwned)
    for (auto it = z_.rbegin(); it != z_.rend(); ++it)
      if (find(*it)->owner == hwnd) order.push_back(*it);
  for (uint32_t h : order) bring_to_top(h);
  // Erased before being added, so a handle appears once, at its latest activation.
  std::erase(activated_, hwnd);
  activated_.push_back(hwnd);
  return true;
}

bool WindowTable::bring_to_top(uint32_t hwnd) {
  if (!get(hwnd)) return false;
  const std::vector<Box> before = visible_region(hwnd);
  place_front(hwnd);
  std::vector<Box> gained = visible_region(hwnd);
  // Only what was covered before is repainted: if the top 40 of 100 rows were hidden, just those
  // 40 are queued.
  for (const Box& b : before) gained = subtract_all(gained, b);
  for (const Box& g : gained) expose(g);
  return true;
}

uint32_t WindowTable::foreground() const {
  for (auto it = activated_.rbegin(); it != activated_.rend(); ++it)
    if (const TopWindow* w = find(*it); w && w->visible) return *it;
  return 0;
}

std::vector<Box> WindowTable::visible_region(uint32_t hwnd) const {
  const TopWindow* w = find(hwnd);
  if (!w || !w->visible) return {};
  std::vector<Box> region{w->box};
  for (uint32_t h : z_) {
    if (h == hwnd) break;
    const TopWindow* above = find(h);
    if (above->visible) region = subtract_all(std::move(region), above->box);
  }
  return region;
}

uint32_t WindowTable::at(int32_t x, int32_t y) const {
  for (uint32_t h : z_) {
    const TopWindow* w = find(h);
    // Right and bottom edges are outside: a box from 0 to 240 takes x 0 to 239.
    if (w->visible && x >= w->box.left && x < w->box.right && y >= w->box.top && y < w->box.bottom)
      return h;
  }
  return 0;
}

void WindowTable::expose(const Box& area) {
  for (uint32_t h : z_) {
    for (const Box& v : visible_region(h)) {
      const Box i = v.intersect(area);
      if (i.empty()) continue;
      auto it =
          std::find_if(paints_.begin(), paints_.end(), [&](const auto& p) { return p.first == h; });
      if (it == paints_.end()) {
        paints_.push_back({h, {}});
        it = paints_.end() - 1;
      }
      it->second.push_back(i);
    }
  }
}

std::vector<Box> WindowTable::take_paints(uint32_t hwnd) {
  for (auto it = paints_.begin(); it != paints_.end(); ++it) {
    if (it->first != hwnd) continue;
    std::vector<Box> out = std::move(it->second);
    // The entry goes with its boxes, so a second call returns nothing until more is exposed.
    paints_.erase(it);
    return out;
  }
  return {};
}

size_t WindowTable::release_slot(int slot) {
  // Handles are gathered first because destroy() erases from windows_, which would break the loop
  // over it.
  std::vector<uint32_t> gone;
  for (const auto& w : windows_)
    if (w.slot == slot) gone.push_back(w.hwnd);
  for (uint32_t h : gone) destroy(h);
  return gone.size();
}

std::vector<uint32_t> WindowTable::awaiting_paint() const {
  std::vector<uint32_t> out;
  for (const auto& [h, boxes] : paints_)
    if (!boxes.empty()) out.push_back(h);
  return out;
}

bool WindowTable::set_title(uint32_t hwnd, const std::u16string& title) {
  TopWindow* w = get(hwnd);
  if (!w) return false;
  w->title = title;
  return true;
}

}  // namespace ce::hostlink
