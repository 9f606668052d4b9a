// The folder scan and its worker. Statements go through the table layer,
// texts bound as parameters (a quote in a file name cannot end a text);
// those run for every file (a new photo's or song's row, a photo's
// details, date range and places) are prepared once a step and bound per
// file. Every tag text is cut to its buffer before it is used.
#include "mlscan.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"

#include "media/exifmeta.h"
#include "media/exifreader.h"
#include "media/placelayer.h"
#include "media/playlistfile.h"
#include "media/tagreader.h"
#include "media/medialibrary.h"
#include "mlfolders.h"
#include "mlstate.h"

namespace {

// Checked between items, so one slow file can overrun it: the walk and the detail pass read the
// clock before starting the next item and do not cut one short.
constexpr int32_t kSliceMs = 100;
// A scan's batch: its steps' work in one transaction, committed once it
// has run this long, at the end of the pass, and when the pass is cut.
constexpr int32_t kBatchMs = 1000;
// The counter is tested before it is raised: after 101 stored files of a kind it stands at 101,
// and the 102nd store publishes, its own row included, and sets it back to 0.
constexpr int32_t kPublishEvery = 100;  // published when the counter passes it
constexpr int32_t kTitleChars = 260;
// Names that agree in their first 63 units share one grouping, because the cache lookup and the
// insert both cut to this length.
constexpr int32_t kGroupingChars = 63;
// Counts the terminating zero: the walk's path buffer has this size, and StoreFile keeps at most
// 519 units of a path.
constexpr int32_t kPathChars = 520;
constexpr uint16_t kAacFormat = 0xB903;
constexpr uint16_t kOggFormat = 0xB902;
// Written in lower case because StoreFile compares it with the start of a stored path it has
// already lowered.
#define SCAN_RECORDINGS u"\\sdmmc\\my music\\recordings"

// Tag property codes of the host's callbacks (MTP object properties).
constexpr uint16_t kPropAlbum = 0xDC9A, kPropArtist = 0xDC46, kPropGenre = 0xDC8C,
                   kPropDuration = 0xDC89, kPropTrack = 0xDC8B, kPropCopyright = 0xDC4B,
                   kPropName = 0xDC44, kPropWidth = 0xDC87, kPropHeight = 0xDC88,
                   kPropRating = 0xDC8A;

// The pixel size in a JPEG's frame header, for photos whose Exif has none
// (the camera writes no Exif). Walks the marker segments from SOI, at most
// 64 of them; false when no frame header is found before the scan.
bool JpegFrameSize(SysFile* file, int32_t* width, int32_t* height) {
  uint8_t b[9];
  // The seek to the start makes the answer independent of where an earlier Exif read left the
  // stream.
  if (SysFileSeek(file, 0, 0) != 0 || SysFileRead(file, b, 2) != 2 || b[0] != 0xFF || b[1] != 0xD8)
    return false;
  // Fill bytes use up rounds as well, so a long run of 0xFF ends the search instead of holding the
  // scan.
  for (int segments = 0; segments < 64; ++segments) {
    // Marker and segment length are read together: two bytes of marker, then two of big-endian
    // length.
    if (SysFileRead(file, b, 4) != 4 || b[0] != 0xFF) return false;
    const uint8_t code = b[1];
    if (code == 0xFF) {  // fill byte: the marker starts one later
      // Four bytes were read, so going back three makes the next read begin at the second 0xFF.
      // For FF FF C0 00 it then sees FF C0 as the marker.
      if (SysFileSeek(file, 2, -3) != 0) return false;
      continue;
    }
    // The length counts its own two bytes, so less than 2 is malformed. 0xDA starts the compressed
    // scan and 0xD9 ends the image; no frame header is looked for past either.
    const int32_t length = ce::get_be16(b + 2);
    if (length < 2 || code == 0xDA || code == 0xD9) return false;
    // C0 to CF are frame headers except three codes in that range: C4 holds Huffman tables, C8 is
    // reserved and CC sets arithmetic coding.
    const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (frame) {
      // The five bytes are the sample precision, then height, then width. With the two length
      // bytes and the component count, a frame header cannot be shorter than 8.
      if (length < 8 || SysFileRead(file, b, 5) != 5) return false;
      *height = ce::get_be16(b + 1);
      *width = ce::get_be16(b + 3);
      // JPEG lets a frame header leave the height 0 and give it later; such a photo counts as
      // having no size here.
      return *width > 0 && *height > 0;
    }
    // Two of the length's bytes are already consumed: a segment of length 16 has 14 left to skip.
    if (SysFileSeek(file, 2, length - 2) != 0) return false;
  }
  return false;
}

// A geotag rewrites a photo through "<photo>.dest" beside it, renamed over
// the photo once whole; a kill or a power cut before the rename leaves the
// copy. The walk settles one before any photo of the folder is opened: with
// its photo there, the copy goes; alone, it may be all that is left of the
// photo (its photo deleted before the rename, as some writers do), so a
// JPEG copy takes the photo's name back. Answers the photo's path when the
// copy became the photo, else empty.
std::u16string SettleGeotagCopy(const WCHAR* path, const MediaLibState* lib) {
  constexpr size_t kSuffix = 5;  // ".dest"
  const std::u16string copy(path);
  // A name that is nothing but the suffix has no photo to belong to, and the substr below needs at
  // least five characters.
  if (copy.size() <= kSuffix) return {};
  std::u16string suffix = copy.substr(copy.size() - kSuffix);
  for (char16_t& c : suffix)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  // Compared after lowering A to Z, so ".DEST" is recognised too; the photo's name keeps its own
  // letter case for the move.
  if (suffix != u".dest") return {};
  const std::u16string photo = copy.substr(0, copy.size() - kSuffix);
  // The name without its suffix must classify as a photo, so a ".dest" file that belongs to some
  // other program's data is left alone.
  if (ClassifyMediaPath(photo.c_str(), lib->photoExtensions, lib->musicExtensions,
                        lib->videoExtensions, lib->audiobookExtensions) != kMediaPhoto)
    return {};
  if (SysFileExists(photo.c_str()) == 1) {
    SysFileDelete(copy.c_str());
    return {};
  }
  // A folder of the photo's name blocks the move; the copy stays as it is.
  if (SysIsDirectory(photo.c_str())) return {};
  uint8_t head[2] = {};
  SysFile* f = SysFileOpen(copy.c_str(), 1);
  // The two bytes of a JPEG's start marker are the whole test. A copy cut off before them is no
  // replacement for the photo and stays under its ".dest" name.
  const bool jpeg = f && SysFileRead(f, head, 2) == 2 && head[0] == 0xFF && head[1] == 0xD8;
  SysFileClose(f);
  // The stream is closed by now, since an open file may refuse to be renamed. When the move fails
  // the copy is still there for a later walk to settle.
  if (!jpeg || !SysFileMove(copy.c_str(), photo.c_str())) return {};
  return photo;
}

std::u16string TimeText(const MediaDateTime& t) {
  WCHAR text[20];
  FormatMediaDateTime(t, text);
  return std::u16string(text);
}

// Keeps "Rock" and "Rock  " from becoming two groupings. A text of blanks alone ends up empty,
// which the callers treat as no text.
void TrimTrailingBlanks(std::u16string& s) {
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
}

// Converts a tag text to UTF-16 by its encoding, ending at the first zero or at `limit` units. A
// missing text gives an empty string, which ResolveGroupings turns into a default.
std::u16string WideOfTag(const TagText& t, int32_t limit) {
  std::u16string out;
  if (t.length <= 0 || !t.data) return out;
  switch (t.encoding) {
    case kTagUtf16:
    case kTagUtf16Be:
      for (int32_t i = 0; static_cast<int32_t>(out.size()) < limit; i += 2) {
        const char16_t c = static_cast<char16_t>(ce::get_le16(t.data + i));
        if (!c) break;
        out += c;
      }
      break;
    case kTagUtf8: {
      const uint8_t* p = t.data;
      while (*p && static_cast<int32_t>(out.size()) < limit) {
        uint32_t c = *p++;
        // The lead byte tells how many continuation bytes follow: 1 from C0, 2 from E0, 3 from F0.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Strips the length bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // continuation bytes.
        if (extra) c &= 0x3F >> extra;
        // Stops at a byte that is no continuation, so a sequence cut short cannot step over the
        // terminating zero. C3 A9 goes from 3 to 3 << 6 | 0x29, which is 0xE9.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) c = c << 6 | (*p++ & 0x3F);
        // A character beyond 0xFFFF would need two units; one '?' stands for it, so a round adds
        // exactly one unit and the limit holds.
        out += c > 0xFFFF ? u'?' : static_cast<char16_t>(c);
      }
      break;
    }
    default: {
      const char* s = reinterpret_cast<const char*>(t.data);
      // Looks for the terminator within `limit` bytes at most, so a long text is cut before
      // conversion rather than after it.
      const int32_t n = static_cast<int32_t>(strnlen(s, static_cast<size_t>(limit)));
      std::u16string wide(static_cast<size_t>(n) + 1, u'\0');
      int32_t got = SysMbToWide(1, s, n, wide.data(), n + 1);
      if (got <= 0) {  // no OEM table: each byte as itself
        for (int32_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(s[i]);
        got = n;
      }
      // The count is capped at n so that the extra unit at the end of the buffer does not enter
      // the text.
      out.assign(wide.data(), static_cast<size_t>(got > n ? n : got));
      break;
    }
  }
  return out;
}

// Replaces a tag text with a UTF-16 one. The new block is allocated before the old one is freed,
// so running out of memory leaves the field as it was.
int32_t SetWideText(TagText* text, const std::u16string& s) {
  auto* data = static_cast<uint8_t*>(SysMemAlloc(nullptr, s.size() * 2 + 2));
  if (!data) return kTagNoMemory;
  // Stored as little-endian bytes, the form WideOfTag reads back.
  for (size_t i = 0; i < s.size(); ++i) ce::put_le16(data + 2 * i, s[i]);
  // The two zero bytes are what WideOfTag's UTF-16 branch stops on; they are not counted in
  // `length`, which is in bytes.
  data[2 * s.size()] = data[2 * s.size() + 1] = 0;
  if (text->data) SysMemFree(nullptr, text->data);
  text->data = data;
  text->encoding = kTagUtf16;
  text->length = static_cast<int32_t>(s.size() * 2);
  return kTagOk;
}

}  // namespace

std::u16string TagTextToWide(const TagText& t, int32_t limit) { return WideOfTag(t, limit); }

namespace {

// Takes the last path component without its last extension: "\sdmmc\music\a.b.mp3" gives "a.b". A
// name without a dot is kept whole.
std::u16string DisplayName(const std::u16string& stored) {
  const size_t slash = stored.rfind(u'\\');
  std::u16string name = slash == std::u16string::npos ? stored : stored.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

// Works on its own copy, so the caller's text keeps its letter case; StoreFile needs both forms.
std::u16string Lowered(std::u16string s) {
  LowerCasePath(s.data());
  return s;
}

}  // namespace

// ---- CMediaScanner -----------------------------------------------------------

CMediaScanner::~CMediaScanner() { Close(); }

// Creates the tag reader and the Exif component once and keeps them when attached again. Neither
// is required: without them ReadTags answers null and ReadPhotoPosition false, and the result is
// the table's alone.
int32_t CMediaScanner::AttachScanner() {
  const int32_t rc = Attach(m_lib, 0);
  m_pending.clear();
  // Nothing is listed for the detail pass until PickFolder has run, which sets this flag.
  m_reloadPending = false;
  if (!m_tagReader && m_lib->manager &&
      SysCompMgrCreateInstance(m_lib->manager, kClassTagReader, &m_tagReader) != kSysOk)
    m_tagReader = nullptr;
  if (!m_exifMeta && m_lib->manager &&
      SysCompMgrCreateInstance(m_lib->manager, kClassExifMeta, &m_exifMeta) != kSysOk)
    m_exifMeta = nullptr;
  return rc;
}

// Gives back all the scanner holds. Pointers are nulled as they are released, because
// CMediaScanTask::End calls this and the destructor then calls it again.
int32_t CMediaScanner::Close() {
  // The base class's Close drops the loaded rows alone. PickFolder, LoadFolderMedia and
  // RemoveVanishedMedia call it qualified for the same reason: a plain Close there would also
  // throw away the components and caches.
  CMediaLibTable::Close();
  m_pending.clear();
  m_walkedPaths.clear();
  for (auto& cache : m_caches) cache.clear();
  if (m_tagReader) {
    SysCompUninit(m_tagReader);
    m_tagReader = nullptr;
  }
  if (m_exifMeta) {
    SysCompUninit(m_exifMeta);
    m_exifMeta = nullptr;
  }
  if (m_placeLayer) {
    SysCompUninit(m_placeLayer);
    m_placeLayer = nullptr;
  }
  ReleaseStatements();
  return kSqlOk;
}

int32_t CMediaLibTable::FindOrCreateGrouping(int32_t type, const std::u16string* name,
                                             int32_t* id) {
  // A null or empty name stands for the grouping of untagged files, a row called "Unknown" with
  // Level 1 where named groupings have Level 0.
  const bool unknown = !name || name->empty();
  const std::u16string text =
      unknown ? std::u16string(u"Unknown") : name->substr(0, kGroupingChars);
  const WCHAR* texts[] = {text.c_str()};
  // A name the unique index already holds fails the insert; the select finds it.
  Exec(Format(u"INSERT INTO ORVIK_MEDIA_RESEARCH(Type,Level,Description) VALUES(%d,%d,?)", type,
              unknown ? 1 : 0),
       texts, 1);
  sqlite3_stmt* statement = nullptr;
  *id = 0;
  // A missing row still answers kSqlOk with `*id` 0, so callers have to test the id and not the
  // result.
  int32_t rc = Prepare(
      Format(u"SELECT Id FROM ORVIK_MEDIA_RESEARCH WHERE Type = %d AND Description = ?", type),
      &statement, texts, 1);
  if (rc != kSqlOk) return rc;
  if (Step(statement) == kSqlRow) *id = ColumnInt(statement, 0);
  Finalize(statement);
  return kSqlOk;
}

// Turns a tag text into a grouping id, asking the database once per new name. Slot 0 of a type's
// cache is reserved for "Unknown", and DropUnusedMusicGroupings relies on that to know which row
// to spare.
int32_t CMediaScanner::LookupGrouping(int32_t type, const TagText* text) {
  std::vector<CacheItem>& cache = Cache(type);
  if (cache.empty()) {
    int32_t id = 0;
    FindOrCreateGrouping(type, nullptr, &id);
    cache.push_back({id, u"Unknown"});
  }
  if (!text || text->length <= 0 || !text->data) return cache[0].id;
  std::u16string name = TagTextToWide(*text, kGroupingChars);
  // Trimmed after the cut, so a cut that falls behind a blank leaves no blank at the end.
  TrimTrailingBlanks(name);
  if (name.empty()) return cache[0].id;
  // Begins at 1 because slot 0 is the fallback, not a name to match. The comparison is exact,
  // letter case included.
  for (size_t i = 1; i < cache.size(); ++i)
    if (cache[i].name == name) return cache[i].id;
  int32_t id = 0;
  FindOrCreateGrouping(type, &name, &id);
  // A name that could not be stored is not cached: this file goes under "Unknown" and the next
  // file with that name tries again.
  if (id > 0) cache.push_back({id, name});
  return id > 0 ? id : cache[0].id;
}

// Reduces tag values to what a row stores. The result holds copies, so the caller can free `info`
// right after; a null `info` gives the "Unknown" ids and no title.
CMediaScanner::Resolved CMediaScanner::ResolveGroupings(int32_t kind, const MediaTagInfo* info) {
  // Album, artist and genre are three consecutive types: 3, 4, 5 for music and 6, 7, 8 for
  // audiobooks.
  const int32_t base = kind == kMediaAudiobook ? 6 : 3;
  Resolved r;
  r.album = LookupGrouping(base, info ? &info->album : nullptr);
  r.artist = LookupGrouping(base + 1, info ? &info->artist : nullptr);
  r.genre = LookupGrouping(base + 2, info ? &info->genre : nullptr);
  r.copyright = u"UnKnown";
  if (!info) return r;
  r.track = info->track > 0 ? info->track : 0;
  r.duration = info->duration;
  // Just the presence of a picture is kept, as 0 or 1.
  r.picture = info->pictureSize > 0 ? 1 : 0;
  r.year = info->year;
  r.title = TagTextToWide(info->title, kTitleChars);
  TrimTrailingBlanks(r.title);
  std::u16string copyright = TagTextToWide(info->copyright, kTitleChars);
  TrimTrailingBlanks(copyright);
  if (!copyright.empty()) r.copyright = copyright;
  return r;
}

// The answer is null without a tag reader or when the reader delivers nothing. Anything else has
// to go back through FreeTags.
MediaTagInfo* CMediaScanner::ReadTags(const std::u16string& realPath) {
  if (!m_tagReader) return nullptr;
  MediaTagInfo* info = nullptr;
  SysCompEntry<TagReadFileTagsFn>(m_tagReader, kTagEntryReadFileTags)(m_tagReader, realPath.c_str(),
                                                                      &info, 0);
  return info;
}

// Tags go back to the component that made them while it exists. Tags from the host's callbacks
// were made here and are freed with MediaTagInfoFree instead.
void CMediaScanner::FreeTags(MediaTagInfo* info) {
  if (!info) return;
  if (m_tagReader)
    SysCompEntry<TagFreeTagsFn>(m_tagReader, kTagEntryFreeTags)(m_tagReader, info);
  else
    MediaTagInfoFree(info);
}

// Values through the host's tag callbacks (the audiobook reader is reached
// this way); null unless all four are set and the file opens.
MediaTagInfo* ReadTagsByCallbacks(MediaLibState* lib, const std::u16string& realPath,
                                  bool narrowTexts) {
  const MediaTagCallbacks& cb = lib->tags;
  if (!cb.read || !cb.get || !cb.release || !cb.finish) return nullptr;
  const int32_t user = lib->tagUser;
  // A refused read opens nothing and needs no finish; from here on each way out calls `finish`
  // once.
  if (cb.read(realPath.c_str(), user) != 0) return nullptr;
  MediaTagInfo* info = MediaTagInfoCreate();
  if (!info) {
    cb.finish(user);
    return nullptr;
  }
  // Copies one number out of the host's value and hands the value back. With fewer than four bytes
  // the field keeps what it had.
  auto number = [&](uint16_t code, int32_t* out) {
    void* value = nullptr;
    int32_t size = 0;
    if (cb.get(&code, &value, &size, user) == 0 && value) {
      if (size >= 4) *out = static_cast<int32_t>(ce::get_le32(static_cast<const uint8_t*>(value)));
      cb.release(value, user);
    }
  };
  auto text = [&](uint16_t code, TagText* field) {
    void* value = nullptr;
    int32_t size = 0;
    if (cb.get(&code, &value, &size, user) == 0 && value) {
      std::u16string s;
      const auto* bytes = static_cast<const uint8_t*>(value);
      if (narrowTexts) {
        // Narrow texts are taken byte by byte as characters, with `size` in bytes; the loop ends
        // at a zero, at the size or at the title limit.
        for (int32_t i = 0; i < size && bytes[i] && static_cast<int32_t>(s.size()) < kTitleChars;
             ++i)
          s += static_cast<char16_t>(bytes[i]);
      } else {
        // Wide texts come with their length in characters.
        for (int32_t i = 0; i < size && static_cast<int32_t>(s.size()) < kTitleChars; ++i) {
          const char16_t c = static_cast<char16_t>(ce::get_le16(bytes + size_t(i) * 2));
          if (!c) break;
          s += c;
        }
      }
      // An empty text leaves the field unset, so ResolveGroupings falls back to "Unknown" or the
      // file name.
      if (!s.empty()) SetWideText(field, s);
      cb.release(value, user);
    }
  };
  text(kPropAlbum, &info->album);
  text(kPropArtist, &info->artist);
  text(kPropGenre, &info->genre);
  text(kPropCopyright, &info->copyright);
  text(kPropName, &info->title);
  number(kPropDuration, &info->duration);
  number(kPropTrack, &info->track);
  cb.finish(user);
  return info;
}

// Asks for wide texts, where the audiobook path asks for narrow ones.
MediaTagInfo* CMediaScanner::ReadProviderInfo(const std::u16string& realPath) {
  return ReadTagsByCallbacks(m_lib, realPath, false);
}

// Finalizes what Run prepared; sqlite3_finalize accepts an empty slot. The nulled slots make Run
// prepare anew, so no statement outlives the step it was used in.
void CMediaScanner::ReleaseStatements() {
  for (sqlite3_stmt*& statement : m_statements) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
}

// Runs the statement kept in `slot`, preparing it from `text` on first use. Once the slot is
// filled the text is ignored, so a slot must stay tied to one statement. Answers kSqlRow with
// `*column` set for a row found, kSqlOk when done without one, or an error.
int32_t CMediaScanner::Run(CachedStatement slot, const WCHAR* text, std::initializer_list<Arg> args,
                           int32_t* column) {
  if (!m_lib->db) return SQLITE_MISUSE;
  CountStatement();
  sqlite3_stmt*& statement = m_statements[slot];
  int rc = SQLITE_OK;
  // A busy database is tried as often as Prepare tries it.
  for (int32_t attempt = 0; !statement && attempt < 10; ++attempt) {
    rc = sqlite3_prepare16_v3(m_lib->db, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    // SQLite reports success with no statement for an empty text; without this test the loop would
    // go on preparing it.
    if (rc == SQLITE_OK && !statement) return SQLITE_MISUSE;
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    SysSleep(nullptr, 50);
  }
  if (!statement) return rc;
  // SQL parameters count from 1, hence the increment before the bind.
  int index = 0;
  for (const Arg& a : args) {
    ++index;
    // Texts are bound as SQLITE_STATIC, without a copy, so the caller's strings must live until
    // the bindings are cleared below. The argument list outlives the call, which is enough.
    if (a.isText)
      rc = sqlite3_bind_text16(statement, index, a.text, -1, SQLITE_STATIC);
    else if (a.isNull)
      rc = sqlite3_bind_null(statement, index);
    else
      rc = sqlite3_bind_int64(statement, index, a.value);
    if (rc != SQLITE_OK) break;
  }
  int32_t result = kSqlFailed;
  if (rc == SQLITE_OK) {
    // One step completes an INSERT or UPDATE and brings a SELECT its first row; further rows are
    // not asked for.
    result = Step(statement);
    // Has to be read before the reset, which discards the current row.
    if (result == kSqlRow && column) *column = ColumnInt(statement, 0);
    if (result == kSqlDone) result = kSqlOk;
  }
  // The reset ends the statement even when a row was left standing, so it holds no read open.
  // Clearing the bindings drops pointers into texts that end with the caller.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return result;
}

// Finds the next folder to walk. An empty `path` means there is none to go on with; kScanNoFolder
// with a path set means the folder was gone and its rows were deleted, so the caller should ask
// again. Walk tells the two apart by the path.
int32_t CMediaScanner::PickFolder(int32_t* folderId, int32_t* storage, std::u16string* path) {
  CMediaLibTable::Close();
  // The rows stored from here on are not in the pending list, so DetailStep has to read it again.
  m_reloadPending = true;
  // Fills slot 0 of the three music caches before DropUnusedMusicGroupings can run, which
  // otherwise would not know the "Unknown" rows to keep.
  for (int32_t type = 3; type <= 5; ++type) LookupGrouping(type, nullptr);
  path->clear();
  *folderId = *storage = 0;
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(
      Format(u"SELECT Id,StorageId,FolderName,LastScanTime From ORVIK_FOLDER WHERE Status = %d "
             u"LIMIT 0,1",
             kFolderToScan),
      &statement);
  if (rc != kSqlOk) return rc;
  std::u16string stored;
  if (Step(statement) == kSqlRow) {
    *folderId = ColumnInt(statement, 0);
    *storage = ColumnInt(statement, 1);
    // Copied at once, because SQLite's column text is valid just until the statement steps or is
    // finalized.
    if (const WCHAR* name = ColumnText(statement, 2)) stored = name;
  }
  Finalize(statement);
  if (*folderId == 0) return kScanNoFolder;
  // A card folder whose card is not mounted has no real path.
  if (*storage != 0 && *storage != 1 && MountPathLength(m_lib, *storage) == 0) return kScanNoFolder;
  *path = ToMountPath(m_lib, *storage, stored.c_str());
  if (path->empty()) return kScanNoFolder;
  if (SysIsDirectory(path->c_str())) return kSqlOk;
  // The folder is gone: it and the folders below it (not a sibling whose
  // name only begins with the same letters).
  const std::u16string below = stored + u"\\";
  const WCHAR* texts[] = {stored.c_str(), below.c_str()};
  // A plain comparison of the first characters is used because '_' and '%' in a folder name would
  // act as wildcards in LIKE. For "\sdmmc\pics" the first 12 characters must be "\sdmmc\pics\", so
  // "\sdmmc\pics2" stays.
  if (Exec(Format(u"DELETE FROM ORVIK_FOLDER WHERE StorageId = %d AND (FolderName = ? OR "
                  u"substr(FolderName, 1, %d) = "
                  u"?)",
                  *storage, static_cast<int32_t>(below.size())),
           texts, 2) == kSqlOk)
    DropUnusedMusicGroupings();
  return kScanNoFolder;
}

// Deletes album, artist and genre rows that no music row names. The columns A4, A5, A6 pair with
// types 3, 4, 5 by position. NOT IN matches nothing if the subquery yields a NULL, so music rows
// must carry an id in all three columns, as StoreFile writes them.
void CMediaScanner::DropUnusedMusicGroupings() {
  const char16_t* columns[] = {u"A4", u"A5", u"A6"};
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t keep = Cache(3 + i).empty() ? 0 : Cache(3 + i)[0].id;
    Exec(
        Format(u"DELETE FROM ORVIK_MEDIA_RESEARCH WHERE Id <> %d AND Id NOT IN (SELECT %s FROM "
               u"ORVIK_MEDIA_BASE WHERE Type = %d) AND Type = %d",
               keep, columns[i], kMediaMusic, 3 + i));
  }
}

// Loads what the library knows of a folder. StoreFile takes an item out for each file it meets, so
// what remains after the walk are the files that vanished.
int32_t CMediaScanner::LoadFolderMedia(int32_t folderId) {
  CMediaLibTable::Close();
  sqlite3_stmt* statement = nullptr;
  const int32_t rc =
      Prepare(Format(u"SELECT Id,Name,Size,T2 FROM ORVIK_MEDIA_BASE WHERE FolderId = %d", folderId),
              &statement);
  if (rc != kSqlOk) return rc;
  while (Step(statement) == kSqlRow) {
    const WCHAR* name = ColumnText(statement, 1);
    MediaLibItem* item = AppendItem(ColumnInt(statement, 0), name ? name : u"");
    if (!item) continue;
    // A size needs 64 bits and an item holds 32-bit values, so it is split: 5 GiB, 0x140000000,
    // becomes 0x40000000 and 1. StoreFile joins the halves again.
    const int64_t size = sqlite3_column_int64(statement, 2);
    item->values[0] = static_cast<int32_t>(size & 0xFFFFFFFF);
    item->values[1] = static_cast<int32_t>(size >> 32);
    const WCHAR* t2 = ColumnText(statement, 3);
    const std::u16string t2text = t2 ? t2 : u"";
    // The modification text is kept beside the name for StoreFile's comparison; an item without it
    // counts as changed.
    auto* copy = static_cast<WCHAR*>(SysMemAlloc(m_pool, (t2text.size() + 1) * sizeof(WCHAR)));
    if (copy) {
      std::memcpy(copy, t2text.c_str(), (t2text.size() + 1) * sizeof(WCHAR));
      item->texts[1] = copy;
    }
  }
  Finalize(statement);
  return kSqlOk;
}

// Brings one file's row up to date: nothing to do when size and written time match the loaded
// item, an UPDATE when they differ, an INSERT when the folder had no such item. New photos enter
// with status 3 and changed ones with 2, the status DetailStep lists; the other kinds are complete
// at once with 0.
int32_t CMediaScanner::StoreFile(int32_t kind, int32_t folderId, int32_t storage,
                                 const std::u16string& realPath, uint64_t size,
                                 const MediaDateTime& created, const MediaDateTime& written) {
  // Cut before anything else, so no later step works on a longer name.
  const std::u16string real = realPath.substr(0, kPathChars - 1);
  // The lowered stored path is the row's Name and the key for matching, so a file whose letter
  // case changed is still the same row.
  const std::u16string stored = Lowered(ToStoredPath(m_lib, storage, real.c_str()));
  const std::u16string t1 = TimeText(created), t2 = TimeText(written);
  int32_t changedId = 0;
  bool found = false;
  for (int32_t i = 0; i < Count(); ++i) {
    MediaLibItem* item = Item(i);
    if (!item->texts[0] || stored != item->texts[0]) continue;
    // The low half goes through uint32_t first. A low half of 0x80000000 is negative as int32_t,
    // and widening it directly would set the high half's bits too.
    const uint64_t had =
        static_cast<uint32_t>(item->values[0]) | static_cast<uint64_t>(item->values[1]) << 32;
    if (had != size || !item->texts[1] || t2 != item->texts[1]) changedId = item->id;
    // Taking the item off the list marks the file as present: RemoveVanishedMedia deletes whatever
    // is still on it. It also shortens the search for the files that follow.
    FreeItem(item);
    m_items.RemoveAt(i);
    found = true;
    break;
  }
  // An unchanged file counts as stored and costs no statement.
  if (found && changedId == 0) return kSqlOk;
  const std::u16string display = DisplayName(real);  // the card's own letter case
  const uint16_t format = GetMediaFormatCode(real.c_str());
  const int64_t sizeValue = static_cast<int64_t>(size);
  Resolved r;
  int32_t recording = 0;
  int32_t width = 0, height = 0, rating = 0;
  if (kind == kMediaMusic) {
    MediaTagInfo* info = ReadTags(real);
    r = ResolveGroupings(kind, info);
    FreeTags(info);
    // The search from position 0 tests the start of the path only; just AAC files there are marked
    // as recordings.
    recording = format == kAacFormat && stored.rfind(SCAN_RECORDINGS, 0) == 0;
    if (format == kOggFormat) {
      // A second read through the host's callbacks when it has them; the
      // tag reader's values stay otherwise.
      if (MediaTagInfo* provided = ReadProviderInfo(real)) {
        // Replaces the first result as a whole, so a value the callbacks do not deliver is not
        // filled in from the tag reader.
        r = ResolveGroupings(kind, provided);
        MediaTagInfoFree(provided);
      }
    }
  } else if (kind == kMediaAudiobook) {
    // Audiobooks come through the host's callbacks (its audiobook reader).
    MediaTagInfo* info = ReadTagsByCallbacks(m_lib, real, true);
    r = ResolveGroupings(kind, info);
    MediaTagInfoFree(info);
  } else if (kind == kMediaVideo && !found) {
    const MediaTagCallbacks& cb = m_lib->tags;
    if (cb.read && cb.get && cb.release && cb.finish &&
        cb.read(real.c_str(), m_lib->tagUser) == 0) {
      auto number = [&](uint16_t code, int32_t* out) {
        void* value = nullptr;
        int32_t bytes = 0;
        if (cb.get(&code, &value, &bytes, m_lib->tagUser) == 0 && value) {
          if (bytes >= 4)
            *out = static_cast<int32_t>(ce::get_le32(static_cast<const uint8_t*>(value)));
          cb.release(value, m_lib->tagUser);
        }
      };
      number(kPropWidth, &width);
      number(kPropHeight, &height);
      number(kPropDuration, &r.duration);
      number(kPropRating, &rating);
      cb.finish(m_lib->tagUser);
    }
  }
  // The file name stands in where there is no title, so a row does not get an empty one on this
  // account.
  const std::u16string title = r.title.empty() ? display : r.title;
  const std::u16string now = UtcNowText();
  // The detail pass opens the photo by the name the walk met: a stored
  // (lower-cased) name costs a search of each folder's names on the way.
  if (kind == kMediaPhoto) m_walkedPaths[WalkedKey(storage, stored)] = real;
  if (found) {
    const WCHAR* texts[] = {t1.c_str(), t2.c_str(), title.c_str(), now.c_str()};
    switch (kind) {
      case kMediaPhoto:
        // The place relations and similarity rows describe the old picture. They go before the
        // photo is read again, because the detail pass adds relations and removes none.
        Exec(
            Format(u"DELETE FROM ORVIK_PHOTO_GEO_RELATION WHERE MediaId IN (SELECT Id FROM "
                   u"ORVIK_MEDIA_BASE "
                   u"WHERE Id = %d)",
                   changedId));
        Exec(
            Format(u"DELETE FROM ORVIK_PHOTO_SIMILAR WHERE Id = %d OR PhotoId IN (SELECT Id FROM "
                   u"ORVIK_MEDIA_BASE WHERE Id = %d)",
                   changedId, changedId));
        // Position and date range are reset here, since the detail statement keeps the old values
        // for a photo that has no position. Status 2 queues the photo for that pass.
        return Exec(
            Format(
                u"UPDATE ORVIK_MEDIA_BASE SET Size = %I64d,Status = 2,A1 = %d,A2 = %d,A3 = %d,A7 = "
                u"-1,A8 = -1,A21 = 0,A22 = 0,T1 = ?,T2 = ? WHERE Id=%d",
                sizeValue, written.year, written.month, written.day, changedId),
            texts, 2);
      case kMediaMusic:
        return Exec(
            Format(
                u"UPDATE ORVIK_MEDIA_BASE SET Size = %I64d,Status = 0,A1 = %d,A2 = %d,A3 = %d,A4 = "
                u"%d,A5 = %d,A6 = %d,A14 = %d,A13 = %d,A23 = %d,A24 = %d,T1 = ?,T2 = ?,S1=? WHERE "
                u"Id=%d",
                sizeValue, written.year, written.month, written.day, r.album, r.artist, r.genre,
                r.track, r.duration, r.picture, recording, changedId),
            texts, 3);
      case kMediaVideo:
        return Exec(
            Format(
                u"UPDATE ORVIK_MEDIA_BASE SET Size = %I64d,Status = 0,A1 = %d,A2 = %d,A3 = %d,T1 = "
                u"?,T2 = ? WHERE Id=%d",
                sizeValue, written.year, written.month, written.day, changedId),
            texts, 2);
      // Audiobooks also record the time of the scan in T3. The texts follow the order of the
      // question marks: T1, T2, T3, S1.
      default: {
        const WCHAR* book[] = {t1.c_str(), t2.c_str(), now.c_str(), title.c_str()};
        return Exec(
            Format(
                u"UPDATE ORVIK_MEDIA_BASE SET Size = %I64d,Status = 0,A1 = %d,A2 = %d,A3 = %d,A4 = "
                u"%d,A5 = %d,A6 = %d,A14 = %d,A13 = %d,A23 = %d,T1 = ?,T2 = ?,T3 = ?,S1=? WHERE "
                u"Id=%d",
                sizeValue, written.year, written.month, written.day, r.album, r.artist, r.genre,
                r.track, r.duration, r.picture, changedId),
            book, 4);
      }
    }
  }
  const WCHAR* texts[] = {stored.c_str(), t1.c_str(), t2.c_str(), title.c_str()};
  switch (kind) {
    case kMediaPhoto:
      // Status 3 holds the new row back until PublishType raises it to 2, which happens in groups
      // during the walk and once more at the folder's end.
      return Run(
          kPhotoInsert,
          u"INSERT INTO "
          u"ORVIK_MEDIA_BASE(FolderId,StorageId,Type,Size,FileType,Status,Name,A1,A2,"
          u"A3,T1,T2,S1) VALUES(?,?,?,?,?,3,?,?,?,?,?,?,?)",
          {folderId, storage, kind, sizeValue, int32_t{format}, texts[0], int32_t{written.year},
           int32_t{written.month}, int32_t{written.day}, texts[1], texts[2], texts[3]});
    case kMediaMusic:
      // The sixth value is the fixed status 0. The list that follows must keep the column order,
      // with album, artist, genre, track, duration, picture and recording between the date and the
      // texts.
      return Run(
          kMusicInsert,
          u"INSERT INTO "
          u"ORVIK_MEDIA_BASE(FolderId,StorageId,Type,Size,FileType,Status,Name,A1,A2,"
          u"A3,A4,A5,A6,A14,A13,A23,A24,T1,T2,S1) "
          u"VALUES(?,?,?,?,?,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          {folderId, storage, kind, sizeValue, int32_t{format}, texts[0], int32_t{written.year},
           int32_t{written.month}, int32_t{written.day}, r.album, r.artist, r.genre, r.track,
           r.duration, r.picture, recording, texts[1], texts[2], texts[3]});
    case kMediaVideo:
      return Exec(
          Format(u"INSERT INTO "
                 u"ORVIK_MEDIA_BASE(FolderId,StorageId,Type,Size,FileType,Status,Name,A1,A2,"
                 u"A3,A11,A12,A13,A15,T1,T2,S1) "
                 u"VALUES(%d,%d,%d,%I64d,%d,0,?,%d,%d,%d,%d,%d,%d,%d,?,?,?)",
                 folderId, storage, kind, sizeValue, format, written.year, written.month,
                 written.day, width, height, r.duration, rating),
          texts, 4);
    default: {
      const WCHAR* book[] = {stored.c_str(), t1.c_str(), t2.c_str(), now.c_str(), title.c_str()};
      return Exec(
          Format(u"INSERT INTO "
                 u"ORVIK_MEDIA_BASE(FolderId,StorageId,Type,Size,FileType,Status,Name,A1,A2,"
                 u"A3,A4,A5,A6,A14,A13,A23,T1,T2,T3,S1) "
                 u"VALUES(%d,%d,%d,%I64d,%d,0,?,%d,%d,%d,%d,%d,%d,%"
                 u"d,%d,%d,?,?,?,?)",
                 folderId, storage, kind, sizeValue, format, written.year, written.month,
                 written.day, r.album, r.artist, r.genre, r.track, r.duration, r.picture),
          book, 5);
    }
  }
}

// Deletes the rows of files the walk did not meet. It may run only after a complete walk of the
// loaded folder: before that, files not reached yet are still on the list.
int32_t CMediaScanner::RemoveVanishedMedia() {
  int32_t rc = kSqlOk;
  for (int32_t i = 0; i < Count(); ++i)
    rc = Exec(Format(u"DELETE FROM ORVIK_MEDIA_BASE WHERE Id = %d", Item(i)->id));
  CMediaLibTable::Close();
  // Follows the deletions, because a grouping becomes unused when its last song goes.
  DropUnusedMusicGroupings();
  return rc;
}

// Moves the rows of one type from status 3 to 2, which makes them visible to DetailStep's query.
int32_t CMediaScanner::PublishType(int32_t type) {
  return Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET Status = %d WHERE Type = %d AND Status = %d", 2,
                     type, 3));
}

