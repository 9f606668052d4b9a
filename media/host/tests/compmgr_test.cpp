// The component manager's tables and the plug-in registry, with a plug-in
// library named in the registry of a device root of the test's own.
#include "media/component.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ce/files.h"
#include "ce/registry.h"

namespace {

namespace fs = std::filesystem;

// Exercises the component manager through its public calls: registration, properties, enumeration,
// and loading classes from a plug-in library on demand. The fixture gives each test a fresh device
// root and manager, and the tests write plug-in subkeys and copy the library into that root as
// needed. Counting factories stand in for real classes, so a test can tell which registration was
// used and how often. The last test runs registrations, lookups, enumerations and a plug-in load
// on several threads and then checks the totals.
constexpr uint32_t kPluginClass = 0x90000001;
constexpr uint32_t kBulkFirst = 0x90001000;

// One counter for each Made<N>. They are atomic because the threaded test creates objects from
// several threads at once.
std::atomic<int32_t> g_made[3];

// A factory that counts its calls and succeeds with a null object. N tells registrations of the
// same class apart.
template <int N>
int32_t Made(SysCompMgr* m, void** out) {
  if (!m || !out) return kSysBadArg;
  g_made[N].fetch_add(1);
  *out = nullptr;
  return kSysOk;
}

// The media application's built-in classes in its order of registration.
struct BuiltIn {
  uint32_t id, main, sub, priority;
} const kBuiltIns[] = {
    {0x94140040, 0, 0, 0},           {0x94140075, 0, 0, 0},         {0x94140201, 0x7000000, 255, 3},
    {0x94140270, 0x7000000, 254, 3}, {0x90840321, 0, 0, 0},         {0x90840320, 0, 0, 0},
    {0x81001001, 0x1000000, 1, 3},   {0x81001102, 0x1000000, 2, 3}, {0x81001004, 0x1000000, 4, 3},
    {0x81002102, 0x2000000, 2, 3},   {0x81001003, 0x1000000, 3, 3}, {0x91040100, 0, 0, 3},
    {0x90840323, 0, 0, 0},           {0x90840322, 0, 0, 0},         {0x94140071, 0, 0, 0},
};

class CompMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run in parallel out of each other's folders. A
    // folder left by an earlier run is removed before use.
    root_ = fs::temp_directory_path() /
            ("media_compmgr_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "Windows");
    fs::create_directories(root_ / "HDD");
    // The root must be in place before a test touches the registry or device files.
    ce::set_device_root(root_.string());
    // The counters are globals and outlive a test, so they start again from zero here.
    for (auto& m : g_made) m.store(0);
    ASSERT_EQ(SysCompMgrCreate(nullptr, &m_), kSysOk);
    // Stores a null pool on purpose; the threaded test reads this property back and expects null.
    SysPool heap = nullptr;
    ASSERT_EQ(SysCompMgrSetProp(m_, kPropMemoryPool, &heap, sizeof heap), kSysOk);
  }
  void TearDown() override {
    SysCompMgrDestroy(m_);
    fs::remove_all(root_);
  }
  void register_built_ins() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    for (const BuiltIn& b : kBuiltIns)
      ASSERT_EQ(SysCompMgrRegister(m_, b.id, b.main, b.sub, b.priority, Made<0>), kSysOk);
  }
  // A plug-in subkey; `priority` < 0 leaves PRIORITY out.
  static void plugin_key(const std::u16string& name, const WCHAR* path, uint32_t main, uint32_t sub,
                         int64_t priority) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              (std::u16string(PLUGIN_REGISTRY_DEFAULT_KEY) + name).c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    if (path)
      RegSetValueExW(k, u"path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                     static_cast<DWORD>((std::u16string(path).size() + 1) * 2));
    RegSetValueExW(k, u"MAIN_TYPE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&main), 4);
    RegSetValueExW(k, u"SUB_TYPE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&sub), 4);
    if (priority >= 0) {
      const uint32_t p = static_cast<uint32_t>(priority);
      RegSetValueExW(k, u"PRIORITY", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&p), 4);
    }
    RegCloseKey(k);
  }
  void install_plugin(const std::string& folder) const {
    // The library is placed in a folder of the test's choice, so the same file can sit inside or
    // outside the system folder.
    fs::copy_file(MEDIA_TEST_PLUGIN, root_ / folder / "testplugin.dll",
                  fs::copy_options::overwrite_existing);
  }
  std::vector<ComponentClassInfo> enumerate(int32_t* endCode = nullptr) {
    std::vector<ComponentClassInfo> out;
    void* cursor = nullptr;
    EXPECT_EQ(SysCompMgrEnumBegin(m_, &cursor), kSysOk);
    ComponentClassInfo info{};
    int32_t rc;
    while ((rc = SysCompMgrEnumNext(m_, cursor, &info)) == kSysOk) out.push_back(info);
    if (endCode) *endCode = rc;
    SysCompMgrEnumEnd(m_, cursor);
    return out;
  }
  fs::path root_;
  SysCompMgr* m_ = nullptr;
};

