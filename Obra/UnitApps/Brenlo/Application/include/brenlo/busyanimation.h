// The busy animation: frames of 32-bit pixels (alpha in bits 27-31, three
// 5-bit channels in bits 11-15, 6-10 and 0-4) kept in a compact block:
// frame 0 as four run-length coded channel streams, each later frame as
// runs of XOR differences against the frame before. BusyAnimation decodes
// the block frame after frame into one reusable buffer, in a loop.
//
// Block (little-endian): 0 magic 0x01524556; 4 u16 (not read); 6 u16
// width; 8 u16 height; 10 u16, 12 u32 (not read); 16 u32 frame count N;
// 20 N + 3 u32 stream offsets (0-3 the channels of frame 0, k + 3 the
// differences of frame k).
//
// Every run is checked against the block and the frame: a stream that
// ends early or points outside the block leaves the rest of the frame as
// it stands, and no run writes past the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kBusyMagic = 0x01524556;
// Frames above this many pixels are refused (the screen has 76,800).
constexpr size_t kBusyMaxPixels = size_t{1} << 20;

// The frame buffer's header: the block's bytes 4 to 15, then where the
// pixels are (null in a copy handed out by Header).
struct BusyFrameHeader {
  uint32_t words[3];
  const uint32_t* pixels;
  int Width() const { return static_cast<int>(words[0] >> 16); }
  int Height() const { return static_cast<int>(words[1] & 0xFFFF); }
};

class BusyAnimation {
 public:
  // False (failed, no buffer) for no data, fewer than 20 bytes, another
  // magic, or a frame of no pixels or above kBusyMaxPixels.
  bool Open(const uint8_t* data, size_t length);
  void Header(BusyFrameHeader* out) const;
  // Decodes the next frame into the buffer; null when failed.
  const uint32_t* NextFrame();
  // A copy of the header and every pixel of the next frame; empty when
  // failed. The copy's header locates its own pixels.
  struct Copy {
    BusyFrameHeader header;
    std::vector<uint32_t> pixels;
  };
  bool CopyNextFrame(Copy* out);
  void Close();
  void Restart() { m_next = 0; }
  uint32_t NextFrameIndex() const { return m_next; }
  bool Failed() const { return m_failed; }
  size_t PixelCount() const { return m_pixels.size(); }

 private:
  uint32_t Offset(uint32_t entry) const;
  void DecodeFirst();
  void DecodeDifference(uint32_t frame);

  const uint8_t* m_data = nullptr;
  size_t m_length = 0;
  uint32_t m_frames = 0;
  uint32_t m_next = 0;
  BusyFrameHeader m_header{};
  std::vector<uint32_t> m_pixels;
  bool m_failed = true;
};

// Writes frames (each width x height pixels, alpha the same in every
// frame) as an animation block.
std::vector<uint8_t> EncodeBusyAnimation(int width, int height,
                                         const std::vector<std::vector<uint32_t>>& frames);
// The program's spinner: 99 x 98 pixels, 16 frames, a ring of dots whose
// bright dot goes round once per loop.
const std::vector<uint8_t>& BusySpinnerData();
