// The engine's packed constant texts: each checked-in block is what the
// packer makes of its texts today (regenerate consttexts.cpp with
// camera-assets when this fails), and each text reads back at its offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camassets/lzwpack.h"
#include "consttexts.h"

namespace camui {
namespace {

// Packs each list of texts anew and checks that the result equals the block linked into the
// engine, then reads each text back through its reference. Texts and references are matched by
// position alone, so the order within a list must agree with both the packed block and the
// accessor list beside it.
TEST(ConstTexts, BlocksMatchThePackerAndReadBackAtTheirOffsets) {
  struct {
    const uint8_t* block;
    std::vector<std::u16string> texts;
    std::vector<ConstStringRef> refs;
  } blocks[] = {
      {kViewTexts,
       {u"The view does not belong to this group", u"View already in a group",
        u"View is not in this group", u"No modal form active"},
       {TextViewNotInGroup(), TextViewAlreadyInGroup(), TextViewNotInThisGroup(),
        TextNoModalForm()}},
      {kResourceTexts,
       {u"The property Resources::Bitmap.Size is READ ONLY.",
        u"The property Resources::Font.Ascent is READ ONLY.",
        u"The property Resources::Font.Descent is READ ONLY.",
        u"The property Resources::Font.ExtLeading is READ ONLY."},
       {TextBitmapSizeReadOnly(), TextFontAscentReadOnly(), TextFontDescentReadOnly(),
        TextFontExtLeadingReadOnly()}},
      {kFormTexts,
       {u"The handler is already attached to a control",
        u"The control does not belong to the form."},
       {TextHandlerAttached(), TextControlNotInForm()}},
      {kEllipsisText, {u"..."}, {TextEllipsis()}},
  };
  for (const auto& b : blocks) {
    // The trace label narrows each UTF-16 unit to a char, which keeps the text readable because
    // the first text of each block is plain ASCII.
    SCOPED_TRACE(std::string(b.texts[0].begin(), b.texts[0].end()));
    std::vector<uint16_t> offsets;
    std::vector<uint8_t> packed = camassets::PackConstTexts(b.texts, &offsets);
    // The sizes must agree before the next line runs, since std::equal reads packed.size() bytes
    // from the checked-in block and would run past the end of a shorter one.
    ASSERT_EQ(ConstBlockBytes(b.block), packed.size());
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), b.block));
    for (size_t i = 0; i < b.texts.size(); ++i) {
      EXPECT_EQ(b.refs[i].offset, offsets[i]);
      EXPECT_EQ(std::u16string(ConstString(b.refs[i])), b.texts[i]);
    }
  }
  // No fixture tears this test down, so it runs the collection itself.
  ReclaimMemory();
}

}  // namespace
}  // namespace camui
