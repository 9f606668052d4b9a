// The desktop's audio for wave out: one SDL2 audio device per open wave
// device, fed from a queue, so the desktop's sound server mixes them.
#include <SDL.h>

#include <mutex>

#include "waveoutput.h"

namespace {

std::mutex g_m;
bool g_started = false;

void* Open(const WAVEFORMATEX& format, std::string* error) {
  std::lock_guard<std::mutex> g(g_m);
  if (!g_started) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = SDL_GetError();
      return nullptr;
    }
    g_started = true;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = int(format.nSamplesPerSec);
  want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = Uint8(format.nChannels);
  want.samples = 1024;
  // SDL converts to what the desktop takes.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_PauseAudioDevice(id, 0);
  return reinterpret_cast<void*>(uintptr_t(id));
}

SDL_AudioDeviceID Id(void* device) {
  return SDL_AudioDeviceID(reinterpret_cast<uintptr_t>(device));
}

void Queue(void* device, const void* bytes, DWORD n) { SDL_QueueAudio(Id(device), bytes, n); }
void Clear(void* device) { SDL_ClearQueuedAudio(Id(device)); }
void Close(void* device) { SDL_CloseAudioDevice(Id(device)); }

const ce::audio::SdlAudioOut kOut = {&Open, &Queue, &Clear, &Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ce::audio::SdlAudioOut*
trek_audio_sdl_out() {
  return &kOut;
}
