// The registry as its callers use it: keys and values created, read back,
// enumerated and deleted without regard to case, the buffer-size protocol,
// persistence across a reload, the seed, and damaged or unwritable hives.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <ce/registry.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The registry state is shared by the whole process, so each test gets its own device folder,
// named after the process and the test. The reload after switching the root starts it with an
// empty tree and no handles from the test before.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("reg_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
            "device";
    fs::remove_all(root_.parent_path());
    fs::create_directories(root_);
    ce::set_device_root(root_.string());
    ASSERT_EQ(ce::registry_reload(), (LONG)ERROR_SUCCESS);
  }
  void TearDown() override {
    // Write failures are switched off here too, so a test that stops at a failed ASSERT does not
    // pass them on to the next one.
    ce::fail_file_writes_from(0);
    fs::remove_all(root_.parent_path());
  }
  // Writes behind the registry's back, so a test has to call registry_reload() before the content
  // counts. Binary mode keeps the line ends exactly as given.
  void host_write(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
  }
  std::string host_read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // A failure is recorded but does not stop the test, and the caller then gets a null handle.
  HKEY create(HKEY parent, const char16_t* path) {
    HKEY k = nullptr;
    DWORD disp = 0;
    EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, 0, nullptr, &k, &disp),
              (LONG)ERROR_SUCCESS);
    return k;
  }
  // The size is in bytes and includes the NUL: "abcdef" gives (6 + 1) * 2 = 14.
  static LONG set_sz(HKEY k, const char16_t* name, const std::u16string& text) {
    return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2));
  }
  static LONG set_dword(HKEY k, const char16_t* name, DWORD v) {
    return RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  }
  fs::path hive() const { return root_ / "Windows" / "Registry.hiv"; }
  fs::path root_;
};

