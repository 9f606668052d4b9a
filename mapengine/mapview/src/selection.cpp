// The renderer's selection highlight, object lookups under a point, the
// pattern symbols of display type 35, the feature sets, the segment buffer
// switch and texts drawn into a caller's bitmap.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "kx/mapview/palette.h"
#include "kx/mapview/renderer.h"

namespace {

// Highlighting reads every selected reference again through the engine and draws by object class:
// icons over a filled box, areas and lines with fixed styles. Lookups ask the engine for
// candidates around a point, unprojected first when the perspective is active, and turn them into
// named entries with map coordinates. Pattern symbols are converted once per id into 16-bit
// bitmaps, which live in one cache shared by the whole process. Text goes through a temporary
// canvas laid over the caller's pixels.
uint32_t Native(int32_t index) { return static_cast<uint32_t>(kxMapPaletteGet(index)); }

int64_t Square(int64_t v) { return v * v; }

// Squared distance from (x, y) to the segment a-b, in 64 bits.
int64_t SegmentDistanceSq(kxPoint_t a, kxPoint_t b, int64_t x, int64_t y) {
  // Widening before the subtraction keeps the difference of two far-apart 32-bit coordinates from
  // overflowing.
  const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
  const int64_t len = dx * dx + dy * dy;
  int64_t px = a.x, py = a.y;
  // A zero length means both ends coincide; the division is skipped and the distance to that
  // single point is returned.
  if (len > 0) {
    // The clamp makes points beyond an end measure to that end. For the segment (0,0)-(10,0) and
    // the point (13,4), 130/100 is clamped to 1, the nearest point is (10,0) and the result is 9 +
    // 16 = 25.
    const double t = std::clamp(
        static_cast<double>((x - a.x) * dx + (y - a.y) * dy) / static_cast<double>(len), 0.0, 1.0);
    px = a.x + static_cast<int64_t>(t * static_cast<double>(dx) + 0.5);
    py = a.y + static_cast<int64_t>(t * static_cast<double>(dy) + 0.5);
  }
  return Square(x - px) + Square(y - py);
}

// Even-odd test: counts the edges crossed by a ray running from the point towards larger x.
// Starting j at the last point closes the ring, so the first point need not be repeated at the
// end.
bool InsideRing(const std::vector<kxPoint_t>& ring, int64_t x, int64_t y) {
  bool inside = false;
  const size_t n = ring.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const kxPoint_t a = ring[i], b = ring[j];
    // The half-open comparison counts a vertex lying exactly on the ray's row once per pass
    // through it. Horizontal edges fail it too, which keeps the division below from dividing by
    // zero.
    if ((a.y > y) != (b.y > y)) {
      const double cross = static_cast<double>(b.x - a.x) * static_cast<double>(y - a.y) /
                               static_cast<double>(b.y - a.y) +
                           a.x;
      if (static_cast<double>(x) < cross) inside = !inside;
    }
  }
  return inside;
}

// Middle of the bounding box, not the mean of the points. The sums are taken in 64 bits because
// two large coordinates can exceed 32 bits.
kxPoint_t BoxCentre(const std::vector<kxPoint_t>& points) {
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const kxPoint_t& p : points) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {static_cast<int32_t>((int64_t{x0} + x1) / 2),
          static_cast<int32_t>((int64_t{y0} + y1) / 2)};
}

// White, light grey, dark grey, black, blue, green, dark blue, red, yellow,
// orange, cyan, brown, pale yellow, pale green, dark red, magenta.
constexpr uint8_t kPatternColours[16][3] = {
    {255, 255, 255}, {211, 211, 211}, {169, 169, 169}, {0, 0, 0},     {0, 0, 255},   {0, 128, 0},
    {0, 0, 139},     {255, 0, 0},     {255, 255, 0},   {255, 165, 0}, {0, 255, 255}, {165, 42, 42},
    {240, 208, 80},  {152, 251, 152}, {139, 0, 0},     {255, 0, 255}};
// Written into masked-out pixels and also given to the bitmap as its colour key, so the two uses
// must stay equal.
constexpr uint16_t kTransparent = 1;

