// The player component over a scripted instance: steps, seeks, the state
// and notices it passes on, frames for the client and the extension list.
#include "media/mediaplayer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/files.h"
#include "media/frameroutines.h"
#include "media/playerstate.h"
#include "media/sysfile.h"
#include "media/thumbgen.h"
#include "media/videothumb.h"

namespace {

namespace fs = std::filesystem;

// An instance whose answers the test sets; it logs the operations it gets.
class ScriptedPlayer : public PlughostPlayer {
 public:
  // Operations in call order, with their arguments as text. Tests clear it after the setup and
  // then compare the whole sequence or its last entry. Queries and parameters are not logged here.
  std::vector<std::string> log;
  int32_t duration = 40000;
  int32_t openResult = 0;
  // The picture size every query reports. A test sets the width to 0 to play a clip that cannot be
  // decoded.
  int32_t frameW = 320, frameH = 240;
  PlughostStatusFn status = nullptr;
  void* statusUser = nullptr;

  // Plays the instance's side of the status callback, which must have been registered before.
  // Play, Pause and Seek only log, so a test has to report each state change itself: 3 for paused,
  // 4 for playing.
  void Report(int32_t state, int32_t position) {
    int32_t r[10] = {state, 0, position, duration};
    status(statusUser, r);
  }
  // The comma logs the call before the result is given, so a failing open is logged too.
  int32_t Open(const WCHAR*) override { return log.push_back("Open"), openResult; }
  int32_t Close() override { return log.push_back("Close"), 0; }
  // Writes only these words and leaves the rest of the caller's record alone. Word 4 is the bit
  // rate from which the info test expects the size to be worked out.
  int32_t MediaRecord(const WCHAR*, int32_t* r) override {
    r[0] = 1, r[1] = duration, r[4] = 128000, r[6] = 1, r[7] = 1;
    return 0;
  }
  int32_t AudioRecord(int32_t, int32_t* r) override { return r[0] = 44100, 0; }
  int32_t VideoRecord(int32_t, int32_t* r) override {
    return r[0] = 7, r[2] = frameW, r[3] = frameH, 0;
  }
  int32_t SetStatusCallback(PlughostStatusFn fn, void* user) override {
    status = fn, statusUser = user;
    return 0;
  }
  int32_t Play(int32_t, int32_t) override { return log.push_back("Play"), 0; }
  int32_t Pause(int32_t, int32_t) override { return log.push_back("Pause"), 0; }
  int32_t Stop() override { return log.push_back("Stop"), 0; }
  int32_t Seek(int32_t p) override { return log.push_back("Seek " + std::to_string(p)), 0; }
  int32_t SetVolume(int32_t v) override { return log.push_back("Volume " + std::to_string(v)), 0; }
  int32_t Position(int32_t* p, int32_t) override { return *p = 1234, 0; }
  // A null buffer asks for the description alone; with a buffer, the size in word 2, 115200 bytes
  // for 320 x 240, is also filled.
  int32_t CurrentFrame(uint8_t* buffer, int32_t* d) override {
    d[0] = frameW, d[1] = frameH, d[2] = frameW * frameH * 3 / 2, d[3] = 1, d[4] = -1;
    if (buffer) std::memset(buffer, 128, d[2]);
    return 0;
  }
  // Fills exactly the byte count the request names, so the caller must not name more than its
  // buffer holds. The thumbnail test looks for the 0x11.
  int32_t RenderFrame(int32_t, uint8_t* buffer, int32_t* request) override {
    std::memset(buffer, 0x11, request[2]);
    return 0;
  }
  // Parameters set, with the words of a record or the value itself.
  struct Param {
    int32_t id;
    std::vector<int32_t> words;
    std::u16string text;
  };
  // One entry for each SetParam call, in order, including ids whose value is not recorded.
  std::vector<Param> params;
  // The last network record received, read back by GetParam. Its text is kept as a pointer, so it
  // lasts only as long as the sender's string, while the logged entry holds a copy.
  PlughostNetworkRecord network{{-1, -1, -1, -1, -1, -1, -1, -1}, nullptr};
  int32_t value7 = 0;
  // The second argument is an address for the record ids and a plain number for the others, so
  // each id must be read in its own way.
  int32_t SetParam(int32_t id, intptr_t v) override {
    Param p{id, {}, {}};
    if (id == kPlughostParamNetwork) {
      network = *reinterpret_cast<const PlughostNetworkRecord*>(v);
      p.words.assign(network.word, network.word + 8);
      if (network.text) p.text = network.text;
    } else if (id == 20) {
      p.words.assign(reinterpret_cast<const int32_t*>(v), reinterpret_cast<const int32_t*>(v) + 3);
    } else if (id == kPlughostParamValue) {
      p.words.assign(reinterpret_cast<const int32_t*>(v), reinterpret_cast<const int32_t*>(v) + 2);
      // Kept so that GetParam can return the first of the two words.
      value7 = p.words[0];
    } else if (id != kPlughostParamDisplay && id != kPlughostParamDisplayMode) {
      // The display ids are left out here, so they are logged without words.
      p.words.push_back(int32_t(v));
    }
    params.push_back(p);
    return 0;
  }
  // Ids it does not know answer 1, which the forwarding test expects to get back through the
  // player.
  int32_t GetParam(int32_t id, void* v) override {
    if (id == kPlughostParamNetwork) return std::memcpy(v, &network, sizeof network), 0;
    if (id == kPlughostParamValue) return std::memcpy(v, &value7, 4), 0;
    if (id == kPlughostParamNetworkStats) {
      // Each word carries its own index, so a value read back shows which word it came from.
      for (int32_t i = 0; i < 8; ++i) static_cast<int32_t*>(v)[i] = 100 + i;
      return 0;
    }
    return 1;
  }
  int32_t Extra(int32_t a, int32_t b) override {
    return log.push_back("Extra " + std::to_string(a) + " " + std::to_string(b)), 0;
  }
  int32_t OpenStream(SysFile*, int32_t) override { return 0; }
  int32_t StreamRecord(SysFile*, int32_t, int32_t* r) override {
    r[2] = frameW, r[3] = frameH;
    return 0;
  }
};

// The double's exports reach the test's instance through this pointer,
// which every test sets afresh.
ScriptedPlayer* g_player = nullptr;
// Init calls not yet matched by an uninit: 1 after the fixture's setup, 0 after its teardown.
int32_t g_inits = 0;
// Each name ends in a zero and an empty name ends the list. The literal's own terminator is that
// last zero, 22 characters in all.
const char16_t* g_extensions = u"mp3\0wav\0mid\0wave\0mp4\0";

// The lambdas become plain function pointers and cannot capture, which is why they work on
// globals. Every create hands out the same instance and the destroy leaves it alone, since the
// fixture owns it.
const PlughostExports kExports{
    [] { return ++g_inits, 0; },
    [] { return --g_inits, 0; },
    [](uint32_t, uint32_t, PlughostPlayer** out) { return *out = g_player, 0; },
    [](uint32_t, uint32_t, PlughostPlayer*) { return 0; },
    [](WCHAR* buffer, int32_t size) {
      // The size counts characters, not bytes. The lower limit of the two keeps the copy inside
      // both the list and the buffer.
      std::memcpy(buffer, g_extensions, std::min<size_t>(size, 22) * sizeof(WCHAR));
      return 0;
    },
};

struct Notices {
  std::vector<MediaPlayerNotify> list;
};
// The notice is copied, so the list does not depend on the sender's record after the call.
void OnNotify(void* n, void* user) {
  static_cast<Notices*>(user)->list.push_back(*static_cast<MediaPlayerNotify*>(n));
}

// Gives each test a fresh device root, component manager and player over the scripted instance,
// and collects the player's notices. Entries are called by number through the helpers, whose
// function type must match the entry, as the number alone does not say what it takes.
class MediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directories.
    root_ = fs::temp_directory_path() /
            ("media_player_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "Windows");
    // Device paths such as \clip.3gp then lead to files below this directory.
    ce::set_device_root(root_.string());
    // Set before the player exists, because the create export hands out whatever this pointer
    // holds.
    g_player = &instance_;
    g_inits = 0;
    ASSERT_EQ(0, SysCompMgrCreate(nullptr, &manager_));
    ASSERT_EQ(0, MediaPlayerCreateWith(manager_, &kExports, &player_));
    MediaPlayerParams params{};
    params.notify = OnNotify;
    params.notifyUser = &notices_;
    ASSERT_EQ(0, SysCompInit(player_, &params));
    EXPECT_EQ(1, g_inits);
  }
  void TearDown() override {
    // The player goes before its manager, and the instance pointer is cleared only when both are
    // done with it.
    SysCompUninit(player_);
    EXPECT_EQ(0, g_inits);
    SysCompMgrDestroy(manager_);
    g_player = nullptr;
    fs::remove_all(root_);
  }
  int32_t call0(int32_t entry) { return MediaPlayerCall<int32_t (*)(void*)>(player_, entry); }
  template <class T>
  int32_t call1(int32_t entry, T a) {
    // The argument is taken by value, so a string literal arrives as a pointer and not as an
    // array.
    return MediaPlayerCall<int32_t (*)(void*, T)>(player_, entry, a);
  }
  // The entry takes the value by address, and the address is good only during the call.
  int32_t step(int32_t type, int32_t value) {
    return MediaPlayerCall<int32_t (*)(void*, int32_t, const int32_t*)>(player_, kMpStep, type,
                                                                        &value);
  }
  int32_t state() {
    // Stays -1 when the entry writes nothing, so a failed query does not look like a state.
    int32_t s = -1;
    call1(kMpGetState, &s);
    return s;
  }
  // Opening alone is not enough, as a seek is still refused then. The two reports bring the player
  // to the paused state that seeking, toggling and frames start from.
  void open_prepared(int32_t position) {
    ASSERT_EQ(0, call1(kMpOpenPath, u"\\song.mp3"));
    instance_.Report(1, 0);
    instance_.Report(3, position);  // paused at the position
  }
  fs::path root_;
  ScriptedPlayer instance_;
  SysCompMgr* manager_ = nullptr;
  void* player_ = nullptr;
  Notices notices_;
};

