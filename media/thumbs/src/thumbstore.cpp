// The ".tn" file store of the thumbnail engine.
#include "media/thumbstore.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"

// Maps a picture folder to its thumbnail place, both ending in a separator. For kind 1, thumbs is
// a root to which subfolders are added; for kind 0 it is the finished folder, size name included.
struct CTEThumbStorer::FolderRecord {
  WCHAR source[kThumbPathChars];
  WCHAR thumbs[kThumbPathChars];
  int32_t kind;  // 1 a client's redirect, 0 a cached lookup
};

// One "_cache" folder found below a redirect root: mirrored is the folder that holds it, and
// record is an index into records_, not a pointer.
struct CTEThumbStorer::MirrorRecord {
  WCHAR source[kThumbPathChars];
  WCHAR mirrored[kThumbPathChars];
  WCHAR cache[kThumbPathChars];
  int32_t record;
};

namespace {

using Text = std::u16string;

bool IsSep(WCHAR c) { return c == u'\\' || c == u'/'; }

int32_t Len(const WCHAR* s) {
  int32_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Only A to Z are folded; other letters must match exactly.
WCHAR Fold(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; }

// The two kinds of slash count as equal, so paths from different callers can be compared as they
// come.
bool EqualsI(const WCHAR* a, const WCHAR* b) {
  for (; *a && *b; ++a, ++b)
    if (Fold(*a) != Fold(*b) && !(IsSep(*a) && IsSep(*b))) return false;
  return *a == *b;
}

// Copies when the text and its terminator fit.
bool Put(WCHAR* out, int32_t capacity, const Text& s) {
  // On failure out is left untouched, so a caller that goes on to use it must clear it.
  if (static_cast<int32_t>(s.size()) >= capacity) return false;
  std::memcpy(out, s.data(), s.size() * sizeof(WCHAR));
  out[s.size()] = 0;
  return true;
}

Text WithSep(const WCHAR* s) {
  Text t(s);
  if (t.empty() || !IsSep(t.back())) t += u'\\';
  return t;
}

// Joins both sizes, each times 98, with nothing between: 2 by 3 gives "196294". Stored thumbnails
// are found by this name, so a change would orphan them.
Text SizeName(int32_t w, int32_t h) {
  char b[32];
  std::snprintf(b, sizeof(b), "%d%d", w * 98, h * 98);
  return Text(b, b + std::strlen(b));
}

bool StartsWithCacheI(const Text& name) {
  static const char16_t k[] = u"_cache";
  if (name.size() < 6) return false;
  for (int i = 0; i < 6; ++i)
    if (Fold(name[i]) != k[i]) return false;
  return true;
}

// Entries of a folder: name, folder flag, attribute class.
struct Entry {
  Text name;
  bool folder;
  int32_t attributes;
};

// Reads the whole folder and closes the search before returning, so callers may delete entries
// while they loop. A folder that cannot be opened gives an empty list.
std::vector<Entry> List(const Text& folder) {
  std::vector<Entry> v;
  SysFind* f = SysFindFirst(WithSep(folder.c_str()).c_str(), kSysFindAll);
  if (!f) return v;
  WCHAR buffer[kThumbPathChars * 2];
  SysFileInfo info{};
  while (SysFindNext(f, buffer, &info, kThumbPathChars * 2)) {
    const WCHAR* name = PathFileName(buffer);
    if (name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]))) continue;
    v.push_back({Text(name), (info.attributeClass & 8) != 0 && info.attributeClass != 16,
                 info.attributeClass});
  }
  SysFindClose(f);
  return v;
}

// Returns null when the text does not fit or memory runs out. The block comes from the null pool,
// which is where FreeItems returns it.
void* NewItem(const Text& s, int32_t chars) {
  if (static_cast<int32_t>(s.size()) >= chars) return nullptr;
  auto* item = static_cast<WCHAR*>(SysMemAlloc(nullptr, chars * sizeof(WCHAR)));
  if (item) Put(item, chars, s);
  return item;
}

}  // namespace

