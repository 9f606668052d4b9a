// The storage session dispatcher in one process: request checks, the error
// replies, and the cleanup that closes what the PC left open.
#include <ce/bytes.h>

#include <cstring>
#include <memory>
#include <vector>

#include "devroot.h"
#include "link/udaargs.h"
#include "lodeaccess/uda.h"
#include "server.h"

namespace {

using Bytes = std::vector<BYTE>;

class SessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = farhandtest::FreshRoot("sessions_");
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    farhand::CleanupSessions(reg_);
    std::filesystem::remove_all(root_);
  }
  // The reply's 32-bit items (a null item reads as 0xFFFFFFFF).
  std::vector<DWORD> Call(const Bytes& request) {
    DWORD size = 0;
    BYTE* block = nullptr;
    EXPECT_EQ(S_OK, farhand::DispatchSession(reg_, static_cast<DWORD>(request.size()),
                                             request.data(), &size, &block));
    std::unique_ptr<BYTE[]> hold(block);
    std::vector<DWORD> values;
    DWORD pos = 0;
    const BYTE* p;
    DWORD n;
    while (pos < size && linkwire::uda::NextItem(block, size, pos, p, n))
      values.push_back(p && n >= 4 ? ce::get_le32(p) : p && n == 2 ? ce::get_le16(p) : 0xFFFFFFFFu);
    return values;
  }
  Bytes Build(ovnCRUdaArgumentList& args) {
    DWORD size = 0;
    std::unique_ptr<BYTE[]> block(args.WriteBlock(size));
    return Bytes(block.get(), block.get() + size);
  }

  std::filesystem::path root_;
  ovnSSessionRegistry reg_;
};

