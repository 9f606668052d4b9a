// Where an open wave out device's sound goes besides the test sink, chosen
// by TREK_WAVE_OUT as the device opens: "sdl" plays it through the
// desktop's audio (SDL2, a module of its own so headless programs never
// load it); a folder receives one WAV file a device, "<program>-<pid>-<n>.wav",
// grown as each buffer plays and readable at every moment; unset, the
// sound goes nowhere.
#pragma once

#include <memory>
#include <string>

#include "ce/mmsystem.h"

namespace ce::audio {

class WaveOutput {
 public:
  virtual ~WaveOutput() = default;
  // A buffer the program queued (the desktop plays it from now).
  virtual void Queued(const char*, DWORD) {}
  // A buffer that has lasted its length on the platform clock.
  virtual void Played(const char*, DWORD) {}
  // The queue given back unplayed.
  virtual void Reset() {}
};

// The output for a device opened with `format`; null for none.
std::unique_ptr<WaveOutput> OpenWaveOutput(const WAVEFORMATEX& format);

// The SDL2 module's calls (libplatform_audio_sdl.so beside this library).
struct SdlAudioOut {
  void* (*open)(const WAVEFORMATEX& format, std::string* error);
  void (*queue)(void* device, const void* bytes, DWORD n);
  void (*clear)(void* device);
  void (*close)(void* device);
};

}  // namespace ce::audio

#define TREK_SDL_AUDIO_ENTRY "trek_audio_sdl_out"
#define TREK_SDL_AUDIO_MODULE "libplatform_audio_sdl.so"

extern "C" const ce::audio::SdlAudioOut* trek_audio_sdl_out();
