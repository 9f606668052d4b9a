// DCs, brushes, bitmaps and DIB sections, fills and blits. Every write goes
// through Target, which clips to the DC's region and to its surface, so no
// call reaches outside the frame buffer or a bitmap whatever its arguments.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "ce/error.h"
#include "ce/screenhost.h"
#include "ce/gdijournal.h"
#include "gdi_internal.h"
#include "user_internal.h"

namespace ce::gdi {

struct Dc {
  bool memory = false;
  HWND window = nullptr;
  HWND journal_window = nullptr;  // a memory DC's: the window it is the buffer of
  bool has_limit = false;
  Region limit;  // BeginPaint's update region, screen coordinates
  // Cached clip of a window DC and the layout it was made for.
  uint64_t generation = 0;
  int32_t origin_x = 0, origin_y = 0;
  Region clip;
  std::shared_ptr<Object> brush, bitmap, font, pen;
  // The font selected before the current one, kept so that selecting it
  // back (a label's paint puts its font in and the DC's back) swaps the two
  // and counts no reference: a count waits for every pending store.
  std::shared_ptr<Object> font_before;
  COLORREF text = 0, back = 0xFFFFFF;
  int mode = OPAQUE;
};

namespace {

struct Table {
  std::mutex m;
  std::map<uintptr_t, std::unique_ptr<Dc>> dcs;
  std::map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = 0x20000;
  uintptr_t default_bitmap = 0;  // what a memory DC holds before its first bitmap
};

Table& table() {
  static Table* t = new Table;  // outlives static destructors of callers
  return *t;
}

std::shared_ptr<Object> make_brush(COLORREF c, bool null = false) {
  auto o = std::make_shared<Object>();
  o->kind = Kind::kBrush;
  o->colour = c;
  o->null = null;
  return o;
}

HGDIOBJ add_object(Table& t, std::shared_ptr<Object> o) {
  uintptr_t h = (t.next += 4);
  if (!o->handle) o->handle = h;
  t.objects[h] = std::move(o);
  return reinterpret_cast<HGDIOBJ>(h);
}

std::shared_ptr<Object> find_object(Table& t, HGDIOBJ h) {
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

// System colour index + 1 as a class background, as window classes give it.
std::shared_ptr<Object> brush_of(Table& t, HBRUSH b) {
  uintptr_t v = reinterpret_cast<uintptr_t>(b);
  if (v > 0 && v <= 31) return make_brush(GetSysColor(int(v - 1)));
  return find_object(t, b);
}

uint32_t from_565(uint16_t p) {
  uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// The blue, green and red bytes of a 24- or 32-bit pixel as 0x00RRGGBB.
uint32_t from_bgr(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;  // byteorder-ok: pixel bytes
}

uint16_t to_565(uint32_t rgb) {
  return rgb_to_565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

HDC new_dc(std::unique_ptr<Dc> dc) {
  auto& t = table();
  std::lock_guard lk(t.m);
  uintptr_t h = (t.next += 4);
  t.dcs[h] = std::move(dc);
  return reinterpret_cast<HDC>(h);
}

}  // namespace

HGDIOBJ register_object(std::shared_ptr<Object> object) {
  auto& t = table();
  std::lock_guard lk(t.m);
  return add_object(t, std::move(object));
}

uint32_t Target::get(int32_t x, int32_t y) const {
  const uint8_t* row = top_row + intptr_t(y) * stride;
  switch (bpp) {
    case 16: {
      uint16_t p;
      std::memcpy(&p, row + x * 2, 2);
      return from_565(p);
    }
    case 24: return from_bgr(row + x * 3);
    default: {
      uint32_t p;
      std::memcpy(&p, row + x * 4, 4);
      return p & 0xFFFFFF;
    }
  }
}

void Target::put(int32_t x, int32_t y, uint32_t rgb) {
  uint8_t* row = top_row + intptr_t(y) * stride;
  switch (bpp) {
    case 16: {
      uint16_t p = to_565(rgb);
      std::memcpy(row + x * 2, &p, 2);
      break;
    }
    case 24:
      row[x * 3] = uint8_t(rgb);
      row[x * 3 + 1] = uint8_t(rgb >> 8);
      row[x * 3 + 2] = uint8_t(rgb >> 16);
      break;
    default: std::memcpy(row + x * 4, &rgb, 4); break;
  }
}

void Target::fill(const ScreenRect& r, uint32_t rgb) {
  for (const auto& c : clip.rects()) {
    ScreenRect i = c.intersect(r);
    if (i.empty()) continue;
    if (bpp == 16) {
      uint16_t p = to_565(rgb);
      for (int32_t y = i.top; y < i.bottom; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(top_row + intptr_t(y) * stride);
        std::fill(row + i.left, row + i.right, p);
      }
    } else {
      for (int32_t y = i.top; y < i.bottom; ++y)
        for (int32_t x = i.left; x < i.right; ++x) put(x, y, rgb);
    }
    touched(i);
  }
}

void Target::blend(int32_t x, int32_t y, uint32_t rgb, uint32_t a) {
  if (a == 0 || !clip.contains(x, y)) return;
  if (a >= 255) {
    put(x, y, rgb);
    return;
  }
  uint32_t b = get(x, y), out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t f = (rgb >> shift) & 0xFF, g = (b >> shift) & 0xFF;
    out |= ((f * a + g * (255 - a) + 127) / 255) << shift;
  }
  put(x, y, out);
}

void Target::blend_mask(const ScreenRect& box, const uint8_t* mask, int32_t mask_stride,
                        int32_t mask_x, int32_t mask_y, uint32_t rgb) {
  for (int32_t y = box.top; y < box.bottom; ++y)
    for (int32_t x = box.left; x < box.right; ++x)
      blend(x, y, rgb, mask[size_t(y - mask_y) * mask_stride + (x - mask_x)]);
}

void Target::blend_spans(const ScreenRect& box, const Span* spans, size_t count, int32_t ox,
                         int32_t oy, uint32_t rgb, bool whole) {
  const uint16_t solid = to_565(rgb);
  if (whole) {
    // The whole glyph is inside: no cutting per span.
    draw_spans_whole(top_row + intptr_t(oy) * stride + intptr_t(ox) * 2, stride, spans, count,
                     solid);
    return;
  }
  const uint32_t fore = spread_565(solid);
  for (size_t i = 0; i < count; ++i) {
    const Span& sp = spans[i];
    int32_t y = oy + sp.y;
    if (y < box.top || y >= box.bottom) continue;
    int32_t x0 = std::max(box.left, ox + sp.x), x1 = std::min(box.right, ox + sp.x + sp.len);
    if (x0 >= x1) continue;
    auto* row = reinterpret_cast<uint16_t*>(top_row + intptr_t(y) * stride);
    if (sp.weight == 32) {
      std::fill(row + x0, row + x1, solid);
      continue;
    }
    uint16_t* p = row + x0;
    const uint32_t back = spread_565(*p);
    const uint32_t mixed = ((fore * sp.weight + back * (32 - sp.weight)) >> 5) & 0x07E0F81Fu;
    *p = uint16_t(mixed | mixed >> 16);
  }
}

namespace {

// Out of line for the same reason as text.cpp's scratch().
__attribute__((noinline)) std::vector<Region>& spare_clips() {
  thread_local std::vector<Region> spares;
  return spares;
}

}  // namespace

Target::Target() {
  auto& spares = spare_clips();
  if (!spares.empty()) {
    clip = std::move(spares.back());
    spares.pop_back();
  }
}

Target::~Target() {
  clip.clear();
  auto& spares = spare_clips();
  if (spares.size() < 8) spares.push_back(std::move(clip));
}

void Target::touched(const ScreenRect& r) {
  if (screen) screen_host().frame_buffer().damage(r);
}

namespace {

// Counts the DCs ever deleted (changed under the table's lock). Handles are
// never reused, so a thread's last look-up stays right until a DC goes.
std::atomic<uint64_t> g_dcs_gone{0};

void erase_dc(Table& t, std::map<uintptr_t, std::unique_ptr<Dc>>::iterator it) {  // under t.m
  g_dcs_gone.fetch_add(1, std::memory_order_release);
  t.dcs.erase(it);
}

Dc* find_dc_locked(Table& t, HDC h) {
  auto it = t.dcs.find(reinterpret_cast<uintptr_t>(h));
  return it == t.dcs.end() ? nullptr : it->second.get();
}

struct LastDc {
  HDC handle = nullptr;
  Dc* dc = nullptr;
  uint64_t gone = 0;
};

}  // namespace

Dc* find_dc(HDC h) {
  // A control draws through one DC call after call: the thread's last
  // look-up answers without the table's lock while no DC was deleted since.
  thread_local LastDc last;
  if (last.dc && last.handle == h && last.gone == g_dcs_gone.load(std::memory_order_acquire))
    return last.dc;
  auto& t = table();
  std::lock_guard lk(t.m);
  Dc* dc = find_dc_locked(t, h);
  if (dc) last = LastDc{h, dc, g_dcs_gone.load(std::memory_order_relaxed)};
  return dc;
}

bool open_target(HDC h, Target* out) { return open_target(find_dc(h), out); }

bool open_target(Dc* dc, Target* out) {
  if (!dc) return false;
  if (dc->memory) {
    const Object* bm = dc->bitmap.get();
    if (!bm) return false;
    out->top_row = bm->top_row;
    out->width = bm->width;
    out->height = bm->height;
    out->bpp = bm->bpp;
    out->stride = bm->stride;
    out->origin_x = out->origin_y = 0;
    out->clip.clear();
    out->clip.add(ScreenRect{0, 0, bm->width, bm->height});
    out->screen = false;
    return true;
  }
  uint64_t gen = user::layout_generation();
  if (gen != dc->generation) {
    if (!user::window_clip(dc->window, &dc->origin_x, &dc->origin_y, &dc->clip)) {
      dc->clip.clear();  // the window is gone: nothing more is drawn
    }
    if (dc->has_limit) dc->clip.intersect(dc->limit);
    dc->generation = gen;
  }
  FrameBuffer& fb = screen_host().frame_buffer();
  out->lock = std::unique_lock(fb.lock());
  out->top_row = reinterpret_cast<uint8_t*>(fb.pixels());
  out->width = fb.width();
  out->height = fb.height();
  out->bpp = 16;
  out->stride = fb.width() * 2;
  out->origin_x = dc->origin_x;
  out->origin_y = dc->origin_y;
  out->clip = dc->clip;
  out->clip.intersect(ScreenRect{0, 0, fb.width(), fb.height()});
  out->screen = true;
  return true;
}

std::shared_ptr<Object> selected(HDC h, Kind kind) {
  Dc* dc = find_dc(h);
  if (!dc) return nullptr;
  switch (kind) {
    case Kind::kBrush: return dc->brush;
    case Kind::kBitmap: return dc->bitmap;
    case Kind::kFont: return dc->font;
    case Kind::kPen: return dc->pen;
  }
  return nullptr;
}

void bind_journal_window(HDC h, HWND window) {
  if (Dc* dc = find_dc(h); dc && dc->memory) dc->journal_window = window;
}

HWND journal_window(const Dc* dc) {
  if (!dc) return nullptr;
  return dc->memory ? dc->journal_window : dc->window;
}

bool text_state(HDC h, TextState* out) {
  Dc* dc = find_dc(h);
  if (!dc) return false;
  out->dc = dc;
  out->font = dc->font.get();
  out->text = dc->text;
  out->back = dc->back;
  out->mode = dc->mode;
  return true;
}

COLORREF text_colour(HDC h) {
  Dc* dc = find_dc(h);
  return dc ? dc->text : 0;
}

COLORREF back_colour(HDC h) {
  Dc* dc = find_dc(h);
  return dc ? dc->back : 0xFFFFFF;
}

int back_mode(HDC h) {
  Dc* dc = find_dc(h);
  return dc ? dc->mode : OPAQUE;
}

}  // namespace ce::gdi

namespace ce::user {

HDC make_window_dc(HWND window, const Region* limit) {
  auto dc = std::make_unique<gdi::Dc>();
  dc->window = window;
  if (limit) {
    dc->has_limit = true;
    dc->limit = *limit;
  }
  dc->brush = gdi::find_object(gdi::table(), GetStockObject(WHITE_BRUSH));
  return gdi::new_dc(std::move(dc));
}

void release_window_dc(HDC h) {
  auto& t = gdi::table();
  std::lock_guard lk(t.m);
  auto it = t.dcs.find(reinterpret_cast<uintptr_t>(h));
  if (it != t.dcs.end() && !it->second->memory) erase_dc(t, it);
}

void fill_background(HDC dc, const RECT& r, HBRUSH brush) { FillRect(dc, &r, brush); }

}  // namespace ce::user

using namespace ce::gdi;

HGDIOBJ GetStockObject(int index) {
  static HGDIOBJ stock[SYSTEM_FONT + 1] = {};
  auto& t = table();
  std::lock_guard lk(t.m);
  if (index < 0 || index > SYSTEM_FONT) return nullptr;
  if (!stock[index]) {
    std::shared_ptr<Object> o;
    switch (index) {
      case WHITE_BRUSH: o = make_brush(RGB(255, 255, 255)); break;
      case LTGRAY_BRUSH: o = make_brush(RGB(192, 192, 192)); break;
      case GRAY_BRUSH: o = make_brush(RGB(128, 128, 128)); break;
      case DKGRAY_BRUSH: o = make_brush(RGB(64, 64, 64)); break;
      case BLACK_BRUSH: o = make_brush(RGB(0, 0, 0)); break;
      case NULL_BRUSH: o = make_brush(0, true); break;
      case WHITE_PEN:
      case BLACK_PEN:
      case NULL_PEN:
        o = make_brush(index == WHITE_PEN ? RGB(255, 255, 255) : 0, index == NULL_PEN);
        o->kind = Kind::kPen;
        break;
      case SYSTEM_FONT:
        o = make_system_font();
        if (!o) return nullptr;
        break;
      default: return nullptr;
    }
    o->stock = true;
    stock[index] = add_object(t, o);
  }
  return stock[index];
}

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    default: return RGB(0, 0, 0);
  }
}

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  if (!rect) return FALSE;
  Target tg;
  if (!open_target(dc, &tg)) return FALSE;
  const uint32_t light = 0xFFFFFF, face = 0xDFDFDF, shadow = 0x808080, dark = 0x000000;
  RECT r = *rect;
  auto pair = [&](bool raised, bool outer) {
    // Raised: top and left lighter; sunken the reverse.
    const uint32_t topLeft = raised ? (outer ? face : light) : (outer ? shadow : dark);
    const uint32_t bottomRight = raised ? (outer ? dark : shadow) : (outer ? light : face);
    auto fill = [&](LONG l, LONG t, LONG rr, LONG b, uint32_t c) {
      if (l < rr && t < b) tg.fill(ce::ScreenRect{l, t, rr, b}.offset(tg.origin_x, tg.origin_y), c);
    };
    if (flags & BF_LEFT) fill(r.left, r.top, r.left + 1, r.bottom, topLeft);
    if (flags & BF_TOP) fill(r.left, r.top, r.right, r.top + 1, topLeft);
    if (flags & BF_RIGHT) fill(r.right - 1, r.top, r.right, r.bottom, bottomRight);
    if (flags & BF_BOTTOM) fill(r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) pair((edge & BDR_RAISEDOUTER) != 0, true);
  if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) pair((edge & BDR_RAISEDINNER) != 0, false);
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