// Status 0 takes the folder out of the queue. PickFolder would otherwise hand out the same folder
// again.
int32_t CMediaScanner::FinishFolder(int32_t folderId) {
  const std::u16string now = UtcNowText();
  const WCHAR* texts[] = {now.c_str()};
  return Exec(
      Format(u"UPDATE ORVIK_FOLDER SET Status = %d,LastScanTime = ? WHERE Id = %d", 0, folderId),
      texts, 1);
}

// Does one small piece of the detail pass per call, so Walk can stop between pieces: first the
// list of waiting rows, then one row each time. Answers 2 when nothing is left, and then the group
// caches and walked paths go too.
int32_t CMediaScanner::DetailStep() {
  if (!m_reloadPending && m_pending.empty()) {
    for (auto& cache : m_caches) cache.clear();
    m_walkedPaths.clear();
    return 2;
  }
  if (m_reloadPending) {
    m_pending.clear();
    sqlite3_stmt* statement = nullptr;
    if (Prepare(Format(u"SELECT Id,StorageId,Name FROM ORVIK_MEDIA_BASE WHERE Status = %d", 2),
                &statement) == kSqlOk) {
      while (Step(statement) == kSqlRow) {
        const WCHAR* name = ColumnText(statement, 2);
        Pending p{0, ColumnInt(statement, 0), ColumnInt(statement, 1), name ? name : u""};
        // The kind comes from the file name and the current extension lists, not from the row's
        // Type.
        p.kind = ClassifyMediaPath(p.name.c_str(), m_lib->photoExtensions, m_lib->musicExtensions,
                                   m_lib->videoExtensions, m_lib->audiobookExtensions);
        m_pending.push_back(std::move(p));
      }
      Finalize(statement);
      // Taken from the back, so the rows go in the order they were listed.
      std::reverse(m_pending.begin(), m_pending.end());
    }
    // Cleared even when the query failed, so the next call finds an empty list and ends the pass
    // instead of repeating the query.
    m_reloadPending = false;
    return kSqlOk;
  }
  const Pending row = m_pending.back();
  int32_t rc = 2;
  if (row.kind == kMediaPhoto)
    rc = ReadPhotoDetails(row);
  else if (row.kind == kMediaMusic)
    rc = ReadMusicDetails(row);
  // A failure drops the rest of the list. Those rows keep status 2 in the database, and the next
  // PickFolder sets the flag that has them listed again.
  if (rc != kSqlOk)
    m_pending.clear();
  else
    m_pending.pop_back();
  return rc;
}

