// The one-file image control over a recording viewer engine: set-up and
// its refusals, the direction operations with and without the single-file
// flag, the idle flag by the viewer's events, the zoomed mode by the mode
// property and the zoom setter.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "photoview/onefileviewer.h"
#include "support/gridfixture.h"

namespace {

struct OneFileEngine : PhotoViewerEngine {
  std::vector<std::string> calls;
  std::string refuse;  // the call that answers 3
  std::map<uint32_t, uint32_t> props;
  PhotoViewerDrawing drawing{};
  int32_t (*count)(int32_t*, void*) = nullptr;
  int32_t (*path)(int32_t, WCHAR*, void*) = nullptr;
  int32_t (*current)(int32_t*, void*) = nullptr;
  int32_t (*event)(uint32_t, int32_t, void*) = nullptr;
  void* sourceContext = nullptr;
  void* eventContext = nullptr;
  int32_t presents = 0;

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
  int32_t SetProperty(uint32_t id, const void* value, int32_t) override {
    std::memcpy(&props[id], value, 4);
    return Note("Set " + Hex(id) + " " + Hex(props[id]));
  }
  int32_t GetProperty(uint32_t id, void* value, int32_t) override {
    auto it = props.find(id);
    if (it == props.end()) return 3;
    std::memcpy(value, &it->second, 4);
    return 0;
  }
  int32_t SetSource(int32_t (*c)(int32_t*, void*), int32_t (*p)(int32_t, WCHAR*, void*),
                    int32_t (*cur)(int32_t*, void*), void* context) override {
    count = c, path = p, current = cur, sourceContext = context;
    return Note("SetSource");
  }
  int32_t SetEventCallback(int32_t (*e)(uint32_t, int32_t, void*), void* context) override {
    event = e, eventContext = context;
    return Note(e ? "SetEvent" : "SetEvent none");
  }
  int32_t Command(uint32_t code, int32_t stop) override {
    return Note("Command " + Hex(code) + " " + std::to_string(stop));
  }
  int32_t Redraw() override { return Note("Redraw"); }
  int32_t Present() override {
    ++presents;
    return 0;
  }
  int32_t Activate(int32_t on) override { return Note("Activate " + std::to_string(on)); }
  std::vector<std::string> Taken() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
};

class OneFileControl : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(5000);
    owner_ = std::make_unique<pvtest::OwnerWindow>();
    pixels_.assign(240 * 320, 0x1234);
    frame_ = {kFrameFormat565, 240, 320, {480}, {reinterpret_cast<uint8_t*>(pixels_.data())}};
  }
  void TearDown() override {
    control_.reset();
    owner_.reset();
    pvtest::PumpAll();
    ce::virtual_clock_disable();
  }
  bool Make(const std::u16string& path = u"\\SDMMC\\DCIM\\IMG_0001.JPG") {
    control_ = std::make_unique<OneFilePhotoViewer>(&engine_, path.c_str());
    control_->SetFrameRecord(&frame_);
    return control_->Create(owner_->window, nullptr, 0, 0, 240, 320);
  }
  void Key(UINT vk, bool down) {
    SendMessageW(control_->GetHandle(), down ? WM_KEYDOWN : WM_KEYUP, vk, 0);
  }
  OneFileEngine engine_;
  std::vector<uint16_t> pixels_;
  ImageFrame frame_{};
  std::unique_ptr<pvtest::OwnerWindow> owner_;
  std::unique_ptr<OneFilePhotoViewer> control_;
};

