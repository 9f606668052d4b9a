// Reply readers at their limits: an item or array that ends exactly where
// the reply (or its fixed part) ends is read; one byte or one entry more is
// refused and moves nothing.
#include <ce/bytes.h>
#include <gtest/gtest.h>
#include <link/udaargs.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

TEST(UdaReplyBounds, ItemsEndingAtTheReplysEnd) {
  // A padded item of 2, then a last item of 3 without its padding.
  const Bytes reply = {2, 0, 0, 0, 'x', 'y', 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
  DWORD pos = 0, len = 0;
  const BYTE* item = nullptr;
  ASSERT_TRUE(linkwire::uda::NextItem(reply.data(), 15, pos, item, len));
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(item, reply.data() + 4);
  EXPECT_EQ(pos, 8u);
  ASSERT_TRUE(linkwire::uda::NextItem(reply.data(), 15, pos, item, len)) << "exactly to the end";
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(item[2], 'c');
  EXPECT_EQ(pos, 15u);
  EXPECT_FALSE(linkwire::uda::NextItem(reply.data(), 15, pos, item, len)) << "nothing left";
  pos = 8;
  EXPECT_FALSE(linkwire::uda::NextItem(reply.data(), 14, pos, item, len)) << "one byte short";
  EXPECT_EQ(pos, 8u);
  EXPECT_EQ(item, nullptr);
}

TEST(UdaReplyBounds, ArraysWhoseLastEntryEndsAtTheReplysEnd) {
  CEPROPVAL v{};
  v.propid = 3u << 16 | CEVT_I4;
  v.val.lVal = -0x12345678;
  WCHAR name[] = u"n";
  CEPROPSPEC prop = {1, 3u << 16 | CEVT_I4, 0, name, 1};
  for (bool specs : {false, true}) {
    SCOPED_TRACE(specs ? "property specs" : "property values");
    ovnCRUdaArgumentList l;
    if (specs)
      l.AddPropSpecs(&prop, 1);
    else
      l.AddPropVals(&v, 1);
    DWORD size = 0;
    std::unique_ptr<BYTE[]> b(l.WriteBlock(size));
    Bytes reply(b.get(), b.get() + size);
    DWORD pos = 0;
    std::vector<CEPROPVAL> vals;
    std::vector<CEPROPSPEC> descs;
    auto read = [&] {
      return specs ? linkwire::uda::ReadPropSpecs(reply.data(), size, pos, descs)
                   : linkwire::uda::ReadPropVals(reply.data(), size, pos, vals);
    };
    ASSERT_TRUE(read());
    EXPECT_EQ(pos, specs ? 24u : 20u);
    if (specs) {
      ASSERT_EQ(descs.size(), 1u);
      EXPECT_EQ(descs[0].propid, 3u << 16 | CEVT_I4);
    } else {
      ASSERT_EQ(vals.size(), 1u);
      EXPECT_EQ(vals[0].val.lVal, -0x12345678);
    }
    // One entry more than the reply holds.
    ce::put_le32(reply.data(), 2);
    pos = 0;
    EXPECT_FALSE(read());
    EXPECT_EQ(pos, 0u);
  }
}

}  // namespace