// Exif's pixel dimensions, else the frame header's; 0 x 0 when neither.
void PixelSizeOf(const ExifInfo* exif, SysFile* file, int32_t* width, int32_t* height) {
  *width = *height = 0;
  // Both dimensions must be present and within 1 to 65535, else the pair is dropped together and
  // the frame header is asked; a width from one source is not combined with a height from the
  // other.
  if (exif && exif->present[kExifPixelXDimension] && exif->present[kExifPixelYDimension] &&
      exif->pixelXDimension > 0 && exif->pixelYDimension > 0 && exif->pixelXDimension <= 0xFFFF &&
      exif->pixelYDimension <= 0xFFFF) {
    *width = static_cast<int32_t>(exif->pixelXDimension);
    *height = static_cast<int32_t>(exif->pixelYDimension);
  } else if (!JpegFrameSize(file, width, height)) {
    *width = *height = 0;
  }
}

// Opens the photo on its own, for callers outside the scan. True when a size was found; otherwise
// both values are 0.
bool ReadPhotoPixelSize(const WCHAR* path, int32_t* width, int32_t* height) {
  *width = *height = 0;
  SysFile* file = SysFileOpen(path, 1);
  if (!file) return false;
  ExifInfo* exif = nullptr;
  ExifRead(file, &exif, kExifParse, nullptr);
  PixelSizeOf(exif, file, width, height);
  ExifFree(exif);
  SysFileClose(file);
  return *width > 0;
}

