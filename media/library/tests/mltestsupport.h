// A media library component over a temporary device root, and the
// sqlite3 client that reads its database back.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ce/files.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "media/medialibrary.h"
#include "mlschema.h"
#include "mlstate.h"

namespace mltest {

// Gives each test its own temporary device root and a component manager that knows the media
// library class. SetUp has to run before Start, which creates the component and fills lib_; State
// and AddFolder work on that pointer. Client and Rows go round the component and read the database
// file through a separate process.
inline constexpr char kClient[] = "/usr/bin/sqlite3";

inline bool HaveClient() { return access(kClient, X_OK) == 0; }

// The client's output for one statement (lines joined by '\n').
inline std::string Client(const std::string& db, const std::string& sql) {
  // Errors are merged into the output, so a failed statement gives its message as the result and
  // not an empty string.
  const std::string command = std::string(kClient) + " -batch '" + db + "' \"" + sql + "\" 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline const MediaLibConfig kConfig = {100000,
                                       MEDIA_DB_PATH,
                                       u"\\sdmmc",
                                       u"*.jpg;*.jpeg;*.bmp;*.gif;*.png",
                                       u"*.mp3;*.wav;*.wma;*.ogg;*.aac",
                                       u"*.mp4;*.avi;*.wmv;*.3gp;*.asf;*.3g2",
                                       u"*.aa"};

class MediaLibFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/medialib.XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ce::set_device_root(root_);
    ASSERT_EQ(mkdir((root_ + "/HDD").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/HDD/USER").c_str(), 0755), 0);
    db_ = root_ + "/HDD/USER/Sonapix.db";
    version_ = root_ + "/HDD/USER/Sonapix.version";
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), kSysOk);
    ASSERT_EQ(SysCompMgrRegister(manager_, kClassMediaLibrary, 0, 0, 0, MediaLibComponent::Create),
              kSysOk);
  }
  // The component goes before the manager that created it, and the folders last. A test may have
  // called Stop itself: lib_ is null by then and the second call answers 0.
  void TearDown() override {
    Stop();
    SysCompMgrDestroy(manager_);
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // The host's start: version check, then the component and its Init.
  int32_t Start(const MediaLibConfig& config = kConfig) {
    MediaDbVersionCheck();
    if (SysCompMgrCreateInstance(manager_, kClassMediaLibrary, &lib_) != kSysOk) return -1;
    // When Init fails lib_ is already set, so Stop still uninitialises the component.
    return SysCompInit(lib_, &config);
  }
  int32_t Stop() {
    if (!lib_) return 0;
    const int32_t rc = SysCompUninit(lib_);
    lib_ = nullptr;
    return rc;
  }
  MediaLibState* State() const { return static_cast<MediaLibState*>(lib_); }
  int64_t Rows(const std::string& table) {
    const std::string n = Client(db_, "SELECT count(*) FROM " + table);
    // No output becomes -1. Other output has to begin with a number, since stoll throws on an
    // error message.
    return n.empty() ? -1 : std::stoll(n);
  }
  int32_t AddFolder(const std::u16string& name) {
    CMediaLibTable t(State());
    // The name is handed over as text for the ? and not put into the SQL, so a quote in it needs
    // no escaping.
    const WCHAR* texts[] = {name.c_str()};
    return t.Exec(t.Format(u"INSERT INTO ORVIK_FOLDER (StorageId,Status,FolderName,InsertDate) "
                           u"VALUES (0,1,?,'2026-01-01 00:00:00')"),
                  texts, 1);
  }

  std::string root_, db_, version_;
  SysCompMgr* manager_ = nullptr;
  void* lib_ = nullptr;
};

}  // namespace mltest