TEST_F(Registry, CreateQueryEnumerateAndDeleteWithoutRegardToCase) {
  DWORD disp = 0;
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tolvanex\\Quickbar", 0, nullptr, 0, 0,
                            nullptr, &k, &disp),
            (LONG)ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  EXPECT_EQ(set_dword(k, u"Mode", 3), (LONG)ERROR_SUCCESS);
  EXPECT_EQ(set_sz(k, u"SDCardID", u"CARD-7"), (LONG)ERROR_SUCCESS);
  // The default value is set with a null name here and read back below with an empty one, as both
  // must reach the same value.
  EXPECT_EQ(set_sz(k, nullptr, u"default"), (LONG)ERROR_SUCCESS);
  RegCloseKey(k);

  // Both parts of this path exist in another spelling, so the call opens the key made above and
  // adds nothing.
  HKEY again = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\tolvanex");
  HKEY q = nullptr;
  ASSERT_EQ(RegOpenKeyExW(again, u"QUICKBAR", 0, KEY_READ, &q), (LONG)ERROR_SUCCESS);
  DWORD type = 0, v = 0, size = sizeof v;
  ASSERT_EQ(RegQueryValueExW(q, u"mode", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
            (LONG)ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(v, 3u);
  WCHAR text[32] = {};
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExW(q, u"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            (LONG)ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"default");
  // "default" has 7 characters, so with the NUL it takes 8 * 2 = 16 bytes, and not the 64 bytes of
  // the buffer passed in.
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(RegQueryValueExW(q, u"Missing", nullptr, &type, nullptr, &size),
            (LONG)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(again, u"Nothing", 0, 0, &k), (LONG)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(again, u"a\\\\b", 0, 0, &k), (LONG)ERROR_BAD_PATHNAME);

  // Values enumerate in creation order with their stored spelling; subkeys by name.
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    // The capacity is set again on each pass, because the call overwrites it with the length of
    // the name it returned.
    DWORD chars = 64;
    LONG r = RegEnumValueW(q, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (r == (LONG)ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, (LONG)ERROR_SUCCESS);
    EXPECT_EQ(chars, std::u16string(name).size());
    names.emplace_back(name);
  }
  // The default value has an empty name and comes last because it was set last.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Mode", u"SDCardID", u""}));
  RegCloseKey(create(again, u"Beta"));
  RegCloseKey(create(again, u"alpha"));
  names.clear();
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    DWORD chars = 64;
    if (RegEnumKeyExW(again, i, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
        (LONG)ERROR_SUCCESS)
      break;
    names.emplace_back(name);
  }
  // "alpha" was created after "Beta" and its lower-case 'a' has the higher code, so this order
  // shows that neither creation nor raw spelling decides but the folded name.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Beta", u"Quickbar"}));

  EXPECT_EQ(RegDeleteValueW(q, u"SDCARDID"), (LONG)ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(q, u"SDCardID"), (LONG)ERROR_FILE_NOT_FOUND);
  // Deleting a key takes its subkeys; handles open on it go stale.
  RegCloseKey(create(q, u"Child\\Grandchild"));
  EXPECT_EQ(RegDeleteKeyW(again, u"quickbar"), (LONG)ERROR_SUCCESS);
  // The handle is still in the table but its key is marked deleted, so the status differs from
  // that of an unknown handle. It can still be closed, exactly once, as the last lines check.
  EXPECT_EQ(RegQueryValueExW(q, u"Mode", nullptr, nullptr, nullptr, &size),
            (LONG)ERROR_KEY_DELETED);
  EXPECT_EQ(RegOpenKeyExW(again, u"Quickbar\\Child", 0, 0, &k), (LONG)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(again, u"Quickbar"), (LONG)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(q), (LONG)ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(q), (LONG)ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(again), (LONG)ERROR_SUCCESS);
}

// Covers the size rules for data in bytes and for names in characters, including which counts
// change when a buffer is too short.
TEST_F(Registry, BufferSizesFollowTheMoreDataProtocol) {
  HKEY k = create(HKEY_CURRENT_USER, u"Sizes");
  ASSERT_EQ(set_sz(k, u"Name", u"abcdef"), (LONG)ERROR_SUCCESS);  // 14 bytes with the NUL
  struct Case {
    const char* legend;
    bool buffer;
    DWORD capacity;
    LONG status;
    DWORD size_after;
  } cases[] = {
      {"size only", false, 0, ERROR_SUCCESS, 14},
      {"size only ignores the capacity", false, 3, ERROR_SUCCESS, 14},
      {"exact fit", true, 14, ERROR_SUCCESS, 14},
      {"larger buffer reports the real size", true, 40, ERROR_SUCCESS, 14},
      {"one byte short", true, 13, ERROR_MORE_DATA, 14},
      {"empty buffer", true, 0, ERROR_MORE_DATA, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    BYTE buf[40];
    // The fill byte is not part of the stored text, so any byte copied into a short buffer would
    // show.
    std::memset(buf, 0xEE, sizeof buf);
    DWORD size = c.capacity;
    EXPECT_EQ(RegQueryValueExW(k, u"Name", nullptr, nullptr, c.buffer ? buf : nullptr, &size),
              c.status);
    EXPECT_EQ(size, c.size_after);
    if (c.status == (LONG)ERROR_MORE_DATA) {
      EXPECT_EQ(buf[0], 0xEE) << "a short buffer is left alone";
    }
  }
  BYTE buf[4];
  EXPECT_EQ(RegQueryValueExW(k, u"Name", nullptr, nullptr, buf, nullptr),
            (LONG)ERROR_INVALID_PARAMETER);

  // Enumeration: name capacities count characters with the NUL.
  WCHAR name[8];
  // "Name" needs 5 characters with its NUL, so 4 fail although the data buffer would be large
  // enough.
  DWORD chars = 4, dataSize = 40;
  BYTE data[40];
  EXPECT_EQ(RegEnumValueW(k, 0, name, &chars, nullptr, nullptr, data, &dataSize),
            (LONG)ERROR_MORE_DATA);
  EXPECT_EQ(chars, 5u);
  chars = 5;
  // Now the name fits but 10 bytes are too few for the 14 of data. `chars` is still 5 after this
  // failure, because nothing is copied before both sizes pass, and so the next call resets only
  // dataSize.
  dataSize = 10;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &chars, nullptr, nullptr, data, &dataSize),
            (LONG)ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 14u);
  dataSize = 14;
  DWORD type = 0;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &chars, nullptr, &type, data, &dataSize),
            (LONG)ERROR_SUCCESS);
  EXPECT_EQ(chars, 4u);
  EXPECT_EQ(type, REG_SZ);
  // The index is checked before the capacities, so running past the last value gives this status
  // whatever the counts hold.
  EXPECT_EQ(RegEnumValueW(k, 1, name, &chars, nullptr, nullptr, nullptr, nullptr),
            (LONG)ERROR_NO_MORE_ITEMS);

  RegCloseKey(create(k, u"LongerName"));
  // "LongerName" has exactly 10 characters and so lacks room for its NUL here.
  chars = 10;
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
            (LONG)ERROR_MORE_DATA);
  DWORD subKeys = 0, longestKey = 0, values = 0, longestValueName = 0, longestData = 0;
  EXPECT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &values,
                             &longestValueName, &longestData, nullptr, nullptr),
            (LONG)ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 1u);
  // The longest name is reported without the NUL, one less than the capacity the enumeration above
  // would have needed.
  EXPECT_EQ(longestKey, 10u);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(longestValueName, 4u);
  EXPECT_EQ(longestData, 14u);
  RegCloseKey(k);
}