// Gives a photo's position in seconds of arc, east and north positive. Without a full position the
// answer is false and the outputs are left as the caller set them.
bool CMediaScanner::ReadPhotoPosition(SysFile* file, int32_t* longitude, int32_t* latitude,
                                      std::string* area) {
  if (!m_exifMeta) return false;
  typedef int32_t (*ReadFn)(void*, SysFile*, GpsExifRecord*);
  typedef int32_t (*ReleaseFn)(void*, GpsExifRecord*);
  // The open photo's stream (entry 4): the same read as by its path,
  // without opening the file again.
  GpsExifRecord record{};
  const bool read = SysCompEntry<ReadFn>(m_exifMeta, 4)(m_exifMeta, file, &record) == 0;
  const ExifGpsInfo& g = record.gps;
  const bool positioned = read && g.longitudePresent == 1 && g.latitudePresent == 1;
  if (positioned) {
    // 121 degrees, 28 minutes, 30 seconds make 435600 + 1680 + 30 = 437310, or -437310 to the
    // west. The sum is 64-bit so that damaged values cannot overflow before the clamp to 648000,
    // which is 180 degrees.
    auto units = [](int32_t degrees, int32_t minutes, int32_t seconds, bool positive) {
      const int64_t v = int64_t{degrees} * 3600 + int64_t{minutes} * 60 + seconds;
      const int32_t clamped = static_cast<int32_t>(v > 648000 ? 648000 : v < 0 ? 0 : v);
      return positive ? clamped : -clamped;
    };
    *longitude = units(g.longitudeDegrees, g.longitudeMinutes, g.longitudeSeconds,
                       (g.longitudeRef & 0xFF) == 'E');
    *latitude = units(g.latitudeDegrees, g.latitudeMinutes, g.latitudeSeconds,
                      (g.latitudeRef & 0xFF) == 'N');
    // Copied into the caller's string because the record is released below.
    if (g.areaPresent == 1 && g.areaText) *area = g.areaText;
  }
  // The release runs whether or not the read succeeded; the zeroed record makes the unused
  // pointers null.
  SysMemFree(nullptr, record.dateText);
  SysCompEntry<ReleaseFn>(m_exifMeta, 6)(m_exifMeta, &record);
  return positioned;
}