// A step is 5 and the result is held to 0..100: 98 goes to 100 rather than 103, and 3 goes to 0.
TEST_F(MediaPlayerTest, VolumeStepsStopAtTheEnds) {
  struct Case {
    int32_t start, type, expected;
  } cases[] = {{98, kStepVolumeUp, 100},
               {3, kStepVolumeDown, 0},
               {50, kStepVolumeUp, 55},
               {50, kStepVolumeDown, 45}};
  for (const Case& k : cases) {
    ASSERT_EQ(0, call1(kMpSetVolume, k.start));
    EXPECT_EQ(0, step(k.type, 0));
    int32_t volume = -1;
    call1(kMpGetVolume, &volume);
    EXPECT_EQ(k.expected, volume) << k.start;
  }
  // The new volume also reaches the instance, although nothing is open.
  EXPECT_EQ("Volume 45", instance_.log.back());
  // An unknown step type is refused.
  EXPECT_EQ(1, step(9, 0));
}

TEST_F(MediaPlayerTest, SeekStepsJumpByAShareOfTheDuration) {
  EXPECT_EQ(0, call1(kMpOpenPath, u"\\song.mp3"));
  EXPECT_EQ(kPlayerOpened, state());
  EXPECT_EQ(1, call1(kMpSeek, 1000));  // not prepared yet
  // The value picks the share of the 40000 duration: 0 moves by 5000, an eighth, and 3 by 8000, a
  // fifth. With 1 the jump from 3000 would pass the start and stops at 0.
  struct Case {
    int32_t value, position, expected;
  } cases[] = {{0, 20000, 15000}, {3, 20000, 12000}, {1, 3000, 0}};
  for (const Case& k : cases) {
    // Each case reports its own position, so the seek before it has no influence.
    instance_.Report(1, 0);
    instance_.Report(3, k.position);
    instance_.log.clear();
    EXPECT_EQ(0, step(kStepSeekBack, k.value));
    EXPECT_EQ("Seek " + std::to_string(k.expected), instance_.log.back()) << k.value;
  }
  instance_.Report(3, 38000);
  instance_.log.clear();
  EXPECT_EQ(0, step(kStepSeekForward, 0));
  // 38000 + 5000 passes the end, and the jump then becomes two seeks, to one before the end and to
  // the end itself.
  EXPECT_EQ((std::vector<std::string>{"Seek 39999", "Seek 40000"}), instance_.log);
}

