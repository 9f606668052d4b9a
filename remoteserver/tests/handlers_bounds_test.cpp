// Device requests whose second path or whose times are where a fault hides:
// a move or copy may not leave the device root on either side, and file
// times go back with each word where it was put.
#include <ce/bytes.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "server.h"

namespace {

using Bytes = std::vector<BYTE>;

void PutU32(Bytes& b, DWORD v) {
  BYTE q[4];
  ce::put_le32(q, v);
  b.insert(b.end(), q, q + 4);
}

void PutText(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) b.insert(b.end(), {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8)});
  b.insert(b.end(), {0, 0});
}

Bytes Ask(ovnCRemoteServer& server, BYTE type, const Bytes& request) {
  ovnCBuffer reply(farhand::kAreaSize);
  EXPECT_TRUE(
      server.ProcessMessage(1, type, request.data(), static_cast<DWORD>(request.size()), reply));
  return Bytes(reply.GetData(), reply.GetData() + reply.GetLength());
}

DWORD Word(const Bytes& reply, size_t i) {
  return reply.size() >= 4 * i + 4 ? ce::get_le32(reply.data() + 4 * i) : 0xDEADBEEFu;
}

TEST(DeviceRequestBounds, MoveAndCopyRefuseATargetOutsideTheRoot) {
  const auto base = farhandtest::FreshRoot("bounds_");
  const auto root = base / "root";
  farhandtest::WriteFile(root / "keep.txt", "kept");
  ce::set_device_root(root.string());
  ovnCRemoteServer server;
  const struct {
    const char* what;
    BYTE type;
    std::u16string from, to;
  } cases[] = {
      {"move out by the target", 23, u"\\keep.txt", u"\\..\\moved.txt"},
      {"move out deeper", 23, u"\\keep.txt", u"\\a\\..\\..\\moved.txt"},
      {"move in from outside", 23, u"\\..\\outside.txt", u"\\in.txt"},
      {"copy out by the target", 2, u"\\keep.txt", u"\\..\\moved.txt"},
      {"copy in from outside", 2, u"\\..\\outside.txt", u"\\in.txt"},
  };
  farhandtest::WriteFile(base / "outside.txt", "out");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes req;
    PutText(req, c.from);
    PutText(req, c.to);
    if (c.type == 2) PutU32(req, 0);
    const Bytes reply = Ask(server, c.type, req);
    EXPECT_EQ(0u, Word(reply, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), Word(reply, 1));
    EXPECT_TRUE(std::filesystem::exists(root / "keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(base / "outside.txt"));
    EXPECT_FALSE(std::filesystem::exists(base / "moved.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "in.txt"));
  }
  // Inside the root on both sides the move is done.
  Bytes req;
  PutText(req, u"\\keep.txt");
  PutText(req, u"\\sub.txt");
  EXPECT_EQ(1u, Word(Ask(server, 23, req), 0));
  EXPECT_TRUE(std::filesystem::exists(root / "sub.txt"));
  std::filesystem::remove_all(base);
}

TEST(DeviceRequestBounds, WriteTimeGoesBackWithBothWords) {
  const auto root = farhandtest::FreshRoot("bounds_");
  farhandtest::WriteFile(root / "t.bin", "x");
  ce::set_device_root(root.string());
  ovnCRemoteServer server;
  Bytes open;
  for (DWORD v : {DWORD{GENERIC_READ | GENERIC_WRITE}, DWORD{0}, DWORD{OPEN_EXISTING}, DWORD{0}})
    PutU32(open, v);
  PutText(open, u"\\t.bin");
  const DWORD h = Word(Ask(server, 4, open), 0);
  ASSERT_NE(h, 0xFFFFFFFFu);
  // 1,700,000,000 s after 1970 as 100 ns ticks since 1601: (1.7e9 +
  // 11,644,473,600) x 10^7 = 133,444,736,000,000,000 = 0x01DA1747'C66D0000.
  Bytes set;
  PutU32(set, h);
  for (int i = 0; i < 2; ++i) {
    PutU32(set, 0);
    PutU32(set, 0);
    PutU32(set, 0);
  }
  PutU32(set, 1);
  PutU32(set, 0xC66D0000u);
  PutU32(set, 0x01DA1747u);
  EXPECT_EQ(1u, Word(Ask(server, 33, set), 0));
  Bytes get;
  PutU32(get, h);
  const Bytes times = Ask(server, 13, get);
  ASSERT_EQ(32u, times.size());
  EXPECT_EQ(1u, Word(times, 0));
  EXPECT_EQ(0xC66D0000u, Word(times, 5)) << "write time, low word";
  EXPECT_EQ(0x01DA1747u, Word(times, 6)) << "write time, high word";
  struct stat st {};
  ASSERT_EQ(0, ::stat((root / "t.bin").c_str(), &st));
  EXPECT_EQ(1700000000, st.st_mtime) << "the file itself carries the time";
  Bytes close;
  PutU32(close, h);
  EXPECT_EQ(1u, Word(Ask(server, 1, close), 0));
  std::filesystem::remove_all(root);
}

}  // namespace
