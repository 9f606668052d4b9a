// The folder scan over a temporary device tree: files written by the tag
// test builders are scanned into a new library, read back with the sqlite3
// client, then changed, removed and scanned again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "areadylb/areadylb.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/hostio.h"
#include "ce/winuser.h"
#include "media/component.h"
#ifdef TREK_HAVE_EXIF_META
#include "media/exifmeta.h"
#endif
#include "media/medialib.h"
#include "media/medialibrary.h"
#include "media/placelayer.h"
#include "media/playlistfile.h"
#include "media/tagreader.h"
#include "media/mediaquery.h"
#include "mlfolders.h"
#include "mlhandle.h"
#include "mlscan.h"
#include "mlscheduler.h"
#include "mlstate.h"
#include "mltestsupport.h"
#include "tagbuilders.h"
#include "testimages/writers.h"

using namespace mltest;
using tagtest::Bytes;

namespace {

std::vector<MediaLibProgress> g_events;
int32_t RecordEvent(void*, const MediaLibProgress* p) {
  g_events.push_back(*p);
  return 0;
}

// The host's tag callbacks: audiobooks (".aa") get album "Shared".
std::u16string g_open;
int32_t CbRead(const WCHAR* path, int32_t) {
  g_open = path;
  return 0;
}
int32_t CbGet(const uint16_t* code, void** value, int32_t* length, int32_t) {
  static const char album[] = "Shared";
  static const char title[] = "Book One";
  const bool book = g_open.size() > 3 && g_open.compare(g_open.size() - 3, 3, u".aa") == 0;
  if (!book) return 1;
  const char* text = *code == 0xDC9A ? album : *code == 0xDC44 ? title : nullptr;
  if (!text) return 1;
  *length = static_cast<int32_t>(std::strlen(text)) + 1;
  *value = std::malloc(static_cast<size_t>(*length));
  std::memcpy(*value, text, static_cast<size_t>(*length));
  return 0;
}
void CbRelease(void* value, int32_t) { std::free(value); }
void CbFinish(int32_t) {}

class FolderScan : public MediaLibFixture {
 protected:
  void SetUp() override {
    MediaLibFixture::SetUp();
    ASSERT_EQ(SysCompMgrRegister(manager_, kClassTagReader, 0, 0, 0, &TagReaderComponent::Create),
              kSysOk);
    ASSERT_EQ(
        SysCompMgrRegister(manager_, kClassPlaylistFile, 0, 0, 0, &PlaylistFileComponent::Create),
        kSysOk);
    ASSERT_EQ(SysCompMgrRegister(manager_, kClassPlaceLayer, 0, 0, 0, &PlaceLayerComponent::Create),
              kSysOk);
#ifdef TREK_HAVE_EXIF_META
    if (WithExifMeta()) {
      ASSERT_EQ(ExifRegisterComponent(manager_), 0);
    }
#endif
    config_ = kConfig;
    config_.musicExtensions = u"*.mp3;*.wav;*.wma;*.ogg;*.aac;*.m4a";
    ASSERT_EQ(Start(config_), 0);
    g_events.clear();
  }
  virtual bool WithExifMeta() const { return true; }
  static bool HaveExifMeta() {
#ifdef TREK_HAVE_EXIF_META
    return true;
#else
    return false;
#endif
  }
  void Write(const std::string& relative, const Bytes& bytes) {
    const std::string path = root_ + "/" + relative;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  void Dir(const std::string& relative) {
    ASSERT_EQ(mkdir((root_ + "/" + relative).c_str(), 0755), 0);
  }
  // Runs a whole scan; the number of steps it took.
  int Scan() {
    CMediaScanTask task;
    EXPECT_EQ(task.Attach(State(), &RecordEvent, nullptr), 0);
    int steps = 0;
    while (task.Step() != kScanFinished && steps < 10000) ++steps;
    EXPECT_LT(steps, 10000) << "the scan did not finish";
    return steps;
  }
  void Requeue() { Client(db_, "UPDATE ORVIK_FOLDER SET Status = 1"); }
#ifdef TREK_HAVE_EXIF_META
  void WriteGeoFolder(int photos, int songs);
#endif
  std::string Q(const std::string& sql) { return Client(db_, sql); }
  MediaLibConfig config_{};
};

Bytes Song(const std::string& title, const std::string& album, int frames = 40) {
  using namespace tagtest;
  Bytes body;
  if (!title.empty()) Append(body, TextFrame(3, "TIT2", title));
  Append(body, TextFrame(3, "TPE1", "Band"));
  Append(body, TextFrame(3, "TALB", album));
  Append(body, TextFrame(3, "TCON", "(17)"));
  Append(body, TextFrame(3, "TRCK", "4/10"));
  return Concat({Id3v2(3, 0, body), MpegFrames(frames)});
}

typedef int32_t (*OpenResultFn)(void*, CMediaLibHandle**, const MediaQuerySpec*);
typedef int32_t (*CloseResultFn)(void*, CMediaLibHandle*);

// The items of a result handle of the query, as "v0:v1:v2:v3[:text]".
std::vector<std::string> Items(void* lib, const MediaQuerySpec& query) {
  CMediaLibHandle* handle = nullptr;
  std::vector<std::string> out;
  if (SysCompEntry<OpenResultFn>(lib, 13)(lib, &handle, &query) != 0 || !handle)
    return {"open failed"};
  CMediaLibTable* t = handle->Table();
  for (int32_t i = 0; i < t->Count(); ++i) {
    const MediaLibItem* item = t->Item(i);
    std::string text = std::to_string(item->values[0]) + ":" + std::to_string(item->values[1]) +
                       ":" + std::to_string(item->values[2]) + ":" +
                       std::to_string(item->values[3]);
    if (item->texts[0]) {
      text += ":";
      for (const WCHAR* c = item->texts[0]; *c; ++c) text += static_cast<char>(*c);
    }
    out.push_back(text);
  }
  SysCompEntry<CloseResultFn>(lib, 14)(lib, handle);
  return out;
}

// The titles of a photo list under `parent`, by title.
std::vector<std::string> PhotoTitlesUnder(void* lib, CMediaLibHandle* parent) {
  MediaQuerySpec media{};
  media.size = MediaQuerySpecSize(kQueryMedia);
  media.queryType = kQueryMedia;
  media.typeMask = 1;
  media.sortCode = 1;
  media.parent = parent;
  CMediaLibHandle* handle = nullptr;
  if (SysCompEntry<OpenResultFn>(lib, 13)(lib, &handle, &media) != 0 || !handle)
    return {"open failed"};
  std::vector<std::string> out;
  CMediaLibTable* t = handle->Table();
  for (int32_t i = 0; i < t->Count(); ++i) {
    std::string text;
    for (const WCHAR* c = t->Item(i)->texts[1]; c && *c; ++c) text += static_cast<char>(*c);
    out.push_back(text);
  }
  SysCompEntry<CloseResultFn>(lib, 14)(lib, handle);
  return out;
}

Bytes Photo(const std::string& date) {
  using namespace tagtest;
  return Jpeg(Tiff(true, {{271, 2, 4, Ascii("Cam")}},
                   {{36867, 2, 20, Ascii(date)},
                    {40962, 4, 1, Long(true, 2048)},
                    {40963, 3, 1, Short(true, 1536)}}));
}

}  // namespace

TEST_F(FolderScan, StoresTitledGroupedTimedRowsAndPhotoDetails) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  using namespace tagtest;
  Dir("HDD/Music");
  Dir("HDD/Photos");
  Write("HDD/Music/one.mp3", Song("First Song", "Album A", 400));  // 10.4 s at 128 kbit/s
  Write("HDD/Music/No Title.MP3", Song("", "Album A"));
  Write("HDD/Music/it's.mp3", Song("Quote's", "Album 'B'"));
  Write("HDD/Music/tune.m4a",
        Concat({Box("ftyp", Bytes(8, 0)),
                Box("moov",
                    Concat({Mvhd(1000, 7000, 2), Ilst(Item("\xA9nam", 1, Str("Mp4 Tune")))}))}));
  const Bytes cut = Song("Cut", "Album A");
  Write("HDD/Music/cut.mp3", Bytes(cut.begin(), cut.begin() + 30));
  Write("HDD/Music/empty.mp3", {});
  Write("HDD/Photos/a.jpg", Photo("2008:07:14 10:23:45"));
  Write("HDD/Photos/bad.jpg", Concat({Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x20},
                                      Str("Exif\0\0MM\0\x2a\xff\xff\xff\xff", 14)}));
  Write("HDD/Photos/short.jpg", Bytes{0xFF, 0xD8, 0xFF});
  Write("HDD/Photos/notes.txt", Str("not media"));
  ASSERT_EQ(AddFolder(u"\\HDD\\Music"), 0);
  ASSERT_EQ(AddFolder(u"\\HDD\\Photos"), 0);
  Scan();

  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_FOLDER WHERE Status = 1"), "0");
  EXPECT_EQ(Q("SELECT S1, A13, A14 FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\music\\one.mp3'"),
            "First Song|10|4");
  EXPECT_EQ(Q("SELECT R.Description FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R WHERE M.Name = "
              "'\\hdd\\music\\one.mp3' AND R.Id = M.A4 AND R.Type = 3"),
            "Album A");
  EXPECT_EQ(Q("SELECT R.Description FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R WHERE M.Name = "
              "'\\hdd\\music\\one.mp3' AND R.Id = M.A6"),
            "Rock");
  // A name without a title: the file name in the card's letter case (the
  // path it is found by lower-cased); quotes stay whole.
  EXPECT_EQ(Q("SELECT S1 FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\music\\no title.mp3'"),
            "No Title");
  EXPECT_EQ(Q("SELECT S1 FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\music\\it''s.mp3'"), "Quote's");
  EXPECT_EQ(
      Q("SELECT count(*) FROM ORVIK_MEDIA_RESEARCH WHERE Description = 'Album ''B''' AND Type = 3"),
      "1");
  EXPECT_EQ(Q("SELECT S1, A13 FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\music\\tune.m4a'"),
            "Mp4 Tune|7");
  // Truncated and empty files give a row from what was read.
  EXPECT_EQ(Q("SELECT S1 FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\music\\cut.mp3'"), "cut");
  EXPECT_EQ(Q("SELECT S1 FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\music\\empty.mp3'"), "empty");
  // Photos: Exif date and size after the detail pass; bad Exif keeps the file's date.
  EXPECT_EQ(Q("SELECT Status, A1, A2, A3, A11, A12, T2 FROM ORVIK_MEDIA_BASE WHERE Name = "
              "'\\hdd\\photos\\a.jpg'"),
            "0|2008|7|14|2048|1536|2008-07-14 10:23:45");
  EXPECT_EQ(Q("SELECT Status, A11 FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\photos\\bad.jpg'"),
            "0|0");
  EXPECT_EQ(Q("SELECT Status FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\photos\\short.jpg'"), "0");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE"), "9");

  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events.back().state, 3);
  EXPECT_EQ(g_events.back().source, 2);
  EXPECT_EQ(g_events.back().kind, 4);
}