// Completes one photo's row from the file itself: date taken, pixel size and position, then its
// places. Status goes to 0 with the details; 2 is returned when the photo cannot be opened. A
// photo without a position ends after the one update.
int32_t CMediaScanner::ReadPhotoDetails(const Pending& row) {
  if (row.storage != 0 && row.storage != 1 && MountPathLength(m_lib, row.storage) == 0) return 2;
  SysFile* file = nullptr;
  const auto walked = m_walkedPaths.find(WalkedKey(row.storage, row.name));
  // The walked path is used once and then dropped. It is missing for a photo left over from an
  // earlier run, and the stored path is tried then, as it is when the open fails.
  if (walked != m_walkedPaths.end()) {
    file = SysFileOpen(walked->second.c_str(), 1);
    m_walkedPaths.erase(walked);
  }
  if (!file) file = SysFileOpen(ToMountPath(m_lib, row.storage, row.name.c_str()).c_str(), 1);
  if (!file) return 2;
  ExifInfo* exif = nullptr;
  // The segment's own GPS read is kept for the area text only (below).
  ExifGps gps{};
  ExifRead(file, &exif, kExifParse, &gps);
  int32_t longitude = 0, latitude = 0;
  std::string gpsArea;
  const bool positioned = ReadPhotoPosition(file, &longitude, &latitude, &gpsArea);
  // Standard area texts begin with an 8-byte character code ("ASCII" and
  // zeros); the component stops at its first zero and answers the code.
  if (gpsArea == "ASCII" || gpsArea == "UNICODE" || gpsArea == "JIS") gpsArea = gps.area;
  int32_t width = 0, height = 0;
  PixelSizeOf(exif, file, &width, &height);
  SysFileClose(file);
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (exif && exif->present[kExifDateTimeOriginal]) {
    const char* t = exif->dateTimeOriginal;
    // Reads up to n digits from a fixed place and stops at anything else, so a blank field gives
    // 0. In "2023:07:04 18:05:09" the fields start at 0, 5, 8, 11, 14 and 17.
    auto field = [&](int at, int n) {
      int32_t v = 0;
      for (int i = at; i < at + n && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10 + (t[i] - '0');
      return v;
    };
    year = field(0, 4), month = field(5, 2), day = field(8, 2);
    hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
  }
  // The year decides whether the photo is dated. With a year but no month or day, the missing part
  // becomes 1, so 2023:00:00 is stored as 1 January 2023.
  if (year > 0) {
    if (month < 1) month = 1;
    if (day < 1) day = 1;
  } else {
    year = month = day = 0;
  }
  // Freed after the date has been parsed, since the digits were read straight out of it.
  ExifFree(exif);

  // A positioned photo's date range (its day) and area text go into the
  // same update as its details.
  int32_t range = 0;
  std::u16string area;
  if (positioned) {
    // An undated photo with a position gets "0000-00-00" and shares one range row with the others
    // like it.
    const std::u16string dayText = Format(u"%.4d-%.2d-%.2d", year, month, day);
    const WCHAR* dayArg = dayText.c_str();
    // The day is bound to both ends, so a range that starts before its end matches only when it is
    // that single day.
    if (Run(kRangeWithin,
            u"SELECT Id FROM ORVIK_PHOTO_GEO_DATE WHERE StartDate >= ? and EndDate <= ?",
            {dayArg, dayArg}, &range) != kSqlRow)
      range = 0;
    if (range <= 0) {
      Run(kRangeAdd, u"INSERT INTO ORVIK_PHOTO_GEO_DATE(StartDate,EndDate) VALUES(?,?)",
          {dayArg, dayArg});
      // The insert does not deliver the new row's id, so it is looked up by its day.
      if (Run(kRangeExact, u"SELECT Id FROM ORVIK_PHOTO_GEO_DATE WHERE StartDate = ?", {dayArg},
              &range) != kSqlRow)
        range = 0;
    }
    for (const char* p = gpsArea.c_str(); *p && area.size() < 62; ++p)
      area += static_cast<char16_t>(static_cast<unsigned char>(*p));
    // The bytes copied above remain the text when the code-page conversion yields nothing. The
    // conversion reads the same number of bytes, so the cut at 62 applies to both.
    if (!area.empty()) {
      std::u16string wide(area.size() + 1, u'\0');
      const int32_t n = SysMbToWide(1, gpsArea.c_str(), static_cast<int32_t>(area.size()),
                                    wide.data(), static_cast<int32_t>(area.size() + 1));
      if (n > 0)
        area.assign(wide.data(),
                    static_cast<size_t>(n > static_cast<int32_t>(area.size()) ? area.size() : n));
      while (!area.empty() && area.back() == 0) area.pop_back();
    }
  }

  // One statement for every photo: a value bound as NULL leaves its column
  // as it was (no date taken, no position, no range, no area text).
  std::u16string t2;
  if (year > 0) {
    const MediaDateTime taken{static_cast<uint16_t>(year),
                              static_cast<uint16_t>(month),
                              static_cast<uint16_t>(day),
                              static_cast<uint16_t>(hour),
                              static_cast<uint16_t>(minute),
                              static_cast<uint16_t>(second),
                              0};
    t2 = TimeText(taken);
  }
  const WCHAR* none = nullptr;
  const bool dated = year > 0, ranged = range > 0;
  // The pixel size is written as found, 0 x 0 included, unlike the columns that keep their value.
  // The area text replaces the title and is used only when a range was found as well.
  const int32_t rc = Run(
      kPhotoDetail,
      u"UPDATE ORVIK_MEDIA_BASE SET Status = 0,A1 = coalesce(?,A1),A2 = coalesce(?,A2),"
      u"A3 = coalesce(?,A3),T2 = coalesce(?,T2),A11 = ?,A12 = ?,A7 = coalesce(?,A7),"
      u"A8 = coalesce(?,A8),A21 = coalesce(?,A21),S1 = coalesce(?,S1) WHERE Id = ?",
      {dated ? Arg(year) : Arg(none), dated ? Arg(month) : Arg(none), dated ? Arg(day) : Arg(none),
       dated ? Arg(t2.c_str()) : Arg(none), width, height, positioned ? Arg(longitude) : Arg(none),
       positioned ? Arg(latitude) : Arg(none), ranged ? Arg(range) : Arg(none),
       ranged && !area.empty() ? Arg(area.c_str()) : Arg(none), row.id});
  // Places are filed only for photos with a position and a range row; the others are done here.
  if (!ranged) return rc;

  // One cell per layer; without the place layer no place is filed.
  if (!m_placeLayer) {
    void* layer = nullptr;
    // Created at the first photo that needs it and kept until Close. If it cannot be made, the
    // details already stored still count and their result is returned.
    if (!m_lib->manager ||
        SysCompMgrCreateInstance(m_lib->manager, kClassPlaceLayer, &layer) != kSysOk || !layer)
      return rc;
    const PlaceLayerConfig config{kPlaceLayers};
    SysCompEntry<PlaceLayerInitFn>(layer, 0)(layer, &config);
    m_placeLayer = layer;
  }
  int32_t cells[10] = {};
  const int32_t computed =
      SysCompEntry<PlaceLayerComputeFn>(m_placeLayer, 4)(m_placeLayer, longitude, latitude, cells);
  if (computed != 0) return rc;
  // The cells the index does not hold yet, then the photo's relation to
  // each: two statements, not three a layer.
  static_assert(kPlaceLayers == 5, "the place statements name five layers");
  int32_t c[3 * kPlaceLayers];
  // The cells come as five longitudes followed by five latitudes and are regrouped as layer,
  // longitude, latitude. Layer 2 fills c[6] to c[8] with 2, cells[2] and cells[7].
  for (int32_t i = 0; i < kPlaceLayers; ++i) {
    c[3 * i] = i;
    c[3 * i + 1] = cells[i];
    c[3 * i + 2] = cells[kPlaceLayers + i];
  }
  Run(kPlaceCells,
      u"INSERT OR IGNORE INTO ORVIK_PHOTO_GEO_RESEARCH(Layer,Longitude,Latitude) VALUES"
      u"(?,?,?),(?,?,?),(?,?,?),(?,?,?),(?,?,?)",
      {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13],
       c[14]});
  // Needs the cells stored just before, since it picks up their ids by layer and coordinates. The
  // first parameter is the photo's id and the other fifteen are the cells.
  return Run(kPlaceRelations,
             u"INSERT OR IGNORE INTO ORVIK_PHOTO_GEO_RELATION(MediaId,ResearchId) SELECT ?,Id FROM "
             u"ORVIK_PHOTO_GEO_RESEARCH WHERE (Layer = ? AND Longitude = ? AND Latitude = ?) OR "
             u"(Layer = ? AND Longitude = ? AND Latitude = ?) OR (Layer = ? AND Longitude = ? AND "
             u"Latitude = ?) OR (Layer = ? AND Longitude = ? AND Latitude = ?) OR (Layer = ? AND "
             u"Longitude = ? AND Latitude = ?) ORDER BY Layer",
             {row.id, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11],
              c[12], c[13], c[14]});
}

