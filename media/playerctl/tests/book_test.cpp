// Audiobooks: the decoder library's container and record, the audiobook
// player to the WAV sink, and the audiobook controller through the
// player binding, all on generated books under the virtual clock.
#include <algorithm>
#include <chrono>
#include <thread>

#include "ce/bytes.h"
#include "ce/mmsystem.h"
#include "playcore/playcore.h"
#include "support/bookwriter.h"

namespace {

using namespace playertest;

TEST(BookRecord, ConversionsAndSectionsOfThePositions) {
  struct Case {
    uint32_t rate, low, high, ms;
  } const cases[] = {
      {32000, 400000, 0, 100000},   // 400,000 bytes at 32 kbit/s
      {32000, 3000000, 0, 750000},  // 3,000,000 bytes
      {0, 1000, 0, 0},              // a rate of 0 never divides
      {128000, 0, 1, 268435456},    // 2^32 bytes: no 64-bit overflow
  };
  for (const Case& c : cases)
    EXPECT_EQ(BytesToMilliseconds(c.rate, c.low, c.high), c.ms) << c.rate << " " << c.low;

  auto meta = std::make_unique<AudiobookMetadata>();
  meta->sectionCount = 3;
  meta->sections[0] = 0, meta->sections[1] = 60000, meta->sections[2] = 120000;
  struct At {
    int32_t position, section;
  } const at[] = {{0, 1},      {59999, 1},  {60000, 2}, {70000, 2},
                  {119999, 2}, {120000, 3}, {999999, 3}};
  for (const At& a : at)
    EXPECT_EQ(SectionOfPosition(meta.get(), a.position), a.section) << a.position;
  EXPECT_EQ(SectionOfPosition(nullptr, 5), 1);
  meta->sectionCount = 1;
  EXPECT_EQ(SectionOfPosition(meta.get(), 999999), 1);
  // A count past the table is held to its 128 entries.
  meta->sectionCount = 5000;
  for (int32_t i = 0; i < kBookMaxSections; ++i) meta->sections[i] = uint32_t(i) * 10;
  EXPECT_EQ(SectionOfPosition(meta.get(), INT32_MAX), 128);
  EXPECT_EQ(BookSectionCount(meta.get()), 128);
}

class BookFiles : public PlayerTest {
 protected:
  std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(Host("SDMMC/Books/" + name), bytes);
    return Device("SDMMC/Books/" + name);
  }
  int32_t Read(const std::u16string& path, AudiobookMetadata* m, int32_t flags = 3) {
    m->size = kBookRecordVersion;
    return AudibleAA_GetMetadata_WndCE(path.c_str(), m, flags);
  }
};

