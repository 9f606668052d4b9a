// In-image path texts: build, split and join, with their buffer limits.
#include <gtest/gtest.h>

#include <string>

#include "kx/imagepath.h"

namespace {

TEST(ImagePath, BuildAndSplitCases) {
  char out[kxInImagePathSize];
  EXPECT_TRUE(ImagePath::Build("\\A\\b.rmp", "rmp.ini", out));
  EXPECT_STREQ(out, "\\\\.\\\\A\\b.rmp|rmp.ini");
  // A null member makes Build fail, yet the prefix, the image and the separator are left in the
  // buffer. This differs from the short buffer below, which is emptied.
  EXPECT_FALSE(ImagePath::Build("\\A\\b.rmp", nullptr, out));
  EXPECT_STREQ(out, "\\\\.\\\\A\\b.rmp|");
  char small[10];
  // The full text needs 14 characters and a NUL, and the buffer has 10. It is emptied rather than
  // cut, so no shortened path can be used by mistake.
  EXPECT_FALSE(ImagePath::Build("\\A\\b.rmp", "x", small, sizeof(small)));
  EXPECT_STREQ(small, "");

  struct Case {
    const char* legend;
    std::string path;
    int32_t result;
    const char* image;
    const char* member;
  } cases[] = {
      {"plain path goes whole to the member part", "\\Maps\\x.ini", ImagePath::kPlain, "",
       "\\Maps\\x.ini"},
      {"in-image path", "\\\\.\\\\A\\b.rmp|x.tlm", ImagePath::kInImage, "\\A\\b.rmp", "x.tlm"},
      {"prefix without separator", "\\\\.\\\\A\\b.rmp", ImagePath::kNoSeparator, "\\A\\b.rmp", ""},
      {"first separator splits", "\\\\.\\img|a|b", ImagePath::kInImage, "img", "a|b"},
      {"image part too long", "\\\\.\\" + std::string(300, 'i') + "|m", ImagePath::kTooLong, "",
       ""},
      {"member part too long", "\\\\.\\i|" + std::string(300, 'm'), ImagePath::kTooLong, "", ""},
      {"plain path too long", std::string(300, 'p'), ImagePath::kTooLong, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The junk shows that SplitEx writes both parts in every case, kTooLong included, where both
    // come back empty.
    char image[kxImagePartSize] = "junk", member[kxMemberPartSize] = "junk";
    EXPECT_EQ(ImagePath::SplitEx(c.path.c_str(), image, sizeof(image), member, sizeof(member)),
              c.result);
    EXPECT_STREQ(image, c.image);
    EXPECT_STREQ(member, c.member);
  }
  // Both outputs may be null when the caller just wants to know whether a path has the in-image
  // form.
  EXPECT_TRUE(ImagePath::Split("\\\\.\\i|m", nullptr, nullptr));
}

// Texts that fill their buffers exactly fit; one character more does not.
TEST(ImagePath, ExactFits) {
  const std::string built = "\\\\.\\\\A\\b.rmp|x";
  // 14 characters plus the NUL make 15 bytes. The '#' filling means that the terminator has to
  // come from Build; with 14 bytes the same text fails.
  std::string out(built.size() + 1, '#');
  EXPECT_TRUE(ImagePath::Build("\\A\\b.rmp", "x", out.data(), static_cast<uint32_t>(out.size())));
  EXPECT_EQ(std::string(out.c_str()), built);
  EXPECT_FALSE(
      ImagePath::Build("\\A\\b.rmp", "x", out.data(), static_cast<uint32_t>(out.size() - 1)));

  char joined[12];
  EXPECT_TRUE(ImagePath::Join("\\Maps", "a.ini", joined, sizeof joined));  // 11 + NUL
  EXPECT_STREQ(joined, "\\Maps\\a.ini");
  // One character more in the name makes 5 + 1 + 6 = 12, which leaves no room for the NUL in 12
  // bytes.
  EXPECT_FALSE(ImagePath::Join("\\Maps", "ab.ini", joined, sizeof joined));

  // Each part is as long as its buffer allows, one byte being kept for the NUL.
  const std::string image(kxImagePartSize - 1, 'i'), member(kxMemberPartSize - 1, 'm');
  char imageOut[kxImagePartSize], memberOut[kxMemberPartSize];
  EXPECT_EQ(ImagePath::SplitEx(("\\\\.\\" + image + "|" + member).c_str(), imageOut,
                               sizeof imageOut, memberOut, sizeof memberOut),
            ImagePath::kInImage);
  EXPECT_EQ(std::string(imageOut), image);
  EXPECT_EQ(std::string(memberOut), member);
  // The image part alone is one character too long here, and the next call does the same to the
  // member part, so each limit is tested by itself.
  EXPECT_EQ(ImagePath::SplitEx(("\\\\.\\" + image + "i|m").c_str(), imageOut, sizeof imageOut,
                               memberOut, sizeof memberOut),
            ImagePath::kTooLong);
  EXPECT_EQ(ImagePath::SplitEx(("\\\\.\\i|" + member + "m").c_str(), imageOut, sizeof imageOut,
                               memberOut, sizeof memberOut),
            ImagePath::kTooLong);
}

TEST(ImagePath, JoinAddsOneSeparator) {
  char out[64];
  struct Case {
    const char* dir;
    const char* name;
    const char* want;
  } cases[] = {
      {"\\Maps", "a.ini", "\\Maps\\a.ini"},
      {"\\Maps\\", "a.ini", "\\Maps\\a.ini"},
      {"\\\\.\\img|", "a.ini", "\\\\.\\img|a.ini"},
      {"", "a.ini", "a.ini"},
  };
  // A folder that ends in a backslash or in '|' gets no further separator, because a member name
  // follows '|' directly. An empty folder adds none either, since that would turn a relative name
  // into an absolute one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_TRUE(ImagePath::Join(c.dir, c.name, out, sizeof(out)));
    EXPECT_STREQ(out, c.want);
  }
  EXPECT_FALSE(ImagePath::Join("\\Maps", std::string(80, 'n').c_str(), out, sizeof(out)));
  // As with Build, a text that does not fit leaves an empty string and not a cut one: 5 + 1 + 80
  // characters do not go into 64 bytes.
  EXPECT_STREQ(out, "");
}

}  // namespace