TEST_F(FolderScan, UnchangedFilesStayChangedOnesAreReadAgainVanishedOnesGo) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  Dir("HDD/Music");
  Write("HDD/Music/a.mp3", Song("Keep", "X"));
  Write("HDD/Music/b.mp3", Song("Goes", "Y"));
  Write("HDD/Music/c.mp3", Song("Old", "X"));
  ASSERT_EQ(AddFolder(u"\\HDD\\Music"), 0);
  Scan();
  const std::string before = Q("SELECT Id, T2, S1 FROM ORVIK_MEDIA_BASE WHERE S1 = 'Keep'");
  ASSERT_FALSE(before.empty());
  Client(db_,
         "UPDATE ORVIK_MEDIA_BASE SET A15 = 7 WHERE S1 = 'Keep'");  // untouched unless rewritten
  unlink((root_ + "/HDD/Music/b.mp3").c_str());
  Write("HDD/Music/c.mp3", Song("New Title", "X", 60));  // another size
  Requeue();
  Scan();
  EXPECT_EQ(Q("SELECT Id, T2, S1 FROM ORVIK_MEDIA_BASE WHERE S1 = 'Keep'"), before);
  EXPECT_EQ(Q("SELECT A15 FROM ORVIK_MEDIA_BASE WHERE S1 = 'Keep'"), "7");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE S1 = 'Goes'"), "0");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE S1 = 'New Title'"), "1");
  // The album only the vanished file used is gone; "Unknown" stays.
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_RESEARCH WHERE Type = 3 AND Description = 'Y'"),
            "0");
  EXPECT_EQ(
      Q("SELECT count(*) FROM ORVIK_MEDIA_RESEARCH WHERE Type = 3 AND Description = 'Unknown'"),
      "1");
  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
}

TEST_F(FolderScan, VanishedFolderGoesWithItsSubfoldersNotItsSibling) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  Dir("HDD/music2");
  Write("HDD/music2/s.mp3", Song("Sibling", "Z"));
  ASSERT_EQ(AddFolder(u"\\hdd\\music"), 0);
  ASSERT_EQ(AddFolder(u"\\hdd\\music\\sub"), 0);
  ASSERT_EQ(AddFolder(u"\\hdd\\music2"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT FolderName FROM ORVIK_FOLDER ORDER BY FolderName"), "\\hdd\\music2");
  EXPECT_EQ(Q("SELECT S1 FROM ORVIK_MEDIA_BASE"), "Sibling");
}

// Kept on purpose: without the host's callbacks an Ogg file keeps the
// groupings its own tags gave (they are not set back to "Unknown"), and an
// album with trailing blanks joins the album without them.
TEST_F(FolderScan, OggTagsStayWithoutHostCallbacksAndTrailingBlanksJoinAnAlbum) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  using namespace tagtest;
  Dir("HDD/Music");
  Write("HDD/Music/tune.ogg",
        Concat({OggPage(2, 0, 0, VorbisId(44100, 128000)),
                OggPage(0, 0, 1, VorbisComments({"TITLE=Ogg Tune", "ALBUM=Rock", "ARTIST=Band"})),
                OggPage(4, 441000, 2, Bytes(200, 0))}));
  Write("HDD/Music/one.mp3", Song("One", "Rock  "));
  ASSERT_EQ(AddFolder(u"\\HDD\\Music"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT M.S1, R.Description FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R "
              "WHERE M.Name = '\\hdd\\music\\tune.ogg' AND R.Id = M.A5"),
            "Ogg Tune|Band");
  EXPECT_EQ(Q("SELECT count(DISTINCT A4) FROM ORVIK_MEDIA_BASE WHERE Type = 2"), "1");
  EXPECT_EQ(Q("SELECT R.Description FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R "
              "WHERE M.Name = '\\hdd\\music\\one.mp3' AND R.Id = M.A4"),
            "Rock");
}

TEST_F(FolderScan, AudiobookAlbumsNeverJoinMusicAlbums) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  // Found 2026-12: the name caches were shared by slot, so an audiobook
  // album took the id of a music album of the same name.
  MediaTagCallbacks callbacks{&CbRead, &CbGet, &CbRelease, &CbFinish};
  ASSERT_EQ(SysCompEntry<int32_t (*)(void*, const MediaTagCallbacks*, int32_t)>(lib_, 7)(
                lib_, &callbacks, 0),
            0);
  Dir("HDD/Books");
  Write("HDD/Books/song.mp3", Song("Song", "Shared"));
  Write("HDD/Books/book.aa", Bytes(64, 1));
  ASSERT_EQ(AddFolder(u"\\HDD\\Books"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT R.Type FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R WHERE M.Type = 8 AND "
              "R.Id = M.A4"),
            "6");
  EXPECT_EQ(Q("SELECT R.Type FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R WHERE M.Type = 2 AND "
              "R.Id = M.A4"),
            "3");
  EXPECT_EQ(Q("SELECT S1 FROM ORVIK_MEDIA_BASE WHERE Type = 8"), "Book One");
}

