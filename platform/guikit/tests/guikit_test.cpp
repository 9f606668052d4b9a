#include <gtest/gtest.h>

#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "peg/pegnotebook.h"
#include "peg/pegstring.h"

namespace {

TEST(PegString, LookupByIdFirstTableWinsNullForUnknown) {
  static const PegStringEntry a[] = {{511, u"\u00b0"}, {748, u"N"}};
  static const PegStringEntry b[] = {{748, u"X"}, {900, u"late"}, {900, u"later"}};
  PegClearStringTables();
  PegAddStringTable(a, 2);
  PegAddStringTable(b, 3);
  EXPECT_EQ(std::u16string(PegLookupString(748)), u"N");
  EXPECT_EQ(std::u16string(PegLookupString(900)), u"late");
  EXPECT_EQ(PegLookupString(0), nullptr);
  EXPECT_EQ(PegLookupString(12), nullptr);
  PegClearStringTables();
  EXPECT_EQ(PegLookupString(748), nullptr);
}

// A text a thread looked up before is asked again on every open: the
// thread must see the tables as they are now, whichever thread changed them.
TEST(PegString, ALookupAfterTheTablesChangeAnswersTheNewTablesOnEveryThread) {
  static const PegStringEntry before[] = {{748, u"N"}};
  static const PegStringEntry after[] = {{748, u"X"}};
  PegClearStringTables();
  PegAddStringTable(before, 1);
  // One worker thread throughout, so what it found first stays with it.
  std::binary_semaphore go(0), done(0);
  std::u16string text;
  bool stop = false;
  std::thread worker([&] {
    for (;;) {
      go.acquire();
      if (stop) return;
      const WCHAR* s = PegLookupString(748);
      text = s ? s : u"(none)";
      done.release();
    }
  });
  const auto other = [&] {
    go.release();
    done.acquire();
    return text;
  };
  EXPECT_EQ(std::u16string(PegLookupString(748)), u"N");
  EXPECT_EQ(other(), u"N");
  EXPECT_EQ(other(), u"N");
  PegClearStringTables();
  EXPECT_EQ(other(), u"(none)");
  EXPECT_EQ(PegLookupString(748), nullptr);
  PegAddStringTable(after, 1);
  EXPECT_EQ(other(), u"X");
  EXPECT_EQ(std::u16string(PegLookupString(748)), u"X");
  PegClearStringTables();
  EXPECT_EQ(other(), u"(none)");
  stop = true;
  go.release();
  worker.join();
}

struct Probe : PegThing {
  explicit Probe(int* deaths) : PegThing({0, 0, 1, 1}), m_deaths(deaths) {}
  ~Probe() override { ++*m_deaths; }
  int* m_deaths;
};

TEST(PegNotebook, SetPageReplacesShowsCurrentAndIgnoresBeyondTabs) {
  int deaths = 0;
  {
    PegNotebook nb({0, 0, 100, 100}, 0, 2);
    nb.SetVisible(true);
    EXPECT_EQ(nb.Type(), 520);
    auto* p0 = new Probe(&deaths);
    nb.SetPage(0, p0);
    EXPECT_TRUE(p0->IsVisible());
    EXPECT_EQ(p0->Parent(), &nb);
    auto* p1 = new Probe(&deaths);
    nb.SetPage(1, p1);
    EXPECT_FALSE(p1->IsVisible());
    nb.SetPage(0, new Probe(&deaths));  // releases p0
    EXPECT_EQ(deaths, 1);
    Probe outside(&deaths);
    nb.SetPage(2, &outside);  // ignored: the caller keeps it
    EXPECT_EQ(nb.GetPage(2), nullptr);
    nb.SetCurrentTab(1);
    EXPECT_TRUE(p1->IsVisible());
  }
  EXPECT_EQ(deaths, 4);  // two pages and the replaced one, then `outside`
}

}  // namespace

#include "peg/pegkit.h"
#include "peg/pegresource.h"

namespace {

struct Counter : PegThing {
  using PegThing::PegThing;
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgFirstUser) ++got;
    return PegThing::Message(m);
  }
  int got = 0;
};

TEST(PegThing, TreeFindsLastAddedFirstMovesChildrenAndBroadcasts) {
  PegKit kit(240, 297);
  auto* w = new PegWindow({0, 0, 99, 99});
  kit.Presentation().Add(w);
  EXPECT_EQ(kit.Presentation().First(), w);
  auto* older = new Counter({10, 10, 19, 19}, 7);
  auto* newer = new Counter({20, 20, 29, 29}, 7);
  auto* inner = new Counter({22, 22, 25, 25}, 8);
  w->Add(older);
  w->Add(newer);
  newer->Add(inner);
  EXPECT_EQ(w->Find(7), newer);  // last added first
  EXPECT_EQ(w->Find(8), inner);
  EXPECT_EQ(w->Find(8, false), nullptr);
  EXPECT_EQ(w->Find(0), nullptr);
  EXPECT_TRUE(inner->IsVisible());  // shown with its visible parent

  w->Broadcast(PegMessage(kPegMsgFirstUser));
  EXPECT_EQ(older->got + newer->got, 2);
  EXPECT_EQ(inner->got, 0);  // children only, not grandchildren

  newer->Resize({50, 60, 69, 79});
  EXPECT_EQ(inner->Rect(), (PegRect{52, 62, 55, 65}));
  kit.Presentation().Center(w);
  EXPECT_EQ(w->Rect(), (PegRect{70, 98, 169, 197}));
  EXPECT_EQ(inner->Rect(), (PegRect{122, 160, 125, 163}));

  EXPECT_EQ(w->Remove(inner), nullptr);  // not a direct child
  EXPECT_EQ(newer->Remove(inner), inner);
  EXPECT_FALSE(inner->IsVisible());
  delete inner;
}

