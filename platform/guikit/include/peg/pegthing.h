// GUI kit objects: the base object (a rectangle in screen coordinates,
// client and invalid rectangles, style and status words, id, notification
// mask, four colour indices, and tree links: parent, first child, next
// sibling), the window (background bitmap, scroll mode, focus moved by the
// direction keys, modal run), the presentation manager at the root (run
// loop, message routing, current object, pointer capture, pending drawing)
// and the text prompt. A parent owns its children: deleting it deletes
// them. The kit's queue, timers, screen and presentation manager are those
// of the current PegKit (see pegkit.h); without one, objects still work as
// a tree and post nothing. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peg/pegmessage.h"
#include "peg/pegtypes.h"

class PegPresentationManager;
class PegScreen;
class PegTimerManager;
struct PegFont;

// The result of a message handler that ends the run loop.
constexpr int kPegLoopExit = -22;
// The parameter of message 15 when the focus is given back to what had it
// before a window above went: no new focus, so no "received the focus"
// signal.
constexpr SHORT kPegFocusGivenBack = 1;

class PegThing {
  friend class PegPresentationManager;

 public:
  PegThing(const PegRect& rect, WORD id = 0, DWORD style = kPegFrameNone);
  PegThing(const PegThing&) = delete;
  PegThing& operator=(const PegThing&) = delete;
  // Deletes the children; drops this object's pending messages and timers
  // and every reference the presentation manager holds to it.
  virtual ~PegThing();

  virtual WORD Type() const { return m_type; }
  void SetType(WORD type) { m_type = type; }
  // Draws the frame and background, then the children; nothing while
  // hidden.
  virtual void Draw();
  // Kit handling of a message; 0 when handled.
  virtual int Message(const PegMessage& m);
  // False for a control switched off by the program: the presentation
  // gives it, and what it holds, no pointer message, and hands its keys to
  // what holds it. (A button without the enabled style still hears the pen
  // and refuses the press itself.)
  virtual bool TakesInput() const { return (Status() & kPegStatSwitchedOff) == 0; }
  // True for a window that itself decides which of the objects it holds a
  // pen press reaches (a scroll panel refuses disabled ones): the
  // presentation hands it the press of anything inside it, the outermost
  // such window first.
  virtual bool RoutesPresses() const { return false; }

  // Adds `what` as the first child (found first by Find); it is taken off a
  // previous parent. With `draw` its area is queued for drawing.
  virtual void Add(PegThing* what, bool draw = true);
  virtual void AddToEnd(PegThing* what, bool draw = true);
  // Unlinks a child (the caller owns it again); null when not a child.
  virtual PegThing* Remove(PegThing* what, bool draw = true);
  // Removes `what` (a child, or this object itself) at once and deletes it
  // later, when the presentation manager handles message 3.
  void Destroy(PegThing* what);
  // The child (or, recursively, descendant) with `id`, first children
  // first; null for id 0 or none.
  PegThing* Find(WORD id, bool recursive = true) const;
  // Moves and sizes; children move by the shift of the top-left corner.
  virtual void Resize(const PegRect& rect);
  void Shift(int dx, int dy);
  // Sends `m` to every child's handler.
  void Broadcast(const PegMessage& m);

  // Queues a redraw of the whole rectangle, or of part of it; nothing while
  // hidden.
  void Invalidate();
  void Invalidate(const PegRect& r);

  const PegRect& Rect() const { return m_rect; }
  const PegRect& ClientRect() const { return m_client; }
  const PegRect& InvalidRect() const { return m_invalid; }
  void ClearInvalid() { m_invalid = kPegEmptyRect; }
  WORD Id() const { return m_id; }
  void SetId(WORD id) { m_id = id; }
  DWORD Style() const { return m_style; }
  virtual void SetStyle(DWORD style);
  DWORD Status() const { return m_status; }
  void AddStatus(DWORD bits) { m_status |= bits; }
  void RemoveStatus(DWORD bits) { m_status &= ~bits; }
  bool IsVisible() const { return (m_status & kPegStatVisible) != 0; }
  // Sets or clears the visible bit of this object and its descendants.
  void SetVisible(bool v);
  bool IsFocusable() const { return IsVisible() && (m_status & kPegStatFocus) != 0; }

