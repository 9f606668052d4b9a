/*
 * Makes repeatable test signals, encodes them frame by frame, runs outside programs through the
 * shell and compares decoded sound with its input. A typical path runs from a signal through
 * Encode and WriteFile to a decoder started by RunCommand, then through ReadWav or ToPcm into Snr.
 * PCM is interleaved throughout, so an index is frame x channels + channel. Failures mostly show
 * as empty results, which callers have to test for.
 */
#include "aactest_support.h"

#include "ce/bytes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace aactest {

// Channels after the first have half the amplitude and a phase shift of one radian per channel, so
// the two sides of a stereo signal differ in level and shape.
Pcm Sine(int rate, int channels, double hz, double amplitude, double seconds) {
  const int n = static_cast<int>(rate * seconds);
  Pcm out(static_cast<size_t>(n) * channels);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c)
      out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(
          std::lround(amplitude * (c ? 0.5 : 1.0) * std::sin(2 * M_PI * hz * i / rate + c)));
  return out;
}

Pcm Chirp(int rate, int channels, double seconds) {
  const int n = static_cast<int>(rate * seconds);
  // The sweep starts at 100 Hz and ends at `top`. At 8000 Hz for 2 s, top is 3600 and the rise
  // 1750 Hz per second.
  const double top = std::fmin(rate * 0.45, 15000.0), rise = (top - 100) / seconds;
  Pcm out(static_cast<size_t>(n) * channels);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The phase is the integral of the frequency 100 + rise x t, hence the factor 0.5; without it
    // the sweep would climb twice as fast and end near 2 x top. The second channel is the
    // negative, so a stereo pair sums to zero.
    const double v = 8000 * std::sin(2 * M_PI * (100 * t + 0.5 * rise * t * t));
    for (int c = 0; c < channels; ++c)
      out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(c ? -v : v));
  }
  return out;
}

Pcm Noise(int rate, int channels, double seconds, uint32_t seed) {
  // Band-limited noise: 96 sines of random frequency and phase below the
  // coded bandwidth (white noise above 16 kHz would only measure the cut).
  std::mt19937 gen(seed);
  const double top = std::fmin(rate * 0.45, 15000.0);
  std::uniform_real_distribution<double> freq(50, top), phase(0, 2 * M_PI);
  const int n = static_cast<int>(rate * seconds);
  Pcm out(static_cast<size_t>(n) * channels);
  for (int c = 0; c < channels; ++c) {
    std::vector<double> acc(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < 96; ++k) {
      // Frequency is drawn before phase, and the generator runs on from channel to channel: each
      // gets its own sines, and changing the order of draws changes the signal for a seed.
      const double w = 2 * M_PI * freq(gen) / rate, p = phase(gen);
      // Rotation recurrence in place of a sine per sample.
      double re = std::cos(p), im = std::sin(p);
      const double cr = std::cos(w), ci = std::sin(w);
      for (int i = 0; i < n; ++i) {
        // `im` is sin(p + i x w), added before the turn so that sample 0 is sin(p).
        acc[static_cast<size_t>(i)] += im;
        // The new real part waits in `t` because the next line still needs the old one.
        const double t = re * cr - im * ci;
        im = re * ci + im * cr, re = t;
      }
    }
    // 96 sines of amplitude 1 have an rms near the square root of 48, about 6.9, so the factor 600
    // gives about 4160.
    for (int i = 0; i < n; ++i)
      out[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(std::lround(600 * acc[static_cast<size_t>(i)]));
  }
  return out;
}

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// mkdtemp replaces the six X in the string itself and creates the folder. The result is empty when
// that fails; removing the folder is left to the caller.
std::string FreshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "voxaacXXXXXX").string();
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