// Cuts in place after the last separator and returns its index: "C:\Pics\a.jpg" becomes "C:\Pics\"
// and gives 7. Without a separator the path is emptied and the result is -1.
int32_t PathCutToFolder(WCHAR* path) {
  int32_t i = Len(path) - 1;
  while (i >= 0 && !IsSep(path[i])) --i;
  if (i < 0) {
    if (path) path[0] = 0;
    return -1;
  }
  // For a doubled separator before the file name, only the first is kept.
  if (i > 0 && IsSep(path[i - 1])) --i;
  path[i + 1] = 0;
  return i;
}

// Returns a pointer into path, which is an empty string if the path ends in a separator.
const WCHAR* PathFileName(const WCHAR* path) {
  const WCHAR* name = path;
  for (const WCHAR* p = path; p && *p; ++p)
    if (IsSep(*p)) name = p + 1;
  return name;
}

int32_t FileWriteTimeEquals(uint32_t time, const WCHAR* path) {
  SysFileInfo info{};
  if (!SysFileExists(path) || !SysGetFileInfo(&info, path)) return 0;
  return info.lastWrite == time ? 1 : 0;
}

void ThumbSizeFolderName(int32_t width, int32_t height, WCHAR* out, int32_t capacity) {
  if (!Put(out, capacity, SizeName(width, height)) && capacity > 0) out[0] = 0;
}

#if TREK_NAV_IMAGE_BUILD
// Sets only the last-write time of an existing file; it opens the file itself, so the writer must
// have closed it first.
static bool SetThumbFileTime(const WCHAR* path, uint32_t seconds) {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // 1970-01-01 in 100 ns steps since 1601, plus the seconds.
  const uint64_t t = 116444736000000000ull + uint64_t{seconds} * 10000000ull;
  const FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  const BOOL ok = SetFileTime(f, nullptr, nullptr, &ft);
  CloseHandle(f);
  return ok != FALSE;
}
#endif

// ---- CTEThumbStorer ------------------------------------------------------------

CTEThumbStorer::~CTEThumbStorer() {
  FreeItems(&records_);
  FreeItems(&written_);
  FreeItems(&found_);
  FreeItems(&mirrors_);
  FreeReadBuffer();
}

// Frees the items and then empties the list; the items must have come from the null pool.
void CTEThumbStorer::FreeItems(CTEPtrArray* list) {
  for (int32_t i = 0; i < list->Count(); ++i) SysMemFree(nullptr, list->At(i));
  list->Clear();
}

int32_t CTEThumbStorer::Init(const TEClientCallbacks* callbacks, int32_t width, int32_t height) {
  if (!callbacks) return 2;
  callbacks_ = callbacks;
  records_.Reserve(3);
  written_.Reserve(3);
  found_.Reserve(20);
  width_ = width, height_ = height;
  return 0;
}

int32_t CTEThumbStorer::SetSource(const WCHAR* path) {
  // Only the pointer is kept, so the caller's text must stay valid while this source is in use. It
  // is set even when the file cannot be found.
  source_ = path;
  sourceTime_ = 0;
  SysFileInfo info{};
  if (!path || !SysGetFileInfo(&info, path)) return kThumbNoFile;
  sourceTime_ = info.lastWrite;
  return 0;
}

void CTEThumbStorer::FreeReadBuffer() {
  if (readBuffer_) SysMemFree(nullptr, readBuffer_);
  readBuffer_ = nullptr;
}

bool CTEThumbStorer::FindFolderRecord(WCHAR* folder, bool create, bool* direct) {
  *direct = false;
  if (records_.Count() == 0) return false;
  Text copy(folder);
  const Text whole(folder);
  for (bool own = true;; own = false) {
    for (int32_t i = 0; i < records_.Count(); ++i) {
      const FolderRecord* r = Record(i);
      if (!EqualsI(copy.c_str(), r->source)) continue;
      if (r->kind == 0) {
        // A cached lookup answers for its own folder only: met at an
        // ancestor it would send a subfolder's thumbnails to the ancestor's.
        if (!own) continue;
        *direct = true;
        return Put(folder, kThumbPathChars, Text(r->thumbs));
      }
      const Text rest = whole.substr(copy.size());
      Text result(r->thumbs);
      if (create) {
        // Creates the subfolders one level at a time, parents first, each as soon as its separator
        // has been added.
        for (size_t at = 0; at < rest.size(); ++at) {
          result += rest[at];
          if (IsSep(rest[at])) SysCreateDirectory(result.c_str());
        }
      } else {
        result += rest;
      }
      return Put(folder, kThumbPathChars, result);
    }
    if (copy.size() < 2) return false;
    // Starts at size - 2 to step over the closing separator; otherwise the cut would give the same
    // folder again. "C:\Pics\2020\" becomes "C:\Pics\".
    int32_t j = static_cast<int32_t>(copy.size()) - 2;
    while (j >= 0 && !IsSep(copy[j])) --j;
    if (j <= 0) return false;  // the bare root is not compared
    copy.resize(j + 1);
  }
}

