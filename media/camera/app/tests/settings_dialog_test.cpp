// The settings dialog opened from the camera window over the shipped
// language library and a test-written "snapres.dat": its place and
// controls, choices reaching the state and Camera.ini, the drop-down boxes'
// keys, OK, Cancel, the card, the close request and the end 90 s after it
// opened; the dialog without its skins.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "camapp/settingsdlg.h"
#include "ce/clock.h"
#include "ce/synthcam.h"
#include "hostfixture.h"

namespace {

using camapp::CameraSettingsDialog;
using Dlg = CameraSettingsDialog;

// Writes v least significant byte first, so 1460 (0x05B4) becomes B4 05 00 00. The vector must
// already reach at + 4, because indexing does not grow it.
void PutLe32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = uint8_t(v >> (8 * i));
}

// Steps played inside the dialog's own loop, one after the other: each
// posts the next when it is done, so that what a step pumps never runs a
// later step. A dialog still open after the last step is a failure and is
// ended with 99.
class DialogSteps {
 public:
  using Step = std::function<void(Dlg*)>;
  // The window class is registered once per process, since every DialogSteps shares its name. The
  // window itself is a 1 x 1 popup without WS_VISIBLE: it exists to receive posted messages.
  DialogSteps() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &DialogSteps::Proc;
      wc.lpszClassName = u"CamDialogSteps";
      RegisterClassW(&wc);
      registered = true;
    }
    window_ = CreateWindowExW(0, u"CamDialogSteps", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
    // The pointer is stored only after creation, so messages sent during CreateWindowExW find it
    // null. Proc passes those on to DefWindowProcW.
    SetWindowLongPtrW(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~DialogSteps() { DestroyWindow(window_); }
  DialogSteps& Then(Step s) {
    steps_.push_back(std::move(s));
    return *this;
  }
  // Posted, not sent: the first step has to wait in the queue until the dialog that Open starts
  // next is pumping messages.
  void Start() { PostMessageW(window_, WM_APP, 0, 0); }
  int ran = 0;

 private:
  // WM_APP runs one step and WM_APP + 1 makes the final check. Each handled step posts exactly one
  // of the two, which keeps the chain going without a loop here.
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<DialogSteps*>(GetWindowLongPtrW(w, GWL_USERDATA));
    if (m == WM_APP + 1 && self) {
      // If this message is delivered after the dialog has ended, Current() is null and nothing
      // happens.
      if (Dlg* open = Dlg::Current()) {
        ADD_FAILURE() << "the dialog is still open after the last step";
        open->End(99);
      }
      return 0;
    }
    if (m != WM_APP || !self) return DefWindowProcW(w, m, wp, lp);
    Dlg* d = Dlg::Current();
    // With no dialog open the remaining steps are dropped and nothing more is posted. The ran
    // count then stays below the number of queued steps, which is how the tests notice a dialog
    // that ended early.
    if (!d || self->steps_.empty()) {
      self->steps_.clear();
      return 0;
    }
    // The step leaves the queue before it runs, so steps_ holds only the later ones when the code
    // below picks the next message.
    Step s = std::move(self->steps_.front());
    self->steps_.pop_front();
    s(d);
    // Counted once the step has returned. An ASSERT that fails inside a step leaves only that
    // step's function, so such a step still counts and the next one still follows.
    ++self->ran;
    // After the last step a check that runs in the dialog's loop only when
    // the dialog is still open.
    PostMessageW(w, self->steps_.empty() ? WM_APP + 1 : WM_APP, 0, 0);
    return 0;
  }
  HWND window_ = nullptr;
  std::deque<Step> steps_;
};

// The key is sent straight to the control's window, whatever has the focus, and has been handled
// when this returns. A failed ASSERT returns from this helper only, not from the calling step.
void KeyOn(camapp::CamKitControl* c, UINT vk) {
  ASSERT_NE(c, nullptr);
  SendMessageW(c->Window(), WM_KEYDOWN, vk, 0);
}

