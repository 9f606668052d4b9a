// The active-track holder: a shared object held by reference and replaced
// by the next, a serial one read into an object of its own, a form that
// does not read leaving the holder empty.
#include <gtest/gtest.h>

#include "routes/activetrack.h"

namespace {

// A data object that hands out the serial form it was given (kind 4).
class SerialTrack : public ovnCData<> {
 public:
  explicit SerialTrack(std::vector<uint8_t> form)
      : ovnCData<>(ACTIVE_TRACK_DATA_ID, 44, 1), m_form(std::move(form)) {
    m_nFormatTag = OVN_DATA_FORMAT_SERIAL;
  }
  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override {
    *buffer = new uint8_t[m_form.size()];
    std::copy(m_form.begin(), m_form.end(), *buffer);
    *length = static_cast<uint32_t>(m_form.size());
    *tag = 0;
    return 0;
  }

 private:
  std::vector<uint8_t> m_form;
};

TEST(ActiveTrackHolder, SharedObjectsAreHeldAndReplacedSerialOnesReadBack) {
  ActiveTrackLinePtr holder;
  auto* first = new ovnCActiveTrackRef();
  auto* second = new ovnCActiveTrackRef();
  holder.OnData(first);
  EXPECT_EQ(holder.Get(), first);
  EXPECT_EQ(first->AddRef(), 3);  // the creator's, the holder's and this one
  first->Release();
  holder.OnData(second);
  EXPECT_EQ(holder.Get(), second);
  EXPECT_EQ(first->Release(), 0);  // the holder let go of it
  EXPECT_EQ(second->Release(), 1);

  SerialTrack serial({1, 1, 0, 0, 0, 0x40, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  holder.OnData(&serial);
  ASSERT_NE(holder.Line(), nullptr);
  EXPECT_EQ(holder.Line()->GetPointCount(), 1);
  EXPECT_EQ(holder.Line()->GetPoint(0)->m_fLatitude, 48.0f);

  uint8_t damaged[] = {1, 9, 0, 1};
  EXPECT_EQ(holder.CreateFromBuffer(ACTIVE_TRACK_DATA_ID, damaged, sizeof damaged, 0), -1);
  EXPECT_EQ(holder.Get(), nullptr);
}

}  // namespace