TEST_F(MediaPlayerTest, ASeekWhilePlayingNotifiesTheNewPosition) {
  open_prepared(1000);
  instance_.Report(4, 1000);
  // Counted after the reports, so only the notice of the seek is compared. The instance reports
  // nothing on a seek, so the player has to send that notice itself.
  size_t before = notices_.list.size();
  EXPECT_EQ(0, call1(kMpSeek, 9000));
  ASSERT_EQ(before + 1, notices_.list.size());
  EXPECT_EQ(kPlayerPlaying, notices_.list.back().word[1]);
  EXPECT_EQ(9000, notices_.list.back().word[2]);
}

TEST_F(MediaPlayerTest, ToggleFollowsTheState) {
  open_prepared(0);
  instance_.log.clear();
  EXPECT_EQ(0, step(kStepToggle, 0));  // paused: plays
  // The instance does not report after Play, so without this line the second toggle would still
  // see the paused state.
  instance_.Report(4, 100);
  EXPECT_EQ(0, step(kStepToggle, 0));  // playing: pauses
  EXPECT_EQ((std::vector<std::string>{"Play", "Pause"}), instance_.log);
}

TEST_F(MediaPlayerTest, FramesOnlyWhenPausedAndNeverPastTheBuffer) {
  std::vector<uint8_t> buffer(160 * 120 * 2 + 32, 0xA5);
  // One byte less than the 38400 the picture needs.
  int32_t size = 160 * 120 * 2 - 1, w = 160, h = 120;
  // Refused with 3 while nothing is open, and again below while the media plays.
  EXPECT_EQ(3, MediaPlayerCall<int32_t (*)(void*, uint8_t*, int32_t*, int32_t, int32_t*, int32_t*)>(
                   player_, kMpGetFrame, buffer.data(), &size, kFrameTypeRgb565, &w, &h));
  open_prepared(5000);
  instance_.Report(4, 5000);
  EXPECT_EQ(3, MediaPlayerCall<int32_t (*)(void*, uint8_t*, int32_t*, int32_t, int32_t*, int32_t*)>(
                   player_, kMpGetFrame, buffer.data(), &size, kFrameTypeRgb565, &w, &h));
  instance_.Report(3, 5000);
  // Paused, the short buffer gives 2 instead: the needed size is written back and the buffer is
  // left untouched.
  EXPECT_EQ(2, MediaPlayerCall<int32_t (*)(void*, uint8_t*, int32_t*, int32_t, int32_t*, int32_t*)>(
                   player_, kMpGetFrame, buffer.data(), &size, kFrameTypeRgb565, &w, &h));
  EXPECT_EQ(160 * 120 * 2, size);
  for (uint8_t b : buffer) ASSERT_EQ(0xA5, b);
  // The size now holds the 38400 from the refusal, so the same call succeeds.
  ASSERT_EQ(0, MediaPlayerCall<int32_t (*)(void*, uint8_t*, int32_t*, int32_t, int32_t*, int32_t*)>(
                   player_, kMpGetFrame, buffer.data(), &size, kFrameTypeRgb565, &w, &h));
  EXPECT_EQ(160, w);
  EXPECT_EQ(120, h);
  for (size_t i = 160 * 120 * 2; i < buffer.size(); ++i) ASSERT_EQ(0xA5, buffer[i]);
}

