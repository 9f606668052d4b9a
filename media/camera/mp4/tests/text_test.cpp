// The timed-text track: entries chosen per sample, the sample bytes with
// their modifier boxes, and the edit list standing for the gaps.
#include <cstring>

#include "boxes.h"
#include "mp4testkit.h"

namespace {

using namespace mp4test;

constexpr uint32_t F(const char (&s)[5]) { return Mp4FourCC(s); }

class Mp4Text : public DeviceRoot {
 protected:
  Mp4Mux* Open() {
    Mp4Mux* m = nullptr;
    EXPECT_EQ(Mp4MuxCreate(u"\\t.3gp", &m), 0);
    Mp4ContainerInfo c{};
    Mp4MuxSetContainerInfo(m, &c);
    Mp4TextInfo t{};
    t.language = 0x15C7;
    t.right = 176;
    t.bottom = 30;
    EXPECT_EQ(Mp4MuxSetTextInfo(m, &t), 0);
    return m;
  }
  static Mp4TextAttributes Plain() {
    Mp4TextAttributes a{};
    a.right = 176;
    a.bottom = 30;
    return a;
  }
  Bytes Close(Mp4Mux* m) {
    EXPECT_EQ(Mp4MuxClose(m), 0);
    return Slurp("t.3gp");
  }
};

struct Timed {
  uint32_t start, duration;
};

std::vector<std::vector<uint32_t>> EditList(const Bytes& f) {
  std::vector<std::vector<uint32_t>> out;
  const Box elst = Find(f, "moov/trak/edts/elst");
  if (!elst.found) return out;
  for (uint32_t i = 0; i < Be32(f, elst.at + 12); ++i)
    out.push_back({Be32(f, elst.at + 16 + 12 * i), Be32(f, elst.at + 20 + 12 * i)});
  return out;
}

TEST_F(Mp4Text, GapsBecomeEmptyEdits) {
  constexpr uint32_t kEmpty = 0xFFFFFFFF;
  struct Case {
    const char* legend;
    std::vector<Timed> samples;
    std::vector<std::vector<uint32_t>> edits;  // {segment duration, media time}
  } cases[] = {
      {"0-1000 and 3000-4000",
       {{0, 1000}, {3000, 1000}},
       {{1000, 0}, {2000, kEmpty}, {1000, 1000}}},
      {"first sample at 500", {{500, 1000}}, {{500, kEmpty}, {1000, 0}}},
      {"two gaps",
       {{0, 100}, {200, 100}, {400, 100}},
       {{100, 0}, {100, kEmpty}, {100, 100}, {100, kEmpty}, {100, 200}}},
      {"no gaps: no edit list", {{0, 500}, {500, 500}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Mp4Mux* m = Open();
    const Mp4TextAttributes a = Plain();
    for (const Timed& t : c.samples)
      ASSERT_EQ(Mp4MuxWriteText(m, u"x", 1, t.start, t.duration, &a), 0);
    const Bytes f = Close(m);
    EXPECT_EQ(EditList(f), c.edits);
    const Box trak = Find(f, "moov/trak");
    const auto kids = Types(Children(f, trak.at + 8, trak.at + trak.size));
    EXPECT_EQ(kids.front(), c.edits.empty() ? "tkhd" : "edts");
    // tkhd and mdhd last to the end of the last sample, gaps included.
    const Timed& last = c.samples.back();
    EXPECT_EQ(Be32(f, Find(f, "moov/trak/mdia/mdhd").at + 24), last.start + last.duration);
  }
}

TEST_F(Mp4Text, OverlappingOrEmptySamplesAreRefused) {
  Mp4Mux* m = Open();
  const Mp4TextAttributes a = Plain();
  ASSERT_EQ(Mp4MuxWriteText(m, u"x", 1, 0, 1000, &a), 0);
  EXPECT_EQ(Mp4MuxWriteText(m, u"y", 1, 999, 10, &a), kMp4BadArg);
  EXPECT_EQ(Mp4MuxWriteText(m, u"y", 1, 1000, 0, &a), kMp4BadArg);
  EXPECT_EQ(Mp4MuxWriteText(m, u"y", 0, 1000, 10, &a), kMp4BadArg);
  EXPECT_EQ(Mp4MuxWriteText(m, u"y", 1, 1000, 10, nullptr), kMp4BadArg);
  Close(m);
}

TEST_F(Mp4Text, EntriesAreSharedUntilTheSetUpChanges) {
  Mp4Mux* m = Open();
  Mp4TextAttributes a = Plain();
  ASSERT_EQ(Mp4MuxWriteText(m, u"a", 1, 0, 100, &a), 0);
  ASSERT_EQ(Mp4MuxWriteText(m, u"b", 1, 100, 100, &a), 0);
  a.background[0] = 0xFF;  // red background from the third sample on
  a.background[3] = 0xFF;
  ASSERT_EQ(Mp4MuxWriteText(m, u"c", 1, 200, 100, &a), 0);
  const Bytes f = Close(m);
  const Box stsd = Find(f, "moov/trak/mdia/minf/stbl/stsd");
  EXPECT_EQ(Be32(f, stsd.at + 12), 2u);
  const Box stsc = Find(f, "moov/trak/mdia/minf/stbl/stsc");
  std::vector<uint32_t> w;
  for (size_t at = stsc.at + 12; at < stsc.at + stsc.size; at += 4) w.push_back(Be32(f, at));
  EXPECT_EQ(w, (std::vector<uint32_t>{2, 1, 1, 1, 3, 1, 2}));
  // The second entry carries the background colour at offset 22.
  const Box second = Find(f, "moov/trak/mdia/minf/stbl/stsd/tx3g[1]");
  EXPECT_EQ(
      ToHex(Bytes(f.begin() + ptrdiff_t(second.at) + 22, f.begin() + ptrdiff_t(second.at) + 26)),
      "FF 00 00 FF");
}

TEST_F(Mp4Text, EntryBytesAndDefaultFont) {
  Mp4Mux* m = Open();
  Mp4TextAttributes a = Plain();
  a.horizontalJustify = 3;  // centred
  a.verticalJustify = 2;    // bottom
  a.scrollIn = 1;
  a.scrollDirection = 3;
  const Mp4TextStyleRun run{0, 4, F("sans"), 1, 18, {0xFF, 0xFF, 0xFF, 0xFF}};
  a.styleCount = 1;
  a.styles = &run;
  ASSERT_EQ(Mp4MuxWriteText(m, u"Hello", 5, 0, 100, &a), 0);
  const Bytes f = Close(m);
  const Bytes e = Find(f, "moov/trak/mdia/minf/stbl/stsd/tx3g").Of(f);
  // 46 bytes, then ftab: Serif first (ID 0), then the style's Sans-Serif (ID 1).
  EXPECT_EQ(ToHex(e),
            "00 00 00 4D 74 78 33 67 00 00 00 00 00 00 00 01 00 00 01 A0 01 FF 00 00 00 00 00 00 "
            "00 00 00 1E 00 B0 00 00 00 00 00 01 01 12 FF FF FF FF 00 00 00 1F 66 74 61 62 00 02 "
            "00 00 05 53 65 72 69 66 00 01 0A 53 61 6E 73 2D 53 65 72 69 66");
  // The only style run is the entry's default: no styl; the box is the
  // entry's: no tbox. The sample is the length and the text alone.
  const Box stco = Find(f, "moov/trak/mdia/minf/stbl/stco");
  const uint32_t at = Be32(f, stco.at + 16);
  EXPECT_EQ(Be32(f, Find(f, "moov/trak/mdia/minf/stbl/stsz").at + 12), 7u);
  EXPECT_EQ(ToHex(Bytes(f.begin() + at, f.begin() + at + 7)), "00 05 48 65 6C 6C 6F");
}

TEST_F(Mp4Text, SampleModifierBoxes) {
  Mp4Mux* m = Open();
  Mp4TextAttributes first = Plain();
  ASSERT_EQ(Mp4MuxWriteText(m, u"ab", 2, 0, 100, &first), 0);
  Mp4TextAttributes a = Plain();
  a.top = 2;  // a box of its own
  const Mp4TextStyleRun runs[2] = {{0, 1, F("mono"), 2, 12, {1, 2, 3, 4}},
                                   {1, 2, F("seri"), 0, 14, {0, 0, 0, 255}}};  // = default
  a.styleCount = 2;
  a.styles = runs;
  const Mp4TextHighlight hl{0, 2, {9, 9, 9, 9}};
  a.highlightCount = 1;
  a.highlights = &hl;
  const Mp4TextBlink blink{1, 2};
  a.blinks = &blink;
  a.blinkCount = 1;
  a.wrap = 1;
  ASSERT_EQ(Mp4MuxWriteText(m, u"\u00e9\u20ac", 2, 100, 100, &a), 0);
  const Bytes f = Close(m);
  const Box stco = Find(f, "moov/trak/mdia/minf/stbl/stco");
  const uint32_t at = Be32(f, stco.at + 20);
  const Box stsz = Find(f, "moov/trak/mdia/minf/stbl/stsz");
  const uint32_t size = Be32(f, stsz.at + 24);
  // Text: é (2 bytes) and € (3 bytes). One counted style run (mono is the
  // third font: ID 1, after Serif at 0).
  EXPECT_EQ(ToHex(Bytes(f.begin() + at, f.begin() + at + size)),
            "00 05 C3 A9 E2 82 AC "
            "00 00 00 16 73 74 79 6C 00 01 00 00 00 01 00 01 02 0C 01 02 03 04 "
            "00 00 00 0C 68 6C 69 74 00 00 00 02 00 00 00 0C 68 63 6C 72 09 09 09 09 "
            "00 00 00 0C 62 6C 6E 6B 00 01 00 02 "
            "00 00 00 10 74 62 6F 78 00 02 00 00 00 1E 00 B0 "
            "00 00 00 09 74 77 72 70 01");
}

// A style run that is empty ends the runs: one written after it would
// sit outside the 'styl' box's count and length, and every box after it
// would be read from the wrong place.
TEST_F(Mp4Text, RunsAfterAnEmptyRunAreNotWritten) {
  Mp4Mux* m = Open();
  const Mp4TextAttributes first = Plain();
  ASSERT_EQ(Mp4MuxWriteText(m, u"ab", 2, 0, 100, &first), 0);
  Mp4TextAttributes a = Plain();
  const Mp4TextStyleRun runs[3] = {{0, 1, F("mono"), 2, 12, {1, 2, 3, 4}},
                                   {1, 1, F("mono"), 2, 12, {1, 2, 3, 4}},
                                   {1, 2, F("mono"), 1, 16, {5, 6, 7, 8}}};
  a.styleCount = 3;
  a.styles = runs;
  a.wrap = 1;
  ASSERT_EQ(Mp4MuxWriteText(m, u"ab", 2, 100, 100, &a), 0);
  const Bytes f = Close(m);
  const uint32_t at = Be32(f, Find(f, "moov/trak/mdia/minf/stbl/stco").at + 20);
  const uint32_t size = Be32(f, Find(f, "moov/trak/mdia/minf/stbl/stsz").at + 24);
  EXPECT_EQ(ToHex(Bytes(f.begin() + at, f.begin() + at + size)),
            "00 02 61 62 "
            "00 00 00 16 73 74 79 6C 00 01 00 00 00 01 00 01 02 0C 01 02 03 04 "
            "00 00 00 09 74 77 72 70 01");
}

// Found while building the writer: a hypertext length above 255 did not
// fit its one-byte field and read past the 256-byte URL.
TEST_F(Mp4Text, HypertextLengthsAreHeldToTheirField) {
  Mp4Mux* m = Open();
  Mp4TextAttributes a = Plain();
  static Mp4TextHypertext link{};
  link.startChar = 0;
  link.endChar = 1;
  link.urlLength = 300;
  std::memset(link.url, 'u', sizeof link.url);
  link.altLength = 1;
  link.alt[0] = 'a';
  a.hypertextCount = 1;
  a.hypertexts = &link;
  ASSERT_EQ(Mp4MuxWriteText(m, u"x", 1, 0, 100, &a), 0);
  const Bytes f = Close(m);
  const uint32_t at = Be32(f, Find(f, "moov/trak/mdia/minf/stbl/stco").at + 16);
  // 3 bytes of text, then href: 255 + 1 + 14 bytes.
  EXPECT_EQ(Be32(f, at + 3), 270u);
  EXPECT_EQ(f[at + 3 + 12], 255);
  EXPECT_EQ(Be32(f, Find(f, "moov/trak/mdia/minf/stbl/stsz").at + 12), 3u + 270);
}

TEST(Mp4TextFonts, FontIndexAddsKnownFontsOnce) {
  mp4::CBoxStream stream;
  mp4::CSampleDescriptionBox d(&stream);
  ASSERT_EQ(d.GrowTextEntries(), 0);
  d.entryCount = 1;
  EXPECT_EQ(d.GetFontIndex(0, F("sans")), 0);
  EXPECT_EQ(d.GetFontIndex(0, F("seri")), 1);
  EXPECT_EQ(d.GetFontIndex(0, F("sans")), 0);
  EXPECT_EQ(d.GetFontIndex(0, F("bold")), 0);  // unknown: nothing added
  ASSERT_EQ(d.text[0].fontCount, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.text[0].fonts[0].name),
                        d.text[0].fonts[0].nameLength),
            "Sans-Serif");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.text[0].fonts[1].name),
                        d.text[0].fonts[1].nameLength),
            "Serif");
  // Entries grow 20 at a time and keep what they held.
  for (uint32_t i = 1; i < 45; ++i) {
    ASSERT_EQ(d.GrowTextEntries(), 0);
    d.entryCount++;
  }
  EXPECT_EQ(d.text[0].fontCount, 2u);
  EXPECT_EQ(d.textCapacity, 60 * sizeof(mp4::TextSampleEntry));
}

}  // namespace
