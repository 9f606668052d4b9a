// Message-box layouts, their root control and the modal run.
#include "navcommon/messagebox.h"

#include <vector>

#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "peg/pegkit.h"
#include "peg/pegscreen.h"
#include "peg/pegwidgets.h"

namespace {

// Builds message boxes from constant tables and runs them modally until an answer arrives. A
// layout number selects a record of child descriptions, which become kit widgets on either a
// CMessageBoxControl or a plain window. OpenMessageBox puts the box on screen and fills in its
// text; RunModalLoop then takes messages from the shared queue until a click signal of one of the
// answer ids turns up. The control turns keys and its timer into the same click signals, so the
// loop has one kind of ending to look for. A result of 0 means that no answer was given.
constexpr PegRect R(int l, int t, int r, int b) {
  return PegRect{static_cast<SHORT>(l), static_cast<SHORT>(t), static_cast<SHORT>(r),
                 static_cast<SHORT>(b)};
}
// Image ids b and c fall back to a when they are 0, so a frame given only 428 shows 428 in all its
// faces, while 161, 162, 162 has a separate image for the pressed and focused state.
constexpr BoxChild Bitmap(WORD id, PegRect r, WORD a, WORD b = 0, WORD c = 0) {
  return {BoxChildKind::kBitmap, id, r, 0, nullptr, 0, {a, b ? b : a, c ? c : a}, 0};
}
constexpr BoxChild Prompt(WORD id, PegRect r, WORD text, WORD font, BYTE colour) {
  return {BoxChildKind::kPrompt, id, r, text, nullptr, font, {0, 0, 0}, colour};
}
constexpr BoxChild LiteralPrompt(WORD id, PegRect r, const WCHAR* text, WORD font) {
  return {BoxChildKind::kPrompt, id, r, 0, text, font, {0, 0, 0}, 0};
}
// The literal is used only when the text id is 0; BuildBoxChildren makes that choice.
constexpr BoxChild TextBox(WORD id, PegRect r, WORD text, const WCHAR* literal = nullptr) {
  return {BoxChildKind::kTextBox, id, r, text, literal, 34, {0, 0, 0}, 0};
}
constexpr BoxChild IconText(WORD id, PegRect r, WORD text, WORD font) {
  return {BoxChildKind::kIconText, id, r, text, nullptr, font, {0, 0, 0}, 0};
}

// Titles are drawn in colour 15, message lines in 0.
constexpr BYTE kTitle = 15, kLine = 0;

const BoxChild k57[] = {
    Bitmap(0, R(13, 30, 235, 270), 428),          Prompt(300, R(65, 35, 221, 85), 865, 41, kTitle),
    Bitmap(301, R(22, 40, 66, 84), 299),          IconText(304, R(25, 112, 213, 145), 631, 33),
    IconText(305, R(25, 160, 213, 193), 935, 33),
};
const BoxChild k58[] = {
    Bitmap(0, R(13, 30, 235, 270), 428),
    Prompt(300, R(65, 35, 220, 85), 558, 41, kTitle),
    Bitmap(301, R(22, 40, 66, 84), 299),
    Prompt(302, R(15, 115, 225, 135), 446, 41, kLine),
    Bitmap(304, R(126, 202, 198, 241), 161, 162, 162),
    Bitmap(305, R(45, 202, 117, 241), 159, 160, 160),
};
const BoxChild k59[] = {
    Bitmap(306, R(13, 30, 235, 270), 434),
    Prompt(300, R(85, 35, 221, 85), 972, 41, kTitle),
    Bitmap(301, R(42, 43, 86, 87), 302),
    TextBox(302, R(20, 117, 220, 182), 463),
    Bitmap(305, R(45, 202, 117, 241), 159, 160, 160),
    Bitmap(304, R(126, 202, 198, 241), 161, 162, 162),
};
const BoxChild k60[] = {
    Bitmap(306, R(13, 30, 235, 270), 434),
    Prompt(300, R(85, 35, 221, 85), 972, 41, kTitle),
    Bitmap(301, R(42, 43, 86, 87), 302),
    TextBox(302, R(20, 117, 220, 182), 463),
    Bitmap(304, R(90, 202, 162, 241), 161, 162, 162),
};
// The literal stands only until a caller replaces the text of child 302.
const BoxChild k61[] = {
    Bitmap(0, R(13, 30, 235, 270), 429),
    TextBox(302, R(17, 109, 220, 191), 0, u"something in this field"),
};
const BoxChild k62[] = {
    Bitmap(306, R(12, 130, 230, 233), 430),
    Prompt(302, R(12, 144, 222, 164), 946, 32, kTitle),
    Prompt(303, R(12, 175, 222, 195), 747, 32, kTitle),
};
const BoxChild k63[] = {
    Bitmap(306, R(0, 0, 240, 68), 431),
    Prompt(302, R(83, 30, 232, 50), 932, 32, kTitle),
    Bitmap(301, R(33, 20, 77, 64), 295),
};
// Image ids and text ids are separate number ranges: 429 is the title text here, but the frame
// image in layout 61.
const BoxChild k64[] = {
    Bitmap(0, R(13, 30, 235, 270), 428),
    Prompt(300, R(85, 35, 221, 85), 429, 41, kTitle),
    Bitmap(301, R(42, 43, 86, 87), 293),
    LiteralPrompt(302, R(55, 100, 165, 150), u"12:00", 46),
    Prompt(303, R(170, 123, 205, 145), 810, 41, kLine),
    IconText(304, R(25, 162, 213, 195), 893, 41),
    IconText(305, R(25, 210, 213, 243), 574, 41),
};
const BoxChild k65[] = {
    Bitmap(0, R(13, 30, 235, 270), 428),
    Prompt(300, R(20, 35, 221, 85), 602, 41, kTitle),
    Prompt(302, R(20, 110, 221, 140), 747, 41, kLine),
    IconText(304, R(25, 162, 213, 195), 602, 41),
    IconText(305, R(25, 210, 213, 243), 508, 41),
};
// The text box reaches down to 225 and the button starts at 220, so the button must come later in
// the table to lie on top.
const BoxChild k66[] = {
    Bitmap(0, R(13, 30, 235, 270), 429),
    TextBox(302, R(20, 105, 220, 225), 0, u"somthing in this field"),
    Bitmap(305, R(90, 220, 162, 259), 161, 162, 162),
};
const BoxChild k68[] = {
    Bitmap(0, R(13, 30, 235, 270), 429),
    TextBox(302, R(20, 105, 220, 225), 0, u"somthing in this field"),
};
const BoxChild k69[] = {
    Bitmap(0, R(13, 30, 235, 270), 428),
    Prompt(300, R(65, 35, 220, 85), 496, 41, kTitle),
    Bitmap(301, R(22, 40, 66, 84), 299),
    Prompt(302, R(15, 115, 225, 135), 446, 41, kLine),
    Bitmap(304, R(126, 202, 198, 241), 161, 162, 162),
    Bitmap(305, R(45, 202, 117, 241), 159, 160, 160),
};

// N is deduced from the array, so the stored child count follows the table when records are added
// or removed. The layout keeps only a pointer to the array, which must therefore be static.
template <size_t N>
constexpr MessageBoxLayout L(uint16_t id, uint16_t cls, const BoxChild (&c)[N],
                             PegRect screen = R(0, 0, 239, 296)) {
  return {id, cls, screen, c, N};
}

// The second number is the control class. It must lie in the range that IsMessageBoxClass accepts,
// or be 0 for a plain window, as with layouts 64 and 68, which then has neither the close timer
// nor the key handling of CMessageBoxControl.
const MessageBoxLayout kLayouts[] = {
    L(57, 3183, k57), L(58, 3181, k58),
    L(59, 3180, k59), L(60, 3179, k60),
    L(61, 3176, k61), L(62, 3177, k62),
    L(63, 3178, k63), L(64, 0, k64),
    L(65, 3182, k65), L(66, 3184, k66, R(0, 0, 239, 319)),
    L(68, 0, k68),    L(69, 3185, k69),
};

// A prompt drawn without a background: its text lies on the box's frame.
class BoxPrompt : public PegPrompt {
 public:
  using PegPrompt::PegPrompt;
  void Draw() override {
    PegScreen* s = Screen();
    const WCHAR* text = DataGet();
    if (!s || !IsVisible() || !text || !*text) return;
    s->BeginDraw(this);
    const PegFont* f = Font();
    // Centres the line vertically: a height of 20 and a text height of 14 start the text 3 below
    // the top.
    const int y = Rect().top + (Rect().Height() - s->TextHeight(f)) / 2;
    s->DrawText(PegPoint{static_cast<SHORT>(Rect().left + 1), static_cast<SHORT>(y)}, text,
                ColourValue(kPegColourText), f);
    s->EndDraw();
  }
};

// Tells whether a message type is the click signal of one of the three answer ids. The id is
// written only on a match, so the caller's value survives other messages.
bool Ends(WORD type, WORD* id) {
  for (WORD c : {kBoxYes, kBoxNo, kBoxClosed})
    if (type == PegSignalType(c, kPegSigClicked)) {
      *id = c;
      return true;
    }
  return false;
}

// A bitmap button whose enabled face is the normal image and which takes
// the focus only when it is a button (frames and icons do not).
PegThing* MakeBitmap(const BoxChild& c) {
  // Relies on the answer ids being consecutive from kBoxYes to kBoxNo; a frame or icon must not be
  // given an id in that range.
  const bool button = c.id >= kBoxYes && c.id <= kBoxNo;
  auto* b = new PegBitmapButton(c.rect, c.images[0], c.id,
                                kPegFrameNone | (button ? DWORD{kPegStyleEnabled} : DWORD{0}));
  b->SetFace(PegBitmapButton::kPressed, c.images[1]);
  b->SetFace(PegBitmapButton::kFocused, c.images[1]);
  b->SetFace(PegBitmapButton::kDisabled, c.images[2]);
  if (button) {
    b->AddStatus(kPegStatFocusBits);
    b->SetSignals(1u << kPegSigClicked);
  }
  return b;
}

}  // namespace

