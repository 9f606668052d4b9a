// Journeys over the booted device (journey/README.md) with the demo card
// as scripts/run.sh boots it: the media application's songs listed, played
// (what wave out played read back from the WAV files it wrote), paused and
// skipped; a play list made, filled, renamed and played; a voice
// recording made, saved, played and renamed; the audiobook filed under its
// tags and resumed where it stopped; a song copied onto the card after the
// boot found after a card change.
// Snapshots go to <build>/snapshots/music/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/boot.h"

namespace {

namespace fs = std::filesystem;
using journey::Journal;
using journey::Text;

// ffmpeg's decode of a file to 16-bit stereo at 44.1 kHz, the samples
// interleaved.
std::vector<int16_t> Decode(const std::string& file) {
  std::vector<int16_t> out;
  const std::string command =
      "ffmpeg -v error -i '" + file + "' -f s16le -ac 2 -ar 44100 - 2>/dev/null";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    int16_t buf[4096];
    for (size_t n; (n = std::fread(buf, 2, 4096, p)) > 0;) out.insert(out.end(), buf, buf + n);
    ::pclose(p);
  }
  return out;
}

// The samples of a WAV file wave out wrote (16-bit), empty when none.
std::vector<int16_t> Heard(const fs::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 44) return {};
  std::vector<int16_t> out((b.size() - 44) / 2);
  if (!out.empty()) std::memcpy(out.data(), b.data() + 44, out.size() * 2);
  return out;
}

// The largest difference of `heard` from `decoded` from sample `at` on,
// over the samples both hold; -1 when `heard` runs past `decoded`.
int32_t Worst(const std::vector<int16_t>& heard, const std::vector<int16_t>& decoded,
              size_t at = 0) {
  if (at + heard.size() > decoded.size()) return -1;
  int32_t worst = 0;
  for (size_t i = 0; i < heard.size(); ++i)
    worst = std::max(worst, std::abs(int32_t(heard[i]) - int32_t(decoded[at + i])));
  return worst;
}

// The media keyboard's drawn keys, on the screen: caret right, backspace
// and OK.
constexpr int32_t kCaretRightX = 222, kCaretRightY = 238, kBackspaceX = 52, kBackspaceY = 266,
                  kOkX = 154, kOkY = 300;

