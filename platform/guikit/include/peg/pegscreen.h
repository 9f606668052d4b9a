// GUI kit screen: draws shapes, bitmaps and text in kit fonts on an RGB565
// canvas of the screen's size, or on an off-screen canvas that becomes a
// bitmap. Drawing happens between BeginDraw and EndDraw (nested): each
// begin narrows the clip to the caller's rectangle (and the ancestors'
// client areas at the outermost level) and every primitive clips to it and
// to the canvas. At the outermost EndDraw the damaged rectangle goes to the
// bound blit target, if any; a detached screen keeps it on its canvas only.
// Every text drawn on the screen is journalled (text, rectangle, font,
// colour) so tests read what a screen shows. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "peg/pegrecords.h"
#include "peg/pegtypes.h"

class PegThing;
class PegPageRuns;
struct PegGlyphShades;

// Where a bound screen's damage goes: `pixels` is the whole canvas (stride
// in pixels), `damage` the part to copy, in canvas coordinates.
class PegBlitTarget {
 public:
  virtual ~PegBlitTarget() = default;
  virtual void Blit(const WORD* pixels, int stride, int width, int height,
                    const PegRect& damage) = 0;
};

// Line and fill attributes. `dash`: bit i of the 32-bit pattern says
// whether the i-th pixel along a line (modulo 32) is drawn; 0 or all ones
// draw solid. `pattern`: a bitmap tiled from the screen origin that fills a
// polygon in place of `fill`.
struct PegBrush {
  PegColour line = 0;
  PegColour fill = 0;
  bool filled = false;
  WORD width = 1;
  DWORD dash = 0;
  const PegBitmap* pattern = nullptr;
};

struct PegTextRecord {
  std::u16string text;
  PegRect rect;
  const PegFont* font = nullptr;
  PegColour colour = 0;
  // The object whose drawing drew it (innermost BeginDraw caller): its
  // class's type name and id, kept as names so the object may go first.
  const char* ownerType = nullptr;
  WORD ownerId = 0;
  // The object itself: valid only while it lives (a caller reading the
  // journal right after a redraw).
  const PegThing* owner = nullptr;
  // The part inside the clip, on the screen itself (empty when clipped
  // away or drawn into an off-screen canvas).
  PegRect shown = kPegEmptyRect;
};

class PegScreen {
 public:
  // A detached screen of the rectangle's size (its top-left is the canvas
  // origin, normally 0, 0).
  explicit PegScreen(const PegRect& rect);
  ~PegScreen();
  PegScreen(const PegScreen&) = delete;
  PegScreen& operator=(const PegScreen&) = delete;

  // Sends damage to `target` from now on (null: detached). The target is
  // borrowed.
  void Bind(PegBlitTarget* target) { m_target = target; }
  PegBlitTarget* Target() const { return m_target; }

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  const WORD* Pixels() const { return m_pixels.data(); }
  PegColour GetPixel(int x, int y) const;

  // Nested drawing brackets. `caller` may be null (whole canvas).
  void BeginDraw(const PegThing* caller);
  void BeginDraw(const PegThing* caller, const PegRect& clip);
  void EndDraw();
  const PegRect& Clip() const;

  // Fills (brush.filled) and outlines (brush.width > 0) a rectangle.
  void Rectangle(const PegRect& r, const PegBrush& brush);
  void Line(int x0, int y0, int x1, int y1, const PegBrush& brush);
  void PolyLine(const PegPoint* points, int count, const PegBrush& brush);
  // Filled by the even-odd rule with the fill colour or the pattern, then
  // outlined when the width is above 0.
  void Polygon(const PegPoint* points, int count, const PegBrush& brush);
  void Circle(int cx, int cy, int radius, const PegBrush& brush);
  void PutPixel(int x, int y, PegColour c);
  // Moves the pixels of `area` (within the clip) by `dy` rows; the rows it
  // uncovers keep what they held, for the caller to draw.
  void MoveArea(const PegRect& area, int dy);

  // Bitmaps: at a point, stretched over a rectangle, or tiled over one from
  // its top-left. Bitmaps of 8 bits per pixel index the kit colour table.
  void Bitmap(PegPoint at, const PegBitmap* b);
  void BitmapStretch(const PegRect& r, const PegBitmap* b);
  void BitmapTile(const PegRect& r, const PegBitmap* b);

  // Draws `count` characters (-1: up to the terminator) with the top-left
  // of the text at `at`; returns the width drawn. Characters that no page
  // holds take no room.
  int DrawText(PegPoint at, const WCHAR* text, PegColour colour, const PegFont* font,
               int count = -1);
  int TextWidth(const WCHAR* text, const PegFont* font, int count = -1) const;
  int TextHeight(const PegFont* font) const { return font ? font->height : 0; }

  // Off-screen canvases: a bitmap of 16 bits per pixel owned by the screen
  // until DestroyBitmap. OpenCanvas directs drawing into it, with
  // `origin` (screen coordinates) at its top-left, until CloseCanvas.
  PegBitmap* CreateBitmap(int width, int height);
  void DestroyBitmap(PegBitmap* b);
  void OpenCanvas(PegBitmap* b, PegPoint origin);
  void CloseCanvas();
  // Draws `what` into a new bitmap of its size (owned as CreateBitmap's).
  PegBitmap* RenderToBitmap(PegThing* what);

  // Pointer shapes 0-6 (arrow, sizing, I-beam, cross) have no picture here.
  void SetPointerType(int shape) { m_pointer = shape; }
  int PointerType() const { return m_pointer; }

  // Texts drawn, oldest first; past kJournalLimit records the older half
  // is dropped.
  static constexpr size_t kJournalLimit = 4096;
  const std::vector<PegTextRecord>& TextJournal() const { return m_journal; }
  void ClearJournal() { m_journal.clear(); }

 private:
  struct Canvas {
    WORD* pixels;
    int width, height;
    int ox, oy;                  // screen coordinates of pixel (0, 0)
    std::vector<PegRect> clips;  // BeginDraw nesting on this canvas
    std::vector<const PegThing*> callers;
  };
  struct Owned;

  void UpdateClip();
  void Plot(int x, int y, PegColour c);
  void Blend(int x, int y, PegColour c, int alpha16);
  void Span(int x0, int x1, int y, PegColour c);
  void Stamp(int x, int y, int width, PegColour c);
  void Damage(const PegRect& r);
  PegColour BitmapPixel(const PegBitmap* b, int x, int y, bool* transparent, int* alpha) const;
  void BitmapRows(PegPoint at, const PegBitmap* b, int srcX, int srcY, int w, int h);
  void Glyphs(const PegFont* page, int column, int width, int x, int y, PegColour colour);
  void GlyphRuns(PegPageRuns& runs, size_t k, int width, int x, int y, PegColour colour,
                 const PegGlyphShades& shades);

  int m_width, m_height;
  std::vector<WORD> m_pixels;
  std::vector<Canvas> m_canvases;
  PegRect m_clip = kPegEmptyRect;  // the top canvas's clip within its bounds
  PegRect m_damage = kPegEmptyRect;
  PegBlitTarget* m_target = nullptr;
  std::vector<std::unique_ptr<Owned>> m_owned;
  std::vector<PegTextRecord> m_journal;
  int m_pointer = 0;
};
