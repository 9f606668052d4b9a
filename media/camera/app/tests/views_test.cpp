// The bridge and the camera's screens: the blend of the canvas over the
// 5-6-5 frame, the action codes, the view of every state, the time text,
// the zoom marker, menu lines, touches on the menu button and the menus,
// and stills placed in the frame (also stills taller than its middle).
#include <string>
#include <vector>

#include "camapp/bridge.h"
#include "camapp/cameraapp.h"
#include "camapp/views.h"
#include "camfixture.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/winuser.h"

namespace camapp {
namespace {

// A null string counts as empty, so a missing text fails a comparison instead of crashing the
// test.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : u""; }

TEST(CameraBridge, TheCanvasBlendsOverTheFrameByItsAlpha) {
  struct {
    uint16_t frame;
    uint32_t overlay;
    uint16_t out;
  } cases[] = {
      {0x0000, 0x80FFFFFFu, 0x8410},  // r' = g' = b' = 128
      {0xFFFF, 0x00000000u, 0xFFFF},  // alpha 0 leaves the pixel
      {0x1234, 0x00FFFFFFu, 0x1234},
      {0xFFFF, 0xFF123456u, uint16_t(((0x12 >> 3) << 11) | ((0x34 >> 2) << 5) | (0x56 >> 3))},
      {0x0000, 0xFFF8FCF8u, 0xFFFF},
      {0xF800, 0x800000FFu, uint16_t(((0xF8 - 0xF8 * 128 / 255) & 0xF8) << 8 | (128 >> 3))},
  };
  // Each channel is the frame's share plus the overlay's, with division by 255, and is cut to
  // 5-6-5 at the end. In the last case red 248 loses 248 * 128 / 255 = 124; the 124 left is cut to
  // 120, and blue 128 becomes 16, which gives 0x7810. An alpha of 255 replaces the frame's pixel
  // entirely.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overlay);
    EXPECT_EQ(BlendPixel(c.frame, c.overlay), c.out);
  }
  // Alpha 1 never moves a 5-6-5 pixel: the compose may skip such pixels.
  for (uint32_t e = 0; e <= 0xFFFF; ++e)
    for (uint32_t colour : {0x01000000u, 0x01FFFFFFu, 0x01FF00FFu, 0x0100FF00u})
      ASSERT_EQ(BlendPixel(uint16_t(e), colour), e) << e << " " << colour;
  // Only 240 x 297 is accepted. The buffer holds exactly that many pixels, so 241 x 297 would run
  // past its end; both sizes have to be refused before the first write.
  std::vector<uint16_t> frame(240 * 297, 0x4321);
  EXPECT_EQ(BridgeCompose(frame.data(), 240, 296), 0);
  EXPECT_EQ(BridgeCompose(frame.data(), 241, 297), 0);
  EXPECT_EQ(frame, std::vector<uint16_t>(240 * 297, 0x4321));
}

TEST(CameraBridge, ViewActionsPostTheirWindowCodes) {
  // The codes 2048 to 2075 each occur once but do not follow the order of the actions: action 7 is
  // 2048, 27 is 2049 and 12 and 13 are swapped. An action added in the middle would shift all
  // those after it.
  const UINT codes[29] = {0,    2050, 2051, 2052, 2053, 2054, 2055, 2048, 2062, 2063,
                          2064, 2065, 2067, 2066, 2056, 2068, 2074, 2073, 2057, 2069,
                          2058, 2070, 2059, 2071, 2060, 2072, 2061, 2049, 2075};
  // Action 0 and numbers outside 1 to 28 give code 0.
  for (int32_t a = 0; a <= 28; ++a) EXPECT_EQ(ViewActionCode(a), codes[a]) << a;
  EXPECT_EQ(ViewActionCode(29), 0u);
  EXPECT_EQ(ViewActionCode(-1), 0u);
}

TEST(CameraBridge, TimeTextsKeepEveryHourDigit) {
  struct {
    uint32_t seconds;
    const char16_t* text;
  } cases[] = {{0, u"00:00:00"},    {59, u"00:00:59"},      {3600, u"01:00:00"},
               {3725, u"01:02:05"}, {360000, u"100:00:00"}, {86399, u"23:59:59"}};
  // The hours are not wrapped at a day or cut to two digits: 360000 / 3600 is 100. 3725 seconds
  // split into 1 hour, 2 minutes and 5 seconds.
  for (const auto& c : cases) {
    camui::XString s = nullptr;
    camui::StringAssign(&s, views::TimeText(c.seconds));
    EXPECT_EQ(Text(s), c.text) << c.seconds;
    camui::StringRelease(&s);
  }
}

class CameraViews : public camtest::CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CamViewsTest";
    RegisterClassW(&wc);
    // The window has the frame's size and starts at screen row 23, so frame row 100 is screen row
    // 123 when the stills are checked.
    window_ = CreateWindowExW(0, u"CamViewsTest", u"", WS_POPUP | WS_VISIBLE, 0, 23, 240, 297,
                              nullptr, nullptr, nullptr, nullptr);
    state_.CameraZoom = 1;
    state_.VideoResolution = 1;
    // The bridge is given the address of state_, so a test changes the fields and then calls
    // Update to make them show.
    BridgeStart(window_, &state_, nullptr);
    Update();
    // Removes actions already queued, so a test sees only the ones it causes.
    Drain();
  }
  void TearDown() override {
    // The views return to a plain state first, then the bridge lets go of the window and state_,
    // and only then is the window destroyed.
    state_ = CameraState{};
    Update();
    BridgeStart(nullptr, nullptr, nullptr);
    DestroyWindow(window_);
    CardTest::TearDown();
  }
  void Update() { BridgeFrameUpdate(); }
  views::AppRoot* Root() { return static_cast<views::AppRoot*>(BridgeRoot()); }
  camui::Core::View* Shown() { return Root()->GetFocus(); }
  std::vector<UINT> Drain() {
    std::vector<UINT> codes;
    MSG m;
    // The filter takes the action message alone and leaves others queued; the action's code is in
    // wParam.
    while (PeekMessageW(&m, window_, kCamWmAction, kCamWmAction, PM_REMOVE))
      codes.push_back(UINT(m.wParam));
    return codes;
  }
  void Pen(UINT message, int32_t x, int32_t y) {
    // A mouse position has y in the high word and x in the low one: (100, 214) becomes 0x00D60064.
    // A result of 0 means that the bridge handled the message.
    ASSERT_EQ(BridgeInput(message, 0, LPARAM(uint32_t(y) << 16 | uint32_t(x))), 0);
  }
  HWND window_ = nullptr;
  CameraState state_{};
};

