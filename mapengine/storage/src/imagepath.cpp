// In-image path texts, the mount registry and member readers.
#include "kx/imagepath.h"

#include <cstring>
#include "ce/bytes.h"

namespace {

// Mount references, indexed directly by image id. Mount, Unmount and GetMountCount hold the file
// system lock while they touch the table.
kxTArray<int32_t>& counts() {
  static kxTArray<int32_t> c;
  return c;
}

// Appends text with its terminator but moves `at` by the text alone, so the next call overwrites
// the terminator. With size 8 and at 4, "abc" just fits (4 + 3 + 1 = 8), while "abcd" fails and
// leaves out and at as they were.
bool put(char* out, uint32_t size, uint32_t& at, const char* text) {
  size_t n = std::strlen(text);
  if (at + n + 1 > size) return false;
  std::memcpy(out + at, text, n + 1);
  at += static_cast<uint32_t>(n);
  return true;
}

}  // namespace

bool ImagePath::HasPrefix(const char* path) { return path && std::strncmp(path, kPrefix, 4) == 0; }

// A path without the prefix goes whole into member and gives kPlain. A null image or member means
// that part is not wanted, and it cannot cause kTooLong. After kTooLong both parts are empty, so
// no caller sees half a result.
int32_t ImagePath::SplitEx(const char* path, char* image, uint32_t imageSize, char* member,
                           uint32_t memberSize) {
  if (image && imageSize) image[0] = 0;
  if (member && memberSize) member[0] = 0;
  if (!path) return kPlain;
  auto fits = [](const char* s, size_t n, char* out, uint32_t size) {
    if (!out) return true;
    if (n + 1 > size) return false;
    std::memcpy(out, s, n);
    out[n] = 0;
    return true;
  };
  if (!HasPrefix(path)) {
    if (!fits(path, std::strlen(path), member, memberSize)) {
      if (member && memberSize) member[0] = 0;
      return kTooLong;
    }
    return kPlain;
  }
  const char* rest = path + 4;
  // The first bar splits, so later ones stay in the member: after the prefix, "a.img|d|b" gives
  // image "a.img" and member "d|b".
  const char* bar = std::strchr(rest, '|');
  size_t imageLen = bar ? static_cast<size_t>(bar - rest) : std::strlen(rest);
  if (!fits(rest, imageLen, image, imageSize)) {
    if (image && imageSize) image[0] = 0;
    return kTooLong;
  }
  // At this point the image part is already filled in and the member is empty.
  if (!bar) return kNoSeparator;
  if (!fits(bar + 1, std::strlen(bar + 1), member, memberSize)) {
    if (image && imageSize) image[0] = 0;
    if (member && memberSize) member[0] = 0;
    return kTooLong;
  }
  return kInImage;
}

bool ImagePath::Split(const char* path, char* image, char* member) {
  return SplitEx(path, image, kxImagePartSize, member, kxMemberPartSize) == kInImage;
}

bool ImagePath::Build(const char* image, const char* member, char* out, uint32_t size) {
  if (!out || !size) return false;
  uint32_t at = 0;
  out[0] = 0;
  if (!put(out, size, at, kPrefix) || !put(out, size, at, image ? image : "") ||
      !put(out, size, at, "|")) {
    out[0] = 0;
    return false;
  }
  // With a null member the result is false, but out keeps the prefix, image and bar. A buffer that
  // is too small empties out instead.
  if (!member) return false;
  if (!put(out, size, at, member)) {
    out[0] = 0;
    return false;
  }
  return true;
}

// A backslash goes in when directory is not empty and does not already end in a backslash or a
// bar: "x" and "b" give "x\b", "x|" and "b" give "x|b". Neither input may point into out, which is
// emptied before they are read.
bool ImagePath::Join(const char* directory, const char* name, char* out, uint32_t size) {
  if (!out || !size) return false;
  out[0] = 0;
  uint32_t at = 0;
  const char* d = directory ? directory : "";
  if (!put(out, size, at, d)) return false;
  size_t n = std::strlen(d);
  if (n && d[n - 1] != '\\' && d[n - 1] != '|' && !put(out, size, at, "\\")) {
    out[0] = 0;
    return false;
  }
  if (!put(out, size, at, name ? name : "")) {
    out[0] = 0;
    return false;
  }
  return true;
}

