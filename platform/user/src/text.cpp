// Fonts and text: TrueType files rendered with FreeType into 8-bit coverage
// glyphs, cached per face and size, and blended in the text colour. Face
// names map to files through a small table and AddFontResourceW; unknown
// faces fall back to DejaVu (TREK_FONT_DIR, else the Debian font folder).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "ce/error.h"
#include "ce/files.h"
#include "ce/gdijournal.h"
#include "ce/utf.h"
#include "gdi_internal.h"

namespace ce::gdi {

// Sixteen pixels of one glyph row as bits (bit k: ink at column x + k), for
// glyphs whose coverage is all full or nothing: a row is written with one
// masked merge and no branch per run. Six bytes a row keep a font's rows in
// the processor's nearest memory; the lanes are made from the bits in
// registers.
constexpr int32_t kChunkLanes = 16;
struct Chunk {
  uint16_t bits;
  int16_t x, y;
};

struct Glyph;

// What a line's layout reads of a glyph, kept small and side by side for
// the common characters: a line then reads a few lines of memory, not every
// glyph's own.
struct Placement {
  const Glyph* glyph = nullptr;
  const Chunk* chunks = nullptr;
  uint32_t chunk_count = 0;
  int16_t left = 0, top = 0, width = 0, rows = 0, advance = 0, chunk_right = 0;
  bool narrow = false;
};

struct Glyph {
  int32_t left = 0, top = 0, width = 0, rows = 0, advance = 0;
  std::vector<uint8_t> coverage;
  std::vector<Span> spans;    // the same coverage, for 16-bit targets
  std::vector<Chunk> chunks;  // and as bits, when one-colour
  int32_t chunk_right = 0;    // the columns the chunks reach past left
  bool narrow = false;        // chunks of eight lanes (bits above clear)
  Placement place;
};

void make_chunks(Glyph* g) {
  for (const Span& sp : g->spans)
    if (sp.weight != 32) return;
  // Glyphs up to eight columns wide take eight-lane chunks: a merge then
  // seldom overlaps the next glyph's, whose read would wait for it.
  g->narrow = g->width <= 8;
  const int32_t lanes = g->narrow ? 8 : kChunkLanes;
  for (int32_t y = 0; y < g->rows; ++y) {
    const uint8_t* row = g->coverage.data() + size_t(y) * g->width;
    for (int32_t x0 = 0; x0 < g->width; x0 += lanes) {
      Chunk c{};
      for (int32_t k = 0; k < lanes && x0 + k < g->width; ++k)
        if (((uint32_t(row[x0 + k]) * 33) >> 8) == 32) c.bits = uint16_t(c.bits | 1u << k);
      if (!c.bits) continue;
      c.x = int16_t(x0), c.y = int16_t(y);
      g->chunks.push_back(c);
      g->chunk_right = std::max(g->chunk_right, x0 + lanes);
    }
  }
}

// Writes a one-colour glyph's chunks with its (0, 0) at origin; the pixels
// under a chunk's clear bits are written back as they were. Only the glyph
// rows from first to last (exclusive) are drawn.
typedef void (*DrawChunksFn)(uint8_t* origin, int32_t stride, const Chunk* chunks, size_t count,
                             uint16_t solid, int32_t first, int32_t last);

void draw_chunks_plain(uint8_t* origin, int32_t stride, const Chunk* chunks, size_t count,
                       uint16_t solid, int32_t first, int32_t last) {
#if defined(__SSE2__)
  const __m128i colour = _mm_set1_epi16(int16_t(solid));
  const __m128i lane = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
  for (size_t i = 0; i < count; ++i) {
    const Chunk c = chunks[i];
    if (c.y < first || c.y >= last) continue;
    auto* p = reinterpret_cast<__m128i*>(origin + intptr_t(c.y) * stride + intptr_t(c.x) * 2);
    for (int32_t half = 0; half < 2; ++half) {
      if (half && !(c.bits >> 8)) break;  // a narrow chunk ends at eight
      const __m128i b = _mm_set1_epi16(int16_t(c.bits >> (8 * half)));
      const __m128i m = _mm_cmpeq_epi16(_mm_and_si128(b, lane), lane);
      const __m128i v = _mm_loadu_si128(p + half);
      _mm_storeu_si128(p + half, _mm_or_si128(_mm_and_si128(m, colour), _mm_andnot_si128(m, v)));
    }
  }
#else
  for (size_t i = 0; i < count; ++i) {
    const Chunk c = chunks[i];
    if (c.y < first || c.y >= last) continue;
    auto* p = reinterpret_cast<uint16_t*>(origin + intptr_t(c.y) * stride) + c.x;
    for (int32_t k = 0; k < kChunkLanes; ++k)
      if (c.bits & (1u << k)) p[k] = solid;
  }
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sixteen lanes at once, where the processor has the wide merges.
__attribute__((target("avx2"))) void draw_chunks_wide(uint8_t* origin, int32_t stride,
                                                      const Chunk* chunks, size_t count,
                                                      uint16_t solid, int32_t first, int32_t last) {
  const __m256i colour = _mm256_set1_epi16(int16_t(solid));
  const __m256i lane = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                         8192, 16384, int16_t(0x8000));
  for (size_t i = 0; i < count; ++i) {
    const Chunk c = chunks[i];
    if (c.y < first || c.y >= last) continue;
    auto* p = reinterpret_cast<__m256i*>(origin + intptr_t(c.y) * stride + intptr_t(c.x) * 2);
    const __m256i m =
        _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(int16_t(c.bits)), lane), lane);
    _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), colour, m));
  }
}