// An audiobook container as the audiobook library reads it: the 64-byte
// header, one section, a PCM payload and the text block.
Bytes BookFile(const std::string& title, const std::string& author, uint32_t durationMs) {
  using namespace tagtest;
  const std::string texts = title + '\0' + author + '\0' + "Reader" + '\0' + "(c) Us" + '\0';
  const uint32_t payload = 800, sections = 64, text = sections + 4;
  const uint32_t payloadAt = text + static_cast<uint32_t>(texts.size());
  Bytes b;
  Le(b, kBookMagic, 4);
  Le(b, 1, 4);
  Le(b, 64, 4);
  Le(b, kBookFormatPcm, 4);
  Le(b, 8000, 4);
  Le(b, 128000, 4);
  Le(b, durationMs, 4);
  Le(b, 1, 4);  // one section at 0
  Le(b, sections, 4);
  Le(b, 0, 4);  // no cover
  Le(b, 0, 4);
  Le(b, payloadAt, 4);
  Le(b, payload, 4);
  Le(b, text, 4);
  Le(b, texts.size(), 4);
  Le(b, 0, 4);
  Le(b, 0, 4);
  Append(b, texts);
  Append(b, Bytes(payload, 0));
  return b;
}

// A host that answers the tag callbacks of audiobooks from the audiobook
// library's record: title, author as artist, narrator as album, duration
// in seconds.
AudiobookMetadata g_book;
int32_t BookRead(const WCHAR* path, int32_t) {
  std::memset(static_cast<void*>(&g_book), 0, sizeof g_book);
  g_book.size = kBookRecordVersion;
  return AudibleAA_GetMetadata_WndCE(path, &g_book, 3);
}
int32_t BookGet(const uint16_t* code, void** value, int32_t* length, int32_t) {
  if (*code == 0xDC89) {  // the library keeps seconds
    const uint32_t seconds = g_book.duration / 1000;
    *length = 4;
    *value = std::malloc(4);
    std::memcpy(*value, &seconds, 4);
    return 0;
  }
  const char* text = *code == 0xDC44   ? g_book.title
                     : *code == 0xDC46 ? g_book.author
                     : *code == 0xDC9A ? g_book.narrator
                                       : nullptr;
  if (!text) return 1;
  *length = static_cast<int32_t>(std::strlen(text)) + 1;
  *value = std::malloc(static_cast<size_t>(*length));
  std::memcpy(*value, text, static_cast<size_t>(*length));
  return 0;
}

// Songs' texts come from the host wide, their lengths in characters: an
// Ogg file's title is read whole.
int32_t WideGet(const uint16_t* code, void** value, int32_t* length, int32_t) {
  static const char16_t title[] = u"Whole Title";
  static const char16_t artist[] = u"Wide Band";
  const char16_t* text = *code == 0xDC44 ? title : *code == 0xDC46 ? artist : nullptr;
  if (!text) return 1;
  *length = static_cast<int32_t>(std::char_traits<char16_t>::length(text));
  *value = std::malloc(static_cast<size_t>(*length) * 2);
  std::memcpy(*value, text, static_cast<size_t>(*length) * 2);
  return 0;
}

TEST_F(FolderScan, AWideTextOfTheHostIsReadByItsCharacters) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  MediaTagCallbacks callbacks{&CbRead, &WideGet, &CbRelease, &CbFinish};
  ASSERT_EQ(SysCompEntry<int32_t (*)(void*, const MediaTagCallbacks*, int32_t)>(lib_, 7)(
                lib_, &callbacks, 0),
            0);
  Dir("HDD/Music");
  Write("HDD/Music/tune.ogg", Bytes(64, 1));
  ASSERT_EQ(AddFolder(u"\\HDD\\Music"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT M.S1, R.Description FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R "
              "WHERE M.Type = 2 AND R.Id = M.A5"),
            "Whole Title|Wide Band");
}

TEST_F(FolderScan, AudiobooksGetTheirValuesFromTheAudiobookLibrary) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  MediaTagCallbacks callbacks{&BookRead, &BookGet, &CbRelease, &CbFinish};
  ASSERT_EQ(SysCompEntry<int32_t (*)(void*, const MediaTagCallbacks*, int32_t)>(lib_, 7)(
                lib_, &callbacks, 0),
            0);
  Dir("HDD/Books");
  Write("HDD/Books/walk.aa", BookFile("The Long Walk", "A. Writer", 3723000));
  Write("HDD/Books/other.aa", BookFile("Second Book", "A. Writer", 60000));
  // Not a container: the row stays, named from the file, under "Unknown".
  Write("HDD/Books/broken.aa", Bytes(64, 1));
  ASSERT_EQ(AddFolder(u"\\HDD\\Books"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT M.S1, R.Description, R.Type FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R "
              "WHERE M.Type = 8 AND R.Id = M.A5 ORDER BY M.S1"),
            "broken|Unknown|7\nSecond Book|A. Writer|7\nThe Long Walk|A. Writer|7");
  EXPECT_EQ(Q("SELECT R.Description, R.Type FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R "
              "WHERE M.S1 = 'The Long Walk' AND R.Id = M.A4"),
            "Reader|6");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Type = 8"), "3");
  EXPECT_EQ(Q("SELECT A13 FROM ORVIK_MEDIA_BASE WHERE S1 = 'The Long Walk'"), "3723");
  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
}

// The host's numbers for a video: each property its own value, so a pair
// stored the wrong way round shows.
int32_t VideoRead(const WCHAR* path, int32_t) {
  const std::u16string p(path);
  return p.size() > 4 && p.compare(p.size() - 4, 4, u".mp4") == 0 ? 0 : 1;
}
int32_t VideoGet(const uint16_t* code, void** value, int32_t* length, int32_t) {
  uint32_t v = 0;
  switch (*code) {
    case 0xDC87: v = 176; break;    // width
    case 0xDC88: v = 144; break;    // height
    case 0xDC89: v = 95000; break;  // duration
    case 0xDC8A: v = 3; break;      // rating
    default: return 1;
  }
  *length = 4;
  *value = std::malloc(4);
  ce::put_le32(static_cast<uint8_t*>(*value), v);
  return 0;
}

TEST_F(FolderScan, VideosKeepTheHostsWidthHeightDurationAndRating) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  MediaTagCallbacks callbacks{&VideoRead, &VideoGet, &CbRelease, &CbFinish};
  ASSERT_EQ(SysCompEntry<int32_t (*)(void*, const MediaTagCallbacks*, int32_t)>(lib_, 7)(
                lib_, &callbacks, 0),
            0);
  Dir("HDD/Video");
  Write("HDD/Video/clip.mp4", Bytes(64, 0));
  Write("HDD/Video/other.3gp", Bytes(64, 0));  // the host cannot read it
  ASSERT_EQ(AddFolder(u"\\HDD\\Video"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT Type, A11, A12, A13, A15 FROM ORVIK_MEDIA_BASE WHERE Name = "
              "'\\hdd\\video\\clip.mp4'"),
            "4|176|144|95000|3");
  EXPECT_EQ(Q("SELECT Type, A11, A12, A13, A15 FROM ORVIK_MEDIA_BASE WHERE Name = "
              "'\\hdd\\video\\other.3gp'"),
            "4|0|0|0|0");
}

TEST_F(FolderScan, PhotosArePublishedInGroups) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  Dir("HDD/Many");
  for (int i = 0; i < 103; ++i)
    Write("HDD/Many/p" + std::to_string(i) + ".jpg", Photo("2010:01:02 03:04:05"));
  ASSERT_EQ(AddFolder(u"\\HDD\\Many"), 0);
  Scan();
  int published = 0;
  for (const MediaLibProgress& p : g_events)
    if (p.source == 1 && p.mediaType == 1) ++published;
  EXPECT_EQ(published, 1) << "the 102nd stored photo publishes";
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Status = 0 AND A1 = 2010"), "103");
}