// Looks the image up and plugs it if needed under one lock, so two callers cannot both find it
// absent. newHandler is set just when this call created the handler; for an image already plugged
// it stays null.
int32_t ImageMount::Mount(const char* imagePath, CVFSImageHandler** newHandler,
                          kxCFileStream* stream, bool ownsStream) {
  if (newHandler) *newHandler = nullptr;
  if (!imagePath || !*imagePath) return -1;
  CVFileSystem* fs = CVFileSystem::Instance();
  fs->Lock();
  int32_t id = fs->FindImage(imagePath);
  if (id < 0) {
    auto* h = new CVFSImageHandler(imagePath, stream, ownsStream);
    h->owned = true;
    id = fs->Plug(h);
    if (id < 0) {
      delete h;
      fs->Unlock();
      return -1;
    }
    if (newHandler) *newHandler = h;
  }
  kxTArray<int32_t>& c = counts();
  if (c.GetCount() <= id && !c.Resize(id + 1, 0)) {
    fs->Unlock();
    return id;
  }
  ++c[id];
  fs->Unlock();
  return id;
}

// A failed entry neither stops the loop nor undoes the others, so after false some images may
// still be mounted. A null list gives true.
bool ImageMount::MountAll(const kxImageListEntry* list, int32_t count) {
  bool ok = true;
  for (int32_t i = 0; list && i < count; ++i)
    if (Mount(list[i].path.c_str(), nullptr, list[i].stream, list[i].ownsStream) < 0) ok = false;
  return ok;
}

// The image is unplugged when its last reference goes. Ids out of range or already at zero are
// ignored, so a surplus call cannot drive the count negative.
void ImageMount::Unmount(int32_t id) {
  CVFileSystem* fs = CVFileSystem::Instance();
  fs->Lock();
  kxTArray<int32_t>& c = counts();
  if (id >= 0 && id < c.GetCount() && c[id] > 0) {
    if (--c[id] == 0) fs->Unplug(id);
  }
  fs->Unlock();
}

void ImageMount::UnmountPath(const char* imagePath) {
  CVFileSystem* fs = CVFileSystem::Instance();
  fs->Lock();
  int32_t id = fs->FindImage(imagePath);
  // Unmount takes the file system lock again while it is held here, so that lock must let one
  // thread enter it twice.
  if (id >= 0) Unmount(id);
  fs->Unlock();
}

int32_t ImageMount::GetMountCount(int32_t id) {
  CVFileSystem* fs = CVFileSystem::Instance();
  fs->Lock();
  kxTArray<int32_t>& c = counts();
  int32_t n = id >= 0 && id < c.GetCount() ? c[id] : 0;
  fs->Unlock();
  return n;
}

void ImageMount::Shutdown() {
  CVFileSystem::Destroy();
  counts().Clear();
}

// The mount is recorded before the member is opened. If the member is missing, the reference
// therefore stays with this object until Close or the next open drops it.
bool ImageFile::OpenInImagePath(const char* member, const char* imagePath) {
  Close();
  int32_t id = ImageMount::Mount(imagePath);
  if (id < 0) return false;
  m_imageId = id;
  m_mountedHere = true;
  m_handle = CVFileSystem::Instance()->OpenByName(member, id);
  return m_handle != -1;
}

// Borrows a mount: m_mountedHere stays false, so Close leaves the image alone and the caller must
// keep it mounted meanwhile.
bool ImageFile::OpenInImage(const char* member, int32_t imageId) {
  Close();
  m_handle = CVFileSystem::Instance()->OpenByName(member, imageId);
  return m_handle != -1;
}

