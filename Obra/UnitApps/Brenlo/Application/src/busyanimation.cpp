#include "brenlo/busyanimation.h"

#include <algorithm>
#include <cmath>

#include "ce/bytes.h"

bool BusyAnimation::Open(const uint8_t* data, size_t length) {
  Close();
  m_failed = true;
  if (data == nullptr || length < 20 || ce::get_le32(data) != kBusyMagic) return false;
  const size_t w = ce::get_le16(data + 6), h = ce::get_le16(data + 8);
  if (w * h == 0 || w * h > kBusyMaxPixels) return false;
  m_data = data;
  m_length = length;
  m_frames = ce::get_le32(data + 16);
  m_header.words[0] = ce::get_le32(data + 4);
  m_header.words[1] = ce::get_le32(data + 8);
  m_header.words[2] = ce::get_le32(data + 12);
  m_pixels.assign(w * h, 0);
  m_header.pixels = m_pixels.data();
  m_next = 0;
  m_failed = false;
  return true;
}

void BusyAnimation::Header(BusyFrameHeader* out) const {
  if (m_failed || out == nullptr) return;
  *out = m_header;
  out->pixels = nullptr;
}

void BusyAnimation::Close() {
  m_pixels.clear();
  m_pixels.shrink_to_fit();
  m_header.pixels = nullptr;
  m_data = nullptr;
  m_length = 0;
}

// An entry of the offset table, or the block's length (an empty stream)
// when the entry lies outside the block.
uint32_t BusyAnimation::Offset(uint32_t entry) const {
  const uint64_t at = 20 + uint64_t{4} * entry;
  if (at + 4 > m_length) return static_cast<uint32_t>(m_length);
  return ce::get_le32(m_data + at);
}

void BusyAnimation::DecodeFirst() {
  struct Stream {
    size_t at;
    uint32_t value = 0;
    uint32_t left = 0;  // pixels the current run still covers
  };
  Stream s[4];
  for (uint32_t i = 0; i < 4; ++i) s[i].at = Offset(i);
  static constexpr int kShift[4] = {11, 6, 0, 27};
  for (uint32_t& pixel : m_pixels) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      Stream& st = s[i];
      if (st.left == 0) {
        if (st.at >= m_length) return;  // the stream ended before the frame did
        const uint8_t b = m_data[st.at++];
        uint32_t count = b >> 5;
        if (b & 0x80) {
          if (st.at >= m_length) return;
          count += 4u * m_data[st.at++];
        }
        st.value = b & 0x1F;
        st.left = count + 1;
      }
      word |= st.value << kShift[i];
      --st.left;
    }
    pixel = word;
  }
}

void BusyAnimation::DecodeDifference(uint32_t frame) {
  size_t at = Offset(frame + 3);
  size_t p = 0;
  while (p < m_pixels.size()) {
    if (at + 2 > m_length) return;
    const uint32_t d = (uint32_t{m_data[at]} << 8) | m_data[at + 1];
    at += 2;
    uint32_t count = 0;
    if (d & 0x8000) {
      if (at >= m_length) return;
      const uint8_t c = m_data[at++];
      if (c & 0x80) {
        if (at >= m_length) return;
        count = (c & 127u) + 128u * m_data[at++];
      } else {
        count = c;
      }
    }
    const uint32_t x = (d & 0x1F) | ((d & 0x7FE0) << 1);
    const size_t end = std::min(m_pixels.size(), p + count + 1);
    for (; p < end; ++p) m_pixels[p] ^= x;
  }
}

const uint32_t* BusyAnimation::NextFrame() {
  if (m_failed) return nullptr;
  if (m_next == 0 || m_next >= m_frames) {
    m_next = 0;
    DecodeFirst();
  } else {
    DecodeDifference(m_next);
  }
  ++m_next;
  if (m_next >= m_frames) m_next = 0;
  return m_pixels.data();
}

bool BusyAnimation::CopyNextFrame(Copy* out) {
  if (out == nullptr || NextFrame() == nullptr) return false;
  out->pixels = m_pixels;
  out->header = m_header;
  out->header.pixels = out->pixels.data();
  return true;
}

