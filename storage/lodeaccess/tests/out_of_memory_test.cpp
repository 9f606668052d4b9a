// Frame objects that cannot be allocated: the call fails with last error 8
// and leaves nothing open or mounted behind it in the back end.
#include <cstdlib>
#include <functional>
#include <new>

#include <ce/module.h>

#include "extractor.h"
#include "frame.h"
#include "uda_test_util.h"

namespace {

// The nothrow allocation of this size to refuse, counted down from the
// next one of that size; 0 refuses none.
thread_local size_t g_refuseSize = 0;
thread_local int g_refuseAfter = 0;

void Refuse(size_t size, int after = 0) {
  g_refuseSize = size;
  g_refuseAfter = after;
}

}  // namespace

// The provider allocates its frame objects with nothrow new; every other
// allocation of the process is left alone.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_refuseSize != 0 && size == g_refuseSize && g_refuseAfter-- == 0) {
    g_refuseSize = 0;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

using namespace udatest;

namespace {

class OutOfMemoryTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    const char* sys = std::getenv("TREK_SYSTEM_DIR");
    ASSERT_NE(sys, nullptr);
    ce::set_system_dir(std::string(sys) + "/sqlce-standin");
  }
  void TearDown() override {
    Refuse(0);
    VolumeTest::TearDown();
    ce::set_system_dir("");
  }
  // The counters of the stand-in the provider binds here. Loaded by its
  // name, not looked up: contexts keep their engine for the process, so an
  // earlier case may still hold another copy of the same name, which a
  // look-up by name could return.
  template <class R>
  R Standin(const char* name) {
    HMODULE m = LoadLibraryW(u"SQLCESE30.DLL");
    EXPECT_NE(m, nullptr);
    auto fn = m ? reinterpret_cast<R (*)()>(GetProcAddress(m, name)) : nullptr;
    EXPECT_NE(fn, nullptr) << name;
    const R value = fn ? fn() : R{};
    if (m) FreeLibrary(m);
    return value;
  }
  CEGUID MountEngine() { return Mount("engine.sdf", kOpenAlways | UDA_MOUNT_ENGINE); }
};

TEST_F(OutOfMemoryTest, AHandleThatCannotBeMadeClosesTheBackEndsHandle) {
  CEGUID g = MountEngine();
  HANDLE session = Keep(UdaCreateSession(&g));
  ASSERT_NE(session, INVALID_HANDLE_VALUE);
  struct Case {
    const char* call;
    std::function<HANDLE()> run;
    uintptr_t raw;  // the stand-in's handle of that kind
  };
  const Case cases[] = {
      {"UdaCreateSession", [&] { return UdaCreateSession(&g); }, 0x200},
      {"UdaFindFirstDatabase", [&] { return UdaFindFirstDatabase(&g, 0); }, 0x300},
      {"UdaOpenDatabase",
       [&] {
         CEOID oid = 1;
         return UdaOpenDatabase(session, &g, &oid, nullptr, nullptr, 0, nullptr);
       },
       0x400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    HANDLE made = c.run();
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    Close(Keep(made));
    ASSERT_EQ(c.raw, Standin<uintptr_t>("SqlCeStandinLastClosed"));
    // Another kind of handle closed last.
    Close(Keep(c.raw == 0x200 ? UdaFindFirstDatabase(&g, 0) : UdaCreateSession(&g)));
    ASSERT_NE(c.raw, Standin<uintptr_t>("SqlCeStandinLastClosed"));

    Refuse(sizeof(ovnCUdaHandle));
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, c.run());
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
    EXPECT_EQ(c.raw, Standin<uintptr_t>("SqlCeStandinLastClosed"));
  }
}

TEST_F(OutOfMemoryTest, AVolumeThatCannotBeMadeIsUnmountedAgain) {
  // Loads the stand-in, then leaves no volume of its GUID mounted.
  CEGUID first = MountEngine();
  Unmount(first);
  const int unmounts = Standin<int>("SqlCeStandinUnmounts");
  for (bool ex : {true, false}) {
    SCOPED_TRACE(ex ? "UdaMountEx" : "UdaMount");
    CEGUID g{};
    const std::u16string p = Path("engine.sdf");
    Refuse(sizeof(ovnCUdaVolume));
    SetLastError(0);
    const BOOL mounted =
        ex ? UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways | UDA_MOUNT_ENGINE)
           : UdaMount(&g, p.c_str(), nullptr, kOpenAlways | UDA_MOUNT_ENGINE);
    EXPECT_FALSE(mounted);
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, UdaCreateSession(&g));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  }
  EXPECT_EQ(unmounts + 2, Standin<int>("SqlCeStandinUnmounts"));
}

TEST_F(OutOfMemoryTest, AnExtractorWithoutAHandleClosesItsDatabase) {
  ce::set_system_dir("");
  CEGUID g = Mount("user.vol");
  const CEOID db = CreateDb(&g, u"Items", {{u"Num", CEVT_I4}});
  ASSERT_NE(0u, db);
  HANDLE s = Keep(UdaCreateSession(&g));
  DWORD ids[] = {1};
  // The extractor's database handle is made first, its own handle second.
  Refuse(sizeof(ovnCUdaHandle), 1);
  EXPECT_EQ(nullptr, UdaCreateExtractor(s, &g, db, ids, 1, 1));
  Refuse(0);
  // Nothing of it stays open: the database can go at once.
  EXPECT_TRUE(UdaDeleteDatabase(&g, db)) << "last error " << GetLastError();
}

}  // namespace