TEST_F(CameraViews, EveryViewStateShowsItsView) {
  struct {
    int32_t state;
    const char* cls;
  } cases[] = {{0, "RootUnit::PhotoPreviewView"},    {1, "RootUnit::PhotoReviewView"},
               {2, "RootUnit::PhotoMainReviewView"}, {3, "RootUnit::VideoPreviewView"},
               {4, "RootUnit::VideoRecordingView"},  {5, "RootUnit::VideoReviewView"},
               {6, "RootUnit::VideoMainReviewView"}, {7, "RootUnit::PhotoVideoReviewView"},
               {9, "RootUnit::PhotoPreviewView"},    {-1, "RootUnit::PhotoPreviewView"}};
  // States with no view of their own, such as 9 and -1, show the photo preview.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    state_.ViewState = c.state;
    Update();
    ASSERT_NE(Shown(), nullptr);
    EXPECT_STREQ(Shown()->cls->name, c.cls);
  }
  // The root holds its background and exactly one view.
  int32_t children = 0;
  for (camui::Core::View* v = Root()->first; v; v = v->nextView) ++children;
  // After ten changes of state a view that was not removed would raise this count.
  EXPECT_EQ(children, 2);
}

TEST_F(CameraViews, AnewViewShowsTheStateAtOnce) {
  state_.ViewState = 0;
  state_.PhotosLeft = 1234;
  state_.CameraZoom = 3;
  Update();
  auto* photo = camui::Cast<views::PhotoPreviewView>(Shown());
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(Text(photo->photoCount.GetString()), u"1234");
  EXPECT_EQ(photo->zoom.Level, 3);
  state_.Mode = 1;
  state_.ViewState = 3;
  state_.ShownSeconds = 3725;
  state_.VideoResolution = 0;
  Update();
  auto* video = camui::Cast<views::VideoPreviewView>(Shown());
  ASSERT_NE(video, nullptr);
  // From the change of view on, photo is only compared as an address and no longer read through.
  EXPECT_NE(static_cast<void*>(video), static_cast<void*>(photo));
  EXPECT_EQ(Text(video->time.GetString()), u"01:02:05");
  EXPECT_EQ(video->zoom.Level, 3);
  EXPECT_EQ(video->frame.GetBitmap(),
            camui::Resource<camui::Resources::Bitmap>(views::GetArtwork().frameB));
  state_.ShownSeconds = 360000;
  state_.VideoResolution = 1;
  // The view state has not changed, so the same view is updated in place and video stays valid.
  // The longer time and the other frame picture must appear without a new view.
  Update();
  EXPECT_EQ(Text(video->time.GetString()), u"100:00:00");
  EXPECT_EQ(video->frame.GetBitmap(),
            camui::Resource<camui::Resources::Bitmap>(views::GetArtwork().frameA));
}

