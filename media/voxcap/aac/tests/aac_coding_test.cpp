// Noiseless coding: the typed codebooks themselves, sign bits, escapes,
// section runs and scale-factor costs; a stream that uses every index of
// every spectrum codebook goes through the outside decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "aaccore.h"
#include "aacrefs.h"
#include "aactables.h"
#include "aactest_support.h"

namespace {

using namespace voxaac;

// Gives both table layouts one face: spectrum code words are 16-bit and scale-factor code words
// 32-bit, so exactly one of code32 and code16 is set and the other is null. The pointers borrow
// the constant tables, and entries bounds the index into them.
struct Book {
  int entries;
  const uint8_t* length;
  const uint32_t* code32;
  const uint16_t* code16;
  uint32_t Code(int i) const { return code32 ? code32[i] : code16[i]; }
};

// Codebook 0 has no code words and is left out, so element b holds spectrum codebook b + 1 and
// element 11 the scale-factor codebook.
std::vector<Book> AllBooks() {
  std::vector<Book> books;
  for (int b = 1; b <= 11; ++b)
    books.push_back(
        {kSpectrumBooks[b].entries, kSpectrumBooks[b].length, nullptr, kSpectrumBooks[b].code});
  books.push_back({121, kScaleFactorLength, kScaleFactorCode, nullptr});
  return books;
}

TEST(AacCoding, EveryCodebookIsAPrefixCode) {
  // Each size is the number of values per position raised to the values per code word: 3^4 = 81,
  // 9^2 = 81, 8^2 = 64, 13^2 = 169 and 17^2 = 289. The last, 121, covers differences from -60 to
  // 60.
  const int sizes[] = {81, 81, 81, 81, 81, 81, 64, 64, 169, 169, 289, 121};
  const std::vector<Book> books = AllBooks();
  for (size_t b = 0; b < books.size(); ++b) {
    SCOPED_TRACE(b < 11 ? "spectrum codebook " + std::to_string(b + 1)
                        : std::string("scale-factor codebook"));
    const Book& book = books[b];
    ASSERT_EQ(book.entries, sizes[b]);
    double kraft = 0;
    for (int i = 0; i < book.entries; ++i) {
      ASSERT_GT(book.length[i], 0);
      // A code word may have no bits above its stated length; the shifted comparison below relies
      // on that.
      ASSERT_LT(book.Code(i), 1u << book.length[i]);
      kraft += std::ldexp(1.0, -book.length[i]);
      for (int j = 0; j < book.entries; ++j) {
        // Shorter words are skipped because the same pair comes up again with i and j exchanged.
        // Equal lengths stay in: the shift is then 0 and the test catches duplicate words.
        if (i == j || book.length[j] < book.length[i]) continue;
        ASSERT_NE(book.Code(j) >> (book.length[j] - book.length[i]), book.Code(i))
            << i << " is a prefix of " << j;
      }
    }
    // Kraft's inequality: the sum of 2^-length over a prefix code cannot exceed 1. Lengths that
    // break it could not belong to a decodable book.
    EXPECT_LE(kraft, 1.0);
  }
}

// A zeroed ChannelCoding with storage for its code words. The pointers in c refer to this object's
// own vectors, so a copy would still write into the original's buffers.
struct Words {
  std::vector<int32_t> code = std::vector<int32_t>(kCodeWordCapacity),
                       length = std::vector<int32_t>(kCodeWordCapacity);
  ChannelCoding c{};
  Words() {
    c.codeWord = code.data();
    c.codeLength = length.data();
  }
};

TEST(AacCoding, UnsignedCodebooksAddOneSignBitPerNonZeroValue) {
  const int32_t values[4] = {1, -1, 0, 1};
  Words one, three;
  HuffmanCodeBand(&one.c, 1, values, 4);
  EXPECT_EQ(one.c.codeWordCount, 1);
  // A signed book puts the signs into the index: 27*1 + 9*(-1) + 3*0 + 1 = 19, and adding 40 = 27
  // + 9 + 3 + 1 moves each value from -1..1 to 0..2, giving 59. One word is therefore enough.
  EXPECT_EQ(one.c.codeWord[0], kSpectrumBooks[1].code[27 + -9 + 0 + 1 + 40]);
  HuffmanCodeBand(&three.c, 3, values, 4);
  ASSERT_EQ(three.c.codeWordCount, 4);
  // An unsigned book indexes by magnitude, 27 + 9 + 0 + 1 = 37, and the signs follow as separate
  // one-bit words.
  EXPECT_EQ(three.c.codeWord[0], kSpectrumBooks[3].code[27 + 9 + 0 + 1]);
  // 1 marks a negative value. The zero in third place has no sign bit, which is why four values
  // give three signs.
  const int32_t signs[3] = {0, 1, 0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(three.c.codeLength[1 + k], 1);
    EXPECT_EQ(three.c.codeWord[1 + k], signs[k]);
  }
  // The last argument is a bit count to which the band's cost is added, here 10 plus the code word
  // and three signs.
  EXPECT_EQ(CountCodebookBits(3, values, 4, 10), 10 + kSpectrumBooks[3].length[37] + 3);
}

// An escape for v is N ones, a zero, then N + 4 bits of v - 2^(N+4), where 2^(N+4) is the largest
// power of two not above v. Its length is 2N + 5: 16 has N = 0 and 5 bits, 32 has N = 1 and 7
// bits, 8191 has N = 8 and 21 bits.
TEST(AacCoding, EscapesOfCodebook11) {
  int32_t length = 0;
  EXPECT_EQ(EscapeCode(16, &length), 0);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(EscapeCode(8191, &length), (255 << 13) + 8191 - 4096);
  EXPECT_EQ(length, 21);
  EXPECT_EQ(EscapeCode(31, &length), 15);  // N = 0: 0 then 1111
  EXPECT_EQ(EscapeCode(32, &length), 0b10 << 5);
  EXPECT_EQ(length, 7);

  // Both magnitudes are 16 or more, so both index digits are 16 and the pair shares the book's
  // last entry, 17*16 + 16 = 288. The real sizes appear only in the escapes, which come after both
  // signs.
  const int32_t values[2] = {16, -8191};
  Words w;
  const int32_t bits = HuffmanCodeBand(&w.c, 11, values, 2);
  ASSERT_EQ(w.c.codeWordCount, 5);  // code word, two signs, two escapes
  EXPECT_EQ(w.c.codeWord[0], kSpectrumBooks[11].code[17 * 16 + 16]);
  EXPECT_EQ(w.c.codeWord[1], 0);
  EXPECT_EQ(w.c.codeWord[2], 1);
  EXPECT_EQ(w.c.codeLength[3], 5);
  EXPECT_EQ(w.c.codeLength[4], 21);
  EXPECT_EQ(bits, kSpectrumBooks[11].length[17 * 16 + 16] + 2 + 5 + 21);
  // Counting without storing must agree with coding, or a codebook choice based on counts would
  // misjudge the frame size.
  EXPECT_EQ(CountCodebookBits(11, values, 2, 0), bits);
}

// Reads the most significant bit of each byte first, the order in which the stream is written. The
// caller keeps count within 8 bits per byte supplied.
std::string Bits(const std::vector<uint8_t>& bytes, int count) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += (bytes[static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1 ? '1' : '0';
  return s;
}

// A section is a 4-bit codebook number and its run length in 3-bit pieces, where a piece of 7
// means that another follows. A run of exactly 7 therefore needs a closing 000, or a decoder would
// take the next field as more length.
TEST(AacCoding, SectionRunsEscapeAtSeven) {
  const struct {
    const char* legend;
    std::vector<int32_t> books;
    const char* bits;
  } cases[] = {
      {"run of 7: 7 then 0",
       {5, 5, 5, 5, 5, 5, 5},
       "0101"
       "111"
       "000"},
      {"run of 8: 7 then 1",
       {5, 5, 5, 5, 5, 5, 5, 5},
       "0101"
       "111"
       "001"},
      {"two sections",
       {1, 1, 0},
       "0001"
       "010"
       "0000"
       "001"},
      {"single band",
       {0},
       "0000"
       "001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ChannelCoding coding{};
    coding.numBands = static_cast<int32_t>(c.books.size());
    for (size_t i = 0; i < c.books.size(); ++i) coding.codebook[i] = c.books[i];
    std::vector<uint8_t> out(16);
    BitSink sink{out.data(), 0, 16};
    const int32_t bits = WriteSectionData(&coding, &sink, true);
    EXPECT_EQ(bits, sink.bits);
    // The counting mode takes no sink, and must return the same total as the writing mode.
    EXPECT_EQ(WriteSectionData(&coding, nullptr, false), bits);
    EXPECT_EQ(Bits(out, bits), c.bits);
  }
}

TEST(AacCoding, ScaleFactorsCodeDifferencesOfCodedBands) {
  ChannelCoding coding{};
  coding.numBands = 4;
  coding.globalGain = 120;
  // Band 1 uses codebook 0, so its 999 must be passed over; a difference against it would fall
  // outside the 121 entries. Band 2 is compared with band 0 instead, and band 3 gives 123 - 120 =
  // 3, index 60 + 3 = 63.
  const int32_t books[4] = {3, 0, 3, 3}, sfs[4] = {120, 999, 120, 123};
  for (int i = 0; i < 4; ++i) coding.codebook[i] = books[i], coding.scaleFactor[i] = sfs[i];
  // A difference of zero sits at index 60 and costs one bit; the two literal ones in the sum below
  // rest on this.
  EXPECT_EQ(kScaleFactorLength[60], 1);
  EXPECT_EQ(kScaleFactorCode[60], 0u);
  std::vector<uint8_t> out(8);
  BitSink sink{out.data(), 0, 8};
  const int32_t bits = WriteScaleFactors(&coding, &sink, true);
  EXPECT_EQ(bits, 1 + 1 + kScaleFactorLength[63]);  // the uncoded band costs nothing
}

TEST(AacCoding, PutBitsOfZeroLengthChangesNothing) {
  std::vector<uint8_t> out = {0xAB, 0xCD};
  BitSink sink{out.data(), 3, 2};
  PutBits(&sink, 0xFF, 0);
  EXPECT_EQ(sink.bits, 3);
  EXPECT_EQ(out[0], 0xAB);
  // The new bits replace the old ones instead of being merged: 0xAB keeps its top 101, and its low
  // 01011 becomes 10101, giving 0xB5.
  PutBits(&sink, 0b10101, 5);  // joins the byte's first three bits
  EXPECT_EQ(out[0], 0xA0 | 0b10101);
  PutBits(&sink, 1, 1);  // enters byte 1 at its first bit: cleared first
  EXPECT_EQ(out[1], 0x80);
}

// One frame per spectrum codebook whose bands run through every index of
// that codebook, as a decoder must read them.
std::vector<uint8_t> EveryIndexStream() {
  std::vector<uint8_t> stream;
  // These buffers serve all eleven frames in turn, which works because each frame is written out
  // before the next codebook starts.
  std::vector<int32_t> words(kCodeWordCapacity), lengths(kCodeWordCapacity);
  for (int book = 1; book <= 11; ++book) {
    AacCoreState core{};
    core.channels = 1;
    core.sampleRate = 44100;
    core.rateIndex = AacRateIndex(44100);
    core.mpegId = 1;
    core.objectType = 2;
    core.outputFormat = 1;
    core.element[0].present = 1;
    ChannelCoding& c = core.coding[0];
    c.windowSequence = kEightShortSequence;
    c.windowGroups = 1;
    c.groupLength[0] = 8;
    c.codeWord = words.data();
    c.codeLength = lengths.data();
    const BandRow* row = AacBandRow(44100);
    c.numBands = c.maxSfb = row->bands;
    // With all eight windows in one group, a band holds its width from each window, hence the
    // factor 8. The first offset is 0 from the zeroed state.
    for (int b = 0; b < row->bands; ++b) c.bandOffset[b + 1] = c.bandOffset[b] + 8 * row->width[b];
    c.globalGain = 100;
    std::vector<int32_t> q(1024, 0);
    const int dim = book <= 4 ? 4 : 2;
    const bool signedBook = book <= 2 || book == 5 || book == 6;
    // The number of values one index digit can take: -1..1 or 0..2, -4..4, 0..7, 0..12 and 0..16
    // for the five ranges of books. Even the longest list, 289 pairs, fills only 578 of the 1024
    // lines.
    const int base = book <= 4 ? 3 : book <= 6 ? 9 : book <= 8 ? 8 : book <= 10 ? 13 : 17;
    for (int index = 0; index < kSpectrumBooks[book].entries; ++index) {
      int rest = index;
      // Digits come out last value first, since the last value is the least significant. For book
      // 1, index 59 splits into 2, 0, 1, 2 and becomes 1, -1, 0, 1 after centring.
      for (int k = dim - 1; k >= 0; --k) {
        int v = rest % base;
        rest /= base;
        if (signedBook)
          v -= base / 2;
        else if (index % 2)
          v = -v;  // signs of unsigned books alternate
        // Adding the index makes the escapes differ from one another in size, from 16 + 16 = 32 up
        // to 16 + 288 = 304.
        if (book == 11 && (v == 16 || v == -16)) v = v > 0 ? 16 + index : -16 - index;  // escapes
        q[static_cast<size_t>(index * dim + k)] = v;
      }
    }
    // The codebook is forced on every band, even those holding only zeros, so the bands form a
    // single section. Scale factors equal to the global gain keep every difference at zero.
    for (int b = 0; b < c.numBands; ++b) {
      c.codebook[b] = book;
      c.scaleFactor[b] = 100;
      HuffmanCodeBand(&c, book, q.data() + c.bandOffset[b], c.bandOffset[b + 1] - c.bandOffset[b]);
    }
    std::vector<uint8_t> frame(6144);
    BitSink sink{frame.data(), 0, 6144};
    const int32_t bits = WriteFrame(&core, &sink, 1);
    EXPECT_EQ(core.frameLength, (bits + 7) / 8);
    stream.insert(stream.end(), frame.begin(), frame.begin() + (bits + 7) / 8);
  }
  return stream;
}

TEST(AacCoding, DecodersReadEveryIndexOfEveryCodebook) {
  const std::vector<uint8_t> stream = EveryIndexStream();
  aacref::Pcm pcm;
  int rate = 0, channels = 0;
  ASSERT_TRUE(aacref::FfmpegAacDecode(stream, &pcm, &rate, &channels));
  // One mono frame of 1024 samples per codebook; a frame the decoder dropped would shorten the
  // output.
  EXPECT_EQ(pcm.size(), 11u * 1024u);
  EXPECT_EQ(rate, 44100);
  if (!aactest::HaveTool("faad") || !aactest::HaveTool("ffmpeg"))
    GTEST_SKIP() << "needs faad and ffmpeg";
  const std::string folder = aactest::FreshFolder();
  aactest::WriteFile(folder + "/books.aac", stream);
  std::string errors;
  EXPECT_EQ(
      aactest::RunCommand(
          "ffmpeg -v error -y -i " + folder + "/books.aac -f s16le " + folder + "/a.raw", &errors),
      0);
  // The exit status alone is not enough, because ffmpeg can report damaged frames and still finish
  // normally. Its error text must be empty too.
  EXPECT_EQ(errors, "");
  EXPECT_EQ(
      aactest::RunCommand("faad -q -o " + folder + "/b.wav " + folder + "/books.aac", &errors), 0);
  EXPECT_EQ(errors, "");
  std::filesystem::remove_all(folder);
}

}  // namespace