// The bitmap holds a raw pointer into pixels, so the vector must not be resized once the entry is
// built.
struct PatternEntry {
  uint32_t id;
  kxBitmap_t bitmap;
  std::vector<uint16_t> pixels;
};

// Entries are held by pointer so that growing the vector does not move them; bitmap addresses
// already handed out stay valid.
std::vector<std::unique_ptr<PatternEntry>>& PatternCache() {
  static std::vector<std::unique_ptr<PatternEntry>> cache;
  return cache;
}

// Pixels are packed with the leftmost in the high bits. At 4 bits, x = 3 starts at bit 12, which
// is byte 1 with shift 0, the low half of that byte. Depths of 1, 2, 4 and 8 never let a pixel
// straddle two bytes.
uint32_t PixelAt(const std::vector<uint8_t>& plane, int32_t bits, size_t rowBytes, int32_t x,
                 int32_t y) {
  const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bits);
  const uint8_t byte = plane[static_cast<size_t>(y) * rowBytes + bit / 8];
  const int32_t shift = 8 - bits - static_cast<int32_t>(bit % 8);
  return (byte >> shift) & ((1u << bits) - 1);
}

std::unique_ptr<PatternEntry> ConvertPattern(kxCCanvas* canvas, const kxPattern_t& p) {
  const int32_t bits = p.bitsPerPixel;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return nullptr;
  // The bitmap stores its size in 16-bit fields, so larger patterns are refused rather than cut.
  if (p.width <= 0 || p.height <= 0 || p.width > UINT16_MAX || p.height > UINT16_MAX)
    return nullptr;
  // Rows are padded to whole bytes: 9 pixels at 4 bits are 36 bits and take 5 bytes.
  const size_t rowBytes = (static_cast<size_t>(p.width) * static_cast<size_t>(bits) + 7) / 8;
  const size_t planeBytes = rowBytes * static_cast<size_t>(p.height);
  // PixelAt does no bounds check, so both planes must cover the full size before any pixel is
  // read.
  if (p.colours.size() < planeBytes || p.mask.size() < planeBytes) return nullptr;
  std::unique_ptr<PatternEntry> e(new (std::nothrow) PatternEntry{});
  if (e == nullptr) return nullptr;
  e->id = p.id;
  e->pixels.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  uint16_t native[16];
  for (int32_t i = 0; i < 16; ++i)
    native[i] =
        canvas->ColorFromRGB(kPatternColours[i][0], kPatternColours[i][1], kPatternColours[i][2]);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      // Depth 8 can yield values above 15; the low four bits keep the index inside the colour
      // table.
      uint32_t mask = PixelAt(p.mask, bits, rowBytes, x, y) & 15;
      // Index 15 is treated like index 3, the table's only black entry, so both make the pixel
      // transparent below.
      if (mask == 15) mask = 3;
      const uint8_t* m = kPatternColours[mask];
      uint16_t v = kTransparent;
      if (m[0] != 0 || m[1] != 0 || m[2] != 0)
        v = native[PixelAt(p.colours, bits, rowBytes, x, y) & 15];
      e->pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)] = v;
    }
  e->bitmap = {kBitmapColourKey,
               16,
               static_cast<uint16_t>(p.width),
               static_cast<uint16_t>(p.height),
               kTransparent,
               e->pixels.data()};
  return e;
}

}  // namespace

// A point exactly at the distance counts as near. Class 12 objects are also hit anywhere inside
// their ring, however far the outline is.
bool kxObjectNear(const kxRenderObject_t& o, int32_t x, int32_t y, int32_t distance) {
  if (o.points.empty()) return false;
  const int64_t limit = Square(distance);
  if (o.objectClass == 12 && o.points.size() >= 3 && InsideRing(o.points, x, y)) return true;
  if (o.points.size() == 1) return SegmentDistanceSq(o.points[0], o.points[0], x, y) <= limit;
  for (size_t i = 0; i + 1 < o.points.size(); ++i)
    if (SegmentDistanceSq(o.points[i], o.points[i + 1], x, y) <= limit) return true;
  return false;
}