TEST_F(BookFiles, TheRecordIsFilledFromTheContainerAndBadFilesAnswerACode) {
  BookSpec spec;
  spec.samples = Tone(8000, 3000);
  spec.sections = {0, 16000, 32000};
  spec.cover = std::vector<uint8_t>(500, 0xAB);
  const auto path = Write("good.arb", Book(spec));
  auto m = std::make_unique<AudiobookMetadata>();
  ASSERT_EQ(Read(path, m.get()), 0);
  EXPECT_STREQ(m->title, "A Test Book");
  EXPECT_STREQ(m->author, "Ann Author");
  EXPECT_EQ(m->format, kBookFormatPcm);
  EXPECT_EQ(m->sampleRate, 8000u);
  EXPECT_EQ(m->bitRate, 128000u);
  EXPECT_EQ(m->duration, 3000u);
  EXPECT_EQ(m->sectionCount, 3u);
  EXPECT_EQ(m->sections[2], 32000u);  // still bytes
  EXPECT_EQ(m->coverSize, 0u);        // not asked for
  // With the cover asked for and a buffer of 64000 bytes.
  std::vector<uint8_t> cover(kBookCoverCapacity);
  m->cover = cover.data();
  m->coverCapacity = kBookCoverCapacity;
  ASSERT_EQ(Read(path, m.get(), 7), 0);
  EXPECT_EQ(m->coverSize, 500u);
  EXPECT_EQ(cover[499], 0xAB);

  // A caller's record of another size is never written.
  std::vector<uint8_t> small(40, 0x11);
  reinterpret_cast<uint32_t*>(small.data())[0] = 40;
  EXPECT_EQ(AudibleAA_GetMetadata_WndCE(path.c_str(),
                                        reinterpret_cast<AudiobookMetadata*>(small.data()), 3),
            kBookErrArgument);
  EXPECT_EQ(small[39], 0x11);

  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  BookSpec magic = spec;
  magic.magic = 0x12345678;
  BookSpec offset = spec;
  offset.sections = {0, 16000, 9000000};  // past the payload
  auto truncated = Book(spec);
  truncated.resize(truncated.size() - 100);  // the payload runs past the end
  const std::vector<uint8_t> whole = Book(spec);
  const std::vector<uint8_t> header(whole.begin(), whole.begin() + 30);
  const Bad bad[] = {{"magic.arb", Book(magic), kBookErrMagic},
                     {"offset.arb", Book(offset), kBookErrHeader},
                     {"cut.arb", truncated, kBookErrHeader},
                     {"header.arb", header, kBookErrMagic},
                     {"empty.arb", {}, kBookErrMagic}};
  for (const Bad& b : bad) {
    const auto p = Write(b.name, b.bytes);
    EXPECT_EQ(Read(p, m.get()), b.code) << b.name;
    void* handle = nullptr;
    EXPECT_NE(AudibleAAOpenFile_WndCE(&handle, p.c_str()), 0) << b.name;
    EXPECT_EQ(handle, nullptr);
  }
  EXPECT_EQ(Read(u"\\SDMMC\\Books\\none.arb", m.get()), kBookErrOpen);

  // A count of 300 in the file keeps 128 sections.
  BookSpec many = spec;
  many.sections.assign(300, 0);
  ASSERT_EQ(Read(Write("many.arb", Book(many)), m.get()), 0);
  EXPECT_EQ(m->sectionCount, 128u);
}

