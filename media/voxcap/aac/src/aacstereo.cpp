// Mid/side stereo: a channel pair shares one window description, and each
// band is coded as mid and side when the side (or, for anti-phase bands,
// the mid) carries under a quarter of the weaker channel's energy.
#include "aaccore.h"

namespace voxaac {

void MidSideBands(int32_t bands, const int32_t* offset, int32_t* left, int32_t* right,
                  int32_t* flagsLeft, int32_t* flagsRight) {
  for (int32_t b = 0; b < bands; ++b) {
    int64_t ll = 0, rr = 0, c = 0;
    for (int32_t j = offset[b]; j < offset[b + 1]; ++j) {
      ll += static_cast<int64_t>(left[j]) * left[j];
      rr += static_cast<int64_t>(right[j]) * right[j];
      c += 2 * static_cast<int64_t>(left[j]) * right[j];
    }
    const int64_t d = ll + rr - (c < 0 ? -c : c);
    const int64_t weaker = ll >= rr ? rr : ll;
    const int32_t ms = (d >> 2) < weaker ? 1 : 0;
    flagsLeft[b] = flagsRight[b] = ms;
    if (!ms) continue;
    for (int32_t j = offset[b]; j < offset[b + 1]; ++j) {
      const int32_t l = left[j], r = right[j];
      left[j] = static_cast<int32_t>((static_cast<int64_t>(l) + r) >> 1);
      right[j] = static_cast<int32_t>((static_cast<int64_t>(l) - r) >> 1);
    }
  }
}

void MidSideDecide(ChannelCoding* coding, ChannelElementInfo* element, int32_t* left,
                   int32_t* right, int32_t enable) {
  ChannelElementInfo& first = element[0];
  if (!first.present || !first.inPair || !first.firstOfPair) return;
  ChannelElementInfo& second = element[first.partner];
  first.msMaskMode = second.msMaskMode = 0;
  if (coding[0].windowSequence != coding[first.partner].windowSequence || enable == 0) return;
  first.commonWindow = second.commonWindow = 1;
  first.msMaskMode = second.msMaskMode = 1;
  const int64_t mean = (coding[0].meanEnergy + coding[first.partner].meanEnergy) >> 1;
  coding[0].meanEnergy = coding[first.partner].meanEnergy = mean;
  MidSideBands(coding[0].numBands, coding[0].bandOffset, left, right, first.msFlag, second.msFlag);
}

}  // namespace voxaac
