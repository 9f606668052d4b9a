// AMR-NB frames for the writer's tests, made by opencore-amr.
#include <opencore-amrnb/interf_enc.h>

#include <cmath>

#include "mp4testkit.h"

namespace mp4test {

// Encodes one unbroken 440 Hz tone: i * 160 + s keeps the phase running across frames, and a
// single encoder makes them in order. An MR122 frame holds 20 ms in 32 bytes, so ten frames give
// 320.
Bytes AmrNbFrames(int count, std::vector<Bytes>* each) {
  void* enc = Encoder_Interface_init(0);
  Bytes all;
  short pcm[160];
  unsigned char frame[64];
  for (int i = 0; i < count; ++i) {
    for (int s = 0; s < 160; ++s)
      pcm[s] = short(8000 * std::sin(2 * M_PI * 440 * (i * 160 + s) / 8000.0));
    const int n = Encoder_Interface_Encode(enc, MR122, pcm, frame, 0);
    all.insert(all.end(), frame, frame + n);
    if (each) each->emplace_back(frame, frame + n);
  }
  Encoder_Interface_exit(enc);
  return all;
}

}  // namespace mp4test