// Opens the list, moves the highlight down n times and takes it.
void Choose(Dlg* d, int32_t slot, int32_t down) {
  camapp::CamCombo* c = d->Combo(slot);
  ASSERT_NE(c, nullptr);
  // A list closes when its box loses the focus, so the focus is moved here before the list is
  // opened.
  SetFocus(c->Window());
  // This first key only opens the list with the current item highlighted; the loop below does the
  // moving. From quality item 1 (70), down = 1 therefore takes item 2 (50). The highlight wraps at
  // the end, so from item 3 of four, down = 2 goes 3, 0, 1.
  KeyOn(c, VK_DOWN);
  ASSERT_TRUE(c->IsOpen());
  for (int i = 0; i < down; ++i) KeyOn(c, VK_DOWN);
  KeyOn(c, VK_RETURN);
  EXPECT_FALSE(c->IsOpen());
}

// The camera window the dialog is open over.
HWND g_camera = nullptr;
// Lets the end actions in the case tables reach the camera window without a capture: they are
// built before that window exists. Open sets it before the steps start.
HWND CameraWindowOf() { return g_camera; }

// A slot without a control counts as not shown. IsWindowVisible also needs the parent windows to
// be visible, so this holds only while the dialog itself is on screen.
bool Shown(Dlg* d, int32_t slot) {
  return d->Control(slot) && IsWindowVisible(d->Control(slot)->Window());
}

// A test calls Init for the camera window, queues its steps and calls Open, which returns once the
// dialog has ended. State() and Calls() then tell what the camera holds and what it reported.
class SettingsDialog : public camtest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Library("Snapres.dll", "Snapres.dll");
    // Reaches past the background's id 1460, so the pack is complete. A test that wants a damaged
    // pack overwrites it before calling Init.
    WriteBytes(program_ / "snapres.dat", Pack(1480));
  }
  static void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    camtest::WriteBytes(p, b);
  }
  std::vector<uint8_t> Jpeg(int32_t w, int32_t h) {
    // One and a half bytes per pixel: 240 x 296 needs 106560 bytes and 192 x 22 needs 6336.
    std::vector<uint8_t> frame(size_t(w) * h * 3 / 2);
    ce::synthcam::make_frame(w, w, h, frame.data());
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(camapp::EncodePhotoJpeg(u"\\SDMMC\\skin.jpg", w, h, frame.data(), 15, 90), 1);
    auto bytes = camtest::ReadBytes(Device("SDMMC/skin.jpg"));
    // The picture goes through the card only to be read back. It is removed so that the card is
    // left without it when the dialog runs.
    std::filesystem::remove(Device("SDMMC/skin.jpg"));
    return bytes;
  }
  // Ids 1070 up to last: the background 1460 a 240 x 296 picture, every
  // other id one 192 x 22 picture.
  std::vector<uint8_t> Pack(uint32_t last) {
    const auto big = Jpeg(240, 296), small = Jpeg(192, 22);
    // last must not be below 1070, or the unsigned count wraps. Pack(1480) gives 411 entries.
    const uint32_t first = 1070, n = last - first + 1;
    // The layout is four bytes left at zero, then 12 bytes per id (id, length, offset), then the
    // picture data. With 411 entries the table ends at 4936, which is where the small picture
    // starts.
    std::vector<uint8_t> b(4 + 12 * n, 0);
    const uint32_t smallAt = uint32_t(b.size());
    b.insert(b.end(), small.begin(), small.end());
    const uint32_t bigAt = uint32_t(b.size());
    b.insert(b.end(), big.begin(), big.end());
    // Offsets count from the start of the file, and all the ordinary ids point at the same small
    // picture. Id 1460 is entry 390: its id is at 4684, its length at 4688 and its offset at 4692.
    for (uint32_t i = 0; i < n; ++i) {
      const bool isBig = first + i == 1460;
      PutLe32(&b, 4 + 12 * i, first + i);
      PutLe32(&b, 8 + 12 * i, uint32_t(isBig ? big.size() : small.size()));
      PutLe32(&b, 12 + 12 * i, isBig ? bigAt : smallAt);
    }
    return b;
  }
  // Runs the dialog from the settings action with the steps inside it.
  // key: a key of the camera window, else the settings action.
  void Open(HWND w, DialogSteps& steps, UINT key = 0, UINT action = 2056) {
    // Calls recorded before this opening are forgotten, so the counts checked afterwards belong to
    // this dialog alone.
    calls_.clear();
    g_camera = w;
    // Must come before the key or action: that call does not return until the dialog has ended, so
    // the steps have to be waiting in the queue already.
    steps.Start();
    if (key)
      Key(w, key);
    else
      Action(w, action);
    EXPECT_EQ(Dlg::Current(), nullptr);
  }
};

