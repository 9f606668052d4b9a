// The folder scan: walks the queued folders (ORVIK_FOLDER Status 1) one at
// a time in short steps, stores new and changed media files with the
// values of their tags, removes the rows of vanished files, publishes new
// photos in groups and reads photo and music details afterwards.
//
// Lifecycle of a scan (CMediaScanTask::Step, one unit or <= 100 ms each;
// the steps of about a second share one transaction, committed at its end
// and at the pass's end, so a kill costs at most that second's work):
//   0 start -> 1 pick a folder -> 2 load its media -> 3 walk its files
//   -> 4 remove vanished, mark scanned -> 1 ... -> 5 detail pass
//   -> 6 playlists -> 0 (Step answers 8: finished)
// The task is the background scheduler's (Init makes it, Uninit ends it):
// one step per timer tick while a scan is requested.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/sysfile.h"
#include "mlcore.h"
#include "mlfiletypes.h"
#include "mlscheduler.h"
#include "mltable.h"

struct MediaTagInfo;
struct TagText;

// A photo's pixel size: the Exif dimensions, else the JPEG frame header's
// (the camera and plain encoders write no Exif size); false and 0 x 0 when
// the file has neither.
bool ReadPhotoPixelSize(const WCHAR* path, int32_t* width, int32_t* height);

constexpr int32_t kScanNoFolder = 0x1001;
constexpr int32_t kScanFinished = 8;

class CMediaScanner : public CMediaLibTable {
 public:
  explicit CMediaScanner(MediaLibState* lib) : CMediaLibTable(lib) {}
  ~CMediaScanner() override;
  // Binds the component; makes the tag reader (class 0x94140075) when the
  // manager knows it, else music rows get file names and no tag values.
  int32_t AttachScanner();
  int32_t Close() override;

  int32_t PickFolder(int32_t* folderId, int32_t* storage, std::u16string* path);
  int32_t LoadFolderMedia(int32_t folderId);
  int32_t StoreFile(int32_t kind, int32_t folderId, int32_t storage, const std::u16string& realPath,
                    uint64_t size, const MediaDateTime& created, const MediaDateTime& written);
  int32_t RemoveVanishedMedia();
  int32_t PublishType(int32_t type);
  int32_t FinishFolder(int32_t folderId);
  // 0 while there is detail work, non-zero when the pass ends.
  int32_t DetailStep();
  // Finalizes the statements the step prepared once; the task calls it at
  // the end of each step (the database may close between steps).
  void ReleaseStatements();

  // Playlist files: imported playlists of a folder about to be walked go
  // (those of other folders stay); each playlist file met is registered
  // (Status 1), then imported one per step.
  int32_t ClearImportedPlaylists(const std::u16string& folderPath);
  int32_t RegisterPlaylistFile(const WCHAR* path);
  int32_t NextPendingPlaylist(std::u16string* path);
  int32_t ImportPlaylist(const WCHAR* path);
  static int32_t IsStreamUrl(const WCHAR* text, int32_t* flag);
  int32_t ResolveEntryFolder(const WCHAR* entry, const WCHAR* playlist,
                             std::u16string* folder) const;
  static int32_t CountParentSteps(const WCHAR* text, int32_t* count);
  static int32_t SkipParentSteps(const WCHAR* text, int32_t* position);
  static int32_t CountSeparators(const WCHAR* text, int32_t* count);

 private:
  struct Resolved {
    int32_t album = 0, artist = 0, genre = 0;
    int32_t track = 0, duration = 0, picture = 0, year = 0;
    std::u16string title, copyright;
  };
  struct CacheItem {
    int32_t id;
    std::u16string name;
  };
  struct Pending {
    int32_t kind, id, storage;
    std::u16string name;
  };

  // Caches by grouping type (3 to 8), so an audiobook album never takes
  // the id of a music album of the same name.
  std::vector<CacheItem>& Cache(int32_t type) { return m_caches[type - 3]; }
  int32_t LookupGrouping(int32_t type, const TagText* text);
  Resolved ResolveGroupings(int32_t kind, const MediaTagInfo* info);
  MediaTagInfo* ReadTags(const std::u16string& realPath);
  // A song's values through the host's callbacks (wide texts).
  MediaTagInfo* ReadProviderInfo(const std::u16string& realPath);
  void FreeTags(MediaTagInfo* info);
  int32_t ReadPhotoDetails(const Pending& row);
  // The photo's position in 1/3600 degree and its area text through the
  // Exif metadata component; false without both coordinates.
  bool ReadPhotoPosition(SysFile* file, int32_t* longitude, int32_t* latitude, std::string* area);
  int32_t ReadMusicDetails(const Pending& row);
  void DropUnusedMusicGroupings();