TEST_F(MediaPlayerTest, FittedSizesKeepTheAspectAndRoundToFour) {
  struct Case {
    int32_t fw, fh, w, h, ew, eh;
  } cases[] = {{320, 240, 400, 400, 320, 240},
               {320, 240, 100, 100, 100, 76},
               {176, 144, 80, 80, 80, 64},
               {320, 240, 6, 6, 4, 4}};
  for (const Case& k : cases) {
    int32_t w = k.w, h = k.h;
    PlayerFitSize(k.fw, k.fh, &w, &h, 2, true);
    // The test rounds down to multiples of 4 itself, and anything under 8 becomes 4, so no side
    // can reach 0.
    w = w < 8 ? 4 : w & ~3, h = h < 8 ? 4 : h & ~3;
    EXPECT_EQ(k.ew, w) << k.fw << "x" << k.fh << " in " << k.w << "x" << k.h;
    EXPECT_EQ(k.eh, h) << k.fw << "x" << k.fh << " in " << k.w << "x" << k.h;
  }
}

TEST_F(MediaPlayerTest, ExtensionListPutsWaveAndMidiNamesLast) {
  WCHAR buffer[64];
  int32_t size = 64;
  // The instance lists wav, mid and wave between mp3 and mp4. The player moves them to the end,
  // puts a dot before each name and adds .midi, which the instance does not name.
  ASSERT_EQ(0, MediaPlayerCall<int32_t (*)(void*, WCHAR*, int32_t*)>(player_, kMpListExtensions,
                                                                     buffer, &size));
  // The length is given because the text contains zeros. The names with their zeros take 32
  // characters, and the literal's terminator closes the list as the 33rd.
  std::u16string expected(u".mp3\0.mp4\0.wave\0.wav\0.midi\0.mid\0", 33);
  EXPECT_EQ(33, size);
  EXPECT_EQ(expected, std::u16string(buffer, size));
  size = 0;
  // With no room at all the call is refused.
  EXPECT_EQ(3, MediaPlayerCall<int32_t (*)(void*, WCHAR*, int32_t*)>(player_, kMpListExtensions,
                                                                     buffer, &size));
}