TEST_F(FolderScan, PlaylistFilesBecomePlaylists) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  using tagtest::Str;
  Dir("HDD/Music");
  Dir("HDD/Music/Rock");
  Dir("HDD/Lists");
  Write("HDD/Music/a.mp3", Song("A", "X"));
  Write("HDD/Music/Rock/b.mp3", Song("B", "X"));
  Write("HDD/Music/v.mp4", Bytes(10, 0));
  Write("HDD/Lists/Mix.m3u",
        Str("#EXTM3U\r\n\\HDD\\Music\\a.mp3\r\n\\HDD\\Music\\A.MP3\r\n..\\Music\\Rock\\b.mp3\r\n"
            "http://radio/x.mp3\r\n\\HDD\\Music\\v.mp4\r\nmissing.mp3\r\n"));
  Write("HDD/Music/mix.pls",
        Str("[playlist]\nFile1=a.mp3\nFile2=Rock\\b.mp3\nNumberOfEntries=2\n"));
  Write("HDD/Lists/it's.m3u", Str("\\HDD\\Music\\a.mp3\n"));
  ASSERT_EQ(AddFolder(u"\\HDD\\Music"), 0);
  ASSERT_EQ(AddFolder(u"\\HDD\\Music\\Rock"), 0);
  ASSERT_EQ(AddFolder(u"\\HDD\\Lists"), 0);
  Scan();
  // Names compare without regard to case: the second "mix" met is "Mix_1".
  EXPECT_EQ(Q("SELECT Description FROM ORVIK_MEDIA_RESEARCH WHERE Type = 10 ORDER BY Description"),
            "it's\nmix\nMix_1");
  auto members = [&](const std::string& list) {
    return Q(
        "SELECT group_concat(M.S1) FROM (SELECT M.S1 FROM ORVIK_MEDIA_RELATION R, ORVIK_MEDIA_BASE "
        "M, "
        "ORVIK_MEDIA_RESEARCH P WHERE R.MediaId = M.Id AND R.ResearchId = P.Id AND P.Type = 10 AND "
        "P.Description = '" +
        list + "' ORDER BY M.S1) M");
  };
  // Named twice, one member; stream and video entries give none.
  EXPECT_EQ(members("Mix_1"), "A,B");
  // A bare name lies in the playlist's folder; other relative entries on the card.
  EXPECT_EQ(members("mix"), "A");
  EXPECT_EQ(members("it''s"), "A");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_RESEARCH WHERE Status = 1"), "0");

  // Found 2026-12: a scan deleted every imported playlist, also those of
  // folders it did not walk. Re-queue only the lists folder: the music
  // folder's playlist stays.
  Client(db_, "UPDATE ORVIK_FOLDER SET Status = 1 WHERE FolderName = '\\hdd\\lists'");
  Scan();
  EXPECT_EQ(Q("SELECT Description FROM ORVIK_MEDIA_RESEARCH WHERE Type = 10 ORDER BY Description"),
            "it's\nmix\nMix_1");
  EXPECT_EQ(members("Mix_1"), "A,B");
  EXPECT_EQ(members("mix"), "A");
  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
}

TEST_F(FolderScan, PlaylistEntriesResolveToFolders) {
  CMediaScanner scanner(State());
  struct Case {
    const char16_t* entry;
    const char16_t* playlist;
    const char16_t* folder;  // null: not resolved
  } cases[] = {
      {u"e:\\music\\a.mp3", u"\\sdmmc\\lists\\x.m3u", u"\\sdmmc\\music"},
      {u"music\\a.mp3", u"\\sdmmc\\lists\\x.m3u", u"\\sdmmc\\music"},
      {u"a.mp3", u"\\sdmmc\\lists\\x.m3u", u"\\sdmmc\\lists"},
      {u"\\a.mp3", u"\\sdmmc\\lists\\x.m3u", u""},
      {u"..\\a.mp3", u"\\sdmmc\\lists\\x.m3u", u"\\sdmmc"},
      {u"..\\..\\a.mp3", u"\\sdmmc\\lists\\x.m3u", nullptr},
      {u"..\\..\\rock\\a.mp3", u"\\sdmmc\\music\\lists\\best.m3u", u"\\sdmmc\\rock"},
      {u".\\sub\\a.mp3", u"\\sdmmc\\lists\\x.m3u", u".\\sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry, c.entry + std::char_traits<char16_t>::length(c.entry)));
    std::u16string folder;
    const int32_t rc = scanner.ResolveEntryFolder(c.entry, c.playlist, &folder);
    if (!c.folder) {
      EXPECT_NE(rc, 0);
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(folder, c.folder);
    }
  }
  int32_t flag = 0;
  for (const char16_t* url : {u"http://a", u"mms://a", u"rtsp://a"}) {
    CMediaScanner::IsStreamUrl(url, &flag);
    EXPECT_EQ(flag, 1);
  }
  for (const char16_t* name : {u"HTTP://a", u"mms_song.mp3"}) {
    CMediaScanner::IsStreamUrl(name, &flag);
    EXPECT_EQ(flag, 0);
  }
}

#ifdef TREK_HAVE_EXIF_META
// A position the device itself wrote (its area text has no character code):
// 12 30 15 W and 45 10 5 N file as A7 = -45015 and A8 = 162605.
TEST_F(FolderScan, PositionsTheDeviceWroteAreFiled) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  Dir("HDD/Geo");
  Write("HDD/Geo/g.jpg", Photo("2010:01:02 03:04:05"));
  GpsExifRecord record{};
  record.gps.longitudePresent = 1;
  record.gps.longitudeDegrees = 12, record.gps.longitudeMinutes = 30;
  record.gps.longitudeSeconds = 15, record.gps.longitudeRef = 'W';
  record.gps.latitudePresent = 1;
  record.gps.latitudeDegrees = 45, record.gps.latitudeMinutes = 10;
  record.gps.latitudeSeconds = 5, record.gps.latitudeRef = 'N';
  record.gps.areaPresent = 1;
  record.gps.areaText = "Col du Mont";
  ASSERT_EQ(ExifWriteGps(u"\\HDD\\Geo\\g.jpg", &record), 0);
  ASSERT_EQ(AddFolder(u"\\HDD\\Geo"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT A7, A8, A1, A2, A3, S1 FROM ORVIK_MEDIA_BASE"),
            "-45015|162605|2010|1|2|Col du Mont");
  EXPECT_EQ(Q("SELECT StartDate FROM ORVIK_PHOTO_GEO_DATE"), "2010-01-02");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_PHOTO_GEO_RELATION"), "5");
  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
}

// Positioned photos "HDD/Geo/pNN.jpg", two to each finest place cell, and
// songs beside them.
void FolderScan::WriteGeoFolder(int photos, int songs) {
  Dir("HDD/Geo");
  for (int i = 0; i < photos; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    Write("HDD/Geo/" + name, Photo("2010:01:0" + std::to_string(1 + i % 3) + " 03:04:05"));
    GpsExifRecord record{};
    record.gps.longitudePresent = 1;
    record.gps.longitudeDegrees = 8 + i / 2 % 3, record.gps.longitudeMinutes = i / 2;
    record.gps.longitudeRef = 'E';
    record.gps.latitudePresent = 1;
    record.gps.latitudeDegrees = 46, record.gps.latitudeMinutes = i / 2;
    record.gps.latitudeRef = 'N';
    const std::u16string path = u"\\HDD\\Geo\\" + std::u16string(name.begin(), name.end());
    ASSERT_EQ(ExifWriteGps(path.c_str(), &record), 0);
  }
  for (int i = 0; i < songs; ++i)
    Write("HDD/Geo/s" + std::to_string(i) + ".mp3", Song("S" + std::to_string(i), "Album"));
}

// The scan's files, details and places go into one transaction (a commit
// every 101 statements cost a positioned photo most of a commit), and what
// it stored is the same.
TEST_F(FolderScan, AScanStoresItsFilesAndPlacesInOneTransaction) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  WriteGeoFolder(30, 10);
  ASSERT_EQ(AddFolder(u"\\HDD\\Geo"), 0);
  ASSERT_EQ(CMediaLibTable(State()).Commit(), 0);
  int commits = 0;
  sqlite3_commit_hook(
      State()->db,
      [](void* n) {
        ++*static_cast<int*>(n);
        return 0;
      },
      &commits);
  {
    ce::VirtualClockScope clock(1000);  // the scan's steps take no time
    Scan();
  }
  sqlite3_commit_hook(State()->db, nullptr, nullptr);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Type = 1 AND Status = 0 AND A21 > 0"),
            "30");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Type = 2 AND Status = 0"), "10");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_PHOTO_GEO_DATE"), "3");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_PHOTO_GEO_RELATION"), "150");
  // Five layers of cells; two photos to each finest one.
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_PHOTO_GEO_RESEARCH WHERE Layer = 4"), "15");
  EXPECT_EQ(Q("SELECT count(DISTINCT MediaId || ',' || ResearchId) FROM ORVIK_PHOTO_GEO_RELATION"),
            "150");
  EXPECT_EQ(Q("SELECT Status FROM ORVIK_FOLDER"), "0");
}