  // A parameter of a statement run again: an integer, a text, or NULL.
  struct Arg {
    Arg(int32_t v) : value(v) {}  // NOLINT: a value list reads as the row
    Arg(int64_t v) : value(v) {}  // NOLINT
    Arg(const WCHAR* v) : text(v), isText(v != nullptr), isNull(v == nullptr) {}  // NOLINT
    int64_t value = 0;
    const WCHAR* text = nullptr;
    bool isText = false, isNull = false;
  };
  // The statements of the per-file path, prepared at their first use in a
  // step and bound for each file.
  enum CachedStatement : int32_t {
    kRangeWithin,
    kRangeAdd,
    kRangeExact,
    kPhotoDetail,
    kPlaceCells,
    kPlaceRelations,
    kPhotoInsert,
    kMusicInsert,
    kCachedStatements
  };
  // Runs the cached statement `slot` (prepared from `text` at its first use
  // in a step) with `args` bound in order, inside the scan's batch: 0 done,
  // 100 a row (its first column in *column), 1 failed, or the preparation's
  // code. The statement is reset at once.
  int32_t Run(CachedStatement slot, const WCHAR* text, std::initializer_list<Arg> args,
              int32_t* column = nullptr);

  sqlite3_stmt* m_statements[kCachedStatements] = {};
  // Photos stored by the walk, by storage and stored name: the path the
  // walk met, for the detail pass.
  static std::u16string WalkedKey(int32_t storage, const std::u16string& stored) {
    return std::u16string(1, static_cast<char16_t>(storage)) + stored;
  }
  std::unordered_map<std::u16string, std::u16string> m_walkedPaths;
  // The place layer, made at a scan's first positioned photo.
  void* m_placeLayer = nullptr;

  void* m_tagReader = nullptr;
  // The Exif metadata component, when the host registered it: photo
  // positions come from it.
  void* m_exifMeta = nullptr;
  std::vector<CacheItem> m_caches[6];
  std::vector<Pending> m_pending;
  bool m_reloadPending = false;
};

// A tag text as UTF-16 (8-bit texts through the OEM code page), cut to
// `limit` characters.
std::u16string TagTextToWide(const TagText& text, int32_t limit);
// The values of the host's four tag callbacks for a path as a tag record
// (UTF-16 texts; audiobook texts are 8-bit, one byte a character); null
// unless all four are set and the file opens. Freed with MediaTagInfoFree.
MediaTagInfo* ReadTagsByCallbacks(MediaLibState* lib, const std::u16string& path, bool narrowTexts);

// Reports of the scan: the core's event sink with call code 3.
typedef int32_t (*MediaScanSink)(void* user, const MediaLibProgress* progress);
// The sink that hands a report to the core given as the user value.
int32_t MediaScanCoreSink(void* core, const MediaLibProgress* progress);

class CMediaScanTask : public CMediaLibTask {
 public:
  CMediaScanTask() = default;
  ~CMediaScanTask() override { End(); }
  CMediaScanTask(const CMediaScanTask&) = delete;
  CMediaScanTask& operator=(const CMediaScanTask&) = delete;

  int32_t Attach(MediaLibState* lib, MediaScanSink sink, void* user);
  int32_t End();
  // 0 to stay busy, 8 when the scan has finished.
  int32_t Step() override;
  // The pass starts again: a folder half listed is listed again (its
  // listing may predate the change, and finishing it would mark the folder
  // done over the change's own mark), and a pass past its folders would end
  // without walking the folders the change queued.
  void Interrupt() override;
  int32_t state() const { return m_state; }

 private:
  int32_t Report(int32_t source, int32_t type, int32_t state);
  // The step's work, inside the scan's batch.
  int32_t Walk();
  // Commits the batch; a batch not wholly stored ends the pass.
  int32_t EndBatch(int32_t rc);
  bool BatchLost() const { return m_lib->rollbacks != m_batchRollbacks; }
  void StoreFileStep(int32_t kind, const std::u16string& path, const SysFileInfo& info);

  MediaLibState* m_lib = nullptr;
  CMediaScanner* m_scanner = nullptr;
  MediaScanSink m_sink = nullptr;
  void* m_user = nullptr;
  int32_t m_state = 0;
  int32_t m_progress = 0;
  int32_t m_typeMask = 0;
  bool m_detailDone = false;
  int32_t m_publish[3] = {};  // photos; music and audiobooks; videos
  int32_t m_folderId = 0;
  int32_t m_storage = 0;
  std::u16string m_path;
  SysFind* m_find = nullptr;
  bool m_batchOpen = false;
  uint32_t m_batchStart = 0;
  uint32_t m_batchRollbacks = 0;
};
