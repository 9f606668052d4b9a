// The music controller over the real media player library: a list with a
// cut file and an empty one goes on to its end.
#include <chrono>
#include <thread>

#include "support/playerfixture.h"

namespace {

using namespace playertest;

// The shell's `command -v` exits with 0 when it finds the tool; its output is thrown away.
bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(PlayerTest, AListWithACutAndAnEmptyFileGoesOnToItsEnd) {
  for (const char* tool : {"ffmpeg", "lame", "sox"})
    if (!Have(tool)) GTEST_SKIP() << "needs " << tool;
  // Looks in the build folder, since SetUp has already put the double into system_ under this very
  // name.
  if (!std::filesystem::exists(std::filesystem::path(savedSystem_) / "Playcore.dll"))
    GTEST_SKIP() << "needs Playcore";
  Install(savedSystem_, "Playcore.dll", "Playcore.dll");
  // The opening quote is closed by each command after the file name, so a root path with spaces
  // stays one argument.
  const std::string d = "'" + Host("SDMMC/Music").string() + "/";
  std::filesystem::create_directories(Host("SDMMC/Music"));
  ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 " + d + "a.wav' synth 1 sine 440").c_str()), 0);
  // With faststart the index stands ahead of the media data, so cutting off the last third loses
  // samples but leaves the index readable.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + d + "a.wav' -c:a aac -movflags +faststart " +
                         d + "b.mp4'")
                            .c_str()),
            0);
  std::filesystem::resize_file(Host("SDMMC/Music/b.mp4"),
                               std::filesystem::file_size(Host("SDMMC/Music/b.mp4")) * 2 / 3);
  std::ofstream(Host("SDMMC/Music/c.mp3")).close();
  ASSERT_EQ(std::system(("lame --quiet " + d + "a.wav' " + d + "d.mp3'").c_str()), 0);
  FakeLibrary lib;
  const char* names[] = {"a.wav", "b.mp4", "c.mp3", "d.mp3"};
  for (int32_t i = 0; i < 4; ++i) {
    lib.records.push_back(21 + i);
    lib.paths[21 + i] = Device(std::string("SDMMC/Music/") + names[i]);
  }
  CMediaLibClient client(&lib);
  PlayerBinding binding(&client);
  ManagerWindow manager;
  binding.SetManager(manager.window);
  LogObserver observer;
  ASSERT_EQ(binding.Bind(nullptr, nullptr, kControllerMusic), 1);
  PlaySetting s{0, 0, 0, kRepeatOnce, 0, 0};
  binding.SetPlaySetting(&s);
  binding.SetObserver(&observer);
  binding.ShowMusic(0);
  // At most 8 s of virtual time pass; the short sleep gives threads that run in host time a chance
  // to keep up.
  for (int32_t t = 0; t < 8000 && observer.Count("finished") == 0; t += 10) {
    ce::virtual_clock_advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    Pump();
  }
  // The empty file, 23, still becomes current before the list moves on, though it never starts.
  EXPECT_EQ(observer.Currents(), (std::vector<int32_t>{21, 22, 23, 24}));
  EXPECT_EQ(observer.Count("finished"), 1u);
  // The empty file never started; the others did.
  EXPECT_EQ(observer.Count("started 23"), 0u);
  for (const char* line : {"started 21", "started 22", "started 24"})
    EXPECT_EQ(observer.Count(line), 1u) << line;
  // Released by hand while the observer and the window still exist: locals are destroyed in
  // reverse order, so both would go before the binding.
  binding.Release();
}

}  // namespace