// Values are written, the hive is read back from disk, and type and bytes must match exactly. The
// rows aim at the limits of the text format: characters that need escapes, data that does not fit
// the form its type suggests, and the largest size allowed.
TEST_F(Registry, EveryKindOfValueSurvivesAReload) {
  struct Case {
    const char* legend;
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Gives the little-endian bytes of the text, low byte first, so 0x4E2D becomes 2D 4E. The NUL is
  // optional because some rows need text stored without one.
  auto utf16 = [](std::u16string s, bool nul) {
    if (nul) s.push_back(0);
    std::vector<BYTE> b;
    for (char16_t c : s) {
      b.push_back(static_cast<BYTE>(c));
      b.push_back(static_cast<BYTE>(c >> 8));
    }
    return b;
  };
  // Text without its NUL, text of odd length and a two-byte dword cannot be held by the quoted or
  // dword form, which imply a NUL and four bytes. They must still come back byte for byte. The
  // multi text gives its length, 5, because a plain literal would end at the first NUL inside it.
  std::vector<Case> cases = {
      {"plain text", u"Text", REG_SZ, utf16(u"C:\\Program Files\\x.dll", true)},
      {"text with quotes, escapes and a line break", u"Odd \"name\" \\ \x01", REG_SZ,
       utf16(u"a\"b\\c\r\nd", true)},
      {"text with an unpaired surrogate", u"Sur\xD800", REG_SZ, utf16(u"x\xDC00y\xE9\x4E2D", true)},
      {"text without its NUL", u"NoNul", REG_SZ, utf16(u"abc", false)},
      {"odd-length text", u"Odd", REG_SZ, {0x41, 0x00, 0x42}},
      {"empty text", u"EmptyText", REG_SZ, {0, 0}},
      {"dword", u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {"short dword", u"ShortDword", REG_DWORD, {1, 2}},
      {"binary", u"Bin", REG_BINARY, {0x00, 0xFF, 0x10}},
      {"empty binary", u"EmptyBin", REG_BINARY, {}},
      {"multi text", u"Multi", REG_MULTI_SZ, utf16(std::u16string(u"a\0bc\0", 5), true)},
      {"unusual type", u"Type99", 99, {7}},
      {"default value", u"", REG_EXPAND_SZ, utf16(u"%x%", true)},
      {"binary of exactly the largest size", u"Largest", REG_BINARY,
       std::vector<BYTE>(CE_REG_MAX_VALUE_DATA, 0x5A)},
      {"text of exactly the largest size", u"LargestText", REG_SZ,
       utf16(std::u16string(CE_REG_MAX_VALUE_DATA / 2 - 1, u'x'), true)},
  };
  // The quotes and the closing bracket are part of the key name, so the reader must not take the
  // first ']' in the line for the end of the key.
  HKEY k = create(HKEY_CLASSES_ROOT, u"Kinds\\Of \"Keys\" ]");
  for (const auto& c : cases)
    ASSERT_EQ(RegSetValueExW(k, c.name.c_str(), 0, c.type, c.data.data(),
                             static_cast<DWORD>(c.data.size())),
              (LONG)ERROR_SUCCESS)
        << c.legend;
  // One byte more is refused.
  const std::vector<BYTE> tooLong(CE_REG_MAX_VALUE_DATA + 1, 0x5A);
  // This call must leave nothing behind either: the name is looked up again after the reload.
  EXPECT_EQ(RegSetValueExW(k, u"TooLong", 0, REG_BINARY, tooLong.data(),
                           static_cast<DWORD>(tooLong.size())),
            (LONG)ERROR_INVALID_PARAMETER);
  RegCloseKey(k);
  // This key has neither values nor subkeys, so the hive must list it for its own sake.
  RegCloseKey(create(HKEY_USERS, u"Empty\\Key"));
  HKEY classed = nullptr;
  WCHAR cls[] = u"MyClass";
  ASSERT_EQ(RegCreateKeyExW(HKEY_USERS, u"Classed", 0, cls, 0, 0, nullptr, &classed, nullptr),
            (LONG)ERROR_SUCCESS);
  // The handle leaves the table here, before the reload, so closing the same number again at the
  // end of the test has to fail.
  RegCloseKey(classed);

  ASSERT_TRUE(fs::exists(hive()));
  // From here on the answers come from the parsed file and no longer from the tree that was filled
  // above.
  ASSERT_EQ(ce::registry_reload(), (LONG)ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"kinds\\of \"keys\" ]", 0, 0, &k),
            (LONG)ERROR_SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The buffer is 16 bytes larger than the largest value, so even for that one the returned size
    // must differ from the capacity.
    std::vector<BYTE> buf(CE_REG_MAX_VALUE_DATA + 16);
    DWORD size = static_cast<DWORD>(buf.size()), type = 0;
    ASSERT_EQ(RegQueryValueExW(k, c.name.c_str(), nullptr, &type, buf.data(), &size),
              (LONG)ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + size), c.data);
  }
  // With neither buffer nor size the call only tells whether the value exists.
  EXPECT_EQ(RegQueryValueExW(k, u"TooLong", nullptr, nullptr, nullptr, nullptr),
            (LONG)ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"Empty\\Key", 0, 0, &k), (LONG)ERROR_SUCCESS)
      << "empty keys are kept";
  RegCloseKey(k);
  WCHAR name[16], klass[16];
  DWORD nameChars = 16, classChars = 16;
  // HKEY_USERS now holds "Classed" and "Empty", and index 0 is the first of them by folded name.
  ASSERT_EQ(RegEnumKeyExW(HKEY_USERS, 0, name, &nameChars, nullptr, klass, &classChars, nullptr),
            (LONG)ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Classed");
  EXPECT_EQ(std::u16string(klass), u"MyClass");

  // A handle from before the reload no longer names a key.
  EXPECT_EQ(RegCloseKey(classed), (LONG)ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ALoadRemovesTemporariesOfKilledHiveWrites) {
  host_write(root_ / "Windows" / "Registry.hiv.~tmpQ1w2E3", "half a hive");
  // There is neither hive nor seed at this point, so the clean-up has to happen even when the load
  // finds nothing to read, and the load still succeeds.
  ASSERT_EQ(ce::registry_reload(), (LONG)ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(root_ / "Windows" / "Registry.hiv.~tmpQ1w2E3"));
}

// The seed mixes both line ends, a comment, a default value and escaped backslashes, then is
// compared byte for byte after a change has been stored.
TEST_F(Registry, SeedIsReadOnFirstUseAndLeftAsItWas) {
  const std::string seed =
      "TrekRegistry 1\n"
      "; first boot\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{1397D36A-D960-4a1a-A02B-D7496833C953}\\InprocServer32]\n"
      "@=\"C:\\\\Engines\\\\sqlceoledb30.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Tolvanex\\Quickbar]\n"
      "\"Mode\"=dword:00000001\n"
      "[End]\n";
  // Folder and file are in lower case on the host, while the registry asks for
  // \Windows\Registry.seed, so the lookup must ignore case.
  host_write(root_ / "windows" / "registry.seed", seed);
  ASSERT_EQ(ce::registry_reload(), (LONG)ERROR_SUCCESS);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT,
                          u"CLSID\\{1397D36A-D960-4A1A-A02B-D7496833C953}\\InprocServer32", 0,
                          KEY_READ, &k),
            (LONG)ERROR_SUCCESS);
  WCHAR path[260];
  DWORD size = sizeof path;
  ASSERT_EQ(RegQueryValueExW(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size),
            (LONG)ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(path), u"C:\\Engines\\sqlceoledb30.dll");
  RegCloseKey(k);
  HKEY q = create(HKEY_LOCAL_MACHINE, u"Software\\Tolvanex\\Quickbar");
  // The first change writes the whole tree, seeded keys included, to the new hive. The seed keeps
  // its Mode of 1, which is how the last check can tell the two files apart.
  EXPECT_EQ(set_dword(q, u"Mode", 3), (LONG)ERROR_SUCCESS);
  RegCloseKey(q);
  EXPECT_EQ(host_read(root_ / "windows" / "registry.seed"), seed);
  ASSERT_TRUE(fs::exists(root_ / "windows" / "Registry.hiv")) << "the hive goes beside the seed";
  // Once a hive exists, the seed is no longer read.
  ASSERT_EQ(ce::registry_reload(), (LONG)ERROR_SUCCESS);
  q = create(HKEY_LOCAL_MACHINE, u"Software\\Tolvanex\\Quickbar");
  DWORD mode = 0;
  // The size still holds the byte count of the path read earlier and must be set back to that of a
  // DWORD.
  size = 4;
  EXPECT_EQ(RegQueryValueExW(q, u"Mode", nullptr, nullptr, reinterpret_cast<BYTE*>(&mode), &size),
            (LONG)ERROR_SUCCESS);
  // 3 comes from the hive; a 1 would mean that the seed had been read again.
  EXPECT_EQ(mode, 3u);
  RegCloseKey(q);
}

