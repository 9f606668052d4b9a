// Deleting a photo from a list over a real catalogue: the file and its
// row go together (the sqlite3 client reads the database), the navigation
// program hears of it, and every refusal keeps both.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "ce/cardmount.h"
#include "ce/files.h"
#include "photoview/pvdelete.h"
#include "support/pvfixture.h"
#include "support/videofixture.h"

namespace {

constexpr char kClient[] = "/usr/bin/sqlite3";

// Stands in for the boxes the user would see: Ask gives the preset answer, 1 for yes, and notes
// the ids it was asked with.
struct Ui : PvDeleteUi {
  int32_t answer = 1;
  std::vector<std::pair<UINT, UINT>> asked, told;
  int32_t missing = 0;
  int32_t Ask(UINT title, UINT text) override {
    asked.push_back({title, text});
    return answer;
  }
  void Tell(UINT title, UINT text) override { told.push_back({title, text}); }
  void TellMissing() override { ++missing; }
};

class Delete : public pvtest::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    source_ = std::make_unique<MediaRecordQuerySource>(nullptr, 1, 1, 0, nullptr, nullptr, 1);
    list_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
  }
  // The card is made writable first, as a failed test may have left it protected. The list then
  // goes before the source it points to, and both before the base class's own teardown.
  void TearDown() override {
    ce::set_card_read_only(false);
    list_.reset();
    source_.reset();
    LibraryTest::TearDown();
  }
  // The list is built anew, so a second call also finds the photos added since the first.
  void Open() {
    list_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
    ASSERT_EQ(list_->Open(), 1);
  }
  // A photo on the memory card, its folder watched.
  void AddCardPhoto(const std::string& name) {
    std::filesystem::create_directories(root_->path() / "SDMMC" / "DCIM");
    const auto bytes = pvtest::Photo(64, 48, 3);
    std::ofstream(root_->path() / "SDMMC" / "DCIM" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    int32_t folder = 0, id = -1;
    auto add = SysCompEntry<pvtest::AddMediaFileFn>(lib_, pvtest::kAddMediaFile);
    ASSERT_EQ(add(lib_, u"\\sdmmc\\DCIM", 0, &folder), 0);
    const std::u16string path = u"\\sdmmc\\DCIM\\" + ce::from_utf8(name);
    ASSERT_EQ(add(lib_, path.c_str(), 1, &id), 0);
  }
  std::string Rows() {
    const std::string db = (root_->path() / "HDD" / "USER" / "Sonapix.db").string();
    // 2>&1 brings the client's errors into the result, so a failed query does not look like a
    // table without rows.
    const std::string command = std::string(kClient) + " -batch '" + db +
                                "' \"SELECT Name FROM ORVIK_MEDIA_BASE ORDER BY Name\" 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[512];
      while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
      pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Looks through the host's file system, not the list or the catalogue, so it can disagree with
  // both.
  bool Exists(const std::string& name, const char* folder = "HDD") {
    return std::filesystem::exists(root_->path() / folder / "DCIM" / name);
  }
  std::unique_ptr<MediaRecordQuerySource> source_;
  std::unique_ptr<PvMediaQueryList> list_;
  pvtest::NoteLink link_;
  Ui ui_;
};

TEST_F(Delete, AnsweredYesTheFileAndItsRowGoAndTheNavigationProgramHears) {
  if (access(kClient, X_OK) != 0) GTEST_SKIP() << "needs sqlite3";
  AddPhoto("a.jpg", pvtest::Photo(64, 48, 1));
  AddPhoto("b.jpg", pvtest::Photo(64, 48, 2));
  Open();
  ASSERT_EQ(list_->GetCount(), 2);
  WCHAR path[260] = {};
  // The path is read before the deletion, since index 0 means another photo afterwards. The two
  // names are then told apart by it, so the test does not rely on the list's order.
  ASSERT_TRUE(list_->GetItemText(0, 0, path, 260));
  const std::string full = ce::to_utf8(path);
  const std::string gone = full.substr(full.rfind('\\') + 1);
  const std::string kept = gone == "a.jpg" ? "b.jpg" : "a.jpg";
  EXPECT_EQ(PvDeleteItem(list_.get(), 0, &link_, nullptr, &ui_, nullptr, nullptr), kPvDeleteDone);
  EXPECT_EQ(ui_.asked, (std::vector<std::pair<UINT, UINT>>{{147, 145}}));
  EXPECT_FALSE(Exists(gone));
  EXPECT_TRUE(Exists(kept));
  // One line means one row: the deleted name has left the table, and the path stands there in
  // lower case.
  EXPECT_EQ(Rows(), "\\hdd\\dcim\\" + kept);
  // The open list drops the item itself; it is not opened again here.
  EXPECT_EQ(list_->GetCount(), 1);
  EXPECT_EQ(link_.requests, std::vector<int32_t>{kNavRequestDeleted});
  EXPECT_EQ(link_.paths, std::vector<std::u16string>{path});
}

TEST_F(Delete, RefusalsKeepTheFileAndItsRow) {
  if (access(kClient, X_OK) != 0) GTEST_SKIP() << "needs sqlite3";
  AddCardPhoto("c.jpg");
  Open();
  const std::string before = Rows();
  ASSERT_EQ(before, "\\sdmmc\\dcim\\c.jpg");
  // An empty told means the refusal is silent: just the protected card leads to a message.
  struct Row {
    const char* legend;
    std::function<void()> arrange;
    PvNavLink* link;
    int32_t result;
    std::vector<std::pair<UINT, UINT>> told;
  } rows[] = {
      {"answered no", [&] { ui_.answer = 0; }, &link_, kPvDeleteCancelled, {}},
      {"no navigation link", [] {}, nullptr, kPvDeleteNothing, {}},
      {"a write-protected card",
       [] { ce::set_card_read_only(true); },
       &link_,
       kPvDeleteFailed,
       {{148, 509}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // The answers are reset before arrange, which may set its own; the other way round the reset
    // would turn the refusal back into a yes.
    ui_ = Ui{};
    r.arrange();
    EXPECT_EQ(PvDeleteItem(list_.get(), 0, r.link, nullptr, &ui_, nullptr, nullptr), r.result);
    ce::set_card_read_only(false);
    EXPECT_TRUE(Exists("c.jpg", "SDMMC"));
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(ui_.told, r.told);
    // The requests are not cleared between rows, so one sent by any row fails this check there and
    // in the rows after it.
    EXPECT_TRUE(link_.requests.empty());
  }
}

TEST_F(Delete, AReadOnlyFileIsAskedForAndAGoneFileLosesItsRow) {
  if (access(kClient, X_OK) != 0) GTEST_SKIP() << "needs sqlite3";
  AddPhoto("a.jpg", pvtest::Photo(64, 48, 1));
  Open();
  const std::u16string path = DevicePath("a.jpg");
  // The attribute changes the question: text 144 is asked here, 145 for an ordinary file.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  ui_.answer = 0;
  EXPECT_EQ(PvDeleteItem(list_.get(), 0, &link_, nullptr, &ui_, nullptr, nullptr),
            kPvDeleteCancelled);
  EXPECT_EQ(ui_.asked, (std::vector<std::pair<UINT, UINT>>{{147, 144}}));
  ui_.answer = 1;
  EXPECT_EQ(PvDeleteItem(list_.get(), 0, nullptr, nullptr, &ui_, nullptr, nullptr),
            kPvDeleteNothing);
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY)
      << "not deleted without the navigation program, and still read-only";
  std::vector<int32_t> pauses;
  // Notes the flag of each call through the context pointer: a deletion calls it with 0 first and
  // then with 1, as the pair below shows.
  auto note = [](void* c, int32_t resume) {
    static_cast<std::vector<int32_t>*>(c)->push_back(resume);
  };
  EXPECT_EQ(PvDeleteItem(list_.get(), 0, &link_, nullptr, &ui_, note, &pauses), kPvDeleteDone);
  EXPECT_EQ(pauses, (std::vector<int32_t>{0, 1}));
  EXPECT_FALSE(Exists("a.jpg"));

  // Removed outside the program: the built-in box, then the row goes.
  AddPhoto("b.jpg", pvtest::Photo(64, 48, 2));
  Open();
  ASSERT_EQ(list_->GetCount(), 1);
  // The file goes after Open, so the list and the table still hold it when the deletion starts.
  std::filesystem::remove(root_->path() / "HDD" / "DCIM" / "b.jpg");
  // Drops the request left by a.jpg, so the check below sees this deletion's alone.
  link_.requests.clear();
  EXPECT_EQ(PvDeleteItem(list_.get(), 0, &link_, nullptr, &ui_, nullptr, nullptr),
            kPvDeleteWasGone);
  EXPECT_EQ(ui_.missing, 1);
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(link_.requests, std::vector<int32_t>{kNavRequestDeleted});
  // The item of the gone file has left the list too, so index 0 is already past its end.
  EXPECT_EQ(PvDeleteItem(list_.get(), 0, &link_, nullptr, &ui_, nullptr, nullptr), kPvDeleteNothing)
      << "an index beyond the list";
}

}  // namespace