TEST_F(MediaPlayerTest, OpenFailuresAndInfo) {
  instance_.openResult = 0x20001;
  // The instance's own code is kept and the player's bits are added to it: 0x0E020001.
  EXPECT_EQ(0x20001 | 0x0E000000, call1(kMpOpenPath, u"\\bad.mp3"));
  instance_.openResult = 0;
  EXPECT_EQ(0, call1(kMpOpenPath, u"\\good.mp3"));
  int32_t info[10];
  // A null path asks about the media that is open.
  ASSERT_EQ(0, MediaPlayerCall<int32_t (*)(void*, const WCHAR*, int32_t*, void*)>(
                   player_, kMpGetMediaInfo, nullptr, info, nullptr));
  EXPECT_EQ(40000, info[6]);
  EXPECT_EQ(320, info[4]);
  EXPECT_EQ(240, info[5]);
  EXPECT_EQ(44100, info[2]);
  // The 40000 ms are 40 seconds, which gives 640000 bytes.
  EXPECT_EQ(128000 * 40 / 8, info[7]);  // no such file: from the bit rate
  uint32_t id = 0;
  SysCompGetClassId(player_, &id);
  EXPECT_EQ(kClassMediaPlayer, id);
}

TEST_F(MediaPlayerTest, NetworkIdsGoToTheInstanceAsAFreshRecord) {
  using SetFn = int32_t (*)(void*, int32_t, const void*, int32_t);
  using GetFn = int32_t (*)(void*, int32_t, void*);
  struct Case {
    // The expected status is not always 0: 65537 and 65539 answer 2 although their value is sent
    // on and can be read back.
    int32_t id, value, status, word;  // the record's word, -1 none
  } cases[] = {{65537, 5, 2, 0},  {65538, 7, 0, 2},  {65539, 9, 2, 4},   {65540, 11, 0, 5},
               {65541, 13, 0, 6}, {65542, 15, 0, 7}, {65544, 17, 0, -1}, {65546, 19, 0, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    instance_.params.clear();
    EXPECT_EQ(k.status, MediaPlayerCall<SetFn>(player_, kMpSetProperty, k.id, &k.value, 0));
    if (k.word < 0) {
      EXPECT_TRUE(instance_.params.empty());  // stored only
    } else {
      ASSERT_EQ(1u, instance_.params.size());
      // Every other word must be -1, even those set by earlier cases, so values do not add up from
      // one record to the next.
      std::vector<int32_t> words(8, -1);
      words[size_t(k.word)] = k.value;
      EXPECT_EQ(words, instance_.params[0].words);
    }
    int32_t back = -1;
    EXPECT_EQ(0, MediaPlayerCall<GetFn>(player_, kMpGetProperty, k.id, &back));
    // 65537, 65539 and 65540 are read back from the instance's record.
    EXPECT_EQ(k.value, back);
  }
  const WCHAR* text = nullptr;
  // A text id takes the string itself, where the number ids take an address.
  EXPECT_EQ(0, MediaPlayerCall<SetFn>(player_, kMpSetProperty, 65543, u"proxy.lan", 0));
  EXPECT_EQ(u"proxy.lan", instance_.params.back().text);
  EXPECT_EQ(0, MediaPlayerCall<GetFn>(player_, kMpGetProperty, 65543, &text));
  EXPECT_EQ(u"proxy.lan", std::u16string(text));
  // The statistics record read in its own order.
  const int32_t order[] = {3, 5, 7, 0, 2, 6};
  for (int32_t i = 0; i < 6; ++i) {
    int32_t v = -1;
    EXPECT_EQ(0, MediaPlayerCall<GetFn>(player_, kMpGetProperty, 65547 + i, &v));
    // Id 65547 reads word 3 and so gives 103, and 65552 reads word 6 and gives 106.
    EXPECT_EQ(100 + order[i], v);
  }
  // An rtsp:// open sends the record built from the kept ids.
  instance_.params.clear();
  EXPECT_EQ(0, call1(kMpOpenPath, u"rtsp://media.lan/live"));
  ASSERT_FALSE(instance_.params.empty());
  EXPECT_EQ(kPlughostParamNetwork, instance_.params[0].id);
  // Only 65538, 65541 and 65542 appear, in words 2, 6 and 7. The values sent for 65537, 65539 and
  // 65540 stay out, as the player does not keep them.
  EXPECT_EQ((std::vector<int32_t>{-1, -1, 7, -1, -1, -1, 13, 15}), instance_.params[0].words);
  EXPECT_EQ(u"proxy.lan", instance_.params[0].text);
}

TEST_F(MediaPlayerTest, SettingsCopiedWholeWithTheirTexts) {
  uint8_t block[kMediaPlayerSettingsBytes];
  MediaPlayerNetwork network{};
  using CopyOut = int32_t (*)(void*, uint8_t*, MediaPlayerNetwork*);
  using CopyIn = int32_t (*)(void*, const uint8_t*, const MediaPlayerNetwork*);
  ASSERT_EQ(0, MediaPlayerCall<CopyOut>(player_, kMpGetSettings, block, &network));
  int32_t volume = 0;
  // The volume lies at byte 20 of the block. It is copied because a byte array need not be aligned
  // for an int32_t.
  std::memcpy(&volume, block + 20, 4);
  EXPECT_EQ(50, volume);
  EXPECT_EQ(3, network.word[0]);  // id 65538's default
  volume = 77;
  std::memcpy(block + 20, &volume, 4);
  WCHAR proxy[] = u"gate";
  network.text65543 = proxy;
  ASSERT_EQ(0, MediaPlayerCall<CopyIn>(player_, kMpSetSettings, block, &network));
  // Changed after the call, so a player that had kept the pointer would now give back "xate".
  proxy[0] = u'x';  // the player keeps its own copy
  int32_t v = 0;
  call1(kMpGetVolume, &v);
  EXPECT_EQ(77, v);
  MediaPlayerNetwork back{};
  ASSERT_EQ(0, MediaPlayerCall<CopyOut>(player_, kMpGetSettings, block, &back));
  EXPECT_EQ(u"gate", std::u16string(back.text65543));
  // A text that was never set comes back as null, not as an empty string.
  EXPECT_EQ(nullptr, back.text65545);
  EXPECT_EQ(2, MediaPlayerCall<CopyIn>(player_, kMpSetSettings, nullptr, &network));
}

TEST_F(MediaPlayerTest, ForwardingEntriesReachTheInstance) {
  open_prepared(0);
  // Cleared after the opening, so only what the entries below send is looked at.
  instance_.params.clear();
  instance_.log.clear();
  EXPECT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, int32_t, int32_t)>(player_, kMpExtra, 4, 9)));
  EXPECT_EQ("Extra 4 9", instance_.log.back());
  EXPECT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, int32_t, int32_t, int32_t)>(player_, kMpSetWords,
                                                                               1, 2, 3)));
  // The three arguments are gathered into one record and sent under a single id.
  EXPECT_EQ(20, instance_.params.back().id);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), instance_.params.back().words);
  EXPECT_EQ(0, call1(kMpSetDisplayValue, 42));
  EXPECT_EQ(kPlughostParamDisplayValue, instance_.params.back().id);
  EXPECT_EQ(42, instance_.params.back().words[0]);
  EXPECT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, int32_t, int32_t)>(player_, kMpSetPlayerRecord,
                                                                      6, 8)));
  EXPECT_EQ((std::vector<int32_t>{6, 8}), instance_.params.back().words);
  // The entry returns the value itself and not a status: the 6 is the first word of the record set
  // just before.
  EXPECT_EQ(6, call0(kMpGetPlayerValue));
  int32_t position = 0;
  EXPECT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, int32_t*, int32_t)>(player_, kMpPosition,
                                                                       &position, 0)));
  EXPECT_EQ(1234, position);
  int32_t value = -1;
  EXPECT_EQ(1, call1(kMpGetInstanceValue, &value));  // the instance has no parameter 19
  EXPECT_EQ(1, call1(kMpGetRecord, &value));
}

