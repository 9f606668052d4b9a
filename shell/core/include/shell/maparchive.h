// A map image read as an archive: a directory of named entries at the
// start of the file, each entry's bytes read through a stream. The count,
// each entry's offset and size are checked against the file before
// anything is allocated or read, so a damaged image is refused whole.
//
// Layout (32-bit integers little-endian with the native-order flag, else
// big-endian):
//   offset 0   size 4       entry count N
//   offset 4   size 4       unused
//   offset 8   size 24 * N  entries: base name (8 bytes, zero-padded),
//                           1 unused byte, extension (7 bytes, zero-
//                           terminated), data offset (4), data size (4)
// An entry's full name is the base name, then "." and the extension when
// the extension is not empty.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class ArchiveEntryStream {
 public:
  ArchiveEntryStream(FILE* file, uint32_t offset, uint32_t size)
      : file_(file), offset_(offset), size_(size), valid_(file != nullptr) {}
  virtual ~ArchiveEntryStream() = default;
  bool IsGood();
  // Succeeds for 0 <= position <= size; the position moves in every case.
  bool Seek(uint32_t position);
  uint32_t Tell() const { return position_; }
  // Reads up to `count` bytes, cut at the entry's end; the bytes read.
  uint32_t Read(void* buffer, uint32_t count);
  bool AtEnd() const { return position_ >= size_; }
  uint32_t Size() const { return size_; }
  bool IsValid() const { return valid_; }

 private:
  FILE* file_;  // the archive's
  uint32_t offset_, size_;
  uint32_t position_ = 0;
  bool valid_;
};

class MapImageArchive {
 public:
  struct Entry {
    std::string name;  // full name
    uint32_t offset = 0;
    uint32_t size = 0;
  };

  // `path` is a device path in code page 1252.
  static std::unique_ptr<MapImageArchive> Open(const std::string& path, bool nativeOrder);
  ~MapImageArchive();
  MapImageArchive(const MapImageArchive&) = delete;
  MapImageArchive& operator=(const MapImageArchive&) = delete;

  bool IsValid() const { return valid_; }
  const Entry* FindEntry(const std::string& name) const;
  std::unique_ptr<ArchiveEntryStream> OpenEntry(const std::string& name) const;
  std::unique_ptr<ArchiveEntryStream> OpenEntryAt(uint32_t index) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  MapImageArchive() = default;
  void Load();

  std::string path_;
  bool native_ = true;
  bool valid_ = false;
  std::vector<Entry> entries_;
  FILE* file_ = nullptr;
};