// The cache is searched by pattern id alone, so a changed pattern under a known id keeps its first
// conversion until the cache is cleared. Failed conversions are not stored and are tried again on
// the next call. The cache owns the returned bitmap.
const kxBitmap_t* kxGetPatternSymbol(kxCCanvas* canvas, const kxRenderObject_t& object) {
  if (object.displayType != kPatternDisplayType || object.pattern == nullptr || canvas == nullptr)
    return nullptr;
  auto& cache = PatternCache();
  for (const auto& e : cache)
    if (e->id == object.pattern->id) return &e->bitmap;
  std::unique_ptr<PatternEntry> e = ConvertPattern(canvas, *object.pattern);
  if (e == nullptr) return nullptr;
  cache.push_back(std::move(e));
  return &cache.back()->bitmap;
}

// Frees the bitmaps, so pointers obtained from kxGetPatternSymbol must not be used afterwards.
void kxClearPatternCache() { PatternCache().clear(); }
size_t kxPatternCacheSize() { return PatternCache().size(); }

void kxCMapRenderer::DrawSelection() {
  if (m_selection.empty() || m_pEngine == nullptr) return;
  const uint32_t colour = Native(362);
  for (const kxMapObjectRef_t& ref : m_selection) {
    kxRenderObject_t o{};
    if (!m_pEngine->ReadObject(ref, &o) || o.points.empty()) continue;
    const int32_t count = static_cast<int32_t>(o.points.size());
    switch (o.objectClass) {
      case 11:
      case 16: {
        kxPoint_t p = o.points[0];
        if (PerspectiveActive()) p = m_Perspective.Project(p.x, p.y);
        const kxBitmap_t* icon =
            o.objectClass == 11 ? kxGetClassIcon(o.displayType) : kxGetPointSymbol(o.displayType);
        if (icon == nullptr) {
          m_pCanvas->DrawDot(p.x, p.y, 20, colour);
          break;
        }
        // The box leaves a one-pixel frame around the icon: a 16 by 16 icon at (100,100) gets a
        // box from 91 to 108 on both axes. It is filled first so that the icon lies on top.
        const int32_t left = p.x - icon->width / 2 - 1, top = p.y - icon->height / 2 - 1;
        const int32_t right = left + icon->width + 1, bottom = top + icon->height + 1;
        const kxPoint_t box[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        m_pCanvas->FillPolygon(box, 4, colour);
        kxDrawBitmapCentred(m_pCanvas, p.x, p.y, icon);
        break;
      }
      case 12:
        DrawAreaWithStyle(m_pStyles->GetAreaStyle(11), o.points.data(), count, colour);
        break;
      case 13: {
        std::vector<int32_t> parts = o.parts;
        // Without part lengths, all points form a single line.
        if (parts.empty()) parts.push_back(count);
        int32_t start = 0;
        for (int32_t n : parts) {
          if (start >= count || n < 0) break;
          // Part lengths are not trusted to match the points. With 5 points and parts of 3 and 4,
          // the second part is cut to 2, which keeps the draw from reading past the end.
          n = std::min(n, count - start);
          DrawWithStyle(m_pStyles->GetLineStyle(19), o.points.data() + start, n, colour);
          start += n;
        }
        break;
      }
      default: break;
    }
  }
  FlushPass0and2();
}

// Returns -1 when there is no engine or the object cannot be read.
int32_t kxCMapRenderer::GetObjectClass(const kxMapObjectRef_t& ref) {
  kxRenderObject_t o{};
  if (m_pEngine == nullptr || !m_pEngine->ReadObject(ref, &o)) return -1;
  return o.objectClass;
}

// Appends to the caller's list and skips keys already in it, so several calls can gather into one
// list. The result says whether the list holds anything, including entries from earlier calls.
bool kxCMapRenderer::FindNamedObjects(kxPoint_t point, std::vector<kxNamedObject_t>* list,
                                      bool symbolsOnly) {
  if (list == nullptr || m_pEngine == nullptr) return false;
  kxPoint_t p = point;
  int32_t distance = symbolsOnly ? 50 : 15;
  // The engine picks in flat coordinates, so the tilted point is converted back. The radius
  // doubles too, from 50 to 100 or from 15 to 30.
  if (PerspectiveActive()) {
    p = m_Perspective.Unproject(p.x, p.y);
    distance *= 2;
  }
  std::vector<kxRenderObject_t> found;
  m_pEngine->PickObjects(p.x, p.y, distance, &found);
  for (const kxRenderObject_t& o : found) {
    if ((symbolsOnly && o.objectClass != 16) || o.name.empty()) continue;
    if (std::any_of(list->begin(), list->end(),
                    [&](const kxNamedObject_t& e) { return e.key == o.key; }))
      continue;
    kxNamedObject_t e{};
    e.objectClass = o.objectClass;
    e.ref = o.ref;
    e.key = o.key;
    if (o.objectClass == 16) e.symbol[0] = o.symbol[0], e.symbol[1] = o.symbol[1];
    // Classes 11 and 16 report their own position; other objects can be long or large, so they
    // report the picked point.
    const kxPoint_t at =
        (o.objectClass == 11 || o.objectClass == 16) && !o.points.empty() ? BoxCentre(o.points) : p;
    m_pEngine->ScreenToMap(at.x, at.y, &e.longitude, &e.latitude);
    e.name = o.name;
    list->push_back(std::move(e));
  }
  return !list->empty();
}

// The old buffer goes first, so switching on again starts with an empty one. If the allocation
// fails, the buffer simply stays off.
void kxCMapRenderer::SetSegmentBuffer(bool on, uint32_t bytes) {
  m_pSegments.reset();
  if (on) m_pSegments.reset(new (std::nothrow) kxCSegmentBuffer(bytes));
}

bool kxCMapRenderer::DrawTextToBitmap(const kxTextRequest_t& request, kxBitmap_t* bitmap) {
  // The canvas below writes 16-bit pixels straight into the caller's memory, so other formats must
  // be refused here.
  if (bitmap == nullptr || bitmap->bitsPerPixel != 16 || bitmap->pixels == nullptr ||
      (bitmap->flags & kBitmapAlpha32) != 0 || m_pStyles == nullptr)
    return false;
  // Only the area common to request and bitmap is drawn, while the text position below still
  // follows the requested size.
  const int32_t w = std::min<int32_t>(request.width, bitmap->width);
  const int32_t h = std::min<int32_t>(request.height, bitmap->height);
  if (w <= 0 || h <= 0) return false;
  kxCLabelDrawer* style = m_pStyles->GetTextStyle(request.textStyle);
  if (style == nullptr) return false;
  std::unique_ptr<kxCCanvas> canvas(
      kxCCanvas::Create(0, static_cast<uint16_t*>(bitmap->pixels), bitmap->width, bitmap->height));
  if (canvas == nullptr) return false;
  canvas->SetClip(0, w, 0, h);
  std::vector<char> text(request.text.begin(), request.text.end());
  text.push_back('\0');
  const bool centred = style->IsCentred();
  // A centred style is anchored in the middle, others at the lower left: a 100 by 20 request gives
  // (50,10) or (0,20).
  const int32_t x = centred ? request.width / 2 : 0;
  const int32_t y = centred ? request.height / 2 : request.height;
  const kxLabelBox_t box{x, y, x, y};
  style->Draw(x, y, box, text.data(), 0, 0, canvas.get());
  return true;
}

// The renderer keeps ownership. The returned address stays valid when further sets are added,
// since the vector holds pointers.
kxCFeatureSet* kxCMapRenderer::NewOverlayFeatureSet() {
  m_overlayFeatures.push_back(std::make_unique<kxCFeatureSet>());
  return m_overlayFeatures.back().get();
}

void kxCMapRenderer::ConfigureFeatureSets(const void* settings, uint32_t size) {
  m_LayerFeatures.Configure(settings, size);
  for (auto& f : m_overlayFeatures) f->Configure(settings, size);
}

// The flag chooses one side or the other: true configures the layer set alone, false the overlay
// sets alone. The overload without it configures both.
void kxCMapRenderer::ConfigureFeatureSets(const void* settings, uint32_t size, bool layerOnly) {
  if (layerOnly) {
    m_LayerFeatures.Configure(settings, size);
    return;
  }
  for (auto& f : m_overlayFeatures) f->Configure(settings, size);
}
