/*
 * Runs the camera's modal settings dialog, which swaps template controls for skinned labels and
 * combos and edits a CameraState owned by the caller. Run publishes the dialog as the current one,
 * and OnInitDialog loads the skins, fills the control slots and shows either the photo or the
 * video group. A new selection is written to the state at once, while OnOK reads the photo and
 * video combos again before closing. A timer or a close request ends the dialog as cancelled, with
 * timedOut_ set.
 */
#include "camapp/settingsdlg.h"

#include <atomic>

#include "ce/clock.h"
#include "ce/wingdi.h"

namespace camapp {

// The order matters: kBackground and kComboSkins are positions in this table, and skins_ is filled
// in the same order. Position 8, for instance, is id 1093, and its mask at position 15 is id 1096.
const int32_t kSettingsSkinIds[kSettingsSkinCount] = {
    1313, 1460, 1476, 1480, 1156, 1157, 1155, 1158, 1093, 1094, 1070,
    1071, 1337, 1192, 1193, 1096, 1095, 1073, 1072, 1338, 1195, 1194};

namespace {

constexpr UINT kCloseRequest = 1286;
constexpr UINT kDeviceChange = 0x0219;
constexpr int32_t kBackground = 1;
// Where each combo argument sits among the skins: box normal and its mask,
// focused and its mask, selected row, its mask, row, its mask, bottom, its
// mask.
constexpr int32_t kComboSkins[10] = {8, 15, 9, 16, 11, 18, 10, 17, 12, 19};
constexpr int32_t kComboX = 10, kComboWidth = 189, kComboHeight = 22;

// Set only while Run is active, so Current() gives null when no settings dialog is open.
std::atomic<CameraSettingsDialog*> g_current{nullptr};

uint32_t NowMs() { return uint32_t(ce::clock_now_ms()); }

void HideControl(HWND dialog, int32_t id, bool disable) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return;
  if (disable) EnableWindow(c, FALSE);
  ShowWindow(c, SW_HIDE);
}

}  // namespace

// The lifetime is counted from construction, not from the moment the window appears.
CameraSettingsDialog::CameraSettingsDialog(CameraState* state)
    : CamDialog(kSettingsTemplate), openTime_(NowMs()), state_(state) {}

// The skins are not freed here: PackImageLoad hands out images that belong to the skin cache.
CameraSettingsDialog::~CameraSettingsDialog() {
  for (CamKitControl*& c : slots_) {
    delete c;
    c = nullptr;
  }
  strings_.Release();
}

CameraSettingsDialog* CameraSettingsDialog::Current() { return g_current.load(); }

CamKitControl* CameraSettingsDialog::Control(int32_t slot) const {
  return slot >= 0 && slot < kSlotCount ? slots_[slot] : nullptr;
}

// The cast holds only for these five slots, which MakeCombo fills. The other slots hold labels
// and, like numbers out of range, give null.
CamCombo* CameraSettingsDialog::Combo(int32_t slot) const {
  switch (slot) {
    case kPhotoResolution:
    case kPhotoQuality:
    case kVideoResolution:
    case kVideoDisplay:
    case kMode: return static_cast<CamCombo*>(slots_[slot]);
    default: return nullptr;
  }
}

INT_PTR CameraSettingsDialog::Run(HMODULE module, HWND parent) {
  // The handlers use state_ without checking it, so a dialog without a state is never opened.
  if (!state_) return 0;
  module_ = module;
  CameraSettingsDialog* outer = g_current.exchange(this);
  const INT_PTR r = DoModal(module, parent);
  // Puts back the earlier dialog rather than null, so nested runs unwind correctly.
  g_current.store(outer);
  return r;
}

CamLabel* CameraSettingsDialog::MakeLabel(int32_t slot, int32_t control, UINT text) {
  // The vertical place is fixed by the control's id; only the width and height are taken from the
  // template control, which is then disabled and hidden.
  const int32_t y = control == 1002 ? 19 : control == 1004 ? 87 : 150;
  int32_t w = 216, h = 20;
  if (HWND c = GetDlgItem(window_, control)) {
    RECT r{};
    GetWindowRect(c, &r);
    w = r.right - r.left;
    h = r.bottom - r.top + 3;
    EnableWindow(c, FALSE);
    ShowWindow(c, SW_HIDE);
  }
  auto* label = new CamLabel(skins_[kBackground]);
  // Stored before Create, so the destructor deletes the label even if its window could not be
  // made.
  slots_[slot] = label;
  if (!label->Create(window_, 12, y, w, h, true)) return label;
  label->SetFont(15, 0, face_.c_str(), 1, 0, DT_VCENTER);
  UlString s;
  strings_.Load(&s, text);
  label->SetText(s.c_str());
  return label;
}