int32_t CMediaScanner::ReadMusicDetails(const Pending& row) {
  // No waiting song could be read without the tag reader, so they are all set to status 0 with one
  // statement instead of waiting for good.
  if (!m_tagReader) {
    Exec(Format(u"Update ORVIK_MEDIA_BASE Set Status = %d WHERE Type = %d AND Status = %d", 0, 2,
                2));
    return 2;
  }
  const std::u16string real = ToMountPath(m_lib, row.storage, row.name.c_str());
  MediaTagInfo* info = ReadTags(real);
  if (!info) return kTagNoMemory;
  const Resolved r = ResolveGroupings(kMediaMusic, info);
  FreeTags(info);
  // The fallback title comes from the stored path and is therefore in lower case.
  const std::u16string title = r.title.empty() ? DisplayName(row.name) : r.title;
  const WCHAR* texts[] = {title.c_str(), r.copyright.c_str()};
  return Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET Status = %d,A1=%d,A4 = %d,A5 = %d,A6 = %d,A13 = "
                     u"%d,A23=%d,S1 = "
                     u"?,A14 = %d,S3 = ? WHERE Id = %d",
                     0, r.year, r.album, r.artist, r.genre, r.duration, r.picture, r.track, row.id),
              texts, 2);
}

// ---- playlist files ------------------------------------------------------------

namespace {

constexpr int32_t kPlaylistType = 10;
// Longest playlist path and entry handled, in characters without the terminator.
constexpr size_t kEntryChars = 259;

// The path up to its last separator, without it. A text that has no separator has no folder part
// and gives an empty string.
std::u16string FolderPart(const std::u16string& text) {
  const size_t slash = text.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash);
}

}  // namespace

// Forgets the playlists imported from one folder, whose files the walk is about to register again;
// a playlist file deleted meanwhile thereby disappears. Playlists in subfolders stay, since the
// folder part must match whole.
int32_t CMediaScanner::ClearImportedPlaylists(const std::u16string& folderPath) {
  std::u16string folder = Lowered(folderPath);
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // The ids are collected first and deleted after the query is finalized, so rows are not removed
  // under a running SELECT on the same table.
  std::vector<int32_t> ids;
  sqlite3_stmt* statement = nullptr;
  if (Prepare(Format(u"SELECT Id,PlayListFilePath FROM ORVIK_MEDIA_RESEARCH WHERE PlayListFilePath "
                     u"<> '0'"),
              &statement) == kSqlOk) {
    while (Step(statement) == kSqlRow) {
      const WCHAR* path = ColumnText(statement, 1);
      if (path && Lowered(FolderPart(path)) == folder) ids.push_back(ColumnInt(statement, 0));
    }
    Finalize(statement);
  }
  for (int32_t id : ids) {
    Exec(Format(u"DELETE FROM ORVIK_MEDIA_RESEARCH WHERE Id = %d", id));
    Exec(Format(u"DELETE FROM ORVIK_MEDIA_RELATION WHERE ResearchId = %d", id));
  }
  return kSqlOk;
}

// Notes a playlist file with status 1 for NextPendingPlaylist to find. The entries are not read
// yet, because the songs they name may not have been walked.
int32_t CMediaScanner::RegisterPlaylistFile(const WCHAR* path) {
  if (!path) return kListBadArg;
  const std::u16string file = std::u16string(path).substr(0, kEntryChars);
  {
    // An earlier registration of the same file goes first.
    const WCHAR* texts[] = {file.c_str()};
    sqlite3_stmt* statement = nullptr;
    std::vector<int32_t> ids;
    if (Prepare(
            Format(u"SELECT Id FROM ORVIK_MEDIA_RESEARCH WHERE Type = %d AND PlayListFilePath = ?",
                   kPlaylistType),
            &statement, texts, 1) == kSqlOk) {
      while (Step(statement) == kSqlRow) ids.push_back(ColumnInt(statement, 0));
      Finalize(statement);
    }
    for (int32_t id : ids) {
      Exec(Format(u"DELETE FROM ORVIK_MEDIA_RESEARCH WHERE Id = %d", id));
      Exec(Format(u"DELETE FROM ORVIK_MEDIA_RELATION WHERE ResearchId = %d", id));
    }
  }
  const size_t slash = file.rfind(u'\\');
  std::u16string name = slash == std::u16string::npos ? file : file.substr(slash + 1);
  // Cuts a three-letter extension with its dot: "Mix.m3u" becomes "Mix".
  name.resize(name.size() > 4 ? name.size() - 4 : 0);
  int32_t rc = kSqlFailed;
  // A description already in use fails the insert, so a number is added: "Mix", "Mix_1" and on to
  // "Mix_100". After these 101 tries the last error is returned.
  for (int32_t i = 0; i <= 100 && rc != kSqlOk; ++i) {
    const std::u16string description = i == 0 ? name : name + u"_" + Format(u"%d", i);
    const WCHAR* texts[] = {description.c_str(), file.c_str()};
    rc = Exec(Format(u"INSERT INTO ORVIK_MEDIA_RESEARCH(Status,Type,Description,PlayListFilePath) "
                     u"VALUES(%d,%d,?,?)",
                     1, kPlaylistType),
              texts, 2);
  }
  return rc;
}

