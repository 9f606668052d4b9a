// The volume and brightness screen (screen 39, control class 30): two
// level bars, brightness in three steps (bar values 0, 3, 6, 10 for levels
// 0-3) and volume in ten. The device follows the bars at once; OK stores
// them (settings 4 = level x 33, 6 = bar x 10); leaving otherwise puts the
// stored values back when the screen hides. The brightness key steps the
// brightness while it is open. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/basecontrol.h"

class ShellDataFile;
class CShellLevelBar;

struct VolumeScreenPorts {
  ShellDataFile* store = nullptr;
  std::function<const char16_t*(uint32_t id)> text;
  // The backlight's level 0-3 (set without storing) and its current level.
  std::function<void(uint32_t level)> setBacklightLevel;
  std::function<uint32_t()> backlightLevel;
  std::function<void(uint32_t percent)> setVolumePercent;
  // The stored brightness and volume applied again (the mute honoured).
  std::function<void()> applyStoredBrightness;
  std::function<void()> applyStoredVolume;
  std::function<void(uint16_t code)> postToMainScreen;
};

int32_t BrightnessLevelToBar(int32_t level);
int32_t BrightnessBarToLevel(int32_t bar);

class CVolumeBrightnessScreen : public CBaseControl {
 public:
  static CVolumeBrightnessScreen* Current();
  static void SetPorts(VolumeScreenPorts ports);
  // Joins class 30 to the shell's control factory.
  static void Register();

  CVolumeBrightnessScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                          const LayoutNode* node);
  ~CVolumeBrightnessScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  int Close();

  void ApplyBrightness();
  void ApplyVolume();
  void Save();
  void StepBrightness();
  CShellLevelBar* BrightnessBar() const;
  CShellLevelBar* VolumeBar() const;

 private:
  void Reload();
  bool reloaded_ = false;
};
