/*
 * Reads a pack of named bitmaps: a four-byte count, a table of fixed-size entries, then pixels
 * found by their offset from the start of the pack. Open maps a file and OpenMemory takes the
 * caller's buffer; both pass the view to Decode, which fills the map that Find searches. Pixels
 * are not copied, so the view must outlive every use of a bitmap. Instance opens the program's own
 * pack on first use unless UseInstance has set one, and the writer produces the same format.
 */
#include "shell/shellimagepack.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/process.h"

namespace {

constexpr size_t kCountBytes = 4;

bool DrawnDepth(uint8_t bpp) { return bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

}  // namespace

// Names differing only in case are equal here, so they share one map key; a name that is the
// beginning of another sorts first. The unsigned char casts matter because tolower is undefined
// for negative values other than EOF.
bool ShellImagePack::NoCase::operator()(const std::string& a, const std::string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

ShellImagePack::~ShellImagePack() {
  // Only a mapping made by Open is released; a buffer given to OpenMemory stays the caller's.
  if (mapped_) ::munmap(const_cast<uint8_t*>(view_), size_);
}

namespace {
ShellImagePack* g_pack = nullptr;
}  // namespace

// Replaces the pointer without deleting the earlier pack. After a null, the next Instance call
// tries the program's pack again.
void ShellImagePack::UseInstance(ShellImagePack* pack) { g_pack = pack; }

ShellImagePack* ShellImagePack::Instance() {
  ShellImagePack*& pack = g_pack;
  if (pack) return pack;
  WCHAR program[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
  // A result of MAX_PATH means the path was cut short. A failure here or in Open leaves g_pack
  // null, so a later call tries again.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  auto* loaded = new ShellImagePack;
  if (!loaded->Open(PackPathFor(std::u16string(program, n)).c_str())) {
    delete loaded;
    return nullptr;
  }
  pack = loaded;
  return pack;
}

std::u16string ShellImagePack::PackPathFor(const std::u16string& program) {
  // Takes the last match, so a folder name containing .exe is left alone: app.exe becomes app.pgf.
  // A path without a match comes back unchanged.
  const size_t at = program.rfind(u".exe");
  if (at == std::u16string::npos) return program;
  std::u16string path = program;
  path.replace(at, 4, u".pgf");
  return path;
}

bool ShellImagePack::Open(const char16_t* path) {
  // An object takes one view in its life; a second Open or OpenMemory is refused.
  if (!path || view_) return false;
  std::string host;
  if (!ce::resolve_device_path(path, host)) return false;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return false;
  }
  void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);  // the mapping keeps the file
  if (view == MAP_FAILED) return false;
  view_ = static_cast<const uint8_t*>(view);
  size_ = static_cast<size_t>(st.st_size);
  mapped_ = true;
  return Decode();
}

bool ShellImagePack::OpenMemory(const uint8_t* data, size_t size) {
  if (!data || view_) return false;
  view_ = data;
  size_ = size;
  return Decode();
}

bool ShellImagePack::Decode() {
  if (size_ < kCountBytes) return false;
  const uint32_t count = ce::get_le32(view_);
  // Entries past the end of the file are not there: the count is capped by
  // what the file can hold, never trusted to size anything.
  const size_t fits = (size_ - kCountBytes) / kShellPackEntry;
  const size_t entries = count < fits ? count : fits;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = view_ + kCountBytes + kShellPackEntry * i;
    const void* zero = std::memchr(e, 0, kShellPackNameBytes);
    if (!zero) continue;  // a name without its end
    std::string name(reinterpret_cast<const char*>(e), static_cast<const uint8_t*>(zero) - e);
    PegBitmap b{};
    // The four numbers follow the name as offset, depth, height and width, height before width;
    // Bytes writes them in the same order.
    const uint32_t offset = ce::get_le32(e + 64);
    b.bpp = static_cast<BYTE>(ce::get_le32(e + 68) & 0xFF);
    b.height = static_cast<WORD>(ce::get_le32(e + 72) & 0xFFFF);
    b.width = static_cast<WORD>(ce::get_le32(e + 76) & 0xFFFF);
    // The offset is tested first so that the subtraction cannot wrap. In a pack of 1000 bytes,
    // offset 990 leaves 10, and an image needing 64 is skipped while the other entries still load.
    if (!DrawnDepth(b.bpp) || offset > size_ || size_ - offset < PegBitmapDataSize(b)) continue;
    b.data = view_ + offset;
    // Only the full-screen background is drawn without its colour key.
    if (name != "bknd2.bmp") {
      b.flags = kPegBitmapColourKey;
      b.transparent = kShellPackColourKey;
    }
    images_.emplace(std::move(name), b);  // of two with one name the first stays
  }
  // Success means that the count could be read; skipped entries do not change it.
  return true;
}

// The pointer refers to the map's own entry and is valid as long as the pack exists.
const PegBitmap* ShellImagePack::Find(const char* name) const {
  if (!name) return nullptr;
  auto it = images_.find(name);
  return it == images_.end() ? nullptr : &it->second;
}

void ShellImagePackWriter::Add(const std::string& name, uint8_t bpp, uint16_t width,
                               uint16_t height, std::vector<uint8_t> pixels) {
  entries_.push_back({name, bpp, width, height, std::move(pixels)});
}

std::vector<uint8_t> ShellImagePackWriter::Bytes() const {
  std::vector<uint8_t> out(kCountBytes + kShellPackEntry * entries_.size(), 0);
  ce::put_le32(out.data(), static_cast<uint32_t>(entries_.size()));
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    uint8_t* slot = out.data() + kCountBytes + kShellPackEntry * i;
    // The copy stops one byte short of the name field, so the zero fill always leaves the
    // terminator that Decode looks for.
    std::memcpy(slot, e.name.data(), std::min(e.name.size(), kShellPackNameBytes - 1));
    // Pixels go behind the whole table, so the first image's offset is kCountBytes +
    // kShellPackEntry * entries_.size().
    const size_t at = out.size();
    out.insert(out.end(), e.pixels.begin(), e.pixels.end());
    slot = out.data() + kCountBytes + kShellPackEntry * i;  // the insert may move it
    ce::put_le32(slot + 64, static_cast<uint32_t>(at));
    ce::put_le32(slot + 68, e.bpp);
    ce::put_le32(slot + 72, e.height);
    ce::put_le32(slot + 76, e.width);
  }
  return out;
}