namespace {

void PutRun(std::vector<uint8_t>& out, uint32_t value, uint32_t pixels) {
  while (pixels > 0) {
    const uint32_t n = std::min<uint32_t>(pixels, 1028);
    const uint32_t count = n - 1;
    if (count < 4) {
      out.push_back(static_cast<uint8_t>(value | (count << 5)));
    } else {
      const uint32_t top = 4 + (count - 4) % 4;
      out.push_back(static_cast<uint8_t>(value | (top << 5)));
      out.push_back(static_cast<uint8_t>((count - top) / 4));
    }
    pixels -= n;
  }
}

void PutDifference(std::vector<uint8_t>& out, uint32_t x, uint32_t pixels) {
  const uint32_t d = (x & 0x1F) | ((x >> 1) & 0x7FE0);
  while (pixels > 0) {
    const uint32_t n = std::min<uint32_t>(pixels, 32768);
    const uint32_t count = n - 1;
    const uint32_t word = count ? d | 0x8000 : d;
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word));
    if (count >= 128) {
      out.push_back(static_cast<uint8_t>((count & 127) | 0x80));
      out.push_back(static_cast<uint8_t>(count >> 7));
    } else if (count) {
      out.push_back(static_cast<uint8_t>(count));
    }
    pixels -= n;
  }
}

}  // namespace

std::vector<uint8_t> EncodeBusyAnimation(int width, int height,
                                         const std::vector<std::vector<uint32_t>>& frames) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint32_t count = static_cast<uint32_t>(frames.size());
  std::vector<uint8_t> out(20 + 4 * (size_t{count} + 3), 0);
  ce::put_le32(&out[0], kBusyMagic);
  ce::put_le16(&out[4], 4224);
  ce::put_le16(&out[6], static_cast<uint16_t>(width));
  ce::put_le16(&out[8], static_cast<uint16_t>(height));
  ce::put_le32(&out[16], count);
  if (frames.empty()) return out;
  static constexpr int kShift[4] = {11, 6, 0, 27};
  for (int c = 0; c < 4; ++c) {
    ce::put_le32(&out[20 + 4 * c], static_cast<uint32_t>(out.size()));
    size_t i = 0;
    while (i < n) {
      const uint32_t v = (frames[0][i] >> kShift[c]) & 0x1F;
      size_t j = i + 1;
      while (j < n && ((frames[0][j] >> kShift[c]) & 0x1F) == v) ++j;
      PutRun(out, v, static_cast<uint32_t>(j - i));
      i = j;
    }
  }
  for (uint32_t k = 1; k < count; ++k) {
    ce::put_le32(&out[20 + 4 * (k + 3)], static_cast<uint32_t>(out.size()));
    size_t i = 0;
    auto diff = [&](size_t p) { return (frames[k][p] ^ frames[k - 1][p]) & 0xFFDF; };
    while (i < n) {
      const uint32_t x = diff(i);
      size_t j = i + 1;
      while (j < n && diff(j) == x) ++j;
      PutDifference(out, x, static_cast<uint32_t>(j - i));
      i = j;
    }
  }
  return out;
}

const std::vector<uint8_t>& BusySpinnerData() {
  // Never freed: the indicator's thread may still draw while the process
  // exits (a failed start leaves it running).
  static const std::vector<uint8_t>& data = *new std::vector<uint8_t>([] {
    constexpr int kW = 99, kH = 98, kFrames = 16, kDots = 16;
    const double cx = (kW - 1) / 2.0, cy = (kH - 1) / 2.0;
    std::vector<std::vector<uint32_t>> frames(kFrames, std::vector<uint32_t>(kW * kH, 0));
    // Each dot paints the pixels within 7 of its centre, in dot order, so
    // where two overlap the later one stands.
    for (int d = 0; d < kDots; ++d) {
      const double a = d * 2 * M_PI / kDots;
      const double px = cx + 36 * std::sin(a), py = cy - 36 * std::cos(a);
      const int x0 = std::max(0, static_cast<int>(std::floor(px - 7))),
                x1 = std::min(kW - 1, static_cast<int>(std::ceil(px + 7)));
      const int y0 = std::max(0, static_cast<int>(std::floor(py - 7))),
                y1 = std::min(kH - 1, static_cast<int>(std::ceil(py + 7)));
      for (int f = 0; f < kFrames; ++f) {
        // The bright dot leads; the ones behind it fade.
        const int age = (f - d + kDots) % kDots;
        const uint32_t level = static_cast<uint32_t>(31 - std::min(age, 12) * 2);
        const uint32_t word = (31u << 27) | (level << 11) | (level << 6) | level;
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x) {
            const double dx = x - px, dy = y - py;
            if (dx * dx + dy * dy <= 49) frames[f][y * kW + x] = word;
          }
      }
    }
    return EncodeBusyAnimation(kW, kH, frames);
  }());
  return data;
}
