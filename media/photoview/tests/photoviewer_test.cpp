// The photo viewer control over a recording viewer engine and a model of
// its own: set-up and its refusals, arrows and caption, keys, edge taps,
// slideshow, zoom, play and menu notices, and the source callbacks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ce/utf.h"
#include "photoview/photoviewer.h"
#include "support/gridfixture.h"

namespace {

using pvtest::NoteMessages;
using pvtest::Notes;

struct Engine : PhotoViewerEngine {
  std::vector<std::string> calls;
  std::string refuse;  // the call that answers 3
  std::map<uint32_t, std::vector<uint8_t>> props;
  PhotoViewerDrawing drawing{};
  int32_t (*count)(int32_t*, void*) = nullptr;
  int32_t (*path)(int32_t, WCHAR*, void*) = nullptr;
  int32_t (*current)(int32_t*, void*) = nullptr;
  int32_t (*event)(uint32_t, int32_t, void*) = nullptr;
  void* sourceContext = nullptr;
  void* eventContext = nullptr;

  // The call is recorded before it is compared, so a refused call still shows in the list. The
  // whole text must match: "Set A62003" refuses that one property and lets the others through, and
  // an empty refuse matches no call.
  int32_t Note(const std::string& call) {
    calls.push_back(call);
    return call == refuse ? 3 : 0;
  }
  static std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%X", v);
    return b;
  }
  int32_t Init(const PhotoViewerDrawing& d) override {
    drawing = d;
    return Note("Init");
  }
  int32_t SetProperty(uint32_t id, const void* value, int32_t size) override {
    const auto* b = static_cast<const uint8_t*>(value);
    // The bytes are copied, as the caller's value need not outlive the call. They are kept even
    // when the call is then refused.
    props[id] = std::vector<uint8_t>(b, b + size);
    return Note("Set " + Hex(id));
  }
  int32_t GetProperty(uint32_t id, void* value, int32_t size) override {
    auto it = props.find(id);
    if (it == props.end()) return 3;
    // Copies the smaller of the two sizes, so neither buffer is overrun. A caller that asks for
    // more than was stored still gets 0, with the rest of its buffer untouched.
    std::memcpy(value, it->second.data(), std::min<size_t>(size_t(size), it->second.size()));
    return 0;
  }
  // Each set-up overwrites these pointers, so they belong to the viewer created last. The context
  // must be handed back with each callback, and is of use only while that viewer lives.
  int32_t SetSource(int32_t (*c)(int32_t*, void*), int32_t (*p)(int32_t, WCHAR*, void*),
                    int32_t (*cur)(int32_t*, void*), void* context) override {
    count = c, path = p, current = cur, sourceContext = context;
    return Note("SetSource");
  }
  int32_t SetEventCallback(int32_t (*e)(uint32_t, int32_t, void*), void* context) override {
    event = e, eventContext = context;
    return Note("SetEvent");
  }
  int32_t Command(uint32_t code, int32_t stop) override {
    return Note("Command " + Hex(code) + " " + std::to_string(stop));
  }
  int32_t Redraw() override { return Note("Redraw"); }
  // Not noted, unlike Redraw, so presenting a frame does not disturb the call lists that the tests
  // compare exactly.
  int32_t Present() override { return 0; }
  int32_t Activate(int32_t on) override { return Note("Activate " + std::to_string(on)); }
  // Returns the browse and zoom commands since the last look and empties the whole list, the other
  // calls with it. Each check therefore sees only what the keys or taps just before it caused.
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind("Command", 0) == 0) out.push_back(c);
    calls.clear();
    return out;
  }
};

// The text holds the name, a line feed, then the date and time; the caption is made from these
// parts.
struct Item {
  int32_t type;
  std::u16string text;
  std::u16string path;  // empty: the file is gone
};