class MusicJourney : public journey::Fixture {
 protected:
  bool FreshEachJourney() const override { return true; }
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    const std::string b = bin ? fs::absolute(bin).string() : "";
    o.env = {
        {"TREK_WAVE_OUT", (fs::path(b).parent_path() / "journeys" / "Music" / "sound").string()}};
    o.prepare = [b](const std::string& root, std::string* error) {
      return trekdemo::InstallDemoCard(root, b, error);
    };
    return o;
  }
  void SetUp() override {
    journey::Fixture::SetUp();
    if (HasFatalFailure()) return;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
    // What the journey before played is not this one's.
    std::error_code ec;
    fs::remove_all(fs::path(d->Out()) / "sound", ec);
  }
  std::string Snap(const std::string& name) {
    const fs::path dir = fs::path(d->Out()).parent_path().parent_path() / "snapshots" / "music";
    fs::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    EXPECT_TRUE(d->AskOk({"snap", path}));
    return path;
  }
  bool TapText(const std::string& text, const std::string& program = "Sonapix.exe") {
    const Journal j = d->Texts(program);
    const Text* t = j.Find(text);
    if (!t) {
      ADD_FAILURE() << "no \"" << text << "\" on the screen:\n" << j.Dump();
      return false;
    }
    return d->Tap((t->left + t->right) / 2, (t->top + t->bottom) / 2);
  }
  // The text drawn by a control whose name starts with `control`.
  bool TapIn(const std::string& control, const std::string& text) {
    const Journal j = d->Texts("Sonapix.exe");
    for (const Text& t : j.texts)
      if (t.text == text && t.control.starts_with(control))
        return d->Tap((t.left + t.right) / 2, (t.top + t.bottom) / 2);
    ADD_FAILURE() << "no \"" << text << "\" in a " << control << ":\n" << j.Dump();
    return false;
  }
  bool Shows(const std::string& text, uint32_t ms = 5000) {
    return d->WaitFor([&] { return d->Texts("Sonapix.exe").Has(text); }, ms);
  }
  // Trekmoor's View menu's Media: the media application's main menu.
  bool OpenMedia() {
    d->Hold(journey::kMenu, 2500);
    if (!d->WaitFor([&] { return d->Texts().Has("View"); }, 3000)) return false;
    if (!TapText("View", "Trekmoor.exe")) return false;
    if (!d->WaitFor([&] { return d->Texts().Has("Media"); }, 3000)) return false;
    if (!TapText("Media", "Trekmoor.exe")) return false;
    return d->WaitFor([&] { return d->WindowProgram(d->Foreground()).ends_with("Sonapix.exe"); },
                      5000);
  }
  // Music on the main menu, then Music in the music menu: the list of
  // lists (all songs, artists, albums, genres, playlists).
  bool OpenMusicLists() {
    if (!OpenMedia()) return false;
    d->WaitIdle();
    if (!d->Tap(120, 282) || !Shows("Choose from the card")) return false;
    if (!TapIn("SimpleBmpButton", "Music")) return false;
    return Shows("All songs");
  }
  // The WAV files wave out wrote, oldest first.
  std::vector<fs::path> Sounds() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(d->Out()) / "sound", ec))
      out.push_back(e.path());
    const auto number = [](const fs::path& p) {
      const std::string n = p.stem().string();
      return std::stoi(n.substr(n.rfind('-') + 1));
    };
    std::sort(out.begin(), out.end(),
              [&](const fs::path& a, const fs::path& b) { return number(a) < number(b); });
    return out;
  }
  // Waits (device time) for the `n`th sound file to hold `ms` of sound.
  bool HeardFor(size_t n, uint32_t ms, uint32_t within = 10000) {
    return d->WaitFor(
        [&] {
          const std::vector<fs::path> all = Sounds();
          return all.size() >= n && Heard(all[n - 1]).size() >= size_t(ms) * 441 / 5;
        },
        within);
  }
  std::string Card(const std::string& file) const {
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    return (fs::absolute(bin) / "democard" / file).string();
  }
  // A take of `ms` recorded with the voice recorder and saved under the
  // name it offers: the recording list lists it alone.
  void SaveATake(uint32_t ms) {
    ASSERT_TRUE(OpenMedia());
    d->WaitIdle();
    ASSERT_TRUE(d->Tap(120, 166));  // Voice Recorder
    ASSERT_TRUE(d->WaitFor([&] { return d->WindowClass(d->Foreground()) == "#32770"; }, 5000));
    d->WaitIdle();
    ASSERT_TRUE(d->Press(journey::kEnter));  // record
    d->Wait(ms);
    ASSERT_TRUE(d->Press(journey::kEnter));  // stop
    d->Wait(1000);
    ASSERT_TRUE(d->Tap(170, 296));  // Save
    ASSERT_TRUE(Shows("Rec_0001")) << d->Texts("Sonapix.exe").Dump();
    ASSERT_TRUE(TapIn("SimpleBmpButton", "Save"));
    ASSERT_TRUE(d->WaitFor(
        [&] { return Rows("SimpleCheckList") == std::vector<std::string>{"Rec_0001"}; }, 5000))
        << d->Texts("Sonapix.exe").Dump();
  }
  // The options menu of the window in front (the menu key), open.
  bool Menu() {
    const uint32_t under = d->Foreground();
    if (!d->Press(journey::kMenu)) return false;
    if (!d->WaitFor([&] { return d->Foreground() != under; }, 3000)) return false;
    d->WaitIdle();
    return true;
  }
  // The song rows of a music buffer page, top to bottom (under its two
  // title lines).
  std::vector<std::string> SongRows() {
    const Journal j = d->Texts("Sonapix.exe");
    std::vector<const Text*> rows;
    for (const Text& t : j.texts)
      if (t.control.starts_with("#32770#") && t.top >= 80) rows.push_back(&t);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Text* a, const Text* b) { return a->top < b->top; });
    std::vector<std::string> out;
    for (const Text* t : rows) out.push_back(t->text);
    return out;
  }
  // The rows of the list on top, top to bottom.
  std::vector<std::string> Rows(const std::string& control = "SimpleList") {
    const Journal j = d->Texts("Sonapix.exe");
    std::vector<const Text*> rows;
    for (const Text& t : j.texts)
      if (t.control.starts_with(control + "#")) rows.push_back(&t);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Text* a, const Text* b) { return a->top < b->top; });
    std::vector<std::string> out;
    for (const Text* t : rows) out.push_back(t->text);
    return out;
  }
};

