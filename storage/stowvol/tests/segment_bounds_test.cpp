// Rewrites of a stored record by number: the numbers just outside the
// file's records are refused and write nothing; the first and last are
// rewritten in place.
#include "stow_segment.h"
#include "stow_test_util.h"

using namespace stowvol;
using namespace stowtest;

namespace {

class SegmentBounds : public DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    schema_.dbid = 0xF0000001u;
    schema_.props = TrailProps();
    schema_.keyOrdinal = 1;
  }
  Schema schema_;
};

TEST_F(SegmentBounds, RecordNumbersOutsideTheFileWriteNothing) {
  static constexpr const char* kFile = "Data/store.Trail_0000002a.db";
  ovnCSequentialStorage s(&schema_, u"\\Data\\", u"store.Trail");
  ASSERT_EQ(kOk, s.Open(0x2A, u"bbox(2,3);distance(2,3)", CREATE_ALWAYS));
  for (double lat : {45.0, 45.001}) {
    DWORD number = 0;
    auto props = PointProps(0x2A, {lat, 7, 100, 2, 1});
    ASSERT_EQ(kOk, s.WriteRecord(nullptr, &number, props.data(), static_cast<int>(props.size())));
  }
  const std::vector<uint8_t> before = Bytes(kFile);
  ASSERT_EQ(512u + 2 * 20, before.size());
  const struct {
    DWORD number;
    LONG want;
  } refused[] = {{1, kErrNoRecord},
                 {10, kErrNoRecord},
                 {0x100000, kErrNoRecord},
                 {0xFFFFFFFFu, kErrNoRecord},
                 {13, kErrFile}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.number);
    DWORD number = c.number;
    auto props = PointProps(0x2A, {-33.9, -18.4, -5, 9, 3});
    EXPECT_EQ(c.want,
              s.WriteRecord(nullptr, &number, props.data(), static_cast<int>(props.size())));
    EXPECT_EQ(before, Bytes(kFile)) << "header and records untouched";
  }
  // Records 11 and 12 are the file's first and last: rewritten in place.
  for (DWORD n : {11u, 12u}) {
    DWORD number = n;
    auto props = PointProps(0x2A, {-33.9, -18.4, -5, 9, 3});
    EXPECT_EQ(kOk, s.WriteRecord(nullptr, &number, props.data(), static_cast<int>(props.size())));
    EXPECT_EQ(n, number);
  }
  EXPECT_EQ(before.size(), Bytes(kFile).size()) << "no record added";
  EXPECT_EQ(kOk, s.Close());
}

}  // namespace
