// Contours, the segment buffer and the label manager set-up.
#include "kx/mapview/contours.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kx/mapview/palette.h"

// Draws contour lines with their elevation labels, and stores line segments for later drawing.
// kxDrawContours sets the area on the source and hands it a drawer, whose Segment method draws one
// piece at a time and counts pieces per level to space the labels. The segment buffer copies
// points into a fixed arena and gives them back in the order they were added. kxDrawSegmentBuffer
// replays it from the start with a colour chosen by each record's code.
kxCLabelPlacer* kxCreateLabelManager(kxCStyleTable* styles, kxCCanvas* canvas,
                                     kxCPerspective* perspective) {
  return new (std::nothrow)
      kxCLabelPlacer(styles != nullptr ? &styles->Styles() : nullptr, canvas, perspective);
}

// The two colours are read once here, and the label counters start at zero. As kxDrawContours
// builds a drawer per call, label spacing starts afresh each time.
kxCContourDrawer::kxCContourDrawer(kxCLabelPlacer* labels, kxCCanvas* canvas,
                                   kxCPerspective* perspective, kxIContourLevels* levels)
    : m_pLabels(labels),
      m_pCanvas(canvas),
      m_pPerspective(perspective),
      m_pLevels(levels),
      m_nIntermediate(static_cast<uint32_t>(kxMapPaletteGet(335))),
      m_nIndex(static_cast<uint32_t>(kxMapPaletteGet(336))),
      m_counters(kContourLevels, 0) {}

int16_t kxCContourDrawer::Counter(int32_t level) const {
  return level >= 0 && level < kContourLevels ? m_counters[level] : 0;
}

void kxCContourDrawer::Segment(const int32_t from[2], const int32_t to[2], int32_t level) {
  // Works on copies, because the label further down needs the unprojected start point.
  kxPoint_t a{from[0], from[1]}, b{to[0], to[1]};
  if (m_pPerspective != nullptr) {
    a = m_pPerspective->Project(a.x, a.y);
    b = m_pPerspective->Project(b.x, b.y);
  }
  // Only multiples of five, 0 and negative ones included, get the solid line and can go on to a
  // label.
  if (level % 5 != 0) {
    m_pCanvas->DrawPatternLine(a.x, a.y, b.x, b.y, m_nIntermediate, 0xCCCCCCCCu);
    return;
  }
  m_pCanvas->DrawThinLine(a.x, a.y, b.x, b.y, m_nIndex);
  // Levels past the counter table are drawn but never labelled.
  if (m_pLabels == nullptr || level < 0 || level >= kContourLevels) return;
  int16_t& counter = m_counters[level];
  // Stops at the maximum instead of wrapping to a negative count. The counter can run far past the
  // spacing while the segments are too short for a label.
  if (counter < INT16_MAX) ++counter;
  if (counter < kContourLabelSpacing) return;
  // Both tests mean at least 5 units after projection: (4, 4) is too short, (5, 0) is enough. The
  // counter is not reset on this return, so a due label goes to the next long enough segment of
  // the level.
  if (!(std::abs(b.x - a.x) > 4 || std::abs(b.y - a.y) >= 5)) return;
  counter = 0;
  char text[16];
  std::snprintf(text, sizeof(text), "%d",
                m_pLevels != nullptr ? m_pLevels->LevelElevation(level) : 0);
  // The label manager projects its anchors itself.
  m_pLabels->AddTextLabel(from[0], from[1], text, kContourLabelStyle);
}

void kxDrawContours(kxIContourSource* source, kxCCanvas* canvas, kxCPerspective* perspective,
                    kxCLabelPlacer* labels) {
  if (source == nullptr || canvas == nullptr) return;
  int32_t rect[4] = {0, 0, canvas->GetWidth(), canvas->GetHeight()};
  if (perspective != nullptr) {
    int32_t x0, x1, y0, y1;
    // The perspective returns both x values before the y values, while the area wants x, y, x, y;
    // hence the reordering.
    perspective->GetVisibleRect(&x0, &x1, &y0, &y1);
    rect[0] = x0, rect[1] = y0, rect[2] = x1, rect[3] = y1;
  }
  source->SetArea(rect);
  // The drawer lives only for this call, so the source must not keep the pointer. The source also
  // supplies the elevations for the labels.
  kxCContourDrawer drawer(labels, canvas, perspective, source);
  source->GenerateContours(&drawer);
}

kxCSegmentBuffer::kxCSegmentBuffer(uint32_t size) : m_arena(size) {}

bool kxCSegmentBuffer::Add(const kxPoint_t* points, uint32_t byteLength, int32_t count,
                           int32_t code, int32_t extra) {
  // A count of zero is accepted if points is not null, and adds a record without points.
  if (count < 0 || points == nullptr) return false;
  const uint64_t need = static_cast<uint64_t>(count) * sizeof(kxPoint_t);
  // The 64-bit product cannot wrap, and the subtraction cannot go below zero because m_nWrite
  // never passes the arena size. With 90 of 100 bytes used, a need of 16 is refused and nothing
  // changes.
  if (need > m_arena.size() - m_nWrite) return false;
  if (need != 0) std::memcpy(m_arena.data() + m_nWrite, points, need);
  // The offset must be taken before m_nWrite moves on. byteLength is only stored for the reader;
  // the copied size comes from count.
  m_records.push_back({m_nWrite, byteLength, count, code, extra, 0});
  m_nWrite += static_cast<uint32_t>(need);
  return true;
}

// The points lead straight into the arena and are not a copy, so they hold only until Clear and a
// later Add overwrite them. At the end the outputs stay unchanged.
bool kxCSegmentBuffer::Next(const kxPoint_t** points, uint32_t* byteLength, int32_t* count,
                            int32_t* code, int32_t* extra, int32_t* spare) {
  if (m_nRead >= m_records.size()) return false;
  const Record& r = m_records[m_nRead++];
  *points = reinterpret_cast<const kxPoint_t*>(m_arena.data() + r.offset);
  *byteLength = r.byteLength;
  *count = r.count;
  *code = r.code;
  *extra = r.extra;
  *spare = r.spare;
  return true;
}

void kxCSegmentBuffer::Clear() {
  m_records.clear();
  m_nWrite = 0;
  m_nRead = 0;
}

void kxDrawSegmentBuffer(kxCSegmentBuffer* buffer, kxCStyleTable* styles,
                         kxCPerspective* perspective) {
  if (buffer == nullptr || styles == nullptr) return;
  kxCLinePrimitive* line = styles->GetLineStyle(kSegmentLineStyle);
  // Starting from the first record lets the same buffer be drawn again, whatever was read before.
  buffer->Rewind();
  const kxPoint_t* points;
  uint32_t bytes;
  int32_t count, code, extra, spare;
  while (buffer->Next(&points, &bytes, &count, &code, &extra, &spare)) {
    // Codes 72 to 76 map to palette entries 344 to 348, so 74 gives 346; other codes use 343.
    const int32_t index = code >= 72 && code <= 76 ? 344 + (code - 72) : 343;
    if (line == nullptr || count < 2) continue;
    const uint32_t colour = static_cast<uint32_t>(kxMapPaletteGet(index));
    if (perspective != nullptr)
      line->DrawProjected(perspective, points, count, colour);
    else
      line->Draw(points, count, colour);
  }
}
