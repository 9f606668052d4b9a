// Rate control: a virtual buffer of 25 pictures, first-order models fitted
// over the last six intra and six predicted pictures, one quantiser per
// picture, and a skipped picture in place of one that would overflow.
#include <algorithm>
#include <cmath>

#include "venc_internal.h"

namespace {

int ClampQ(int q) { return q < 1 ? 1 : q > 31 ? 31 : q; }

// Least squares fit of the model texture = x * complexity / quant, so x is the sum of quant *
// texture * complexity over the sum of squared complexity. One slot with quant 10, texture 2000
// and complexity 20000 gives about 1. Slot order has no effect, so the ring can be read from 0.
float Refit(const RateSlot* slots, int count) {
  float num = 0, den = 0;
  for (int i = 0; i < count; ++i) {
    num += float(slots[i].quant) * float(slots[i].texture) * float(slots[i].complexity);
    den += float(slots[i].complexity) * float(slots[i].complexity);
  }
  double x = double(num) / (double(den) + 0.01);
  if (x < 0.03) x = 0.03;
  if (x > 2000) x = 2000;
  return float(x);
}

// The most recent entry of a ring.
const RateSlot& Latest(const RateSlot* slots, int index) { return slots[(index + 5) % 6]; }

// Estimates how many times larger an intra picture is than a predicted one. The old ratio stays
// when either history is empty or a divisor would be zero.
void UpdateRatio(RateControl& rc) {
  if (!rc.intraCount || !rc.interCount) return;
  double qi = 0, ai = 0, ti = 0, hi = 0, qp = 0, sp = 0, tp = 0, hp = 0;
  for (int i = 0; i < rc.intraCount; ++i) {
    qi += rc.intraHistory[i].quant;
    ai += rc.intraHistory[i].complexity;
    ti += rc.intraHistory[i].texture;
    hi += rc.intraHistory[i].header;
  }
  for (int i = 0; i < rc.interCount; ++i) {
    qp += rc.interHistory[i].quant;
    sp += rc.interHistory[i].complexity;
    tp += rc.interHistory[i].texture;
    hp += rc.interHistory[i].header;
  }
  if (ti == 0 || hp + tp == 0 || qp == 0) return;
  // The models give the texture ratio at equal quantisers; the last factors turn texture into
  // whole pictures, headers included.
  double k =
      rc.intraCoeff * ai / (rc.interCoeff * sp / qp * qi + 0.001) * (hi + ti) / ti * tp / (hp + tp);
  rc.ratio = float(std::clamp(k, 1.0, 20.0));
}

}  // namespace

void RateControlSetBudget(VideoEncoder* e, int32_t bitRate, int32_t frameRate,
                          int32_t intraPeriod) {
  RateControl& rc = e->rc;
  if (frameRate < 1) frameRate = 1;
  rc.bitRate = bitRate;
  rc.periodMinus1 = intraPeriod - 1;
  rc.frameRate = frameRate;
  rc.bitsPerPicture = (bitRate + frameRate / 2) / frameRate;
  // The last picture takes the rounding error. 64000 bits at 15 pictures give 4267 each and 4262
  // for the last.
  rc.lastPictureBits = bitRate - rc.bitsPerPicture * (frameRate - 1);
  rc.bufferSize = 25 * rc.bitsPerPicture;
}

void RateControlInit(VideoEncoder* e) {
  RateControl& rc = e->rc;
  // Wipes everything, so it has to come before RateControlSetBudget, which leaves fullness,
  // coefficients and histories alone.
  rc = RateControl{};
  rc.intraCoeff = 0.67f;
  rc.interCoeff = 0.43f;
  rc.ratio = 4.5f;
  RateControlSetBudget(e, int32_t(e->bitRate), e->frameRate, e->intraPeriod);
  const double B = rc.bufferSize, P = e->intraPeriod, b = rc.bitsPerPicture;
  const double iest = 8 * b * P / (P - 1 + 8);
  // Starts halfway between 0.15 B and the level from which an intra picture of iest bits just
  // reaches 0.8 B. With b 4267 and P 15, iest is about 23274 and fullness starts at 39033.
  rc.fullness = (int32_t(0.15 * B) - int32_t(iest - 0.8 * B)) >> 1;
}

