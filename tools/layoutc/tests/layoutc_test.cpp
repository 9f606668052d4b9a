// The layout compiler's refusals: each fault in a layout text is named with
// its file and line, and nothing is written.
#include "layoutc.h"

#include <gtest/gtest.h>

namespace {

// Compiled ahead of the faulty text in each case, so the expected messages rest on these lengths.
// Tag 16 has 20 bytes: a u32 at 18 would need bytes 18 to 21 and is refused. The redefinition case
// also needs tag 16 to be listed here first, with a length other than its 24.
const char kTags[] = "tag 16 20\ntag 3 40\ntag 2 24\n";

TEST(LayoutCompiler, FaultsAreNamedWithFileAndLine) {
  struct {
    const char* legend;
    // Compiled as s.layout, whose lines count from 1 on their own; the tag file before it does not
    // shift them.
    const char* text;
    // Only the start of the message, so an entry may stop early, as the i16 one does at "is past".
    const char* error;
  } cases[] = {
      {"unknown tag", "screen 1\nrecord 99\nend\nend\n",
       "s.layout:2: tag 99 is not in the tag table"},
      {"length against the table", "screen 1\nrecord 16 length 8\nend\nend\n",
       "s.layout:2: tag 16 has a body of 20 bytes, not 8"},
      {"field past the body", "screen 1\nrecord 16\nu32 18 1\nend\nend\n",
       "s.layout:3: u32 at 18 (4 bytes) is past the body of tag 16 (20 bytes)"},
      {"several values past the body", "screen 1\nrecord 16\ni16 16 1 2 3\nend\nend\n",
       "s.layout:3: i16 at 16 (6 bytes) is past"},
      {"value too wide", "screen 1\nrecord 16\nu8 0 256\nend\nend\n",
       "s.layout:3: '256' is outside 0..255"},
      {"negative unsigned", "screen 1\nrecord 16\nu16 0 -1\nend\nend\n",
       "s.layout:3: '-1' is outside 0..65535"},
      {"text without room for its end", "screen 1\nrecord 16\ntext 0 4 \"abcd\"\nend\nend\n",
       "s.layout:3: text of 4 bytes does not fit 4 with its end"},
      {"unterminated text", "screen 1\nrecord 16\ntext 0 8 \"abc\nend\nend\n",
       "s.layout:3: unterminated text"},
      {"no number", "screen 1x\n", "s.layout:1: '1x' is no number"},
      {"field past a data block", "screen 1\nrecord 16\ndata 0 4\nu16 2 1 2\nend\nend\nend\n",
       "s.layout:4: u16 at 2 (4 bytes) is past the data block (4 bytes)"},
      {"data handle past the body", "screen 1\nrecord 16\ndata 18 4\nend\nend\nend\n",
       "s.layout:3: data at 18 (4 bytes) is past the body of tag 16 (20 bytes)"},
      {"rect short of values", "screen 1\nrecord 16\nrect 0 1 2 3\nend\nend\n",
       "s.layout:3: rect needs an offset and L T R B"},
      {"a name the tag does not have", "screen 1\nrecord 16\nid 3\nend\nend\n",
       "s.layout:3: unknown field 'id'"},
      {"same screen twice", "screen 1\nend\nscreen 1\nend\n",
       "s.layout:3: screen 1 is described already at s.layout:1"},
      {"sub-layout nobody describes", "screen 1\nrecord 2\nlayout 16 60\nend\nend\n",
       "s.layout:3: layout names screen 60, which no file describes"},
      {"block left open", "screen 1\nrecord 16\n", "s.layout: a block is not closed"},
      {"end too many", "screen 1\nend\nend\n", "s.layout:3: end without a block"},
      {"record outside a screen", "record 16\n", "s.layout:1: 'record' outside a screen"},
      {"frame inside a nested list", "screen 1\nrecord 3\nlist 0\nframe 0 0 1 1\n",
       "s.layout:4: 'frame' inside a list"},
      {"unknown field", "screen 1\nrecord 16\nfloat 0 1\nend\nend\n",
       "s.layout:3: unknown field 'float'"},
      {"unknown frame item", "screen 1\nframe 0 0 1 1 colour 3\nend\n",
       "s.layout:2: frame has no 'colour'"},
      {"tag redefined", "tag 16 24\n", "s.layout:1: tag 16 listed before with length 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Set afresh for each case, so neither a message nor output from one case can satisfy the
    // next.
    std::string cpp = "untouched", error;
    EXPECT_FALSE(CompileLayouts({{"tags.layout", kTags}, {"s.layout", c.text}}, "F", &cpp, &error));
    // A search from the back that starts at position 0 can match only there, so 0 means the
    // message begins with the expected text; the streamed error shows the whole message on a
    // mismatch.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    // The filled-in word tells output left alone from output cleared, which an empty start could
    // not.
    EXPECT_EQ(cpp, "untouched");
  }
}

TEST(LayoutCompiler, CommentsQuotesAndEscapesAreRead) {
  std::string cpp, error;
  // The C++ literal takes off one level of escaping, so the compiler reads \x41 and \" inside the
  // quotes. The text is 7 bytes in a field of 12, leaving five zeros, of which the search below
  // takes in the first. A failure ends the test here, since the searches need the output.
  ASSERT_TRUE(CompileLayouts({{"tags.layout", kTags},
                              {"s.layout",
                               "# a screen\nscreen -3   # negative ids sort first\n"
                               "record 16\ntext 0 12 \"a # b\\x41\\\"\"\nend\nend\n"}},
                             "Fill", &cpp, &error))
      << error;
  // "a # b" then 'A' and '"': the comment sign inside quotes is text.
  EXPECT_NE(cpp.find("97, 32, 35, 32, 98, 65, 34, 0,"), std::string::npos) << cpp;
  EXPECT_NE(cpp.find("void Fill(LayoutTables* tables)"), std::string::npos);
}

}  // namespace