// The deletion observer hears of every object last, children first: what
// the derived destructor did is done, and the parent no longer holds it.
std::vector<std::string>* gHeard = nullptr;
PegThing* gHolder = nullptr;

class Noting : public PegThing {
 public:
  explicit Noting(WORD id) : PegThing({0, 0, 9, 9}, id) {}
  ~Noting() override { gHeard->push_back("dtor " + std::to_string(Id())); }
};

TEST(PegThing, TheDeletionObserverHearsOfEachObjectAfterItsDestructorChildrenFirst) {
  std::vector<std::string> heard;
  gHeard = &heard;
  PegKit kit(240, 297);
  auto* holder = new PegWindow({0, 0, 99, 99});
  holder->SetId(3);
  gHolder = holder;
  kit.Presentation().Add(holder);
  auto* outer = new Noting(1);
  outer->Add(new Noting(2));
  holder->Add(outer);
  holder->Add(new Noting(4));
  PegThing::SetDeletionObserver([](const PegThing* gone) {
    const bool held = gone != gHolder && gHolder->Find(gone->Id(), false) != nullptr;
    gHeard->push_back("gone " + std::to_string(gone->Id()) + (held ? " held" : ""));
  });
  delete outer;
  delete holder;
  PegThing::SetDeletionObserver(nullptr);
  delete new Noting(5);  // nobody listens any more
  const std::vector<std::string> want = {"dtor 1", "dtor 2", "gone 2", "gone 1",
                                         "dtor 4", "gone 4", "gone 3", "dtor 5"};
  EXPECT_EQ(heard, want);
  gHeard = nullptr;
}

TEST(PegWindow, BackgroundBitmapTilesOverTheClientAreaOrSitsAtItsCorner) {
  PegKit kit(40, 30);
  static const WORD px[] = {0x1111, 0x2222, 0x3333, 0x4444};
  static const PegBitmap tile{0, 16, 2, 2, 0, 0, reinterpret_cast<const BYTE*>(px)};
  static const PegBitmapEntry bitmaps[] = {{&tile, 50, 0}, {nullptr, 0, 0}};
  PegResourceRecord rec;
  rec.bitmaps = bitmaps;
  PegInstallResources(rec);
  auto* w = new PegWindow({0, 0, 39, 29}, kPegFrameThin);
  w->SetColour(kPegColourNormal, kPegGreen);
  w->SetBackgroundBitmap(50, true);
  kit.Presentation().Add(w);
  kit.Presentation().DrawPending();
  const PegScreen& s = kit.Screen();
  EXPECT_EQ(s.GetPixel(1, 1), 0x1111);  // from the client area's corner
  EXPECT_EQ(s.GetPixel(3, 2), 0x3333);
  EXPECT_EQ(s.GetPixel(38, 28), 0x4444);
  w->SetBackgroundBitmap(50, false);
  w->Invalidate();
  kit.Presentation().DrawPending();
  EXPECT_EQ(s.GetPixel(2, 2), 0x4444);
  EXPECT_EQ(s.GetPixel(3, 3), PegGetColour(kPegGreen));
  PegResetResources();
}

// A window's fill leaves out the band at its top that an opaque child
// window covers across its whole width (the window paints it); a
// transparent window or another kind of object, which may leave parts of
// itself unpainted, leaves the fill as it was.
struct Nothing : PegThing {
  using PegThing::PegThing;
  void Draw() override {}
};
struct HollowWindow : PegWindow {
  using PegWindow::PegWindow;
  void Draw() override {}
};

TEST(PegWindow, FillLeavesOutOnlyABandAnOpaqueChildWindowCoversAcrossItsWidth) {
  PegKit kit(40, 30);
  auto* w = new PegWindow({0, 0, 39, 29}, kPegFrameNone);
  w->SetColour(kPegColourNormal, kPegGreen);
  auto* band = new PegWindow({0, 0, 39, 9}, kPegFrameNone);
  band->SetColour(kPegColourNormal, kPegRed);
  auto* see = new HollowWindow({0, 20, 39, 24}, kPegFrameNone);
  see->AddStatus(kPegStatTransparent);
  auto* thing = new Nothing({0, 25, 39, 29});
  w->Add(band, false);
  w->Add(see, false);
  w->Add(thing, false);
  kit.Presentation().Add(w);
  kit.Presentation().DrawPending();
  const PegScreen& s = kit.Screen();
  EXPECT_EQ(s.GetPixel(5, 5), PegGetColour(kPegRed));
  EXPECT_EQ(s.GetPixel(5, 15), PegGetColour(kPegGreen));
  EXPECT_EQ(s.GetPixel(5, 22), PegGetColour(kPegGreen)) << "under a transparent window";
  EXPECT_EQ(s.GetPixel(5, 27), PegGetColour(kPegGreen)) << "under an object that paints nothing";
  // The band's own redraw, then the window's: the same pixels.
  band->SetColour(kPegColourNormal, kPegBlue);
  w->Invalidate();
  kit.Presentation().DrawPending();
  EXPECT_EQ(s.GetPixel(39, 9), PegGetColour(kPegBlue));
  EXPECT_EQ(s.GetPixel(39, 10), PegGetColour(kPegGreen));
}

}  // namespace