TEST_F(CompMgrTest, FirstRegistrationWinsAndClassesListInUnsignedOrder) {
  register_built_ins();
  // The repeat uses Made<1>, so the counters below show that the first factory is still the one
  // called.
  EXPECT_EQ(SysCompMgrRegister(m_, 0x81001001, 0x1000000, 1, 3, Made<1>), kSysNotAvailable);
  void* object = nullptr;
  EXPECT_EQ(SysCompMgrCreateInstance(m_, 0x81001001, &object), kSysOk);
  EXPECT_EQ(g_made[0].load(), 1);
  EXPECT_EQ(g_made[1].load(), 0);
  EXPECT_EQ(SysCompMgrCreateInstance(m_, 0x12345678, &object), kSysFail);

  int32_t end = 0;
  const auto all = enumerate(&end);
  EXPECT_EQ(end, kSysNotAvailable);  // no plug-in key: no registry
  // Fifteen built-in classes and the plug-in registry's own class, which the manager lists without
  // the test registering it.
  ASSERT_EQ(all.size(), 16u);
  // Strictly rising ids also rule out a class listed twice.
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].classId, all[i].classId);
  EXPECT_EQ(all[0].classId, 0x81000010u);
  EXPECT_EQ(all[0].mainType, kTypePluginRegistry);
  EXPECT_EQ(all[0].subType, 0x110u);
  EXPECT_EQ(all[0].priority, 3u);
  EXPECT_EQ(all.back().classId, 0x94140270u);
  EXPECT_EQ(all.back().subType, 254u);
}

TEST_F(CompMgrTest, PropertySizesNeverShrink) {
  const uint32_t four = 0x11223344;
  const uint64_t eight = 0x0102030405060708ull;
  ASSERT_EQ(SysCompMgrSetProp(m_, 0x92000001, &four, 4), kSysOk);
  ASSERT_EQ(SysCompMgrSetProp(m_, 0x92000001, &eight, 8), kSysOk);
  // The shorter write replaces only the first four bytes and the stored size stays 8. On a
  // little-endian machine 0x0102030405060708 turns into 0x0102030411223344.
  ASSERT_EQ(SysCompMgrSetProp(m_, 0x92000001, &four, 4), kSysOk);
  uint32_t small = 0;
  // Room for four bytes is too little, although the last write was that long.
  EXPECT_EQ(SysCompMgrGetProp(m_, 0x92000001, &small, 4), kSysBufTooSmall);
  uint64_t whole = 0;
  EXPECT_EQ(SysCompMgrGetProp(m_, 0x92000001, &whole, 8), kSysOk);
  EXPECT_EQ(whole, 0x0102030411223344ull);
  void* where = &small;
  // A size that does not match still answers kSysOk but leaves the pointer as it was, hence the
  // check that it still points to `small`.
  EXPECT_EQ(SysCompMgrGetPropPtr(m_, 0x92000001, &where, 4), kSysOk);
  EXPECT_EQ(where, &small);
  EXPECT_EQ(SysCompMgrGetPropPtr(m_, 0x92000001, &where, 8), kSysOk);
  EXPECT_EQ(*static_cast<uint64_t*>(where), 0x0102030411223344ull);
  EXPECT_EQ(SysCompMgrGetProp(m_, 0x92000004, &whole, 8), kSysFail);
  EXPECT_EQ(SysCompMgrSetProp(m_, 0x92000004, nullptr, 8), kSysBadArg);
  EXPECT_EQ(SysCompMgrGetPropPtr(m_, 0x92000001, &where, 0), kSysBadArg);
}

