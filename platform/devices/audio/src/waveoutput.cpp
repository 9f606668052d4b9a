// The wave out devices' outputs: the desktop's audio or a folder of WAV
// files (waveoutput.h).
#include "waveoutput.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "ce/bytes.h"

namespace ce::audio {
namespace {

// Said once a process on the debug port: the sound goes nowhere.
void Warn(const std::string& why) {
  static std::atomic<bool> said{false};
  if (!said.exchange(true))
    std::fprintf(stderr, "wave out: %s; the sound goes nowhere\n", why.c_str());
}

// One WAV file a device, its sizes kept true after every buffer, so a
// reader may take it while the device still plays.
class FileOutput : public WaveOutput {
 public:
  FileOutput(std::FILE* f, const WAVEFORMATEX& format) : f_(f) {
    std::vector<uint8_t> h = {'R', 'I', 'F', 'F'};
    ce::append_le32(h, 36);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    ce::append_le32(h, 16), ce::append_le16(h, uint16_t(WAVE_FORMAT_PCM)),
        ce::append_le16(h, uint16_t(format.nChannels));
    ce::append_le32(h, format.nSamplesPerSec), ce::append_le32(h, format.nAvgBytesPerSec);
    ce::append_le16(h, uint16_t(format.nBlockAlign)),
        ce::append_le16(h, uint16_t(format.wBitsPerSample));
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    ce::append_le32(h, 0);
    std::fwrite(h.data(), 1, h.size(), f_);
    std::fflush(f_);
  }
  ~FileOutput() override { std::fclose(f_); }
  void Played(const char* bytes, DWORD n) override {
    std::fseek(f_, 0, SEEK_END);
    std::fwrite(bytes, 1, n, f_);
    data_ += n;
    std::vector<uint8_t> size;
    ce::append_le32(size, 36 + data_);
    std::fseek(f_, 4, SEEK_SET);
    std::fwrite(size.data(), 1, 4, f_);
    size.clear();
    ce::append_le32(size, data_);
    std::fseek(f_, 40, SEEK_SET);
    std::fwrite(size.data(), 1, 4, f_);
    std::fflush(f_);
  }

 private:
  std::FILE* f_;
  uint32_t data_ = 0;
};

std::string ProgramName() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("program") : exe.filename().string();
}

std::unique_ptr<WaveOutput> OpenFile(const std::string& folder, const WAVEFORMATEX& format) {
  static std::atomic<uint32_t> next{0};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string path = folder + "/" + ProgramName() + "-" + std::to_string(::getpid()) + "-" +
                           std::to_string(++next) + ".wav";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    Warn("cannot write " + path);
    return nullptr;
  }
  return std::make_unique<FileOutput>(f, format);
}

// The SDL2 module beside this library, opened once; null when it cannot be.
const SdlAudioOut* SdlModule(std::string* error) {
  static std::mutex m;
  static const SdlAudioOut* out = nullptr;
  static std::string failed;
  std::lock_guard<std::mutex> g(m);
  if (out || !failed.empty()) {
    *error = failed;
    return out;
  }
  std::filesystem::path path = TREK_SDL_AUDIO_MODULE;
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&OpenWaveOutput), &self) != 0 && self.dli_fname)
    path = std::filesystem::path(self.dli_fname).parent_path() / TREK_SDL_AUDIO_MODULE;
  // Kept for the process's lifetime: SDL's threads outlive a device.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  auto entry =
      module ? reinterpret_cast<const SdlAudioOut* (*)()>(::dlsym(module, TREK_SDL_AUDIO_ENTRY))
             : nullptr;
  if (!entry) {
    const char* why = ::dlerror();
    failed = "cannot load " + path.string() + (why ? std::string(" (") + why + ")" : "");
    *error = failed;
    return nullptr;
  }
  out = entry();
  return out;
}

// The desktop's audio: buffers go to SDL as the program queues them, at
// the speaker's volume then, so the desktop plays them without gaps while
// the platform clock times their returns.
class SdlOutput : public WaveOutput {
 public:
  SdlOutput(const SdlAudioOut* sdl, void* device, const WAVEFORMATEX& format)
      : sdl_(sdl), device_(device), format_(format) {}
  ~SdlOutput() override { sdl_->close(device_); }
  void Queued(const char* bytes, DWORD n) override {
    const DWORD v = volume();
    const uint32_t left = v & 0xFFFF, right = v >> 16;
    if (left == 0xFFFF && right == 0xFFFF) return sdl_->queue(device_, bytes, n);
    scaled_.assign(bytes, bytes + n);
    const int channels = format_.nChannels;
    if (format_.wBitsPerSample == 16) {
      auto* bytes16 = reinterpret_cast<uint8_t*>(scaled_.data());
      for (size_t i = 0; i + 1 < scaled_.size(); i += 2) {
        const uint32_t gain = (channels == 2 && (i / 2) % 2 == 1) ? right : left;
        const int16_t s = int16_t(ce::get_le16(bytes16 + i));
        ce::put_le16(bytes16 + i, uint16_t(int16_t(int32_t(s) * int32_t(gain) / 0xFFFF)));
      }
    } else {
      for (size_t i = 0; i < scaled_.size(); ++i) {
        const uint32_t gain = (channels == 2 && i % 2 == 1) ? right : left;
        const int32_t s = int32_t(uint8_t(scaled_[i])) - 128;
        scaled_[i] = char(uint8_t(128 + s * int32_t(gain) / 0xFFFF));
      }
    }
    sdl_->queue(device_, scaled_.data(), n);
  }
  void Reset() override { sdl_->clear(device_); }

 private:
  const SdlAudioOut* sdl_;
  void* device_;
  WAVEFORMATEX format_;
  std::vector<char> scaled_;
};

}  // namespace

std::unique_ptr<WaveOutput> OpenWaveOutput(const WAVEFORMATEX& format) {
  const char* want = std::getenv("TREK_WAVE_OUT");
  if (!want || !*want) return nullptr;
  if (std::string(want) != "sdl") return OpenFile(want, format);
  std::string error;
  const SdlAudioOut* sdl = SdlModule(&error);
  void* device = sdl ? sdl->open(format, &error) : nullptr;
  if (!device) {
    Warn("TREK_WAVE_OUT=sdl: " + error);
    return nullptr;
  }
  return std::make_unique<SdlOutput>(sdl, device, format);
}

}  // namespace ce::audio
