#include "navinfo/ovnactivetrackref.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"

namespace fs = std::filesystem;

namespace {

TEST(ActiveTrackRef, SerialFormCarriesThePointsAndTheLastReleaseWritesTheTrack) {
  const std::string saved = ce::device_root();
  const fs::path root = fs::temp_directory_path() / ("atref_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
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
    ASSERT_EQ(length, 3u + 2 * 16);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(ce::get_le16(buffer + 1), 2);
    EXPECT_EQ(ce::get_le_f32(buffer + 3 + 16), 12.75f);
    EXPECT_EQ(ce::get_le_f32(buffer + 3 + 16 + 4), -4.25f);
    delete[] buffer;

    EXPECT_EQ(ref->AddRef(), 2);
    EXPECT_EQ(ref->Release(), 1);
    EXPECT_FALSE(fs::exists(root / "shared.trk"));
    EXPECT_EQ(ref->Release(), 0);  // deletes the track, which writes its file
    EXPECT_TRUE(fs::exists(root / "shared.trk"));
  }
  ce::set_device_root(saved);
  fs::remove_all(root);
}

}  // namespace