HBRUSH GetSysColorBrush(int index) {
  return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto& t = table();
  std::lock_guard lk(t.m);
  return static_cast<HBRUSH>(add_object(t, make_brush(colour & 0xFFFFFF)));
}

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<Dc>();
  dc->memory = true;
  dc->brush = find_object(table(), GetStockObject(WHITE_BRUSH));
  return new_dc(std::move(dc));
}

BOOL DeleteDC(HDC h) {
  auto& t = table();
  std::lock_guard lk(t.m);
  auto it = t.dcs.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.dcs.end()) return FALSE;
  erase_dc(t, it);
  return TRUE;
}

namespace {

HBITMAP new_bitmap(int32_t width, int32_t height, int bpp, bool top_down, void** bits) {
  if (width <= 0 || height == 0 || width > 0x8000 || std::abs(height) > 0x8000) return nullptr;
  if (bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  auto o = std::make_shared<Object>();
  o->kind = Kind::kBitmap;
  o->width = width;
  o->height = height;
  o->bpp = bpp;
  int32_t row = ((width * bpp + 31) / 32) * 4;  // DWORD-aligned rows
  o->storage.assign(size_t(row) * height, 0);
  if (top_down) {
    o->stride = row;
    o->top_row = o->storage.data();
  } else {
    o->stride = -row;
    o->top_row = o->storage.data() + size_t(row) * (height - 1);
  }
  if (bits) *bits = o->storage.data();
  auto& t = table();
  std::lock_guard lk(t.m);
  return static_cast<HBITMAP>(add_object(t, o));
}

// The pixel format of a DIB header: bits per pixel (16 means 5-6-5, 15 means
// 5-5-5), 0 when not supported.
int dib_format(const BITMAPINFO* info) {
  const auto& h = info->bmiHeader;
  if (h.biPlanes > 1) return 0;
  if (h.biCompression == BI_RGB) {
    if (h.biBitCount == 16) return 15;
    if (h.biBitCount == 24 || h.biBitCount == 32) return h.biBitCount;
    return 0;
  }
  if (h.biCompression == BI_BITFIELDS && h.biBitCount == 16) {
    DWORD masks[3];
    std::memcpy(masks, info->bmiColors, sizeof masks);
    if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) return 16;
    if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) return 15;
    return 0;
  }
  if (h.biCompression == BI_BITFIELDS && h.biBitCount == 32) return 32;
  return 0;
}

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  int f = dib_format(info);
  // A 5-5-5 section would need conversion on every access; only 5-6-5 is kept.
  if (f == 15) f = 16;
  if (!f) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto& h = info->bmiHeader;
  return new_bitmap(h.biWidth, std::abs(h.biHeight), f, h.biHeight < 0, bits);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return new_bitmap(width, height, 16, true, nullptr);
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  auto& t = table();
  std::shared_ptr<Object> old;  // released after the lock
  // The DC, the object and the old object's handle in one hold of the lock.
  std::lock_guard lk(t.m);
  Dc* dc = find_dc_locked(t, h);
  // The table's own reference: only the DC's slot counts one more.
  const auto found = t.objects.find(reinterpret_cast<uintptr_t>(object));
  if (!dc || found == t.objects.end() || !found->second) return nullptr;
  const std::shared_ptr<Object>& o = found->second;
  std::shared_ptr<Object>* slot = nullptr;
  switch (o->kind) {
    case Kind::kBrush: slot = &dc->brush; break;
    case Kind::kBitmap:
      if (!dc->memory) return nullptr;
      slot = &dc->bitmap;
      break;
    case Kind::kFont: slot = &dc->font; break;
    case Kind::kPen: slot = &dc->pen; break;
  }
  const Object* previous = slot->get();  // held by the DC or old from here on
  if (o->kind != Kind::kFont) {
    old = std::move(*slot);
    *slot = o;
  } else if (dc->font_before == o) {
    std::swap(*slot, dc->font_before);
  } else {
    old = std::move(dc->font_before);
    dc->font_before = std::move(*slot);
    *slot = o;
  }
  if (previous) {
    // The old object's own handle, while the table still holds it there.
    auto it = t.objects.find(previous->handle);
    if (it != t.objects.end() && it->second.get() == previous)
      return reinterpret_cast<HGDIOBJ>(it->first);
    for (auto& [handle, obj] : t.objects)
      if (obj.get() == previous) return reinterpret_cast<HGDIOBJ>(handle);
  }
  if (o->kind == Kind::kBitmap) {
    // The DC's first bitmap has no handle of its own; hand out a stand-in
    // that selecting back clears. One for every DC, as the system's default
    // bitmap: a stand-in made per DC stayed in the table after the DC went,
    // and a program that paints through a fresh memory DC grew for ever.
    if (!t.default_bitmap) {
      auto none = std::make_shared<Object>();
      none->kind = Kind::kBitmap;
      none->stock = true;
      t.default_bitmap = reinterpret_cast<uintptr_t>(add_object(t, none));
    }
    return reinterpret_cast<HGDIOBJ>(t.default_bitmap);
  }
  return nullptr;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  auto& t = table();
  std::lock_guard lk(t.m);
  auto o = find_object(t, object);
  if (!o || o->kind != Kind::kFont || !out || size <= 0) return 0;
  int n = size < int(sizeof(LOGFONTW)) ? size : int(sizeof(LOGFONTW));
  std::memcpy(out, &o->logfont, size_t(n));
  return n;
}