// Eight-lane chunks, with the same merges.
__attribute__((target("avx2"))) void draw_chunks_narrow(uint8_t* origin, int32_t stride,
                                                        const Chunk* chunks, size_t count,
                                                        uint16_t solid, int32_t first,
                                                        int32_t last) {
  const __m128i colour = _mm_set1_epi16(int16_t(solid));
  const __m128i lane = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
  for (size_t i = 0; i < count; ++i) {
    const Chunk c = chunks[i];
    if (c.y < first || c.y >= last) continue;
    auto* p = reinterpret_cast<__m128i*>(origin + intptr_t(c.y) * stride + intptr_t(c.x) * 2);
    const __m128i m = _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(int16_t(c.bits)), lane), lane);
    _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), colour, m));
  }
}

DrawChunksFn pick_draw_chunks() {
  __builtin_cpu_init();  // may run before the library's own start-up
  return __builtin_cpu_supports("avx2") ? &draw_chunks_wide : &draw_chunks_plain;
}
DrawChunksFn pick_draw_chunks_narrow() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &draw_chunks_narrow : &draw_chunks_plain;
}
#else
DrawChunksFn pick_draw_chunks() { return &draw_chunks_plain; }
DrawChunksFn pick_draw_chunks_narrow() { return &draw_chunks_plain; }
#endif

const DrawChunksFn draw_chunks = pick_draw_chunks();
const DrawChunksFn draw_chunks_of_narrow = pick_draw_chunks_narrow();

// Off, every glyph takes the general, cut-per-clip path (tests hold the
// short paths to its pixels).
std::atomic<bool> g_shortcuts{true};

void set_text_shortcuts(bool on) { g_shortcuts.store(on, std::memory_order_relaxed); }

void make_spans(Glyph* g) {
  for (int32_t y = 0; y < g->rows; ++y) {
    const uint8_t* row = g->coverage.data() + size_t(y) * g->width;
    for (int32_t x = 0; x < g->width;) {
      uint32_t w = (uint32_t(row[x]) * 33) >> 8;  // 0-32
      if (w == 0) {
        ++x;
        continue;
      }
      int32_t len = 1;
      if (w == 32)
        while (x + len < g->width && ((uint32_t(row[x + len]) * 33) >> 8) == 32) ++len;
      g->spans.push_back(Span{int16_t(x), int16_t(y), int16_t(len), uint8_t(w)});
      x += len;
    }
  }
}

struct Font {
  std::mutex m;  // FreeType faces are not safe to share between threads
  FT_Face face = nullptr;
  // Smoothed edges only when the font asks for them (lfQuality 4 or 5), as
  // the device draws text by default: crisp, hinted, one colour.
  bool antialias = false;
  int32_t ascent = 0, descent = 0;
  std::unordered_map<char32_t, Glyph> glyphs;
  int32_t height() const { return ascent + descent; }

  // The common characters without a hash lookup. Each is set once, after
  // its glyph and placement are complete, and never changes: a text made of
  // them alone is measured and drawn without the lock (every lock waits for
  // the pixels stored before it).
  std::atomic<const Glyph*> latin[256] = {};

  const Glyph& glyph(char32_t c) {  // under m, or of kept characters only
    if (c < 256)
      if (const Glyph* g = latin[c].load(std::memory_order_acquire)) return *g;
    return load(c);
  }

  bool all_kept(std::u32string_view text) const {
    for (char32_t c : text)
      if (c >= 256 || !latin[c].load(std::memory_order_acquire)) return false;
    return true;
  }