// std::system returns only a status, so stderr goes through a file, which must be read before its
// folder is removed. The status is passed on as it is (on Linux exit code 1 appears as 256), so
// compare it with 0.
int RunCommand(const std::string& command, std::string* errors) {
  const std::string folder = FreshFolder();
  const std::string err = folder + "/stderr";
  const int status = std::system((command + " 2>" + err).c_str());
  if (errors) {
    std::ifstream f(err);
    errors->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove_all(folder);
  return status;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Walks the RIFF chunks and returns at the first "data" chunk, so "fmt " has to come before it for
// rate and channels to be set. They are 0 when no format was found. Samples are taken as 16-bit
// without looking at the format's sample size.
Pcm ReadWav(const std::string& path, int* rate, int* channels) {
  const Bytes b = ReadFile(path);
  *rate = *channels = 0;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return {};
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = ce::get_le32(&b[at + 4]);
    // The rate ends 16 bytes into the chunk, counting its 8-byte header, so that much must be
    // present.
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && at + 16 <= b.size()) {
      *channels = ce::get_le16(&b[at + 10]);
      *rate = static_cast<int>(ce::get_le32(&b[at + 12]));
    }
    if (std::memcmp(&b[at], "data", 4) == 0) {
      // A data size larger than the file is cut to what is there.
      const size_t end = std::min(b.size(), at + 8 + size);
      return ToPcm(Bytes(b.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                         b.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    // Chunks are padded to even length: one of 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

// Little-endian pairs; an odd last byte is dropped.
Pcm ToPcm(const Bytes& b) {
  Pcm p(b.size() / 2);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<int16_t>(ce::get_le16(&b[2 * i]));
  return p;
}

Pcm Speech(int rate, int channels, const std::string& folder) {
  if (!HaveTool("espeak-ng") || !HaveTool("sox")) return {};
  const std::string wav = folder + "/speech.wav", raw = folder + "/speech.raw";
  // The text goes to the shell in single quotes, so it must not contain an apostrophe.
  const std::string text =
      "The track log holds every point of the walk. Turn left at the old bridge, then follow "
      "the river north for two kilometres until the path climbs towards the ridge.";
  if (RunCommand("espeak-ng -w " + wav + " '" + text + "'", nullptr) != 0) return {};
  // Headerless signed 16-bit little-endian output is exactly what ToPcm reads.
  if (RunCommand("sox " + wav + " -t raw -e signed -b 16 -L -c " + std::to_string(channels) + " " +
                     raw + " rate " + std::to_string(rate),
                 nullptr) != 0)
    return {};
  return ToPcm(ReadFile(raw));
}

// A refused setting gives an empty stream; a frame that fails ends the stream with the frames
// before it kept. The frameSizes add up to the length of `bytes`.
Stream Encode(int rate, int channels, int qualityIndex, int outputFormat, const Pcm& pcm) {
  Stream s;
  AacEncHandle* h = nullptr;
  if (AacEncCreate(&h) != 0) return s;
  AacEncConfig c{};
  // The handle's present settings are read first so that fields not set below keep their values.
  AacEncGetConfig(h, &c, 0);
  c.sampleRate = rate, c.channels = channels, c.qualityIndex = qualityIndex,
  c.outputFormat = outputFormat;
  if (AacEncSetConfig(h, &c, 0) != 0) {
    AacEncDestroy(h);
    return s;
  }
  const size_t frame = 1024u * static_cast<size_t>(channels);
  // 768 bytes are 6144 bits, the most an AAC frame may take per channel.
  std::vector<uint8_t> buffer(768u * static_cast<size_t>(channels));
  for (size_t at = 0; at + frame <= pcm.size(); at += frame) {
    AacEncInput in{pcm.data() + at, static_cast<int32_t>(frame * 2), 0};
    AacEncOutput out{buffer.data(), static_cast<int32_t>(buffer.size()), 0};
    if (AacEncEncode(h, &in, &out) != 0) break;
    s.bytes.insert(s.bytes.end(), buffer.begin(), buffer.begin() + out.written);
    s.frameSizes.push_back(out.written);
  }
  AacEncDestroy(h);
  return s;
}

double Snr(const Pcm& input, const Pcm& decoded, int channels, int* delayOut, double* gainOut) {
  const int64_t frames =
      static_cast<std::ptrdiff_t>(std::min(input.size(), decoded.size()) / channels);
  // Sets aside 2048 samples at the start, 4096 for the largest lag and 1024 at the end. The full
  // window needs 11264 samples per channel; below 8192 the result is -1e9, and delay and gain are
  // not written.
  const int64_t span = std::min<int64_t>(4096, frames - 2048 - 4096 - 1024);
  if (span < 1024) return -1e9;
  // Correlate over the loudest window, away from both ends.
  int64_t from = 2048;
  double loudest = -1;
  // Windows follow one another without overlap, and the bound leaves room for every lag tried
  // below. Starting from -1 lets even a silent signal choose the first window.
  for (int64_t at = 2048; at + span + 4096 + 1024 <= frames; at += span) {
    double e = 0;
    for (int64_t i = at; i < at + span; ++i)
      for (int c = 0; c < channels; ++c)
        e += std::pow(input[static_cast<size_t>(i * channels + c)], 2);
    if (e > loudest) loudest = e, from = at;
  }
  // The decoder's delay: the lag of best correlation over one window.
  double bestScore = -1e300;
  int delay = 0;
  // The input window stays fixed while the decoded signal slides, so only a decoded signal that
  // lags is matched. On equal scores the smallest lag wins.
  for (int lag = 0; lag <= 4096; ++lag) {
    double xy = 0;
    for (int64_t i = from; i < from + span; ++i)
      for (int c = 0; c < channels; ++c)
        xy += static_cast<double>(input[static_cast<size_t>(i * channels + c)]) *
              decoded[static_cast<size_t>((i + lag) * channels + c)];
    if (xy > bestScore) bestScore = xy, delay = lag;
  }
  double sig = 0, err = 0, xy = 0, yy = 0;
  // Sums from the loudest window on, stopping where the delayed index would come within 1024
  // samples of the end.
  for (int64_t i = from; i < frames - 1024 - delay; ++i)
    for (int c = 0; c < channels; ++c) {
      const double x = input[static_cast<size_t>(i * channels + c)];
      const double y = decoded[static_cast<size_t>((i + delay) * channels + c)];
      // The error is taken without correcting the level: a decoded signal at half level leaves a
      // quarter of the energy as error, 6 dB, while the gain xy / yy reports 2.
      sig += x * x, err += (x - y) * (x - y), xy += x * y, yy += y * y;
    }
  if (delayOut) *delayOut = delay;
  if (gainOut) *gainOut = yy > 0 ? xy / yy : 0;
  // An exact match would divide by zero, so 200 dB stands for it.
  return err == 0 ? 200 : 10 * std::log10(sig / err);
}

}  // namespace aactest
