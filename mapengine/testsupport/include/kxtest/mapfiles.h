// Test writers for the map engine's files, written from the format tables
// (not from the readers): map images with their file table, icon files with
// tagged blocks, tiled layer headers with a tile index, volume files and
// CRLF ini texts; plus a per-test device root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

typedef std::vector<uint8_t> Bytes;

void PutLE16(Bytes& b, uint16_t v);
void PutLE32(Bytes& b, uint32_t v);
void PutLE64(Bytes& b, uint64_t v);
void PutDouble(Bytes& b, double v);
void SetLE32(Bytes& b, size_t at, uint32_t v);

// One member of a map image: the name is split at its last '.' into name
// (written into 9 bytes) and extension (7 bytes) exactly as given.
struct ImageMember {
  std::string name;
  Bytes data;
};

// Map image: count, a second word, 24-byte entries in the given order, the
// member data, then a 16-bit check value at the end.
Bytes BuildMapImage(const std::vector<ImageMember>& members, uint16_t check = 0x1234);

// Icon file with a tag list (tag, header offset) and 28-byte block headers
// whose third word gives the data offset. Either block may be left out.
Bytes BuildTaggedBlockFile(const Bytes* blockA, const Bytes* blockB);

// Tiled layer: 256-byte ".tlm" header followed by a kind-1 tile index.
struct Tile {
  int32_t column;
  int32_t row;
  uint32_t volume;
  uint32_t offset;
};
struct TlmDesc {
  uint16_t pixelsA = 256;
  uint16_t pixelsB = 256;
  uint32_t volumes = 1;
  double rowHeight = 1.0;    // degrees of latitude
  double columnWidth = 1.0;  // degrees of longitude
  uint32_t indexKind = 1;
  uint32_t maxEntries = 4;  // per node
  std::vector<Tile> tiles;  // any order; sorted by the writer
  // With bounds, the box in degrees is written as doubles at 32 (west),
  // 40 (south), 48 (east) and 56 (north); without, the words 0..7.
  bool withBounds = false;
  double west = 0, south = 0, east = 0, north = 0;
};
// Builds a B-tree of leaf nodes (up to maxEntries each) under inner nodes.
Bytes BuildTlm(const TlmDesc& desc);
// "name.a00", "name.a01" ... "name.b00" for volume i.
std::string VolumeName(const std::string& layer, uint32_t i);

// Ini text with CRLF line ends: "[S]\r\nkey=value\r\n" ...
struct IniSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};
std::string BuildIni(const std::vector<IniSection>& sections);

// A device root in a fresh temporary folder for the current test; the
// root it found comes back when it goes.
class DeviceRoot {
 public:
  DeviceRoot();
  ~DeviceRoot();
  const std::string& Host() const { return m_host; }
  // Writes a file at a device path (folders are created).
  void Write(const std::string& devicePath, const Bytes& data) const;
  void Write(const std::string& devicePath, const std::string& text) const;
  std::string Read(const std::string& devicePath) const;

 private:
  std::string m_host;
  std::string m_saved;
};

}  // namespace kxtest
