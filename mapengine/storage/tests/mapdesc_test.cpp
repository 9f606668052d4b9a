// Map description member of a map image.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ce/debug.h"
#include "ce/files.h"
#include "kx/mapdesc.h"
#include "kxtest/mapfiles.h"

namespace {

using kxtest::Bytes;

// Member text is stored without a NUL, so the reader has to stop at the member's length.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(MapDescription, ParseLineCases) {
  struct Case {
    const char* legend;
    const char* line;
    const char* product;
  } cases[] = {
      {"blanks around '='", "PRODUCT = Map A ", "Map A"},
      {"colon as separator", "PRODUCT:Map A", "Map A"},
      {"value cut at '='", "PRODUCT=A=B", "A"},
      {"no value: ignored", "PRODUCT", ""},
      {"carriage return trimmed", "PRODUCT=X\r", "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case gets a fresh description, because a line that is ignored leaves the earlier value
    // standing. PRODUCT without a value shows this as an empty product.
    MapDescription d;
    d.ParseLine(c.line);
    EXPECT_STREQ(d.GetProduct(), c.product);
  }
  MapDescription d;
  // The value of 200 characters is cut to 180 and still accepted.
  d.ParseLine(("PROVIDER=" + std::string(200, 'p') + "  ").c_str());
  EXPECT_EQ(std::string(d.GetProvider()).size(), 180u);
  // Type names are compared with regard to case: the lower-case spelling leaves the type at 0.
  d.ParseLine("MAP_TYPE=kxdb_base_map");
  EXPECT_EQ(d.GetMapType(), 0);
  d.ParseLine("MAP_TYPE=KXDB_POI_MAP");
  EXPECT_EQ(d.GetMapType(), 3);
  d.ParseLine("FEATURE_SET=MT R x");
  // A second FEATURE_SET line adds its flags to those already set instead of replacing them.
  d.ParseLine("FEATURE_SET=E");
  EXPECT_EQ(d.GetFeatureSet(), 0x1u | 0x4u | 0x80000u);
  d.ParseLine("IS_VSDK_MAP=2");
  EXPECT_TRUE(d.IsVsdkMap());
  // The value is taken as a number: 2 counts as true, while a word has no digits and turns the
  // flag off again.
  d.ParseLine("IS_VSDK_MAP=yes");
  EXPECT_FALSE(d.IsVsdkMap());
  // Three of the four bounds are given; the missing last one reads as 0.
  d.ParseLine("IMAGE_BB=1.5 -2 3");
  EXPECT_DOUBLE_EQ(d.GetBounds()[0], 1.5);
  EXPECT_DOUBLE_EQ(d.GetBounds()[1], -2.0);
  EXPECT_DOUBLE_EQ(d.GetBounds()[3], 0.0);
}

// Gives each test a device root of its own, so the image files of one test are not seen by the
// next.
class MapDescriptionFile : public ::testing::Test {
 protected:
  kxtest::DeviceRoot root;
};

TEST_F(MapDescriptionFile, ReadsTheMemberAndIgnoresOtherSpellings) {
  std::string vsf =
      "IMG_NAME = Map A \r\n\r\nVENDOR_ID=42\r\nMAP_COUNT=3\r\nMAP_TYPE=KXDB_DETAILED_MAP\r\n";
  // The member name must match in case, so cvg_map.VSF is passed over although it comes first. Of
  // the two exact matches the first one counts.
  root.Write("\\Maps\\a.img", kxtest::BuildMapImage({{"other.txt", text("IMG_NAME=wrong")},
                                                     {"cvg_map.VSF", text("IMG_NAME=capitals")},
                                                     {"cvg_map.vsf", text(vsf)},
                                                     {"cvg_map.vsf", text("IMG_NAME=second")}}));
  MapDescription d;
  d.ReadFromImage("\\Maps\\a.img");
  EXPECT_STREQ(d.GetImageName(), "Map A");
  EXPECT_STREQ(d.GetVendorId(), "42");
  EXPECT_EQ(d.GetMapCount(), 3);
  EXPECT_EQ(d.GetMapType(), 2);
  // The capture has to be in place before the failing read, or the message would be missed.
  ce::DebugCapture port;
  d.ReadFromImage("\\Maps\\missing.img");
  // The same object held Map A a moment ago; a failed read clears it, so old values are not
  // mistaken for those of the missing image.
  EXPECT_STREQ(d.GetImageName(), "");
  // A missing image is reported on the engine's debug port, not on stderr.
  EXPECT_NE(port.text().find(u"Cannot open \\Maps\\missing.img"), std::u16string::npos);
}

// A stream already open and moved reads as the file does, and a second
// read of it clears what the first one filled.
TEST_F(MapDescriptionFile, AnOpenStreamReadsAsItsFile) {
  root.Write("\\Maps\\b.img",
             kxtest::BuildMapImage({{"lay_info.ini", text("MAP_NAME=x")},
                                    {"cvg_map.vsf", text("IMG_NAME=Hills\nMAP_COUNT=1\n")}}));
  FILE* f = ce_fopen("\\Maps\\b.img", "rb");
  ASSERT_NE(f, nullptr);
  // Position 30 lies inside the entry table. The directory can be read from there only if
  // ReadFromStream first goes back to the start.
  ASSERT_EQ(std::fseek(f, 30, SEEK_SET), 0);
  MapDescription d;
  d.ParseLine("PRODUCT=stale");
  d.ReadFromStream(f);
  EXPECT_STREQ(d.GetImageName(), "Hills");
  EXPECT_EQ(d.GetMapCount(), 1);
  EXPECT_STREQ(d.GetProduct(), "");
  // ReadFromStream leaves the stream open, so closing it is up to the caller.
  std::fclose(f);
  d.ReadFromStream(nullptr);
  EXPECT_STREQ(d.GetImageName(), "");
}

TEST_F(MapDescriptionFile, HostileDirectoriesLeaveItEmpty) {
  Bytes image = kxtest::BuildMapImage({{"cvg_map.vsf", text("IMG_NAME=x")}});
  struct Case {
    const char* legend;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"member length 0xFFFFFFFF does not wrap", 8 + 20, 0xFFFFFFFFu},
      {"member beyond the end of the file", 8 + 16, 0x7FFFFF00u},
      {"huge entry count", 0, 0x7FFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Bytes b = image;
    // In the image's first entry the start lies at 8 + 16 and the length at 8 + 20. The data
    // starts at 32, so with a length of 0xFFFFFFFF a 32-bit end would wrap to 31 and look as if it
    // lay inside the file.
    kxtest::SetLE32(b, c.at, c.value);
    root.Write("\\bad.img", b);
    MapDescription d;
    d.ReadFromImage("\\bad.img");
    // A wrong count does not make this reader refuse the image, unlike the image handler. It takes
    // the entries as they come and finds the real one before the table runs past the file.
    if (c.at == 0)
      EXPECT_STREQ(d.GetImageName(), "x");  // the real entry is still read
    else
      EXPECT_STREQ(d.GetImageName(), "");
  }
}

TEST_F(MapDescriptionFile, OtherMembersAreReadWithinTheirLimit) {
  root.Write("\\Maps\\w.img", kxtest::BuildMapImage({{"cvg_map.vsf", text("IMG_NAME=x")},
                                                     {"words.txt", text("PREFIX N")},
                                                     {"empty.txt", Bytes()}}));
  struct Case {
    const char* image;
    const char* member;
    uint32_t limit;
    bool found;
    const char* data;
  } cases[] = {{"\\Maps\\w.img", "words.txt", 100, true, "PREFIX N"},
               {"\\Maps\\w.img", "words.txt", 8, true, "PREFIX N"},
               {"\\Maps\\w.img", "words.txt", 7, false, ""},
               {"\\Maps\\w.img", "empty.txt", 7, true, ""},
               {"\\Maps\\w.img", "none.txt", 100, false, ""},
               {"\\Maps\\missing.img", "words.txt", 100, false, ""}};
  for (const Case& c : cases) {
    std::string out = "stale";
    // The limit is inclusive: the 8 bytes of words.txt pass with 8 and are refused with 7, not
    // cut. The return value tells an empty member from a missing one, as the text is empty for
    // both.
    EXPECT_EQ(MapDescription::ReadMember(c.image, c.member, c.limit, &out), c.found)
        << c.member << " " << c.limit;
    EXPECT_EQ(out, c.data) << c.member << " " << c.limit;
  }
  // A member reaching past the end of the file is refused.
  Bytes b = kxtest::BuildMapImage({{"words.txt", text("PREFIX N")}});
  // The limit in the call below is the largest possible, so the refusal has to come from the
  // comparison with the file's size.
  kxtest::SetLE32(b, 8 + 20, 0x7FFFFF00u);
  root.Write("\\bad.img", b);
  std::string out;
  EXPECT_FALSE(MapDescription::ReadMember("\\bad.img", "words.txt", 0xFFFFFFFFu, &out));
}

}  // namespace
