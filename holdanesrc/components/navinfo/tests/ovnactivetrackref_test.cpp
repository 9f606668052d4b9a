/*
 * Takes an active track reference through its serial form and its reference count. The first test
 * feeds two fixes into a track, checks the bytes, reads them into a second reference and then
 * releases the first until the track file appears under a temporary device root. The second covers
 * no line, an empty line, 1,100 points and a buffer cut short. Callers free the buffer from
 * GetSerialData with delete[], while the references themselves end through Release.
 */
#include "navinfo/ovnactivetrackref.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"

namespace fs = std::filesystem;

namespace {

TEST(ActiveTrackRef, SerialFormCarriesThePointsAndTheLastReleaseWritesTheTrack) {
  const std::string saved = ce::device_root();
  const fs::path root = fs::temp_directory_path() / ("atref_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  // The device root is process-wide state, so the old one is put back before the directory is
  // removed.
  ce::set_device_root(root.string());
  {
    ovnTrackSettings_t settings;
    settings.m_nMode = 11;
    settings.m_nRecording = 1;
    auto* ref = new ovnCActiveTrackRef();
    auto* track = new ovnCActiveTrack(settings, 10, "\\shared.trk");
    ref->SetTrack(track);
    ovnPVTData_t fix;
    fix.m_Position.m_dLatitude = 12.5;
    fix.m_Position.m_dLongitude = -4.25;
    track->SetPVT(fix);
    fix.m_Position.m_dLatitude = 12.75;
    track->SetPVT(fix);

    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    uint16_t tag = 0;
    ASSERT_EQ(ref->GetSerialData(&buffer, &length, &tag), 0);
    // A flag byte and a 16-bit little-endian count, then 16 bytes a point: 35 bytes for two
    // points.
    ASSERT_EQ(length, 3u + 2 * 16);
    EXPECT_EQ(buffer[0], 1);  // a track line follows
    EXPECT_EQ(ce::get_le16(buffer + 1), 2);
    // The second point starts at byte 19, latitude first and longitude four bytes on. Both values
    // are exact in a float, so they can be compared without a tolerance.
    EXPECT_EQ(ce::get_le_f32(buffer + 3 + 16), 12.75f);
    EXPECT_EQ(ce::get_le_f32(buffer + 3 + 16 + 4), -4.25f);

    // Read back into another object: a line of its own, no file.
    auto* copy = new ovnCActiveTrackRef();
    ASSERT_EQ(copy->SetFromBuffer(buffer, length, tag), 0);
    ASSERT_NE(copy->GetTrackLine(), nullptr);
    EXPECT_EQ(copy->GetTrack(), nullptr);
    EXPECT_EQ(copy->GetTrackLine()->GetPoint(1)->m_fLatitude, 12.75f);
    EXPECT_EQ(copy->Release(), 0);
    delete[] buffer;
    buffer = nullptr;

    // A new reference counts 1 for its creator, hence 2 here.
    EXPECT_EQ(ref->AddRef(), 2);
    EXPECT_EQ(ref->Release(), 1);
    EXPECT_FALSE(fs::exists(root / "shared.trk"));
    EXPECT_EQ(ref->Release(), 0);  // deletes the track, which writes its file
    EXPECT_TRUE(fs::exists(root / "shared.trk"));
  }
  ce::set_device_root(saved);
  fs::remove_all(root);
}

TEST(ActiveTrackRef, SerialFormsOfNoLineAnEmptyLineALongLineAndADamagedOne) {
  auto form = [](ovnCActiveTrackRef* ref) {
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    uint16_t tag = 0;
    // EXPECT, not ASSERT: the lambda returns a value, and ASSERT needs a void function.
    EXPECT_EQ(ref->GetSerialData(&buffer, &length, &tag), 0);
    std::vector<uint8_t> out(buffer, buffer + length);
    delete[] buffer;
    return out;
  };
  auto* ref = new ovnCActiveTrackRef();
  EXPECT_EQ(form(ref), std::vector<uint8_t>{0});
  std::vector<uint8_t> none{0};
  ASSERT_EQ(ref->SetFromBuffer(none.data(), 1, 0), 0);
  EXPECT_EQ(ref->GetTrackLine(), nullptr);

  ref->SetTrackLine(new ovnCTrackLine(16, nullptr));
  // An empty line keeps the flag at 1 with a count of 0, distinct from the single 0 byte of no
  // line at all.
  EXPECT_EQ(form(ref), (std::vector<uint8_t>{1, 0, 0}));

  // 1,100 points: more than a fresh line's 256 are kept on reading.
  auto* line = new ovnCTrackLine(2000, nullptr);
  for (uint32_t i = 0; i < 1100; ++i)
    line->AddPoint({45.0f + static_cast<float>(i) * 1e-4f, 7.0f, static_cast<float>(i), 1000 + i},
                   true);
  ref->SetTrackLine(line);
  std::vector<uint8_t> bytes = form(ref);
  ASSERT_EQ(bytes.size(), 3u + 1100 * 16);
  auto* back = new ovnCActiveTrackRef();
  ASSERT_EQ(back->SetFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0);
  ASSERT_EQ(back->GetTrackLine()->GetPointCount(), 1100);
  EXPECT_EQ(back->GetTrackLine()->GetPoint(1099)->m_nTime, 2099u);
  EXPECT_EQ(back->GetTrackLine()->GetPoint(0)->m_fLatitude, 45.0f);
  EXPECT_EQ(form(back), bytes);

  // Cut short: refused, and the object holds no line.
  bytes.resize(bytes.size() - 5);
  // The count still promises 1,100 points. The object held a full line before this call, so the
  // null below shows that a refused buffer also drops the old line.
  EXPECT_EQ(back->SetFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), -1);
  EXPECT_EQ(back->GetTrackLine(), nullptr);
  EXPECT_EQ(back->Release(), 0);
  EXPECT_EQ(ref->Release(), 0);
}

}  // namespace