struct Model : CThumbListModel {
  std::vector<Item> items;
  int32_t GetCount() override { return int32_t(items.size()); }
  int32_t GetItemType(int32_t i) override {
    return IsValidIndex(i) ? items[size_t(i)].type : kThumbItemOther;
  }
  void GetItemText(int32_t i, WCHAR* buffer, int32_t size) override {
    // Ended first, so that an index out of range gives an empty text instead of what the buffer
    // held before.
    buffer[0] = 0;
    if (!IsValidIndex(i)) return;
    const auto& t = items[size_t(i)].text;
    // One place is kept for the closing zero, so size must be at least 1; a longer text is cut.
    const size_t n = std::min(t.size(), size_t(size - 1));
    std::copy(t.begin(), t.begin() + n, buffer);
    buffer[n] = 0;
  }
  // Static, with the model passed as self, because the control takes a plain function and a
  // context pointer. On a bad index or a gone file it answers 1 and leaves the buffer as it was.
  static int32_t Path(void* self, int32_t i, WCHAR* buffer, int32_t) {
    auto* m = static_cast<Model*>(self);
    if (!m->IsValidIndex(i) || m->items[size_t(i)].path.empty()) return 1;
    const auto& p = m->items[size_t(i)].path;
    std::copy(p.begin(), p.end(), buffer);
    buffer[p.size()] = 0;
    return 0;
  }
};

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(5000);
    owner_ = std::make_unique<pvtest::OwnerWindow>();
    // One item for each case: an image with nothing before it, a video with neighbours on both
    // sides, and an image with nothing after it whose file is gone.
    model_.items = {{kThumbItemImage, u"IMG_0001\n2008/11/26 10:20", u"\\sdmmc\\a.jpg"},
                    {kThumbItemVideo, u"CLIP\n2008/11/27 09:00", u"\\sdmmc\\b.mp4"},
                    {kThumbItemImage, u"A rather long photo name\n2008/11/28 18:30", u""}};
  }
  void TearDown() override {
    // The control goes before the window it was created in, and messages still queued are pumped
    // while the virtual clock is on.
    viewer_.reset();
    owner_.reset();
    pvtest::PumpAll();
    ce::virtual_clock_disable();
  }
  // Replaces the viewer but not the engine, whose call list runs on; tests clear it when they want
  // only what follows. The font is set only on a control that was really created.
  bool Make(int32_t index) {
    viewer_ =
        std::make_unique<PhotoViewer>(&engine_, &model_, &Model::Path, &model_, index, nullptr, 0);
    const bool made = viewer_->Create(owner_->window, nullptr, 0, 0, 240, 320);
    if (made) viewer_->SetFont(12, 0xFFFFFF, kUiFontFace, 0, 0, DT_VCENTER);
    return made;
  }
  HWND W() { return viewer_->GetHandle(); }
  // Sent, not posted: the control has handled the key when this returns, so the result can be
  // checked at once.
  void Key(UINT vk, bool down = true) { SendMessageW(W(), down ? WM_KEYDOWN : WM_KEYUP, vk, 0); }
  void Pen(UINT m, int x, int y) { SendMessageW(W(), m, 0, MAKELPARAM(x, y)); }
  Engine engine_;
  Model model_;
  std::unique_ptr<pvtest::OwnerWindow> owner_;
  std::unique_ptr<PhotoViewer> viewer_;
};