// Returns a pointer into the static table, which the caller must not delete, or null for a number
// that is not listed.
const MessageBoxLayout* FindMessageBoxLayout(uint16_t layout) {
  for (const MessageBoxLayout& l : kLayouts)
    if (l.layout == layout) return &l;
  return nullptr;
}

bool IsMessageBoxClass(uint16_t classId) { return classId >= 3176 && classId <= 3185; }

// Creates one widget per record and adds it to the parent in table order.
void BuildBoxChildren(PegThing* parent, const BoxChild* children, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const BoxChild& c = children[i];
    PegThing* made = nullptr;
    switch (c.kind) {
      case BoxChildKind::kBitmap: made = MakeBitmap(c); break;
      case BoxChildKind::kPrompt: {
        // Text id 0 selects the literal, and only that variant starts with kPegStyleCopyText.
        PegPrompt* p =
            c.textId ? new BoxPrompt(c.rect, c.textId, c.id, kPegFrameNone | kPegTextLeft, c.font)
                     : new BoxPrompt(c.rect, c.literal, c.id,
                                     kPegFrameNone | kPegTextLeft | kPegStyleCopyText, c.font);
        // Both colours are the same, so a selected prompt looks no different.
        p->SetColour(kPegColourText, c.textColour);
        p->SetColour(kPegColourSelectedText, c.textColour);
        // BoxPrompt::Draw paints no background, so what lies behind the prompt has to show
        // through.
        p->AddStatus(kPegStatTransparent);
        made = p;
        break;
      }
      case BoxChildKind::kTextBox: {
        // NavText gives an empty string for an unknown id, so the widget does not get a null text
        // from it.
        auto* t = new PegTextBox(c.rect, c.textId ? NavText(c.textId) : c.literal, c.id,
                                 kPegFrameNone | kPegTextLeft, c.font);
        t->AddStatus(kPegStatFocusBits);
        made = t;
        break;
      }
      case BoxChildKind::kIconText: {
        auto* b = new PegTextButton(c.rect, NavText(c.textId), c.id,
                                    kPegStyleEnabled | kPegFrameRaised, c.font);
        b->AddStatus(kPegStatFocusBits);
        b->SetSignals(1u << kPegSigClicked);
        made = b;
        break;
      }
    }
    parent->Add(made, false);  // later records lie on top
  }
}