TEST_F(CameraViews, TheZoomMarkerMovesAlongTheBar) {
  state_.ViewState = 0;
  Update();
  auto* photo = camui::Cast<views::PhotoPreviewView>(Shown());
  ASSERT_NE(photo, nullptr);
  struct {
    int32_t level, x1, x2;
  } cases[] = {{1, 16, 29}, {2, 120, 133}, {3, 211, 224}, {0, 226, 239}, {4, 226, 239}};
  // The marker is 13 wide throughout. Levels 1 to 3 have fixed places, and any other tried here,
  // below or above, puts it at the far end from 226 to 239.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    views::SetItemValue(&photo->zoom, c.level);
    const camui::Rect m = photo->zoom.marker.GetBounds();
    EXPECT_EQ(m.x1, c.x1);
    EXPECT_EQ(m.x2, c.x2);
    EXPECT_EQ(m.y1, 41);
    EXPECT_EQ(m.y2, 50);
  }
  EXPECT_EQ(photo->zoom.GetBounds().y1, 235);
}

TEST_F(CameraViews, MenuLinesLayOutAndShowTheirSelection) {
  state_.ViewState = 2;
  Update();
  auto* menu = camui::Cast<views::ReviewView>(Shown());
  ASSERT_NE(menu, nullptr);
  views::CListItem* line = menu->Line(1);
  const camui::Rect b = line->GetBounds();
  EXPECT_EQ(b.x1, 28);
  EXPECT_EQ(b.y1, 184);
  EXPECT_EQ(camui::RectWidth(line->background.GetBounds()), 186);
  EXPECT_EQ(camui::RectHeight(line->background.GetBounds()), 20);
  EXPECT_EQ(line->caption.GetBounds().x1, 10);
  EXPECT_EQ(line->caption.GetBounds().x2, 186);
  EXPECT_EQ(Text(line->GetCaption()), u"001");
  EXPECT_EQ(line->caption.GetSystemText(), 1);
  EXPECT_EQ(Text(menu->Line(0)->GetCaption()), u"012");
  // A menu that has just been shown starts on its first line.
  EXPECT_EQ(menu->Selection, 0);
  EXPECT_TRUE(menu->Line(0)->GetSelected());
  // Any value other than 0 selects, so 5 has to bring up the selected background just as 1 would.
  line->SetSelected(5);
  EXPECT_EQ(line->background.GetBitmap(),
            camui::Resource<camui::Resources::Bitmap>(views::GetArtwork().itemSelected));
  // The caption keeps its left inset of 10, and its right edge follows the new width from 186 to
  // 100.
  line->SetBounds(camui::Rect{0, 0, 100, 30});
  EXPECT_EQ(line->caption.GetBounds().x1, 10);
  EXPECT_EQ(line->caption.GetBounds().x2, 100);
}

