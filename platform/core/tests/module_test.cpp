// Module loader: name resolution in the system folder and under the device
// root, reference counts, exports and string resources.
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ce/debug.h"
#include "ce/files.h"
#include "ce/module.h"
#include "ce/utf.h"

namespace fs = std::filesystem;

namespace {

// Id 32768 is one past the signed 16-bit range. Id 9 has an empty text, for which LoadStringW
// returns 0 just as it does for the absent id 8.
const CeStringResource kProgramStrings[] = {
    {7, u"seven"},
    {32768, u"(GMT-12:00) International date line - West"},
    {9, u""},
};

}  // namespace

// LoadStringW searches this table when it is given a null module.
CE_STRING_TABLE(kProgramStrings);

namespace {

// A real shared library of the host, copied under device-style names.
std::string HostLibrary() {
  // Opened only to learn where the host keeps the file. The path belongs to the loader's link map,
  // so it is copied into a string before dlclose. An empty result makes the fixture skip its
  // tests.
  void* dl = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!dl) return {};
  link_map* lm = nullptr;
  std::string path;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) == 0 && lm) path = lm->l_name;
  dlclose(dl);
  return path;
}

// Gives each test a fresh tree: "system" is the loader's folder and "root" the device root, with
// its own "Windows". Both settings are process-wide, so TearDown has to undo them before the next
// test.
struct ModuleFixture : ::testing::Test {
  fs::path dir;
  std::string lib;
  std::string savedRoot;