TEST_F(SettingsDialog, OpensOverTheCameraWithItsBoxesAndLabels) {
  for (int32_t photo : {1, 0}) {
    SCOPED_TRACE(photo);
    HWND w = Init(photo, 1);
    ASSERT_NE(w, nullptr);
    // Set after Init so that the dialog finds 50 and selects the third quality item instead of the
    // default 70.
    State()->PhotoQuality = 50;
    DialogSteps steps;
    steps.Then([&](Dlg* d) {
      RECT r{};
      GetWindowRect(d->Window(), &r);
      EXPECT_EQ(r.left, 0);
      // The dialog covers rows 23 to 320. The y values in the tables below are relative to its
      // top, hence the 23 added to each.
      EXPECT_EQ(r.top, 23);
      EXPECT_EQ(r.right - r.left, 240);
      EXPECT_EQ(r.bottom - r.top, 297);
      HWND ok = GetDlgItem(d->Window(), 1);
      ASSERT_NE(ok, nullptr);
      EXPECT_FALSE(IsWindowVisible(ok));
      EXPECT_FALSE(IsWindowEnabled(ok));
      for (int id : {1002, 1004, 1005, 1006, 1007, 1008})
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d->Window(), id))) << id;
      // The boxes' items with their values, the current ones selected.
      const struct {
        int32_t slot;
        std::vector<std::u16string> texts;
        std::vector<int32_t> values;
        int32_t selected;
        int32_t y;
      } boxes[] = {
          {Dlg::kMode, {u"Photo", u"Video camera"}, {0, 1}, photo ? 0 : 1, 49},
          {Dlg::kPhotoResolution,
           {u"800 x 600", u"1024 x 768", u"1280 x 1024", u"1600 x 1200"},
           {0, 1, 2, 3},
           3,
           113},
          {Dlg::kPhotoQuality, {u"High", u"Normal", u"Economy"}, {100, 70, 50}, 2, 175},
          {Dlg::kVideoResolution, {u"160 x 120", u"320 x 240"}, {0, 1}, 1, 113},
          {Dlg::kVideoDisplay, {u"Time left", u"Time recorded"}, {0, 1}, 0, 175},
      };
      // All five boxes exist and are filled in both modes; the mode only decides which are
      // visible. The hidden ones can therefore be checked here too.
      for (const auto& b : boxes) {
        SCOPED_TRACE(b.slot);
        camapp::CamCombo* c = d->Combo(b.slot);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->Count(), int32_t(b.texts.size()));
        for (int32_t i = 0; i < c->Count(); ++i) {
          EXPECT_EQ(c->ItemText(i), b.texts[size_t(i)]);
          EXPECT_EQ(c->GetItemData(i), b.values[size_t(i)]);
        }
        EXPECT_EQ(c->GetCurSel(), b.selected);
        RECT cr{};
        GetWindowRect(c->Window(), &cr);
        EXPECT_EQ(cr.left, 10);
        EXPECT_EQ(cr.top, 23 + b.y);
        EXPECT_EQ(cr.right - cr.left, 189);
        EXPECT_EQ(cr.bottom - cr.top, 22);
      }
      EXPECT_EQ(GetFocus(), d->Control(Dlg::kMode)->Window());
      const bool video = photo == 0;
      EXPECT_TRUE(Shown(d, Dlg::kMode));
      EXPECT_TRUE(Shown(d, Dlg::kTitle));
      for (int32_t s :
           {Dlg::kPhotoResolution, Dlg::kPhotoQuality, Dlg::kPhotoLabel1, Dlg::kPhotoLabel2})
        EXPECT_EQ(Shown(d, s), !video) << s;
      for (int32_t s :
           {Dlg::kVideoResolution, Dlg::kVideoDisplay, Dlg::kVideoLabel1, Dlg::kVideoLabel2})
        EXPECT_EQ(Shown(d, s), video) << s;
      const struct {
        int32_t slot;
        const char16_t* text;
        int32_t y;
      } labels[] = {{Dlg::kTitle, u"Camera settings", 19},
                    {Dlg::kPhotoLabel1, u"Size", 87},
                    {Dlg::kPhotoLabel2, u"Quality", 150},
                    {Dlg::kVideoLabel1, u"Size", 87},
                    {Dlg::kVideoLabel2, u"Counter", 150}};
      for (const auto& l : labels) {
        // Control() gives the base type, and the slots in this table hold labels. The cast keeps a
        // null pointer null, so the check after it still works.
        auto* label = static_cast<camapp::CamLabel*>(d->Control(l.slot));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(std::u16string(label->Text()), l.text);
        RECT lr{};
        GetWindowRect(label->Window(), &lr);
        EXPECT_EQ(lr.left, 12);
        EXPECT_EQ(lr.top, 23 + l.y);
      }
      for (int32_t s : {Dlg::kUnused1, Dlg::kUnused2, Dlg::kUnused3})
        EXPECT_EQ(d->Control(s), nullptr);
      // Lets pending paint messages run before the picture is taken.
      camtest::Pump();
      if (photo) Snapshot("settings_dialog");
      SendMessageW(d->Window(), WM_COMMAND, 1, 0);
    });
    Open(w, steps, photo ? 18 : 97);  // Alt or numpad 1 in the preview
    EXPECT_EQ(steps.ran, 1);
    // OK writes the quality box's value, the first item's when none matched.
    EXPECT_EQ(State()->PhotoQuality, 50);
    CameraApp_Uninit(0, 1);
  }
}

