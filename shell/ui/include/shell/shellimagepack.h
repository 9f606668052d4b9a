// The shell's image pack: its program file with ".exe" replaced by ".pgf",
// mapped read-only once and kept mapped; every widget image is looked up in
// it by name (without regard to case). The kit bitmaps point into the
// mapping, so no pixel data is copied.
//
// File (little-endian, offsets from the start of the file):
//   0          4   number of entries N
//   4 + 84 i   64  entry i: image name, zero-terminated 8-bit text
//          +64  4  offset of the image's pixel data (rows top down, no
//                  row padding, as the kit draws them)
//          +68  4  bits per pixel (low byte)
//          +72  4  height (low 16 bits)
//          +76  4  width (low 16 bits)
//          +80  4  reserved
// Every image draws with the colour key 0x8617 except "bknd2.bmp" (the
// name exactly), which has none. An entry whose table slot, name or pixels
// leave the file, or whose depth the kit does not draw, is skipped; of two
// entries with one name the first stays. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "peg/pegrecords.h"

constexpr size_t kShellPackEntry = 84;
constexpr size_t kShellPackNameBytes = 64;
constexpr uint32_t kShellPackColourKey = 0x8617;

class ShellImagePack {
 public:
  ShellImagePack() = default;
  ~ShellImagePack();
  ShellImagePack(const ShellImagePack&) = delete;
  ShellImagePack& operator=(const ShellImagePack&) = delete;

  // The program's pack, loaded on first use; null while it cannot be
  // loaded (each later call tries again).
  static ShellImagePack* Instance();
  // Puts `pack` (kept by the caller; null: none) in place of the
  // program's, for tests and benches that make their pack in memory.
  static void UseInstance(ShellImagePack* pack);
  // The pack's device path for a program file: ".exe" (compared with its
  // case) replaced by ".pgf"; a name without ".exe" is used unchanged.
  static std::u16string PackPathFor(const std::u16string& program);

  // Maps the file at a device path; false when it cannot be opened or
  // mapped, or is too short for its count. Once per object.
  bool Open(const char16_t* path);
  // A pack held in memory (borrowed; must outlive the pack).
  bool OpenMemory(const uint8_t* data, size_t size);

  // The bitmap of that name or null.
  const PegBitmap* Find(const char* name) const;
  size_t Count() const { return images_.size(); }

 private:
  struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  bool Decode();

  const uint8_t* view_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
  std::map<std::string, PegBitmap, NoCase> images_;
};

// Writes packs of this layout (the tool and the tests).
class ShellImagePackWriter {
 public:
  // `pixels` holds the rows as the kit draws them for `bpp`.
  void Add(const std::string& name, uint8_t bpp, uint16_t width, uint16_t height,
           std::vector<uint8_t> pixels);
  std::vector<uint8_t> Bytes() const;

 private:
  struct Entry {
    std::string name;
    uint8_t bpp;
    uint16_t width, height;
    std::vector<uint8_t> pixels;
  };
  std::vector<Entry> entries_;
};