TEST_F(CompMgrTest, APluginNamedInTheRegistrySuppliesItsClass) {
  register_built_ins();
  install_plugin("Windows");
  plugin_key(u"90000001", u"\\Windows\\testplugin.dll", 0x1000000, 9, 7);
  plugin_key(u"81001001", u"\\Windows\\testplugin.dll", 0x1000000, 1, 3);  // built in already
  plugin_key(u"1234", u"\\Windows\\testplugin.dll", 5, 5, 5);
  plugin_key(u"90000002", u"\\Windows\\testplugin.dll", 5, 5, -1);  // no PRIORITY
  plugin_key(u"notanid", u"\\Windows\\testplugin.dll", 5, 5, 5);

  // "1234" is read as class 0x1234 but looked up under "00001234": skipped,
  // and so are the incomplete, the unparsable and the built-in subkeys.
  auto list = enumerate();
  // The 16 classes of the table and the one usable plug-in subkey.
  ASSERT_EQ(list.size(), 17u);
  EXPECT_EQ(list[16].classId, kPluginClass);
  EXPECT_EQ(list[16].subType, 9u);
  EXPECT_EQ(list[16].priority, 7u);
  // With this subkey in place "1234" and "00001234" both resolve to class 0x1234, which adds two
  // entries: 17 + 2 = 19.
  plugin_key(u"00001234", nullptr, 5, 6, 8);
  list = enumerate();
  ASSERT_EQ(list.size(), 19u);  // both names of 0x1234 now read
  EXPECT_EQ(list[16].classId, 0x1234u);
  EXPECT_EQ(list[16].priority, 8u);

  void* object = nullptr;
  // The class is not in the table yet, so the manager has to load the library named in the
  // registry before it can create the object.
  ASSERT_EQ(SysCompMgrCreateInstance(m_, kPluginClass, &object), kSysOk);
  ASSERT_NE(object, nullptr);
  uint32_t id = 0;
  EXPECT_EQ(SysCompGetClassId(object, &id), kSysOk);
  EXPECT_EQ(id, kPluginClass);
  WCHAR version[32];
  int32_t major = 0;
  EXPECT_EQ(
      SysCompEntry<SysCompGetVersionFn>(object, 3)(object, &major, nullptr, nullptr, version, 32),
      kSysOk);
  EXPECT_EQ(std::u16string(version), u"2.1.0.plug");
  EXPECT_EQ(SysCompUninit(object), kSysOk);
  // The library's other classes joined the table.
  EXPECT_EQ(SysCompMgrCreateInstance(m_, kBulkFirst + 3, &object), kSysCompFail);
}

