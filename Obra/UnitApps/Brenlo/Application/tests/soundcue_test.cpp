// Sound cues against the platform's recorded sound call and speaker volume,
// on the virtual clock so a synchronous fix sound can be watched mid-play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "brenlo/soundcue.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/mmsystem.h"
#include "navcommon/usersettings.h"

namespace {

namespace fs = std::filesystem;

// A 16-bit mono 8 kHz WAV of `ms` milliseconds of silence.
void WriteWav(const fs::path& p, uint32_t ms) {
  // At 8000 samples a second and 2 bytes a sample, one millisecond takes 16 bytes, so the
  // fixture's 500 ms files carry 8000 bytes of data.
  const uint32_t data = 16u * ms;  // 16000 bytes a second
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data, 8036
  // for a 500 ms file.
  ce::put_le32(h + 4, 36 + data);
  ce::put_le32(h + 16, 16);
  ce::put_le16(h + 20, 1);
  ce::put_le16(h + 22, 1);
  ce::put_le32(h + 24, 8000);
  ce::put_le32(h + 28, 16000);
  ce::put_le16(h + 32, 2);
  ce::put_le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  ce::put_le32(h + 40, data);
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(h), 44);
  out << std::string(data, '\0');
}

class SoundCues : public ::testing::Test {
 protected:
  SoundCues() {
    // The process id keeps test processes running at the same time out of each other's folders.
    m_root = fs::temp_directory_path() / ("sc_" + std::to_string(::getpid()));
    const fs::path audio = m_root / "HDD" / "APP" / "Trekmoor" / "AUDIO";
    fs::create_directories(audio);
    ce::set_device_root(m_root.string());
    for (const char* name :
         {"Get_FIX.wav", "Lost_FIX.wav", "Keys_low.wav", "Keys_medium.wav", "Keys.wav"}) {
      WriteWav(audio / name, 500);
    }
    // The list of played sounds and the volume outlive a single test, so both are put into a known
    // state here.
    ce::audio::clear_played_sounds();
    waveOutSetVolume(nullptr, 0x9000);
  }
  ~SoundCues() override {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  ProfileRecord& Profile() { return *CProfileSettings::Instance()->Active(); }

  fs::path m_root;
};

TEST_F(SoundCues, FixSoundPlaysAtTheProfileLevelForItsLengthThenRestoresVolume) {
  const struct {
    int32_t level;
    DWORD during;
  } cases[] = {{1, 0x3000}, {2, 0x6000}, {3, 0x9000}, {0, 0}, {7, 0}};
  ce::VirtualClockScope clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    ce::audio::clear_played_sounds();
    Profile().SetFixSoundLevel(c.level);
    bool done = false;
    // The synchronous cue blocks until the virtual clock moves, and only the test's thread moves
    // it, so the cue needs a thread of its own.
    std::thread player([&] {
      PlaySoundCue(kCueFixLost);
      done = true;
    });
    // Time may advance only once the player is waiting on the clock; otherwise the 499 and 1 ms
    // steps would not line up with the file's 500 ms.
    ASSERT_TRUE(ce::await_timed_waiters(1));
    EXPECT_EQ(c.during, ce::audio::volume());
    ce::virtual_clock_advance(499);
    EXPECT_EQ(c.during, ce::audio::volume());  // still playing
    ce::virtual_clock_advance(1);
    // Joining first makes the plain bool and the restored volume sound to read.
    player.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(0x9000u, ce::audio::volume());
    const auto played = ce::audio::played_sounds();
    ASSERT_EQ(1u, played.size());
    EXPECT_EQ(u"\\HDD\\APP\\Trekmoor\\AUDIO\\Lost_FIX.wav", played[0].name);
    EXPECT_EQ(SND_SYNC, played[0].flags);
  }
}

TEST_F(SoundCues, KeyClickFileByLevelAndOffFlag) {
  const struct {
    int32_t level;
    uint8_t off;
    const char16_t* file;  // null: nothing played
  } cases[] = {
      {1, 0, u"\\HDD\\APP\\Trekmoor\\AUDIO\\Keys_low.wav"},
      {2, 0, u"\\HDD\\APP\\Trekmoor\\AUDIO\\Keys_medium.wav"},
      {3, 0, u"\\HDD\\APP\\Trekmoor\\AUDIO\\Keys.wav"},
      {0, 0, nullptr},
      {3, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level * 10 + c.off);
    ce::audio::clear_played_sounds();
    Profile().SetKeySoundLevel(c.level);
    Profile().SetKeySoundOff(c.off);
    PlaySoundCue(kCueKeyClick);  // asynchronous: returns without time passing
    const auto played = ce::audio::played_sounds();
    if (c.file == nullptr) {
      EXPECT_TRUE(played.empty());
    } else {
      ASSERT_EQ(1u, played.size());
      EXPECT_EQ(c.file, played[0].name);
      EXPECT_EQ(SND_ASYNC, played[0].flags);
      EXPECT_EQ(0x9000u, played[0].volume);
    }
  }
  EXPECT_EQ(0, PlaySoundCueNow(3));
  EXPECT_EQ(0, PlaySoundCueNow(-1));
}

TEST_F(SoundCues, MissingFilePlaysNothingAndKeepsTheVolume) {
  fs::remove(m_root / "HDD" / "APP" / "Trekmoor" / "AUDIO" / "Get_FIX.wav");
  // Level 1 would set 0x3000, so a volume left changed would show against 0x9000.
  Profile().SetFixSoundLevel(1);
  EXPECT_EQ(FALSE, PlaySoundCueNow(kCueFixAcquired));
  EXPECT_TRUE(ce::audio::played_sounds().empty());
  EXPECT_EQ(0x9000u, ce::audio::volume());
}

}  // namespace