  const Glyph& load(char32_t c) {  // under m
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    FT_UInt index = FT_Get_Char_Index(face, c);
    FT_Int32 mode = antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | mode) == 0) {
      FT_GlyphSlot s = face->glyph;
      g.left = s->bitmap_left;
      g.top = s->bitmap_top;
      g.width = int32_t(s->bitmap.width);
      g.rows = int32_t(s->bitmap.rows);
      g.advance = int32_t((s->advance.x + 32) >> 6);
      g.coverage.resize(size_t(g.width) * g.rows);
      for (int32_t y = 0; y < g.rows; ++y) {
        const uint8_t* src = s->bitmap.buffer + intptr_t(y) * s->bitmap.pitch;
        uint8_t* dst = g.coverage.data() + size_t(y) * g.width;
        if (s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
          for (int32_t x = 0; x < g.width; ++x)
            dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else {
          std::copy_n(src, g.width, dst);
        }
      }
      make_spans(&g);
      make_chunks(&g);
    }
    Glyph& kept = glyphs.emplace(c, std::move(g)).first->second;  // nodes never move
    kept.place = Placement{&kept,
                           kept.chunks.data(),
                           uint32_t(kept.chunks.size()),
                           int16_t(kept.left),
                           int16_t(kept.top),
                           int16_t(kept.width),
                           int16_t(kept.rows),
                           int16_t(kept.advance),
                           int16_t(kept.chunk_right),
                           kept.narrow};
    if (c < 256) {
      latin_place[c] = kept.place;
      latin[c].store(&kept, std::memory_order_release);
    }
    return kept;
  }

  const Placement& placement(char32_t c) {  // as glyph()
    if (c < 256 && latin[c].load(std::memory_order_acquire)) return latin_place[c];
    return load(c).place;
  }

  Placement latin_place[256] = {};
};