// Only stores the layout; the children are created in Initialize, which has to be called once the
// box has been added to the presentation manager.
CMessageBoxControl::CMessageBoxControl(WORD id, const PegRect& rect, const MessageBoxLayout* node)
    : PegWindow(rect, kPegFrameNone), m_node(node) {
  SetId(id);
  SetStyle(Style() | 0x40000000u);
  AddStatus(kPegStatTransparent);
}

CMessageBoxControl::~CMessageBoxControl() {
  // The timer must not outlive the window it reports to.
  if (m_timerRunning) KillTimer(kBoxCloseTimer);
}

// Returns 0 when there is no layout or it has no children, and OpenMessageBox then discards the
// box; otherwise 1.
int CMessageBoxControl::Initialize() {
  if (!m_node || !m_node->children || m_node->count == 0) return 0;
  BuildBoxChildren(this, m_node->children, m_node->count);
  // A box without any answer child could not be closed by a click, so it closes itself by timer.
  // m_timerRunning also marks such a box for the key handling in Message.
  if (!Find(kBoxYes, false) && !Find(kBoxNo, false) && !Find(kBoxClosed, false)) {
    SetTimer(kBoxCloseTimer, 50, 10);  // 5 s at the 100 ms kit tick
    m_timerRunning = true;
  }
  PegThing* text = Find(302, true);
  // Only a real text box is treated this way; layouts with a prompt as child 302, such as 58, keep
  // the current thing they had.
  if (text && dynamic_cast<PegTextBox*>(text)) {
    text->RemoveStatus(0x444);
    if (PegPresentationManager* pm = Presentation())
      if (pm->First()) pm->SetCurrentThing(pm->First());
  }
  return 1;
}