BOOL DeleteObject(HGDIOBJ object) {
  auto& t = table();
  std::lock_guard lk(t.m);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(object));
  if (it == t.objects.end()) return FALSE;
  if (it->second->stock) return TRUE;
  t.objects.erase(it);  // a DC that still holds it keeps its own reference
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  std::shared_ptr<Object> b;
  {
    auto& t = table();
    std::lock_guard lk(t.m);
    b = brush_of(t, brush);
  }
  if (!b || b->kind != Kind::kBrush) return 0;
  Target tg;
  if (!open_target(dc, &tg)) return 0;
  if (b->null) return 1;
  if (ce::text_journal_on()) ce::text_journal_forget(journal_window(find_dc(dc)), rect);
  tg.fill(ce::ScreenRect{rect->left, rect->top, rect->right, rect->bottom}.offset(tg.origin_x,
                                                                                  tg.origin_y),
          to_rgb(b->colour));
  return 1;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  auto& t = table();
  std::lock_guard lk(t.m);
  auto o = make_brush(colour & 0xFFFFFF, style == PS_NULL);
  o->kind = Kind::kPen;
  o->width = width < 1 ? 1 : width;  // a pen's width rides in the size field
  return static_cast<HPEN>(add_object(t, o));
}

BOOL Polygon(HDC h, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  std::shared_ptr<Object> brush = selected(h, Kind::kBrush), pen = selected(h, Kind::kPen);
  Target tg;
  if (!open_target(h, &tg)) return FALSE;
  const int32_t ox = tg.origin_x, oy = tg.origin_y;
  if (brush && !brush->null) {
    int32_t top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; ++i)
      top = std::min<int32_t>(top, points[i].y), bottom = std::max<int32_t>(bottom, points[i].y);
    std::vector<double> xs;
    for (int32_t y = top; y <= bottom; ++y) {
      const double cy = y + 0.5;
      xs.clear();
      for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        if ((cy < a.y) == (cy < b.y)) continue;
        xs.push_back(a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        const int32_t l = int32_t(std::floor(xs[k] + 0.5)),
                      r = int32_t(std::floor(xs[k + 1] + 0.5));
        if (r > l)
          tg.fill(ce::ScreenRect{l + ox, y + oy, r + ox, y + 1 + oy}, to_rgb(brush->colour));
      }
    }
  }
  if (pen && !pen->null) {
    const int32_t w = pen->width < 1 ? 1 : pen->width;
    for (int i = 0; i < count; ++i) {
      const POINT& a = points[i];
      const POINT& b = points[(i + 1) % count];
      const int32_t steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
      for (int32_t s = 0; s <= steps; ++s) {
        const int32_t x = steps ? a.x + (b.x - a.x) * s / steps : a.x;
        const int32_t y = steps ? a.y + (b.y - a.y) * s / steps : a.y;
        tg.fill(
            ce::ScreenRect{x - w / 2 + ox, y - w / 2 + oy, x - w / 2 + w + ox, y - w / 2 + w + oy},
            to_rgb(pen->colour));
      }
    }
  }
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  if (width <= 0 || height <= 0) return TRUE;
  if (rop == BLACKNESS || rop == WHITENESS) {
    Target tg;
    if (!open_target(dst, &tg)) return FALSE;
    tg.fill(ce::ScreenRect{x, y, x + width, y + height}.offset(tg.origin_x, tg.origin_y),
            rop == WHITENESS ? 0xFFFFFF : 0);
    return TRUE;
  }
  if (rop != SRCCOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Source pixels are copied out first: the two DCs may share the frame
  // buffer (and its lock), and the areas may overlap.
  Target st;
  if (!open_target(src, &st)) return FALSE;
  ce::ScreenRect want =
      ce::ScreenRect{sx, sy, sx + width, sy + height}.offset(st.origin_x, st.origin_y);
  ce::ScreenRect have = want.intersect({0, 0, st.width, st.height});
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> present;  // a source pixel outside its DC's clip is not copied
  pixels.resize(size_t(width) * height);
  present.assign(size_t(width) * height, 0);
  for (int32_t yy = have.top; yy < have.bottom; ++yy)
    for (int32_t xx = have.left; xx < have.right; ++xx) {
      if (st.screen && !st.clip.contains(xx, yy)) continue;
      size_t i = size_t(yy - want.top) * width + (xx - want.left);
      pixels[i] = st.get(xx, yy);
      present[i] = 1;
    }
  if (st.lock.owns_lock()) st.lock.unlock();
  Target tg;
  if (!open_target(dst, &tg)) return FALSE;
  ce::ScreenRect to = ce::ScreenRect{x, y, x + width, y + height}.offset(tg.origin_x, tg.origin_y);
  for (const auto& c : tg.clip.rects()) {
    ce::ScreenRect i = c.intersect(to);
    if (i.empty()) continue;
    for (int32_t yy = i.top; yy < i.bottom; ++yy)
      for (int32_t xx = i.left; xx < i.right; ++xx) {
        size_t k = size_t(yy - to.top) * width + (xx - to.left);
        if (present[k]) tg.put(xx, yy, pixels[k]);
      }
    tg.touched(i);
  }
  return TRUE;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sx, int sy,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  if (!bits || !info) return 0;
  int f = dib_format(info);
  const auto& h = info->bmiHeader;
  if (!f || h.biWidth <= 0 || h.biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int32_t iw = h.biWidth, ih = std::abs(h.biHeight);
  const bool top_down = h.biHeight < 0;
  const int32_t bpp = h.biBitCount;
  const int32_t row = ((iw * bpp + 31) / 32) * 4;
  // The lines given are [startScan, startScan + lines), counted from the
  // image's first stored row; only those may be read.
  const int64_t first = startScan, last = int64_t(startScan) + lines;
  auto src_row = [&](int32_t image_y) -> const uint8_t* {
    int64_t stored = top_down ? image_y : int64_t(ih) - 1 - image_y;
    if (stored < first || stored >= last || stored >= ih) return nullptr;
    return static_cast<const uint8_t*>(bits) + size_t(stored - first) * row;
  };
  Target tg;
  if (!open_target(dc, &tg)) return 0;
  // Source rectangle in image coordinates (top-down), y measured as the
  // bottom-up convention asks for bottom-up images.
  int32_t top = top_down ? sy : ih - sy - int32_t(height);
  ce::ScreenRect to = ce::ScreenRect{x, y, x + int32_t(width), y + int32_t(height)}.offset(
      tg.origin_x, tg.origin_y);
  for (const auto& c : tg.clip.rects()) {
    ce::ScreenRect i = c.intersect(to);
    if (i.empty()) continue;
    bool any = false;
    // Whole screen rows from consecutive stored rows of the same width: one
    // copy for the lot (a full-width window image).
    if (f == 16 && tg.bpp == 16 && top_down && to.left == 0 && sx == 0 && iw == tg.width &&
        row == tg.stride && i.left == 0 && i.right == tg.width) {
      int32_t y0 = i.top, y1 = i.bottom;
      int32_t iy0 = top + (y0 - to.top);
      if (iy0 < 0) y0 -= iy0, iy0 = 0;
      if (iy0 + (y1 - y0) > ih) y1 = y0 + (ih - iy0);
      if (y0 < y1 && src_row(iy0) && src_row(iy0 + (y1 - y0) - 1)) {
        std::memcpy(tg.top_row + intptr_t(y0) * tg.stride, src_row(iy0),
                    size_t(y1 - y0) * size_t(row));
        tg.touched({i.left, y0, i.right, y1});
        continue;
      }
    }
    for (int32_t yy = i.top; yy < i.bottom; ++yy) {
      int32_t iy = top + (yy - to.top);
      if (iy < 0 || iy >= ih) continue;
      const uint8_t* r = src_row(iy);
      if (!r) continue;
      int32_t x0 = std::max(i.left, to.left + (0 - sx));
      int32_t x1 = std::min(i.right, to.left + (iw - sx));
      if (x0 >= x1) continue;
      any = true;
      if (f == 16 && tg.bpp == 16) {  // the common case: rows of the screen's own format
        std::memcpy(tg.top_row + intptr_t(yy) * tg.stride + x0 * 2, r + (sx + (x0 - to.left)) * 2,
                    size_t(x1 - x0) * 2);
        continue;
      }
      for (int32_t xx = x0; xx < x1; ++xx) {
        int32_t ix = sx + (xx - to.left);
        uint32_t rgb;
        if (f == 16 || f == 15) {
          uint16_t p;
          std::memcpy(&p, r + ix * 2, 2);
          if (f == 15) {
            uint32_t r5 = (p >> 10) & 31, g5 = (p >> 5) & 31, b5 = p & 31;
            rgb = (((r5 << 3) | (r5 >> 2)) << 16) | (((g5 << 3) | (g5 >> 2)) << 8) |
                  ((b5 << 3) | (b5 >> 2));
          } else {
            rgb = from_565(p);
          }
        } else {
          const uint8_t* p = r + ix * (bpp / 8);
          rgb = from_bgr(p);
        }
        tg.put(xx, yy, rgb);
      }
    }
    if (any) tg.touched(i);
  }
  return int(lines);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  Target tg;
  if (!open_target(dc, &tg)) return CLR_INVALID;
  int32_t px = x + tg.origin_x, py = y + tg.origin_y;
  if (!tg.clip.contains(px, py)) return CLR_INVALID;
  tg.put(px, py, to_rgb(colour));
  tg.touched({px, py, px + 1, py + 1});
  uint32_t got = tg.get(px, py);
  return RGB(got >> 16, got >> 8, got);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Target tg;
  if (!open_target(dc, &tg)) return CLR_INVALID;
  int32_t px = x + tg.origin_x, py = y + tg.origin_y;
  if (!tg.clip.contains(px, py)) return CLR_INVALID;
  uint32_t got = tg.get(px, py);
  return RGB(got >> 16, got >> 8, got);
}

namespace {

// Sets one colour of a DC and gives back the one it had.
COLORREF swap_colour(HDC h, COLORREF Dc::*field, COLORREF colour) {
  Dc* dc = find_dc(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->*field;
  dc->*field = colour & 0xFFFFFF;
  return old;
}

}  // namespace

COLORREF SetTextColor(HDC h, COLORREF colour) { return swap_colour(h, &Dc::text, colour); }

COLORREF SetBkColor(HDC h, COLORREF colour) { return swap_colour(h, &Dc::back, colour); }

int SetBkMode(HDC h, int mode) {
  Dc* dc = find_dc(h);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->mode;
  dc->mode = mode;
  return old;
}

int GetDeviceCaps(HDC h, int index) {
  Dc* dc = find_dc(h);
  if (!dc) return 0;
  switch (index) {
    case HORZRES: return ce::screen_width();
    case VERTRES: return ce::screen_height();
    case BITSPIXEL: return 16;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  return reinterpret_cast<HCURSOR>(const_cast<WCHAR*>(name));
}

HCURSOR SetCursor(HCURSOR cursor) {
  static std::atomic<HCURSOR> current{nullptr};
  return current.exchange(cursor);
}

int ShowCursor(BOOL show) {
  static std::atomic<int> count{0};
  return show ? ++count : --count;
}