namespace {

struct Fonts {
  std::mutex m;
  FT_Library library = nullptr;
  std::map<std::u16string, std::string> registered;  // folded family -> file
  std::map<std::tuple<std::string, int32_t, bool>, std::shared_ptr<Font>> cache;
  // A face of each font file read, kept while the process runs: a font
  // made again opens and maps nothing to learn its metrics.
  std::map<std::string, FT_Face> faces;
};

Fonts& fonts() {
  static Fonts* f = new Fonts;  // outlives static destructors of callers
  return *f;
}

std::u16string fold(std::u16string_view s) {
  std::u16string out;
  for (char16_t c : s)
    if (c != u' ') out += (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  return out;
}

std::string font_dir() {
  const char* dir = std::getenv("TREK_FONT_DIR");
  return dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu";
}

std::string file_for(Fonts& f, const LOGFONTW& lf) {
  std::u16string face(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + 32, u'\0'));
  auto key = fold(face);
  auto it = f.registered.find(key);
  if (it != f.registered.end()) return it->second;
  bool bold = lf.lfWeight >= 600;
  std::string base = "DejaVuSans";
  if (key == u"DEJAVUSANSMONO" || key == u"COURIERNEW" || key == u"COURIER")
    base = "DejaVuSansMono";
  else if (key == u"DEJAVUSERIF" || key == u"TIMESNEWROMAN")
    base = "DejaVuSerif";
  else if (key == u"DEJAVUSANSCONDENSED" || key == u"HUMNST777CNBT")
    base = "DejaVuSansCondensed";  // the camera's condensed system-text face
  return font_dir() + "/" + base + (bold ? "-Bold" : "") + ".ttf";
}

std::shared_ptr<Font> make_font(const LOGFONTW& lf) {
  auto& f = fonts();
  std::lock_guard lk(f.m);
  if (!f.library && FT_Init_FreeType(&f.library) != 0) return nullptr;
  // The face a file gives, opened once; a file that cannot be read is
  // tried again the next time.
  const auto face_of = [&f](const std::string& file) -> FT_Face {
    auto held = f.faces.find(file);
    if (held != f.faces.end()) return held->second;
    FT_Face opened = nullptr;
    if (FT_New_Face(f.library, file.c_str(), 0, &opened) != 0) return nullptr;
    return f.faces.emplace(file, opened).first->second;
  };
  std::string file = file_for(f, lf);
  FT_Face face = face_of(file);
  if (!face) {
    // The face's own file is missing: the regular DejaVu face stands in.
    file = font_dir() + "/DejaVuSans.ttf";
    face = face_of(file);
    if (!face) return nullptr;
  }
  // Negative heights are the character (em) height; positive ones the cell
  // height, ascender to descender.
  int32_t em = 12;
  if (lf.lfHeight < 0) {
    em = -lf.lfHeight;
  } else if (lf.lfHeight > 0) {
    int32_t cell_units = std::max<int32_t>(1, face->ascender - face->descender);
    em = std::max<int32_t>(1, int32_t(int64_t(lf.lfHeight) * face->units_per_EM / cell_units));
  }
  em = std::min(em, 1000);
  const bool antialias = lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY;
  auto key = std::make_tuple(file, em, antialias);
  auto it = f.cache.find(key);
  if (it != f.cache.end()) return it->second;
  // Each font sizes a face of its own.
  FT_Face own = nullptr;
  if (FT_New_Face(f.library, file.c_str(), 0, &own) != 0) return nullptr;
  FT_Set_Pixel_Sizes(own, 0, FT_UInt(em));
  auto font = std::make_shared<Font>();
  font->face = own;
  font->antialias = antialias;
  font->ascent = int32_t((own->size->metrics.ascender + 63) >> 6);
  font->descent = int32_t((-own->size->metrics.descender + 63) >> 6);
  f.cache[key] = font;
  return font;
}

// The font of a DC that has none selected.
std::shared_ptr<Font> stock_font() {
  static std::shared_ptr<Font> fallback = [] {
    LOGFONTW lf{};
    lf.lfHeight = -13;
    lf.lfWeight = FW_NORMAL;
    std::u16string name = u"DejaVu Sans";
    std::copy(name.begin(), name.end(), lf.lfFaceName);
    return make_font(lf);
  }();
  return fallback;
}

// The selected font of a DC whose state was read, or the stock one.
// Held by the state's font object (or the stock one, kept for good) for
// the call: no count of references taken per call.
Font* font_of(const TextState& st) {
  if (st.font && st.font->font) return st.font->font.get();
  return stock_font().get();
}

bool turned_of(const TextState& st) {
  return st.font && st.font->font && st.font->logfont.lfEscapement == 2700;
}

// What decode found in a text: the marks DrawTextW looks for.
constexpr uint32_t kHasAmpersand = 1, kHasLineEnd = 2;

// Decodes UTF-16 into out, reusing its storage (callers keep one per thread,
// so measuring and drawing allocate nothing once warm). Returns the marks
// found on the way (kHasAmpersand, kHasLineEnd), so that a plain line needs
// no search of its own.
uint32_t decode(LPCWSTR text, int count, std::u32string& out) {
  out.clear();
  if (!text) return 0;
  size_t n = count < 0 ? std::char_traits<char16_t>::length(text) : size_t(count);
  out.resize(n);  // at most one code point per unit
  size_t kept = 0;
  uint32_t marks = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Eight units at a time while there are no surrogates: widened as they
  // are, the marks found by comparison.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xF800))),
                                              _mm_set1_epi16(int16_t(0xD800)));
    if (_mm_movemask_epi8(surrogate)) break;
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'&')))) marks |= kHasAmpersand;
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'\r')),
                                       _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\n')))))
      marks |= kHasLineEnd;
    auto* to = reinterpret_cast<__m128i*>(out.data() + kept);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(v, zero));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(v, zero));
    kept += 8;
  }
#endif
  for (; i < n; ++i) {
    char32_t c = text[i];
    marks |= uint32_t(c == U'&') | uint32_t(c == U'\r' || c == U'\n') << 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out[kept++] = c;
  }
  out.resize(kept);
  return marks;
}

// One call's working storage, kept per thread: a thread draws one text at a
// time, and a shared library reaches a thread's own data at a price, so
// every call fetches it once.
struct Scratch {
  std::u32string text;
  uint32_t marks = 0;  // decode's marks of text
  std::vector<std::u32string_view> lines;
  std::vector<int32_t> widths;
  // Set while text holds what the last measure decoded: a draw of the same
  // units in the same font (a label measures, then draws) takes the code
  // points and the width from there.
  const Font* measured_font = nullptr;
  std::u16string measured_source;
  int32_t measured_width = 0;
};

// Out of line: a caller keeps the address it returns, where inlined the
// compiler fetched the thread's storage anew at every use.
__attribute__((noinline)) Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

int32_t width_of(Font& font, std::u32string_view text) {  // as Font::glyph()
  int32_t w = 0;
  for (char32_t c : text) w += font.glyph(c).advance;
  return w;
}