// Lets the base class handle the message first, then translates a timer tick or key into a click
// signal. The signal is posted, not acted on, so that RunModalLoop meets it as it would a real
// click.
int CMessageBoxControl::Message(const PegMessage& m) {
  const int rc = PegWindow::Message(m);
  WORD post = 0;
  if (m.type == kPegMsgTimer) {
    post = PegSignalType(kBoxClosed, kPegSigClicked);
  } else if (m.type == kPegMsgKeyDown) {
    switch (m.param) {
      // Cancel answers no in every box of this class, even one that shows no such button.
      case kPegKeyCancel: post = PegSignalType(kBoxNo, kPegSigClicked); break;
      case 2:
      case 5:
      case 6:
      case kPegKeyEnter:
      case kPegKeyEscape:
      case 30:
      case kPegKeyUp:
      case kPegKeyDown:
      case kPegKeyLeft:
      case kPegKeyRight:
        // In a box with answer buttons these keys stay with the base class; only a self-closing
        // box is dismissed by them.
        if (m_timerRunning) post = PegSignalType(kBoxClosed, kPegSigClicked);
        break;
      default: break;
    }
  }
  if (post) {
    // The copy keeps the other fields of the original message; only source and type change.
    PegMessage copy = m;
    copy.source = this;
    copy.type = post;
    if (PegMessageQueue* q = MessageQueue()) q->MergePost(copy);
  }
  return rc;
}

// The low 16 bits of typeWord are the class and the high 16 the window id. Layout 59 with class
// 3180 arrives as 0x003B0C6C. A class out of range gives null.
CMessageBoxControl* MakeMessageBoxControl(uint32_t typeWord, const PegRect& rect,
                                          const MessageBoxLayout* node) {
  if (!IsMessageBoxClass(static_cast<uint16_t>(typeWord & 0xFFFF))) return nullptr;
  return new CMessageBoxControl(static_cast<WORD>(typeWord >> 16), rect, node);
}

PegWindow* CreateMessageBoxScreen(uint16_t layout) {
  const MessageBoxLayout* l = FindMessageBoxLayout(layout);
  if (!l) return nullptr;
  // A layout with a control record is that control: it is the screen
  // that takes the keys.
  if (l->classId != 0)
    return MakeMessageBoxControl(uint32_t{layout} << 16 | l->classId, l->screen, l);
  auto* screen = new PegWindow(l->screen, kPegFrameNone);
  screen->SetId(layout);
  screen->AddStatus(kPegStatTransparent);
  // A plain window gets its children here, since OpenMessageBox calls Initialize only on a
  // CMessageBoxControl.
  BuildBoxChildren(screen, l->children, l->count);
  return screen;
}

namespace {

// A null text leaves the layout's own text in place. A missing child, or one of another widget
// type, fails all the casts and is ignored.
void SetBoxText(PegThing* screen, uint16_t textChild, const WCHAR* text) {
  if (!text) return;
  PegThing* child = screen->Find(textChild, true);
  if (auto* box = dynamic_cast<PegTextBox*>(child)) {
    box->DataSet(text);
  } else if (auto* prompt = dynamic_cast<PegPrompt*>(child)) {
    // Prompts built from a text id lack this style, so it is set before the new text goes in.
    prompt->SetStyle(prompt->Style() | kPegStyleCopyText);
    prompt->DataSet(text);
  } else if (auto* button = dynamic_cast<PegTextButton*>(child)) {
    button->DataSet(text);
  }
}

}  // namespace