// Every field of the record from a book whose fields all differ, and each
// limit of the container at the limit and one past it.
TEST_F(BookFiles, EachFieldAndEachLimitOfTheContainer) {
  BookSpec book;
  book.rate = 11025;
  book.samples = Tone(11025, 200);
  book.sections = {0, 1000, static_cast<uint32_t>(book.samples.size() * 2)};  // the last at the end
  book.cover = std::vector<uint8_t>(300, 0xC5);
  book.title = std::string(127, 'T');
  const std::vector<uint8_t> bytes = Book(book);
  const auto path = Write("fields.arb", bytes);
  auto m = std::make_unique<AudiobookMetadata>();
  std::vector<uint8_t> cover(301, 0xEE);
  m->cover = cover.data();
  m->coverCapacity = 300;  // exactly the cover's size
  ASSERT_EQ(Read(path, m.get(), 7), 0);
  EXPECT_EQ(book.title, m->title);
  EXPECT_EQ(book.title, m->heading);
  EXPECT_STREQ("Ann Author", m->author);
  EXPECT_STREQ("Nat Narrator", m->narrator);
  EXPECT_STREQ("(c) 2026", m->rights);
  EXPECT_EQ(kBookFormatPcm, m->format);
  EXPECT_EQ(11025u, m->sampleRate);
  EXPECT_EQ(11025u * 16, m->bitRate);
  EXPECT_EQ(200u, m->duration);
  EXPECT_EQ(bytes.size(), m->fileSize);
  ASSERT_EQ(3u, m->sectionCount);
  EXPECT_EQ(1000u, m->sections[1]);
  EXPECT_EQ(book.samples.size() * 2, m->sections[2]);
  EXPECT_EQ(300u, m->coverSize);
  EXPECT_EQ(std::vector<uint8_t>(300, 0xC5), std::vector<uint8_t>(cover.begin(), cover.end() - 1));
  EXPECT_EQ(0xEE, cover[300]);
  // A buffer one byte short gets no cover.
  std::fill(cover.begin(), cover.end(), 0xEE);
  m->cover = cover.data();
  m->coverCapacity = 299;
  ASSERT_EQ(Read(path, m.get(), 7), 0);
  EXPECT_EQ(0u, m->coverSize);
  EXPECT_EQ(std::vector<uint8_t>(301, 0xEE), cover);
  // A longer title is cut to its field, the fields after it read as before.
  BookSpec longTitle = book;
  longTitle.title = std::string(200, 'L');
  ASSERT_EQ(Read(Write("longtitle.arb", Book(longTitle)), m.get()), 0);
  EXPECT_EQ(std::string(127, 'L'), m->title);
  EXPECT_EQ(std::string(191, 'L'), m->heading);
  EXPECT_STREQ("Ann Author", m->author);

  struct Limit {
    const char* legend;
    BookSpec book;
    int32_t code;
  };
  std::vector<Limit> limits;
  auto with = [&](const char* legend, auto change, int32_t code) {
    BookSpec b = book;
    b.cover.clear();
    change(b);
    limits.push_back({legend, b, code});
  };
  const uint32_t payload = static_cast<uint32_t>(book.samples.size() * 2);
  with(
      "rate 192000", [](BookSpec& b) { b.rate = 192000; }, 0);
  with(
      "rate 192001", [](BookSpec& b) { b.rate = 192001; }, kBookErrHeader);
  with(
      "section one past the payload", [&](BookSpec& b) { b.sections[2] = payload + 1; },
      kBookErrHeader);
  with(
      "ADPCM blocks of 5 bytes",
      [](BookSpec& b) { b.format = kBookFormatAdpcm, b.blockBytes = 5, b.sections = {0}; }, 0);
  with(
      "ADPCM blocks of 4 bytes",
      [](BookSpec& b) { b.format = kBookFormatAdpcm, b.blockBytes = 4, b.sections = {0}; },
      kBookErrHeader);
  with(
      "ADPCM blocks of 65536 bytes",
      [](BookSpec& b) { b.format = kBookFormatAdpcm, b.blockBytes = 65536, b.sections = {0}; }, 0);
  with(
      "ADPCM blocks of 65537 bytes",
      [](BookSpec& b) { b.format = kBookFormatAdpcm, b.blockBytes = 65537, b.sections = {0}; },
      kBookErrHeader);
  with(
      "128 sections", [](BookSpec& b) { b.sections.assign(128, 0); }, 0);
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.legend);
    const auto p = Write("limit.arb", Book(l.book));
    EXPECT_EQ(l.code, Read(p, m.get()));
    void* handle = nullptr;
    EXPECT_EQ(l.code, AudibleAAOpenFile_WndCE(&handle, p.c_str()));
    EXPECT_EQ(l.code == 0, handle != nullptr);
    if (handle) AudibleAACloseFile(handle);
  }
}

TEST_F(BookFiles, TheDecoderDeliversThePayloadAndSeeks) {
  for (uint32_t format : {kBookFormatPcm, kBookFormatAdpcm}) {
    BookSpec spec;
    spec.format = format;
    spec.samples = Tone(8000, 2000, 300.0);
    std::vector<int16_t> want;
    const auto path = Write("book.arb", Book(spec, &want));
    void* h = nullptr;
    ASSERT_EQ(AudibleAAOpenFile_WndCE(&h, path.c_str()), 0);
    std::vector<int16_t> got;
    std::vector<int16_t> buf(777);
    int32_t n = 0;
    while (AudibleAAReadPCMAudio(h, buf.data(), int32_t(buf.size() * 2), &n) == 0 && n > 0)
      got.insert(got.end(), buf.begin(), buf.begin() + n / 2);
    EXPECT_EQ(got, want) << std::hex << format;
    EXPECT_EQ(AudibleAAGetAudioTimePos(h), int32_t(want.size() * 1000 / 8000));
    ASSERT_EQ(AudibleAASetAudioTimePos(h, 500), 0);
    EXPECT_EQ(AudibleAAGetAudioTimePos(h), 500);
    ASSERT_EQ(AudibleAAReadPCMAudio(h, buf.data(), 20, &n), 0);
    EXPECT_EQ(std::vector<int16_t>(buf.begin(), buf.begin() + 10),
              std::vector<int16_t>(want.begin() + 4000, want.begin() + 4010));
    AudibleAACloseFile(h);
  }
}