// folder must end in a separator: "C:\Pics\" at 2 by 3 becomes "C:\Pics\_cache\196294\".
bool CTEThumbStorer::AppendThumbFolder(WCHAR* folder, bool create, int32_t width,
                                       int32_t height) const {
  Text t(folder);
  t += u"_cache\\";
  if (create) SysCreateDirectory(t.c_str());
  t += SizeName(width, height) + u"\\";
  if (create) SysCreateDirectory(t.c_str());
  return Put(folder, kThumbPathChars, t);
}

// Works out the thumbnail path without touching the disk. addRecord stores the answer for the
// folder, so later pictures there match on the first round; the orphan pass turns it off so as not
// to fill records_.
bool CTEThumbStorer::ThumbFileOf(const WCHAR* picture, bool addRecord, WCHAR* out) {
  WCHAR folder[kThumbPathChars];
  if (!picture || !Put(folder, kThumbPathChars, Text(picture)) || PathCutToFolder(folder) < 0)
    return false;
  // Saved now because FindFolderRecord overwrites folder, and the record needs the picture folder
  // as its source.
  const Text source(folder);
  bool direct = false;
  const bool found = FindFolderRecord(folder, false, &direct);
  if (!direct && !AppendThumbFolder(folder, false, width_, height_)) return false;
  if (!found && addRecord) {
    auto* r = static_cast<FolderRecord*>(SysMemAlloc(nullptr, sizeof(FolderRecord)));
    if (r) {
      r->kind = 0;
      if (Put(r->source, kThumbPathChars, source) && Put(r->thumbs, kThumbPathChars, folder) &&
          records_.Append(r) >= 0) {
        // The list owns the record from here; clearing r keeps the line below from freeing it.
        r = nullptr;
      }
      if (r) SysMemFree(nullptr, r);
    }
  }
  // The picture's extension stays in the name, so a.jpg and a.png get a.jpg.tn and a.png.tn.
  return Put(out, kThumbPathChars, Text(folder) + PathFileName(picture) + u".tn");
}