  void SetUp() override {
    lib = HostLibrary();
    if (lib.empty()) GTEST_SKIP() << "no host library to load";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          (std::string("module_test_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "system");
    fs::create_directories(dir / "root" / "Windows");
    ce::set_system_dir((dir / "system").string());
    // Must be read before the next line replaces it.
    savedRoot = ce::device_root();
    ce::set_device_root((dir / "root").string());
  }
  void TearDown() override {
    ce::set_system_dir("");
    // TearDown also runs after a skip in SetUp. An empty dir marks that case: the device root was
    // never saved or changed, so putting savedRoot back would overwrite the real one.
    if (dir.empty()) return;
    ce::set_device_root(savedRoot);
    fs::remove_all(dir);
  }
  void Install(const fs::path& target) { fs::copy_file(lib, target); }
};

}  // namespace

TEST_F(ModuleFixture, FindsLibrariesByDeviceNameWithoutRegardToCase) {
  Install(dir / "system" / "Zed.dll");
  Install(dir / "system" / "Plain.so");
  Install(dir / "system" / "libPrefixed.so");
  struct Case {
    const char* legend;
    const WCHAR* name;
  };
  const Case cases[] = {
      {"exact file name", u"Zed.dll"},
      {"other case", u"ZED.DLL"},
      {".dll name finds the .so build", u"plain.dll"},
      {"lib prefix", u"Prefixed.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each pass loads and frees once, so a name is resolved from the folder again and not from
    // what the pass before left loaded. GetModuleHandleW adds no reference, so one FreeLibrary is
    // enough.
    HMODULE h = LoadLibraryW(c.name);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(GetProcAddress(h, "zlibVersion"), nullptr);
    EXPECT_NE(GetProcAddressW(h, u"zlibVersion"), nullptr);
    EXPECT_EQ(GetModuleHandleW(c.name), h);
    EXPECT_TRUE(FreeLibrary(h));
  }
}

TEST_F(ModuleFixture, FailuresSetTheLastError) {
  // Cleared first so that an older error can't pass for this one.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"Missing.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryW(u""), nullptr);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);

  // A file that is not a library does not load.
  {
    std::FILE* f = std::fopen((dir / "system" / "Broken.dll").c_str(), "w");
    std::fputs("junk", f);
    std::fclose(f);
  }
  EXPECT_EQ(LoadLibraryW(u"Broken.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  Install(dir / "system" / "Zed.dll");
  HMODULE h = LoadLibraryW(u"Zed.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A name pointer with such a small value is an ordinal by Win32 convention. It must not be read
  // as text, and no ordinal is found here.
  EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(uintptr_t{3})), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  // The first free dropped the last reference, so the handle value is no longer known. The loader
  // has to refuse it here and in GetProcAddress below, without following it.
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(h, "zlibVersion"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"Zed.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(ModuleFixture, EachLoadCountsOneReference) {
  Install(dir / "system" / "Zed.dll");
  HMODULE a = LoadLibraryW(u"Zed.dll");
  // Another spelling of the same file gives the same handle and raises its count to 2. The frees
  // below take it to 1, where exports still answer, and then to 0.
  HMODULE b = LoadLibraryW(u"zed.dll");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_NE(GetProcAddress(b, "zlibVersion"), nullptr);  // still loaded
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(GetModuleHandleW(u"Zed"), nullptr);
}

TEST_F(ModuleFixture, PathsResolveUnderTheDeviceRoot) {
  Install(dir / "root" / "Windows" / "FarCopy.dll");
  // A leading backslash means the device root, so this names root/Windows/FarCopy.dll, with case
  // ignored in folder and file alike.
  HMODULE h = LoadLibraryW(u"\\WINDOWS\\farcopy.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "zlibVersion"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"FarCopy"), h);
  EXPECT_TRUE(FreeLibrary(h));
  // The bare name is looked up in the system folder only.
  EXPECT_EQ(LoadLibraryW(u"FarCopy.dll"), nullptr);
}

// The device host names its drivers' folder and still finds, by bare
// name, what the device's "\Windows" holds; its own folder comes first.
TEST_F(ModuleFixture, ANamedFolderThenTheDeviceSystemFolderWhenAsked) {
  // The flag adds the device's "\Windows" as a second place to look. system_dir still reports just
  // the named folder, and setting the folder again without the flag ends the fallback.
  ce::set_system_dir((dir / "system").string(), true);
  Install(dir / "root" / "Windows" / "FarCopy.dll");
  HMODULE h = LoadLibraryW(u"farcopy.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "zlibVersion"), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(ce::system_dir(), (dir / "system").string());
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"NoSuchLocale.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  ce::set_system_dir((dir / "system").string());
  EXPECT_EQ(LoadLibraryW(u"FarCopy.dll"), nullptr);
}

// With no folder named for it, the loader also searches the device's own
// "\Windows", wherever the program runs from; what it cannot find it names
// on the debug port.
TEST_F(ModuleFixture, BareNamesFindTheDeviceSystemFolderWithoutSettings) {
  ce::set_system_dir("");
  const char* env = std::getenv("TREK_SYSTEM_DIR");
  // Copied because unsetenv may invalidate the pointer from getenv; afterwards env serves only as
  // a null test.
  const std::string saved = env ? env : "";
  ::unsetenv("TREK_SYSTEM_DIR");
  Install(dir / "root" / "Windows" / "LocaleFra.dll");
  HMODULE h = LoadLibraryW(u"localefra.dll");
  // Capture starts after the successful load, so the text checked below comes from the two failing
  // ones.
  ce::DebugCapture port;
  SetLastError(0);
  HMODULE missing = LoadLibraryW(u"NoSuchLocale.dll");
  // Kept at once, since the next load sets the error again.
  const DWORD missingError = GetLastError();
  HMODULE missingPath = LoadLibraryW(u"\\Windows\\Gone.dll");
  // Restored before the first ASSERT, which would leave the test on failure and let later tests
  // run without the variable.
  if (env) ::setenv("TREK_SYSTEM_DIR", saved.c_str(), 1);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "zlibVersion"), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(missingPath, nullptr);
  EXPECT_EQ(missingError, ERROR_MOD_NOT_FOUND);
  const std::string text = ce::to_utf8(port.text());
  EXPECT_NE(text.find("NoSuchLocale.dll"), std::string::npos) << text;
  EXPECT_NE(text.find("\\Windows\\Gone.dll"), std::string::npos) << text;
}

TEST_F(ModuleFixture, SystemFolderPathsStayBelowTheSystemFolder) {
  fs::create_directories(dir / "system" / "Engines" / "Sub");
  Install(dir / "system" / "Engines" / "Sub" / "Eng.dll");
  // A loadable library just outside the system folder, so the climbing names below are refused for
  // where they lead and not because nothing is there.
  Install(dir / "Above.dll");
  // Through this link "Link\Above.dll" looks as if it were below the system folder but really
  // leads to its parent.
  fs::create_directory_symlink(dir, dir / "system" / "Link");
  HMODULE h = ce::load_system_library(u"engines/SUB\\eng.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "zlibVersion"), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  // Two names climb out with "..", and one leaves through the link. The rooted, drive-prefixed and
  // doubled-separator ones spell the way to the Eng.dll that has just loaded, so their form alone
  // is refused.
  for (const char16_t* bad :
       {u"..\\Above.dll", u"Engines\\..\\..\\Above.dll", u"Link\\Above.dll",
        u"\\Engines\\Sub\\Eng.dll", u"C:Engines\\Sub\\Eng.dll", u"Engines\\\\Sub\\Eng.dll", u""}) {
    SCOPED_TRACE(ce::to_utf8(bad));
    SetLastError(0);
    EXPECT_EQ(ce::load_system_library(bad), nullptr);
    EXPECT_NE(GetLastError(), 0u);
  }
}

// The alias once opened the running program, so any symbol of the process
// (the C library's exit, getpid, system) answered by name.
TEST_F(ModuleFixture, PlatformAliasesAnswerOnlyThePlatformsExports) {
  HMODULE core = LoadLibraryW(u"coredll.dll");
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"COREDLL.DLL"), core);
  // No such file was installed: the alias is known by its name, even behind a path, and gives the
  // same handle.
  EXPECT_EQ(LoadLibraryW(u"\\Windows\\kernel32.dll"), core);
  EXPECT_EQ(GetProcAddress(core, "CreateFileW"), reinterpret_cast<FARPROC>(&CreateFileW));
  EXPECT_EQ(GetProcAddress(core, "GetTickCount"), reinterpret_cast<FARPROC>(&GetTickCount));
  // These symbols exist in the process or its libraries, yet none is a platform export.
  for (const char* other : {"malloc", "getpid", "exit", "system", "dlopen", "ce_string_table",
                            "_ZN2ce15set_system_dirERKNSt7__cxx1112basic_stringIcSt11char_"
                            "traitsIcESaIcEEE"}) {
    SCOPED_TRACE(other);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(core, other), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_EQ(GetProcAddress(core, reinterpret_cast<LPCSTR>(uintptr_t{1})), nullptr);
  EXPECT_TRUE(FreeLibrary(core));
  EXPECT_EQ(GetModuleHandleW(u"coredll"), core) << "the platform is never unloaded";
  EXPECT_NE(GetModuleHandleW(nullptr), core) << "the program is not the alias";
}

// dlsym searches a library's dependencies too: a copy of the compression
// library answered the C library's functions by its own name.
TEST_F(ModuleFixture, ALibraryAnswersOnlyWhatItDefines) {
  Install(dir / "system" / "Zed.dll");
  HMODULE h = LoadLibraryW(u"Zed.dll");
  ASSERT_NE(h, nullptr);
  // The library's own export answers, so the nulls below can't come from a failed load.
  EXPECT_NE(GetProcAddress(h, "zlibVersion"), nullptr);
  for (const char* other : {"malloc", "exit", "getpid"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(GetProcAddress(h, other), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(LoadStringW, CopiesTruncatesOrPointsAtTheProgramsStrings) {
  WCHAR buf[64];
  // The count leaves out the terminator: 5 for "seven".
  EXPECT_EQ(LoadStringW(nullptr, 7, buf, 64), 5);
  EXPECT_EQ(std::u16string(buf), u"seven");

  // Cut to bufferMax - 1 units, always terminated.
  EXPECT_EQ(LoadStringW(nullptr, 32768, buf, 6), 5);
  EXPECT_EQ(std::u16string(buf), u"(GMT-");

  const WCHAR* direct = nullptr;
  // With a size of 0 the buffer argument is taken as the address of a pointer, which receives the
  // table's own text. Nothing is copied, and the caller must not free it. The length is the full
  // 42 units.
  EXPECT_EQ(LoadStringW(nullptr, 32768, reinterpret_cast<LPWSTR>(&direct), 0), 42);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(std::u16string(direct), u"(GMT-12:00) International date line - West");

  // Shows that an empty string still writes its terminator over old content.
  buf[0] = u'x';
  EXPECT_EQ(LoadStringW(nullptr, 9, buf, 64), 0);  // an empty string
  EXPECT_EQ(buf[0], 0);

  SetLastError(0);
  EXPECT_EQ(LoadStringW(nullptr, 8, buf, 64), 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // Id 7 exists in the program, so this failure comes from the unknown module handle.
  EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(uintptr_t{0x1234}), 7, buf, 64), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