// A disk that fills up under the scan's batch: SQLite drops the batch at
// its commit. The scan tells nothing of it as stored: no type is published
// and no file is listed, the folder stays queued, and the next scan stores
// everything once.
TEST_F(FolderScan, ABatchTheDiskCouldNotHoldIsNotReportedAsStored) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  WriteGeoFolder(6, 3);
  ASSERT_EQ(AddFolder(u"\\HDD\\Geo"), 0);
  ASSERT_EQ(CMediaLibTable(State()).Commit(), 0);
  {
    ce::VirtualClockScope clock(1000);  // one batch for the whole scan
    ce::fail_file_writes_from(1);
    Scan();
    ce::fail_file_writes_from(0);
  }
  for (const MediaLibProgress& p : g_events) EXPECT_NE(p.source, 1) << "a type published";
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE"), "0");
  EXPECT_EQ(Q("SELECT Status FROM ORVIK_FOLDER"), "1");
  for (const char* type : {"1", "2"}) {
    MediaQuerySpec media{};
    media.size = MediaQuerySpecSize(kQueryMedia);
    media.queryType = kQueryMedia;
    media.typeMask = std::atoi(type);
    media.sortCode = 1;
    EXPECT_EQ(Items(lib_, media).size(), 0u) << "type " << type;
  }
  {
    ce::VirtualClockScope clock(1000);
    Scan();
  }
  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Status = 0"), "9");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Type = 1 AND A21 > 0"), "6");
  EXPECT_EQ(Q("SELECT Status FROM ORVIK_FOLDER"), "0");
}

// SQLite drops one of a scan's batches at its commit (a commit hook
// refuses it, as a full disk would fail it), then the disk takes writes
// again. Each report moves the clock on, so the scan commits every few
// files. Whichever batch is dropped, the scan does not go on as if it were
// stored: a folder marked done holds all its files with their places, and
// the next scan stores the rest once.
TEST_F(FolderScan, ABatchDroppedAtItsCommitIsNotTakenAsStored) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  WriteGeoFolder(8, 4);
  ce::VirtualClockScope clock(1000);
  struct Refusal {
    int commits = 0, refuse = 0;
  } refusal;
  int dropped = 0, partial = 0;
  for (refusal.refuse = 1; refusal.refuse < 40; ++refusal.refuse) {
    SCOPED_TRACE("commit " + std::to_string(refusal.refuse) + " refused");
    ASSERT_EQ(Stop(), 0);
    for (const char* f : {"", "-journal"}) std::remove((db_ + f).c_str());
    std::remove(version_.c_str());
    ASSERT_EQ(Start(config_), 0);
    ASSERT_EQ(AddFolder(u"\\HDD\\Geo"), 0);
    ASSERT_EQ(CMediaLibTable(State()).Commit(), 0);
    refusal.commits = 0;
    sqlite3_commit_hook(
        State()->db,
        [](void* r) {
          auto* f = static_cast<Refusal*>(r);
          return ++f->commits == f->refuse ? 1 : 0;
        },
        &refusal);
    CMediaScanTask task;
    ASSERT_EQ(task.Attach(
                  State(),
                  [](void*, const MediaLibProgress*) {
                    ce::virtual_clock_advance(300);
                    return 0;
                  },
                  nullptr),
              0);
    int steps = 0;
    while (task.Step() != kScanFinished && steps < 10000) ++steps;
    task.End();
    sqlite3_commit_hook(State()->db, nullptr, nullptr);
    if (refusal.commits < refusal.refuse) break;  // past the scan's last commit
    ++dropped;
    EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
    const std::string files = Q("SELECT count(*) FROM ORVIK_MEDIA_BASE");
    if (Q("SELECT Status FROM ORVIK_FOLDER") == "0")
      EXPECT_EQ(files, "12") << "a folder marked done holds all its files";
    else if (files != "0")
      ++partial;
    EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE M WHERE Type = 1 AND Status = 0 AND "
                "(SELECT count(*) FROM ORVIK_PHOTO_GEO_RELATION R WHERE R.MediaId = M.Id) = 0"),
              "0")
        << "a photo marked done without its places";
    Scan();
    EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Status = 0"), "12");
    EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Type = 1 AND A21 > 0"), "8");
    EXPECT_EQ(Q("SELECT count(DISTINCT MediaId || ',' || ResearchId) || '/' || count(*) FROM "
                "ORVIK_PHOTO_GEO_RELATION"),
              "40/40");
    EXPECT_EQ(Q("SELECT Status FROM ORVIK_FOLDER"), "0");
  }
  EXPECT_GT(dropped, 2);
  EXPECT_GT(partial, 0) << "no dropped batch came after a stored one";
}

// A power cut anywhere in a scan keeps what its batches committed and no
// more: the catalogue stays whole, the folder is marked done only with all
// its files, and the next scan stores the rest once. Each report moves the
// clock on, so the scan commits a batch every few files.
TEST_F(FolderScan, APowerCutInAScanLosesOnlyTheBatchInHand) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  WriteGeoFolder(8, 4);
  ASSERT_EQ(Stop(), 0);
  ce::VirtualClockScope clock(1000);
  bool ranThrough = false;
  int cuts = 0, partial = 0;
  // Cut points closer together early on, where the steps are short.
  for (uint32_t cut = 1; !ranThrough && cut < 5000; cut += 1 + cut / 3) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    for (const char* f : {"", "-journal"}) std::remove((db_ + f).c_str());
    std::remove(version_.c_str());
    ASSERT_EQ(Start(config_), 0);
    ASSERT_EQ(AddFolder(u"\\HDD\\Geo"), 0);
    ASSERT_EQ(Stop(), 0);
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = Start(config_) == 0;
      CMediaScanTask task;
      ok = ok && task.Attach(
                     State(),
                     [](void*, const MediaLibProgress*) {
                       ce::virtual_clock_advance(300);
                       return 0;
                     },
                     nullptr) == 0;
      ce::power_loss_arm(cut);
      for (int steps = 0; ok && steps < 10000 && task.Step() != kScanFinished; ++steps) {
      }
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 1);
    ranThrough = WEXITSTATUS(status) == 0;
    if (!ranThrough) ++cuts;
    ASSERT_EQ(Start(config_), 0);  // the next start meets what the cut left
    EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
    const std::string files = Q("SELECT count(*) FROM ORVIK_MEDIA_BASE");
    if (Q("SELECT Status FROM ORVIK_FOLDER") == "0") {
      EXPECT_EQ(files, "12") << "a folder marked done holds all its files";
    } else if (files != "0") {
      ++partial;
    }
    Scan();
    EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Status = 0"), "12");
    EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Type = 1 AND A21 > 0"), "8");
    EXPECT_EQ(Q("SELECT count(DISTINCT MediaId || ',' || ResearchId) || '/' || count(*) FROM "
                "ORVIK_PHOTO_GEO_RELATION"),
              "40/40");
    ASSERT_EQ(Stop(), 0);
  }
  EXPECT_TRUE(ranThrough) << "the scan never ran to its end";
  EXPECT_GT(cuts, 3);
  EXPECT_GT(partial, 0) << "no cut fell between two committed batches";
  ASSERT_EQ(Start(config_), 0);
}
#endif

// A host without the Exif metadata component: photos get their Exif date
// but no position, date range or place.
class FolderScanWithoutExifMeta : public FolderScan {
 protected:
  bool WithExifMeta() const override { return false; }
};