TEST_F(CameraViews, MenuKeysAndTouchesPostTheSelectedLinesAction) {
  struct {
    int32_t state;
    std::vector<UINT> lines;  // the codes of lines 0 to 4
  } menus[] = {
      {1, {2049, 2057, 2058, 2059, 2060}},
      {2, {2049, 2050, 2052, 2053, 2051}},
      {5, {2061, 2069, 2070, 2071, 2072}},
      {6, {2061, 2062, 2064, 2065, 2063}},
  };
  for (const auto& m : menus) {
    SCOPED_TRACE(m.state);
    state_.ViewState = m.state;
    Update();
    auto* menu = camui::Cast<views::ReviewView>(Shown());
    ASSERT_NE(menu, nullptr);
    // 38, 40 and 13 are the virtual keys for up, down and Enter. Selection does not wrap at either
    // end. Each round shows another menu, and this check also proves that the line chosen in the
    // round before was not carried over.
    ASSERT_EQ(BridgeInput(WM_KEYDOWN, 38, 0), 0);  // up on line 0: stays
    EXPECT_EQ(menu->Selection, 0);
    for (int32_t i = 0; i < 4; ++i) BridgeInput(WM_KEYDOWN, 40, 0);
    BridgeInput(WM_KEYDOWN, 40, 0);  // down on line 4: stays
    EXPECT_EQ(menu->Selection, 4);
    // Enter posts the action of the selected line, here the last, and the queue must hold that one
    // code alone.
    BridgeInput(WM_KEYDOWN, 13, 0);
    EXPECT_EQ(Drain(), std::vector<UINT>{m.lines[4]});
    // Pen down on line 2, up on line 3: line 2's action, once.
    Pen(WM_LBUTTONDOWN, 100, 214);
    EXPECT_EQ(menu->Selection, 2);
    Pen(WM_LBUTTONUP, 100, 234);
    EXPECT_EQ(Drain(), std::vector<UINT>{m.lines[2]});
    // On the row that lines 1 and 2 share: one tap, one action.
    Pen(WM_LBUTTONDOWN, 100, 204);
    Pen(WM_LBUTTONUP, 100, 204);
    EXPECT_EQ(Drain(), std::vector<UINT>{m.lines[2]});
    // Outside every line: nothing moves, nothing is posted.
    Pen(WM_LBUTTONDOWN, 5, 5);
    EXPECT_EQ(menu->Selection, 2);
    Pen(WM_LBUTTONUP, 5, 5);
    EXPECT_TRUE(Drain().empty());
    for (int32_t i = 0; i <= 4; ++i) EXPECT_EQ(menu->Line(i)->GetSelected() != 0, i == 2) << i;
  }
}