// Hands out one waiting playlist: kSqlOk with its path, 1 when none is waiting, or the error of
// the query.
int32_t CMediaScanner::NextPendingPlaylist(std::u16string* path) {
  if (!path) return kListBadArg;
  path->clear();
  sqlite3_stmt* statement = nullptr;
  int32_t rc =
      Prepare(Format(u"SELECT Id,PlayListFilePath FROM ORVIK_MEDIA_RESEARCH WHERE Status = %d", 1),
              &statement);
  if (rc == kSqlOk) {
    int32_t id = 0;
    if (Step(statement) == kSqlRow) {
      id = ColumnInt(statement, 0);
      if (const WCHAR* text = ColumnText(statement, 1))
        *path = std::u16string(text).substr(0, kEntryChars);
    }
    Finalize(statement);
    if (id == 0) {
      rc = 1;
    } else {
      // Taken off the queue before it is imported, so a playlist that cannot be read is not handed
      // out again and again.
      Exec(Format(u"UPDATE  ORVIK_MEDIA_RESEARCH SET Status = 0 WHERE Id = %d", id));
      rc = kSqlOk;
    }
  }
  Commit();
  Begin();
  return rc;
}

// A stream has no row in the media table, so ImportPlaylist skips such an entry. The search from
// position 0 accepts the scheme at the start of the text only.
int32_t CMediaScanner::IsStreamUrl(const WCHAR* text, int32_t* flag) {
  if (!text || !flag) return kListBadArg;
  const std::u16string t = text;
  *flag = t.rfind(u"http://", 0) == 0 || t.rfind(u"mms://", 0) == 0 || t.rfind(u"rtsp://", 0) == 0;
  return kSqlOk;
}

// Looks at the text in groups of three characters: "..\..\songs\a.mp3" gives 2.
int32_t CMediaScanner::CountParentSteps(const WCHAR* text, int32_t* count) {
  if (!text || !count) return kListBadArg;
  const std::u16string t = text;
  *count = 0;
  for (size_t i = 0; i + 3 <= t.size(); i += 3)
    if (t.compare(i, 3, u"..\\") == 0) ++*count;
  return kSqlOk;
}

// Position of the first character after the leading steps: 6 for "..\..\songs\a.mp3", and 0 when
// there are none.
int32_t CMediaScanner::SkipParentSteps(const WCHAR* text, int32_t* position) {
  if (!text || !position) return kListBadArg;
  const std::u16string t = text;
  size_t i = 0;
  while (i + 3 <= t.size() && t.compare(i, 3, u"..\\") == 0) i += 3;
  *position = static_cast<int32_t>(i);
  return kSqlOk;
}

int32_t CMediaScanner::CountSeparators(const WCHAR* text, int32_t* count) {
  if (!text || !count) return kListBadArg;
  *count = 0;
  for (const WCHAR* p = text; *p; ++p)
    if (*p == u'\\') ++*count;
  return kSqlOk;
}

// Finds the folder an entry points into, without a trailing separator, by the form of the entry: a
// bare name, a drive letter, a path from the root, parent steps or a relative folder. The file
// itself is not looked for.
int32_t CMediaScanner::ResolveEntryFolder(const WCHAR* entry, const WCHAR* playlist,
                                          std::u16string* folder) const {
  if (!entry || !playlist || !folder) return kListBadArg;
  folder->clear();
  const std::u16string e = entry, p = playlist;
  std::u16string root = m_lib->cardRoot ? m_lib->cardRoot : u"";
  // A bare file name lies beside the playlist.
  if (e.find(u'\\') == std::u16string::npos) {
    *folder = FolderPart(p);
  } else if (e.size() >= 2 && e[1] == u':' && ((e[0] | 0x20) >= 'a' && (e[0] | 0x20) <= 'z')) {
    // A drive letter means nothing on the device, so the card root replaces it. The root loses its
    // trailing separator because the rest begins with one: with root "\sdmmc", "c:\music\a.mp3"
    // gives "\sdmmc\music".
    if (!root.empty() && root.back() == u'\\') root.pop_back();
    *folder = root + FolderPart(e).substr(2);
  } else if (e[0] == u'\\') {
    *folder = FolderPart(e);
  } else if (e.rfind(u"..", 0) == 0) {
    int32_t steps = 0, separators = 0, at = 0;
    CountParentSteps(entry, &steps);
    CountSeparators(playlist, &separators);
    // At least one folder must remain after the steps. "\sdmmc\lists\rock\mix.m3u" has four
    // separators, so two steps are accepted and three are refused.
    if (steps == 0 || separators < steps + 2) return kListBadArg;
    *folder = FolderPart(p);
    // Each round removes one folder from the end: two steps turn "\sdmmc\lists\rock" into
    // "\sdmmc\lists" and then "\sdmmc".
    for (int32_t i = 0; i < steps; ++i) {
      const size_t slash = folder->rfind(u'\\');
      if (slash != std::u16string::npos) folder->resize(slash);
    }
    SkipParentSteps(entry, &at);
    const size_t from = static_cast<size_t>(at) - 1;  // the '\\' ending the steps
    const size_t last = e.rfind(u'\\');
    // Appends the folders between the steps and the file name. For "..\..\songs\a.mp3" from is 5
    // and last 11, which adds "\songs"; with no folder in between both are the same and nothing is
    // added.
    if (last != std::u16string::npos && last > from) *folder += e.substr(from, last - from);
  } else if (e[0] == u'.') {
    *folder = FolderPart(e);
  } else {
    // A relative folder is taken from the card root, not from the playlist's own folder.
    if (root.empty() || root.back() != u'\\') root += u'\\';
    *folder = root + FolderPart(e);
  }
  return kSqlOk;
}

// Reads a registered playlist and relates its songs to it. Entries that are streams, too long,
// unresolvable or not in the library are skipped, and the rest still go in. Walk calls it after
// the details, when the songs of the walked folders have their rows.
int32_t CMediaScanner::ImportPlaylist(const WCHAR* path) {
  if (!path) return kListBadArg;
  // Stays -1 when the file is not registered; then no relation is written.
  int32_t playlist = -1;
  {
    const WCHAR* texts[] = {path};
    sqlite3_stmt* statement = nullptr;
    if (Prepare(
            Format(u"SELECT Id FROM ORVIK_MEDIA_RESEARCH WHERE Type = %d AND PlayListFilePath = ?",
                   kPlaylistType),
            &statement, texts, 1) == kSqlOk) {
      if (Step(statement) == kSqlRow) playlist = ColumnInt(statement, 0);
      Finalize(statement);
    }
  }
  void* reader = nullptr;
  const int32_t made =
      m_lib->manager ? SysCompMgrCreateInstance(m_lib->manager, kClassPlaylistFile, &reader) : 1;
  // Without a component manager `made` is 1, so the caller gets a non-zero result in that case
  // too.
  if (made != kSysOk || !reader) return made != kSysOk ? made : 1;
  const PlaylistOpenRecord record{path};
  SysCompEntry<PlaylistOpenFn>(reader, 0)(reader, &record);
  PlaylistEntry* head = nullptr;
  const int32_t rc = SysCompEntry<PlaylistReadEntriesFn>(reader, 4)(reader, &head);
  if (rc != 0) {
    SysCompUninit(reader);
    return rc;
  }
  for (PlaylistEntry* e = head; e; e = e->next) {
    if (!e->text) continue;
    // Entries are OEM-code-page texts; one too long for the buffer is skipped.
    const size_t bytes = std::strlen(e->text);
    if (bytes == 0 || bytes > kEntryChars) continue;
    std::u16string text(bytes + 1, u'\0');
    int32_t n = SysMbToWide(1, e->text, static_cast<int32_t>(bytes), text.data(),
                            static_cast<int32_t>(bytes + 1));
    if (n <= 0) {
      // Without a usable code-page table each byte is taken as a character of its own, as
      // WideOfTag does.
      for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<unsigned char>(e->text[i]);
      n = static_cast<int32_t>(bytes);
    }
    text.resize(static_cast<size_t>(n > static_cast<int32_t>(bytes) ? bytes : n));
    while (!text.empty() && text.back() == 0) text.pop_back();
    int32_t stream = 0;
    IsStreamUrl(text.c_str(), &stream);
    if (stream) continue;
    // Lowered before it is resolved, because the names in the media table are in lower case.
    LowerCasePath(text.data());
    std::u16string folder;
    if (ResolveEntryFolder(text.c_str(), path, &folder) != kSqlOk) continue;
    const size_t slash = text.rfind(u'\\');
    std::u16string candidate =
        folder + u"\\" + (slash == std::u16string::npos ? text : text.substr(slash + 1));
    if (candidate.size() > kEntryChars) continue;
    // Rows hold stored paths: a card mounted elsewhere is named "\\sdmmc".
    candidate =
        Lowered(ToStoredPath(m_lib, CardIdOfPath(m_lib, candidate.c_str()), candidate.c_str()));
    const WCHAR* texts[] = {candidate.c_str()};
    int32_t media = -1;
    sqlite3_stmt* statement = nullptr;
    // Only music rows can match, so a video or photo named in a playlist is not added.
    if (Prepare(
            Format(u"SELECT Id FROM ORVIK_MEDIA_BASE WHERE Type = %d AND Name = ?", kMediaMusic),
            &statement, texts, 1) == kSqlOk) {
      if (Step(statement) == kSqlRow) media = ColumnInt(statement, 0);
      Finalize(statement);
    }
    if (media >= 0 && playlist >= 0)
      Exec(Format(u"INSERT INTO ORVIK_MEDIA_RELATION(MediaId,ResearchId) VALUES(%d,%d)", media,
                  playlist));
  }
  Commit();
  // The reader is kept until the loop is through, since the entries walked there came from it.
  SysCompUninit(reader);
  return kSqlOk;
}

// ---- CMediaScanTask ----------------------------------------------------------

