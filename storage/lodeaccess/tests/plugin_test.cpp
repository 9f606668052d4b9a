// Storage plug-ins: activation, routing by name, OID and handle, the
// enumeration order, transactions and queued activation.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "uda_test_util.h"

#include "cetest/ownprocess.h"

using namespace udatest;

namespace {

// A plug-in that serves one database of its own (OID kOid, raw handle Raw()).
template <int N>
struct FakePlugin {
  // Position of the running enumeration: FindFirst sets it to 0 and FindNext counts it up. It is
  // static, so all enumerations of one plug-in share it, while PlugA and PlugB each have their
  // own.
  static inline int next = 0;
  static inline bool refuseBegin = false;
  static inline int frees = 0;
  static inline std::vector<std::u16string> params;
  static inline std::vector<std::u16string> dependents;
  // The template argument keeps the plug-ins apart: PlugA serves OID 0xFFF00001 and PlugB
  // 0xFFF00002.
  static constexpr CEOID kOid = 0xFFF00000u + N;
  // A number dressed as a handle: the plug-in only compares it and never follows it as a pointer.
  static HANDLE Raw() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0xF0000 + N)); }

  static inline bool reentered = false;
  static BOOL Mount(CEGUID*, LPCWSTR, CEVOLUMEOPTIONS*, DWORD) {
    // Plug-ins call back into the API on the same thread under its lock.
    DWORD id = 5;
    // The id starts at 5, so the 0 seen here must have been written by the call.
    reentered = UdaGetProviderID(nullptr, &id) && id == 0;
    return TRUE;
  }
  static BOOL Unmount(CEGUID*) { return TRUE; }
  static BOOL FindFirst(HANDLE, CEGUID*, DWORD) { return next = 0, TRUE; }
  // Yields the one OID on the first call after FindFirst, then 0, which ends the enumeration.
  static CEOID FindNext(HANDLE, CEGUID*) { return next++ == 0 ? kOid : 0; }
  static BOOL Session(HANDLE, CEGUID*) { return TRUE; }
  static BOOL Close(HANDLE h) { return h == Raw(); }
  static BOOL Begin(HANDLE, DWORD) { return !refuseBegin; }
  static BOOL End(HANDLE, DWORD) { return TRUE; }
  static HANDLE Open(HANDLE, CEGUID*, CEOID* oid, LPCWSTR, SORTORDERSPECEX*, DWORD,
                     CENOTIFYREQUEST*) {
    // The name is ignored and every open succeeds, so a name the plug-in does not serve has to be
    // turned down before it gets here.
    if (oid) *oid = kOid;
    return Raw();
  }
  static BOOL OwnsOid(CEOID o) { return o == kOid; }
  static BOOL OwnsHandle(HANDLE h) { return h == Raw(); }
  static DWORD Caps() { return 1; }
  static BOOL Param(CEGUID*, CEOID*, LPCWSTR name, LPCWSTR text) {
    // A null name is recorded as "-" and a null text as nothing, so a call with neither reads
    // "-=".
    params.push_back(std::u16string(name ? name : u"-") + u"=" + (text ? text : u""));
    return TRUE;
  }
  static BOOL Dependent(LPCWSTR name, LPCWSTR parent) {
    dependents.push_back(std::u16string(name) + u"<" + parent);
    return TRUE;
  }
  static BOOL Free(void*) { return ++frees, TRUE; }
  static BOOL Entry(PluggableStorageTable* t) {
    // The cast drops the function's type, so the compiler cannot check that a signature fits its
    // slot; index and function must be kept in step by hand.
    auto set = [t](int i, auto fn) { t->entry[i] = reinterpret_cast<void*>(fn); };
    set(0, &Mount);
    set(1, &Unmount);
    set(3, &FindFirst);
    set(4, &FindNext);
    set(7, &Session);
    set(8, &Close);
    set(9, &Begin);
    set(10, &End);
    set(12, &Open);
    set(22, &OwnsOid);
    set(23, &OwnsHandle);
    set(25, &Caps);
    set(32, &Param);
    set(33, &Dependent);
    set(34, &Free);
    return TRUE;
  }
};
using PlugA = FakePlugin<1>;
using PlugB = FakePlugin<2>;

// Activations hold for the rest of a process: each case runs in a process
// of its own, so neither it nor the cases after it meet another's.
class PluginTest : public VolumeTest {
 protected:
  // The qualified name matters: unqualified, the call would find this method again and recurse.
  void InOwnProcess(const std::function<void()>& body) { cetest::InOwnProcess(body); }
};