TEST_F(CameraViews, TheMenuButtonCountsItsEdgesAndNeedsThePenUpOnIt) {
  for (int32_t viewState : {0, 3}) {
    SCOPED_TRACE(viewState);
    state_.ViewState = viewState;
    Update();
    Drain();
    auto* photo = camui::Cast<views::PhotoPreviewView>(Shown());
    auto* video = camui::Cast<views::VideoPreviewView>(Shown());
    // Just one of the two casts succeeds in each round, depending on the view state, and both
    // views have the same button in the same place.
    camui::Views::Image& button = photo ? photo->menuButton : video->menuButton;
    EXPECT_EQ(button.GetBounds().x2, 51);
    EXPECT_EQ(button.GetBounds().y2, 255);
    Pen(WM_LBUTTONDOWN, 51, 255);  // the right and bottom edges count
    // Mode 3 is the pressed look and mode 1 the normal one. The press itself posts nothing; the
    // action is sent when the pen comes up on the button.
    EXPECT_EQ(button.GetMode(), 3);
    Pen(WM_LBUTTONUP, 51, 255);
    EXPECT_EQ(button.GetMode(), 1);
    EXPECT_EQ(Drain(), std::vector<UINT>{2075});
    Pen(WM_LBUTTONDOWN, 20, 240);
    EXPECT_EQ(button.GetMode(), 3);
    // Sliding off restores the normal look at once, and lifting the pen elsewhere then cancels the
    // press.
    Pen(WM_MOUSEMOVE, 120, 100);
    EXPECT_EQ(button.GetMode(), 1);
    Pen(WM_LBUTTONUP, 120, 100);
    EXPECT_TRUE(Drain().empty());
    Pen(WM_LBUTTONDOWN, 0, 0);  // outside every target
    EXPECT_EQ(button.GetMode(), 1);
    EXPECT_TRUE(Drain().empty());
  }
  state_.ViewState = 4;  // taps do nothing while recording
  Update();
  Pen(WM_LBUTTONDOWN, 30, 240);
  Pen(WM_LBUTTONUP, 30, 240);
  EXPECT_TRUE(Drain().empty());
  // A result of 1 tells the caller that the message was not used.
  EXPECT_EQ(BridgeInput(WM_KEYDOWN, 37, 0), 1);  // no event for Left
  EXPECT_EQ(BridgeInput(WM_CHAR, 0, 0), 1);
}

// Stills go to rows 40 to 219 for 240 x 180; a still taller than 261 rows
// would start above the frame and is cut there instead.
TEST_F(CameraViews, StillsArePlacedInTheFrameAndCutAtItsTop) {
  state_.ViewState = 7;
  Update();
  auto& fb = ce::screen_host().frame_buffer();
  struct {
    int32_t width, height;
    int32_t stillRowAtFrameRow100;  // -1: no still
  } cases[] = {{240, 180, 60},       {240, 270, 100 + 5}, {240, 297, 100 + 18},
               {160, 120, 100 - 70}, {240, 298, -1},      {241, 180, -1}};
  // A still is centred on frame row 130: its top is 130 minus half its height. 270 rows start at
  // -5, so frame row 100 shows still row 105; 120 rows start at 70 and show row 30 there. A still
  // wider than 240 or taller than 297 is not drawn at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    BITMAPINFOHEADER* still = MakeDib(c.width, c.height, 16);
    ASSERT_NE(still, nullptr);
    // The pixels follow directly after the header of 40 bytes.
    auto* px = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(still) + 40);
    // Rows are filled up to four bytes, and this is their length in pixels of two bytes: 240 stays
    // 240, while 241 becomes 242.
    const int32_t row = ((c.width * 16 + 31) / 32) * 2;
    // Each row has its own red, repeating after 31 rows, so the colour read back tells which row
    // was drawn: row 60 gives 29 and thus 0xE81F. Blue is always full, so no pixel of the still
    // can be mistaken for the 0 expected without one. Stored row 0 is the top row.
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) px[y * row + x] = uint16_t(0x0800 * (y % 31) | 0x1F);
    // The result is 1 even for a still that is too large, since the frame is drawn without it. The
    // still remains the caller's and is freed below.
    ASSERT_EQ(DrawFrame(still), 1);
    // The middle column lies inside the narrow still of 160 as well.
    const int32_t x = 120;
    const uint16_t shown = fb.pixel(x, 23 + 100);
    if (c.stillRowAtFrameRow100 >= 0)
      EXPECT_EQ(shown, uint16_t(0x0800 * (c.stillRowAtFrameRow100 % 31) | 0x1F));
    else
      EXPECT_EQ(shown, 0u);  // drawn without the still
    FreeDib(still);
  }
}

}  // namespace
}  // namespace camapp
