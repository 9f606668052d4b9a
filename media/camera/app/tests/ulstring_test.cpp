// The settings dialog's strings: shared buffers copied before a write, the
// resource loader's short and growing paths, the source that loads its
// library itself, the checks that report a broken call; the kit label's
// text limit and click notice; the precise clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camapp/camkit.h"
#include "camapp/ulstring.h"
#include "ce/clock.h"
#include "ce/debug.h"
#include "ce/kernel.h"
#include "hostfixture.h"

namespace {

using camapp::UlString;

// The letters run through the alphabet and start again, so a lost or shifted unit changes the text
// and not just its length.
std::u16string Letters(int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s += char16_t(u'a' + i % 26);
  return s;
}

// The check handler is a plain function pointer and can carry no state, so the line numbers are
// collected in a global. Each test that uses it clears it first.
std::vector<int32_t> g_failedChecks;
void RecordCheck(int32_t line) { g_failedChecks.push_back(line); }

TEST(UlStrings, CopiesShareABufferUntilOneIsWritten) {
  UlString a;
  a.Assign(u"");
  EXPECT_TRUE(a.IsSharedEmpty());
  a.Release();  // the shared empty buffer is never counted
  EXPECT_TRUE(a.IsSharedEmpty());
  a.Assign(u"quality");
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_EQ(a.Length(), 7);
  UlString b(a);
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(a.RefCount(), 2);
  // The caller is about to write, so the shared text is first copied into a buffer of b's own with
  // room for 20 units. a then holds the old buffer alone.
  WCHAR* p = b.GetBuffer(20);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, a.c_str());
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_EQ(b.Capacity(), 20);
  EXPECT_EQ(std::u16string(p), u"quality") << "the text kept";
  p[0] = u'Q';
  // -1 takes the length from the terminator; a length of 0 or more, as below, cuts the text there.
  b.ReleaseBuffer(-1);
  EXPECT_EQ(std::u16string(a.c_str()), u"quality");
  EXPECT_EQ(std::u16string(b.c_str()), u"Quality");
  b.ReleaseBuffer(3);
  EXPECT_EQ(std::u16string(b.c_str()), u"Qua");
  // Assign over a shared buffer leaves the other copy alone.
  UlString c(a);
  c.Assign(u"size");
  EXPECT_EQ(std::u16string(a.c_str()), u"quality");
  EXPECT_EQ(a.RefCount(), 1);
  c.Empty();
  EXPECT_TRUE(c.IsSharedEmpty());
  c.Assign(nullptr);
  EXPECT_TRUE(c.IsSharedEmpty());
  UlString d;
  d = a;
  // Assigning a string to itself must not drop the buffer it is about to take: the count stays at
  // 2, one for a and one for d.
  d = d;
  EXPECT_EQ(a.RefCount(), 2);
  d.MakeUnique();
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_EQ(std::u16string(d.c_str()), u"quality");
}

TEST(UlStrings, BrokenCallsAreReportedWithTheirCheck) {
  g_failedChecks.clear();
  camapp::SetUlCheckHandler(&RecordCheck);
  ce::DebugCapture capture;
  UlString s;
  // Three broken calls follow, and each reports the number of its own check: 703 here, 1042 for
  // the negative buffer size and 1073 for the length past the capacity. After each of them the
  // string is still usable.
  s.Alloc(-1);
  EXPECT_TRUE(s.IsSharedEmpty());
  s.Assign(u"abc");
  EXPECT_EQ(s.GetBuffer(-2), s.c_str()) << "a negative size is reported, the buffer kept";
  s.ReleaseBuffer(50);
  EXPECT_EQ(s.Length(), s.Capacity()) << "a length past the capacity is cut to it";
  camapp::SetUlCheckHandler(nullptr);
  EXPECT_EQ(g_failedChecks, (std::vector<int32_t>{703, 1042, 1073}));
  EXPECT_NE(
      capture.text().find(u"Unknown: DEBUGCHK failed in file ..\\Fundamental\\base\\UL_String "
                          u"at line 703 \r\n"),
      std::u16string::npos);
}

// A text the string cannot read is refused with its check before a byte
// of it is read, and the string is left empty; a readable one is taken.
TEST(UlStrings, AnUnreadableTextIsRefusedUnread) {
  g_failedChecks.clear();
  camapp::SetUlCheckHandler(&RecordCheck);
  // The page is reserved but not committed, so reading any byte of it would fault. The pointer is
  // not null, and a null test alone would not catch it.
  void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(page, nullptr);
  UlString s;
  s.Assign(u"before");
  s.Assign(static_cast<const WCHAR*>(page));
  EXPECT_TRUE(s.IsSharedEmpty());
  EXPECT_EQ(g_failedChecks, std::vector<int32_t>{910});
  // One refusal leaves the string working: the next text is taken and no second check is reported.
  s.Assign(u"after");
  EXPECT_EQ(std::u16string(s.c_str()), u"after");
  EXPECT_EQ(g_failedChecks.size(), 1u);
  // MEM_RELEASE requires a size of 0 and frees the whole reservation.
  VirtualFree(page, 0, MEM_RELEASE);
  camapp::SetUlCheckHandler(nullptr);
}