CamCombo* CameraSettingsDialog::MakeCombo(int32_t slot, int32_t y, const UINT* texts,
                                          const int32_t* values, int32_t count, int32_t current) {
  const PackImage* const* k = skins_;
  auto* combo =
      new CamCombo(k[kComboSkins[0]], k[kComboSkins[1]], k[kComboSkins[2]], k[kComboSkins[3]],
                   k[kComboSkins[4]], k[kComboSkins[5]], k[kComboSkins[6]], k[kComboSkins[7]],
                   k[kComboSkins[8]], k[kComboSkins[9]], k[kBackground]);
  slots_[slot] = combo;
  if (!combo->Create(window_, kComboX, y, kComboWidth, kComboHeight, false)) return combo;
  combo->SetFont(15, 0, face_.c_str(), 1, 0, DT_VCENTER);
  for (int32_t i = 0; i < count; ++i) {
    UlString s;
    strings_.Load(&s, texts[i]);
    // Each text carries its setting value as item data, which is what later goes into the state.
    // The combo position is never stored.
    combo->AddString(s.c_str(), values[i]);
  }
  // Looks for the value, not the position: a PhotoQuality of 70 selects the second entry of 100,
  // 70, 50. A value not in the list selects nothing here.
  for (int32_t i = 0; i < combo->Count(); ++i)
    if (combo->GetItemData(i) == current) {
      combo->SetCurSel(i);
      break;
    }
  return combo;
}

LRESULT CameraSettingsDialog::OnInitDialog() {
  strings_.Attach(module_, nullptr);
  RECT old{};
  GetWindowRect(window_, &old);
  MoveWindow(window_, 0, 23, 240, 297, TRUE);
  if (HWND ok = GetDlgItem(window_, 1)) {
    // Out of sight below the dialog.
    RECT r{};
    GetWindowRect(ok, &r);
    POINT at{r.left, r.top};
    ScreenToClient(window_, &at);
    // The button's own position cancels out: its new top is the old dialog height plus 297, which
    // is past the bottom of the 297-high window.
    const int32_t down = (old.bottom - old.top - at.y) + 297;
    MoveWindow(ok, at.x, at.y + down, r.right - r.left, r.bottom - r.top, FALSE);
  }
  bool skins = true;
  // Stops at the first skin that fails. No controls are then made, but the timer below still runs
  // and closes the dialog.
  for (int32_t i = 0; i < kSettingsSkinCount && skins; ++i) {
    PackImage* image = nullptr;
    skins = PackImageLoad(kSettingsSkinIds[i], &image, 16) == 1;
    skins_[i] = image;
  }
  if (skins) {
    strings_.Load(&face_, 24);
    MakeLabel(kTitle, 1002, 34);
    HideControl(window_, 1006, false);
    static const UINT kModeTexts[] = {32, 33};
    static const int32_t kModeValues[] = {0, 1};
    MakeCombo(kMode, 49, kModeTexts, kModeValues, 2, state_->Mode);
    MakeLabel(kPhotoLabel1, 1004, 26);
    MakeLabel(kPhotoLabel2, 1005, 27);
    HideControl(window_, 1007, true);
    HideControl(window_, 1008, true);
    static const UINT kSizeTexts[] = {4, 5, 6, 7};
    static const int32_t kSizeValues[] = {0, 1, 2, 3};
    MakeCombo(kPhotoResolution, 113, kSizeTexts, kSizeValues, 4, state_->PhotoResolution);
    static const UINT kQualityTexts[] = {21, 22, 23};
    static const int32_t kQualityValues[] = {100, 70, 50};
    MakeCombo(kPhotoQuality, 175, kQualityTexts, kQualityValues, 3, state_->PhotoQuality);
    MakeLabel(kVideoLabel1, 1004, 26);
    MakeLabel(kVideoLabel2, 1005, 31);
    static const UINT kClipTexts[] = {8, 9};
    static const int32_t kClipValues[] = {0, 1};
    MakeCombo(kVideoResolution, 113, kClipTexts, kClipValues, 2, state_->VideoResolution);
    static const UINT kDisplayTexts[] = {12, 13};
    static const int32_t kDisplayValues[] = {0, 1};
    MakeCombo(kVideoDisplay, 175, kDisplayTexts, kDisplayValues, 2, state_->VideoDisplay);
    // Has to follow the creation of both groups, because photo and video controls sit at the same
    // places and one set must be hidden.
    ShowGroup(state_->Mode);
    HideControl(window_, 1, true);
    if (slots_[kMode] && slots_[kMode]->Window()) SetFocus(slots_[kMode]->Window());
  }
  SetTimer(window_, kSettingsTimer, 2000, nullptr);
  return 0;
}