TEST_F(SessionsTest, MalformedRequestsGetAnErrorReply) {
  // A text item claiming more bytes than the request holds.
  Bytes request;
  for (DWORD v : {4u, 1u, 200u}) {
    BYTE q[4];
    ce::put_le32(q, v);
    request.insert(request.end(), q, q + 4);
  }
  request.insert(request.end(), {'a', 0, 0, 0});
  EXPECT_EQ((std::vector<DWORD>{ERROR_INVALID_DATA, 0}), Call(request));
  // A property array whose text offset points past the request.
  ovnCRUdaArgumentList args;
  DWORD fn = 12, db = 1, oid = 0;
  WORD count = 1;
  CEPROPVAL v{};
  v.propid = (1u << 16) | CEVT_LPWSTR;
  v.val.lpwstr = const_cast<LPWSTR>(u"x");
  args.AddU32(&fn);
  args.AddU32(&db);
  args.AddU32(&oid);
  args.AddU16(&count);
  args.AddPropVals(&v, 1);
  Bytes bad = Build(args);
  ce::put_le32(bad.data() + bad.size() - 4 - 8, 0x7FFF0000u);  // the entry's text offset
  EXPECT_EQ((std::vector<DWORD>{ERROR_INVALID_DATA, 0}), Call(bad));

  DWORD size = 5;
  BYTE* block = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(E_FAIL, farhand::DispatchSession(reg_, 0, request.data(), &size, &block));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(SessionsTest, FunctionNumbersOutsideTheTable) {
  struct Case {
    DWORD function;
    std::vector<DWORD> reply;
  } cases[] = {{2, {}}, {99, {ERROR_CALL_NOT_IMPLEMENTED, 0}}, {6, {ERROR_INVALID_HANDLE, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    ovnCRUdaArgumentList args;
    DWORD handle = 77;
    args.AddU32(&c.function);
    args.AddU32(&handle);
    EXPECT_EQ(c.reply, Call(Build(args)));
  }
}

TEST_F(SessionsTest, CleanupEndsTheTransactionAndUnmounts) {
  std::filesystem::create_directories(root_ / "vol");
  auto request = [&](auto fill) {
    ovnCRUdaArgumentList args;
    fill(args);
    return Call(Build(args));
  };
  DWORD mount = 1, flags = 4;  // open always
  std::vector<DWORD> r = request([&](ovnCRUdaArgumentList& a) {
    a.AddU32(&mount);
    a.AddText(u"\\vol\\a.vol");
    a.AddNull();
    a.AddU32(&flags);
  });
  ASSERT_EQ(3u, r.size());
  ASSERT_EQ(1u, r[0]);
  // A second volume, and the first once more.
  for (const char16_t* path : {u"\\vol\\b.vol", u"\\vol\\a.vol"}) {
    r = request([&](ovnCRUdaArgumentList& a) {
      a.AddU32(&mount);
      a.AddText(path);
      a.AddNull();
      a.AddU32(&flags);
    });
    ASSERT_EQ(1u, r[0]);
  }
  ASSERT_EQ(2u, reg_.mounts.size());
  EXPECT_EQ(2u, reg_.mounts[0].count);
  CEGUID guid = reg_.mounts[0].guid, second = reg_.mounts[1].guid;
  DWORD create = 5;
  r = request([&](ovnCRUdaArgumentList& a) {
    a.AddU32(&create);
    a.AddGuid(&guid);
  });
  ASSERT_EQ(2u, r.size());
  DWORD session = r[1];
  ASSERT_NE(0xFFFFFFFFu, session);
  DWORD begin = 15;
  LONG level = 1;
  r = request([&](ovnCRUdaArgumentList& a) {
    a.AddU32(&begin);
    a.AddU32(&session);
    a.AddI32(&level);
  });
  ASSERT_EQ(1u, r[1]);
  EXPECT_EQ(session, reg_.transaction);
  // A volume path that would leave the device root is refused.
  r = request([&](ovnCRUdaArgumentList& a) {
    a.AddU32(&mount);
    a.AddText(u"\\..\\..\\etc\\x.vol");
    a.AddNull();
    a.AddU32(&flags);
  });
  EXPECT_EQ(0u, r[0]);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, r[1]);

  farhand::CleanupSessions(reg_);
  EXPECT_TRUE(reg_.mounts.empty());
  EXPECT_EQ(0xFFFFFFFFu, reg_.transaction);
  EXPECT_TRUE(reg_.handles.Items().empty());
  // Neither volume is mounted any more.
  EXPECT_FALSE(UdaFlush(&guid));
  EXPECT_FALSE(UdaFlush(&second));
}

// The volume-opened notice names its volume by the bytes of its id; a new
// volume, still in memory, reaches the disk with it.
TEST_F(SessionsTest, VolumeOpenedNoticeReachesTheNamedVolume) {
  std::filesystem::create_directories(root_ / "vol");
  auto request = [&](auto fill) {
    ovnCRUdaArgumentList args;
    fill(args);
    return Call(Build(args));
  };
  DWORD mount = 1, flags = 4, notify = 38, status = 0;
  std::vector<DWORD> r = request([&](ovnCRUdaArgumentList& a) {
    a.AddU32(&mount);
    a.AddText(u"\\vol\\n.vol");
    a.AddNull();
    a.AddU32(&flags);
  });
  ASSERT_EQ(1u, r[0]);
  ASSERT_EQ(1u, reg_.mounts.size());
  CEGUID guid = reg_.mounts[0].guid;
  const auto file = root_ / "vol" / "n.vol";
  ASSERT_FALSE(std::filesystem::exists(file));
  r = request([&](ovnCRUdaArgumentList& a) {
    a.AddU32(&notify);
    a.AddNull();
    a.AddU32(&status);
  });
  ASSERT_EQ(2u, r.size());
  EXPECT_FALSE(std::filesystem::exists(file)) << "a null item names no volume";
  r = request([&](ovnCRUdaArgumentList& a) {
    a.AddU32(&notify);
    a.AddGuid(&guid);
    a.AddU32(&status);
  });
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ(1u, r[1]);
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