#if TREK_NAV_IMAGE_BUILD
// The navigation build's files carry the picture's time as their own
// last-write time and no trailer: a file is fresh while that time is the
// picture's, and is then read as it lies. It gives no source size.
SysFile* CTEThumbStorer::ReadThumbStream(const WCHAR* file, int32_t* width, int32_t* height,
                                         bool keepBuffer) {
  (void)width, (void)height, (void)keepBuffer;
  if (!FileWriteTimeEquals(sourceTime_, file)) {
    SysFileDelete(file);
    return nullptr;
  }
  if (SysGetFileSizeByName(file) <= 9) return nullptr;  // as if it were missing
  return SysFileOpen(file, 1);
}
#else
SysFile* CTEThumbStorer::ReadThumbStream(const WCHAR* file, int32_t* width, int32_t* height,
                                         bool keepBuffer) {
  SysFile* stream = nullptr;
  bool fresh = false;
  SysFile* in = SysFileOpen(file, 1);
  // Nothing to read or delete where no thumbnail file stands.
  if (!in && !SysFileExists(file)) return nullptr;
  if (in) {
    const int64_t size = SysFileGetSize(in);
    uint8_t* buffer = nullptr;
    // The file must hold the trailer and at least two more bytes, and the upper limit keeps size +
    // 2 within an int32_t.
    if (size >= kThumbTrailerBytes + 2 && size < 0x7FFFFFF0)
      buffer = static_cast<uint8_t*>(SysMemAlloc(nullptr, static_cast<size_t>(size) + 2));
    if (buffer) {
      // There is one read buffer for the storer. A new read frees the one behind the previous
      // stream, so finish with that stream first.
      FreeReadBuffer();
      readBuffer_ = buffer;
      // Puts back the two JPEG start bytes that WriteThumbFile leaves out of the file.
      buffer[0] = 0xFF, buffer[1] = 0xD8;
      const int32_t n = static_cast<int32_t>(size);
      // A whole JPEG file under a thumbnail's name is not one of ours.
      if (SysFileRead(in, buffer + 2, n) == n && !(buffer[2] == 0xFF && buffer[3] == 0xD8))
        stream = SysMemFileOpen(buffer, n + 2);
    }
    SysFileClose(in);
  }
  if (stream) {
    uint8_t t[12];
    // The trailer is three little-endian words: the picture's write time, then its width and
    // height. The sizes are passed on only if the time matches the current source.
    if (SysFileSeek(stream, 1, -kThumbTrailerBytes) == 0 && SysFileRead(stream, t, 12) == 12) {
      const auto word = [&](int i) { return ce::get_le32(t + 4 * i); };
      if (word(0) == sourceTime_) {
        if (width) *width = static_cast<int32_t>(word(1));
        if (height) *height = static_cast<int32_t>(word(2));
        fresh = SysFileSeek(stream, 0, 0) == 0;
      }
    }
  }
  if (fresh) return stream;
  if (stream) SysFileClose(stream);
  if (!keepBuffer) FreeReadBuffer();
  // A stale or malformed file is removed here, so the next lookup finds nothing and does not read
  // it again.
  SysFileDelete(file);
  return nullptr;
}
#endif

// The caller closes the returned stream. path_ is shared with the write methods, so do not call
// this between PrepareThumbWrite and WriteThumbFile.
SysFile* CTEThumbStorer::OpenThumb(int32_t* width, int32_t* height) {
  if (!ThumbFileOf(source_, true, path_)) return nullptr;
#if TREK_NAV_IMAGE_BUILD
  if (!SysFileExists(path_)) return nullptr;
#endif
  // (the other build's read opens the file first and tells a missing one)
  return ReadThumbStream(path_, width, height, false);
}

// Looks only in the "_cache" folder beside the picture; redirects are not consulted. A large width
// or height of 0 turns it off.
SysFile* CTEThumbStorer::OpenLargeThumb(int32_t* width, int32_t* height) {
  if (largeWidth_ == 0 || largeHeight_ == 0 || !source_) return nullptr;
  WCHAR folder[kThumbPathChars];
  if (!Put(folder, kThumbPathChars, Text(source_)) || PathCutToFolder(folder) < 0 ||
      !AppendThumbFolder(folder, false, largeWidth_, largeHeight_) ||
      !Put(path_, kThumbPathChars, Text(folder) + PathFileName(source_) + u".tn") ||
      !SysFileExists(path_))
    return nullptr;
  return ReadThumbStream(path_, width, height, true);
}

// Creates each prefix that ends in a separator, so text after the last one is not made into a
// folder. Results are ignored, as the upper levels usually exist already.
void CTEThumbStorer::CreateFolders(const WCHAR* path) {
  Text t;
  for (const WCHAR* p = path; *p; ++p) {
    t += *p;
    if (IsSep(*p) && t.size() > 1) {
      SysCreateDirectory(t.c_str());
#if TREK_NAV_IMAGE_BUILD
      // The navigation build hides every "_cache" folder it makes.
      Text folder = t.substr(0, t.size() - 1);
      // The closing separator has been cut off, since PathFileName would otherwise return an empty
      // name.
      if (EqualsI(PathFileName(folder.c_str()), u"_cache"))
        SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
#endif
    }
  }
}

