// The power-loss model: what was not made durable by a sync is undone by a
// cut, newest first; what was synced stays. Files written through the
// platform's file calls.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "ce/filebatch.h"
#include "ce/files.h"
#include "ce/hostio.h"
#include "ce/kernel.h"
#include "cetest/deviceroot.h"

namespace {

std::string Content(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "<none>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PowerLoss : public ::testing::Test {
 public:
  // Runs even when an ASSERT ends a test body early, so no test leaves the model armed for the
  // next.
  void TearDown() override { ce::power_loss_disarm(); }

  // Writes the text into the file through a handle, with or without a sync.
  void Put(const char16_t* name, const std::string& text, bool sync) {
    // OPEN_ALWAYS keeps the content of an existing file, so the write goes over it from offset 0.
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
    // Cuts off the tail of a longer old file: "NEW" written over "old text" would otherwise read
    // "NEW text".
    ASSERT_TRUE(SetEndOfFile(h));
    if (sync) {
      ASSERT_TRUE(FlushFileBuffers(h));
    }
    // Closing does not count as a sync: the unsynced cases close here too and still expect the old
    // content after the cut.
    CloseHandle(h);
  }
  std::filesystem::path Host(const char* name) { return root_.path() / name; }

 private:
  cetest::TempDeviceRoot root_{"powerloss"};
};

TEST_F(PowerLoss, ACutKeepsWhatWasSyncedAndUndoesTheRest) {
  struct Case {
    const char* legend;
    std::function<void(PowerLoss&)> steps;
    const char* file;
    std::string after;
  } cases[] = {
      {"an unsynced overwrite", [](PowerLoss& t) { t.Put(u"\\a.txt", "NEW", false); }, "a.txt",
       "old text"},
      {"a synced overwrite", [](PowerLoss& t) { t.Put(u"\\a.txt", "NEW", true); }, "a.txt", "NEW"},
      {"a synced write, then an unsynced one",
       [](PowerLoss& t) {
         t.Put(u"\\a.txt", "first", true);
         t.Put(u"\\a.txt", "second!!", false);
       },
       "a.txt", "first"},
      {"an atomic replacement (synced, renamed, folder synced)",
       [](PowerLoss&) { ASSERT_TRUE(ce::write_file_atomic(u"\\a.txt", "atomic", 6)); }, "a.txt",
       "atomic"},
      {"a rename whose folder was not synced",
       [](PowerLoss&) { ASSERT_TRUE(MoveFileW(u"\\a.txt", u"\\b.txt")); }, "a.txt", "old text"},
      {"a removal whose folder was not synced",
       [](PowerLoss&) { ASSERT_TRUE(DeleteFileW(u"\\a.txt")); }, "a.txt", "old text"},
      {"a replacement that leaves its folder's sync to the caller",
       [](PowerLoss& t) {
         // The new content is synced under its own name first, so only the change of names is left
         // at risk in this case and the next.
         t.Put(u"\\b.txt", "batch", true);
         ASSERT_TRUE(ce::replace_file_unsynced(u"\\a.txt", u"\\b.txt"));
       },
       "a.txt", "old text"},
      {"that replacement, then its folder synced",
       [](PowerLoss& t) {
         t.Put(u"\\b.txt", "batch", true);
         ASSERT_TRUE(ce::replace_file_unsynced(u"\\a.txt", u"\\b.txt"));
         ASSERT_TRUE(ce::sync_folder_of(u"\\a.txt"));
       },
       "a.txt", "batch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::filesystem::remove(Host("b.txt"));
    // The cases share one root, so each starts again from a durable "old text" that the cut can
    // fall back to.
    ASSERT_TRUE(ce::write_file_atomic(u"\\a.txt", "old text", 8));
    // With 0 no call ends the process; the test makes the cut itself once the steps are done.
    ce::power_loss_arm(0);
    // An ASSERT that fails in a step leaves only the lambda; the cut and the comparison still run.
    c.steps(*this);
    ce::power_loss_cut();
    EXPECT_EQ(Content(Host(c.file)), c.after);
  }
  EXPECT_EQ(Content(Host("b.txt")), "<none>") << "the undone rename left no second name";
}

TEST_F(PowerLoss, TheCallChosenForTheCutEndsTheProcessWithTheDiskAsACutLeavesIt) {
  ASSERT_TRUE(ce::write_file_atomic(u"\\a.txt", "old text", 8));
  // Calls: write, truncate, sync (made durable), then the cut before the
  // second write.
  const pid_t child = ::fork();
  if (child == 0) {
    // The three calls of the first Put pass, and the fourth, the write of "lost", is where the
    // process ends.
    ce::power_loss_arm(4);
    Put(u"\\a.txt", "durable", true);
    Put(u"\\a.txt", "lost", true);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The child gets to its own _exit(0) only if no cut came, so the status tells the two endings
  // apart.
  EXPECT_EQ(WEXITSTATUS(status), ce::kPowerCutExit);
  EXPECT_EQ(Content(Host("a.txt")), "durable");
}

}  // namespace