TEST_F(Registry, DamagedHiveIsRefusedAndLeftUntouched) {
  // The text lacks its "[End]" line on purpose. Alone it serves as the cut-short case, and with
  // the line added it becomes a whole hive at the end of the test.
  const std::string good = "TrekRegistry 1\n[HKEY_LOCAL_MACHINE\\A]\n\"V\"=dword:00000001\n";
  // Apart from the first few, the rows break one rule inside an otherwise complete hive. The last
  // row gives its length, 15 for the first line plus 4, because it contains a NUL at which a plain
  // literal would end.
  struct Case {
    const char* legend;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"wrong first line", "REGEDIT4\n[End]\n"},
      {"cut short before [End]", good},
      {"text after [End]", good + "[End]\n\"W\"=dword:00000002\n"},
      {"unknown root", "TrekRegistry 1\n[HKEY_NOWHERE\\A]\n[End]\n"},
      {"empty key name", "TrekRegistry 1\n[HKEY_USERS\\A\\\\B]\n[End]\n"},
      {"value before any key", "TrekRegistry 1\n\"V\"=dword:00000001\n[End]\n"},
      {"short dword", "TrekRegistry 1\n[HKEY_USERS\\A]\n\"V\"=dword:0001\n[End]\n"},
      {"bad hex byte", "TrekRegistry 1\n[HKEY_USERS\\A]\n\"V\"=hex:0g\n[End]\n"},
      {"trailing comma", "TrekRegistry 1\n[HKEY_USERS\\A]\n\"V\"=hex:01,\n[End]\n"},
      {"unterminated text", "TrekRegistry 1\n[HKEY_USERS\\A]\n\"V\"=\"abc\n[End]\n"},
      {"unknown escape", "TrekRegistry 1\n[HKEY_USERS\\A]\n\"V\"=\"a\\qb\"\n[End]\n"},
      {"short \\u escape", "TrekRegistry 1\n[HKEY_USERS\\A]\n\"V\"=\"\\u12\"\n[End]\n"},
      {"bad type", "TrekRegistry 1\n[HKEY_USERS\\A]\n\"V\"=hex(x):01\n[End]\n"},
      {"no key line end", "TrekRegistry 1\n[HKEY_USERS\\A\n[End]\n"},
      {"stray text", "TrekRegistry 1\n[HKEY_USERS\\A]\njunk\n[End]\n"},
      {"binary garbage", std::string("TrekRegistry 1\n\0\xff\x01[", 19)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    host_write(hive(), c.text);
    ce::DebugCapture log;
    // The file was changed from outside, so the reload has to be asked for.
    EXPECT_EQ(ce::registry_reload(), (LONG)ERROR_BADDB);
    EXPECT_NE(log.text().find(u"Registry.hiv refused"), std::u16string::npos);
    HKEY k = nullptr;
    // Some of these texts define the key A before the damage. It must not open, since nothing of a
    // refused hive may be used.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, 0, &k), (LONG)ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"B", 0, nullptr, 0, 0, nullptr, &k, nullptr),
              (LONG)ERROR_BADDB);
    // A root handle needs no entry in the handle table, so the damaged state alone must stop this
    // write.
    EXPECT_EQ(set_dword(HKEY_LOCAL_MACHINE, u"X", 1), (LONG)ERROR_BADDB);
    EXPECT_EQ(host_read(hive()), c.text) << "a refused hive is never rewritten";
  }
  // Mended, it loads again.
  host_write(hive(), good + "[End]\n");
  ASSERT_EQ(ce::registry_reload(), (LONG)ERROR_SUCCESS);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"a", 0, 0, &k), (LONG)ERROR_SUCCESS);
  RegCloseKey(k);
}

