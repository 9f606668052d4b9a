// LZW encoder that mirrors the engine's decoder state: the decoder makes its
// dictionary entry one code later than the encoder, so the code width is the
// width the decoder will read with, tracked from the decoder's own count.
#include <unordered_map>

#include "camassets/lzwpack.h"
#include "ce/bytes.h"

namespace camassets {
namespace {

struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t acc = 0;
  uint32_t held = 0;
  void put(uint32_t code, uint32_t width) {
    acc |= uint64_t(code) << held;
    held += width;
    while (held >= 16) {
      bytes.push_back(uint8_t(acc));
      bytes.push_back(uint8_t(acc >> 8));
      acc >>= 16;
      held -= 16;
    }
  }
  void flush() {
    if (held) put(0, 16 - held);
  }
};

}  // namespace

std::vector<uint8_t> LzwEncode(const uint8_t* data, size_t size) {
  BitWriter out;
  std::unordered_map<uint32_t, uint32_t> dict;  // prefix << 8 | byte -> code
  uint32_t enc_next = 258;
  // The decoder's view: its width and next free code, and whether it has a
  // previous code (no entry is made for the first code after a clear).
  uint32_t width = 9, dec_next = 258;
  bool dec_prev = false;
  auto emit = [&](uint32_t code) {
    out.put(code, width);
    if (code == 256) {
      width = 9;
      dec_next = 258;
      dec_prev = false;
    } else if (code != 257) {
      if (dec_prev) {
        uint32_t assigned = dec_next++;
        if ((assigned == 511 || assigned == 1023 || assigned == 2047) && width < 12) ++width;
      }
      dec_prev = true;
    }
  };
  if (size > 0) {
    uint32_t cur = data[0];
    for (size_t i = 1; i < size; ++i) {
      uint32_t key = (cur << 8) | data[i];
      auto it = dict.find(key);
      if (it != dict.end()) {
        cur = it->second;
        continue;
      }
      emit(cur);
      dict[key] = enc_next++;
      if (enc_next == 4096) {  // the decoder's tables end at 4095
        emit(256);
        dict.clear();
        enc_next = 258;
      }
      cur = data[i];
    }
    emit(cur);
  }
  emit(257);
  out.flush();
  return out.bytes;
}

std::vector<uint8_t> PackConstTexts(const std::vector<std::u16string>& texts,
                                    std::vector<uint16_t>* offsets) {
  std::vector<uint16_t> units;
  if (offsets) offsets->clear();
  for (const auto& t : texts) {
    units.push_back(uint16_t(t.size() + 3));
    units.push_back(0);
    if (offsets) offsets->push_back(uint16_t(units.size()));
    units.insert(units.end(), t.begin(), t.end());
    units.push_back(0);
  }
  units.push_back(0);
  units.push_back(0);
  std::vector<uint8_t> content(units.size() * 2);
  for (size_t i = 0; i < units.size(); ++i) ce::put_le16(&content[i * 2], units[i]);
  std::vector<uint8_t> block(4);
  ce::put_le32(block.data(), uint32_t(content.size()));
  auto stream = LzwEncode(content.data(), content.size());
  block.insert(block.end(), stream.begin(), stream.end());
  return block;
}

}  // namespace camassets