TEST_F(FolderScanWithoutExifMeta, GeotaggedPhotosStayUnplaced) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  if (std::system("command -v exiftool >/dev/null && command -v convert >/dev/null") != 0)
    GTEST_SKIP() << "needs exiftool and convert (imagemagick)";
  Dir("HDD/Trip");
  const std::string command = "cd '" + root_ +
                              "/HDD/Trip' && convert -size 8x8 xc:blue p.jpg && exiftool -q "
                              "-overwrite_original '-DateTimeOriginal=2011:08:01 10:00:00' "
                              "-GPSLatitude=47.5 -GPSLatitudeRef=N -GPSLongitude=8.25 "
                              "-GPSLongitudeRef=E p.jpg >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(AddFolder(u"\\HDD\\Trip"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT A1, A7, A8, A21 FROM ORVIK_MEDIA_BASE"), "2011|651600|651600|0");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_PHOTO_GEO_DATE"), "0");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_PHOTO_GEO_RELATION"), "0");
}

TEST_F(FolderScan, PhotoPlacesFromGpsThatExiftoolWrote) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  if (!HaveExifMeta()) GTEST_SKIP() << "needs the Exif metadata component (media/imageengine)";
  if (std::system("command -v exiftool >/dev/null && command -v convert >/dev/null") != 0)
    GTEST_SKIP() << "needs exiftool and convert (imagemagick)";
  Dir("HDD/Trip");
  const std::string dir = root_ + "/HDD/Trip";
  const std::string make =
      "cd '" + dir +
      "' && convert -size 8x8 xc:blue %s && exiftool -q -overwrite_original "
      "'-DateTimeOriginal=%s' -GPSLatitude=%s -GPSLatitudeRef=%s -GPSLongitude=%s "
      "-GPSLongitudeRef=%s %s %s >/dev/null 2>&1";
  auto photo = [&](const char* name, const char* date, const char* lat, const char* latRef,
                   const char* lon, const char* lonRef, const char* extra) {
    char command[1024];
    std::snprintf(command, sizeof command, make.c_str(), name, date, lat, latRef, lon, lonRef,
                  extra, name);
    ASSERT_EQ(std::system(command), 0) << command;
  };
  photo("alps.jpg", "2011:08:01 10:00:00", "47.5", "N", "8.25", "E", "'-GPSAreaInformation=Alps'");
  photo("same.jpg", "2011:08:01 18:00:00", "47.5", "N", "8.25", "E", "");
  photo("south.jpg", "2012:02:03 04:05:06", "33.5", "S", "70.75", "W", "");
  Write("HDD/Trip/none.jpg", Photo("2013:01:01 00:00:00"));
  ASSERT_EQ(AddFolder(u"\\HDD\\Trip"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT A7, A8, A1, A2, A3, S1 FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%alps.jpg'"),
            "29700|171000|2011|8|1|Alps");
  EXPECT_EQ(Q("SELECT A7, A8 FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%south.jpg'"),
            "-254700|-120600");
  EXPECT_EQ(Q("SELECT A7, A8, A21 FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%none.jpg'"),
            "651600|651600|0");
  // One date range per day with positioned photos; both Alps photos share it.
  EXPECT_EQ(Q("SELECT StartDate, EndDate FROM ORVIK_PHOTO_GEO_DATE ORDER BY StartDate"),
            "2011-08-01|2011-08-01\n2012-02-03|2012-02-03");
  EXPECT_EQ(Q("SELECT count(DISTINCT A21) FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%alps.jpg' OR "
              "Name LIKE '%same.jpg'"),
            "1");
  // Five cells per positioned photo; equal positions share them.
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_PHOTO_GEO_RELATION"), "15");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_PHOTO_GEO_RESEARCH"), "10");
  EXPECT_EQ(Q("SELECT Longitude, Latitude FROM ORVIK_PHOTO_GEO_RESEARCH WHERE Layer = 1 ORDER BY "
              "Longitude"),
            "-255600|-122400\n28800|169200");
  MediaQuerySpec q{};
  q.size = MediaQuerySpecSize(kQueryPlaces);
  q.queryType = kQueryPlaces;
  q.typeMask = 1;
  q.tail.place.kind = 1;
  q.tail.place.layer = 1;
  EXPECT_EQ(Items(lib_, q), (std::vector<std::string>{"-255600:-122400:0:0", "28800:169200:0:0"}));
  q.fromYear = 2012, q.fromMonth = 1, q.fromDay = 1;  // only the southern photo's cell
  EXPECT_EQ(Items(lib_, q), (std::vector<std::string>{"-255600:-122400:0:0"}));
  q.fromYear = q.fromMonth = q.fromDay = 0;
  // A photo list under a chosen cell lists the photos filed in it (the
  // area name became the Alps photo's title).
  {
    CMediaLibHandle* places = nullptr;
    ASSERT_EQ(SysCompEntry<OpenResultFn>(lib_, 13)(lib_, &places, &q), 0);
    ASSERT_EQ(places->SetCurrent(1), 0);
    EXPECT_EQ(PhotoTitlesUnder(lib_, places), (std::vector<std::string>{"Alps", "same"}));
    ASSERT_EQ(places->SetSelected(0, 1), 0);
    ASSERT_EQ(places->SetSelected(1, 1), 0);
    EXPECT_EQ(PhotoTitlesUnder(lib_, places), (std::vector<std::string>{"Alps", "same", "south"}));
    SysCompEntry<CloseResultFn>(lib_, 14)(lib_, places);
  }
  q.tail.place.kind = 2;
  EXPECT_EQ(Items(lib_, q), (std::vector<std::string>{"0:0:0:0:2011-08-01", "0:0:0:0:2012-02-03"}));
  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
}

namespace {

std::vector<MediaLibEvent> g_hostEvents;
void HostEvent(int32_t argument, const MediaLibEvent* event, void*) {
  if (argument == 1 && event) g_hostEvents.push_back(*event);
}

}  // namespace

TEST_F(FolderScan, ARescanEventRunsTheScanOnTheSchedulersTicks) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  // The scheduler's timer runs on the virtual clock from Init on.
  ASSERT_EQ(Stop(), 0);
  ce::VirtualClockScope clock(1000);
  ASSERT_EQ(Start(config_), 0);
  g_hostEvents.clear();
  ASSERT_EQ(SysCompEntry<MediaLibSetEventCallbackFn>(lib_, 5)(lib_, &HostEvent, nullptr), 0);
  Dir("HDD/Music");
  Write("HDD/Music/a.mp3", Song("A", "X"));
  ASSERT_EQ(AddFolder(u"\\HDD\\Music"), 0);
  // Scanned once: only the rescan event queues it again.
  ASSERT_EQ(CMediaLibTable(State()).Exec(u"UPDATE ORVIK_FOLDER SET Status = 0"), 0);
  typedef int32_t (*NotifyFn)(void*, const MediaPathChange*);
  const MediaPathChange rescan{1, u"\\HDD\\Music", nullptr};
  ASSERT_EQ(SysCompEntry<NotifyFn>(lib_, 12)(lib_, &rescan), 0);
  auto* scheduler = static_cast<CMediaLibScheduler*>(State()->scheduler);
  ASSERT_NE(scheduler, nullptr);
  EXPECT_EQ(scheduler->Idle(), 0);
  int ticks = 0;
  for (; scheduler->Idle() == 0 && ticks < 1000; ++ticks) {
    ce::virtual_clock_advance(kSchedulerTickMs);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  ASSERT_LT(ticks, 1000) << "the scan did not finish";
  EXPECT_GT(ticks, 3) << "one step per tick";
  EXPECT_FALSE(scheduler->TimerPending()) << "no ticks once the scan is done";
  ASSERT_GE(g_hostEvents.size(), 3u);
  EXPECT_EQ(g_hostEvents.front().phase, kMediaLibPhaseStart);
  EXPECT_EQ(g_hostEvents.back().phase, 3);
  for (const MediaLibEvent& e : g_hostEvents) EXPECT_EQ(e.reason, 4);
  EXPECT_EQ(Q("SELECT S1 FROM ORVIK_MEDIA_BASE"), "A");
  EXPECT_EQ(Q("SELECT Status FROM ORVIK_FOLDER"), "0");
  // Kill the timer before the virtual clock goes.
  EXPECT_EQ(Stop(), 0);
}

