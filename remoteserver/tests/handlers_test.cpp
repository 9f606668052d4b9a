// Device requests in one process: requests of the wrong shape or for
// handles the server never gave out are answered with the defaults and run
// nothing.
#include <ce/bytes.h>
#include <ce/clock.h>
#include <ce/sysinfo.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "link/buffer.h"
#include "link/sbin.h"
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

// The password is given per link: with a device password set, a request of
// the next link is refused until that link gives it too, and a wrong one
// takes the permission back. A refused request runs nothing, so a folder
// made shows which requests were served.
TEST(DeviceRequestTest, APasswordGivenHoldsForItsOwnLinkOnly) {
  const std::string was = ce::device_root();
  auto root = farhandtest::FreshRoot("password_");
  ce::set_device_root(root.string());
  ASSERT_TRUE(SetPassword(nullptr, const_cast<LPWSTR>(u"s3cret")));
  ovnCRemoteServer server;
  auto sentence = [&](const std::string& text) {
    ovnCMessage m(ovnCMessage::kValid, ovnCMessage::kNMEA, 255);
    m.Set(text.data(), static_cast<DWORD>(text.size()));
    server.OnReceive(&m);
  };
  auto makeFolder = [&](const std::u16string& name) {
    const Bytes request = Text(u"\\" + name);
    std::vector<unsigned char> frame(farhand::kAreaSize);
    DWORD frameLength = 0;
    const unsigned char type = 3, retry = 1, status = 2;
    const DWORD sender = 7, n = static_cast<DWORD>(request.size());
    EXPECT_NE(nullptr, ovnCSBINMessage::FillSBIN(type, retry, status, sender, request.data(), n,
                                                 frame.data(), farhand::kAreaSize, frameLength));
    ovnCMessage m(ovnCMessage::kValid, ovnCMessage::kBinary, 255);
    m.Set(frame.data(), frameLength);
    server.OnReceive(&m);
  };
  const std::string given = "$POVLN,GET,DEVICE,ATTRIBUTES,7,s3cret\r\n";
  struct Step {
    const char* what;
    bool newLink;          // the link goes and another comes first
    const char* sentence;  // then sent on the link; null: none
    const char16_t* folder;
    bool served;
  } steps[] = {
      {"first link, nothing given", false, nullptr, u"a", false},
      {"first link, password given", false, given.c_str(), u"b", true},
      {"same link again", false, nullptr, u"c", true},
      {"second link, nothing given", true, nullptr, u"d", false},
      {"second link, password given", false, given.c_str(), u"e", true},
      {"second link, a wrong one", false, "$POVLN,GET,DEVICE,ATTRIBUTES,7,wrong\r\n", u"f", false},
      {"second link, the password again", false, given.c_str(), u"g", true},
      {"third link, nothing given", true, nullptr, u"h", false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.newLink) server.OnStateEvent();
    if (s.sentence) sentence(s.sentence);
    makeFolder(s.folder);
    std::string name;
    for (const char16_t* c = s.folder; *c; ++c) name += static_cast<char>(*c);
    EXPECT_EQ(s.served, std::filesystem::is_directory(root / name));
  }
  ce::set_device_root(was);
  std::filesystem::remove_all(root);
}