// Sets path_ for WriteThumbFile and must run before it. It returns 1 if a file with the source's
// time is already there; 0 means either that it must be written or that no path could be made, in
// which case path_ is empty.
int32_t CTEThumbStorer::PrepareThumbWrite() {
  path_[0] = 0;
  WCHAR folder[kThumbPathChars];
  if (!source_ || !Put(folder, kThumbPathChars, Text(source_)) || PathCutToFolder(folder) < 0)
    return 0;
  bool direct = false;
  FindFolderRecord(folder, true, &direct);
  if (!direct && !AppendThumbFolder(folder, true, width_, height_)) return 0;
  bool known = false;
  // written_ lists each folder once, and the orphan pass later scans just these folders.
  for (int32_t i = 0; i < written_.Count() && !known; ++i)
    known = EqualsI(static_cast<const WCHAR*>(written_.At(i)), folder);
  if (!known) {
    // A folder too long for an item is still written to, but never scanned.
    if (void* item = NewItem(Text(folder), kThumbItemChars))
      if (written_.Append(item) < 0) SysMemFree(nullptr, item);
    CreateFolders(folder);
  }
  if (!Put(path_, kThumbPathChars, Text(folder) + PathFileName(source_) + u".tn")) {
    path_[0] = 0;
    return 0;
  }
  return FileWriteTimeEquals(sourceTime_, path_);
}

// Writes stream to path_ and rewinds it for the caller, who still owns it. A partial file is
// deleted rather than left to be read later.
int32_t CTEThumbStorer::WriteThumbFile(SysFile* stream) {
  if (!stream || !path_[0]) return kThumbNoFile;
  SysFile* out = SysFileOpen(path_, 2);
  if (!out) {
    SysFileSeek(stream, 0, 0);
    return kThumbNoFile;
  }
  const int64_t size = SysFileGetSize(stream);
#if TREK_NAV_IMAGE_BUILD
  // The whole stream, so the file is a JPEG file as it stands.
  const int32_t want = size > 0 && size < 0x7FFFFFF0 ? static_cast<int32_t>(size) : 0;
  SysFileSeek(stream, 0, 0);
#else
  // Skips the two start bytes, so a stream of 5000 bytes gives a file of 4998. No trailer is added
  // here: the stream must already end with it.
  const int32_t want = size > 2 ? static_cast<int32_t>(size - 2) : 0;
  SysFileSeek(stream, 0, 2);
#endif
  const int32_t copied = want > 0 ? SysFileCopyData(stream, out, want) : 0;
  const bool closed = SysFileClose(out) != 0;
  SysFileSeek(stream, 0, 0);
  if (copied < want || want == 0 || !closed) {
    SysFileDelete(path_);
    return kThumbWriteFailed;
  }
#if TREK_NAV_IMAGE_BUILD
  // Done after closing, since writing would change the time again. Without the right time the file
  // would count as stale, so a failure removes it.
  if (!SetThumbFileTime(path_, sourceTime_)) {
    SysFileDelete(path_);
    return kThumbWriteFailed;
  }
#endif
  return 0;
}

int32_t CTEThumbStorer::AddFolderRedirect(const WCHAR* source, const WCHAR* root) {
  if (!source || !root || !source[0] || !root[0]) return 2;
  // The closing separator makes matches end at a folder name, so C:\Pic does not catch C:\Pics.
  const Text s = WithSep(source), r = WithSep(root);
  if (static_cast<int32_t>(s.size()) >= kThumbPathChars ||
      static_cast<int32_t>(r.size()) >= kThumbPathChars)
    return 2;
  // Allocated before the old redirect is touched, so running out of memory here leaves the old one
  // in force.
  auto* record = static_cast<FolderRecord*>(SysMemAlloc(nullptr, sizeof(FolderRecord)));
  if (!record) return 4;
  Put(record->source, kThumbPathChars, s);
  Put(record->thumbs, kThumbPathChars, r);
  record->kind = 1;
  for (int32_t i = 0; i < records_.Count(); ++i) {
    FolderRecord* old = Record(i);
    if (old->kind != 1 || !EqualsI(old->source, record->source)) continue;
    records_.Remove(i, 1);
    // If the new root is the same folder, CreateFolders below makes it again, so it must run after
    // this.
    SysRemoveDirectory(old->thumbs);  // only when empty
    SysMemFree(nullptr, old);
    break;
  }
  // Cached lookups may now be wrong: they are made again.
  for (int32_t i = records_.Count() - 1; i >= 0; --i)
    if (Record(i)->kind == 0) {
      SysMemFree(nullptr, Record(i));
      records_.Remove(i, 1);
    }
  if (records_.Append(record) < 0) {
    SysMemFree(nullptr, record);
    return 4;
  }
  CreateFolders(record->thumbs);
  redirectsChanged_ = true;
  return 0;
}

