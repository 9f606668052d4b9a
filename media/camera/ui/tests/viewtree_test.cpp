// The view tree as the window bridge and the camera views drive it: scripted
// key and pen events, focus and stacking, dirty areas, language changes,
// modal forms and a form's scroll bar.
#include <string>
#include <vector>

#include "ce/clock.h"
#include "uifixture.h"

namespace camui {
namespace {

using test::key_event;

// Builds small view trees under the fixture's root, drives them with made events, signals and a
// virtual clock, and checks what the framework did. The view classes here are probes: some append
// to the shared g_seen log, others keep counts or last values in their own fields, and the tests
// compare those records with a script. Keys go to the focused view, pens are passed on by
// position, and a modal form takes both. Scroll bar updates in a form are read after
// DeliverSignals, and timers fire when ServiceTimers is called.
struct Seen {
  std::string who;
  int32_t code, x, y;
  bool operator==(const Seen&) const = default;
};
// One log for Target and Dialog, so the order of events across different views can be checked too.
// It outlives a test, which is why ViewTree::SetUp clears it.
std::vector<Seen> g_seen;

// A leaf with bounds that takes keys (not pens) and notes what reaches it.
struct Target : Core::View {
  Rect bounds;
  const char* name;
  int32_t takes;  // 1: takes key codes, 2: takes everything
  // The base Init runs first and cls is set after it, so the object ends up with this class rather
  // than the base's. The argument given to Create arrives as a: only the pointer is kept, so the
  // name must outlive the view, as a string literal does.
  void Init(XObject* o, const void* a) override {
    Core::View::Init(o, a);
    cls = &Class;
    name = static_cast<const char*>(a);
    takes = 1;
  }
  Rect GetBounds() override { return bounds; }
  int32_t HandleEvent(Core::Event* e) override {
    auto* k = Cast<Core::KeyEvent>(e);
    if (!k) return 0;
    const bool pen =
        k->code == Core::kPenDown || k->code == Core::kPenUp || k->code == Core::kPenMove;
    // Refusing the pen lets it go on to the enclosing Pad when this target has the focus. Without
    // this, the focused target would take pens meant for a sibling.
    if (pen && takes == 1) return 0;
    // The coordinates are noted as they stand in the event, not converted to the parent's, so the
    // expected entries repeat the numbers of the script.
    g_seen.push_back({name, k->code, k->x, k->y});
    return 1;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Target, "Test::Target", Core::View);

// A group that hands pen events to the child under the pen.
struct Pad : Core::Group {
  // Keys and pen moves return 0 here; only pen down and pen up are passed to a child.
  int32_t HandleEvent(Core::Event* e) override {
    auto* k = Cast<Core::KeyEvent>(e);
    if (!k || (k->code != Core::kPenDown && k->code != Core::kPenUp)) return 0;
    Point p = GlobalToLocal(Point{k->x, k->y});
    // Walks from the last child, which is the front one, so the topmost of overlapping views wins.
    // The right and bottom edges are outside: with a at 0..100 and b at 100..200, x = 100 belongs
    // to b.
    for (View* v = last; v; v = v->prevView) {
      Rect b = v->GetBounds();
      if (p.x >= b.x1 && p.x < b.x2 && p.y >= b.y1 && p.y < b.y2) {
        auto* t = Cast<Target>(v);
        // Opens the target to pens for this one call and closes it again straight after, so a pen
        // that comes to it by way of the focus is still refused.
        if (t) t->takes = 2;
        int32_t handled = v->HandleEvent(e);
        if (t) t->takes = 1;
        return handled;
      }
    }
    return 0;
  }
  void Init(XObject* o, const void* a) override {
    Core::Group::Init(o, a);
    cls = &Class;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Pad, "Test::Pad", Core::Group);

// Bounds are written straight to the field, so this creates no dirty area; a test that needs one
// gets it from the later tree operations.
Target* target(const char* name, Rect bounds) {
  auto* t = Create<Target>(name);
  t->bounds = bounds;
  return t;
}

class ViewTree : public test::UiEngine {
 protected:
  // The base SetUp must run first, as it creates the root that dispatch uses.
  void SetUp() override {
    UiEngine::SetUp();
    g_seen.clear();
  }
  void dispatch(int32_t code, int32_t x = 0, int32_t y = 0) {
    root->DispatchEvent(key_event(code, x, y));
  }
};

TEST_F(ViewTree, ScriptedKeysAndPensReachTheFocusedViewAndTheViewUnderThePen) {
  auto* pad = Create<Pad>();
  pad->SetBounds({20, 30, 220, 200});
  Target* a = target("a", {0, 0, 100, 50});
  Target* b = target("b", {100, 0, 200, 50});
  pad->Add(a, 0);
  pad->Add(b, 0);
  root->Add(pad, 0);
  // Both links are needed: the root focuses the pad and the pad focuses a. The check below then
  // sees the flag set along the whole path and not on b.
  root->SetFocus(pad);
  pad->SetFocus(a);
  EXPECT_TRUE(a->focused && pad->focused && !b->focused);

  // The pad starts at 20, 30, so the pen at 170, 40 is 150, 10 inside it and hits b, and 30, 31 is
  // 10, 1 and hits a. The last pen, at 5, 5, becomes -15, -25 and hits no child, so five steps
  // leave four entries.
  struct Step {
    int32_t code, x, y;
  } script[] = {{Core::kKeyDown, 0, 0},
                {Core::kPenDown, 170, 40},
                {Core::kPenUp, 30, 31},
                {Core::kKeyEnter, 0, 0},
                {Core::kPenDown, 5, 5}};
  for (const Step& s : script) dispatch(s.code, s.x, s.y);
  EXPECT_EQ(g_seen, (std::vector<Seen>{{"a", Core::kKeyDown, 0, 0},
                                       {"b", Core::kPenDown, 170, 40},
                                       {"a", Core::kPenUp, 30, 31},
                                       {"a", Core::kKeyEnter, 0, 0}}));
  // The focus moves: keys follow it.
  pad->SetFocus(b);
  EXPECT_TRUE(!a->focused && b->focused);
  dispatch(Core::kKeyUp);
  EXPECT_EQ(g_seen.back(), (Seen{"b", Core::kKeyUp, 0, 0}));
}

TEST_F(ViewTree, RemovingTheFocusedViewMovesTheFocusToANeighbour) {
  auto* g = Create<Core::Group>();
  root->Add(g, 0);
  root->SetFocus(g);
  Target* a = target("a", {});
  Target* b = target("b", {});
  Target* c = target("c", {});
  // The order of adding is the sibling order, a, b, c, on which the choice of the neighbour
  // depends.
  for (Target* t : {a, b, c}) g->Add(t, 0);
  g->SetFocus(b);
  g->Remove(b);
  EXPECT_EQ(g->focus, c);  // its next sibling
  EXPECT_TRUE(c->focused && !b->focused);
  g->Remove(c);
  EXPECT_EQ(g->focus, a);  // the last one: its previous sibling
  g->Remove(a);
  EXPECT_EQ(g->focus, nullptr);
  EXPECT_FALSE(a->focused);
}

TEST_F(ViewTree, RestackMovesByPlacesAndStopsAtTheEnds) {
  auto* g = Create<Core::Group>();
  Target* a = target("a", {});
  Target* b = target("b", {});
  Target* c = target("c", {});
  for (Target* t : {a, b, c}) g->Add(t, 0);
  // Reads the names forwards and then backwards, so a broken link in either direction shows: a, b,
  // c gives "abccba".
  auto order = [&] {
    std::string s;
    for (Core::View* v = g->first; v; v = v->nextView) s += static_cast<Target*>(v)->name;
    for (Core::View* v = g->last; v; v = v->prevView) s += static_cast<Target*>(v)->name;
    return s;
  };
  g->Restack(a, 0);
  EXPECT_EQ(order(), "abccba");
  // Only two views stand in front of a, so a move by 5 ends at the front. Positive counts move
  // towards last, the front, and negative ones towards first, the back.
  g->Restack(a, 5);
  EXPECT_EQ(order(), "bcaacb");
  g->Restack(a, -1);
  EXPECT_EQ(order(), "baccab");
  g->SendToBack(c);
  EXPECT_EQ(order(), "cbaabc");
  g->BringToFront(c);
  EXPECT_EQ(order(), "baccab");
  auto* other = Create<Core::Group>();
  Target* stray = target("s", {});
  other->Add(stray, 0);
  // In this style the child process runs the test again from its start up to the dying statement,
  // so the setup above is repeated for each death check and the parent's tree stays as it was.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(g->Remove(stray), "PANIC: View is not in this group");
  EXPECT_DEATH(g->Add(stray, 0), "PANIC: View already in a group");
  EXPECT_DEATH(g->SetFocus(stray), "PANIC: The view does not belong to this group");
}

TEST_F(ViewTree, DirtyAreasMergeAsTheyComeAndAFourthJoinsTheNearestPair) {
  auto area = [&](int i) { return root->dirty[i]; };
  auto eq = [](Rect r, Rect s) { return !RectNotEqual(r, s); };
  struct Case {
    const char* legend;
    std::vector<Rect> areas;
    std::vector<Rect> want;
  } cases[] = {
      {"touching areas merge into the first such entry only",
       {{0, 0, 10, 10}, {20, 0, 30, 10}, {5, 5, 25, 8}},
       {{0, 0, 25, 10}, {20, 0, 30, 10}}},
      {"three far apart, a fourth next to one: it joins that one",
       {{0, 0, 10, 10}, {200, 0, 210, 10}, {0, 280, 10, 290}, {202, 20, 212, 30}},
       {{0, 0, 10, 10}, {200, 0, 212, 30}, {0, 280, 10, 290}}},
      {"two close together, a fourth far away: the two merge, it takes the freed entry",
       {{0, 0, 10, 10}, {0, 20, 10, 30}, {200, 280, 210, 290}, {100, 140, 110, 150}},
       {{0, 0, 10, 30}, {100, 140, 110, 150}, {200, 280, 210, 290}}},
      {"an area wholly outside the root is dropped", {{300, 0, 310, 10}, {-20, 0, -1, 5}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Empties the dirty list, so areas left by the previous case cannot merge with the new ones.
    root->UpdateScreen();
    // Areas go in one at a time and their order matters. In the first case the third area
    // stretches entry 0 to x = 25, past x = 20 where entry 1 begins, yet the two entries stay
    // separate.
    for (const Rect& r : c.areas) root->InvalidateChildArea(r);
    ASSERT_EQ(root->dirtyCount, int32_t(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_TRUE(eq(area(int(i)), c.want[i])) << i;
  }
  root->UpdateScreen();
  root->InvalidateChildArea({3, 0, 7, 1});
  // Drawing widens odd x edges outwards, 3 to 2 and 7 to 8, and leaves y alone. The list itself
  // keeps the exact edges, as the x = 25 in the first case shows.
  Rect drawn = root->UpdateScreen();
  EXPECT_TRUE(eq(drawn, {2, 0, 8, 1}));
  // Hiding a view of the root marks its bounds dirty.
  Target* t = target("t", {40, 40, 60, 60});
  root->Add(t, 0);
  // Draws away what adding the view made dirty, so the single entry counted below can only come
  // from hiding it.
  root->UpdateScreen();
  t->SetVisible(0);
  ASSERT_EQ(root->dirtyCount, 1);
  EXPECT_TRUE(eq(area(0), {40, 40, 60, 60}));
}

struct Listener : Core::Group {
  std::vector<std::pair<uint32_t, uint32_t>> changes;
  // Notes language events and returns 0 for everything, so it never claims an event as handled.
  int32_t HandleEvent(Core::Event* e) override {
    if (auto* l = Cast<Core::LanguageEvent>(e)) changes.push_back({l->oldLanguage, l->newLanguage});
    return 0;
  }
  void Init(XObject* o, const void* a) override {
    Core::Group::Init(o, a);
    cls = &Class;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Listener, "Test::Listener", Core::Group);

TEST_F(ViewTree, LanguageChangesAreBroadcastOnce) {
  auto* l = Create<Listener>();
  root->Add(l, 0);
  root->ChangeLanguage(3);
  // Setting the language already in use sends nothing, hence one entry. It starts from 0 because
  // the fixture's TearDown puts the language back to 0 after each test.
  root->ChangeLanguage(3);
  EXPECT_EQ(l->changes, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}}));
  EXPECT_EQ(root->QueryLanguage(), 3u);
}

struct Ticker : Core::Group {
  int32_t ticks = 0;
  void OnTick(XObject*) { ++ticks; }
  void Init(XObject* o, const void* a) override {
    Core::Group::Init(o, a);
    cls = &Class;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Ticker, "Test::Ticker", Core::Group);

TEST_F(ViewTree, EnabledTimersTriggerTheirSlot) {
  // With the virtual clock at 5000 when the timer is enabled, the first trigger is due at 5500:
  // nothing happens at 5499, one timer fires at 5500 and again at 6000.
  ce::VirtualClockScope clock(5000);
  auto* ticker = Create<Ticker>();
  root->Add(ticker, 0);
  auto* timer = Create<Core::Timer>();
  timer->SetOnTrigger(ticker, MethodOf(&Ticker::OnTick));
  timer->SetPeriod(500);
  timer->SetEnabled(1);
  ce::virtual_clock_advance(499);
  EXPECT_EQ(ServiceTimers(), 0);
  ce::virtual_clock_advance(1);
  EXPECT_EQ(ServiceTimers(), 1);
  ce::virtual_clock_advance(500);
  ServiceTimers();
  EXPECT_EQ(ticker->ticks, 2);
  timer->SetEnabled(0);
  ce::virtual_clock_advance(1000);
  EXPECT_EQ(ServiceTimers(), 0);
  EXPECT_EQ(ticker->ticks, 2);
}

// ---- modal forms --------------------------------------------------------------------

struct Dialog : Forms::Form {
  // Starts at -1 so that a result of 0 could be told from a slot that never ran.
  int32_t results = 0, lastResult = -1;
  intptr_t handed = 0;
  // Returns 1 even for events that are not keys, so nothing gets past the form.
  int32_t HandleEvent(Core::Event* e) override {
    auto* k = Cast<Core::KeyEvent>(e);
    if (k) g_seen.push_back({"form", k->code, k->x, k->y});
    return 1;
  }
  // The result has to be read here, because EndModal has set modalHandler back to 0 by the time it
  // returns. The sender is cast unchecked, so this slot may only be attached to a Dialog.
  void OnResult(XObject* sender) {
    ++results;
    lastResult = int32_t(static_cast<Dialog*>(sender)->modalHandler);
  }
  void Init(XObject* o, const void* a) override {
    Forms::Form::Init(o, a);
    cls = &Class;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Dialog, "Test::Dialog", Forms::Form);

TEST_F(ViewTree, AModalFormTakesAllInputUntilEndModal) {
  Target* behind = target("behind", {});
  root->Add(behind, 0);
  root->SetFocus(behind);
  auto* form = Create<Dialog>();
  // Hidden beforehand, so that BeginModal has to show the form and EndModal has a different state
  // to restore.
  form->SetVisible(0);
  root->Add(form, -1);
  form->SetOnResult(form, MethodOf(&Dialog::OnResult));
  root->BeginModal(form, 0);
  EXPECT_FALSE(behind->focused);
  EXPECT_TRUE(form->focused && form->visible);
  EXPECT_EQ(root->last, form);  // brought to the front
  dispatch(Core::kKeyDown);
  dispatch(Core::kPenDown, 10, 10);
  EXPECT_EQ(g_seen,
            (std::vector<Seen>{{"form", Core::kKeyDown, 0, 0}, {"form", Core::kPenDown, 10, 10}}));
  root->EndModal(7);
  EXPECT_EQ(form->results, 1);
  EXPECT_EQ(form->lastResult, 7);  // the result is in the field while the slot runs
  EXPECT_EQ(form->modalHandler, 0);
  EXPECT_FALSE(form->visible);  // its saved visibility is back
  EXPECT_TRUE(behind->focused);
  dispatch(Core::kKeyEnter);
  EXPECT_EQ(g_seen.back(), (Seen{"behind", Core::kKeyEnter, 0, 0}));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(root->EndModal(0), "PANIC: No modal form active");
}

// ---- a form's scroll bar ------------------------------------------------------------

struct Track : Forms::ScrollBar {
  // No test expects -1, so a bar that was never told its values fails the checks.
  int32_t shownPosition = -1, shownPage = -1, shownRange = -1;
  void ScrollChanged(int32_t position, int32_t page, int32_t range, int32_t) override {
    shownPosition = position;
    shownPage = page;
    shownRange = range;
  }
  void Init(XObject* o, const void* a) override {
    Forms::ScrollBar::Init(o, a);
    cls = &Class;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Track, "Test::Track", Forms::ScrollBar);

// A list of rows 20 high: Up and Down move the focus, a pen picks a row.
struct List : Forms::Form {
  int32_t HandleEvent(Core::Event* e) override {
    auto* k = Cast<Core::KeyEvent>(e);
    if (!k) return 0;
    if (k->code == Core::kKeyDown) FocusNextControl();
    if (k->code == Core::kKeyUp) FocusPrevControl();
    if (k->code == Core::kPenDown) {
      Point p = GlobalToLocal({k->x, k->y});
      // The pen is made local first, then divided by the row height. ControlAt counts controls
      // only, so other views in the list do not shift the row numbers.
      SetFocus(ControlAt(p.y / 20));
    }
    return 1;
  }
  void Init(XObject* o, const void* a) override {
    Forms::Form::Init(o, a);
    cls = &Class;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(List, "Test::List", Forms::Form);

TEST_F(ViewTree, AFormsScrollBarFollowsKeysAndPen) {
  auto* list = Create<List>();
  list->SetBounds({0, 50, 240, 250});
  for (int i = 0; i < 5; ++i) {
    auto* row = Create<Forms::Ctrl>();
    // The height of 20 must match the divisor in List::HandleEvent, or a pen would pick the wrong
    // row.
    row->SetBounds({0, i * 20, 240, i * 20 + 20});
    list->Add(row, 0);
  }
  list->Add(target("label", {}), 0);  // not a control: skipped by every control operation
  auto* bar = Create<Track>();
  list->SetScrollBar(bar);
  root->Add(list, 0);
  root->SetFocus(list);
  list->FocusFirstControl();
  // The form's changes reach the bar through pending signals, so shownPosition and its companions
  // are current only after this call.
  DeliverSignals();
  EXPECT_EQ(list->CountControls(), 5);
  EXPECT_EQ(bar->shownRange, 5);
  EXPECT_EQ(bar->shownPosition, 0);
  EXPECT_EQ(bar->shownPage, 1);

  // The list starts at y = 50, so the pen at 135 is 85 inside it and 85 / 20 picks row 4. Key down
  // on that last row stays at 4, as the focus does not wrap, and the pen at 55 picks row 0.
  struct Step {
    int32_t code, x, y, position;
  } script[] = {{Core::kKeyDown, 0, 0, 1}, {Core::kKeyDown, 0, 0, 2},
                {Core::kKeyUp, 0, 0, 1},   {Core::kPenDown, 100, 50 + 4 * 20 + 5, 4},
                {Core::kKeyDown, 0, 0, 4}, {Core::kPenDown, 100, 55, 0}};
  for (const Step& s : script) {
    SCOPED_TRACE(s.position);
    dispatch(s.code, s.x, s.y);
    DeliverSignals();
    EXPECT_EQ(bar->shownPosition, s.position);
    EXPECT_EQ(list->IndexOfControl(Cast<Forms::Ctrl>(list->focus)), s.position);
  }
  // Removing the focused row moves the focus to the next control.
  list->Remove(list->ControlAt(0));
  DeliverSignals();
  EXPECT_EQ(bar->shownRange, 4);
  EXPECT_EQ(bar->shownPosition, 0);
}

struct Memo : Forms::Handler {
  int32_t commits = 0;
  std::vector<int32_t> focusChanges;
  int32_t Commit() override { return ++commits; }
  // The flag is 1 when the control gains the focus and 0 when it loses it.
  void FocusChanged(int32_t flag) override { focusChanges.push_back(flag); }
  void Init(XObject* o, const void* a) override {
    Forms::Handler::Init(o, a);
    cls = &Class;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Memo, "Test::Memo", Forms::Handler);

TEST_F(ViewTree, HandlersCommitModifiedControlsWhenTheyLoseTheFocus) {
  auto* form = Create<Forms::Form>();
  auto* one = Create<Forms::Ctrl>();
  auto* two = Create<Forms::Ctrl>();
  form->Add(one, 0);
  form->Add(two, 0);
  root->Add(form, 0);
  root->SetFocus(form);
  auto* memo = Create<Memo>();
  // Attached before the control gets the focus, so the memo sees the gain as well as the loss.
  one->SetHandler(memo);
  form->SetFocus(one);
  one->modified = 1;
  form->SetFocus(two);
  EXPECT_EQ(memo->commits, 1);
  EXPECT_EQ(one->modified, 0);
  EXPECT_EQ(memo->focusChanges, (std::vector<int32_t>{1, 0}));
  // A control from another form makes IndexOfControl panic, while null is accepted and gives -1.
  auto* stranger = Create<Forms::Form>();
  auto* elsewhere = Create<Forms::Ctrl>();
  stranger->Add(elsewhere, 0);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(two->SetHandler(memo), "PANIC: The handler is already attached to a control");
  EXPECT_DEATH(form->IndexOfControl(elsewhere), "PANIC: The control does not belong to the form.");
  EXPECT_EQ(form->IndexOfControl(nullptr), -1);
}

// A control that holds one value, handed out and taken in by the form.
struct Slot_ : Forms::Ctrl {
  intptr_t value = 0;
  intptr_t ModalHandlerOut(intptr_t) override { return value; }
  // Stores the value and also returns it; the counterpart above ignores its argument.
  intptr_t ModalHandlerIn(intptr_t v) override { return value = v; }
  void Init(XObject* o, const void* a) override {
    Forms::Ctrl::Init(o, a);
    cls = &Class;
  }
  static const XClass Class;
};
CAMUI_DEFINE_CLASS(Slot_, "Test::Slot", Forms::Ctrl);

TEST_F(ViewTree, ValuesShiftAlongTheControlsBothWays) {
  auto* form = Create<Forms::Form>();
  root->Add(form, 0);
  EXPECT_EQ(form->ShiftValuesToEnd(5), 0);  // no controls
  std::vector<Slot_*> slots;
  for (intptr_t v : {1, 2, 3}) {
    slots.push_back(Create<Slot_>());
    slots.back()->value = v;
    form->Add(slots.back(), 0);
  }
  form->Add(target("label", {}), 0);  // skipped
  auto values = [&] {
    std::vector<intptr_t> out;
    for (Slot_* s : slots) out.push_back(s->value);
    return out;
  };
  // The new value enters at the first control, each old one moves a place towards the end, and the
  // 3 pushed out of the last control is returned.
  EXPECT_EQ(form->ShiftValuesToEnd(9), 3);
  EXPECT_EQ(values(), (std::vector<intptr_t>{9, 1, 2}));
  // The reverse: 7 enters at the last control and the 9 held by the first one comes back.
  EXPECT_EQ(form->ShiftValuesToStart(7), 9);
  EXPECT_EQ(values(), (std::vector<intptr_t>{1, 2, 7}));
  // The modal hand-over reaches the focused control.
  form->SetFocus(slots[1]);
  root->BeginModal(form, 42);
  EXPECT_EQ(slots[1]->value, 42);
  slots[1]->value = 43;
  root->EndModal(0);  // a zero result hands nothing back
  root->BeginModal(form, 44);
  EXPECT_EQ(slots[1]->value, 44);
  root->EndModal(1);
}

TEST(ScrollBar, KeepsPositionInsideRangeMinusPage) {
  // The largest position is range minus page, never below 0: 10 - 3 caps 9 at 7, and 5 - 9 counts
  // as 0. With auto hide on, the bar disappears in the cases where the page covers the whole
  // range; with it off, the 5 of 5 case stays visible.
  struct {
    int32_t range, page, position, autoHide;
    int32_t shown, visible;
  } cases[] = {{10, 3, 9, 0, 7, 1},
               {10, 3, -4, 0, 0, 1},
               {5, 5, 2, 0, 0, 1},
               {5, 9, 2, 1, 0, 0},
               {0, 0, 0, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range * 100 + c.page);
    auto* bar = Create<Track>();
    // The bar belongs to no group, so the root set is what holds it while the test works on it.
    RootsetAdd(bar);
    bar->SetAutoHide(c.autoHide);
    bar->SetRange(c.range);
    bar->SetPage(c.page);
    bar->SetPosition(c.position);
    // Called directly, so this test needs no DeliverSignals before it reads the bar.
    bar->UpdateScroll();
    EXPECT_EQ(bar->shownPosition, c.shown);
    EXPECT_EQ(bar->visible, c.visible);
    RootsetRemove(bar);
  }
  // A plain TEST has no fixture TearDown to collect the bars, which became free once they left the
  // root set.
  ReclaimMemory();
}

}  // namespace
}  // namespace camui