TEST_F(SettingsDialog, AQualityOutsideTheListLeavesTheFirstItemWhichOkWrites) {
  HWND w = Init(1, 1);
  ASSERT_NE(w, nullptr);
  // 55 is none of 100, 70 and 50, so the selection falls to item 0. OK then replaces 55 with 100
  // although the box was never touched.
  State()->PhotoQuality = 55;
  DialogSteps steps;
  steps.Then([](Dlg* d) {
    EXPECT_EQ(d->Combo(Dlg::kPhotoQuality)->GetCurSel(), 0);
    SendMessageW(d->Window(), WM_COMMAND, 1, 0);
  });
  Open(w, steps);
  EXPECT_EQ(State()->PhotoQuality, 100);
}

// A person changes settings and ends the dialog; what the camera then holds
// and says, and what Camera.ini keeps.
TEST_F(SettingsDialog, ChoicesReachTheCameraAtOnceWhicheverWayTheDialogEnds) {
  struct Held {
    int32_t mode, photoSize, quality, clipSize, display;
  };
  // Each case expects exactly one of the two reports: settings done for OK, Escape, Back and the
  // removed card, ended for the close requests. In the cases with a flag it follows the final
  // mode, 1 for photo and 0 for video.
  const struct {
    const char* name;
    int32_t photo;
    UINT action;
    // The boxes start at photo size 3, quality item 1 (70) and clip size 1. Three steps down in
    // the two-item clip size list go 0, 1, 0, hence the held clip size 0.
    std::vector<std::pair<int32_t, int32_t>> choices;  // slot, steps down
    std::function<void(Dlg*)> end;
    Held held;
    int32_t settingsFlag;  // 516's flag, -1 none
    int32_t ended;         // 515's word, -1 none
  } cases[] = {
      {"quality and size, OK",
       1,
       2056,
       {{Dlg::kPhotoQuality, 1}, {Dlg::kPhotoResolution, 2}},
       [](Dlg* d) { SendMessageW(d->Window(), WM_COMMAND, 1, 0); },
       {0, 1, 50, 1, 0},
       1,
       -1},
      {"to video, Escape on a closed box",
       1,
       2068,
       {{Dlg::kMode, 1}, {Dlg::kVideoDisplay, 1}},
       [](Dlg* d) { KeyOn(d->Control(Dlg::kVideoDisplay), VK_ESCAPE); },
       {1, 3, 70, 1, 1},
       0,
       -1},
      {"clip size, Back on a closed box",
       0,
       2075,
       {{Dlg::kVideoResolution, 3}},
       [](Dlg* d) { KeyOn(d->Control(Dlg::kVideoResolution), VK_BACK); },
       {1, 3, 70, 0, 0},
       0,
       -1},
      {"to photo, the card removed",
       0,
       2068,
       {{Dlg::kMode, 1}, {Dlg::kPhotoQuality, 1}},
       [](Dlg* d) { SendMessageW(d->Window(), 0x0219, 0x8004, 0); },
       {0, 3, 50, 1, 0},
       1,
       -1},
      {"the close request to the camera",
       1,
       2056,
       {{Dlg::kPhotoQuality, 1}},
       [](Dlg*) { SendMessageW(CameraWindowOf(), 1286, 0, 0); },
       {0, 3, 50, 1, 0},
       -1,
       1},
      {"the close request",
       1,
       2056,
       {{Dlg::kPhotoResolution, 1}},
       [](Dlg* d) { SendMessageW(d->Window(), 1286, 0, 0); },
       {0, 0, 70, 1, 0},
       -1,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = Init(c.photo, 1);
    ASSERT_NE(w, nullptr);
    DialogSteps steps;
    for (const auto& choice : c.choices)
      steps.Then([choice](Dlg* d) { Choose(d, choice.first, choice.second); });
    // Capturing by reference works because Open runs this step and returns while c is still in
    // scope.
    steps.Then([&](Dlg* d) {
      // Every choice is in the state before the dialog ends.
      EXPECT_EQ(State()->Mode, c.held.mode);
      EXPECT_EQ(Shown(d, Dlg::kVideoResolution), c.held.mode == 1);
      EXPECT_EQ(Shown(d, Dlg::kPhotoResolution), c.held.mode == 0);
      c.end(d);
    });
    Open(w, steps, 0, c.action);
    // One step per choice, plus the one that ends the dialog.
    EXPECT_EQ(steps.ran, int(c.choices.size()) + 1);
    camapp::CameraState* s = State();
    EXPECT_EQ(s->Mode, c.held.mode);
    EXPECT_EQ(s->PhotoResolution, c.held.photoSize);
    EXPECT_EQ(s->PhotoQuality, c.held.quality);
    EXPECT_EQ(s->VideoResolution, c.held.clipSize);
    EXPECT_EQ(s->VideoDisplay, c.held.display);
    const auto done = Calls(kCamMsgSettingsDone);
    // ASSERT, because done[0] below must not be read from an empty list.
    ASSERT_EQ(done.size(), c.settingsFlag >= 0 ? 1u : 0u);
    if (c.settingsFlag >= 0) {
      EXPECT_EQ(done[0].pointer, LPARAM(c.settingsFlag));
      EXPECT_EQ(s->ViewState, c.held.mode == 0 ? 0 : 3);
    }
    const auto ended = Calls(kCamMsgEnded);
    ASSERT_EQ(ended.size(), c.ended >= 0 ? 1u : 0u);
    if (c.ended >= 0) {
      EXPECT_EQ(ended[0].word, WPARAM(c.ended));
    }
    CameraApp_Uninit(0, 1);
    // Loaded into a zeroed state, so the values compared come from the load and not from the
    // running camera. The mode is not compared.
    camapp::CameraState back{};
    camapp::LoadCameraSettings(&back);
    EXPECT_EQ(back.PhotoResolution, c.held.photoSize);
    EXPECT_EQ(back.PhotoQuality, c.held.quality);
    EXPECT_EQ(back.VideoResolution, c.held.clipSize);
    EXPECT_EQ(back.VideoDisplay, c.held.display);
    // Without this the next case would start from the stored choices: the first case leaves photo
    // size 1, while the second expects the default 3.
    std::filesystem::remove(Device("HDD/USER/Camera.ini"));
  }
}

TEST_F(SettingsDialog, TheBoxesKeysOpenWrapCloseAndCancel) {
  HWND w = Init(1, 1);
  ASSERT_NE(w, nullptr);
  std::vector<UINT> notices;
  DialogSteps steps;
  steps.Then([&](Dlg* d) {
    camapp::CamCombo* q = d->Combo(Dlg::kPhotoQuality);
    SetFocus(q->Window());
    ASSERT_EQ(q->GetCurSel(), 1);  // 70
    KeyOn(q, VK_UP);               // closed: nothing
    EXPECT_FALSE(q->IsOpen());
    KeyOn(q, VK_RETURN);  // closed: opens
    ASSERT_TRUE(q->IsOpen());
    RECT r{};
    GetWindowRect(q->Window(), &r);
    // 22 + 66 + 22 makes 110 pixels; closed again, the box is back to 22.
    EXPECT_EQ(r.bottom - r.top, 22 + 3 * 22 + 22) << "box, three rows and the bottom";
    camtest::Pump();
    Snapshot("settings_list_open");
    // The highlight starts on the selected item 1, so the two keys take it to 2 and then to 0.
    KeyOn(q, VK_DOWN);
    KeyOn(q, VK_DOWN);  // the last wraps to the first
    EXPECT_EQ(q->Highlighted(), 0);
    KeyOn(q, VK_UP);  // the first wraps to the last
    EXPECT_EQ(q->Highlighted(), 2);
    KeyOn(q, VK_ESCAPE);  // open: only closes, the old choice kept
    EXPECT_FALSE(q->IsOpen());
    EXPECT_EQ(q->GetCurSel(), 1);
    GetWindowRect(q->Window(), &r);
    EXPECT_EQ(r.bottom - r.top, 22);
    KeyOn(q, 0x62);  // numpad 2 opens
    KeyOn(q, VK_LEFT);
    EXPECT_FALSE(q->IsOpen());
    // Losing the focus while open closes the list without taking.
    KeyOn(q, VK_DOWN);
    // Moves the highlight to item 2 (50). Taking it would change the state, so the 70 checked
    // below shows that the focus change discarded it.
    KeyOn(q, VK_DOWN);
    SetFocus(d->Control(Dlg::kMode)->Window());
    EXPECT_FALSE(q->IsOpen());
    EXPECT_EQ(q->GetCurSel(), 1);
    EXPECT_EQ(State()->PhotoQuality, 70);
    EXPECT_NE(Dlg::Current(), nullptr) << "still open";
  });
  steps.Then([&](Dlg* d) {
    // A click on a closed box opens it, a click on a row takes that row.
    camapp::CamCombo* s = d->Combo(Dlg::kPhotoResolution);
    SendMessageW(s->Window(), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(s->IsOpen());
    EXPECT_EQ(GetFocus(), s->Window());
    // y is 47. Less the 22 pixels of the box that leaves 25, which lies in the second row (22 to
    // 43), so item 1 is taken.
    SendMessageW(s->Window(), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 22 + 22 + 3));
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(State()->PhotoResolution, 1);
    KeyOn(s, 0x60);  // numpad 0 on a closed box: cancel
  });
  Open(w, steps);
  EXPECT_EQ(steps.ran, 2);
  EXPECT_EQ(Calls(kCamMsgSettingsDone).size(), 1u);
  EXPECT_TRUE(Calls(kCamMsgEnded).empty());
  // The cancel ends the dialog but does not undo the size taken by the click.
  EXPECT_EQ(State()->PhotoResolution, 1);
}

TEST_F(SettingsDialog, EndsNinetySecondsAfterItOpenedEvenInUse) {
  // Created before Init, so that the camera and the dialog both run on the virtual clock from the
  // start.
  ce::VirtualClockScope clock(1000);
  HWND w = Init(1, 1);
  ASSERT_NE(w, nullptr);
  auto wait = [](uint64_t ms) {
    // The clock advances in 2 s steps with a pump after each, so timers are served along the way
    // instead of after one large jump.
    for (uint64_t t = 0; t < ms; t += 2000) {
      ce::virtual_clock_advance(2000);
      camtest::Pump();
    }
  };
  DialogSteps steps;
  // The waits add up to 60, 88 and 92 s. The choice at 60 s does not restart the limit, or the
  // dialog would stay open until 150 s. It ends during the third step, which still returns and is
  // counted.
  steps.Then([&](Dlg*) { wait(60000); })
      .Then([&](Dlg* d) {
        Choose(d, Dlg::kPhotoQuality, 1);  // in use at 60 s
        wait(28000);
      })
      .Then([&](Dlg* d) {
        EXPECT_EQ(Dlg::Current(), d) << "open at 88 s";
        wait(4000);
      });
  Open(w, steps);
  EXPECT_EQ(steps.ran, 3);
  EXPECT_TRUE(Calls(kCamMsgSettingsDone).empty());
  const auto ended = Calls(kCamMsgEnded);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].word, 1u);
  EXPECT_EQ(State()->PhotoQuality, 50);
  // The camera's idle timer stays off after it.
  calls_.clear();
  // 100 s pass here, more than the dialog's own 90 s, without a further ended message.
  for (int i = 0; i < 50; ++i) {
    ce::virtual_clock_advance(2000);
    camtest::Pump();
  }
  EXPECT_TRUE(Calls(kCamMsgEnded).empty());
  CameraApp_Uninit(0, 1);
}

