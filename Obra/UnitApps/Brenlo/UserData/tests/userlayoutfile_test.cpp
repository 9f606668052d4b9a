// The user store's layout file as the product writes it (through the object
// store's own writer) against the same layout written by the tests' own
// format writer, and its placing where [UDS] looks for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/files.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "ovndblayout.h"
#include "ovnstream.h"
#include "userdata/userlayoutfile.h"
#include "userdata/userlayout.h"

namespace {

namespace fs = std::filesystem;

// Turns a byte buffer into a layout for the length of a test. The buffer is taken by value, so a
// temporary such as the result of lw::Write can be passed straight in, and it outlives the stream
// that reads from it. A failed load does not throw: ok stays false, so test it before reading
// anything through p.
struct Loaded {
  ovnCUDSObjectPtr<ovnCDbLayout> p{new ovnCDbLayout()};
  explicit Loaded(std::vector<uint8_t> bytes) {
    ovnCStreamOnBuffer stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ok = p->Load(stream);
  }
  // Also runs when an ASSERT returns early from the test, and before p gives up its own pointer.
  ~Loaded() { p->Clear(); }
  bool ok = false;
};

// A null c_str() becomes an empty string, because building a u16string from null is undefined. An
// unset name and an empty one therefore compare equal.
std::u16string Text(const ovnstring_t& s) { return s.c_str() ? s.c_str() : u""; }

TEST(UserLayoutFile, LoadsAsTheLayoutTheTestsWriteThemselves) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(SaveUserLayout(bytes));
  Loaded product(bytes);
  ASSERT_TRUE(product.ok) << product.p->GetLoadProblem();
  // Both buffers go through the same loader and are compared as layouts, so byte differences that
  // load alike do not fail the test.
  Loaded expected(lw::Write(lw::UserLayout()));
  ASSERT_TRUE(expected.ok) << expected.p->GetLoadProblem();

  EXPECT_EQ(u"UserData", Text(product.p->GetName()));
  ASSERT_EQ(expected.p->GetTableCount(), product.p->GetTableCount());
  // Tables are matched by ID, not position. With the counts already equal and IDs distinct,
  // finding every expected table also rules out an extra one.
  for (const auto& want : expected.p->GetTables()) {
    SCOPED_TRACE(want->GetTableID());
    ovnCUDSObjectPtr<ovnCDbTableLayout> got;
    ASSERT_TRUE(product.p->GetTable(want->GetTableID(), got.Receive()));
    EXPECT_EQ(Text(want->GetName()), Text(got->GetName()));
    ASSERT_EQ(want->GetFieldCount(), got->GetFieldCount());
    // Field ordinals start at 1, so the bound is inclusive: a count of 3 reads 1, 2 and 3.
    for (uint16_t n = 1; n <= want->GetFieldCount(); ++n) {
      ovnCUDSObjectPtr<ovnCDbFieldLayout> a, b;
      ASSERT_TRUE(want->GetField(n, a.Receive()));
      ASSERT_TRUE(got->GetField(n, b.Receive()));
      EXPECT_EQ(Text(a->GetName()), Text(b->GetName()));
      EXPECT_EQ(a->GetType(), b->GetType());
    }
    ASSERT_EQ(want->GetIndexCount(), got->GetIndexCount());
    // GetIndex takes an ID, so the IDs come from the tests' layout description instead of being
    // counted up from the number of indexes.
    for (const lw::Table& t : lw::UserLayout().tables) {
      if (t.id != want->GetTableID()) continue;
      for (const lw::Index& i : t.indexes) {
        ovnCUDSObjectPtr<ovnCDbIndexLayout> a, b;
        ASSERT_TRUE(want->GetIndex(i.id, a.Receive()));
        ASSERT_TRUE(got->GetIndex(i.id, b.Receive())) << i.id;
        EXPECT_TRUE(a->IsEqual(b.get())) << i.id;
      }
    }
  }
  ASSERT_EQ(expected.p->GetRefCount(), product.p->GetRefCount());
  for (const auto& [id, want] : expected.p->GetRefMap()) {
    SCOPED_TRACE(id);
    ovnCUDSObjectPtr<ovnCDbRefLayout> got;
    ASSERT_TRUE(product.p->GetRef(id, got.Receive()));
    // The two layouts hold separate objects, so the ends of a reference are compared by ID and not
    // by pointer.
    EXPECT_EQ(want->GetSourceTable()->GetTableID(), got->GetSourceTable()->GetTableID());
    EXPECT_EQ(want->GetTargetTable()->GetTableID(), got->GetTargetTable()->GetTableID());
    EXPECT_EQ(want->GetTargetIndex()->GetIndexID(), got->GetTargetIndex()->GetIndexID());
    EXPECT_EQ(nullptr, got->GetSourceIndex());
    EXPECT_EQ(want->GetFlags(), got->GetFlags());
  }
}