// A song of the card listed by its title, played: what wave out played is
// ffmpeg's decode of the file; paused, nothing more plays, and played
// again it goes on from where it stopped; the next button plays the next
// song of the list.
TEST_F(MusicJourney, ASongIsListedPlayedPausedAndSkipped) {
  ASSERT_TRUE(OpenMusicLists()) << d->Texts("Sonapix.exe").Dump();
  ASSERT_TRUE(TapIn("SimpleBmpButton", "All songs"));
  ASSERT_TRUE(Shows("Harbour Lights")) << d->Texts("Sonapix.exe").Dump();
  EXPECT_EQ(Rows("SimpleCheckList"),
            (std::vector<std::string>{"Harbour Lights", "Morning Fog", "Switchback"}));
  ASSERT_TRUE(Sounds().empty());
  ASSERT_TRUE(TapText("Harbour Lights"));
  ASSERT_TRUE(HeardFor(1, 2000)) << "no sound:\n" << d->Log();
  Snap("playing");
  const std::vector<int16_t> first = Decode(Card("My Music/Harbour Lights.mp3"));
  ASSERT_GT(first.size(), 44100u * 2 * 6);
  // Paused with the middle button: the file stops growing.
  ASSERT_TRUE(d->Tap(120, 290));
  d->Wait(1000);
  const std::vector<int16_t> before = Heard(Sounds()[0]);
  d->Wait(2000);
  const std::vector<int16_t> paused = Heard(Sounds()[0]);
  EXPECT_EQ(paused.size(), before.size()) << "the song went on playing";
  EXPECT_EQ(Sounds().size(), 1u);
  EXPECT_EQ(Worst(paused, first), 0) << "the song as played is not the file's";
  // Played again: a device of its own, from where it stopped (the seek
  // lands on the frame before; a frame's samples settle once the decoder
  // has the frame before them).
  ASSERT_TRUE(d->Tap(120, 290));
  ASSERT_TRUE(HeardFor(2, 1000));
  const std::vector<int16_t> again = Heard(Sounds()[1]);
  const std::vector<int16_t> settled(again.begin() + 4 * 1152, again.begin() + 4 * 1152 + 4410);
  // Where the settled samples stand in the decode, the start at most a
  // second before the pause.
  bool found = false;
  size_t resumedAt = 0;
  const size_t from = paused.size() > 44100 * 2 ? paused.size() - 44100 * 2 + 4 * 1152 : 0;
  for (size_t at = from;
       !found && at + settled.size() <= first.size() && at <= paused.size() + 4 * 1152; at += 2) {
    size_t i = 0;
    while (i < settled.size() && std::abs(int32_t(settled[i]) - int32_t(first[at + i])) <= 2) ++i;
    if (i == settled.size()) found = true, resumedAt = at - 4 * 1152;
  }
  EXPECT_TRUE(found) << "the song played again is not the file's from the pause";
  EXPECT_LE(resumedAt, paused.size()) << "resumed past the pause";
  EXPECT_GT(resumedAt + 44100 / 2 * 2, paused.size()) << "resumed too far before the pause";
  // The next button: the next song from its start.
  ASSERT_TRUE(d->Tap(200, 290));
  ASSERT_TRUE(HeardFor(3, 1000)) << Sounds().size() << " sound files";
  Snap("skipped");
  EXPECT_EQ(Worst(Heard(Sounds()[2]), Decode(Card("My Music/Morning Fog.mp3"))), 0);
}