// Draws one line with its cell's top-left at (x, y), target coordinates.
void draw_line(Target& tg, Font& font, int32_t x, int32_t y, std::u32string_view text, uint32_t rgb,
               const int* dx) {
  int32_t baseline = y + font.ascent;
  int32_t pen = x;
  ScreenRect line_box;
  bool any = false;
  // A 16-bit target clipped to one rectangle (a control's row, a label):
  // glyphs inside it are drawn here, with no cutting and no call per glyph.
  const bool plain =
      tg.bpp == 16 && tg.clip.rects().size() == 1 && g_shortcuts.load(std::memory_order_relaxed);
  const ScreenRect only = plain ? tg.clip.rects()[0] : ScreenRect{};
  const uint16_t solid = rgb_to_565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  struct Later {
    const Placement* g;
    uint8_t* origin;
    int32_t first, last;
  };
  constexpr size_t kLater = 64;
  Later later[kLater];
  size_t later_count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const Placement& g = font.placement(text[i]);
    int32_t gx = pen + g.left, gy = baseline - g.top;
    ScreenRect glyph_box{gx, gy, gx + g.width, gy + g.rows};
    if (plain && g.chunk_count && gx >= only.left && gx + g.chunk_right <= only.right) {
      // A one-colour glyph across the row: its chunks, cut to the rows
      // inside (chunks may reach past its box, but stay inside here).
      const ScreenRect box = glyph_box.intersect(only);
      if (!box.empty()) {
        uint8_t* origin = tg.top_row + intptr_t(gy) * tg.stride + intptr_t(gx) * 2;
        // Glyphs are merged a few apart (every fourth, then the ones
        // after): a glyph's merges read pixels its neighbours' merges
        // overlap, and reading what is still on its way to memory stalls.
        // Only one-colour fonts: every glyph of theirs is one colour, so
        // the order does not change the pixels; smoothed edges mix with
        // what lies under them.
        if (!font.antialias && later_count < kLater)
          later[later_count++] = Later{&g, origin, box.top - gy, box.bottom - gy};
        else
          (g.narrow ? draw_chunks_of_narrow : draw_chunks)(
              origin, tg.stride, g.chunks, g.chunk_count, solid, box.top - gy, box.bottom - gy);
        if (!any) line_box = box;
        line_box = {std::min(line_box.left, box.left), std::min(line_box.top, box.top),
                    std::max(line_box.right, box.right), std::max(line_box.bottom, box.bottom)};
        any = true;
      }
      pen += dx ? dx[i] : g.advance;
      continue;
    }
    if (plain && gx >= only.left && gy >= only.top && glyph_box.right <= only.right &&
        glyph_box.bottom <= only.bottom) {
      if (!glyph_box.empty()) {
        draw_spans_whole(tg.top_row + intptr_t(gy) * tg.stride + intptr_t(gx) * 2, tg.stride,
                         g.glyph->spans.data(), g.glyph->spans.size(), solid);
        if (!any) line_box = glyph_box;
        line_box = {std::min(line_box.left, glyph_box.left), std::min(line_box.top, glyph_box.top),
                    std::max(line_box.right, glyph_box.right),
                    std::max(line_box.bottom, glyph_box.bottom)};
        any = true;
      }
      pen += dx ? dx[i] : g.advance;
      continue;
    }
    for (const auto& c : tg.clip.rects()) {
      ScreenRect box = glyph_box.intersect(c);
      if (box.empty()) continue;
      if (tg.bpp == 16)
        tg.blend_spans(box, g.glyph->spans.data(), g.glyph->spans.size(), gx, gy, rgb,
                       box == glyph_box);
      else
        tg.blend_mask(box, g.glyph->coverage.data(), g.width, gx, gy, rgb);
      if (!any) line_box = box;
      line_box = {std::min(line_box.left, box.left), std::min(line_box.top, box.top),
                  std::max(line_box.right, box.right), std::max(line_box.bottom, box.bottom)};
      any = true;
    }
    pen += dx ? dx[i] : g.advance;
  }
  constexpr size_t kApart = 4;
  for (size_t start = 0; start < kApart; ++start)
    for (size_t k = start; k < later_count; k += kApart)
      (later[k].g->narrow ? draw_chunks_of_narrow : draw_chunks)(
          later[k].origin, tg.stride, later[k].g->chunks, later[k].g->chunk_count, solid,
          later[k].first, later[k].last);
  if (any) tg.touched(line_box);
}