// Found by a run of 40 links with wrong passwords in 92 ms, each refused
// at once and then the right one served: past the free tries, a wrong
// password makes the next check wait, kept across links, doubling with
// each wrong one checked, and a try before the wait is over is not
// checked at all. The link keeps working: the right password after the
// wait is served, and it starts the count again.
TEST(DeviceRequestTest, WrongPasswordsMakeTheNextCheckWaitAcrossLinks) {
  ce::VirtualClockScope clock(5000);
  const std::string was = ce::device_root();
  auto root = farhandtest::FreshRoot("password_wait_");
  ce::set_device_root(root.string());
  ASSERT_TRUE(SetPassword(nullptr, const_cast<LPWSTR>(u"s3cret")));
  ovnCRemoteServer server;
  auto sentence = [&](const std::string& text) {
    ovnCMessage m(ovnCMessage::kValid, ovnCMessage::kNMEA, 255);
    m.Set(text.data(), static_cast<DWORD>(text.size()));
    server.OnReceive(&m);
  };
  auto served = [&](const std::u16string& name) {
    const Bytes request = Text(u"\\" + name);
    std::vector<unsigned char> frame(farhand::kAreaSize);
    DWORD frameLength = 0;
    const unsigned char type = 3, retry = 1, status = 2;
    const DWORD sender = 7, n = static_cast<DWORD>(request.size());
    EXPECT_NE(nullptr, ovnCSBINMessage::FillSBIN(type, retry, status, sender, request.data(), n,
                                                 frame.data(), farhand::kAreaSize, frameLength));
    ovnCMessage m(ovnCMessage::kValid, ovnCMessage::kBinary, 255);
    m.Set(frame.data(), frameLength);
    server.OnReceive(&m);
    return std::filesystem::is_directory(root / std::string(name.begin(), name.end()));
  };
  const std::string given = "$POVLN,GET,DEVICE,ATTRIBUTES,7,s3cret\r\n";
  auto wrong = [](int i) {
    return "$POVLN,GET,DEVICE,ATTRIBUTES,7,guess" + std::to_string(i) + "\r\n";
  };
  // The free tries, each on a link of its own: the password at once after
  // them is served.
  for (uint32_t i = 0; i + 1 < farhand::kFreePasswordTries; ++i) {
    server.OnStateEvent();
    sentence(wrong(static_cast<int>(i)));
  }
  server.OnStateEvent();
  sentence(given);
  EXPECT_TRUE(served(u"a"));
  // 40 links with wrong passwords at once: the right one on the next link
  // waits for the first wait, counted from the last wrong one checked.
  for (int i = 0; i < 40; ++i) {
    server.OnStateEvent();
    sentence(wrong(i));
  }
  server.OnStateEvent();
  sentence(given);
  EXPECT_FALSE(served(u"b")) << "checked before the wait was over";
  ce::virtual_clock_advance(farhand::kFirstPasswordWaitMs - 1);
  sentence(given);
  EXPECT_FALSE(served(u"c"));
  ce::virtual_clock_advance(1);
  sentence(given);
  EXPECT_TRUE(served(u"d"));
  // Served again the count starts again: a wrong one then the right one.
  sentence(wrong(99));
  EXPECT_FALSE(served(u"e"));
  sentence(given);
  EXPECT_TRUE(served(u"f"));
  ce::set_device_root(was);
  std::filesystem::remove_all(root);
}

// Each wrong password checked after the wait doubles the next wait, up to
// the longest; without a device password wrong texts cost nothing; a
// server made (the device restarted) forgets the wrong ones.
TEST(DeviceRequestTest, TheWaitDoublesWithEachWrongPasswordUpToTheLongest) {
  ce::VirtualClockScope clock(5000);
  const std::string was = ce::device_root();
  auto root = farhandtest::FreshRoot("password_doubling_");
  ce::set_device_root(root.string());
  farhand::ForgetPasswordTries();
  auto ask = [](const std::string& text) {
    const std::string s = "$POVLN,GET,DEVICE,ATTRIBUTES,7," + text + "\r\n";
    bool checked = false, given = false;
    farhand::AnswerSentence(s.data(), static_cast<DWORD>(s.size()), &checked, &given);
    EXPECT_TRUE(checked);
    return given;
  };
  // No password set: wrong texts are no guesses.
  for (int i = 0; i < 30; ++i) ask("nothing");
  ASSERT_TRUE(SetPassword(nullptr, const_cast<LPWSTR>(u"s3cret")));
  EXPECT_TRUE(ask("s3cret"));
  for (uint32_t i = 0; i < farhand::kFreePasswordTries; ++i) EXPECT_FALSE(ask("wrong"));
  uint64_t wait = farhand::kFirstPasswordWaitMs;
  for (int step = 0; step < 9; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(wait, farhand::PasswordWaitMs(farhand::kFreePasswordTries + step));
    ce::virtual_clock_advance(wait - 1);
    EXPECT_FALSE(ask("s3cret")) << "before the wait of " << wait << " ms";
    ce::virtual_clock_advance(1);
    EXPECT_FALSE(ask("wrong"));
    wait = std::min(wait * 2, farhand::kLongestPasswordWaitMs);
  }
  EXPECT_EQ(wait, farhand::kLongestPasswordWaitMs);
  ce::virtual_clock_advance(wait - 1);
  EXPECT_FALSE(ask("s3cret"));
  {
    ovnCRemoteServer restarted;
    EXPECT_TRUE(ask("s3cret"));
  }
  ce::set_device_root(was);
  std::filesystem::remove_all(root);
}

}  // namespace
