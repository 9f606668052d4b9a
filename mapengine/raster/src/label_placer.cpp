// The label placer: proposals, conflict search, drawing and export, and the
// fitting of names along lines.
#include "kx/raster/label_placer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "glyph_walk.h"
#include "kx/raster/raster_math.h"
#include "kx/raster/styles.h"
#include "kx/raster/view_services.h"

namespace {

// These are the five styles GetLabelStyle makes from shield codes 0 to 4; ExportLabels takes 5 off
// again to get the icon's index.
bool IsShield(int32_t style) { return style >= 5 && style <= 9; }

// Edges are inclusive, so boxes that merely touch overlap: one ending at x = 50 meets one starting
// at 50.
bool Overlap(const kxLabelBox_t& a, const kxLabelBox_t& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool Contains(const kxLabelBox_t& box, int32_t x, int32_t y) {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// Rounded length of a vector; squares beyond 32 bits saturate.
int32_t RoundedLength(int64_t dx, int64_t dy) {
  const int64_t sq = dx * dx + dy * dy;
  // The cap keeps the cast to 32 bits from wrapping, so very long vectors all come out at about
  // 65536 or just below.
  return static_cast<int32_t>(kxISqrt(static_cast<uint32_t>(std::min<int64_t>(sq, UINT32_MAX))));
}

// Width of the first `length` characters (at most 255), codes read as signed
// bytes as the rotated text draws them.
int32_t LineTextWidth(const char* text, int32_t length, const kxFont_t* font) {
  if (font == nullptr || text == nullptr) return 0;
  int32_t width = 0;
  for (int32_t i = 0; i < length && i < kLabelTextBytes - 1 && text[i] != 0; ++i) {
    const int32_t c = kx_raster::CharCode(text[i], true);
    // A character outside the font adds no width, just as the glyph walk does not advance for it.
    // The offsets are running column positions, so a glyph's width is the next offset minus its
    // own.
    if (c < font->firstCode || c > font->lastCode) continue;
    width += font->glyphOffsets[c - font->firstCode + 1] - font->glyphOffsets[c - font->firstCode];
  }
  return width;
}

// The destination must hold kLabelTextBytes. The result is terminated in every case; a null source
// gives an empty text.
void CopyText(char* dst, const char* src, size_t length) {
  const size_t n = std::min(length, static_cast<size_t>(kLabelTextBytes - 1));
  size_t i = 0;
  for (; i < n && src != nullptr && src[i] != 0; ++i) dst[i] = src[i];
  dst[i] = 0;
}

}  // namespace

kxCLabelPlacer::kxCLabelPlacer(kxCMapStyleSet* styles, kxCCanvas* canvas,
                               kxIPerspective* perspective)
    : m_pStyles(styles), m_pPerspective(perspective), m_pCanvas(canvas) {
  const int32_t w = canvas != nullptr ? canvas->GetWidth() : 0;
  const int32_t h = canvas != nullptr ? canvas->GetHeight() : 0;
  m_screen = {0, 0, w, h};
  // Proposals are accepted over the screen rectangle unless m_accept is changed later. Without a
  // canvas both shrink to the point (0,0).
  m_accept = m_screen;
}

kxCLabelPlacer::~kxCLabelPlacer() { Clear(); }

void kxCLabelPlacer::Clear() { m_labels.clear(); }

bool kxCLabelPlacer::Perspective() const {
  return m_pStyles != nullptr && m_pStyles->Perspective() != 0 && m_pPerspective != nullptr;
}

// A shield code from 0 to 4 overrides class and type and gives styles 5 to 9. The number is also a
// rank: where boxes overlap, FindConflict prefers the lower style, so changing a value here
// changes which labels survive.
int32_t kxCLabelPlacer::GetLabelStyle(int32_t featureClass, int32_t featureType,
                                      uint32_t shieldCode) {
  if (shieldCode < 5) return static_cast<int32_t>(shieldCode) + 5;
  switch (featureClass) {
    case 11:
      switch (featureType) {
        case 12: return 1;
        case 13: return 2;
        case 14: return 3;
        case 15: return 4;
        case 28:
        case 31: return 0;
        default: return 19;
      }
    case 12: return featureType == 23 ? 16 : (featureType == 24 ? 15 : 20);
    case 13:
      switch (featureType) {
        case 2: return 10;
        case 4: return 11;
        case 5: return 12;
        case 6:
        case 8:
        case 9: return 13;
        case 16:
        case 17:
        case 18:
        case 20: return 14;
        default: return 18;
      }
    case 15: return featureType == 1 ? 21 : (featureType == 2 ? 22 : 23);
    default: return 19;
  }
}

// Writes each line as Ax + By + C = 0 and solves the pair by determinants. The lines are endless:
// the point may lie outside both segments, which the caller must test. For (0,0)-(10,10) and
// (0,10)-(10,0), det is -200 and the result (5,5).
bool kxCLabelPlacer::IntersectLines(kxPoint_t p1, kxPoint_t p2, kxPoint_t p3, kxPoint_t p4,
                                    kxPoint_t* out) {
  const double a = p1.x, b = p1.y, c = p2.x, d = p2.y;
  const double e = p3.x, f = p3.y, g = p4.x, h = p4.y;
  const double A1 = -(d - b), B1 = c - a, C1 = a * (d - b) - b * (c - a);
  const double A2 = -(h - f), B2 = g - e, C2 = e * (h - f) - f * (g - e);
  const double det = A1 * B2 - A2 * B1;
  // Whole coordinates give a whole determinant, so this catches parallel lines and segments of no
  // length. The output is then left unwritten.
  if (std::fabs(static_cast<float>(det)) < 1e-7f) return false;
  const double x = (B1 * C2 - B2 * C1) / det, y = (A2 * C1 - A1 * C2) / det;
  // Far intersections of nearly parallel lines saturate rather than wrap.
  out->x = static_cast<int32_t>(std::clamp(x, -2147483648.0, 2147483647.0));
  out->y = static_cast<int32_t>(std::clamp(y, -2147483648.0, 2147483647.0));
  return true;
}

// Searches from the newest label to the oldest and stops at the first one that decides. *replaced
// is written just for kReplace. With a null box the one question asked is whether the feature
// already has a label.
kxCLabelPlacer::Verdict kxCLabelPlacer::FindConflict(const kxLabelBox_t* box, int32_t style,
                                                     kxFeatureId_t feature,
                                                     size_t* replaced) const {
  for (size_t i = m_labels.size(); i-- > 0;) {
    const kxLabel_t& l = *m_labels[i];
    // A feature is labelled once, wherever its labels would lie. Map numbers are compared by their
    // low 16 bits, and record number -1, used for plain texts, switches the test off.
    if (feature.recordNumber != -1 && l.recordNumber == feature.recordNumber &&
        (l.mapNumber & 0xFFFF) == (feature.mapNumber & 0xFFFF)) {
      return Verdict::kConflict;
    }
    if (box == nullptr) continue;
    if (style == kLineLabelStyle) {
      // For line labels the box is a baseline from (left, top) to (right, bottom), so it is tested
      // as a segment and not as an area.
      const kxPoint_t s{box->left, box->top}, e{box->right, box->bottom};
      if (l.style == kLineLabelStyle) {
        kxPoint_t ip;
        if (!IntersectLines(s, e, {l.box.left, l.box.top}, {l.box.right, l.box.bottom}, &ip)) {
          continue;
        }
        // The sum is positive when the crossing lies between the two ends. On (0,0)-(10,10) the
        // point (5,5) gives 25 + 25 = 50, while (12,12) gives -24 - 24 = -48. A crossing exactly
        // on an end gives 0 and does not count.
        auto between = [&](kxPoint_t p0, kxPoint_t p1) {
          return (double(p0.x) - ip.x) * (double(ip.x) - p1.x) +
                     (double(p0.y) - ip.y) * (double(ip.y) - p1.y) >
                 0;
        };
        if (between(s, e) && between({l.box.left, l.box.top}, {l.box.right, l.box.bottom})) {
          return Verdict::kConflict;
        }
        continue;
      }
      int32_t x0 = s.x, y0 = s.y, x1 = e.x, y1 = e.y;
      // A baseline clashes with a box if either end lies in it or if it passes through with both
      // ends outside; the clip finds the second case.
      if (Contains(l.box, s.x, s.y) || Contains(l.box, e.x, e.y) ||
          ClipSegmentInt(x0, y0, x1, y1, l.box.left, l.box.right, l.box.top, l.box.bottom)) {
        return Verdict::kConflict;
      }
      continue;
    }
    if (!Overlap(l.box, *box)) continue;
    // The label already there has the higher style number and so the lower rank: it gives way.
    if (l.style > style) {
      *replaced = i;
      return Verdict::kReplace;
    }
    // Two labels of style 0 may overlap; this also ends the search, leaving older labels
    // unchecked.
    if (l.style == 0 && style == 0) return Verdict::kNone;
    if (l.style < style) return Verdict::kConflict;
    // Between equal styles the box lower on the screen wins, then the one further left. An
    // existing bottom of 103 gives way to a new 110; with equal bottoms, an existing left of 95
    // gives way to 90. On a full tie the existing label stays, so proposing the same box twice
    // changes nothing.
    if (l.box.bottom > box->bottom) return Verdict::kConflict;
    if (l.box.bottom < box->bottom || l.box.left > box->left) {
      *replaced = i;
      return Verdict::kReplace;
    }
    return Verdict::kConflict;
  }
  return Verdict::kNone;
}

void kxCLabelPlacer::Propose(int32_t x, int32_t y, const kxLabelBox_t& box, kxFeatureId_t feature,
                             int32_t style, const char* text) {
  if (box.right < m_accept.left || box.left > m_accept.right || box.bottom < m_accept.top ||
      box.top > m_accept.bottom) {
    return;
  }
  size_t index = 0;
  // A label with its own text is searched without a feature number, so the same name may appear in
  // several places.
  const Verdict v =
      FindConflict(&box, style, text != nullptr ? kxFeatureId_t{-1, 0} : feature, &index);
  if (v == Verdict::kConflict) return;
  kxLabel_t* label = nullptr;
  if (v == Verdict::kReplace) {
    // The loser is overwritten in its slot, so the new label takes over its index and its turn in
    // the drawing order.
    label = m_labels[index].get();
  } else {
    std::unique_ptr<kxLabel_t> fresh(new (std::nothrow) kxLabel_t{});
    if (fresh == nullptr) return;
    label = fresh.get();
    m_labels.push_back(std::move(fresh));
  }
  label->style = style;
  label->recordNumber = text != nullptr ? -1 : feature.recordNumber;
  label->mapNumber = text != nullptr ? 0 : feature.mapNumber;
  // An empty text marks a name still to be looked up by FetchText. A replaced label must lose its
  // old text here, or it would be drawn under the new feature.
  label->text[0] = 0;
  if (text != nullptr) CopyText(label->text, text, kLabelTextBytes - 1);
  label->box = box;
  label->anchorX = x;
  label->anchorY = y;
}

void kxCLabelPlacer::AddFeatureLabel(int32_t x, int32_t y, kxFeatureId_t feature, int32_t style) {
  if (Perspective()) {
    const kxPoint_t p = m_pPerspective->Project(x, y);
    // Points that project above the horizon row are dropped.
    if (p.y < m_pPerspective->HorizonRow()) return;
    x = p.x;
    y = p.y;
  }
  if (y < m_screen.top) return;
  // The name is not known yet, so the box is a fixed guess, which DrawLabels corrects on the right
  // for the labels it draws. An anchor at (100,200) gives 85 to 130 by 170 to 215 for a shield and
  // 95 to 150 by 180 to 203 otherwise.
  const kxLabelBox_t box = IsShield(style) ? kxLabelBox_t{x - 15, y - 30, x + 30, y + 15}
                                           : kxLabelBox_t{x - 5, y - 20, x + 50, y + 3};
  Propose(x, y, box, feature, style, nullptr);
}

void kxCLabelPlacer::AddTextLabel(int32_t x, int32_t y, const char* text, int32_t style) {
  // The negative width asks for measuring.
  AddMeasuredTextLabel(x, y, text, style, -1);
}

// Also hands back the font the width depends on, or null for shields and styles without a drawer.
// The width is 0 without a drawer or text.
int32_t kxCLabelPlacer::TextLabelWidth(const char* text, int32_t style,
                                       const kxFont_t** font) const {
  kxCLabelDrawer* drawer = m_pStyles != nullptr ? m_pStyles->GetLabelDrawer(style) : nullptr;
  // Shields have boxes of their own size; text drawers measure by their font.
  if (font != nullptr) *font = drawer != nullptr && !IsShield(style) ? drawer->GetFont() : nullptr;
  if (drawer == nullptr || text == nullptr) return 0;
  // Measured as kept: cut to the label's text length (most names fit).
  const char* kept = text;
  char cut[kLabelTextBytes];
  // strnlen reads no further than the limit, and the copy is made just for names that reach it.
  if (strnlen(text, kLabelTextBytes - 1) == kLabelTextBytes - 1) {
    CopyText(cut, text, kLabelTextBytes - 1);
    kept = cut;
  }
  return drawer->GetWidth(kept);
}

void kxCLabelPlacer::AddMeasuredTextLabel(int32_t x, int32_t y, const char* text, int32_t style,
                                          int32_t width) {
  if (text == nullptr) return;
  if (Perspective()) {
    const kxPoint_t p = m_pPerspective->Project(x, y);
    x = p.x;
    y = p.y;
  }
  if (y < m_screen.top) return;
  kxLabelBox_t box;
  if (IsShield(style)) {
    box = {x - 15, y - 30, x + 30, y + 15};
  } else {
    // A width of 0 or more is taken as already measured. For x = 100 and a width of 40 the box
    // runs from 95 to 150.
    const int32_t w = width >= 0 ? width : TextLabelWidth(text, style, nullptr);
    box = {x - 5, y - 20, x + w + 10, y + 3};
  }
  Propose(x, y, box, {-1, 0}, style, text);
}

void kxCLabelPlacer::AddLineShields(const kxPoint_t* points, int32_t count, kxFeatureId_t feature,
                                    int32_t style) {
  if (feature.recordNumber == -1 || points == nullptr || count < 2) return;
  // The straight distance between the two ends, not the length along the line: a closed or nearly
  // closed line gets no shields.
  const int32_t chord = RoundedLength(int64_t{points[count - 1].x} - points[0].x,
                                      int64_t{points[count - 1].y} - points[0].y);
  if (chord < 5) return;
  int32_t spacing = 300;
  if (style >= 5 && style <= 10)
    spacing = 350;
  else if (style == 11 || style == 12)
    spacing = 200;
  else if (style == 13)
    spacing = 100;
  // Spacing is measured on the points as given, before AddFeatureLabel projects them.
  if (Perspective()) spacing *= 3;
  if (chord < spacing / 2 || count < 3) {
    // A short line gets one label, halfway along its middle segment: with four points m is 1, the
    // segment from point 1 to point 2. Two points must end here too, since the loop below would
    // not run for them.
    const int32_t m = (count - 1) / 2;
    AddFeatureLabel(static_cast<int32_t>((int64_t{points[m].x} + points[m + 1].x) / 2),
                    static_cast<int32_t>((int64_t{points[m].y} + points[m + 1].y) / 2), feature,
                    style);
    return;
  }
  // The distance from the start of the current segment to the next label. With spacing 300 it
  // begins at 75; a segment 200 long gets a label at 75, d becomes 375, and 175 is carried into
  // the next segment.
  int64_t d = spacing / 4;
  for (int32_t i = 0; i + 2 < count; ++i) {
    const int64_t dx = int64_t{points[i + 1].x} - points[i].x;
    const int64_t dy = int64_t{points[i + 1].y} - points[i].y;
    const int64_t t = RoundedLength(dx, dy);
    // Each segment ends with d greater than t, so d stays above 0 after the subtraction. A segment
    // of length 0 therefore skips this loop and is never divided by.
    for (; d <= t; d += spacing) {
      AddFeatureLabel(static_cast<int32_t>(points[i].x + dx * d / t),
                      static_cast<int32_t>(points[i].y + dy * d / t), feature, style);
    }
    d -= t;
  }
}

void kxCLabelPlacer::AddLineTexts(const kxPoint_t* points, int32_t count, const char* text,
                                  int32_t style) {
  if (text == nullptr || *text == 0 || points == nullptr) return;
  // One text at the middle of every twentieth segment: 0, 20, 40 and so on. Texts that crowd each
  // other are sorted out by Propose.
  for (int32_t i = 0; i < count - 1; i += 20) {
    AddTextLabel(static_cast<int32_t>((int64_t{points[i].x} + points[i + 1].x) >> 1),
                 static_cast<int32_t>((int64_t{points[i].y} + points[i + 1].y) >> 1), text, style);
  }
}

// Looks a name up when it is first needed and keeps it in the label. True does not promise a text:
// without a context, or for a nameless feature, it may still be empty.
bool kxCLabelPlacer::FetchText(kxLabel_t& label, kxIMapDataContext* context) {
  if (label.style == 24) return false;
  if (label.text[0] != 0) return true;
  if (label.recordNumber == -1) return false;
  if (context != nullptr) {
    context->GetFeatureName(label.recordNumber, label.mapNumber, label.text, kLabelTextBytes);
  }
  // Ends the text whatever the context wrote into the buffer.
  label.text[kLabelTextBytes - 1] = 0;
  return true;
}

void kxCLabelPlacer::DrawLabels(kxIMapDataContext* context) {
  std::vector<kxLabelBox_t> drawn;
  drawn.reserve(m_labels.size());
  const uint8_t perspective = m_pStyles != nullptr ? m_pStyles->Perspective() : 0;
  // Newest first: whatever is drawn earlier claims its space, and later labels that overlap it are
  // skipped.
  for (size_t i = m_labels.size(); i-- > 0;) {
    kxLabel_t& l = *m_labels[i];
    kxCLabelDrawer* drawer = m_pStyles != nullptr ? m_pStyles->GetLabelDrawer(l.style) : nullptr;
    // Line labels were tested when placed and take no part in the overlap test. They must leave
    // before the box is adjusted below, which would spoil their baseline.
    if (l.style == kLineLabelStyle) {
      if (drawer != nullptr)
        drawer->Draw(l.anchorX, l.anchorY, l.box, l.text, 0, perspective, nullptr);
      continue;
    }
    if (!FetchText(l, context)) continue;
    // Now that the name is known, the guessed right edge becomes the real one. The change stays in
    // the label, so HitTest sees it as well.
    l.box.right = l.box.left + TextWidth(l.text, drawer != nullptr ? drawer->GetFont() : nullptr);
    bool free = true;
    // Style 0 is drawn over anything, yet its box is still recorded so that other labels avoid it.
    if (l.style != 0) {
      for (const kxLabelBox_t& b : drawn) {
        if (Overlap(b, l.box)) {
          free = false;
          break;
        }
      }
    }
    if (!free) continue;
    if (drawer != nullptr)
      drawer->Draw(l.anchorX, l.anchorY, l.box, l.text, 0, perspective, nullptr);
    drawn.push_back(l.box);
  }
}

// Lists the labels oldest first, including those DrawLabels skipped for overlap, and may look up
// names itself, so it does not depend on drawing having come first.
void kxCLabelPlacer::ExportLabels(std::list<kxLabelInfo_t>& out, kxIMapDataContext* context) {
  for (const auto& p : m_labels) {
    kxLabel_t& l = *p;
    if (!FetchText(l, context)) continue;
    kxCLabelDrawer* drawer = m_pStyles != nullptr ? m_pStyles->GetLabelDrawer(l.style) : nullptr;
    kxLabelInfo_t info{};
    info.anchorX = l.anchorX;
    info.anchorY = l.anchorY;
    info.width = static_cast<uint16_t>(drawer != nullptr ? drawer->GetWidth(l.text) : 0);
    info.height = static_cast<uint16_t>(drawer != nullptr ? drawer->GetHeight() : 0);
    info.style = l.style;
    std::memcpy(info.text, l.text, kLabelTextBytes);
    kxIViewResources* res = m_pStyles != nullptr ? m_pStyles->Resources() : nullptr;
    info.shieldIcon =
        IsShield(l.style) && res != nullptr ? res->GetShieldIcon(l.style - 5) : nullptr;
    out.push_back(info);
  }
}

// Clips the line to the view, projects the pieces, picks the stretch in the middle that the name
// needs, and passes its chord to PlaceLineLabel if the stretch is straight enough. Any step that
// fails leaves the line without a label.
void kxCLabelPlacer::AddLineLabel(kxCCanvas* canvas, kxIMapDataContext* context,
                                  const kxPoint_t* points, int32_t count, kxFeatureId_t feature,
                                  const kxFont_t* font) {
  if (feature.recordNumber == -1 || points == nullptr || canvas == nullptr) return;
  int32_t left = 0, right = canvas->GetWidth(), top = 0, bottom = canvas->GetHeight();
  const bool perspective = Perspective();
  // In perspective the points are clipped in source coordinates, so the bounds must be the source
  // rectangle; projection follows the clip.
  if (perspective) m_pPerspective->GetSourceRect(&left, &right, &top, &bottom);

  struct Piece {
    kxPoint_t s, e;
    double length;
  };
  Piece pieces[39];
  int32_t n = 0;
  // At most 39 visible pieces are kept; the line beyond them is ignored.
  for (int32_t i = 0; i + 1 < count && n < 39; ++i) {
    int32_t x0 = points[i].x, y0 = points[i].y, x1 = points[i + 1].x, y1 = points[i + 1].y;
    const bool inside = x0 >= left && x0 <= right && y0 >= top && y0 <= bottom && x1 >= left &&
                        x1 <= right && y1 >= top && y1 <= bottom;
    if (!inside && !ClipSegmentInt(x0, y0, x1, y1, left, right, top, bottom)) continue;
    kxPoint_t s{x0, y0}, e{x1, y1};
    if (perspective) {
      s = m_pPerspective->Project(s.x, s.y);
      e = m_pPerspective->Project(e.x, e.y);
    }
    pieces[n++] = {s, e, 0};
  }
  if (n == 0) return;

  // A temporary label, so that FetchText can supply the name before anything is stored.
  kxLabel_t probe{};
  probe.recordNumber = feature.recordNumber;
  probe.mapNumber = feature.mapNumber;
  probe.style = kLineLabelStyle;
  if (!FetchText(probe, context)) return;
  const int32_t length = static_cast<int32_t>(std::strlen(probe.text));
  const double tw = LineTextWidth(probe.text, length, font);

  double total = 0;
  for (int32_t i = 0; i < n; ++i) {
    pieces[i].length = RoundedLength(int64_t{pieces[i].e.x} - pieces[i].s.x,
                                     int64_t{pieces[i].e.y} - pieces[i].s.y);
    total += pieces[i].length;
  }
  // The name must fit on the visible length of the line.
  if (!(tw <= total)) return;

  kxPoint_t s = pieces[0].s, e = pieces[0].e;
  double offset = 0;
  if (n > 1) {
    // Spare length on each side of the centred name. Pieces of 50, 100 and 50 with a name of 80
    // give h = 60: from either end the running sum first reaches 60 in the middle piece, so first
    // and last are both 1.
    const double h = (total - tw) / 2;
    int32_t first = 0, last = n - 1;
    double sum = 0;
    for (first = 0; first < n; ++first) {
      sum += pieces[first].length;
      if (sum >= h) break;
    }
    sum = 0;
    for (last = n - 1; last >= 0; --last) {
      sum += pieces[last].length;
      if (sum >= h) break;
    }
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, first, n - 1);
    s = pieces[first].s;
    e = pieces[last].e;
    if (first < last) {
      const double D = RoundedLength(int64_t{e.x} - s.x, int64_t{e.y} - s.y);
      // A closed stretch has no chord to measure straightness against.
      if (D <= 0) return;
      // dmin starts at 0 so that the chord itself counts in the spread; dmax starts below any
      // distance that could pass the test.
      double dsum = 0, dmin = 0, dmax = -D;
      for (int32_t i = first; i < last; ++i) {
        const kxPoint_t v = pieces[i].e;
        // Signed distance of an inner corner from the chord, by cross product. For a chord
        // (0,0)-(100,0) and a corner at (50,10) it is 1000 / 100 = 10, positive being lower on the
        // screen.
        const double d = ((double(v.y) - s.y) * (double(e.x) - s.x) -
                          (double(v.x) - s.x) * (double(e.y) - s.y)) /
                         D;
        dsum += d;
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
      }
      // Limits the mean distance to a quarter of the chord and the spread to a fifth. The corner
      // above gives 0.1 for both and passes.
      if (!(std::fabs(dsum) / (D * (last - first)) <= 0.25 && (dmax - dmin) / D <= 0.2)) return;
      // Moves the baseline midway between the extremes: with 0 and 10 the offset is -5, which
      // PlaceLineLabel turns into 5 pixels down.
      offset = -(dmax + dmin) / 2;
    }
  }
  int64_t dx = int64_t{e.x} - s.x;
  const int64_t dy = int64_t{e.y} - s.y;
  if (dx == 0) dx = 1;
  // Whole division: dx = 2 with dy = 31 gives 15 and is steep, dy = 29 gives 14 and is not. The 1
  // put in for dx = 0 avoids dividing by zero.
  const bool steep = std::llabs(dy / dx) >= 15;
  // Steep names run up the screen, all others from left to right. Swapping the ends turns the
  // chord's normal round, so the offset must change sign to stay on the same side.
  if (steep ? e.y >= s.y : s.x > e.x) {
    std::swap(s, e);
    offset = -offset;
  }
  PlaceLineLabel(probe.text, length, font, s, e, static_cast<int32_t>(offset), feature);
}

void kxCLabelPlacer::PlaceLineLabel(const char* text, int32_t length, const kxFont_t* font,
                                    kxPoint_t s, kxPoint_t e, int32_t offset,
                                    kxFeatureId_t feature) {
  const double tw = LineTextWidth(text, length, font);
  // A zero-length chord still places the label on its point.
  const double D = std::max(RoundedLength(int64_t{e.x} - s.x, int64_t{e.y} - s.y), 1);
  const double sn = (double(e.y) - s.y) / D, cs = (double(e.x) - s.x) / D;
  // The chord's middle, shifted along its normal (sn, -cs).
  const double cx = (double(s.x) + e.x) / 2 + offset * sn;
  const double cy = (double(s.y) + e.y) / 2 - offset * cs;
  // Half the text width to each side of the centre. The ends keep the reading direction, so left
  // may exceed right and top may exceed bottom. When both ends coincide, sn and cs are 0 and the
  // baseline shrinks to a point.
  const kxLabelBox_t baseline{
      static_cast<int32_t>(cx - tw / 2 * cs), static_cast<int32_t>(cy - tw / 2 * sn),
      static_cast<int32_t>(cx + tw / 2 * cs), static_cast<int32_t>(cy + tw / 2 * sn)};
  size_t unused = 0;
  // For this style the search answers kConflict or kNone, so a line label never replaces another
  // and the index is not needed.
  if (FindConflict(&baseline, kLineLabelStyle, feature, &unused) != Verdict::kNone) return;
  std::unique_ptr<kxLabel_t> label(new (std::nothrow) kxLabel_t{});
  if (label == nullptr) return;
  label->style = kLineLabelStyle;
  label->recordNumber = feature.recordNumber;
  label->mapNumber = feature.mapNumber;
  CopyText(label->text, text, static_cast<size_t>(std::max(length, 0)));
  label->anchorX = static_cast<int32_t>(cx);
  label->anchorY = static_cast<int32_t>(cy);
  label->box = baseline;
  m_labels.push_back(std::move(label));
}

// Returns the index of the newest label containing the point, or -1. The index holds until the
// labels are cleared, though a later proposal may put another label in that slot.
int32_t kxCLabelPlacer::HitTest(int32_t x, int32_t y) const {
  for (size_t i = m_labels.size(); i-- > 0;) {
    const kxLabelBox_t& b = m_labels[i]->box;
    // A line label's box is its baseline, whose ends may come in any order.
    if (x >= std::min(b.left, b.right) && x <= std::max(b.left, b.right) &&
        y >= std::min(b.top, b.bottom) && y <= std::max(b.top, b.bottom))
      return static_cast<int32_t>(i);
  }
  return -1;
}