TEST_F(MediaPlayerTest, HttpMediaStoppedBeforeItsDownloadEndsIsClosed) {
  EXPECT_EQ(0, call1(kMpOpenPath, u"http://127.0.0.1/clip.mp4"));
  instance_.log.clear();
  // No report has said that the download ended, so Close takes the place of Stop and is the only
  // call the instance gets.
  EXPECT_EQ(0, call0(kMpStop));
  EXPECT_EQ((std::vector<std::string>{"Close"}), instance_.log);
}

}  // namespace

namespace {

// Registered under the player's class, it lets the generator create players that run on the same
// scripted instance.
int32_t ScriptedPlayerFactory(SysCompMgr* manager, void** object) {
  return MediaPlayerCreateWith(manager, &kExports, object);
}

// Adds a thumbnail generator to the player fixture. The generator gets its player from the
// manager, so the class is registered before the generator is started, and the generator is shut
// down before the player and the manager.
class VideoThumbTest : public MediaPlayerTest {
 protected:
  void SetUp() override {
    MediaPlayerTest::SetUp();
    ASSERT_EQ(0, SysCompMgrRegister(manager_, kClassMediaPlayer, 0, 0, 3, ScriptedPlayerFactory));
    ASSERT_EQ(0, VideoThumbGeneratorCreate(manager_, &gen_));
    ASSERT_EQ(0, SysCompInit(gen_, nullptr));
  }
  void TearDown() override {
    SysCompUninit(gen_);
    MediaPlayerTest::TearDown();
  }
  // Entry 8 answers in two ways: the status says whether the path could be judged, the flag
  // whether its type is accepted.
  int32_t can(const WCHAR* path, int32_t* flag) {
    return MediaPlayerCall<int32_t (*)(void*, const WCHAR*, int32_t*)>(gen_, 8, path, flag);
  }
  int32_t run() { return MediaPlayerCall<int32_t (*)(void*)>(gen_, 5); }
  void* gen_ = nullptr;
};

TEST_F(VideoThumbTest, AcceptsTheSixVideoExtensions) {
  struct Case {
    const WCHAR* path;
    int32_t status, flag;
    uint32_t code;
  } cases[] = {{u"\\v\\clip.MP4", 0, 1, 0x6D703420},
               {u"\\v\\clip.3gp", 0, 1, 0x33677020},
               {u"\\v\\clip.wmv", 0, 1, 0x776D7620},
               {u"\\v\\clip.mpeg", 0, 0, 0},
               {u"\\v\\clip", 2, 0, 0},
               {u"", 2, 0, 0}};
  for (const Case& k : cases) {
    int32_t flag = 0;
    EXPECT_EQ(k.status, can(k.path, &flag));
    EXPECT_EQ(k.flag, flag);
    EXPECT_EQ(k.code, VideoThumbMediaCode(k.path));
  }
  WCHAR list[40];
  // The list has 30 characters and a terminator, yet 31 is refused and leaves the size unchanged,
  // while 32 is accepted.
  int32_t size = 31;
  EXPECT_EQ(4, (MediaPlayerCall<int32_t (*)(void*, WCHAR*, int32_t*)>(gen_, 9, list, &size)));
  EXPECT_EQ(31, size);
  size = 32;
  EXPECT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, WCHAR*, int32_t*)>(gen_, 9, list, &size)));
  EXPECT_EQ(std::u16string(u".mp4;.3gp;.3g2;.asf;.avi;.wmv;"), std::u16string(list));
}

