/*
 * Encodes a two-second chirp in mono and stereo at qualities 0 to 2, decodes it with ffmpeg and
 * prints size, SNR, delay and gain. Nothing is asserted, so a failed decode shows only in the
 * printout.
 */
#include <gtest/gtest.h>
#include "aactest_support.h"
using namespace aactest;
TEST(AacProbe, Sine) {
  for (int ch : {1, 2}) for (int q : {0, 1, 2}) {
  const std::string dir = FreshFolder();
  Pcm pcm = Chirp(44100, ch, 2.0);
  Stream s = Encode(44100, ch, q, 1, pcm);
  WriteFile(dir + "/a.aac", s.bytes);
  std::string err;
  int rc = RunCommand("ffmpeg -v error -y -i " + dir + "/a.aac -f s16le " + dir + "/a.raw", &err);
  Pcm dec = ToPcm(ReadFile(dir + "/a.raw"));
  int delay = 0; double gain = 0;
  double snr = Snr(pcm, dec, ch, &delay, &gain);
  printf("ch %d q %d bytes %zu rc %d err[%s] dec %zu snr %.2f delay %d gain %.4f\n", ch, q, s.bytes.size(), rc, err.c_str(), dec.size(), snr, delay, gain);
  }
}