// The handle goes before the mount, because Unmount may unplug the image the handle belongs to.
// Resetting both fields makes a second call do nothing.
void ImageFile::Close() {
  if (m_handle != -1) {
    CVFileSystem::Instance()->Close(m_handle);
    m_handle = -1;
  }
  if (m_mountedHere) {
    ImageMount::Unmount(m_imageId);
    m_mountedHere = false;
    m_imageId = -1;
  }
}

int32_t ImageFile::Seek(int32_t offset, int32_t origin) {
  return m_handle == -1 ? -1 : CVFileSystem::Instance()->Seek(m_handle, offset, origin);
}

int32_t ImageFile::Read(void* buffer, uint32_t count) {
  return m_handle == -1 ? -1 : CVFileSystem::Instance()->Read(m_handle, buffer, count);
}

bool ImageFile::Exists(const char* member, const char* imagePath) {
  CVFileSystem* fs = CVFileSystem::Instance();
  int32_t id = fs->FindImage(imagePath);
  // An image already plugged is asked directly; otherwise the mount below lasts just for this
  // question.
  if (id >= 0) return fs->Exists(member, id);
  id = ImageMount::Mount(imagePath);
  if (id < 0) return false;
  bool found = fs->Exists(member, id);
  ImageMount::Unmount(id);
  return found;
}

namespace {

// Follows one indirection: the 28-byte record at `header` holds the data offset in its bytes 8 to
// 11. Offsets and lengths above 0x7FFFFFFF are refused because Seek and Read work with signed
// 32-bit values.
bool readBlock(ImageFile& f, uint32_t header, void* buffer, uint32_t length) {
  if (header > 0x7FFFFFFFu ||
      f.Seek(static_cast<int32_t>(header), 0) != static_cast<int32_t>(header))
    return false;
  uint8_t h[28];
  if (f.Read(h, 28) != 28) return false;
  uint32_t data = ce::get_le32(h + 8);
  if (data > 0x7FFFFFFFu || f.Seek(static_cast<int32_t>(data), 0) != static_cast<int32_t>(data))
    return false;
  if (length > 0x7FFFFFFFu) return false;
  return f.Read(buffer, length) == static_cast<int32_t>(length);
}

bool readTagged(int32_t imageId, const char* member, void* a, uint32_t la, void* b, uint32_t lb) {
  ImageFile f;
  if (!f.OpenInImage(member, imageId)) return false;
  uint8_t w[8];
  if (f.Seek(32, 0) != 32 || f.Read(w, 4) != 4 || f.Seek(36, 0) != 36) return false;
  int32_t count = static_cast<int32_t>(ce::get_le32(w));
  // 64-bit, so that -1 can mean "not found" beside the full range of unsigned 32-bit offsets. The
  // table starts at byte 36 with 8 bytes an entry, which puts entry 2 at byte 52.
  int64_t offA = -1, offB = -1;
  for (int32_t i = 0; i < count && (offA < 0 || offB < 0); ++i) {
    if (f.Read(w, 8) != 8) break;
    uint32_t tag = ce::get_le32(w), off = ce::get_le32(w + 4);
    if (tag == 0x7FFFFFF0u) offA = off;
    if (tag == 0x7FFFFFF1u) offB = off;
  }
  if (offA < 0 || offB < 0) return false;
  return readBlock(f, static_cast<uint32_t>(offB), b, lb) &&
         readBlock(f, static_cast<uint32_t>(offA), a, la);
}

}  // namespace

// One mount spans both attempts. After false the buffers may hold data from a partly successful
// attempt, b being filled before a.
bool ImageFile::ReadTaggedBlocks(const char* imagePath, bool alternative, void* a, uint32_t la,
                                 void* b, uint32_t lb) {
  int32_t id = ImageMount::Mount(imagePath);
  if (id < 0) return false;
  const char* first = alternative ? "bbmp4bit.ics" : "bmp4bit.ics";
  const char* second = alternative ? "bbmp2bit.ics" : "bmp2bit.ics";
  bool ok = readTagged(id, first, a, la, b, lb) || readTagged(id, second, a, la, b, lb);
  ImageMount::Unmount(id);
  return ok;
}
