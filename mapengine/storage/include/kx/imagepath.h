// In-image paths ("\\.\" + image path + '|' + member name), the
// reference-counted mount registry of map images, a reader of one member
// file and the reading of the two tagged blocks of an image's icon files.
// Mount and unmount run under the file system's lock, which also guards the
// mount counts; the path functions are pure text operations.
#pragma once

#include <cstdint>

#include "kx/imagehandler.h"
#include "kx/kxstring.h"

constexpr uint32_t kxImagePartSize = 264;   // image path, at most 263 characters
constexpr uint32_t kxMemberPartSize = 260;  // member path, at most 259 characters
constexpr uint32_t kxInImagePathSize = 4 + 263 + 1 + 259 + 1;

namespace ImagePath {
constexpr const char* kPrefix = "\\\\.\\";

bool HasPrefix(const char* path);

enum : int32_t { kPlain = 0, kInImage = 1, kNoSeparator = 2, kTooLong = 3 };
// Splits into the two parts (buffers optional, each with its size). Both are
// set to "" first. A part that does not fit its buffer gives kTooLong with
// both parts empty.
int32_t SplitEx(const char* path, char* image, uint32_t imageSize, char* member,
                uint32_t memberSize);
// True for an in-image path; buffers of kxImagePartSize / kxMemberPartSize.
bool Split(const char* path, char* image, char* member);
// Writes prefix, image path ('' for null), '|' and the member name. False
// without a member name (the output then ends at '|') and, with the output
// empty, when the result would not fit in `size` bytes.
bool Build(const char* image, const char* member, char* out, uint32_t size = kxInImagePathSize);
// Directory, '\' unless it ends in '\' or '|' (or is empty), then the name.
// False (output empty) when it does not fit.
bool Join(const char* directory, const char* name, char* out, uint32_t size = kxInImagePathSize);
}  // namespace ImagePath

// A record of the engine's image list.
struct kxImageListEntry {
  kxCString path;  // heap form
  kxCFileStream* stream = nullptr;
  bool ownsStream = false;
};

namespace ImageMount {
// Image id, or -1. Mounting a plugged image only counts it again. The
// out-pointer receives a new handler (null after a failure; untouched when
// the image was already plugged).
int32_t Mount(const char* imagePath, CVFSImageHandler** newHandler = nullptr,
              kxCFileStream* stream = nullptr, bool ownsStream = false);
// Mounts every record; false when any failed (the others stay mounted).
bool MountAll(const kxImageListEntry* list, int32_t count);
// Decrements; unplugs when the count goes from 1 to 0. Unknown ids ignored.
void Unmount(int32_t id);
void UnmountPath(const char* imagePath);
int32_t GetMountCount(int32_t id);
// Deletes the file system (and every plugged handler) and empties the counts.
void Shutdown();
}  // namespace ImageMount

class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile() { Close(); }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool OpenInImagePath(const char* member, const char* imagePath);
  bool OpenInImage(const char* member, int32_t imageId);
  void Close();
  int32_t Seek(int32_t offset, int32_t origin);
  int32_t Read(void* buffer, uint32_t count);
  static bool Exists(const char* member, const char* imagePath);
  // Icon files: "bmp4bit.ics" then "bmp2bit.ics" ("bbmp..." with the
  // alternative set); tag 0x7FFFFFF0 to A, 0x7FFFFFF1 to B.
  static bool ReadTaggedBlocks(const char* imagePath, bool alternative, void* bufferA,
                               uint32_t lengthA, void* bufferB, uint32_t lengthB);

  int32_t Handle() const { return m_handle; }

 private:
  int32_t m_handle = -1;
  bool m_mountedHere = false;
  int32_t m_imageId = -1;
};

class ImageFileReader {
 public:
  ImageFileReader() : m_file(new ImageFile()) {}
  virtual ~ImageFileReader() { delete m_file; }
  ImageFileReader(const ImageFileReader&) = delete;
  ImageFileReader& operator=(const ImageFileReader&) = delete;
  bool Open(const char* member, const char* imagePath) {
    return m_file->OpenInImagePath(member, imagePath);
  }
  void Close() { m_file->Close(); }
  int32_t Seek(int32_t offset, int32_t origin) { return m_file->Seek(offset, origin); }
  int32_t Read(void* buffer, uint32_t count) { return m_file->Read(buffer, count); }

 private:
  ImageFile* m_file;
};
