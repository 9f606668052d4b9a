// Device requests in one process: requests of the wrong shape or for
// handles the server never gave out are answered with the defaults and run
// nothing.
#include <ce/bytes.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "server.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes U32s(std::initializer_list<DWORD> values) {
  Bytes b;
  for (DWORD v : values) {
    BYTE q[4];
    ce::put_le32(q, v);
    b.insert(b.end(), q, q + 4);
  }
  return b;
}

Bytes Text(const std::u16string& s, bool terminated = true) {
  Bytes b;
  for (char16_t c : s) b.insert(b.end(), {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8)});
  if (terminated) b.insert(b.end(), {0, 0});
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

TEST(DeviceRequestTest, BadShapesAndForeignHandlesGetTheDefaults) {
  auto root = farhandtest::FreshRoot("handlers_");
  ce::set_device_root(root.string());
  farhandtest::WriteFile(root / "keep.txt", "kept");
  ovnCRemoteServer server;
  struct Case {
    const char* what;
    BYTE type;
    Bytes request;
    Bytes reply;
  } cases[] = {
      {"device time of 4 bytes", 47, U32s({1}), U32s({0, 1901})},
      {"time zone of 171 bytes", 48, Bytes(171, 0), U32s({0, 9})},
      {"copy with an unterminated target", 2,
       Join({Text(u"\\keep.txt"), Text(u"\\x", false), U32s({0})}), U32s({0, 9})},
      {"close of a handle never given", 1, U32s({1234}), U32s({0, 6})},
      {"read of a handle never given", 28, U32s({1234, 10}), U32s({0, 6, 0})},
      {"special folder of 4 bytes", 15, U32s({0x7000}), U32s({0})},
      {"pseudo key, unknown name", 43, Join({U32s({0x88000000u, 0}), Text(u"Other")}),
       U32s({50, 0, 0})},
      {"invoke whose size disagrees", 49,
       Join({Text(u"Fixflash.dll"), Text(u"Run"), U32s({8}), Bytes(4, 0)}),
       U32s({0x80004005u, 9, 0})},
      {"delete outside the root", 6, Text(u"\\..\\keep.txt"), U32s({0, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ovnCBuffer reply(farhand::kAreaSize);
    EXPECT_TRUE(server.ProcessMessage(1, c.type, c.request.data(),
                                      static_cast<DWORD>(c.request.size()), reply));
    EXPECT_EQ(c.reply, Bytes(reply.GetData(), reply.GetData() + reply.GetLength()));
  }
  EXPECT_TRUE(std::filesystem::exists(root / "keep.txt"));
  // Not device requests: left to the storage sessions.
  for (BYTE type : {14, 24, 27, 51}) {
    ovnCBuffer reply(farhand::kAreaSize);
    EXPECT_FALSE(server.ProcessMessage(1, type, nullptr, 0, reply));
    EXPECT_EQ(0u, reply.GetLength());
  }
  std::filesystem::remove_all(root);
}

}  // namespace