TEST_F(OneFileControl, SetUpHandsTheViewerTheLentFrameAndTheOneFileAndFailsOnARefusal) {
  ASSERT_TRUE(Make());
  // The events come before the source: the viewer shows the file at once.
  EXPECT_EQ(engine_.Taken(), (std::vector<std::string>{"Init", "SetEvent", "SetSource"}));
  WCHAR name[64] = {};
  GetWindowTextW(control_->GetHandle(), name, 64);
  EXPECT_EQ(std::u16string(name), u"Photo PreViewer");
  EXPECT_EQ(engine_.drawing.width, 240);
  EXPECT_EQ(engine_.drawing.height, 320);
  EXPECT_EQ(engine_.drawing.format, kFrameFormat565);
  ImageFrame* got = nullptr;
  EXPECT_EQ(engine_.drawing.getFrame(240, 320, &got, engine_.drawing.context), 0);
  EXPECT_EQ(got, &frame_);
  EXPECT_EQ(engine_.drawing.getFrame(320, 240, &got, engine_.drawing.context), 5);

  int32_t n = 0, at = -1;
  EXPECT_EQ(engine_.count(&n, engine_.sourceContext), 0);
  EXPECT_EQ(engine_.current(&at, engine_.sourceContext), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(at, 0);
  WCHAR buffer[256];
  EXPECT_EQ(engine_.path(0, buffer, engine_.sourceContext), 0);
  EXPECT_EQ(std::u16string(buffer), u"\\SDMMC\\DCIM\\IMG_0001.JPG");
  EXPECT_EQ(engine_.path(1, buffer, engine_.sourceContext), 1);
  EXPECT_EQ(buffer[0], 0);

  // Gone, the control lets go of the viewer's events.
  control_.reset();
  EXPECT_EQ(engine_.Taken(), std::vector<std::string>{"SetEvent none"});

  // A path the viewer's 256 characters cannot hold whole is not cut.
  ASSERT_TRUE(Make(u"\\SDMMC\\" + std::u16string(250, u'a') + u".jpg"));
  EXPECT_EQ(engine_.path(0, buffer, engine_.sourceContext), 1);
  EXPECT_EQ(buffer[0], 0);

  for (const char* refused : {"Init", "SetEvent", "SetSource"}) {
    SCOPED_TRACE(refused);
    control_.reset();
    engine_ = OneFileEngine{};
    engine_.refuse = refused;
    EXPECT_FALSE(Make());
  }
  control_.reset();
  engine_ = OneFileEngine{};
  control_ = std::make_unique<OneFilePhotoViewer>(&engine_, u"\\a.jpg");
  EXPECT_FALSE(control_->Create(owner_->window, nullptr, 0, 0, 240, 320)) << "no frame lent";
  EXPECT_TRUE(engine_.calls.empty());
}

// Cleared, each direction operation starts its command, marks it pending
// and the key-up ends it; set (as the control is made), nothing moves and
// up and down step the zoom instead.
TEST_F(OneFileControl, DirectionOperationsMoveOnlyWithTheSingleFileFlagCleared) {
  ASSERT_TRUE(Make());
  EXPECT_EQ(control_->SingleFile(), 1);
  engine_.Taken();
  const struct {
    void (OneFilePhotoViewer::*op)();
    UINT key;
    const char* command;
  } rows[] = {
      {&OneFilePhotoViewer::MoveUp, VK_UP, "A92202"},
      {&OneFilePhotoViewer::MoveDown, VK_DOWN, "A92203"},
      {&OneFilePhotoViewer::MoveLeft, VK_LEFT, "A92200"},
      {&OneFilePhotoViewer::MoveRight, VK_RIGHT, "A92201"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    control_->SetSingleFile(1);
    (control_.get()->*r.op)();
    EXPECT_TRUE(engine_.Taken().empty());
    EXPECT_EQ(control_->Pending(), 0);
    control_->SetSingleFile(0);
    (control_.get()->*r.op)();
    EXPECT_EQ(control_->Pending(), 1);
    control_->KeyReleased();
    EXPECT_EQ(control_->Pending(), 0);
    // The same through the keys.
    Key(r.key, true);
    EXPECT_EQ(control_->Pending(), 1);
    Key(r.key, false);
    const std::string start = std::string("Command ") + r.command + " 0";
    const std::string stop = std::string("Command ") + r.command + " 1";
    EXPECT_EQ(engine_.Taken(), (std::vector<std::string>{start, stop, start, stop}));
  }
  // A second direction held before the first is let go ends the first.
  control_->MoveUp();
  control_->MoveLeft();
  control_->KeyReleased();
  EXPECT_EQ(engine_.Taken(), (std::vector<std::string>{"Command A92202 0", "Command A92202 1",
                                                       "Command A92200 0", "Command A92200 1"}));

  control_->SetSingleFile(1);
  Key(VK_UP, true);
  Key(VK_UP, true);  // auto-repeat: one press
  Key(VK_UP, false);
  Key(VK_DOWN, true);
  Key(VK_DOWN, false);
  Key(VK_LEFT, true);
  Key(VK_LEFT, false);
  EXPECT_EQ(engine_.Taken(), (std::vector<std::string>{"Command A92302 0", "Command A92302 1",
                                                       "Command A92303 0", "Command A92303 1"}));
  EXPECT_EQ(control_->Pending(), 0);

  // The volume keys zoom while held, in either state of the flag.
  Key(105, true);
  Key(105, false);
  Key(234, true);
  Key(234, false);
  EXPECT_EQ(engine_.Taken(), (std::vector<std::string>{"Command A92300 0", "Command A92300 1",
                                                       "Command A92301 0", "Command A92301 1"}));

  // The pen on an edge moves like left and right once the flag is cleared;
  // set, it toggles the zoomed mode like a tap anywhere.
  const auto pen = [&](int x, int y) {
    SendMessageW(control_->GetHandle(), WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
    SendMessageW(control_->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  };
  engine_.props[kViewerPropSlideshow] = kViewerSlideshowStopped;
  pen(10, 150);
  EXPECT_EQ(engine_.Taken(), (std::vector<std::string>{"Set A60004 A00011", "Redraw"}));
  control_->SetSingleFile(0);
  pen(10, 150);
  pen(235, 150);
  EXPECT_EQ(engine_.Taken(), (std::vector<std::string>{"Command A92200 0", "Command A92200 1",
                                                       "Command A92201 0", "Command A92201 1"}));
  EXPECT_EQ(control_->Pending(), 0);
}

TEST_F(OneFileControl, TheIdleFlagFollowsTheViewersEventsAfterItDrew) {
  ASSERT_TRUE(Make());
  EXPECT_EQ(control_->Idle(), 1);
  const struct {
    uint32_t code;
    int32_t flag;
    int32_t idle;
  } rows[] = {
      {kViewerEventBrowse, 1, 0}, {kViewerEventBrowse, 0, 1}, {kViewerEventBrowse, 5, 0},
      {kViewerEventShown1, 0, 1}, {kViewerEventBrowse, 1, 0}, {kViewerEventShown2, 7, 1},
      {kViewerEventBrowse, 1, 0}, {0xA72003, 0, 0},  // not the control's: unchanged
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.code) + " " + std::to_string(r.flag));
    const int32_t presents = engine_.presents;
    EXPECT_EQ(engine_.event(r.code, r.flag, engine_.eventContext), 0);
    EXPECT_EQ(engine_.presents, presents + 1) << "the viewer draws first";
    EXPECT_EQ(control_->Idle(), r.idle);
  }
}

// Zoomed is the mode property other than 0xA00010; the setter writes it
// and tells the parent only when the state changes.
TEST_F(OneFileControl, ZoomedFollowsTheModePropertyAndTheSetterChangesOnlyADifferentState) {
  ASSERT_TRUE(Make());
  for (const auto& [value, zoomed] : std::vector<std::pair<uint32_t, int32_t>>{
           {kViewerSlideshowStopped, 0}, {kViewerSlideshowRunning, 1}, {0, 1}, {0xA00012, 1}}) {
    engine_.props[kViewerPropSlideshow] = value;
    EXPECT_EQ(control_->IsZoomed(), zoomed) << std::hex << value;
  }
  engine_.props[kViewerPropSlideshow] = kViewerSlideshowStopped;
  engine_.Taken();
  pvtest::Notes().clear();
  const struct {
    int32_t want;
    std::vector<std::string> calls;
    std::vector<WPARAM> notes;
  } rows[] = {
      {0, {}, {}}, {1, {"Set A60004 A00011", "Redraw"}, {1}}, {1, {}, {}},
      {5, {}, {}}, {0, {"Set A60004 A00010", "Redraw"}, {0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.want);
    control_->SetZoom(r.want);
    EXPECT_EQ(engine_.Taken(), r.calls);
    std::vector<WPARAM> notes;
    for (const auto& n : pvtest::Notes())
      if (n.message == kPhotoViewerMsgSlideshow) notes.push_back(n.w);
    pvtest::Notes().clear();
    EXPECT_EQ(notes, r.notes);
    EXPECT_EQ(control_->IsZoomed(), r.want != 0);
  }
  // Select and a tap in the picture toggle it as well.
  Key(VK_RETURN, true);
  Key(VK_RETURN, false);
  EXPECT_EQ(control_->IsZoomed(), 1);
  SendMessageW(control_->GetHandle(), WM_LBUTTONDOWN, 0, MAKELPARAM(120, 160));
  SendMessageW(control_->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(120, 160));
  EXPECT_EQ(control_->IsZoomed(), 0);
}

}  // namespace