// The first scan files the card's songs under their tags: Artists lists
// both bands, a band's albums list its album, Genres both genres.
TEST_F(MusicJourney, TheCardsSongsAreListedByArtistAndAlbum) {
  ASSERT_TRUE(OpenMusicLists()) << d->Texts("Sonapix.exe").Dump();
  ASSERT_TRUE(TapIn("SimpleBmpButton", "Artists"));
  ASSERT_TRUE(Shows("The Tidewaters")) << d->Texts("Sonapix.exe").Dump();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Ridge Runners", "The Tidewaters"}));
  ASSERT_TRUE(TapText("The Tidewaters"));
  ASSERT_TRUE(Shows("Low Water")) << d->Texts("Sonapix.exe").Dump();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Low Water"}));
  Snap("albums_of_an_artist");
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(Shows("Genres"));
  ASSERT_TRUE(TapIn("SimpleBmpButton", "Genres"));
  ASSERT_TRUE(Shows("Folk")) << d->Texts("Sonapix.exe").Dump();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Folk", "Rock"}));
}

// A song copied onto the card while the device runs is not in the library
// until the card changes: taken out and put back, the card is scanned
// again and the song's artist is listed.
TEST_F(MusicJourney, ASongCopiedAfterTheBootIsFoundAfterACardChange) {
  // The first scan is over once the card's bands are listed.
  auto artists = [&] {
    std::vector<std::string> rows;
    EXPECT_TRUE(OpenMusicLists()) << d->Texts("Sonapix.exe").Dump();
    EXPECT_TRUE(TapIn("SimpleBmpButton", "Artists"));
    EXPECT_TRUE(Shows("The Tidewaters")) << d->Texts("Sonapix.exe").Dump();
    rows = Rows();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(d->Press(journey::kEscape));
    EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
    EXPECT_TRUE(d->BackToMap());
    return rows;
  };
  const std::vector<std::string> before = {"Ridge Runners", "The Tidewaters"};
  ASSERT_EQ(artists(), before);
  const std::string song = d->HostPath("\\SDMMC\\My Music\\Lantern.mp3");
  const std::string wav = song + ".wav";
  ASSERT_EQ(std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + wav +
                         "' synth 3 pluck 330 && lame --quiet -b 128 --add-id3v2 --tt Lantern "
                         "--ta 'Night Owls' --tl 'Late Hours' --tg Jazz '" +
                         wav + "' '" + song + "'")
                            .c_str()),
            0);
  fs::remove(wav);
  d->Wait(3000);
  EXPECT_EQ(artists(), before) << "the library saw the song before the card changed";
  ASSERT_TRUE(d->Card(false));
  d->Wait(2000);
  ASSERT_TRUE(d->Card(true));
  d->Wait(5000);
  d->WaitIdle();
  EXPECT_EQ(artists(), (std::vector<std::string>{"Night Owls", "Ridge Runners", "The Tidewaters"}));
}

// A take of the voice recorder saved under the name it offers is listed
// among the recordings and, chosen there, played: what wave out played is
// ffmpeg's decode of the saved file.
TEST_F(MusicJourney, AVoiceRecordingIsMadeSavedAndPlayed) {
  ASSERT_NO_FATAL_FAILURE(SaveATake(3000));
  const std::string take = d->HostPath("\\SDMMC\\My Music\\Recordings\\Rec_0001.aac");
  ASSERT_TRUE(fs::exists(take)) << d->Log();
  const size_t before = Sounds().size();
  ASSERT_TRUE(TapText("Rec_0001"));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        const std::vector<fs::path> all = Sounds();
        return all.size() > before && Heard(all.back()).size() >= 16000;
      },
      10000))
      << Sounds().size() << " sound files";
  Snap("recording_playing");
  std::vector<int16_t> decoded;
  const std::string command =
      "ffmpeg -v error -i '" + take + "' -f s16le -ac 1 -ar 16000 - 2>/dev/null";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    int16_t buf[4096];
    for (size_t n; (n = std::fread(buf, 2, 4096, p)) > 0;)
      decoded.insert(decoded.end(), buf, buf + n);
    ::pclose(p);
  }
  ASSERT_GT(decoded.size(), 16000u * 2);
  EXPECT_EQ(Worst(Heard(Sounds().back()), decoded), 0) << "the take as played is not the file's";
}