class ResStrings : public camtest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    DefaultLibrary();
  }
};

TEST_F(ResStrings, ShortAndLongTextsLoadWholeAndMissingOnesEmpty) {
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string lib(path, n);
  // Replaces the program's file name with that of the library, keeping the last backslash, so the
  // library is looked for beside the test program.
  lib = lib.substr(0, lib.rfind(u'\\') + 1) + u"Snapres.dll";
  camapp::ResStringSource source;
  UlString s;
  EXPECT_EQ(source.Load(&s, 50010), 0) << "no library, no path";
  // No handle is given, only a path: the source loads the library itself at the first Load and
  // then owns it.
  source.Attach(nullptr, lib.c_str());
  const struct {
    UINT id;
    std::u16string text;
  } cases[] = {
      {50010, u"The card is locked"}, {60254, Letters(254)}, {60255, Letters(255)},
      {60600, Letters(600)},          {59999, u""},
  };
  // LoadStringW cuts a long text without an error, so with a buffer of 256 units a result of 255
  // could be whole or cut. The lengths 254, 255 and 600 lie on both sides of that edge. The
  // missing id comes last, when s still holds 600 letters, and must empty it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(source.Load(&s, c.id), c.text.empty() ? 0 : 1);
    EXPECT_EQ(std::u16string(s.c_str()), c.text);
    EXPECT_EQ(s.Length(), int32_t(c.text.size()));
  }
  EXPECT_TRUE(source.Owned());
  HMODULE loaded = source.GetLibrary();
  ASSERT_NE(loaded, nullptr);
  source.Release();
  EXPECT_FALSE(source.Owned());
  // An attached library stays its owner's.
  HMODULE own = LoadLibraryW(lib.c_str());
  ASSERT_NE(own, nullptr);
  // A handle passed in is only borrowed, so Release may forget it but not free it. The direct
  // LoadStringW below returns the 6 units of "Camera" only if the library is still loaded.
  source.Attach(own, nullptr);
  EXPECT_EQ(source.Load(&s, 3), 1);
  EXPECT_EQ(std::u16string(s.c_str()), u"Camera");
  source.Release();
  EXPECT_EQ(LoadStringW(own, 3, path, MAX_PATH), 6) << "still loaded";
  FreeLibrary(own);
}

TEST_F(ResStrings, ALabelKeepsTwoHundredFiftyFiveUnitsAndTellsOfAClick) {
  // A window procedure cannot be a lambda with captures, and a static local needs none. It
  // outlives the test, so it is cleared in case the test runs again.
  static std::vector<std::pair<UINT, LPARAM>> told;
  told.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == camapp::kCamLabelClicked) told.emplace_back(m, lp);
    return DefWindowProcW(w, m, wp, lp);
  };
  wc.lpszClassName = u"CamLabelParent";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, u"CamLabelParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 100,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  {
    // The labels live in an inner block, so they are destroyed before their parent window.
    camapp::CamLabel a(nullptr), b(nullptr);
    ASSERT_EQ(a.Create(parent, 12, 19, 200, 20, true), 1);
    ASSERT_EQ(b.Create(parent, 12, 40, 200, 20, true), 1) << "the class registered again";
    const std::u16string text = Letters(300);
    a.SetText(text.c_str());
    EXPECT_EQ(std::u16string(a.Text()), text.substr(0, 255));
    a.SetText(nullptr);
    EXPECT_EQ(std::u16string(a.Text()), u"");
    // Releasing the button is enough for a click. No message loop runs here, so the notice must
    // reach the parent before SendMessageW returns. Its lParam is the label's address, which lets
    // a parent with several labels tell them apart.
    SendMessageW(b.Window(), WM_LBUTTONUP, 0, 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].second, reinterpret_cast<LPARAM>(&b));
  }
  DestroyWindow(parent);
}

TEST(PreciseClock, CountsTenthsOfMilliseconds) {
  ce::VirtualClockScope clock(1000);
  const uint32_t a = camapp::PreciseTicks();
  ce::virtual_clock_advance(250);
  // 250 ms are 2500 ticks of a tenth. The unsigned difference stays right even if the counter
  // wraps between the two readings.
  EXPECT_EQ(camapp::PreciseTicks() - a, 2500u);
}

}  // namespace