// The same line turned a quarter clockwise (escapement 2700): the cell's
// top-left at (x, y), its top towards +x, the pen moving down.
void draw_line_turned(Target& tg, Font& font, int32_t x, int32_t y, std::u32string_view text,
                      uint32_t rgb) {
  const int32_t cell = font.height();
  int32_t pen = 0;
  std::vector<uint8_t> turned;
  for (char32_t c : text) {
    const Glyph& g = font.glyph(c);
    if (g.width > 0 && g.rows > 0) {
      // Row i of the turned glyph is column i of the glyph, read bottom up.
      turned.assign(size_t(g.width) * g.rows, 0);
      for (int32_t j = 0; j < g.rows; ++j)
        for (int32_t i = 0; i < g.width; ++i)
          turned[size_t(i) * g.rows + size_t(g.rows - 1 - j)] = g.coverage[size_t(j) * g.width + i];
      const int32_t gx = x + cell - font.ascent + g.top - g.rows, gy = y + pen + g.left;
      const ScreenRect glyph_box{gx, gy, gx + g.rows, gy + g.width};
      for (const auto& c2 : tg.clip.rects()) {
        ScreenRect box = glyph_box.intersect(c2);
        if (box.empty()) continue;
        tg.blend_mask(box, turned.data(), g.rows, gx, gy, rgb);
        tg.touched(box);
      }
    }
    pen += g.advance;
  }
}

// A line as the text journal keeps it: its box and the clip in the DC's
// coordinates, when the DC shows in a window (ce/gdijournal.h).
void journal_line(const TextState& st, const ScreenRect& box, const ScreenRect* clip,
                  std::u32string_view line) {
  const HWND window = journal_window(st.dc);
  if (!window) return;
  std::u16string text;
  for (char32_t c : line) {
    if (c >= 0x10000) {
      text += char16_t(0xD800 + ((c - 0x10000) >> 10));
      text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      text += char16_t(c);
    }
  }
  const RECT b{box.left, box.top, box.right, box.bottom};
  RECT c{};
  if (clip) c = RECT{clip->left, clip->top, clip->right, clip->bottom};
  text_journal_add(window, b, clip ? &c : nullptr, text);
}

}  // namespace

}  // namespace ce::gdi

using namespace ce::gdi;
using ce::ScreenRect;

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto font = make_font(*lf);
  if (!font) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto o = std::make_shared<Object>();
  o->kind = Kind::kFont;
  o->font = font;
  o->logfont = *lf;
  return static_cast<HFONT>(register_object(o));
}

std::shared_ptr<Object> ce::gdi::make_system_font() {
  LOGFONTW lf{};
  lf.lfHeight = -13;
  lf.lfWeight = FW_NORMAL;
  std::u16string name = u"DejaVu Sans";
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  auto font = make_font(lf);
  if (!font) return nullptr;
  auto o = std::make_shared<Object>();
  o->kind = Kind::kFont;
  o->font = font;
  o->logfont = lf;
  return o;
}

int AddFontResourceW(LPCWSTR path) {
  std::string host;
  if (!path || !ce::resolve_device_path(path, host)) return 0;
  auto& f = fonts();
  std::lock_guard lk(f.m);
  if (!f.library && FT_Init_FreeType(&f.library) != 0) return 0;
  FT_Face face = nullptr;
  if (FT_New_Face(f.library, host.c_str(), 0, &face) != 0) return 0;
  std::u16string family = face->family_name ? ce::from_utf8(face->family_name) : u"";
  FT_Done_Face(face);
  if (family.empty()) return 0;
  f.registered[fold(family)] = host;
  return 1;
}