int32_t CMediaScanTask::Attach(MediaLibState* lib, MediaScanSink sink, void* user) {
  // Attaching again first ends the previous scan, closing its search and deleting its scanner.
  End();
  m_lib = lib;
  m_sink = sink;
  m_user = user;
  m_state = m_progress = 0;
  m_scanner = new (std::nothrow) CMediaScanner(lib);
  if (!m_scanner) return 2;
  return m_scanner->AttachScanner();
}

// Closes a search still open and deletes the scanner. Step answers kScanFinished from then on,
// until the next Attach.
int32_t CMediaScanTask::End() {
  if (m_find) {
    SysFindClose(m_find);
    m_find = nullptr;
  }
  if (m_scanner) {
    m_scanner->Close();
    delete m_scanner;
    m_scanner = nullptr;
  }
  return 0;
}

// Tells the host how the scan goes and brings back its answer. Without a sink the answer is 0,
// which Walk takes as leave to go on.
int32_t CMediaScanTask::Report(int32_t source, int32_t type, int32_t state) {
  const MediaLibProgress progress{0, source, type, 4, state};
  return m_sink ? m_sink(m_user, &progress) : 0;
}

void CMediaScanTask::StoreFileStep(int32_t kind, const std::u16string& path,
                                   const SysFileInfo& info) {
  m_typeMask |= kind;
  MediaDateTime created{}, written{};
  GetFileDateTimes(info, &created, &written);
  // A file that could not be stored is not counted towards the next publishing.
  if (m_scanner->StoreFile(kind, m_folderId, m_storage, path, info.size, created, written) !=
      kSqlOk)
    return;
  // Photos count in slot 0, videos in slot 2, and music and audiobooks share slot 1.
  int32_t& counter = m_publish[kind == kMediaPhoto ? 0 : kind == kMediaVideo ? 2 : 1];
  if (counter > kPublishEvery) {
    // Published before the report, so the rows already have their new status when the host hears
    // of them.
    m_scanner->PublishType(kind);
    Report(1, kind, 2);
    counter = 0;
  } else {
    ++counter;
  }
}

// Runs one piece of the scan and decides whether the batch goes on. The caller repeats it until
// kScanFinished; whatever else comes back means there is more to do.
int32_t CMediaScanTask::Step() {
  if (!m_scanner) return kScanFinished;
  // One transaction for a batch of steps (a photo's place lookup inside
  // it): a commit every 101 statements cost a positioned photo most of a
  // commit's syncs.
  if (!m_batchOpen) {
    m_batchOpen = true;
    m_batchStart = SysGetTickCount();
    m_batchRollbacks = m_lib->rollbacks;
  }
  // Set around Walk only, so the commit in EndBatch runs with the flag cleared.
  m_lib->batchOpen = 1;
  const int32_t rc = Walk();
  m_lib->batchOpen = 0;
  // Statements are finalized before the batch may be committed, and none is held while the caller
  // pauses between steps.
  m_scanner->ReleaseStatements();
  // The batch ends at the end of the pass, when its work was lost or after a second. The unsigned
  // difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000100 is 512 ms.
  if (rc != kScanFinished && !BatchLost() &&
      SysGetTickCount() - m_batchStart < static_cast<uint32_t>(kBatchMs))
    return rc;
  return EndBatch(rc);
}

int32_t CMediaScanTask::EndBatch(int32_t rc) {
  m_batchOpen = false;
  // Asked before the commit, so the answer concerns the batch's own statements; the commit's
  // result is judged separately.
  const bool lost = BatchLost();
  const bool committed = m_scanner->Commit() == kSqlOk;
  if (!lost && committed) {
    // The end is reported after the commit, so a host that reads the library on this report finds
    // the pass stored.
    if (rc == kScanFinished) Report(2, 0, 3);
    return rc;
  }
  // Not all stored (a full disk): the pass ends with its folder still
  // queued and its photos still waiting, so the next scan does it again.
  if (m_find) SysFindClose(m_find);
  m_find = nullptr;
  m_progress = 0;
  m_state = 0;
  Report(2, 0, 3);
  return kScanFinished;
}

// One turn of the state machine: 0 starts, 1 picks a folder, 2 loads its rows, 3 walks its files,
// 4 closes it and goes back to 1. With no folder left, 5 reads details and 6 imports playlists. A
// turn answers 0 to be called again; the waiting work is in the members, so a pass can stop
// between any two turns.
int32_t CMediaScanTask::Walk() {
  const uint32_t start = SysGetTickCount();
  auto sliceLeft = [&] { return SysGetTickCount() - start < static_cast<uint32_t>(kSliceMs); };
  // Shows movement, not a share of the work: it goes 5, 10 and so on to 100, then starts again at
  // 0.
  auto advance = [&] {
    m_progress += 5;
    if (m_progress > 100) m_progress = 0;
  };
  switch (m_state) {
    case 0:
      // Imported playlists go folder by folder as each is walked (state 1),
      // so those of folders this run does not walk stay.
      m_detailDone = false;
      m_publish[0] = m_publish[1] = m_publish[2] = 0;
      m_state = 1;
      return 0;
    case 1: {
      if (Report(2, 0, 2) != 0) return 0;  // the host holds the scan
      advance();
      const int32_t rc = m_scanner->PickFolder(&m_folderId, &m_storage, &m_path);
      if (m_path.empty()) {
        // No queued folder left (or its card is away): details next.
        m_state = 5;
        return 0;
      }
      // The folder was gone and its rows are deleted, so the state stays 1 and the next turn picks
      // another.
      if (rc == kScanNoFolder) {
        m_typeMask = 0;
        return 0;
      }
      if (rc != kSqlOk) {
        m_progress = 0;
        m_state = 5;
        return 0;
      }
      std::u16string pattern = m_path;
      if (pattern.back() != u'\\') pattern += u'\\';
      pattern += u"*.*";
      m_find = SysFindFirst(pattern.c_str(), kSysFindFiles);
      if (m_find) {
        m_typeMask = 0;
        m_state = 2;
        // Done before the walk, which registers the playlist files it still finds.
        m_scanner->ClearImportedPlaylists(m_path);
      } else {
        Report(2, 0, 2);
        // A folder with nothing to list is marked done at once; left in the queue, it would be
        // picked again on the next turn.
        m_scanner->FinishFolder(m_folderId);
      }
      return 0;
    }
    case 2:
      // Must come before the first file is stored, since StoreFile tells new from known files by
      // this list.
      m_scanner->LoadFolderMedia(m_folderId);
      Report(2, 0, 2);
      m_state = 3;
      return 0;
    case 3:
      while (sliceLeft()) {
        WCHAR path[kPathChars];
        SysFileInfo info{};
        if (!SysFindNext(m_find, path, &info, kPathChars)) {
          SysFindClose(m_find);
          m_find = nullptr;
          m_state = 4;
          // The counters rarely stand at a full group when a folder ends, so the rest of its
          // held-back rows is published here.
          for (int32_t type : {kMediaPhoto, kMediaMusic, kMediaVideo, kMediaAudiobook})
            m_scanner->PublishType(type);
          Report(2, 0, 2);
          return 0;
        }
        const std::u16string restored = SettleGeotagCopy(path, m_lib);
        // The file goes on under the photo's name. The length test leaves room for the terminating
        // zero in the buffer; `info` still fits, because the move changed the name and not the
        // content.
        if (!restored.empty() && restored.size() < kPathChars)
          std::copy(restored.c_str(), restored.c_str() + restored.size() + 1, path);
        const int32_t kind = ClassifyMediaPath(path, m_lib->photoExtensions, m_lib->musicExtensions,
                                               m_lib->videoExtensions, m_lib->audiobookExtensions);
        // Registered only; the import waits for state 6, when the songs have been walked.
        if (kind == kMediaPlaylistFile) m_scanner->RegisterPlaylistFile(path);
        if (kind == kMediaPhoto || kind == kMediaMusic || kind == kMediaVideo ||
            kind == kMediaAudiobook)
          StoreFileStep(kind, path, info);
        Report(2, 0, 2);
        advance();
      }
      return 0;
    case 4:
      // A folder whose rows were dropped on the way is not marked done.
      if (BatchLost()) return 0;
      m_scanner->RemoveVanishedMedia();
      // If the folder cannot be marked done, the details follow instead of another pick, which
      // would return the same folder without end.
      m_state = m_scanner->FinishFolder(m_folderId) == kSqlOk ? 1 : 5;
      return 0;
    case 5:
      while (sliceLeft()) {
        // The flag keeps apart the two ways out of the loop: the pass is over, or the slice is
        // used up and this state goes on next turn.
        if (m_scanner->DetailStep() != kSqlOk) {
          m_detailDone = true;
          break;
        }
      }
      if (m_detailDone) m_state = 6;
      return 0;
    case 6: {
      std::u16string playlist;
      // One playlist per turn; the state stays 6 until none is waiting.
      if (m_scanner->NextPendingPlaylist(&playlist) == kSqlOk) {
        m_scanner->ImportPlaylist(playlist.c_str());
        return 0;
      }
    }
      [[fallthrough]];
    default:
      // Step commits the batch, then reports the end.
      m_progress = 0;
      m_state = 0;
      return kScanFinished;
  }
}

// Cuts the pass between steps. The scanner is kept, so the next Step begins a new pass at state 0;
// the folder being walked was not marked done and is still queued.
void CMediaScanTask::Interrupt() {
  // What the pass stored so far is kept before it starts again.
  if (m_batchOpen && m_scanner) {
    m_batchOpen = false;
    m_scanner->Commit();
  }
  if (m_state == 0) return;
  // An open search belongs to the folder of the cut pass; the new pass opens its own.
  if (m_find) SysFindClose(m_find);
  m_find = nullptr;
  m_state = 0;
}

// Fits the library core to the scan task's sink, with the core as the user pointer. Without a core
// it answers 0, so the scan is not held.
int32_t MediaScanCoreSink(void* core, const MediaLibProgress* progress) {
  return core ? static_cast<CMediaLibCore*>(core)->EventSink(3, progress) : 0;
}