TEST_F(CompMgrTest, RegistryEntriesAnswerMissingKeysAndForeignPaths) {
  install_plugin("HDD");
  plugin_key(u"90000001", u"\\HDD\\testplugin.dll", 0x1000000, 9, 7);
  // This path begins with the system folder but climbs out of it, so a check of the beginning
  // alone would accept it.
  plugin_key(u"90000002", u"\\Windows\\..\\HDD\\testplugin.dll", 0x1000000, 9, 7);
  void* object = nullptr;
  EXPECT_EQ(SysCompMgrCreateInstance(m_, kPluginClass, &object), kSysFail);
  EXPECT_EQ(SysCompMgrCreateInstance(m_, 0x90000002, &object), kSysFail);

  void* registry = nullptr;
  // The registry component is created directly here to see its own codes, apart from what the
  // manager makes of them.
  ASSERT_EQ(SysCompMgrCreateInstance(m_, kClassPluginRegistry, &registry), kSysOk);
  ASSERT_EQ(SysCompInit(registry, nullptr), kSysOk);
  auto load = SysCompEntry<PluginLoadClassFn>(registry, 8);
  // No subkey gives kSysNotAvailable, while a subkey whose path is refused gives kSysFail.
  EXPECT_EQ(load(registry, 0x77777777), kSysNotAvailable);
  EXPECT_EQ(load(registry, kPluginClass), kSysFail);
  ComponentClassInfo info{};
  // Describing a class does not look at its path, so this works even for a library that will not
  // be loaded.
  EXPECT_EQ(SysCompEntry<PluginGetClassInfoFn>(registry, 7)(registry, kPluginClass, &info), kSysOk);
  EXPECT_EQ(info.mainType, 0x1000000u);
  WCHAR text[16];
  EXPECT_EQ(
      SysCompEntry<SysCompGetVersionFn>(registry, 3)(registry, nullptr, nullptr, nullptr, text, 16),
      kSysOk);
  EXPECT_EQ(std::u16string(text), u"05072006");
  EXPECT_EQ(SysCompUninit(registry), kSysOk);
  void* other = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(m_, kClassPluginRegistry, &other), kSysOk);
  EXPECT_EQ(SysCompInit(other, u"SOFTWARE\\nowhere"), kSysFail);
  // The object exists although Init failed, and Uninit is what frees it.
  SysCompUninit(other);
}

TEST_F(CompMgrTest, LookupsAndRegistrationsRaceAPluginLoadSafely) {
  register_built_ins();
  install_plugin("Windows");
  plugin_key(u"90000001", u"\\Windows\\testplugin.dll", 0x1000000, 9, 7);
  std::atomic<bool> go{false};
  std::atomic<int32_t> refused{0}, lost{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int32_t i = 0; i < 300; ++i) {
        // Ids are 1000 apart per thread and i stays below 300, so no two threads register the same
        // class and every refusal is an error.
        if (SysCompMgrRegister(m_, 0xA0000000u + t * 1000 + i, 0, 0, 0, Made<2>) != kSysOk)
          refused.fetch_add(1);
        void* o = nullptr;
        if (SysCompMgrCreateInstance(m_, 0x90840320, &o) != kSysOk) lost.fetch_add(1);
        // Starts as a non-null value, so a null afterwards proves that the property was really
        // written.
        SysPool pool = reinterpret_cast<SysPool>(1);
        if (SysCompMgrGetProp(m_, kPropMemoryPool, &pool, sizeof pool) != kSysOk || pool)
          lost.fetch_add(1);
      }
    });
  threads.emplace_back([&] {
    while (!go.load()) std::this_thread::yield();
    void* o = nullptr;
    if (SysCompMgrCreateInstance(m_, kPluginClass, &o) != kSysOk || !o)
      lost.fetch_add(1);
    else
      SysCompUninit(o);
    // Enumerates while the other threads may still be adding classes to the table.
    for (int32_t i = 0; i < 20; ++i) enumerate();
  });
  go.store(true);
  for (auto& t : threads) t.join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(lost.load(), 0);
  // Three threads with 300 lookups each; Made<2> is registered but not created.
  EXPECT_EQ(g_made[0].load(), 900);
  const auto all = enumerate();
  // 16 from the start, 900 from the threads, the plug-in class and 512 more from its library, 1429
  // in all.
  EXPECT_EQ(all.size(), 16u + 900u + 1u + 512u);
  for (size_t i = 1; i < all.size(); ++i) ASSERT_LT(all[i - 1].classId, all[i].classId);
}

}  // namespace
