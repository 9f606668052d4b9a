// The camera's settings dialog: template 101 of the language library with
// its controls replaced by the camera kit's drop-down boxes and labels. It
// edits the mode, the photo size and quality and the clip size and time
// display of a CameraState in place (every choice at once), and ends by
// OK, by Cancel, on a card change (as OK), by the close request or 90 s
// after it opened (those two marked as timed out).
#pragma once

#include <cstdint>

#include "camapp/camkit.h"
#include "camapp/camstate.h"
#include "camapp/ulstring.h"

namespace camapp {

constexpr UINT kSettingsTemplate = 101;
constexpr UINT kSettingsTimer = 2024;
constexpr uint32_t kSettingsLifeMs = 90000;
constexpr int32_t kSettingsSkinCount = 22;
extern const int32_t kSettingsSkinIds[kSettingsSkinCount];

class CameraSettingsDialog : public CamDialog {
 public:
  enum Slot : int32_t {
    kPhotoResolution,
    kPhotoQuality,
    kUnused1,
    kPhotoLabel1,
    kPhotoLabel2,
    kVideoResolution,
    kVideoDisplay,
    kUnused2,
    kVideoLabel1,
    kVideoLabel2,
    kMode,
    kTitle,
    kUnused3,
    kSlotCount
  };

  explicit CameraSettingsDialog(CameraState* state);
  ~CameraSettingsDialog() override;

  // 0 without a state; else the dialog's result (-1: no template).
  INT_PTR Run(HMODULE module, HWND parent);
  bool TimedOut() const { return timedOut_; }
  CamKitControl* Control(int32_t slot) const;
  CamCombo* Combo(int32_t slot) const;

  // The dialog running now, for tests and the camera's own checks.
  static CameraSettingsDialog* Current();

 protected:
  LRESULT OnInitDialog() override;
  void PaintBackground(HDC dc, const RECT& client) override;
  void OnOK() override;
  void OnCancel() override;
  bool OnMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;

 private:
  void ShowGroup(int32_t mode);
  void OnSelChange(CamCombo* combo);
  CamLabel* MakeLabel(int32_t slot, int32_t control, UINT text);
  CamCombo* MakeCombo(int32_t slot, int32_t y, const UINT* texts, const int32_t* values,
                      int32_t count, int32_t current);

  uint32_t openTime_;
  HMODULE module_ = nullptr;
  CameraState* state_;
  ResStringSource strings_;
  CamKitControl* slots_[kSlotCount] = {};
  const PackImage* skins_[kSettingsSkinCount] = {};
  bool timedOut_ = false;
  UlString face_;
};

}  // namespace camapp