// The fields the application and the PC find by name, written out here
// rather than taken from the layout's own table.
TEST(UserLayoutFile, NamedFieldsSitAtTheirOrdinals) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(SaveUserLayout(bytes));
  Loaded product(bytes);
  ASSERT_TRUE(product.ok) << product.p->GetLoadProblem();
  struct Named {
    int32_t table;
    uint16_t ordinal;
    const char16_t* name;
  };
  const Named named[] = {
      {1003, 1, u"Latitude"}, {1003, 2, u"Longitude"}, {1005, 4, u"Name"},
      {1005, 5, u"Comment"},  {1005, 9, u"Symbol"},    {1006, 5, u"Name"},
      {1007, 1, u"UID"},      {1008, 1, u"Name"},      {1008, 6, u"Kind"},
      {1009, 1, u"Name"},     {1011, 1, u"OwnerID"},   {1014, 1, u"CacheID"},
      {1014, 2, u"Name"},     {1015, 2, u"Name"},      {1017, 2, u"Name"},
      {1020, 1, u"Position"}, {1020, 7, u"Kind"},      {1024, 1, u"UID"},
      {1025, 1, u"Attached"}, {1025, 2, u"MimeType"},  {1025, 3, u"Path"},
  };
  for (const Named& n : named) {
    // A failure in the Symbol row is reported under "1005.9".
    SCOPED_TRACE(std::to_string(n.table) + "." + std::to_string(n.ordinal));
    ovnCUDSObjectPtr<ovnCDbTableLayout> table;
    ASSERT_TRUE(product.p->GetTable(n.table, table.Receive()));
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    ASSERT_TRUE(table->GetField(n.ordinal, field.Receive()));
    EXPECT_EQ(Text(field->GetName()), n.name);
  }
  // A position's two fields are doubles.
  ovnCUDSObjectPtr<ovnCDbTableLayout> point;
  ASSERT_TRUE(product.p->GetTable(1003, point.Receive()));
  for (uint16_t n : {1, 2}) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    ASSERT_TRUE(point->GetField(n, field.Receive()));
    EXPECT_EQ(field->GetType(), userlayout::kTypeDouble) << n;
  }
}

// Points the device root at a temporary folder named after the process ID, so test processes
// running side by side do not share files.
class PlacedLayout : public ::testing::Test {
 protected:
  PlacedLayout() {
    root_ = fs::temp_directory_path() / ("userlayout_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process ID may have left behind.
    fs::remove_all(root_);
    fs::create_directories(root_);
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
  }
  ~PlacedLayout() override {
    // The old root goes back before the folder is deleted, so the device root does not name a
    // missing folder.
    ce::set_device_root(saved_);
    fs::remove_all(root_);
  }
  // Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
  std::string saved_;
};

TEST_F(PlacedLayout, WrittenOnceIntoMissingFoldersAndNeverReplaced) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(SaveUserLayout(bytes));
  bool written = false;
  ASSERT_TRUE(WriteMissingUserLayout(u"\\HDD\\USER\\Store\\", u"uds.bin", &written));
  EXPECT_TRUE(written);
  const fs::path file = root_ / "HDD" / "USER" / "Store" / "uds.bin";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Read(file));

  // A layout already there (an older or a user's own) stays as it is.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "kept";
  // The temporary stream above closed at the end of its statement, so "kept" is on disk by now.
  // The folder comes without its trailing backslash this time, and written is still true from the
  // first call, so the call itself must clear it.
  ASSERT_TRUE(WriteMissingUserLayout(u"\\HDD\\USER\\Store", u"uds.bin", &written));
  EXPECT_FALSE(written);
  EXPECT_EQ("kept", Read(file));
}

TEST_F(PlacedLayout, RefusesWhatItCannotPlace) {
  // Starts true so that the first refusal has to reset it.
  bool written = true;
  EXPECT_FALSE(WriteMissingUserLayout(u"", u"uds.bin", &written));
  EXPECT_FALSE(written);
  EXPECT_FALSE(WriteMissingUserLayout(u"\\HDD\\USER", u"", &written));
  // A folder path that is a file cannot take the layout.
  std::ofstream(root_ / "HDD") << "a file";
  // "HDD" is now a plain file, so no "USER" folder can be made beneath it.
  EXPECT_FALSE(WriteMissingUserLayout(u"\\HDD\\USER", u"uds.bin", &written));
  EXPECT_FALSE(written);
}

}  // namespace