// Each kind of change has its own way back, so each is tried while writing fails. Afterwards both
// the file and the tree must be as they were.
TEST_F(Registry, FailedWriteUndoesTheChangeAndKeepsTheOldHive) {
  HKEY k = create(HKEY_LOCAL_MACHINE, u"Keep");
  ASSERT_EQ(set_dword(k, u"Old", 1), (LONG)ERROR_SUCCESS);
  const std::string before = host_read(hive());
  // From this call on, file writes fail until the 0 below ends it.
  ce::fail_file_writes_from(1);
  // The first call replaces a value and the second adds one, which are undone in different ways:
  // by restoring the old content and by removing the new entry.
  EXPECT_EQ(set_dword(k, u"Old", 2), (LONG)ERROR_CANTWRITE);
  EXPECT_EQ(set_dword(k, u"New", 2), (LONG)ERROR_CANTWRITE);
  EXPECT_EQ(RegDeleteValueW(k, u"Old"), (LONG)ERROR_CANTWRITE);
  HKEY sub = nullptr;
  // Two levels are new here, and removing "Sub" has to take "Deeper" with it.
  EXPECT_EQ(RegCreateKeyExW(k, u"Sub\\Deeper", 0, nullptr, 0, 0, nullptr, &sub, nullptr),
            (LONG)ERROR_CANTWRITE);
  // The key is put back into the tree and not marked deleted, so `k` must go on working in the
  // calls that follow.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Keep"), (LONG)ERROR_CANTWRITE);
  // A flush writes only after a failed write, which is the case here, so it runs into the same
  // failure.
  EXPECT_EQ(RegFlushKey(k), (LONG)ERROR_CANTWRITE);
  ce::fail_file_writes_from(0);
  EXPECT_EQ(host_read(hive()), before);
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Old", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            (LONG)ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(RegQueryValueExW(k, u"New", nullptr, nullptr, nullptr, &size),
            (LONG)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(k, u"Sub", 0, 0, &sub), (LONG)ERROR_FILE_NOT_FOUND);
  // Writing works again, so this flush stores the restored tree and reports success.
  EXPECT_EQ(RegFlushKey(k), (LONG)ERROR_SUCCESS);
  RegCloseKey(k);
}

