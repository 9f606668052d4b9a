// Bitmap fonts and the glyph cache. A font resource is checked once when
// the font is made (every table record and stream bit it names lies inside
// the resource); glyphs are decoded from the prefix-coded stream on first
// use and kept, newest first, until the cache is over its limit and nothing
// references them.
#include <cstring>

#include "ce/bytes.h"
#include "geinternal.h"

namespace camui {
namespace {

constexpr uint32_t kRecord = 12;
constexpr uint32_t kEntryOverhead = 30;

struct Cache {
  GeGlyph* head = nullptr;  // newest
  GeGlyph* tail = nullptr;  // oldest
  uint32_t total = 0;
  uint32_t limit = 0;
  uint64_t hits = 0, decoded = 0;
  // The last entry seen for each low byte of a character: finds a glyph of
  // a text again without walking the list (there is one entry per
  // character and font).
  GeGlyph* recent[256] = {};
};

Cache& cache() {
  static Cache c;
  return c;
}

// The prefix code of the glyph stream as a node table: entry [node][bit] is
// the next inner node, or 16 + the symbol for a leaf.
struct CodeTree {
  uint8_t node[15][2] = {};
  CodeTree() {
    static const char* const codes[16] = {
        "0",    "1000",   "1001",   "11000",   "1010",  "111100",  "11001", "11010",
        "1011", "111101", "111110", "1111110", "11011", "1111111", "11100", "11101"};
    uint8_t used = 1;
    for (uint8_t s = 0; s < 16; ++s) {
      uint8_t at = 0;
      for (const char* c = codes[s]; *c; ++c) {
        uint8_t& next = node[at][*c - '0'];
        if (!c[1]) {
          next = uint8_t(16 + s);
        } else {
          if (next == 0) next = used++;
          at = next;
        }
      }
    }
  }
};

const CodeTree& tree() {
  static const CodeTree t;
  return t;
}

uint32_t glyph_bytes(const GeGlyph* g) { return uint32_t(g->width) * uint32_t(g->height); }

void unlink(GeGlyph* g) {
  Cache& c = cache();
  (g->prev ? g->prev->next : c.head) = g->next;
  (g->next ? g->next->prev : c.tail) = g->prev;
  g->next = g->prev = nullptr;
}

void link_head(GeGlyph* g) {
  Cache& c = cache();
  g->prev = nullptr;
  g->next = c.head;
  (c.head ? c.head->prev : c.tail) = g;
  c.head = g;
}

void trim() {
  Cache& c = cache();
  GeGlyph* g = c.tail;
  while (c.total > c.limit && g) {
    GeGlyph* newer = g->prev;
    if (g->references == 0) {
      if (c.recent[g->character & 255] == g) c.recent[g->character & 255] = nullptr;
      unlink(g);
      c.total -= glyph_bytes(g) + kEntryOverhead;
      EngineFree(g);
    }
    g = newer;
  }
}

const uint8_t* find_record(const GeFont* f, uint16_t code) {
  int32_t low = 0, high = int32_t(f->glyphCount) - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    const uint8_t* r = f->table + size_t(middle) * kRecord;
    uint16_t have = ce::get_le16(r);
    if (have == code) return r;
    if (code > have)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

int16_t size_of(uint8_t byte) {
  int8_t v = int8_t(byte);
  return v > 0 ? v : 0;
}

// Levels from the stream bits [from, to), rows then undone from differences.
void decode(const GeFont* f, uint32_t from, uint32_t to, GeGlyph* g) {
  uint8_t* out = g->levels();
  const uint32_t n = glyph_bytes(g);
  std::memset(out, 0, n);
  const CodeTree& t = tree();
  uint32_t made = 0, at = 0;
  for (uint32_t bit = from; bit < to && made < n; ++bit) {
    uint8_t v = t.node[at][(f->stream[bit >> 3] >> (bit & 7)) & 1];
    if (v < 16) {
      at = v;
      continue;
    }
    at = 0;
    const uint32_t symbol = v - 16u;
    switch (f->kind) {
      case 12:
        for (uint32_t i = 0; i < 2 && made < n; ++i) out[made++] = uint8_t((symbol >> (2 * i)) & 3);
        break;
      case 13:
        for (uint32_t i = 0; i < 4 && made < n; ++i) out[made++] = uint8_t((symbol >> i) & 1);
        break;
      default: out[made++] = uint8_t(symbol); break;
    }
  }
  const int32_t w = g->width;
  for (int32_t y = 1; y < g->height; ++y)
    for (int32_t x = 0; x < w; ++x) out[y * w + x] ^= out[(y - 1) * w + x];
}

}  // namespace

GeFont* GenFontCreate(const GeFontResource* resource) {
  if (!resource || !resource->bytes) {
    GE_REPORT(1);
    return nullptr;
  }
  const uint8_t* p = resource->bytes;
  const uint32_t size = resource->size;
  if (size < 24) {
    GE_REPORT(19);
    return nullptr;
  }
  const uint16_t count = ce::get_le16(p + 14);
  const uint32_t table = ce::get_le32(p + 16), stream = ce::get_le32(p + 20);
  // The table with its closing record, and the stream, inside the resource.
  if (table > size || (size - table) / kRecord < uint32_t(count) + 1 || stream > size) {
    GE_REPORT(19);
    return nullptr;
  }
  auto* f = static_cast<GeFont*>(EngineAlloc(sizeof(GeFont)));
  if (!f) {
    GE_REPORT(2);
    return nullptr;
  }
  f->ascent = int16_t(ce::get_le16(p));
  f->descent = int16_t(ce::get_le16(p + 2));
  f->reserved = int16_t(ce::get_le16(p + 4));
  f->extLeading = int16_t(ce::get_le16(p + 6));
  f->kind = ce::get_le32(p + 8);
  f->glyphCount = count;
  f->table = p + table;
  f->stream = p + stream;
  const uint32_t end_bit = ce::get_le32(f->table + size_t(count) * kRecord + 8);
  const uint64_t have_bits = uint64_t(size - stream) * 8;
  f->streamBits = end_bit < have_bits ? end_bit : uint32_t(have_bits);
  f->defaultGlyph = find_record(f, ce::get_le16(p + 12));
  return f;
}

void GenFontDestroy(GeFont* font) {
  if (!font) {
    GE_REPORT(1);
    return;
  }
  // The font's glyphs leave the cache with it: its resource may be freed
  // and another font's stream made at the same address, which would
  // otherwise be served these glyphs. Glyphs still held lose their
  // identity and go once released, at the next trim.
  Cache& c = cache();
  for (GeGlyph* g = c.head; g;) {
    GeGlyph* older = g->next;
    if (g->font == font->stream) {
      if (c.recent[g->character & 255] == g) c.recent[g->character & 255] = nullptr;
      g->font = nullptr;
      if (g->references == 0) {
        unlink(g);
        c.total -= glyph_bytes(g) + kEntryOverhead;
        EngineFree(g);
      }
    }
    g = older;
  }
  EngineFree(font);
}

GeGlyph* GenFontGetGlyph(GeFont* font, uint16_t character) {
  if (!font || character == 0) {
    GE_REPORT(1);
    return nullptr;
  }
  trim();
  Cache& c = cache();
  GeGlyph*& recent = c.recent[character & 255];
  GeGlyph* found =
      recent && recent->character == character && recent->font == font->stream ? recent : nullptr;
  for (GeGlyph* g = c.head; g && !found; g = g->next)
    if (g->character == character && g->font == font->stream) found = g;
  if (GeGlyph* g = found) {
    recent = g;
    if (g != c.head) {
      unlink(g);
      link_head(g);
    }
    ++g->references;
    ++c.hits;
    return g;
  }
  const uint8_t* r = find_record(font, character);
  if (!r) r = font->defaultGlyph;
  if (!r) return nullptr;
  const int16_t w = size_of(r[4]), h = size_of(r[5]);
  auto* g = static_cast<GeGlyph*>(EngineAlloc(sizeof(GeGlyph) + size_t(w) * size_t(h)));
  if (!g) {
    GE_REPORT(2);
    return nullptr;
  }
  *g = GeGlyph{nullptr, nullptr,      character,   0, font->stream, int8_t(r[2]), int8_t(r[3]), w,
               h,       int8_t(r[6]), int8_t(r[7])};
  uint32_t from = ce::get_le32(r + 8), to = ce::get_le32(r + kRecord + 8);
  if (to > font->streamBits) to = font->streamBits;
  decode(font, from, to, g);
  link_head(g);
  recent = g;
  c.total += glyph_bytes(g) + kEntryOverhead;
  ++c.decoded;
  ++g->references;
  return g;
}

void GenFontReleaseGlyph(GeGlyph* glyph) {
  if (!glyph) {
    GE_REPORT(1);
    return;
  }
  if (glyph->references <= 0) GE_REPORT(1);
  --glyph->references;
}

void GenFontSetCacheLimit(uint32_t bytes) { cache().limit = bytes < 4096 ? 4096 : bytes; }

void GenFontFlushCache() {
  cache().limit = 0;
  trim();
}

GeCacheStats GenFontCacheStats() {
  const Cache& c = cache();
  GeCacheStats s{0, c.total, c.limit, c.hits, c.decoded};
  for (GeGlyph* g = c.head; g; g = g->next) ++s.entries;
  return s;
}

}  // namespace camui