// The audiobook player driven directly, its notices caught by a window.
class Taleplayer : public BookFiles {
 protected:
  struct Notice {
    UINT message;
    int32_t position, duration;
  };
  static std::vector<Notice>& Seen() {
    static std::vector<Notice> s;
    return s;
  }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m >= kPlayerMsgProgress && m <= kPlayerMsgEnd)
      Seen().push_back({m, int32_t(wp), int32_t(lp)});
    return DefWindowProcW(w, m, wp, lp);
  }
  void SetUp() override {
    BookFiles::SetUp();
    if (!std::filesystem::exists(system_ / "Taleplayer.dll")) GTEST_SKIP() << "needs Taleplayer";
    Seen().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = u"TaleTestNotify";
    RegisterClassW(&wc);
    notify_ = CreateWindowExW(0, u"TaleTestNotify", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
    lib_ = LoadLibraryW(u"Taleplayer.dll");
    ASSERT_NE(lib_, nullptr);
    sink_ = (root_->path() / "sink.wav").string();
    ce::audio::set_wave_sink(sink_);
  }
  void TearDown() override {
    if (lib_) {
      Fn0("ClosePlayer");
      FreeLibrary(lib_);
    }
    if (notify_) DestroyWindow(notify_);
    ce::audio::set_wave_sink("");
    BookFiles::TearDown();
  }
  int32_t Fn0(const char* n) { return reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, n))(); }
  int32_t Fn1(const char* n, int32_t v) {
    return reinterpret_cast<PlaycoreFn1>(GetProcAddress(lib_, n))(v);
  }
  int32_t PlayName(const std::u16string& p, int32_t start) {
    return reinterpret_cast<PlaycorePlayNameFn>(GetProcAddress(lib_, "PlayName"))(p.c_str(), start);
  }
  void Init() {
    reinterpret_cast<PlaycoreInitFn>(GetProcAddress(lib_, "Init"))(notify_, nullptr, nullptr, 0);
  }
  // The device and the worker run on their own threads: small steps.
  void Play(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 10) {
      ce::virtual_clock_advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      Pump();
    }
  }
  // The notices due by the clock's time come from the device's and the
  // worker's threads: waits (bounded) until `n` progress notices are in.
  size_t AwaitProgress(size_t n) {
    auto count = [] {
      return size_t(std::count_if(Seen().begin(), Seen().end(),
                                  [](const Notice& s) { return s.message == kPlayerMsgProgress; }));
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (count() < n && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Pump();
    }
    return count();
  }
  bool Ended() {
    for (const Notice& n : Seen())
      if (n.message == kPlayerMsgEnd) return true;
    return false;
  }
  std::vector<int16_t> SinkSamples() {
    std::ifstream f(sink_, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    std::vector<int16_t> out;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
      out.push_back(int16_t(ce::get_le16(bytes.data() + i)));
    return out;
  }
  HMODULE lib_ = nullptr;
  HWND notify_ = nullptr;
  std::string sink_;
};

TEST_F(Taleplayer, WithoutAPlayerAndTheVolumeTable) {
  EXPECT_EQ(Fn0("IsMute"), 1);
  EXPECT_EQ(PlayName(u"\\x.arb", 0), 1);
  EXPECT_EQ(Fn0("ClosePlayer"), 1);
  Init();
  struct V {
    int32_t percent;
    DWORD word;
  } const table[] = {{50, 0x80008000u},  {1, 0x028F028Fu}, {100, 0xFFFFFFFFu},
                     {250, 0xFFFFFFFFu}, {0, 0},           {-3, 0}};
  for (const V& v : table) {
    Fn1("SetVolume", v.percent);
    EXPECT_EQ(ce::audio::volume(), v.word) << v.percent;
  }
  Fn1("SetVolume", 50);
  EXPECT_EQ(Fn0("GetVolume"), 50);
  Fn0("SetVolUp");
  EXPECT_EQ(ce::audio::volume(), 0x88888888u);
  Fn1("SetVolume", 0);
  Fn0("SetVolDown");
  EXPECT_EQ(ce::audio::volume(), 0u);
  EXPECT_EQ(Fn0("IsMute"), 0);
}

TEST_F(Taleplayer, ABookPlaysToTheSinkWholeThenEnds) {
  for (uint32_t format : {kBookFormatPcm, kBookFormatAdpcm}) {
    BookSpec spec;
    spec.format = format;
    spec.samples = Tone(8000, 5500, 350.0);
    std::vector<int16_t> want;
    const auto path = Write("whole.arb", Book(spec, &want));
    ce::audio::set_wave_sink(sink_);
    Seen().clear();
    Init();
    ASSERT_EQ(PlayName(path, 0), 0);
    for (int32_t i = 0; i < 100 && !Ended(); ++i) Play(100);
    ASSERT_TRUE(Ended()) << std::hex << format;
    Fn0("ClosePlayer");
    EXPECT_EQ(SinkSamples(), want) << std::hex << format;
    // Progress came with rising positions up to the end.
    int32_t last = -1;
    for (const Notice& n : Seen())
      if (n.message == kPlayerMsgProgress) {
        EXPECT_GE(n.position, last);
        last = n.position;
        EXPECT_EQ(n.duration, int32_t(want.size() * 1000 / 8000));
      }
  }
}

TEST_F(Taleplayer, SkipsPauseAndTheMediaFormat) {
  BookSpec spec;
  spec.samples = Tone(8000, 20000);
  const auto path = Write("long.arb", Book(spec));
  Init();
  ASSERT_EQ(PlayName(path, 5000), 0);
  Play(2500);
  // Each returned buffer reports the decoder's time after it was filled.
  AwaitProgress(2);
  std::vector<int32_t> progress;
  for (const Notice& n : Seen())
    if (n.message == kPlayerMsgProgress) progress.push_back(n.position);
  EXPECT_EQ(progress, (std::vector<int32_t>{6000, 7000}));
  Fn0("SetPause");
  Pump();
  ASSERT_FALSE(Seen().empty());
  EXPECT_EQ(Seen().back().message, kPlayerMsgPaused);
  // Resumed a second per queued buffer before the decoder's time: where
  // the last progress stood.
  Seen().clear();
  ASSERT_EQ(Fn0("SetPlay"), 0);
  Play(1100);
  AwaitProgress(1);
  ASSERT_FALSE(Seen().empty());
  EXPECT_EQ(Seen().front().position, 8000);
  Fn0("SetPause");
  Pump();
  // Skips of 8 s stop at the ends.
  struct Skip {
    int32_t from;
    const char* how;
    int32_t to;
  } const skips[] = {{5000, "SetBackward", 0},
                     {17000, "SetForward", 20000},
                     {10000, "SetForward", 18000},
                     {10000, "SetBackward", 2000}};
  for (const Skip& k : skips) {
    reinterpret_cast<PlaycoreFn1>(GetProcAddress(lib_, "PlaySeekTo"))(k.from);
    Seen().clear();
    Fn0(k.how);
    Pump();
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen().back().message, kPlayerMsgProgress);
    EXPECT_EQ(Seen().back().position, k.to) << k.from << " " << k.how;
  }
  Fn0("SetStop");

  BookSpec media = spec;
  media.format = kBookFormatMedia;
  EXPECT_EQ(PlayName(Write("media.arb", Book(media)), 0), int32_t(kBookFormatMedia));
  BookSpec other = spec;
  other.format = 0x1234;
  EXPECT_EQ(PlayName(Write("other.arb", Book(other)), 0), -11);
  EXPECT_EQ(PlayName(u"\\SDMMC\\Books\\none.arb", 0), kBookErrOpen);
}

}  // namespace
