// Storage-call argument blocks byte for byte, and the reply readers, which
// check every length, count and offset against the reply.
#include <ce/bytes.h>
#include <gtest/gtest.h>
#include <link/udaargs.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes Block(const ovnCRUdaArgumentList& list) {
  DWORD size = 0;
  std::unique_ptr<BYTE[]> b(list.WriteBlock(size));
  return Bytes(b.get(), b.get() + size);
}

}  // namespace

TEST(UdaArguments, DependentDatabaseExample) {
  DWORD session = 25;
  ovnCRUdaArgumentList l;
  l.AddU32(&session);
  l.AddText(u"ab");
  l.AddText(u"c");
  const Bytes expect = {0x04, 0, 0, 0, 0x19, 0, 0,    0, 0x06, 0, 0,    0, 0x61, 0,
                        0x62, 0, 0, 0, 0,    0, 0x04, 0, 0,    0, 0x63, 0, 0,    0};
  EXPECT_EQ(Block(l), expect);
}

TEST(UdaArguments, ScalarsTextsAndNulls) {
  WORD w = 0xBEEF;
  ovnCRUdaArgumentList a;
  a.AddU16(&w);
  EXPECT_EQ(Block(a), (Bytes{2, 0, 0, 0, 0xEF, 0xBE, 0, 0}));

  ovnCRUdaArgumentList empty;
  empty.AddText(u"");
  EXPECT_EQ(Block(empty), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));

  ovnCRUdaArgumentList nulls;
  nulls.AddText(nullptr);
  nulls.AddGuid(nullptr);
  nulls.AddNull();
  EXPECT_EQ(nulls.GetTotalSize(), 4u + 20u + 4u);
  Bytes b = Block(nulls);
  ASSERT_EQ(b.size(), 28u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), Bytes(12, 0));

  HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1234));
  LONG values[2] = {-1, 2};
  ovnCRUdaArgumentList more;
  more.AddHandle(&h);
  more.AddI32(values, 2);
  EXPECT_EQ(Block(more),
            (Bytes{4, 0, 0, 0, 0x34, 0x12, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}));
  CEDBASEINFOEX info{};
  ovnCRUdaArgumentList big;
  big.AddDbInfo(&info);
  EXPECT_EQ(big.GetTotalSize(), 4u + 2460u);
}

TEST(UdaArguments, PropertyValuesPutTheirDataAfterAllFixedParts) {
  DWORD first = 1;
  WCHAR hi[] = u"hi";
  CEPROPVAL v{};
  v.propid = (5u << 16) | CEVT_LPWSTR;
  v.val.lpwstr = hi;
  ovnCRUdaArgumentList l;
  l.AddU32(&first);
  l.AddPropVals(&v, 1);
  Bytes b = Block(l);
  ASSERT_EQ(b.size(), 36u);
  EXPECT_EQ(ce::get_le32(&b[8]), 1u);         // count
  EXPECT_EQ(ce::get_le32(&b[12]), v.propid);  // entry
  EXPECT_EQ(ce::get_le32(&b[12 + 8]), 28u);   // offset from the block start
  EXPECT_EQ(Bytes(b.begin() + 28, b.end()), (Bytes{0x68, 0, 0x69, 0, 0, 0, 0, 0}));

  BYTE blob[5] = {1, 2, 3, 4, 5};
  CEPROPVAL vals[3] = {};
  vals[0].propid = CEVT_BLOB;
  vals[0].val.blob = {5, blob};
  vals[1].propid = CEVT_LPWSTR;
  vals[1].wFlags = CEDB_PROPNOTFOUND;  // no data travels
  vals[2].propid = CEVT_UI4;
  vals[2].val.ulVal = 0xCAFE;
  ovnCRUdaArgumentList m;
  m.AddPropVals(vals, 3);
  Bytes c = Block(m);
  ASSERT_EQ(c.size(), 4u + 48u + 8u);
  EXPECT_EQ(ce::get_le32(&c[4 + 8]), 5u);    // byte count
  EXPECT_EQ(ce::get_le32(&c[4 + 12]), 52u);  // its offset
  EXPECT_EQ(ce::get_le32(&c[20 + 8]), 0u);
  EXPECT_EQ(ce::get_le32(&c[36 + 8]), 0xCAFEu);
  EXPECT_EQ(c[52], 1);
}