// The card's audiobook played from its list: what wave out played is the
// book's own samples; paused and left, then chosen again, it plays on from
// where it stopped.
TEST_F(MusicJourney, AnAudiobookResumesWhereItStopped) {
  // The book's samples: 16-bit mono, the payload that its header places.
  std::ifstream in(Card("My Music/Audiobooks/The Lighthouse Keeper.aa"), std::ios::binary);
  std::vector<uint8_t> book((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(book.size(), 64u);
  const auto le32 = [&](size_t at) { return ce::get_le32(&book[at]); };
  const uint32_t payloadAt = le32(44), payloadBytes = le32(48), rate = le32(16);
  ASSERT_EQ(rate, 16000u);
  ASSERT_LE(size_t(payloadAt) + payloadBytes, book.size());
  std::vector<int16_t> samples(payloadBytes / 2);
  std::memcpy(samples.data(), book.data() + payloadAt, samples.size() * 2);
  const auto openBook = [&] {
    EXPECT_TRUE(OpenMedia());
    d->WaitIdle();
    EXPECT_TRUE(d->Tap(120, 282) && Shows("Choose from the card"));
    EXPECT_TRUE(TapIn("SimpleBmpButton", "Audiobooks"));
    EXPECT_TRUE(Shows("All books"));
    // The button takes the pen once the library's counts are in.
    bool listed = false;
    for (int i = 0; i < 4 && !listed; ++i) {
      EXPECT_TRUE(TapIn("SimpleBmpButton", "All books"));
      listed = d->WaitFor([&] { return !Rows("SimpleCheckList").empty(); }, 1500);
    }
    EXPECT_TRUE(listed) << d->Texts("Sonapix.exe").Dump();
    // The book's one row.
    EXPECT_EQ(Rows("SimpleCheckList").size(), 1u);
    EXPECT_TRUE(d->Tap(126, 94));
  };
  const auto heardMs = [&](size_t n) {
    const std::vector<fs::path> all = Sounds();
    return all.size() >= n ? Heard(all[n - 1]).size() / 16 : 0;
  };
  openBook();
  ASSERT_TRUE(d->WaitFor([&] { return heardMs(1) >= 3000; }, 10000)) << d->Log();
  Snap("book_playing");
  // Its two time labels, under the bar, show times: the ids they are made
  // with are the add-songs menu's buttons in the language library.
  const Journal player = d->Texts("Sonapix.exe");
  int32_t times = 0;
  for (const Text& t : player.texts)
    times += t.top >= 236 && t.bottom <= 260 && std::regex_match(t.text, std::regex(R"(\d+:\d\d)"));
  EXPECT_EQ(times, 2) << player.Dump();
  EXPECT_FALSE(player.Has("Genres") || player.Has("Songs")) << player.Dump();
  // The scan filed the book under its own tags: its title, the author as
  // its artist and the narrator as its album, which the player shows.
  const std::string db = d->HostPath("\\HDD\\USER\\Sonapix.db");
  std::string filed;
  const std::string query =
      "sqlite3 -batch '" + db +
      "' \"SELECT M.S1, A.Description, B.Description FROM ORVIK_MEDIA_BASE M, "
      "ORVIK_MEDIA_RESEARCH A, ORVIK_MEDIA_RESEARCH B WHERE M.Type = 8 AND A.Id = M.A5 AND "
      "B.Id = M.A4\" 2>&1";
  if (FILE* p = ::popen(query.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, p)) filed += line;
    ::pclose(p);
  }
  EXPECT_EQ(filed, "The Lighthouse Keeper|Ann Harbour|Ned Reader\n");
  // Paused with the middle button, then the player and the lists left.
  ASSERT_TRUE(d->Tap(120, 290));
  d->Wait(1000);
  const std::vector<int16_t> first = Heard(Sounds()[0]);
  EXPECT_EQ(Worst(first, samples), 0) << "the book as played is not its own";
  d->Wait(1000);
  EXPECT_EQ(Heard(Sounds()[0]).size(), first.size()) << "the book went on playing";
  // Back through the book list, the audiobook menu, the music menu and
  // the main menu.
  for (int i = 0; i < 6 && !d->TrekmoorInFront(); ++i) ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->BackToMap());
  // Chosen again it plays on (from a device of its own) where it stopped.
  openBook();
  ASSERT_TRUE(d->WaitFor([&] { return heardMs(2) >= 1000; }, 10000))
      << Sounds().size() << " sound files\n"
      << d->Texts("Sonapix.exe").Dump() << d->Log();
  Snap("book_resumed");
  const std::vector<int16_t> again = Heard(Sounds()[1]);
  size_t at = 0;
  bool found = false;
  for (size_t from = first.size() > 16000 ? first.size() - 16000 : 0;
       !found && from <= first.size(); ++from)
    found = Worst(again, samples, from) == 0, at = from;
  EXPECT_TRUE(found) << "the book did not play on from where it stopped";
  EXPECT_LE(at, first.size());
}