TEST_F(Viewer, SetUpGivesTheViewerItsFrameAndPropertiesAndFailsOnARefusal) {
  uint16_t pixel = 0;
  const ImageFrame display{kFrameFormat565, 1, 1, {4}, {reinterpret_cast<uint8_t*>(&pixel)}};
  viewer_ = std::make_unique<PhotoViewer>(&engine_, &model_, &Model::Path, &model_, -3, nullptr, 0);
  viewer_->SetDisplayParameters(&display);
  ASSERT_TRUE(viewer_->Create(owner_->window, nullptr, 0, 0, 240, 300));
  EXPECT_EQ(engine_.calls, (std::vector<std::string>{
                               "Init", "Set A62004", "Set A62003", "Set A60004", "Set A6200C",
                               "Set A62005", "SetSource", "SetEvent", "Activate 0", "Activate 1"}))
      << "the model's reset on joining restarts the viewer";
  EXPECT_EQ(engine_.drawing.width, 240);
  EXPECT_EQ(engine_.drawing.height, 300);
  EXPECT_EQ(engine_.drawing.format, kFrameFormat565);
  // Two 32-bit numbers, low byte first: 80 and 70.
  EXPECT_EQ(engine_.props[kViewerPropThumbSize], (std::vector<uint8_t>{80, 0, 0, 0, 70, 0, 0, 0}));
  // Low byte first this is 0xFFFFFFF1, which is -15 as a signed number.
  EXPECT_EQ(engine_.props[kViewerPropMinZoom], (std::vector<uint8_t>{0xF1, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(engine_.props[kViewerPropDisplay].size(), sizeof(ImageFrame));
  int32_t index = 7;
  EXPECT_EQ(viewer_->GetIndex(&index), 0);
  EXPECT_EQ(index, 0) << "a negative start index is 0";
  EXPECT_EQ(viewer_->GetIndex(nullptr), 5);

  // The frame the viewer asks for must be the control's own size.
  ImageFrame* frame = nullptr;
  EXPECT_EQ(engine_.drawing.getFrame(240, 300, &frame, engine_.drawing.context), 0);
  EXPECT_EQ(frame, viewer_->Frame());
  // 240 pixels of 2 bytes each in the 565 format.
  EXPECT_EQ(frame->strides[0], 480);
  EXPECT_EQ(engine_.drawing.getFrame(240, 320, &frame, engine_.drawing.context), 5);
  EXPECT_EQ(engine_.drawing.confirm(1), 0);
  EXPECT_EQ(engine_.drawing.confirm(0), 5);
  EXPECT_EQ(engine_.drawing.clear(nullptr, nullptr), 2);

  // Set-up goes on past a refusal of A62004 alone; any other refusal listed here makes Create
  // fail.
  struct Row {
    const char* refused;
    bool made;
  } rows[] = {{"Init", false},       {"Set A62004", true},  {"Set A62003", false},
              {"Set A60004", false}, {"Set A6200C", false}, {"SetSource", false},
              {"SetEvent", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.refused);
    // The old viewer holds a pointer to engine_, so it goes before the engine is overwritten with
    // a fresh one.
    viewer_.reset();
    engine_ = Engine{};
    engine_.refuse = r.refused;
    EXPECT_EQ(Make(0), r.made);
  }
}

TEST_F(Viewer, ArrowsPlayButtonAndCaptionFollowTheItem) {
  struct Row {
    int32_t index;
    bool previous, next, play;
    const char16_t* name;
    const char16_t* date;
  } rows[] = {{0, false, true, false, u"IMG_0001", u"2008/11/26"},
              {1, true, true, true, u"CLIP", u"2008/11/27"},
              {2, true, false, false, nullptr, u"2008/11/28"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    ASSERT_TRUE(Make(r.index));
    viewer_->Refresh();
    EXPECT_EQ(viewer_->PreviousArrow()->IsVisible() != 0, r.previous);
    EXPECT_EQ(viewer_->NextArrow()->IsVisible() != 0, r.next);
    EXPECT_EQ(viewer_->PlayButton()->IsVisible() != 0, r.play);
    if (r.name) {
      EXPECT_EQ(viewer_->CaptionName(), r.name);
    } else {
      // A row without a name expects a cut one. Where the cut falls depends on the width of the
      // letters, so only the shorter length and the dots are checked.
      const std::u16string name = viewer_->CaptionName();
      EXPECT_LT(name.size(), std::u16string(u"A rather long photo name").size());
      EXPECT_TRUE(name.ends_with(u"...")) << "cut to half the width";
    }
    EXPECT_EQ(viewer_->CaptionDate(), r.date);
  }
  // While the viewer browses the caption goes; its end brings it back.
  engine_.event(kViewerEventBrowse, 1, engine_.eventContext);
  viewer_->Refresh();
  EXPECT_TRUE(viewer_->CaptionName().empty());
  engine_.event(kViewerEventBrowse, 0, engine_.eventContext);
  viewer_->Refresh();
  EXPECT_FALSE(viewer_->CaptionName().empty());

  model_.items.clear();
  // An empty list is no reason to fail: the control is created, with a text in place of the name.
  ASSERT_TRUE(Make(0));
  viewer_->Refresh();
  EXPECT_EQ(viewer_->CaptionName(), u"No photos");
  EXPECT_FALSE(viewer_->PlayButton()->IsVisible());
  EXPECT_FALSE(viewer_->NextArrow()->IsVisible());
  EXPECT_FALSE(viewer_->PreviousArrow()->IsVisible());
}

TEST_F(Viewer, HeldKeysAndEdgeTapsBrowseOnceUntilReleased) {
  // The middle item, so that both directions have somewhere to go.
  ASSERT_TRUE(Make(1));
  engine_.calls.clear();
  Key(VK_RIGHT);
  Key(VK_RIGHT);  // repeat while the viewer browses: nothing more
  EXPECT_EQ(engine_.Commands(), std::vector<std::string>{"Command A92101 0"});
  Key(VK_RIGHT, false);
  // The release sends the same code with stop set to 1, which ends the browsing that the press
  // began with 0.
  EXPECT_EQ(engine_.Commands(), std::vector<std::string>{"Command A92101 1"});
  Key(VK_LEFT);
  Key(VK_LEFT, false);
  EXPECT_EQ(engine_.Commands(), (std::vector<std::string>{"Command A92100 0", "Command A92100 1"}));

  // The edges of the middle band: c = (320 - 30) / 2 = 145, band 135 .. 185.
  struct Tap {
    int x, y;
    std::vector<std::string> commands;
    bool slideshow;
  } taps[] = {{230, 150, {"Command A92101 0", "Command A92101 1"}, false},
              {10, 136, {"Command A92100 0", "Command A92100 1"}, false},
              {10, 190, {}, true},
              {120, 150, {}, true}};
  for (const Tap& t : taps) {
    // Puts both coordinates in one number: 230, 150 reads as 230150.
    SCOPED_TRACE(t.x * 1000 + t.y);
    Notes().clear();
    Pen(WM_LBUTTONDOWN, t.x, t.y);
    Pen(WM_LBUTTONUP, t.x, t.y);
    EXPECT_EQ(engine_.Commands(), t.commands);
    EXPECT_EQ(!NoteMessages().empty() && NoteMessages().back() == kPhotoViewerMsgSlideshow,
              t.slideshow);
  }
  // The first item has nothing before it, the last nothing after it.
  ASSERT_TRUE(Make(0));
  engine_.calls.clear();
  Key(VK_LEFT);
  EXPECT_TRUE(engine_.Commands().empty());
}

TEST_F(Viewer, SlideshowZoomPlayAndMenu) {
  ASSERT_TRUE(Make(0));
  Notes().clear();
  Key(VK_UP);
  EXPECT_EQ(viewer_->IsSlideshowRunning(), 1);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].message, kPhotoViewerMsgSlideshow);
  // The notice carries the new state: 1 when the slideshow starts, 0 when it stops.
  EXPECT_EQ(Notes()[0].w, 1u);
  viewer_->SetSlideshow(1);  // already running: no notice
  EXPECT_EQ(Notes().size(), 1u);
  viewer_->SetSlideshow(0);
  EXPECT_EQ(Notes().back().w, 0u);
  EXPECT_EQ(viewer_->IsSlideshowRunning(), 0);

  // Zoom runs for an image from key-down to key-up; Enter plays only others.
  engine_.calls.clear();
  Key(VK_NUMPAD9);
  Key(VK_NUMPAD7);  // one zoom at a time
  // Only the key that began the zoom is released, and one start and one stop are expected; the
  // second zoom key adds no command of its own.
  Key(VK_NUMPAD9, false);
  EXPECT_EQ(engine_.Commands(), (std::vector<std::string>{"Command A92300 0", "Command A92300 1"}));
  Notes().clear();
  Key(VK_RETURN);
  EXPECT_TRUE(Notes().empty());
  Key(0x12);  // Menu
  ASSERT_EQ(NoteMessages(), std::vector<UINT>{kPhotoViewerMsgMenu});
  // The menu notice carries the type of the shown item, so the owner can choose a menu by it.
  EXPECT_EQ(Notes()[0].w, WPARAM(kThumbItemImage));

  ASSERT_TRUE(Make(1));
  engine_.calls.clear();
  Key(VK_NUMPAD9);
  EXPECT_TRUE(engine_.Commands().empty()) << "no zoom on a video";
  Notes().clear();
  Key(VK_RETURN);
  ASSERT_EQ(NoteMessages(), std::vector<UINT>{kPhotoViewerMsgPlay});
  // The play notice carries the index of the item, here the video at 1.
  EXPECT_EQ(Notes()[0].l, 1);
  Notes().clear();
  // The button is known by its address, passed as the message parameter; a click on it gives the
  // same notice as Enter.
  viewer_->OnButtonClicked(reinterpret_cast<LPARAM>(viewer_->PlayButton()));
  EXPECT_EQ(NoteMessages(), std::vector<UINT>{kPhotoViewerMsgPlay});
}

TEST_F(Viewer, SourceGivesCountCurrentAndPathsWithGoneFilesEmpty) {
  ASSERT_TRUE(Make(2));
  int32_t n = 0, current = 0;
  EXPECT_EQ(engine_.count(&n, engine_.sourceContext), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(engine_.current(&current, engine_.sourceContext), 0);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(engine_.count(&n, nullptr), 5);
  WCHAR path[256] = u"junk";
  EXPECT_EQ(engine_.path(0, path, engine_.sourceContext), 0);
  EXPECT_EQ(std::u16string(path), u"\\sdmmc\\a.jpg");
  // The buffer still holds the first item's path, and the model's function does not touch it on
  // failure, so the empty string must come from the control's own callback.
  EXPECT_EQ(engine_.path(2, path, engine_.sourceContext), 1);
  EXPECT_EQ(std::u16string(path), u"");

  // A reset that leaves the index beyond the list moves it to the last.
  model_.items.pop_back();
  engine_.calls.clear();
  // Two items are left and the index was 2, so it becomes 1. The engine is only stopped and
  // started again; its source is not set anew.
  model_.NotifyReset(2);
  int32_t index = -1;
  viewer_->GetIndex(&index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(engine_.calls, (std::vector<std::string>{"Activate 0", "Activate 1"}));
  // An index beyond the list is answered with 0 just like a good one, so the return value does not
  // tell the two apart.
  EXPECT_EQ(viewer_->SetIndex(5), 0);
  EXPECT_EQ(viewer_->SetIndex(0), 0);
  viewer_->GetIndex(&index);
  EXPECT_EQ(index, 0);
}

}  // namespace