bool CTEThumbStorer::IsRecordThumbFolder(const WCHAR* folder) const {
  const Text f = WithSep(folder);
  for (int32_t i = 0; i < records_.Count(); ++i)
    if (EqualsI(f.c_str(), Record(i)->thumbs)) return true;
  return false;
}

// Gathers the ".tn" files below start into found_, level by level. They are only candidates;
// nothing is deleted here.
void CTEThumbStorer::CollectThumbFiles(const WCHAR* start) {
  std::vector<Text> queue{WithSep(start)};
  for (size_t q = 0; q < queue.size(); ++q) {
    // A copy, not a reference, because push_back below may move the queue's storage.
    const Text folder = queue[q];
    for (const Entry& e : List(folder)) {
      if (e.name.empty() || e.name[0] == u'.') continue;
      const Text full = folder + e.name;
      if (!e.folder) {
        const size_t dot = e.name.rfind(u'.');
        if (dot != Text::npos && e.name.compare(dot, Text::npos, u".tn") == 0)
          if (void* item = NewItem(full, kThumbItemChars))
            if (found_.Append(item) < 0) SysMemFree(nullptr, item);
        continue;
      }
      // Folders that belong to a record are left out, as their files are not this folder's own.
      if (IsRecordThumbFolder(full.c_str())) continue;
      if (StartsWithCacheI(e.name))
        queue.push_back(folder + u"_cache\\" + SizeName(width_, height_) + u"\\");
      else
        queue.push_back(full + u"\\");
    }
  }
}

// Does one small step per call and returns 1 once finished. The states collect the files, strike
// out those that still have a picture, delete the rest, and end.
int32_t CTEThumbStorer::StepOrphanPass() {
  switch (orphanState_) {
    case 0:
      if (orphanFolder_ >= written_.Count()) {
        orphanState_ = 3;
        return 0;
      }
      CollectThumbFiles(static_cast<const WCHAR*>(written_.At(orphanFolder_++)));
      if (orphanFolder_ >= written_.Count()) {
        orphanCount_ = 0;
        if (callbacks_->count(&orphanCount_, callbacks_->user) != 0) orphanCount_ = 0;
        orphanItem_ = 0;
        orphanState_ = found_.Count() > 0 ? 1 : 3;
      }
      return 0;
    case 1:
      // At most 20 pictures per call, to keep each step short: 45 pictures take three calls.
      for (int32_t n = 0; n < 20 && orphanItem_ < orphanCount_; ++n, ++orphanItem_) {
        WCHAR picture[kThumbPathChars] = {};
        WCHAR file[kThumbPathChars];
        if (callbacks_->path(orphanItem_, picture, callbacks_->user) != 0) continue;
        picture[kThumbPathChars - 1] = 0;
        if (!picture[0] || !ThumbFileOf(picture, false, file)) continue;
        for (int32_t i = 0; i < found_.Count(); ++i)
          if (EqualsI(static_cast<const WCHAR*>(found_.At(i)), file)) {
            // A file with a living picture leaves the list, so what remains after the last picture
            // has no owner.
            SysMemFree(nullptr, found_.At(i));
            found_.Remove(i, 1);
            break;
          }
      }
      // Deletion waits until every picture has been asked for, since any of them may still claim a
      // file.
      if (orphanItem_ >= orphanCount_) orphanState_ = 2;
      return 0;
    case 2:
      for (int32_t i = 0; i < found_.Count(); ++i)
        SysFileDelete(static_cast<const WCHAR*>(found_.At(i)));
      FreeItems(&found_);
      orphanState_ = 3;
      return 0;
    default: return 1;
  }
}