// A take saved and played, then renamed from its information screen (the
// play view's menu, Information, the name): the keyboard takes the new
// name, the list lists the take by it and the file on the card is renamed.
TEST_F(MusicJourney, AVoiceRecordingIsRenamed) {
  ASSERT_NO_FATAL_FAILURE(SaveATake(2000));
  ASSERT_TRUE(TapText("Rec_0001"));
  ASSERT_TRUE(d->WaitFor([&] { return !Sounds().empty(); }, 10000));
  d->WaitIdle();
  // The menu draws its items from a buffer: Information is its first.
  const uint32_t player = d->Foreground();
  ASSERT_TRUE(d->Press(journey::kMenu));
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != player; }, 3000));
  d->WaitIdle();
  Snap("recording_menu");
  ASSERT_TRUE(d->Tap(80, 90));
  d->WaitIdle();
  ASSERT_TRUE(Shows("Song information")) << d->Texts("Sonapix.exe").Dump();
  Snap("recording_information");
  ASSERT_TRUE(TapText("Rec_0001"));
  d->WaitIdle();
  ASSERT_TRUE(Shows("Rename")) << d->Texts("Sonapix.exe").Dump();
  Snap("recording_keyboard");
  // The old name cleared from its end (the caret to the end, then the
  // backspace key), the new one typed on the letter keys, then OK.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(d->Tap(kCaretRightX, kCaretRightY));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(d->Tap(kBackspaceX, kBackspaceY));
  for (const char* key : {"d", "o", "c", "k"}) ASSERT_TRUE(TapText(key));
  ASSERT_TRUE(d->Tap(kOkX, kOkY));
  ASSERT_TRUE(Shows("Song information")) << d->Texts("Sonapix.exe").Dump();
  EXPECT_TRUE(Shows("dock")) << d->Texts("Sonapix.exe").Dump();
  const std::string folder = d->HostPath("\\SDMMC\\My Music\\Recordings");
  EXPECT_TRUE(fs::exists(fs::path(folder) / "dock.aac"));
  EXPECT_FALSE(fs::exists(fs::path(folder) / "Rec_0001.aac"));
  // Back through the player to the list, which lists the take by its name.
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(
      d->WaitFor([&] { return Rows("SimpleCheckList") == std::vector<std::string>{"dock"}; }, 5000))
      << d->Texts("Sonapix.exe").Dump();
}