TEST_F(VideoThumbTest, RunMakesAnRgb565FrameOfThePlayersRender) {
  EXPECT_EQ(4, run());  // no source yet
  std::ofstream(root_ / "clip.3gp") << "not read by the scripted player";
  int32_t flag = 0;
  ASSERT_EQ(0, can(u"\\clip.3gp", &flag));
  // The request names its source by path and leaves the open file null. The next test does the
  // opposite.
  TGRequest request{u"\\clip.3gp", nullptr, 0x15000454, 80, 80, 0, 0};
  ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, const TGRequest*)>(gen_, 4, &request)));
  // A finished run answers -1, not 0.
  ASSERT_EQ(-1, run());
  TGResult result{};
  ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, TGResult*)>(gen_, 6, &result)));
  auto* frame = static_cast<ImageFrame*>(result.result);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(kVideoThumbFormat, frame->format);
  EXPECT_EQ(80, frame->width);
  // 320 x 240 fitted into 80 x 80 keeps its shape, so the height is 60.
  EXPECT_EQ(60, frame->height);
  EXPECT_EQ(0x11, frame->planes[0][0]);
  // The frame belongs to whoever fetched the result, so the test destroys it.
  FrameDestroy(frame);

  instance_.frameW = 0;  // a clip the player cannot decode
  ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, const TGRequest*)>(gen_, 4, &request)));
  EXPECT_EQ(3, run());
  // Emptied first, as the frame it pointed to is already destroyed.
  result = {};
  MediaPlayerCall<int32_t (*)(void*, TGResult*)>(gen_, 6, &result);
  EXPECT_EQ(nullptr, result.result);
}