// A change while a scan runs has the changed folder walked again: finishing
// a listing taken before the change would mark the folder done over the
// change's own mark, and a pass already past its folders would end without
// walking it; either way the new file stays out of the library. The host's
// card sequence: gone, present, rescan.
TEST_F(FolderScan, AFolderChangedWhileAScanRunsIsWalkedAgain) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  typedef int32_t (*NotifyFn)(void*, const MediaPathChange*);
  for (const auto& [cardOutAndIn, pastFolders] :
       {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(std::string(cardOutAndIn ? "the card out and in" : "a rescan asked") +
                 (pastFolders ? " past the folders" : " with the folder half listed"));
    ASSERT_EQ(Stop(), 0);
    std::filesystem::remove_all(root_ + "/sdmmc");
    std::filesystem::remove(db_);
    ce::VirtualClockScope clock(1000);
    ASSERT_EQ(Start(config_), 0);
    auto notify = [&](int32_t event) {
      const MediaPathChange change{event, u"\\sdmmc", nullptr};
      return SysCompEntry<NotifyFn>(lib_, 12)(lib_, &change);
    };
    auto* scheduler = static_cast<CMediaLibScheduler*>(State()->scheduler);
    ASSERT_NE(scheduler, nullptr);
    auto* task = dynamic_cast<CMediaScanTask*>(scheduler->Task());
    ASSERT_NE(task, nullptr);
    auto tickUntil = [&](const std::function<bool()>& done) {
      for (int ticks = 0; ticks < 1000; ++ticks) {
        if (done()) return true;
        ce::virtual_clock_advance(kSchedulerTickMs);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      }
      return done();
    };
    Dir("sdmmc");
    Write("sdmmc/a.mp3", Song("A", "X"));
    ASSERT_EQ(notify(3), 0);
    ASSERT_EQ(notify(2), 0);
    ASSERT_EQ(notify(1), 0);
    if (pastFolders) {
      // Its files stored, the details or playlists left (states 5 and 6).
      ASSERT_TRUE(tickUntil([&] { return task->state() == 5 || task->state() == 6; }));
    } else {
      // The card's folder is listed (state 2 or 3) and its files not yet stored.
      ASSERT_TRUE(tickUntil([&] { return task->state() == 2 || task->state() == 3; }));
      ASSERT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MEDIA_BASE"), "0");
    }
    if (cardOutAndIn) {
      ASSERT_EQ(rename((root_ + "/sdmmc").c_str(), (root_ + "/sdmmc-out").c_str()), 0);
      ASSERT_EQ(notify(3), 0);
      Write("sdmmc-out/b.mp3", Song("B", "X"));
      ASSERT_EQ(rename((root_ + "/sdmmc-out").c_str(), (root_ + "/sdmmc").c_str()), 0);
      ASSERT_EQ(notify(2), 0);
    } else {
      Write("sdmmc/b.mp3", Song("B", "X"));
    }
    ASSERT_EQ(notify(1), 0);
    ASSERT_TRUE(tickUntil([&] { return scheduler->Idle() != 0; })) << "the scan did not finish";
    EXPECT_EQ(Q("SELECT group_concat(S1) FROM (SELECT S1 FROM ORVIK_MEDIA_BASE ORDER BY S1)"),
              "A,B");
    EXPECT_EQ(Q("SELECT Status FROM ORVIK_FOLDER"), "0");
    // Kill the timer before the virtual clock goes.
    ASSERT_EQ(Stop(), 0);
  }
  ASSERT_EQ(Start(config_), 0);
}

TEST_F(FolderScan, DateGroupsByYearMonthAndDay) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  Dir("HDD/Days");
  Write("HDD/Days/a.jpg", Photo("2008:11:20 10:00:00"));
  Write("HDD/Days/b.jpg", Photo("2008:11:20 11:00:00"));
  Write("HDD/Days/c.jpg", Photo("2009:02:10 12:00:00"));
  Write("HDD/Days/d.jpg", Photo("2007:05:01 12:00:00"));
  ASSERT_EQ(AddFolder(u"\\HDD\\Days"), 0);
  Scan();
  MediaQuerySpec q{};
  q.size = MediaQuerySpecSize(kQueryDateGroups);
  q.queryType = kQueryDateGroups;
  q.typeMask = 1;
  q.tail.date.depth = 1;
  EXPECT_EQ(Items(lib_, q), (std::vector<std::string>{"1:2007:1:1", "2:2008:1:1", "1:2009:1:1"}));
  q.tail.date.depth = 2;
  EXPECT_EQ(Items(lib_, q), (std::vector<std::string>{"1:2007:5:1", "2:2008:11:1", "1:2009:2:1"}));
  q.tail.date.depth = 3;
  EXPECT_EQ(Items(lib_, q),
            (std::vector<std::string>{"1:2009:2:10", "2:2008:11:20", "1:2007:5:1"}));
  // A span of 2008-11-20 to 2009-02-10 at depth 3 bounds each part alone:
  // no group meets 11 <= A2 <= 2.
  q.fromYear = 2008, q.fromMonth = 11, q.fromDay = 20, q.toYear = 2009, q.toMonth = 2, q.toDay = 10;
  EXPECT_TRUE(Items(lib_, q).empty());
  q.fromYear = q.fromMonth = q.fromDay = q.toYear = q.toMonth = q.toDay = 0;
  q.typeMask = 2;  // music only
  EXPECT_TRUE(Items(lib_, q).empty());
  // The day's count, date and one name through the value kinds.
  q.typeMask = 1;
  CMediaLibHandle* handle = nullptr;
  ASSERT_EQ(SysCompEntry<OpenResultFn>(lib_, 13)(lib_, &handle, &q), 0);
  int32_t count = 0, size = 4;
  EXPECT_EQ(handle->GetValue(1, 4, &count, &size), 0);
  EXPECT_EQ(count, 2);
  WCHAR date[20];
  size = 10;
  EXPECT_EQ(handle->GetValue(1, 9, date, &size), 3);
  EXPECT_EQ(size, 40);
  EXPECT_EQ(handle->GetValue(1, 9, date, &size), 0);
  EXPECT_EQ(std::u16string(date), u"2008-11-20");
  WCHAR name[260];
  size = sizeof name;
  EXPECT_EQ(handle->GetValue(1, 6, name, &size), 0);
  EXPECT_EQ(std::u16string(name).substr(0, 10), u"\\hdd\\days\\");
  EXPECT_EQ(handle->GetValue(1, 1, name, &size), 2);
  // Found 2026-12: a media list under chosen date groups took the group's
  // count for its year and listed nothing. The current day narrows it;
  // marked days replace the current one.
  ASSERT_EQ(handle->SetCurrent(1), 0);
  EXPECT_EQ(PhotoTitlesUnder(lib_, handle), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(handle->SetSelected(0, 1), 0);
  ASSERT_EQ(handle->SetSelected(2, 1), 0);
  EXPECT_EQ(PhotoTitlesUnder(lib_, handle), (std::vector<std::string>{"c", "d"}));
  SysCompEntry<CloseResultFn>(lib_, 14)(lib_, handle);
  // Months: the one month of 2008 holds both November photos.
  q.tail.date.depth = 2;
  ASSERT_EQ(SysCompEntry<OpenResultFn>(lib_, 13)(lib_, &handle, &q), 0);
  ASSERT_EQ(handle->SetCurrent(1), 0);
  EXPECT_EQ(PhotoTitlesUnder(lib_, handle), (std::vector<std::string>{"a", "b"}));
  SysCompEntry<CloseResultFn>(lib_, 14)(lib_, handle);
}

TEST_F(FolderScan, CardFoldersAreStoredUnderSdmmc) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  Dir("sdmmc");
  Dir("sdmmc/My Music");
  Dir("sdmmc/My Music/Recordings");
  Write("sdmmc/My Music/song.mp3", Song("On Card", "Card Album"));
  Write("sdmmc/My Music/Recordings/memo.aac", tagtest::AdtsFrames(100, 372));
  const int32_t card = CardIdOfPath(State(), u"\\sdmmc\\My Music");
  ASSERT_GT(card, 1);
  CFolderTable folders(State());
  folders.Attach(State(), 0);
  for (const char16_t* path : {u"\\sdmmc\\My Music", u"\\sdmmc\\My Music\\Recordings"}) {
    MediaAddFolder record{};
    std::char_traits<char16_t>::copy(record.path, path, std::char_traits<char16_t>::length(path));
    ASSERT_EQ(folders.AddFolder(&record, card), 0);
  }
  folders.Commit();
  Scan();
  EXPECT_EQ(Q("SELECT StorageId = " + std::to_string(card) +
              ", S1 FROM ORVIK_MEDIA_BASE WHERE Name = "
              "'\\sdmmc\\my music\\song.mp3'"),
            "1|On Card");
  // A recording: an .aac under \sdmmc\my music\recordings.
  EXPECT_EQ(Q("SELECT A24, A13 FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%memo.aac'"), "1|2");
  EXPECT_EQ(Q("SELECT A24 FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%song.mp3'"), "0");
  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
}

