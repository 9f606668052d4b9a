// The map image archive's directory and entry streams.
#include "shell/maparchive.h"

#include <ce/bytes.h>
#include <ce/files.h>

#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kEntrySize = 24;

}  // namespace

bool ArchiveEntryStream::IsGood() { return Seek(0); }

bool ArchiveEntryStream::Seek(uint32_t position) {
  position_ = position;
  if (!valid_ || position > size_) return false;
  return std::fseek(file_, static_cast<int64_t>(offset_) + position, SEEK_SET) == 0;
}

uint32_t ArchiveEntryStream::Read(void* buffer, uint32_t count) {
  if (!file_) return 0;
  valid_ = std::fseek(file_, static_cast<int64_t>(offset_) + position_, SEEK_SET) == 0;
  if (!valid_ || position_ >= size_) return 0;
  if (count > size_ - position_) count = size_ - position_;
  const size_t n = std::fread(buffer, 1, count, file_);
  position_ += static_cast<uint32_t>(n);
  return static_cast<uint32_t>(n);
}

std::unique_ptr<MapImageArchive> MapImageArchive::Open(const std::string& path, bool nativeOrder) {
  std::unique_ptr<MapImageArchive> a(new MapImageArchive);
  a->path_ = path;
  a->native_ = nativeOrder;
  a->Load();
  return a;
}

MapImageArchive::~MapImageArchive() {
  if (file_) std::fclose(file_);
}

void MapImageArchive::Load() {
  std::string host;
  if (!ce::resolve_device_path(path_.c_str(), host)) return;
  file_ = ce::open_host_stream(host, "rb");
  if (!file_) return;
  struct stat st {};
  if (::fstat(::fileno(file_), &st) != 0 || st.st_size < 0) return;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  uint8_t header[kHeaderSize];
  if (std::fread(header, 1, 4, file_) != 4) return;
  const uint32_t count = native_ ? ce::get_le32(header) : ce::get_be32(header);
  // The whole directory must lie in the file before it is allocated.
  if (kHeaderSize + static_cast<uint64_t>(count) * kEntrySize > fileSize) return;
  if (std::fseek(file_, kHeaderSize, SEEK_SET) != 0) return;
  std::vector<uint8_t> directory(static_cast<size_t>(count) * kEntrySize);
  if (!directory.empty() &&
      std::fread(directory.data(), 1, directory.size(), file_) != directory.size())
    return;
  entries_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = directory.data() + static_cast<size_t>(i) * kEntrySize;
    Entry& out = entries_[i];
    for (int k = 0; k < 8 && e[k]; ++k) out.name.push_back(static_cast<char>(e[k]));
    if (e[9]) {
      out.name.push_back('.');
      for (int k = 9; k < 16 && e[k]; ++k) out.name.push_back(static_cast<char>(e[k]));
    }
    out.offset = native_ ? ce::get_le32(e + 16) : ce::get_be32(e + 16);
    out.size = native_ ? ce::get_le32(e + 20) : ce::get_be32(e + 20);
    // Every entry's bytes lie in the file: a reader can trust the size.
    if (static_cast<uint64_t>(out.offset) + out.size > fileSize) {
      entries_.clear();
      return;
    }
  }
  valid_ = true;
}

const MapImageArchive::Entry* MapImageArchive::FindEntry(const std::string& name) const {
  for (const auto& e : entries_)
    if (::strcasecmp(e.name.c_str(), name.c_str()) == 0) return &e;
  return nullptr;
}

std::unique_ptr<ArchiveEntryStream> MapImageArchive::OpenEntry(const std::string& name) const {
  const Entry* e = FindEntry(name);
  if (!e) return nullptr;
  return std::make_unique<ArchiveEntryStream>(file_, e->offset, e->size);
}

std::unique_ptr<ArchiveEntryStream> MapImageArchive::OpenEntryAt(uint32_t index) const {
  if (index >= entries_.size()) return nullptr;
  return std::make_unique<ArchiveEntryStream>(file_, entries_[index].offset, entries_[index].size);
}