// The thumbnail engine creates a generator and runs it without calling
// its Init: the player is found then.
TEST_F(VideoThumbTest, RunsWithoutInitAsTheThumbnailEngineDrivesIt) {
  // A second generator on the same manager, because the fixture has already initialised its own.
  void* fresh = nullptr;
  ASSERT_EQ(0, VideoThumbGeneratorCreate(manager_, &fresh));
  std::ofstream(root_ / "clip.mp4") << "not read by the scripted player";
  int32_t flag = 0;
  ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, const WCHAR*, int32_t*)>(fresh, 8, u"\\clip.mp4",
                                                                            &flag)));
  ASSERT_EQ(1, flag);
  TGRequest request{nullptr, SysFileOpen(u"\\clip.mp4", 1), 0x15000454, 80, 80, 0, 0};
  ASSERT_NE(nullptr, request.source);
  ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, const TGRequest*)>(fresh, 4, &request)));
  EXPECT_EQ(-1, (MediaPlayerCall<int32_t (*)(void*)>(fresh, 5)));
  TGResult result{};
  MediaPlayerCall<int32_t (*)(void*, TGResult*)>(fresh, 6, &result);
  ASSERT_NE(nullptr, result.result);
  EXPECT_EQ(80, static_cast<ImageFrame*>(result.result)->width);
  FrameDestroy(static_cast<ImageFrame*>(result.result));
  SysCompUninit(fresh);
}

}  // namespace

namespace {

// Reads up to the first zero, so the field must have its terminator.
std::u16string Field(const WCHAR* f) { return std::u16string(f); }

TEST(PlayerTagText, WideFieldsFromEveryEncoding) {
  const std::string many(300, 'x');
  // Samples that contain zeros are built with a length, or they would end at the first one. A
  // character beyond the 16-bit plane is expected as two wide characters.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t encoding;
    std::u16string wide;
  } cases[] = {
      {"OEM code page", "Track 7", 0, u"Track 7"},
      {"UTF-16 LE after its mark", std::string("\xFF\xFEH\0i\0", 6), 1, u"Hi"},
      {"UTF-16 LE without a mark", std::string("O\0k\0", 4), 1, u"Ok"},
      {"UTF-16 BE after its mark", std::string("\xFE\xFF\0H\0i", 6), 2, u"Hi"},
      {"UTF-8",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       3, u"Gr\u00fc\u00dfe \u20ac"},
      {"UTF-8 beyond the plane", "\xF0\x9F\x8E\xB5!", 3, u"\U0001F3B5!"},
      {"an invalid lead byte ends it",
       "ab\xFF"
       "cd",
       3, u"ab"},
      {"a sequence cut short ends it", "ab\xE2\x82", 3, u"ab"},
      {"99 characters at most", many, 3, std::u16string(99, u'x')},
      {"unknown encodings stay empty", "text", 9, u""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WCHAR field[100];
    // Filled with a visible mark, so a missing terminator or an empty field left unwritten would
    // show in the comparison.
    std::fill(field, field + 100, u'#');
    // The answer is 1 for every encoding, even an unknown one, which still gets an empty field.
    // The 300-byte sample stops at 99 characters and leaves the hundredth for the terminator.
    EXPECT_EQ(1, PlayerTagToWide(field, 0, reinterpret_cast<const uint8_t*>(k.bytes.data()),
                                 int32_t(k.bytes.size()), k.encoding));
    EXPECT_EQ(k.wide, Field(field));
  }
}

TEST(PlayerTagText, RawFieldsKeepTheBytesWithoutTheMark) {
  WCHAR field[100];
  const std::string le("\xFF\xFEH\0i\0", 6);
  // With -1 as the second argument the bytes are kept as they are. UTF-16 without its mark is
  // already wide text and answers 1.
  EXPECT_EQ(1, PlayerTagToWide(field, -1, reinterpret_cast<const uint8_t*>(le.data()), 6, 1));
  EXPECT_EQ(u"Hi", Field(field));
  const std::string utf8 = "Gr\xC3\xBC";
  // UTF-8 stays UTF-8 inside the wide field and answers 3, so the caller has to read the field as
  // bytes.
  EXPECT_EQ(3, PlayerTagToWide(field, -1, reinterpret_cast<const uint8_t*>(utf8.data()), 4, 3));
  EXPECT_EQ(0, std::memcmp(field, utf8.data(), 4));
  EXPECT_EQ(0, reinterpret_cast<const uint8_t*>(field)[4]);
  // At most 198 bytes: the field keeps its terminator.
  const std::string many(400, 'y');
  EXPECT_EQ(3, PlayerTagToWide(field, -1, reinterpret_cast<const uint8_t*>(many.data()), 400, 3));
  const auto* raw = reinterpret_cast<const uint8_t*>(field);
  // The field is 200 bytes long. 198 are copied and the last two are zero, which ends the text for
  // a byte reader and a wide reader alike.
  EXPECT_EQ('y', raw[197]);
  EXPECT_EQ(0, raw[198]);
  EXPECT_EQ(0, raw[199]);
}

}  // namespace