  WORD SignalMask() const { return m_signals; }
  void SetSignals(WORD mask) { m_signals = mask; }
  // Posts signal `n` (message 0x8000 + 16 × id + n, parameter the id) to
  // the parent; only with mask bit n set, a parent and a non-zero id.
  bool CheckSendSignal(BYTE n);

  // Colour slot (0 to 3) to kit colour index, and to its RGB565 value.
  BYTE GetColour(BYTE slot) const { return slot < 4 ? m_colours[slot] : 0; }
  void SetColour(BYTE slot, BYTE index) {
    if (slot < 4) m_colours[slot] = index;
  }
  PegColour ColourValue(BYTE slot) const;

  PegThing* Parent() const { return m_parent; }
  PegThing* First() const { return m_first; }
  PegThing* Next() const { return m_next; }
  // Sets the parent link only (an owner that keeps the object outside its
  // child list, such as a notebook page).
  void SetParent(PegThing* p) { m_parent = p; }

  // The current kit's parts; null without a kit.
  static PegMessageQueue* MessageQueue();
  static PegPresentationManager* Presentation();
  static PegScreen* Screen();
  static PegTimerManager* TimerManager();
  // Told of each object as the last step of its deletion, its children
  // told before it, so a map keyed by address can drop it before the
  // address is reused. One observer for the process; null: none.
  using DeletionObserver = void (*)(const PegThing* gone);
  static void SetDeletionObserver(DeletionObserver observer);

  // Timers of this object (kit ticks of 100 ms).
  void SetTimer(WORD id, DWORD first, DWORD period);
  void KillTimer(WORD id);

 protected:
  // Width in pixels of the frame that the style's frame kind draws.
  int FrameWidth() const;
  // Draws the frame kind of the style around the rectangle and fills the
  // client area with `fill` (unless something else covers it).
  void StandardBorder(PegColour fill, bool doFill = true);
  void DrawChildren();
  // Whether this object, drawn, hides all of `r`.
  bool Hides(const PegRect& r) const;
  // Whether an opaque visible child hides all of `r` (the background
  // under it need not be drawn).
  bool ChildHides(const PegRect& r) const;
  void UpdateClient();

 private:
  void Link(PegThing* what, bool atEnd, bool draw);

  PegRect m_rect;
  PegRect m_client;
  PegRect m_invalid = kPegEmptyRect;
  DWORD m_style;
  DWORD m_status = 0;
  WORD m_id;
  WORD m_signals = 0;
  WORD m_type = kPegTypeThing;
  BYTE m_colours[4];
  bool m_destroying = false;
  // When this object last became current (0: never); among siblings the
  // highest is the one a window gives the focus back to.
  uint64_t m_focusStamp = 0;
  // The queue's post count (plus one) when an ancestor being deleted purged
  // this tree's messages; 0: not purged so.
  uint64_t m_purgedAt = 0;
  PegThing* m_parent = nullptr;
  PegThing* m_first = nullptr;
  PegThing* m_next = nullptr;
};

class PegWindow : public PegThing {
 public:
  explicit PegWindow(const PegRect& rect, DWORD style = kPegFrameThin);

  void Draw() override;
  int Message(const PegMessage& m) override;

  // Kit bitmap id of the background (0: none, fill with colour slot 0),
  // tiled over the client area or drawn once at its top-left corner.
  void SetBackgroundBitmap(WORD id, bool tiled) {
    m_background = id;
    m_tiled = tiled;
  }
  WORD BackgroundBitmap() const { return m_background; }
  bool BackgroundTiled() const { return m_tiled; }
  void SetScrollMode(BYTE mode) { m_scrollMode = mode; }
  BYTE ScrollMode() const { return m_scrollMode; }

  // Focus moves by the direction keys: with `anyVertical` the up and down
  // keys reach every focusable child, otherwise only those overlapping the
  // current one horizontally; `anyHorizontal` likewise for left and right
  // with vertical overlap.
  void SetFocusFlags(bool anyVertical, bool anyHorizontal) {
    m_anyVertical = anyVertical;
    m_anyHorizontal = anyHorizontal;
  }
  // Makes the nearest focusable child in the key's direction current;
  // false when there is none.
  bool MoveFocus(SHORT key);
  // A program's say over which direction keys move the focus when a window
  // handles them (null: all four); a key it refuses goes on to the parent.
  using FocusKeyFilter = bool (*)(SHORT key);
  static void SetFocusKeyFilter(FocusKeyFilter filter);

