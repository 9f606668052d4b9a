// Requests a hostile PC could send, answered in one process: calls that
// must not reach past the platform's exports, answers too long for the
// reply, and container tables whose count outruns their file.
#include <ce/bytes.h>
#include <ce/utf.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "devroot.h"
#include "server.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Invoke(const std::u16string& library, const std::u16string& function, const Bytes& input) {
  Bytes b;
  auto text = [&](const std::u16string& s) {
    for (char16_t c : s) b.insert(b.end(), {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8)});
    b.insert(b.end(), {0, 0});
  };
  text(library);
  text(function);
  BYTE n[4];
  ce::put_le32(n, static_cast<DWORD>(input.size()));
  b.insert(b.end(), n, n + 4);
  b.insert(b.end(), input.begin(), input.end());
  return b;
}

struct Answer {
  DWORD result, error, size;
};

Answer Call(ovnCRemoteServer& server, const Bytes& request) {
  ovnCBuffer reply(farhand::kAreaSize);
  EXPECT_TRUE(
      server.ProcessMessage(1, 49, request.data(), static_cast<DWORD>(request.size()), reply));
  EXPECT_GE(reply.GetLength(), 12u);
  const BYTE* p = reply.GetData();
  Answer a{ce::get_le32(p), ce::get_le32(p + 4), ce::get_le32(p + 8)};
  EXPECT_EQ(reply.GetLength(), 12u + a.size);
  return a;
}

Bytes Le32(DWORD v) {
  Bytes b(4);
  ce::put_le32(b.data(), v);
  return b;
}

// The platform alias once opened the running program: the PC could call
// getpid, exit or any other function of the device process by name.
TEST(HostileRequestTest, ThePlatformAliasAnswersOnlyThePlatformsExports) {
  auto root = farhandtest::FreshRoot("hostile_");
  ce::set_device_root(root.string());
  ovnCRemoteServer server;
  for (const char16_t* library : {u"coredll.dll", u"COREDLL", u"kernel32.dll"}) {
    // Not exit: on a process that still answered it, the run would end "passed".
    for (const char16_t* function : {u"getpid", u"malloc", u"system", u"abort"}) {
      SCOPED_TRACE(ce::to_utf8(std::u16string(library) + u"!" + function));
      const Answer a = Call(server, Invoke(library, function, {}));
      EXPECT_EQ(0x80004005u, a.result);
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), a.error);
      EXPECT_EQ(0u, a.size);
    }
  }
  // A function of the platform's own table still runs.
  const DWORD before = GetTickCount();
  const Answer ticks = Call(server, Invoke(u"coredll.dll", u"GetTickCount", {}));
  EXPECT_GE(ticks.result, before);
  EXPECT_EQ(0u, ticks.size);
  std::filesystem::remove_all(root);
}

// Answers longer than the reply were dropped while the call reported success.
TEST(HostileRequestTest, AnAnswerLongerThanTheReplyIsAFailureThePcSees) {
  auto root = farhandtest::FreshRoot("hostile_");
  ce::set_device_root(root.string());
  ovnCRemoteServer server;
  const DWORD most = farhand::kAreaSize - 12;
  struct Case {
    DWORD asked, result, error, size;
  } cases[] = {
      {16, 0, 0, 16},
      {most, 0, 0, most},
      {most + 1, 0x80004005u, ERROR_INSUFFICIENT_BUFFER, 0},
      {4u << 20, 0x80004005u, ERROR_INSUFFICIENT_BUFFER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const Answer a = Call(server, Invoke(u"BigReply.dll", u"Answer", Le32(c.asked)));
    EXPECT_EQ(c.result, a.result);
    EXPECT_EQ(c.error, a.error);
    EXPECT_EQ(c.size, a.size);
  }
  std::filesystem::remove_all(root);
}

int64_t PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The reader zero-filled count x 24 bytes before reading the table, so an
// 8-byte file could take up to 4 GB.
TEST(HostileRequestTest, AContainerCountBeyondItsFileTakesNoMemory) {
  auto root = farhandtest::FreshRoot("hostile_");
  struct Case {
    const char* what;
    DWORD count;
    size_t tableBytes;
  } cases[] = {
      {"512 MB of entries in an 8-byte file", 0x01555555u, 0},
      {"one entry short", 3, 48},
      {"count that wraps 32 bits", 0x0AAAAAABu, 0},
  };
  const int64_t before = PeakKilobytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool little : {true, false}) {
      std::string bytes(8 + c.tableBytes, '\0');
      auto* p = reinterpret_cast<BYTE*>(bytes.data());
      little ? ce::put_le32(p, c.count) : ce::put_be32(p, c.count);
      farhandtest::WriteFile(root / "c.pak", bytes);
      EXPECT_FALSE(farhand::ovnCContainer((root / "c.pak").string(), little).IsValid());
    }
  }
  EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << "kilobytes taken for tables never read";
  std::filesystem::remove_all(root);
}

}  // namespace
