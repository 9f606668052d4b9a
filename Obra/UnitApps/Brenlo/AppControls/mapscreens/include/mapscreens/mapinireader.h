// The ini texts inside a map image file: the file's table of inner files,
// the map list ("add_maps.cfg") or the single map description
// ("lay_info.ini"), and each map's name, version, type flags, notice and
// contour colours. Read with the C file functions, not the map engine's
// file system. Offsets and lengths are taken as the file gives them and
// checked against it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ce/types.h"

struct MapIniRecord {
  uint8_t hasPoiIndex = 0;
  uint8_t isMarine = 0;
  uint8_t hasStreetRouting = 0;
  char version[10] = {};
  char name[51] = {};
  WCHAR notice[255] = {};
  char topoThinColor[32] = {};
  char topoThickColor[32] = {};
  int32_t vendorId = -1;
};

// Where a map image keeps its two "nav" inner files; 0 for one it lacks.
struct MapNavEntries {
  uint32_t bluOffset = 0, bluLength = 0;
  uint32_t bl3Offset = 0, bl3Length = 0;
};

class CMapIniReader {
 public:
  CMapIniReader() = default;
  virtual ~CMapIniReader() { Clear(); }
  CMapIniReader(const CMapIniReader&) = delete;
  CMapIniReader& operator=(const CMapIniReader&) = delete;

  void Clear();
  // True when Read answered 0.
  bool ReadFile(const char* path);
  // 0 read, 1 the file does not open, 2 the header is not valid.
  int Read();
  // Read on the file `path` names, already open; 2 when the header is not
  // valid. The stream stays open.
  int Read(FILE* file);
  // Parses one map ini text of `length` bytes at `offset`; 1 when a key
  // that marks the record as read was found.
  static int ReadRecord(FILE* file, uint32_t offset, uint32_t length, MapIniRecord* record);
  // Removes line breaks and every blank but one between two words (none
  // around "=").
  static void CompactLine(char* line);
  // The bytes of the inner file `entry` ("name.ext", the name cut to 8
  // characters, either case) of the image open on `file`; the table is
  // read from its start. False when none matches or its bytes lie past
  // the file's end.
  static bool ReadEntry(FILE* file, const char* entry, std::vector<uint8_t>* data);
  // The last "nav.blu" and "nav.bl3" of the table (exact case); the stream
  // is back at its start afterwards.
  static MapNavEntries FindNavEntries(FILE* file);

  int32_t count = 0;
  std::vector<MapIniRecord> records;
  char path[256] = {};
};