TEST_F(FolderScan, LongUtf16TagTextsAreCutToTheirBuffers) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  using namespace tagtest;
  // Found 2026-12: UTF-16 texts were taken without a limit. A 600-character
  // title (with quotes) and album are cut to 260 and 63 characters.
  std::u16string title(600, u'q');
  title[0] = u'\'';
  Bytes frame{1, 0xFF, 0xFE};
  for (char16_t c : title) Le(frame, c, 2);
  Bytes album{1, 0xFF, 0xFE};
  for (int i = 0; i < 100; ++i) Le(album, u'a', 2);
  Dir("HDD/Long");
  Write("HDD/Long/x.mp3",
        Concat({Id3v2(3, 0, Concat({Frame(3, "TIT2", frame), Frame(3, "TALB", album)})),
                MpegFrames(10)}));
  ASSERT_EQ(AddFolder(u"\\HDD\\Long"), 0);
  Scan();
  EXPECT_EQ(Q("SELECT length(S1), substr(S1, 1, 2) FROM ORVIK_MEDIA_BASE"), "260|'q");
  EXPECT_EQ(Q("SELECT length(R.Description) FROM ORVIK_MEDIA_BASE M, ORVIK_MEDIA_RESEARCH R WHERE "
              "R.Id = M.A4"),
            "63");
}

namespace {

// A libjpeg photo of w x h (no Exif), optionally progressive; `exif` is a
// TIFF body put in an APP1 segment right after SOI.
Bytes PlainJpeg(int w, int h, bool progressive = false, const Bytes& exif = {}) {
  std::vector<uint8_t> samples(size_t(w) * h * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
  const std::vector<uint8_t> file = imgw::Jpeg(w, h, 3, samples, 80, progressive);
  Bytes out(file.begin(), file.end());
  if (!exif.empty() && out.size() > 2) {
    Bytes app1{0xFF, 0xE1};
    tagtest::Be(app1, exif.size() + 8, 2);
    tagtest::Append(app1, Bytes{'E', 'x', 'i', 'f', 0, 0});
    tagtest::Append(app1, exif);
    out.insert(out.begin() + 2, app1.begin(), app1.end());
  }
  return out;
}

}  // namespace

// Photos without an Exif size (plain encoders, the camera) take the frame
// header's: by the scan's detail pass and when added one by one.
TEST_F(FolderScan, PhotoSizesComeFromExifElseTheFrameHeader) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  using namespace tagtest;
  Dir("HDD/Photos");
  Dir("HDD/Camera");
  const Bytes datedOnly = Tiff(true, {}, {{36867, 2, 20, Ascii("2009:03:04 05:06:07")}});
  const Bytes withSize =
      Tiff(true, {}, {{40962, 4, 1, Long(true, 2048)}, {40963, 3, 1, Short(true, 1536)}});
  const Bytes plain = PlainJpeg(320, 200);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* size;
  };
  const Case cases[] = {
      {"plain.jpg", plain, "320|200"},
      {"progressive.jpg", PlainJpeg(96, 64, true), "96|64"},
      {"dated.jpg", PlainJpeg(160, 120, false, datedOnly), "160|120"},
      {"exif.jpg", PlainJpeg(64, 48, false, withSize), "2048|1536"},  // Exif's size first
      {"cut.jpg", Bytes(plain.begin(), plain.begin() + 30), "0|0"},   // ends before the frame
      {"notjpeg.jpg", Str("GIF89a and more bytes"), "0|0"},
  };
  for (const Case& c : cases) Write(std::string("HDD/Photos/") + c.name, c.bytes);
  ASSERT_EQ(AddFolder(u"\\HDD\\Photos"), 0);
  Scan();
  for (const Case& c : cases)
    EXPECT_EQ(Q(std::string("SELECT A11, A12 FROM ORVIK_MEDIA_BASE WHERE Name = "
                            "'\\hdd\\photos\\") +
                c.name + "'"),
              c.size)
        << c.name;
  EXPECT_EQ(Q("SELECT A1, A2, A3 FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\photos\\dated.jpg'"),
            "2009|3|4");

  // A capture added by path (the camera's way in) is never in a detail pass.
  typedef int32_t (*AddFileFn)(void*, const WCHAR*, int32_t, int32_t*);
  Write("HDD/Camera/shot.jpg", PlainJpeg(640, 480));
  Write("HDD/Camera/sized.jpg", PlainJpeg(64, 48, false, withSize));
  Write("HDD/Camera/bad.jpg", Bytes{0xFF, 0xD8, 0xFF});
  int32_t id = 0;
  ASSERT_EQ(SysCompEntry<AddFileFn>(lib_, 27)(lib_, u"\\HDD\\Camera\\shot.jpg", 0, &id), 0);
  EXPECT_EQ(Q("SELECT Status, A11, A12 FROM ORVIK_MEDIA_BASE WHERE Id = " + std::to_string(id)),
            "0|640|480");
  ASSERT_EQ(SysCompEntry<AddFileFn>(lib_, 27)(lib_, u"\\HDD\\Camera\\sized.jpg", 0, &id), 0);
  EXPECT_EQ(Q("SELECT A11, A12 FROM ORVIK_MEDIA_BASE WHERE Id = " + std::to_string(id)),
            "2048|1536");
  ASSERT_EQ(SysCompEntry<AddFileFn>(lib_, 27)(lib_, u"\\HDD\\Camera\\bad.jpg", 0, &id), 0);
  EXPECT_EQ(Q("SELECT A11, A12 FROM ORVIK_MEDIA_BASE WHERE Id = " + std::to_string(id)), "0|0");
}

// A geotag killed before its rename leaves "<photo>.dest" beside the photo.
// The scan settles it before the photo is read: beside its photo the copy
// goes and the photo stays as it was; alone it is all that is left of the
// photo and becomes it, listed as a photo. A copy that is no JPEG, and one
// whose name is no photo's, are left alone.
TEST_F(FolderScan, AGeotagsLeftCopyGoesBesideItsPhotoAndBecomesThePhotoAlone) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  Dir("HDD/Photos");
  const Bytes kept = Photo("2010:01:02 03:04:05");
  const Bytes copy = Photo("2011:06:07 08:09:10");
  Write("HDD/Photos/beside.jpg", kept);
  Write("HDD/Photos/beside.jpg.dest", copy);
  Write("HDD/Photos/alone.JPG.DEST", copy);
  Write("HDD/Photos/junk.jpg.dest", tagtest::Str("not a picture"));
  Write("HDD/Photos/notes.txt.dest", copy);
  ASSERT_EQ(AddFolder(u"\\HDD\\Photos"), 0);
  Scan();
  auto read = [&](const std::string& name) {
    std::ifstream in(root_ + "/HDD/Photos/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  auto exists = [&](const std::string& name) {
    return access((root_ + "/HDD/Photos/" + name).c_str(), F_OK) == 0;
  };
  EXPECT_FALSE(exists("beside.jpg.dest"));
  EXPECT_EQ(read("beside.jpg"), kept);
  EXPECT_FALSE(exists("alone.JPG.DEST"));
  EXPECT_EQ(read("alone.JPG"), copy);
  EXPECT_TRUE(exists("junk.jpg.dest"));
  EXPECT_FALSE(exists("junk.jpg"));
  EXPECT_TRUE(exists("notes.txt.dest"));
  EXPECT_EQ(Q("SELECT Name, A1 FROM ORVIK_MEDIA_BASE WHERE Type = 1 ORDER BY Name"),
            "\\hdd\\photos\\alone.jpg|2011\n\\hdd\\photos\\beside.jpg|2010");
}