int RateControlIntraQuant(VideoEncoder* e) {
  RateControl& rc = e->rc;
  const double B = rc.bufferSize;
  const int P = rc.periodMinus1 + 1;
  const double b = rc.bitsPerPicture;
  const double r = rc.fullness / B;
  // Budget for the whole intra period, cut by what lies above 0.8 of the buffer or raised by what
  // is missing below 0.1.
  double G = b * P;
  if (r > 0.8)
    G -= rc.fullness - 0.8 * B;
  else if (r < 0.1)
    G -= rc.fullness - 0.1 * B;
  const int32_t activity = std::max(e->intraActivity, 1);
  int q;
  UpdateRatio(rc);
  if (!rc.interCount) {
    // Without predicted history, the intra picture counts as `ratio` predicted ones: G 64005, P 15
    // and ratio 4.5 give targets of 3459 and 15565.
    rc.interTarget = int32_t(G / ((P - 1) + rc.ratio));
    rc.intraTarget = int32_t(float(rc.interTarget) * rc.ratio);
    int64_t t = rc.intraTarget;
    if (rc.intraCount) t -= Latest(rc.intraHistory, rc.intraIndex).header;
    if (t <= 0) t = 1;
    q = ClampQ(int(rc.intraCoeff * activity / double(t) + 0.5));
  } else {
    int64_t sp = 0, hp = 0;
    for (int i = 0; i < rc.interCount; ++i) {
      sp += rc.interHistory[i].complexity;
      hp += rc.interHistory[i].header;
    }
    const int64_t S = sp / rc.interCount, H = hp / rc.interCount;
    double t = G - double(H) * (P - 1);
    if (rc.intraCount) t -= Latest(rc.intraHistory, rc.intraIndex).header;
    if (t <= 0) {
      q = 31;
    } else {
      // One quantiser at which the intra picture and P - 1 average predicted pictures together
      // fill t, the budget less headers.
      double qq = (double(S) * (P - 1) * rc.interCoeff + activity * double(rc.intraCoeff)) / t;
      if (qq < 1.0) qq = 1.0;
      // The intra picture is coded a little finer than that: 10 becomes 9.
      q = std::min(int(0.88 * qq + 0.49), 31);
    }
    q = ClampQ(q);
    rc.intraTarget = int32_t(rc.intraCoeff * activity / q);
    if (P > 1) rc.interTarget = std::max<int32_t>(0, int32_t((b * P - rc.intraTarget) / (P - 1)));
  }
  return q;
}