void CTEThumbStorer::CollectMirrorFolders(const WCHAR* start, int32_t record) {
  std::vector<Text> stack{WithSep(start)};
  while (!stack.empty()) {
    const Text folder = stack.back();
    stack.pop_back();
    for (const Entry& e : List(folder)) {
      if (!e.folder) continue;
      // "_cache" folders are recorded but not entered; all other folders are searched further.
      if (e.name != u"_cache") {
        stack.push_back(folder + e.name + u"\\");
        continue;
      }
      const Text cache = folder + u"_cache\\";
      // This length check also covers folder, which is shorter, so the Put calls for both cannot
      // fail.
      if (static_cast<int32_t>(cache.size()) >= kThumbPathChars) continue;
      // Redirect roots can lie inside one another and reach the same folder twice; the later
      // record replaces the earlier.
      for (int32_t i = mirrors_.Count() - 1; i >= 0; --i)
        if (EqualsI(Mirror(i)->cache, cache.c_str())) {
          SysMemFree(nullptr, Mirror(i));
          mirrors_.Remove(i, 1);
        }
      auto* m = static_cast<MirrorRecord*>(SysMemAlloc(nullptr, sizeof(MirrorRecord)));
      if (!m) continue;
      Put(m->source, kThumbPathChars, Text(Record(record)->source));
      Put(m->mirrored, kThumbPathChars, folder);
      Put(m->cache, kThumbPathChars, cache);
      m->record = record;
      if (mirrors_.Append(m) < 0) SysMemFree(nullptr, m);
    }
  }
}

// Removes thumbnails at all depths and the subfolders below folder; folder itself is left to the
// caller.
void CTEThumbStorer::DeleteThumbTree(const WCHAR* folder) {
  const Text f = WithSep(folder);
  for (const Entry& e : List(f)) {
    const Text full = f + e.name;
    if (e.folder) {
      DeleteThumbTree(full.c_str());
      SysRemoveDirectory(full.c_str());
    } else {
      const size_t dot = e.name.rfind(u'.');
      if (dot != Text::npos && EqualsI(e.name.c_str() + dot, u".tn")) SysFileDelete(full.c_str());
    }
  }
}

void CTEThumbStorer::CheckMirrorRecord(const MirrorRecord* m) {
  const FolderRecord* r = Record(m->record);
  if (!r) return;
  const Text root(r->thumbs), cache(m->cache);
  if (cache.size() < root.size()) return;
  Text rest = cache.substr(root.size());  // "...\_cache\"
  rest.resize(rest.size() - 7);           // without "_cache\"
  const Text source = Text(r->source) + rest;
  // A drive root always exists.
  const bool rootOnly = source.size() <= 1 || (source.size() <= 3 && source[1] == u':');
  if (rootOnly || SysIsDirectory(source.c_str())) return;
  // Only thumbnails go: a root that is also user data keeps its files.
  DeleteThumbTree(m->cache);
  SysRemoveDirectory(m->cache);
  // An empty rest means the "_cache" folder lies directly in the redirect root, which must stay.
  if (!rest.empty()) {
    Text mirrored(m->mirrored);
    SysRemoveDirectory(mirrored.c_str());
    mirrored.pop_back();
    const size_t cut = mirrored.find_last_of(u"\\/");
    if (cut != Text::npos && cut + 1 > root.size()) {
      mirrored.resize(cut + 1);
      SysRemoveDirectory(mirrored.c_str());
    }
  }
}

// Returns 1 when there is nothing left to do, 0 to be called again. The first call collects all
// mirror folders, and each later one checks a single folder.
int32_t CTEThumbStorer::StepMirrorPass() {
  if (!redirectsChanged_ || mirrorState_ >= 2) return 1;
  if (mirrorState_ == 0) {
    // Only redirect roots mirror picture trees; default folders are the
    // orphan pass's business.
    for (int32_t i = 0; i < records_.Count(); ++i)
      if (Record(i)->kind == 1) CollectMirrorFolders(Record(i)->thumbs, i);
    mirrorState_ = 1;
    mirrorNext_ = 0;
    return 0;
  }
  if (mirrors_.Count() == 0) {
    mirrorState_ = 2;
    return 1;
  }
  CheckMirrorRecord(Mirror(mirrorNext_++));
  if (mirrorNext_ >= mirrors_.Count()) {
    mirrorState_ = 2;
    FreeItems(&mirrors_);
  }
  return 0;
}
