// Backlight levels and speaker volume.
#include "shell/backlightvolume.h"

#include <windows.h>

#include <ce/backlight.h>
#include <ce/deviceio.h>
#include <ce/files.h>
#include <ce/mmsystem.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/shelldatafile.h"
#include "shell/shellpaths.h"

namespace {

// Closes the driver when it goes out of scope.
class Backlight {
 public:
  Backlight()
      : h_(CreateFileW(u"BAK1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Backlight() {
    if (Open()) CloseHandle(h_);
  }
  bool Open() const { return h_ != INVALID_HANDLE_VALUE; }
  void Set(uint32_t level) {
    DWORD in = level, out = 0, n = 0;
    DeviceIoControl(h_, ce::backlight::kSetLevel, &in, 4, &out, 4, &n, nullptr);
  }
  uint32_t Get() {
    DWORD value = 0, n = 0;
    DeviceIoControl(h_, ce::backlight::kGetLevel, &value, 4, &value, 4, &n, nullptr);
    return value;
  }

 private:
  HANDLE h_;
};

// _wtol on 8-bit text: blanks, a sign, digits up to the first other byte.
int32_t ReadInt(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = (v * 10 + (*s - '0')) & 0xFFFFFFFF;
  const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
}

bool SpeakerUsable() {
  WAVEOUTCAPSW caps;
  return waveOutGetDevCapsW(0, &caps, sizeof caps) == MMSYSERR_NOERROR;
}

}  // namespace

CBacklightVolume::CBacklightVolume(ShellDataFile& store) : store_(store) { Load(); }

void CBacklightVolume::Load() {
  path_ = ShellFilePath(u"/Hubdeck/brightness.dat");
  dimming_.clear();
  noDimming_.clear();
  FILE* f = _wfopen(path_.c_str(), u"r");
  if (!f) {
    dimming_ = {100};
    noDimming_ = {100};
    return;
  }
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\r\n")] = 0;
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    const char* values = eq + 1;
    std::vector<uint8_t>* table = nullptr;
    if (std::strcmp(line, "Dimming") == 0) table = &dimming_;
    if (std::strcmp(line, "NoDimming") == 0) table = &noDimming_;
    if (!table) continue;
    size_t count = 1;
    for (const char* p = values; *p; ++p) count += *p == ',';
    if (count > kMaxLevels) count = kMaxLevels;
    table->assign(count, 0);
    size_t at = 0;
    for (const char* p = values; at < count; ++at) {
      (*table)[at] = static_cast<uint8_t>(ReadInt(p) & 0xFF);
      p = std::strchr(p, ',');
      if (!p) break;
      ++p;
    }
  }
  std::fclose(f);
}

void CBacklightVolume::SetBrightnessPercent(uint32_t percent, uint32_t dimming) {
  Backlight bak;
  if (!bak.Open() || percent > 100) return;
  const std::vector<uint8_t>& table = dimming ? dimming_ : noDimming_;
  if (table.empty()) return;
  const auto position = static_cast<size_t>(
      std::floor(percent / 100.0 * static_cast<double>(table.size() - 1) + 0.5));
  bak.Set(table[position]);
}

int32_t CBacklightVolume::GetBrightnessPercent() {
  Backlight bak;
  if (!bak.Open()) return 0;
  uint8_t dimming = 0;
  store_.Get(25, dimming);
  const std::vector<uint8_t>& table = dimming ? dimming_ : noDimming_;
  const uint32_t level = bak.Get();
  if (table.size() > 1) {
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i] >= level)
        return static_cast<int32_t>(static_cast<double>(i) / static_cast<double>(table.size() - 1) *
                                    100.0);
  }
  return 100;
}

uint32_t CBacklightVolume::GetLevelIndex() {
  Backlight bak;
  if (!bak.Open()) return 0;
  const uint32_t level = bak.Get();
  uint32_t i = 0;
  while (i < noDimming_.size() && noDimming_[i] < level) ++i;
  return i;
}

void CBacklightVolume::StorePercent() {
  if (setBrightness_) setBrightness_(GetBrightnessPercent());
}

void CBacklightVolume::SetLevelIndex(uint32_t position, bool store) {
  {
    Backlight bak;
    if (!bak.Open()) return;
    if (position < noDimming_.size()) bak.Set(noDimming_[position]);
  }
  if (store) StorePercent();
}

void CBacklightVolume::NextLevel(bool store, bool wrap) {
  {
    Backlight bak;
    if (!bak.Open() || noDimming_.empty()) return;
    uint32_t position = GetLevelIndex() + 1;
    if (position >= noDimming_.size())
      position = wrap ? 0 : static_cast<uint32_t>(noDimming_.size() - 1);
    bak.Set(noDimming_[position]);
  }
  if (store) StorePercent();
}

void CBacklightVolume::SetVolumePercent(uint32_t percent) {
  if (!SpeakerUsable()) return;
  if (percent > 100) percent = 100;
  const auto value = static_cast<DWORD>(percent / 100.0 * 65535.0);
  waveOutSetVolume(nullptr, value);
}

int32_t CBacklightVolume::GetVolumePercent() {
  if (!SpeakerUsable()) return 0;
  DWORD value = 0;
  if (waveOutGetVolume(nullptr, &value) != MMSYSERR_NOERROR) return 0;
  return static_cast<int32_t>(std::ceil((value & 0xFFFF) / 65535.0 * 100.0));
}