TEST_F(PluginTest, PluginsServeTheirDatabasesAfterTheBackEnd) {
  InOwnProcess([&] {
    ASSERT_TRUE(UdaRegisterKnownPlugin(u"PlugA", &PlugA::Entry));
    ASSERT_TRUE(UdaRegisterKnownPlugin(u"PlugB", &PlugB::Entry));
    LPCWSTR p1[] = {u"p1"}, n1[] = {u"Tracks"};
    LPCWSTR p2[] = {u"p2", u"p3"}, n2[] = {u"Tracks", u"Points"};
    LPCWSTR p3[] = {u"q"}, n3[] = {u"Other"};
    // This name was never registered, so activation by it must fail.
    EXPECT_FALSE(UdaActivateStorageEx(nullptr, u"/tmp/libEvil.so", p1, n1, 1));
    ASSERT_TRUE(UdaActivateStorageEx(nullptr, u"PlugA", p1, n1, 1));
    // Names "Tracks" a second time with another text; the parameters checked after the mount show
    // p1 still standing and only "Points" added, with p3.
    ASSERT_TRUE(UdaActivateStorageEx(nullptr, u"PlugA", p2, n2, 2));
    ASSERT_TRUE(UdaActivateStorageEx(nullptr, u"PlugB", p3, n3, 1));
    ASSERT_TRUE(UdaActivateStorageEx(nullptr, u"PlugB", p1, n1, 1));  // A keeps "Tracks"

    // Drops whatever was recorded before the mount, so the comparison sees the mount's own calls
    // alone.
    PlugA::params.clear();
    CEGUID g = Mount("user.vol");
    // One parameter call per served name at mount, the first text kept.
    EXPECT_EQ((std::vector<std::u16string>{u"Tracks=p1", u"Points=p3"}), PlugA::params);
    EXPECT_TRUE(PlugA::reentered);
    CEOID base = CreateDb(&g, u"Base", {{u"A", CEVT_I4}});
    ASSERT_NE(0u, base);

    HANDLE f = UdaFindFirstDatabase(&g, 0);
    std::vector<CEOID> seen;
    while (CEOID o = UdaFindNextDatabase(f, nullptr)) seen.push_back(o);
    UdaCloseHandle(f);
    EXPECT_EQ((std::vector<CEOID>{base, PlugA::kOid, PlugB::kOid}), seen);

    HANDLE s = Keep(UdaCreateSession(&g));
    CEOID oid = 0;
    HANDLE tracks = Keep(UdaOpenDatabase(s, &g, &oid, u"Tracks", nullptr, 0, nullptr));
    ASSERT_NE(tracks, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PlugA::kOid, oid);
    // Cleared because it still holds PlugA's OID from the open before.
    oid = 0;
    HANDLE other = Keep(UdaOpenDatabase(s, &g, &oid, u"Other", nullptr, 0, nullptr));
    HANDLE own = Open(g, s, base);
    // Neither start value is an expected answer, so a call that succeeds without writing its
    // result is noticed.
    DWORD id = 9, caps = 0;
    EXPECT_TRUE(UdaGetProviderID(tracks, &id));
    EXPECT_EQ(1u, id);
    EXPECT_TRUE(UdaGetProviderID(other, &id));
    EXPECT_EQ(2u, id);
    EXPECT_TRUE(UdaGetProviderID(own, &id));
    EXPECT_EQ(0u, id);
    EXPECT_TRUE(UdaGetProviderCaps(tracks, &caps));
    EXPECT_EQ(1u, caps);
    oid = 0;
    // Differs from the served name "Tracks" only in case, so names must match exactly.
    EXPECT_EQ(INVALID_HANDLE_VALUE, UdaOpenDatabase(s, &g, &oid, u"tracks", nullptr, 0, nullptr));

    int block = 0;
    // Provider id 1 leads to PlugA, whose Free only counts; that is why the address of a local can
    // be passed.
    EXPECT_TRUE(UdaFreeRecordMemory(&g, 1, &block));
    EXPECT_EQ(1, PlugA::frees);
    EXPECT_FALSE(UdaFreeRecordMemory(&g, 9, &block));

    PlugB::refuseBegin = true;
    EXPECT_FALSE(UdaBeginTransaction(s, 1));
    PlugB::refuseBegin = false;
    EXPECT_TRUE(UdaBeginTransaction(s, 1));  // the back end was not begun before
    EXPECT_TRUE(UdaEndTransaction(s, TRUE));

    EXPECT_TRUE(UdaSetDependentDatabaseEx(nullptr, u"Points", u"Tracks"));
    EXPECT_EQ(std::vector<std::u16string>{u"Points<Tracks"}, PlugA::dependents);
    EXPECT_FALSE(UdaRemoveChildren(own, 0, u"Nobody", 1));
    EXPECT_TRUE(UdaCloseHandle(tracks));
    // Already closed above, so it must not stay among the handles the fixture holds.
    std::erase(handles_, tracks);
  });
}

TEST_F(PluginTest, AFailedQueuedActivationFailsTheNextMountWith69000) {
  InOwnProcess([&] {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      LPCWSTR params[] = {u"x"}, names[] = {u"Tracks"};
      // The result is not looked at here: no plug-in is registered in this test, and the failure
      // is expected to surface at the mount.
      UdaActivateStorage(nullptr, params, names, 1);
      UdaSetDependentDatabase(u"Points", u"Tracks");
      CEGUID g{};
      std::u16string p = Path("user.vol");
      BOOL ok = UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways);
      // Leaves at once, without running the test framework's exit handlers in the forked copy; the
      // exit code alone carries the verdict, 0 only for a mount refused with the expected error.
      _exit(!ok && GetLastError() == UDA_ERROR_ACTIVATION ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // The exit status means something only after a normal exit, so a child ended by a signal
    // counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  });
}

}  // namespace