int RateControlInterQuant(VideoEncoder* e) {
  RateControl& rc = e->rc;
  e->skipped = 0;
  const double B = rc.bufferSize;
  const int P = rc.periodMinus1 + 1;
  // The wanted level falls in a straight line from 0.8 B just after the intra picture to 0.8 B -
  // intraTarget at the end of the period, leaving room for the next one.
  const int n = e->sinceIntra;
  // Signed, so an intra picture above the budget gives no huge quotient.
  double L = 0.8 * B - (P > 1 ? double(int64_t(rc.intraTarget) * (n - 1)) / (P - 1) : 0.0);
  int32_t level = int32_t(L);
  if (level < 0.15 * B) level = int32_t(0.15 * B + 0.5);
  double a = std::max(rc.interTarget, 0);
  if (rc.fullness < level) {
    a += level - rc.fullness;
  } else {
    float u = 1.0f;
    // Above the level the target shrinks to at most 0.8 of itself, and to 0.5 when the excess is
    // half the span down to 0.15 B. A result of zero or less ends in quantiser 31.
    if (level > 0.15 * B)
      u = std::min(float(0.6 * (level - rc.fullness) / (level - 0.15 * B) + 0.8), 0.8f);
    a = int32_t(float(a) * u);
  }
  int32_t h = 0;
  if (rc.interCount) {
    // Header bits are predicted from the last two predicted pictures, or from the only one.
    h = Latest(rc.interHistory, rc.interIndex).header;
    if (rc.interCount > 1) h = (h + rc.interHistory[(rc.interIndex + 4) % 6].header) >> 1;
  }
  const double t = a - h;
  int q;
  if (t <= 0)
    q = 31;
  else
    q = ClampQ(int(rc.interCoeff * double(std::max(e->interSad, 1)) / t + 0.5));
  const int q0 = e->previousQuant;
  const double f = rc.fullness;
  // Limits the change from the previous quantiser. The fuller the buffer, the less it may fall:
  // not at all above 0.57 B, to 0.875 of q0 above 0.15 B, to 0.7 below. Large rises are damped, so
  // in the second band q0 10 and q 20 give 18.
  if (f > 0.8 * B) {
    q = std::max(q, q0);
  } else if (f > 0.57 * B) {
    if (q < q0)
      q = q0;
    else if (0.9 * q > q0)
      q = int(0.9 * q + 0.49);
  } else if (f > 0.15 * B) {
    if (q < 0.875 * q0)
      q = int(0.875 * q0 + 0.49);
    else if (0.8 * q > q0)
      q = int(0.8 * q + 0.49);
  } else {
    if (q < 0.7 * q0)
      q = int(0.7 * q0 + 0.49);
    else if (0.7 * q > q0)
      q = int(0.7 * q + 0.49);
  }
  return ClampQ(q);
}

void RateControlUpdate(VideoEncoder* e) {
  RateControl& rc = e->rc;
  // Counts the closing 1 to 8 stuffing bits as well: 800 and 801 both become 808.
  int32_t bits = (BitWriterBits(&e->writer) + 8) & ~7;
  const int P = rc.periodMinus1 + 1;
  if (rc.fullness - rc.lastPictureBits + bits > rc.bufferSize && e->picturesCoded > 0) {
    if (e->codingType == 0) {
      // Only coding type 1 has a not-coded bit per macroblock, so an intra picture changes type
      // before it is skipped.
      e->codingType = 1;
      e->sinceIntra = e->intraPeriod;
    }
    e->skipped = 1;
    // Restarting at the same address discards the picture already written; its bits are then
    // counted anew.
    BitWriterStart(&e->writer, e->writer.start, e->writer.capacity);
    WriteSkippedPicture(e);
    bits = (BitWriterBits(&e->writer) + 8) & ~7;
  }
  int32_t drain;
  if (rc.gopPosition + 1 >= P) {
    rc.gopPosition = 0;
    drain = rc.lastPictureBits;
  } else {
    ++rc.gopPosition;
    drain = rc.bitsPerPicture;
  }
  rc.fullness = std::max(rc.fullness - drain + bits, 0);
  rc.totalBits += bits;
  // A skipped picture still fills and drains the buffer above, but stays out of the histories so
  // it can't distort the models.
  if (e->skipped) return;
  if (e->codingType == 0) {
    RateSlot& s = rc.intraHistory[rc.intraIndex];
    s = {e->quant, std::max(e->intraActivity, 1), e->headerBits, bits - e->headerBits};
    rc.intraIndex = uint8_t((rc.intraIndex + 1) % 6);
    if (rc.intraCount < 6) ++rc.intraCount;
    // The real size replaces the planned one, and the predicted pictures share what is left of the
    // period, never less than zero.
    rc.intraTarget = bits;
    if (P > 1)
      rc.interTarget =
          std::max<int32_t>(0, int32_t((int64_t(rc.bitsPerPicture) * P - bits) / (P - 1)));
    rc.intraCoeff = Refit(rc.intraHistory, rc.intraCount);
  } else {
    RateSlot& s = rc.interHistory[rc.interIndex];
    s = {e->quant, std::max(e->interSad, 1), e->headerBits, bits - e->headerBits};
    rc.interIndex = uint8_t((rc.interIndex + 1) % 6);
    if (rc.interCount < 6) ++rc.interCount;
    rc.interCoeff = Refit(rc.interHistory, rc.interCount);
  }
}