  // Runs the kit's loop for this window until EndModal (the escape and
  // cancel keys end it too), the window is destroyed, or the kit exits. The
  // window is added to the presentation manager first when it has no
  // parent, and removed from its parent afterwards (the caller owns it).
  // Returns the EndModal value.
  int Execute();
  void EndModal(int result);
  bool IsModal() const { return m_modal; }

 private:
  PegThing* CurrentChild() const;

  WORD m_background = 0;
  bool m_tiled = false;
  BYTE m_scrollMode = 0;
  bool m_anyVertical = false;
  bool m_anyHorizontal = false;
  bool m_modal = false;
  int m_modalResult = 0;
};

class PegPresentationManager : public PegWindow {
 public:
  explicit PegPresentationManager(const PegRect& rect);
  ~PegPresentationManager() override;

  // Takes and dispatches messages until a handler answers kPegLoopExit
  // (0), or the queue has nothing more to give (-1).
  int Execute();
  // Routes one message: to its target, else pointer messages to the
  // pointer's owner or the top object under the point, keys to the
  // current object, the rest to the presentation manager.
  int Dispatch(const PegMessage& m);
  int Message(const PegMessage& m) override;
  // Removing the last child posts message 22 from the presentation manager
  // to itself; removing a window with the current object in it hands the
  // focus back (ResumeFocusLater).
  PegThing* Remove(PegThing* what, bool draw = true) override;

  void Center(PegThing* what);
  // Makes `what` (and its ancestors) current: message 16 to the objects
  // that stop being current, then 15 to those that become it. A handler
  // that moves the current object again has the last word.
  void SetCurrentThing(PegThing* what);
  // The deepest current object; null when there is none.
  PegThing* CurrentThing() const;
  void CapturePointer(PegThing* what);
  void ReleasePointer(PegThing* what);
  PegThing* PointerOwner() const { return m_capture; }
  // The top visible object under a point (this when none).
  PegThing* ObjectAt(PegPoint p) const;

  // Queues a redraw of part of the screen; DrawPending draws it.
  void AddPending(const PegRect& r);
  bool HasPending() const { return !m_pending.IsEmpty(); }
  const PegRect& Pending() const { return m_pending; }
  void DrawPending();

  // Drops every reference to an object going away.
  void Forget(PegThing* what);
  // After a window holding the current object went (a pop-up, message box
  // or screen on top, which Remove sees itself; a closer of a screen
  // inside a screen may ask as well): the object left current, or else the top
  // window, becomes current again down to the control that had the focus
  // last in it, and each object that enters the chain gets message 15
  // (kPegFocusGivenBack).
  // Runs from a message posted now, or before the next key when that
  // comes first; nothing when no window is left.
  void ResumeFocusLater();
  void ResumeFocus();
  bool ResumePending() const { return m_resume; }

 private:
  PegRect m_pending = kPegEmptyRect;
  uint64_t m_stamp = 0;      // the last focus stamp given
  uint64_t m_focusMove = 0;  // counts SetCurrentThing calls
  bool m_resume = false;
  bool m_givingBack = false;
  bool m_closing = false;
  PegThing* m_capture = nullptr;
  PegThing* m_over = nullptr;
};

// A line of text in a frame. The text is borrowed unless the style has
// kPegStyleCopyText. Font: a kit font id (0: the kit's default font).
class PegPrompt : public PegThing {
 public:
  PegPrompt(const PegRect& rect, const WCHAR* text, WORD id = 0,
            DWORD style = kPegFrameNone | kPegTextLeft, WORD font = 0);
  // Text from the kit's string tables by text id.
  PegPrompt(const PegRect& rect, WORD textId, WORD id, DWORD style, WORD font = 0);

  void Draw() override;
  void DataSet(const WCHAR* text);
  const WCHAR* DataGet() const { return m_text; }
  WORD TextId() const { return m_textId; }
  void SetFont(WORD font) { m_font = font; }
  WORD FontId() const { return m_font; }
  const PegFont* Font() const;

 private:
  const WCHAR* m_text = nullptr;
  std::u16string m_copy;
  WORD m_textId = 0;
  WORD m_font;
};