BOOL RemoveFontResourceW(LPCWSTR path) {
  std::string host;
  if (!path || !ce::resolve_device_path(path, host)) return FALSE;
  auto& f = fonts();
  std::lock_guard lk(f.m);
  bool removed = false;
  for (auto it = f.registered.begin(); it != f.registered.end();) {
    if (it->second == host) {
      it = f.registered.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed ? TRUE : FALSE;
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                           LPSIZE size) {
  TextState st;
  if (!text || !text_state(dc, &st)) return FALSE;
  Font* font = font_of(st);
  if (!font) return FALSE;
  Scratch& work = scratch();
  std::u32string& s = work.text;
  work.marks = decode(text, count, s);
  std::unique_lock lk(font->m, std::defer_lock);
  if (!font->all_kept(s)) lk.lock();
  int32_t w = 0;
  int fitted = 0;
  size_t unit = 0;  // dx is indexed by UTF-16 unit, as callers count them
  for (char32_t c : s) {
    w += font->glyph(c).advance;
    if (w <= maxExtent) ++fitted;
    if (dx) {
      dx[unit++] = w;
      if (c >= 0x10000) dx[unit++] = w;
    }
  }
  if (fit) *fit = fitted;
  if (size) *size = SIZE{w, font->height()};
  work.measured_font = font;
  work.measured_source.assign(text,
                              count < 0 ? std::char_traits<char16_t>::length(text) : size_t(count));
  work.measured_width = w;
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW tm) {
  TextState st;
  if (!tm || !text_state(dc, &st)) return FALSE;
  Font* font = font_of(st);
  if (!font) return FALSE;
  std::lock_guard lk(font->m);
  *tm = TEXTMETRICW{};
  tm->tmHeight = font->height();
  tm->tmAscent = font->ascent;
  tm->tmDescent = font->descent;
  tm->tmAveCharWidth = font->glyph(U'x').advance;
  tm->tmMaxCharWidth = int32_t((font->face->size->metrics.max_advance + 63) >> 6);
  tm->tmWeight = (font->face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
  return TRUE;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx) {
  TextState st;
  Font* font = text_state(dc, &st) ? font_of(st) : nullptr;
  if (!font) return FALSE;
  Scratch& work = scratch();
  work.measured_font = nullptr;
  std::u32string& s = work.text;
  decode(text, text ? int(count) : 0, s);
  uint32_t fore = to_rgb(st.text), back = to_rgb(st.back);
  bool opaque_text = st.mode == OPAQUE;
  Target tg;
  if (!open_target(st.dc, &tg)) return FALSE;
  std::lock_guard lk(font->m);
  int32_t px = x + tg.origin_x, py = y + tg.origin_y;
  ScreenRect r;
  if (rect)
    r = ScreenRect{rect->left, rect->top, rect->right, rect->bottom}.offset(tg.origin_x,
                                                                            tg.origin_y);
  if ((options & ETO_OPAQUE) && rect) tg.fill(r, back);
  if ((options & ETO_CLIPPED) && rect) tg.clip.intersect(r);
  if (opaque_text && !(options & ETO_OPAQUE)) {
    int32_t w = 0;
    for (size_t i = 0; i < s.size(); ++i) w += dx ? dx[i] : font->glyph(s[i]).advance;
    tg.fill({px, py, px + w, py + font->height()}, back);
  }
  if (turned_of(st))
    draw_line_turned(tg, *font, px, py, s, fore);
  else
    draw_line(tg, *font, px, py, s, fore, dx);
  if (ce::text_journal_on() && !turned_of(st)) {
    int32_t w = 0;
    for (size_t i = 0; i < s.size(); ++i) w += dx ? dx[i] : font->glyph(s[i]).advance;
    const ScreenRect box{x, y, x + w, y + font->height()};
    const ScreenRect clip =
        rect ? ScreenRect{rect->left, rect->top, rect->right, rect->bottom} : ScreenRect{};
    journal_line(st, box, (options & ETO_CLIPPED) && rect ? &clip : nullptr, s);
  }
  return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (!rect || !text) return 0;
  TextState st;
  Font* font = text_state(dc, &st) ? font_of(st) : nullptr;
  if (!font) return 0;
  Scratch& work = scratch();
  std::u32string& all = work.text;
  const std::u16string_view source(
      text, count < 0 ? std::char_traits<char16_t>::length(text) : size_t(count));
  // What the caller has just measured is still decoded, and its width known
  // while the text stays as it is.
  bool measured = work.measured_font == font && source == work.measured_source;
  work.measured_font = nullptr;  // all changes from here
  const uint32_t marks = measured ? work.marks : decode(text, count, all);
  if (!(format & DT_NOPREFIX) &&
      (marks & kHasAmpersand)) {  // '&' marks a mnemonic and is not drawn; "&&" is one '&'
    measured = false;
    std::u32string out;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == U'&' && i + 1 < all.size())
        ++i;
      else if (all[i] == U'&')
        continue;
      out += all[i];
    }
    all.swap(out);
  }
  const bool turned = turned_of(st);
  // Turned text runs along the rectangle's height.
  const int32_t box_w = turned ? rect->bottom - rect->top : rect->right - rect->left;
  // The target first (a window DC's frame buffer lock before the font's, as
  // everywhere), then the font held once for laying out and drawing.
  Target tg;
  if (!(format & DT_CALCRECT) && !open_target(st.dc, &tg)) return 0;
  // Lines hold no character the text does not.
  std::unique_lock lk(font->m, std::defer_lock);
  if (!font->all_kept(all)) lk.lock();
  std::vector<std::u32string> broken;  // the lines of a multi-line text
  auto& lines = work.lines;
  auto& widths = work.widths;
  lines.clear();
  widths.clear();
  if (format & DT_SINGLELINE) {
    if (marks & kHasLineEnd) {
      std::erase_if(all, [](char32_t c) { return c == U'\r' || c == U'\n'; });
      measured = false;
    }
    lines.push_back(all);
  } else if (!(marks & kHasLineEnd) && !((format & DT_WORDBREAK) && width_of(*font, all) > box_w)) {
    lines.push_back(all);  // one line as it stands: nothing to copy
  } else {
    measured = false;
    // A line ends at "\r\n", "\n" or a "\r" alone.
    std::u32string breaks;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == U'\r') {
        if (i + 1 < all.size() && all[i + 1] == U'\n') ++i;
        breaks += U'\n';
      } else {
        breaks += all[i];
      }
    }
    all.swap(breaks);
    size_t start = 0;
    for (;;) {
      size_t nl = all.find(U'\n', start);
      std::u32string line = all.substr(start, nl == std::u32string::npos ? nl : nl - start);
      if ((format & DT_WORDBREAK) && width_of(*font, line) > box_w) {
        // Greedy: words go on a line while they fit; a word longer than
        // the box stands alone.
        std::u32string cur;
        size_t i = 0;
        while (i < line.size()) {
          size_t sp = line.find(U' ', i);
          std::u32string word = line.substr(i, sp == std::u32string::npos ? sp : sp - i);
          std::u32string tryline = cur.empty() ? word : cur + U' ' + word;
          if (!cur.empty() && width_of(*font, tryline) > box_w) {
            broken.push_back(cur);
            cur = word;
          } else {
            cur = tryline;
          }
          if (sp == std::u32string::npos) break;
          i = sp + 1;
        }
        broken.push_back(cur);
      } else {
        broken.push_back(std::move(line));
      }
      if (nl == std::u32string::npos) break;
      start = nl + 1;
    }
    for (const auto& l : broken) lines.push_back(l);
  }
  const int32_t lh = font->height();
  const int32_t total = lh * int32_t(lines.size());
  uint32_t fore = to_rgb(st.text), back = to_rgb(st.back);
  bool opaque_text = st.mode == OPAQUE;
  // Left-aligned transparent text (list rows) needs no widths, but for the
  // text journal.
  const bool journal = !(format & DT_CALCRECT) && ce::text_journal_on() && journal_window(st.dc);
  if ((format & (DT_CALCRECT | DT_CENTER | DT_RIGHT)) || opaque_text || journal)
    for (const auto& l : lines)
      widths.push_back(measured ? work.measured_width : width_of(*font, l));
  else
    widths.assign(lines.size(), 0);
  if (format & DT_CALCRECT) {
    int32_t w = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    if (!(format & DT_WORDBREAK) || w > box_w) rect->right = rect->left + w;
    rect->bottom = rect->top + total;
    return total;
  }
  const ScreenRect given{rect->left, rect->top, rect->right, rect->bottom};
  const ScreenRect* clipped = (format & DT_NOCLIP) ? nullptr : &given;
  ScreenRect box = given.offset(tg.origin_x, tg.origin_y);
  if (!(format & DT_NOCLIP)) tg.clip.intersect(box);
  if (turned) {
    int32_t x = box.right - lh;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
      x = box.left + (box.width() - lh) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
      x = box.left;
    for (size_t i = 0; i < lines.size(); ++i, x -= lh) {
      int32_t y = box.top;
      if (format & DT_CENTER)
        y = box.top + (box.height() - widths[i]) / 2;
      else if (format & DT_RIGHT)
        y = box.bottom - widths[i];
      if (opaque_text) tg.fill({x, y, x + lh, y + widths[i]}, back);
      draw_line_turned(tg, *font, x, y, lines[i], fore);
      if (journal)
        journal_line(st, ScreenRect{x, y, x + lh, y + widths[i]}.offset(-tg.origin_x, -tg.origin_y),
                     clipped, lines[i]);
    }
    return total;
  }
  int32_t y = box.top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = box.top + (box.height() - lh) / 2;
    else if (format & DT_BOTTOM)
      y = box.bottom - lh;
  }
  for (size_t i = 0; i < lines.size(); ++i, y += lh) {
    int32_t x = box.left;
    if (format & DT_CENTER)
      x = box.left + (box.width() - widths[i]) / 2;
    else if (format & DT_RIGHT)
      x = box.right - widths[i];
    if (opaque_text) tg.fill({x, y, x + widths[i], y + lh}, back);
    draw_line(tg, *font, x, y, lines[i], fore, nullptr);
    if (journal)
      journal_line(st, ScreenRect{x, y, x + widths[i], y + lh}.offset(-tg.origin_x, -tg.origin_y),
                   clipped, lines[i]);
  }
  return total;
}
