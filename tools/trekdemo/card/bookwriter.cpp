// Writes an audiobook of the decoder library's container from WAV files of
// 16-bit mono PCM, one a section, all at one rate:
//   democard_book OUT.aa TITLE AUTHOR NARRATOR SECTION.wav...
// The build makes the demo card's audiobook with it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "areadylb/areadylb.h"
#include "ce/bytes.h"

namespace {

// Gathers the PCM of the WAV files named on the command line into one payload and writes it behind
// a header, a table of section offsets and a text block. ReadWav checks and unpacks one file at a
// time, and main appends its bytes in argument order, which becomes the section order. The whole
// book is built in memory and the output opened last, so a bad input ends the run before an
// existing OUT is truncated.
void Le32(std::vector<uint8_t>& o, uint32_t v) { ce::append_le32(o, v); }
uint32_t Get32(const uint8_t* p) { return ce::get_le32(p); }
uint16_t Get16(const uint8_t* p) { return ce::get_le16(p); }

// The PCM bytes and rate of a WAV file of 16-bit mono PCM; false with the
// reason in `error` for anything else.
bool ReadWav(const std::string& path, std::vector<uint8_t>* pcm, uint32_t* rate,
             std::string* error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty and is refused here too.
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    *error = path + ": not a WAV file";
    return false;
  }
  bool format = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = Get32(&b[at + 4]);
    const uint8_t* body = &b[at + 8];
    // The loop condition keeps at + 8 within the file, so this subtraction cannot wrap.
    if (size > b.size() - at - 8) {
      *error = path + ": a chunk runs past the file";
      return false;
    }
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16) {
      if (Get16(body) != 1 || Get16(body + 2) != 1 || Get16(body + 14) != 16) {
        *error = path + ": not 16-bit mono PCM";
        return false;
      }
      *rate = Get32(body + 4);
      format = true;
    } else if (std::memcmp(&b[at], "data", 4) == 0 && format) {
      // Drops an odd last byte (7 becomes 6), so the next section still starts on a whole sample.
      pcm->assign(body, body + (size & ~1u));
      return true;
    }
    // Chunks are padded to even length: a 5-byte chunk at 12 puts the next at 12 + 8 + 5 + 1 = 26.
    at += 8 + size + (size & 1);
  }
  *error = path + ": no format or data chunk";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s OUT.aa TITLE AUTHOR NARRATOR SECTION.wav...\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> payload;
  std::vector<uint32_t> sections;
  uint32_t rate = 0;
  for (int i = 5; i < argc; ++i) {
    std::vector<uint8_t> pcm;
    uint32_t r = 0;
    std::string error;
    if (!ReadWav(argv[i], &pcm, &r, &error)) {
      std::fprintf(stderr, "democard_book: %s\n", error.c_str());
      return 1;
    }
    if (rate != 0 && r != rate) {
      std::fprintf(stderr, "democard_book: %s is at %u Hz, the book at %u Hz\n", argv[i], r, rate);
      return 1;
    }
    rate = r;
    // Taken before the append and counted from the payload's start: after a first section of 1000
    // bytes, the second gets 1000.
    sections.push_back(uint32_t(payload.size()));
    payload.insert(payload.end(), pcm.begin(), pcm.end());
  }
  // The text block: title, author, narrator and rights, each ended by a zero.
  std::vector<uint8_t> text;
  for (const std::string& t : {std::string(argv[2]), std::string(argv[3]), std::string(argv[4]),
                               std::string("(c) the demo card")})
    text.insert(text.end(), t.c_str(), t.c_str() + t.size() + 1);
  const uint32_t sectionAt = kBookHeaderBytes;
  // With two sections and 24 bytes of text, the text starts 8 bytes after sectionAt and the
  // payload 32 after it.
  const uint32_t textAt = sectionAt + uint32_t(sections.size() * 4);
  const uint32_t payloadAt = textAt + uint32_t(text.size());
  const uint32_t samples = uint32_t(payload.size() / 2);
  std::vector<uint8_t> o;
  // Sixteen 32-bit words, 64 bytes in all; sectionAt is right only while kBookHeaderBytes equals
  // that.
  Le32(o, kBookMagic), Le32(o, 1), Le32(o, kBookHeaderBytes), Le32(o, kBookFormatPcm);
  // Milliseconds need the 64-bit product: samples * 1000 passes 32 bits after about 195 s at 22050
  // Hz.
  Le32(o, rate), Le32(o, rate * 16), Le32(o, uint32_t(uint64_t(samples) * 1000 / rate));
  Le32(o, uint32_t(sections.size())), Le32(o, sectionAt), Le32(o, textAt), Le32(o, 0);
  Le32(o, payloadAt), Le32(o, uint32_t(payload.size())), Le32(o, textAt);
  Le32(o, uint32_t(text.size())), Le32(o, 0);
  for (uint32_t s : sections) Le32(o, s);
  o.insert(o.end(), text.begin(), text.end());
  o.insert(o.end(), payload.begin(), payload.end());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(o.data()), std::streamsize(o.size()));
  if (!out) {
    std::fprintf(stderr, "democard_book: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
