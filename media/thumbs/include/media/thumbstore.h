// CTEThumbStorer: the thumbnail engine's ".tn" files. A file holds the
// thumbnail's JPEG stream without its first two bytes (FF D8) and a
// 16-byte trailer {picture's last-write time in Unix seconds, source
// width, source height, 0}, little-endian. By default it lies in
// "<picture folder>\_cache\<w*98><h*98>\<name>.tn"; a client's folder
// redirect moves the "_cache" folders of a picture tree under a root of
// its own. A file is fresh only while its trailer's time equals the
// picture's; any other file there is deleted when it is first read.
//
// Two passes tidy up once the visible thumbnails are done, a step per
// timer tick: the orphan pass deletes the ".tn" files of written folders
// that no listed picture claims; the mirror pass removes the mirrored
// "_cache" trees of picture folders that no longer exist (only ".tn"
// files and emptied folders below the redirect root are ever removed).
//
// Paths are UTF-16 in 256-character buffers; written folders and found
// files are kept in 128-character items, and longer ones are skipped.
#pragma once

#include <cstdint>

#include "media/sysfile.h"
#include "media/thumbcache.h"

typedef int32_t (*TECountFn)(int32_t* count, void* user);
typedef int32_t (*TEPathFn)(int32_t index, WCHAR* path, void* user);  // 256 characters

// The client's callbacks, as the engine's configuration gives them.
struct TEClientCallbacks {
  TECountFn count;
  void* reserved;
  TEPathFn path;
  void* user;
};

constexpr int32_t kThumbPathChars = 256;
constexpr int32_t kThumbItemChars = 128;
constexpr int32_t kThumbTrailerBytes = 16;
constexpr int32_t kThumbReadFailed = 4102;
constexpr int32_t kThumbWriteFailed = 4103;
constexpr int32_t kThumbNoFile = 4104;

// Cuts the text after its last separator ('\' or '/'; a doubled one counts
// once) and answers the separator's index; -1 (text emptied) without one.
int32_t PathCutToFolder(WCHAR* path);
// The text after the last separator, or the whole text.
const WCHAR* PathFileName(const WCHAR* path);
// 1 when the file exists and its last-write time in Unix seconds is `time`.
int32_t FileWriteTimeEquals(uint32_t time, const WCHAR* path);
// The size folder's name: width*98 and height*98 in decimal, no separator.
void ThumbSizeFolderName(int32_t width, int32_t height, WCHAR* out, int32_t capacity);

class CTEThumbStorer {
 public:
  CTEThumbStorer() = default;
  virtual ~CTEThumbStorer();
  CTEThumbStorer(const CTEThumbStorer&) = delete;
  CTEThumbStorer& operator=(const CTEThumbStorer&) = delete;

  // 2 for null callbacks.
  int32_t Init(const TEClientCallbacks* callbacks, int32_t width, int32_t height);
  // The large thumbnail size a small-thumbnail engine reads from (0: none).
  void SetLargeSize(int32_t width, int32_t height) { largeWidth_ = width, largeHeight_ = height; }
  // Keeps the pointer; 4104 (time 0) when the file is not found.
  int32_t SetSource(const WCHAR* path);
  uint32_t SourceTime() const { return sourceTime_; }
  // A stream over the read buffer (marker restored, trailer included) at 0
  // with the source size from the trailer; null without a fresh file.
  SysFile* OpenThumb(int32_t* width, int32_t* height);
  SysFile* OpenLargeThumb(int32_t* width, int32_t* height);
  void FreeReadBuffer();
  // Creates the thumbnail folder, leaves the file's path in ThumbPath(); 1
  // when a file whose own write time equals the picture's stands there.
  int32_t PrepareThumbWrite();
  // 0; 4104 not created; 4103 short (the file deleted). Stream back at 0.
  int32_t WriteThumbFile(SysFile* stream);
  // 0; 2 for a null or too long folder; 4 out of memory.
  int32_t AddFolderRedirect(const WCHAR* source, const WCHAR* root);
  // One step each: 1 when the pass is finished, else 0.
  int32_t StepOrphanPass();
  int32_t StepMirrorPass();

  const WCHAR* ThumbPath() const { return path_; }
  int32_t OrphanState() const { return orphanState_; }
  int32_t MirrorState() const { return mirrorState_; }
  int32_t FolderRecordCount() const { return records_.Count(); }
  int32_t WrittenFolderCount() const { return written_.Count(); }

 private:
  struct FolderRecord;
  struct MirrorRecord;
  FolderRecord* Record(int32_t i) const { return static_cast<FolderRecord*>(records_.At(i)); }
  MirrorRecord* Mirror(int32_t i) const { return static_cast<MirrorRecord*>(mirrors_.At(i)); }
  // folder (ending in a separator) becomes the lookup's result.
  bool FindFolderRecord(WCHAR* folder, bool create, bool* direct);
  bool AppendThumbFolder(WCHAR* folder, bool create, int32_t width, int32_t height) const;
  // The thumbnail file of a picture as a read finds it; with addRecord the
  // folder's lookup record is cached. False when it does not fit.
  bool ThumbFileOf(const WCHAR* picture, bool addRecord, WCHAR* out);
  SysFile* ReadThumbStream(const WCHAR* file, int32_t* width, int32_t* height, bool keepBuffer);
  void CollectThumbFiles(const WCHAR* folder);
  void CollectMirrorFolders(const WCHAR* folder, int32_t record);
  void CheckMirrorRecord(const MirrorRecord* m);
  bool IsRecordThumbFolder(const WCHAR* folder) const;
  static void CreateFolders(const WCHAR* path);
  static void DeleteThumbTree(const WCHAR* folder);
  static void FreeItems(CTEPtrArray* list);

  const TEClientCallbacks* callbacks_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  int32_t largeWidth_ = 0, largeHeight_ = 0;
  const WCHAR* source_ = nullptr;
  uint32_t sourceTime_ = 0;
  WCHAR path_[kThumbPathChars] = {};
  uint8_t* readBuffer_ = nullptr;
  CTEPtrArray records_, written_, found_, mirrors_;
  bool redirectsChanged_ = false;
  int32_t orphanState_ = 0, orphanFolder_ = 0, orphanItem_ = 0, orphanCount_ = 0;
  int32_t mirrorState_ = 0, mirrorNext_ = 0;
};