TEST_F(SettingsDialog, WithoutItsSkinsTheDialogStaysEmptyAndStillEnds) {
  for (const char* damage : {"no file", "the table ends early", "a picture past the end"}) {
    SCOPED_TRACE(damage);
    const std::string c = damage;
    if (c == "no file") {
      std::filesystem::remove(program_ / "snapres.dat");
    } else if (c == "the table ends early") {
      // The table stops at id 1400, so the background 1460 has no entry.
      WriteBytes(program_ / "snapres.dat", Pack(1400));
    } else {
      auto b = Pack(1480);
      // This is the offset field of id 1460, at 4692. Set to the file's size, it makes the
      // background start just where the data ends.
      PutLe32(&b, 4 + 12 * (1460 - 1070) + 8, uint32_t(b.size()));
      WriteBytes(program_ / "snapres.dat", b);
    }
    HWND w = Init(1, 1);
    ASSERT_NE(w, nullptr);
    DialogSteps steps;
    steps.Then([](Dlg* d) {
      // None of the slots gets a control, not even those whose pictures are intact. The dialog
      // still answers the cancel command 2 and reports settings done.
      for (int32_t s = 0; s < Dlg::kSlotCount; ++s) EXPECT_EQ(d->Control(s), nullptr) << s;
      SendMessageW(d->Window(), WM_COMMAND, 2, 0);
    });
    Open(w, steps);
    EXPECT_EQ(steps.ran, 1);
    EXPECT_EQ(Calls(kCamMsgSettingsDone).size(), 1u);
    CameraApp_Uninit(0, 1);
  }
}

TEST_F(SettingsDialog, WithoutAStateOrATemplateNothingRuns) {
  // The two early returns differ: a null state gives 0, a valid state with a null template gives
  // -1. The second does not count as a time-out.
  CameraSettingsDialog none(nullptr);
  EXPECT_EQ(none.Run(nullptr, nullptr), 0);
  camapp::CameraState s{};
  CameraSettingsDialog noTemplate(&s);
  EXPECT_EQ(noTemplate.Run(nullptr, nullptr), -1);
  EXPECT_FALSE(noTemplate.TimedOut());
}

}  // namespace