// The first two paths already fail when they are split, the other two only when the names are
// checked, which is why the statuses differ.
TEST_F(Registry, BadNamesAndHandlesAreRefused) {
  HKEY k = nullptr;
  struct Case {
    const char* legend;
    std::u16string path;
    LONG status;
  } cases[] = {
      {"leading separator", u"\\A", ERROR_BAD_PATHNAME},
      {"doubled separator", u"A\\\\B", ERROR_BAD_PATHNAME},
      {"control character", u"A\x01", ERROR_INVALID_PARAMETER},
      {"name over 255 characters", std::u16string(256, u'n'), ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(RegCreateKeyExW(HKEY_USERS, c.path.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr),
              c.status);
  }
  // 0x1234 is neither a root nor a number from the range that handles are taken from.
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(uintptr_t{0x1234}), u"A", 0, 0, &k),
            (LONG)ERROR_INVALID_HANDLE);
  // The 32-bit spelling of a root names the root.
  HKEY root32 = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});
  // The upper half of this handle is zero. Its low half gives root index 2, so the key must appear
  // under HKEY_LOCAL_MACHINE.
  k = create(root32, u"ThirtyTwo");
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"thirtytwo", 0, 0, &k), (LONG)ERROR_SUCCESS);
  RegCloseKey(k);
  // A null path means the key itself, which cannot be deleted through its own handle, so a root
  // cannot be removed this way.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr), (LONG)ERROR_INVALID_PARAMETER);
}

}  // namespace