// Any mode other than 1 shows the photo group. Slots without a control or a window are passed
// over.
void CameraSettingsDialog::ShowGroup(int32_t mode) {
  auto show = [&](int32_t slot, bool on) {
    CamKitControl* c = slots_[slot];
    if (!c || !c->Window()) return;
    ShowWindow(c->Window(), on ? SW_SHOW : SW_HIDE);
    // Raises the control above its siblings without moving or resizing it.
    if (on) SetWindowPos(c->Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  };
  const bool video = mode == 1;
  show(kMode, true);
  for (int32_t s : {kPhotoResolution, kPhotoQuality, kPhotoLabel1, kPhotoLabel2}) show(s, !video);
  for (int32_t s : {kVideoResolution, kVideoDisplay, kVideoLabel1, kVideoLabel2}) show(s, video);
  show(kTitle, true);
}

// Mode is stored only here; OnOK does not read that combo again.
void CameraSettingsDialog::OnSelChange(CamCombo* combo) {
  if (!combo) return;
  const int32_t value = combo->GetItemData(combo->GetCurSel());
  if (combo == slots_[kMode]) {
    state_->Mode = value;
    ShowGroup(value);
  } else if (combo == slots_[kPhotoResolution]) {
    state_->PhotoResolution = value;
  } else if (combo == slots_[kPhotoQuality]) {
    state_->PhotoQuality = value;
  } else if (combo == slots_[kVideoResolution]) {
    state_->VideoResolution = value;
  } else if (combo == slots_[kVideoDisplay]) {
    state_->VideoDisplay = value;
  }
}

void CameraSettingsDialog::OnOK() {
  auto take = [&](int32_t slot, int32_t* field) {
    CamCombo* c = Combo(slot);
    // A missing or empty combo leaves the field as it was, as happens when the skins did not load.
    if (c && c->Count() > 0) *field = c->GetItemData(c->GetCurSel());
  };
  take(kPhotoResolution, &state_->PhotoResolution);
  take(kPhotoQuality, &state_->PhotoQuality);
  take(kVideoResolution, &state_->VideoResolution);
  take(kVideoDisplay, &state_->VideoDisplay);
  End(1);
}

// Only the result differs from OnOK: values already stored by OnSelChange stay in the state.
void CameraSettingsDialog::OnCancel() { End(2); }

void CameraSettingsDialog::PaintBackground(HDC dc, const RECT& client) {
  const PackImage* b = skins_[kBackground];
  // The drawing below assumes 16-bit pixels, so anything else is left to the base class.
  if (!b || !b->pixels || b->bits != 16) {
    CamDialog::PaintBackground(dc, client);
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = b->width;
  // A negative height tells GDI that the first row in memory is the top one.
  info.bmiHeader.biHeight = -b->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 16;
  info.bmiHeader.biCompression = BI_BITFIELDS;
  reinterpret_cast<DWORD*>(info.bmiColors)[0] = 0xF800;
  reinterpret_cast<DWORD*>(info.bmiColors)[1] = 0x07E0;
  reinterpret_cast<DWORD*>(info.bmiColors)[2] = 0x001F;
  SetDIBitsToDevice(dc, 0, 0, DWORD(b->width), DWORD(b->height), 0, 0, 0, UINT(b->height),
                    b->pixels, &info, DIB_RGB_COLORS);
}

bool CameraSettingsDialog::OnMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  *result = 0;
  switch (message) {
    case kCamComboSelChange: OnSelChange(reinterpret_cast<CamCombo*>(l)); return true;
    // A device change closes the dialog as if confirmed, so the current choices are kept.
    case kDeviceChange: OnOK(); return true;
    case kCloseRequest:
      timedOut_ = true;
      End(2);
      return true;
    case WM_TIMER:
      // Checked every two seconds, so closing can come that much after the limit. The unsigned
      // difference stays right when the millisecond count wraps past 32 bits.
      if (w == kSettingsTimer && NowMs() - openTime_ > kSettingsLifeMs) {
        KillTimer(window_, kSettingsTimer);
        timedOut_ = true;
        End(2);
      }
      return true;
    default: return false;
  }
}

}  // namespace camapp