// Returns the box already on screen, or null on failure. The caller then has to remove and delete
// it, as RunOpenBox does.
PegWindow* OpenMessageBox(uint16_t layout, uint16_t textChild, const WCHAR* text) {
  PegPresentationManager* pm = PegThing::Presentation();
  PegWindow* screen = pm ? CreateMessageBoxScreen(layout) : nullptr;
  if (!screen) return nullptr;
  pm->Add(screen);
  pm->SetCurrentThing(screen);  // a modal box takes the keys
  // Initialize comes after SetCurrentThing because it may move the current thing itself, and
  // before SetBoxText because a control has no children until then.
  if (auto* control = dynamic_cast<CMessageBoxControl*>(screen))
    if (!control->Initialize()) {
      pm->Remove(screen);
      delete screen;
      return nullptr;
    }
  SetBoxText(screen, textChild, text);
  screen->Invalidate();
  return screen;
}

// Returns true only if ends accepted a message; that message is consumed without being dispatched.
// An exit, a failed Take or the destruction of the watched object all give false.
bool RunModalLoop(const std::function<bool(const PegMessage&)>& ends, const PegThing* watched,
                  bool* watchedDestroyed) {
  PegPresentationManager* pm = PegThing::Presentation();
  PegMessageQueue* q = PegThing::MessageQueue();
  if (watchedDestroyed) *watchedDestroyed = false;
  if (!pm || !q) return false;
  // Objects destroyed meanwhile (a screen closed under the box, the box
  // itself) are deleted by the loop outside this one: the caller below
  // may be a member of one of them.
  std::vector<PegMessage> held;
  bool ended = false;
  PegMessage m;
  while (q->Take(&m)) {
    if (m.type == kPegMsgDestroy && m.source && m.source != pm) {
      // Held back instead of reposted at once, because Take would otherwise hand the same message
      // to this loop again.
      held.push_back(m);
      if (m.source == watched) {
        // The watched object is about to be deleted by the outer loop, so the caller must not
        // touch it after seeing this flag.
        if (watchedDestroyed) *watchedDestroyed = true;
        break;
      }
      continue;
    }
    if (ends(m)) {
      ended = true;
      break;
    }
    if (m.type == kPegMsgExit) {
      q->Post(m);  // the outer loop ends as well
      break;
    }
    if (pm->Dispatch(m) == kPegLoopExit) {
      // Dispatch reports the exit only to this loop, so a new exit message carries it to the outer
      // one.
      q->Post(PegMessage(kPegMsgExit, pm));
      break;
    }
  }
  // Goes back in order of arrival on every way out of the loop, so no deletion is lost.
  for (const PegMessage& d : held) q->Post(d);
  return ended;
}

namespace {

uint16_t RunOpenBox(PegWindow* screen) {
  PegPresentationManager* pm = PegThing::Presentation();
  WORD result = 0;
  bool destroyed = false;
  if (!RunModalLoop([&result](const PegMessage& m) { return Ends(m.type, &result); }, screen,
                    &destroyed))
    result = 0;
  // Deleting the screen here as well would free it twice.
  if (destroyed) return 0;  // closed with the screens under it: its deletion is queued
  pm->Remove(screen);
  delete screen;
  return result;
}

}  // namespace

// The last two arguments are ignored. Without a message queue or a box the result is 0, the same
// as for a box that ended without an answer.
uint16_t RunMessageBox(uint16_t layout, uint16_t textChild, const WCHAR* text, int, int) {
  PegWindow* screen = PegThing::MessageQueue() ? OpenMessageBox(layout, textChild, text) : nullptr;
  return screen ? RunOpenBox(screen) : 0;
}

uint16_t RunMessageBox(uint16_t layout,
                       std::initializer_list<std::pair<uint16_t, const WCHAR*>> texts) {
  // Child 0 with a null text makes SetBoxText leave everything as the layout defines it.
  if (texts.size() == 0) return RunMessageBox(layout, 0, nullptr, 1, 1);
  const auto& first = *texts.begin();
  PegWindow* screen =
      PegThing::MessageQueue() ? OpenMessageBox(layout, first.first, first.second) : nullptr;
  if (!screen) return 0;
  // Fills all the children before the loop starts; the first pair is simply written a second time.
  for (const auto& [child, text] : texts) SetBoxText(screen, child, text);
  return RunOpenBox(screen);
}

uint16_t ShowMessageBox(uint16_t layout, uint16_t textChild, const WCHAR* text) {
  return RunMessageBox(layout, textChild, text, 1, 1);
}
