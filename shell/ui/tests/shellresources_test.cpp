// The shell's fonts in the kit's table: the Greek set carries the Greek
// letters the Latin set lacks, both carry the Latin ones, and the title
// font stands above the small one.
#include "shell/shellresources.h"

#include <gtest/gtest.h>

#include "peg/pegrecords.h"
#include "peg/pegresource.h"

namespace {

TEST(ShellFonts, TheGreekSetAddsTheGreekLettersToEveryShellFont) {
  for (bool greek : {false, true}) {
    SCOPED_TRACE(greek);
    RegisterShellFonts(greek);
    EXPECT_EQ(ShellGreekFontsRegistered(), greek);
    for (uint32_t id : {kShellFontTitle, kShellFontButton, kShellFontLabel, kShellFontSmall}) {
      SCOPED_TRACE(id);
      const PegFont* f = PegGetFont(id);
      ASSERT_NE(f, nullptr);
      EXPECT_NE(PegFontPageFor(f, u'A'), nullptr);
      EXPECT_NE(PegFontPageFor(f, u'\u00E9'), nullptr);           // é
      EXPECT_EQ(PegFontPageFor(f, u'\u03A9') != nullptr, greek);  // Ω
    }
    EXPECT_GT(PegGetFont(kShellFontTitle)->height, PegGetFont(kShellFontSmall)->height);
  }
  PegResetResources();
  EXPECT_EQ(PegGetFont(kShellFontButton), nullptr);
}

}  // namespace