// A play list made on the keyboard ("New playlist"), two songs added to
// it from all songs, renamed from its menu and played: the list plays its
// songs in its order, what wave out played being ffmpeg's decode of each.
TEST_F(MusicJourney, APlaylistIsMadeRenamedAndPlayed) {
  ASSERT_TRUE(OpenMusicLists()) << d->Texts("Sonapix.exe").Dump();
  ASSERT_TRUE(TapIn("SimpleBmpButton", "Playlists"));
  ASSERT_TRUE(Shows("New playlist")) << d->Texts("Sonapix.exe").Dump();
  ASSERT_TRUE(TapText("New playlist"));
  ASSERT_TRUE(Shows("a")) << d->Texts("Sonapix.exe").Dump();
  for (const char* key : {"r", "o", "a", "d"}) ASSERT_TRUE(TapText(key));
  ASSERT_TRUE(d->Tap(kOkX, kOkY));
  ASSERT_TRUE(Shows("road")) << d->Texts("Sonapix.exe").Dump();
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"Now playing (0)", "Favourites", "road", "New playlist"}));
  ASSERT_TRUE(TapText("road"));
  ASSERT_TRUE(Shows("Songs")) << d->Texts("Sonapix.exe").Dump();
  // The list's menu (its items drawn from a buffer): Add songs, then all
  // songs; a row tapped twice is added.
  ASSERT_TRUE(Menu());
  ASSERT_TRUE(d->Tap(80, 144));  // Add songs
  ASSERT_TRUE(Shows("Add to road")) << d->Texts("Sonapix.exe").Dump();
  ASSERT_TRUE(TapIn("SimpleBmpButton", "Songs"));
  ASSERT_TRUE(Shows("Switchback")) << d->Texts("Sonapix.exe").Dump();
  // A row chosen, then its add button (armed with Right, pressed with
  // Enter).
  for (const char* song : {"Switchback", "Harbour Lights"}) {
    ASSERT_TRUE(TapText(song));
    d->Wait(400);
    ASSERT_TRUE(d->Press(journey::kRight));
    ASSERT_TRUE(d->Press(journey::kEnter));
    d->WaitIdle();
  }
  Snap("playlist_added");
  ASSERT_TRUE(d->Press(journey::kEscape));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        return SongRows() == std::vector<std::string>{"Switchback", "Harbour Lights"};
      },
      5000))
      << d->Texts("Sonapix.exe").Dump();
  Snap("playlist_songs");
  // Renamed: the menu's Rename playlist, the name's button, the keyboard.
  ASSERT_TRUE(Menu());
  ASSERT_TRUE(d->Tap(80, 119));  // Rename playlist
  ASSERT_TRUE(Shows("road")) << d->Texts("Sonapix.exe").Dump();
  ASSERT_TRUE(TapText("road"));
  ASSERT_TRUE(Shows("z")) << d->Texts("Sonapix.exe").Dump();
  // The caret to the end, the old name gone key by key, the new typed.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(d->Tap(kCaretRightX, kCaretRightY));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(d->Tap(kBackspaceX, kBackspaceY));
  for (const char* key : {"c", "o", "a", "s", "t"}) ASSERT_TRUE(TapText(key));
  ASSERT_TRUE(d->Tap(kOkX, kOkY));
  ASSERT_TRUE(Shows("coast")) << d->Texts("Sonapix.exe").Dump();
  EXPECT_FALSE(d->Texts("Sonapix.exe").Has("road"));
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        return SongRows() == std::vector<std::string>{"Switchback", "Harbour Lights"};
      },
      5000))
      << d->Texts("Sonapix.exe").Dump();
  EXPECT_TRUE(Shows("coast")) << d->Texts("Sonapix.exe").Dump();
  // Played from its first song: that song, then (next) the list's second.
  ASSERT_TRUE(Sounds().empty());
  ASSERT_TRUE(TapText("Switchback"));
  ASSERT_TRUE(HeardFor(1, 2000)) << "no sound:\n" << d->Log();
  Snap("playlist_playing");
  EXPECT_EQ(Worst(Heard(Sounds()[0]), Decode(Card("My Music/Switchback.mp3"))), 0)
      << "the list's first song as played is not its file's";
  ASSERT_TRUE(d->Tap(200, 290));
  ASSERT_TRUE(HeardFor(2, 1000)) << Sounds().size() << " sound files";
  EXPECT_EQ(Worst(Heard(Sounds()[1]), Decode(Card("My Music/Harbour Lights.mp3"))), 0)
      << "the list's second song as played is not its file's";
  // The play lists list it by its new name.
  for (int i = 0; i < 3 && !Shows("New playlist", 1000); ++i)
    ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"Now playing (2)", "Favourites", "coast", "New playlist"}))
      << d->Texts("Sonapix.exe").Dump();
  // Delete playlist in its menu asks about the play list in the language
  // library's words (whose id the photo list's title once took); the back
  // key answers no and the list stays.
  ASSERT_TRUE(TapText("coast"));
  ASSERT_TRUE(Shows("Switchback")) << d->Texts("Sonapix.exe").Dump();
  ASSERT_TRUE(Menu());
  ASSERT_TRUE(d->Tap(80, 194));  // Delete playlist
  ASSERT_TRUE(Shows("Delete this playlist?")) << d->Texts("Sonapix.exe").Dump();
  EXPECT_FALSE(d->Texts("Sonapix.exe").Has("Photos & Videos"));
  Snap("playlist_delete_question");
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(
      d->WaitFor([&] { return !d->Texts("Sonapix.exe").Has("Delete this playlist?"); }, 3000));
  for (int i = 0; i < 3 && !Shows("New playlist", 1000); ++i)
    ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"Now playing (2)", "Favourites", "coast", "New playlist"}))
      << d->Texts("Sonapix.exe").Dump();
}

}  // namespace