TEST(UdaArguments, PropertySpecNamesFollowBackToBack) {
  WCHAR a[] = u"x", bc[] = u"yz";
  CEPROPSPEC s[2] = {};
  s[0] = {1, CEVT_UI4, 0, a, 1};
  s[1] = {1, CEVT_LPWSTR, 0, bc, 2};
  ovnCRUdaArgumentList l;
  l.AddPropSpecs(s, 2);
  EXPECT_EQ(l.GetTotalSize(), 56u);
  Bytes b = Block(l);
  ASSERT_EQ(b.size(), 56u);
  EXPECT_EQ(ce::get_le32(&b[4 + 12]), 44u);
  EXPECT_EQ(ce::get_le32(&b[24 + 12]), 48u);
  EXPECT_EQ(Bytes(b.begin() + 44, b.begin() + 54), (Bytes{'x', 0, 0, 0, 'y', 0, 'z', 0, 0, 0}));
}

TEST(UdaReplies, ItemsAndArraysReadBack) {
  DWORD n = 7;
  WCHAR name[] = u"nm";
  CEPROPSPEC desc = {1, CEVT_LPWSTR, 0, name, 2};
  WCHAR text[] = u"hey";
  CEPROPVAL val{};
  val.propid = CEVT_LPWSTR;
  val.val.lpwstr = text;
  ovnCRUdaArgumentList l;
  l.AddU32(&n);
  l.AddNull();
  l.AddPropVals(&val, 1);
  l.AddPropSpecs(&desc, 1);
  DWORD size = 0;
  std::unique_ptr<BYTE[]> b(l.WriteBlock(size));
  DWORD pos = 0, len = 0;
  const BYTE* item = nullptr;
  ASSERT_TRUE(linkwire::uda::NextItem(b.get(), size, pos, item, len));
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(ce::get_le32(item), 7u);
  ASSERT_TRUE(linkwire::uda::NextItem(b.get(), size, pos, item, len));
  EXPECT_EQ(item, nullptr);
  std::vector<CEPROPVAL> vals;
  ASSERT_TRUE(linkwire::uda::ReadPropVals(b.get(), size, pos, vals));
  ASSERT_EQ(vals.size(), 1u);
  EXPECT_EQ(std::u16string(vals[0].val.lpwstr), u"hey");
  std::vector<CEPROPSPEC> specs;
  ASSERT_TRUE(linkwire::uda::ReadPropSpecs(b.get(), size, pos, specs));
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(std::u16string(specs[0].pwszPropName, 2), u"nm");
}

// The readers once trusted lengths, counts and offsets from the reply.
TEST(UdaReplies, LiesInTheReplyAreRefused) {
  DWORD pos = 0, len = 0;
  const BYTE* item = nullptr;
  Bytes longer = {100, 0, 0, 0, 1, 2};
  EXPECT_FALSE(linkwire::uda::NextItem(longer.data(), 6, pos, item, len));
  EXPECT_EQ(pos, 0u);
  Bytes three = {1, 0, 0};
  EXPECT_FALSE(linkwire::uda::NextItem(three.data(), 3, pos, item, len));

  std::vector<CEPROPVAL> vals;
  Bytes many = {0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0};
  EXPECT_FALSE(linkwire::uda::ReadPropVals(many.data(), 8, pos, vals));
  Bytes offset(20, 0);
  ce::put_le32(offset.data(), 1);
  ce::put_le32(offset.data() + 4, CEVT_LPWSTR);
  ce::put_le32(offset.data() + 12, 400);  // text beyond the reply
  EXPECT_FALSE(linkwire::uda::ReadPropVals(offset.data(), 20, pos, vals));
  ce::put_le32(offset.data() + 12, 18);  // no terminator before the end
  offset[18] = 'a';
  EXPECT_FALSE(linkwire::uda::ReadPropVals(offset.data(), 20, pos, vals));
  ce::put_le32(offset.data() + 4, CEVT_BLOB);
  ce::put_le32(offset.data() + 12, 30);  // byte count 30
  ce::put_le32(offset.data() + 16, 4);
  EXPECT_FALSE(linkwire::uda::ReadPropVals(offset.data(), 20, pos, vals));

  std::vector<CEPROPSPEC> specs;
  Bytes desc(24, 0);
  ce::put_le32(desc.data(), 1);
  ce::put_le32(desc.data() + 16, 20);  // name offset
  ce::put_le32(desc.data() + 20, 3);   // 6 bytes of name from 20: past the end
  EXPECT_FALSE(linkwire::uda::ReadPropSpecs(desc.data(), 24, pos, specs));
  EXPECT_EQ(pos, 0u);
}
