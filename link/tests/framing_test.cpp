// The framed protocol's byte pieces: the check sum (worked examples and,
// where python3 is installed, its binascii.crc_hqx), and LZRW1 round trips
// and the expander's bounds.
#include <gtest/gtest.h>
#include <link/framing.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the check sum against fixed values and Python's, and the LZRW1 compressor and expander
// against each other, a hand-built layout and malformed input. Random bytes stand for data that
// must be refused as not shrinking, and repeated text for data that must shrink. Seeds are fixed,
// so each run sees the same input. Hex serves both the failure messages and the arguments given to
// Python.
Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Bytes RepeatedText(size_t n) {
  const std::string text = "The quick brown fox jumps over the lazy dog. ";
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(text[i % text.size()]);
  return b;
}

std::string Hex(const Bytes& b) {
  std::string s;
  // Two digits and the terminating NUL that snprintf writes.
  char h[3];
  for (uint8_t x : b) {
    std::snprintf(h, sizeof h, "%02x", x);
    s += h;
  }
  return s;
}

}  // namespace

TEST(LinkCrc16, WorkedExamples) {
  // The last 16 bits only enter the register and are not reduced. So 00 00 01 leaves 0001, while
  // 01 00 00 moves its one bit out past the top and leaves the polynomial 1021. In 00 02 00 00 the
  // bit sits one place higher, which doubles that to 2042.
  struct Case {
    Bytes in;
    uint16_t crc;
  } cases[] = {
      {{0x00, 0x00, 0x01}, 0x0001},
      {{0x01, 0x00, 0x00}, 0x1021},
      {{}, 0x0000},
      {{0x00, 0x02, 0x00, 0x00}, 0x2042},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.crc, linkwire::Crc16(c.in.data(), c.in.size())) << Hex(c.in);
}

// The check shifts the data through the register, so it equals the usual
// CRC-CCITT (XMODEM form, crc_hqx with 0) of the data without its last two
// bytes once two zero bytes follow the data.
TEST(LinkCrc16, AgreesWithPythonCrcHqx) {
  // popen starts a shell and so succeeds even without python3. Only the echoed word proves that
  // the import worked.
  FILE* probe = ::popen("python3 -c 'import binascii' 2>/dev/null && echo ok", "r");
  char line[16] = {};
  const bool have = probe && std::fgets(line, sizeof line, probe) && std::string(line) == "ok\n";
  if (probe) ::pclose(probe);
  if (!have) GTEST_SKIP() << "python3 (binascii.crc_hqx) is not installed";
  const size_t lengths[] = {1, 7, 256, 3000};
  std::string cmd =
      "python3 -c 'import binascii,sys\nfor h in sys.argv[1:]: "
      "print(binascii.crc_hqx(bytes.fromhex(h), 0))'";
  std::vector<Bytes> inputs;
  for (size_t n : lengths) {
    inputs.push_back(RandomBytes(n, static_cast<unsigned>(n)));
    cmd += " " + Hex(inputs.back());
  }
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(nullptr, p);
  // Python prints one number per argument in argument order, so the results are read back in the
  // order of inputs.
  for (const Bytes& data : inputs) {
    unsigned want = 0;
    ASSERT_EQ(1, std::fscanf(p, "%u", &want));
    Bytes padded = data;
    padded.push_back(0);
    padded.push_back(0);
    EXPECT_EQ(want, linkwire::Crc16(padded.data(), padded.size())) << "length " << data.size();
  }
  ::pclose(p);
}

TEST(LinkLzrw1, RoundTripsAndRefusesWhatDoesNotShrink) {
  Bytes allValues(4096);
  // Since 7 is odd, every 256 steps visit all byte values once. The same 256 bytes then come round
  // 16 times, which is what makes this input shrink.
  for (size_t i = 0; i < allValues.size(); ++i) allValues[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    const char* name;
    Bytes in;
    bool shrinks;
  } cases[] = {
      {"repeated text", RepeatedText(10000), true},
      {"one byte run", Bytes(70000, 'a'), true},
      {"every byte value", allValues, true},
      {"random", RandomBytes(10000, 1), false},
      {"short", Bytes{'a', 'b'}, false},
  };
  for (const auto& c : cases) {
    Bytes packed(c.in.size() + 257);
    size_t n = 0;
    const bool ok =
        linkwire::Lzrw1Compress(c.in.data(), c.in.size(), packed.data(), packed.size(), n);
    ASSERT_EQ(c.shrinks, ok) << c.name;
    if (!ok) continue;
    EXPECT_LT(n, c.in.size()) << c.name;
    // Sized to the exact original length, so the expander has no spare room to rely on.
    Bytes back(c.in.size());
    size_t m = 0;
    ASSERT_TRUE(linkwire::Lzrw1Expand(packed.data(), n, back.data(), back.size(), m)) << c.name;
    EXPECT_EQ(c.in.size(), m) << c.name;
    EXPECT_EQ(c.in, back) << c.name;
  }
}

TEST(LinkLzrw1, LayoutOfAControlWordAndACopyItem) {
  // "abcabcabc": three literals, then one copy of six bytes at offset 3.
  const Bytes in = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'};
  // The control word comes low byte first: 0008 has bit 3 set, so the fourth item is a copy and
  // the three before it are literals. In the copy item 05 03, the low four bits hold the length
  // less one, giving six bytes, and the offset is 3. The copy reads bytes it has itself just
  // written, so it must run forward byte by byte.
  const Bytes packed = {0x08, 0x00, 'a', 'b', 'c', 0x05, 0x03};
  Bytes out(64);
  size_t n = 0;
  ASSERT_TRUE(linkwire::Lzrw1Compress(in.data(), in.size(), out.data(), out.size(), n));
  out.resize(n);
  EXPECT_EQ(packed, out);
  Bytes back(in.size());
  ASSERT_TRUE(linkwire::Lzrw1Expand(packed.data(), packed.size(), back.data(), back.size(), n));
  EXPECT_EQ(in.size(), n);
  EXPECT_EQ(in, back);
}

TEST(LinkLzrw1, ExpansionStaysInsideItsOutput) {
  // The control word's lowest bit belongs to the first item, so 01 opens with a copy and 02 with a
  // literal and then a copy. In the third case the copy asks for 16 bytes after one literal, 17 in
  // all against a capacity of 8.
  struct Case {
    const char* name;
    Bytes in;
    size_t cap;
  } cases[] = {
      {"copy before the start", {0x01, 0x00, 0x05, 0x03}, 64},
      {"offset past what was written", {0x02, 0x00, 'a', 0x05, 0x02}, 64},
      {"copy runs past the capacity", {0x02, 0x00, 'a', 0x0F, 0x01}, 8},
      {"literal past the capacity", {0x00, 0x00, 'a', 'b', 'c'}, 2},
      {"copy item cut short", {0x01, 0x00, 0x05}, 64},
  };
  for (const auto& c : cases) {
    Bytes out(c.cap);
    size_t n = 0;
    EXPECT_FALSE(linkwire::Lzrw1Expand(c.in.data(), c.in.size(), out.data(), out.size(), n))
        << c.name;
  }
}
