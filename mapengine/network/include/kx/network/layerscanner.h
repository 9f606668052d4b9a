// The layer scanner: walks the line objects of a list of layers around one
// point and answers, one at a time, those with a shape point exactly there
// (the lines that meet at a road node), passing over one object to skip.
// Each layer's objects are selected by the point's rectangle through the
// layer's cursor and decoded with the scanner's own line decoder. One
// scan at a time; the handle's thread.
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"
#include "kx/layers/layercursor.h"

struct kxCLayerTable;
struct kxCRecordDecoder;

// An object of a layer: layer number of the table, line identifier
// (kxLineIdOfObject) and part; id -1 names none.
struct kxScanObject {
  uint16_t layer = 0xFFFF;
  int32_t id = -1;
  int16_t part = 0;
};

// A line found at the point; the points belong to the scanner's decoder
// and last until the next call.
struct kxScanHit {
  kxScanObject object;
  kxObjectRef ref{};
  const kxIntPoint_t* points = nullptr;
  uint16_t count = 0;
};

class kxCLayerScanner {
 public:
  explicit kxCLayerScanner(kxCLayerTable* table);
  ~kxCLayerScanner();
  kxCLayerScanner(const kxCLayerScanner&) = delete;
  kxCLayerScanner& operator=(const kxCLayerScanner&) = delete;

  // The layers (table numbers, borrowed until End), the point (map units)
  // and the object to pass over (null: none). Returns 1.
  int32_t Begin(const uint16_t* layers, uint16_t count, kxIntPoint_t point,
                const kxScanObject* skip);
  // Selects the point's rectangle on the first layer; 0 when there is no
  // list or that layer has no cursor.
  int32_t First();
  // The next line with a shape point at the point and that point's index;
  // 0 when the list is done or an object does not decode.
  int32_t Next(kxScanHit* out, uint16_t* index);
  // Lets the current cursor go.
  void End();

 private:
  bool Select(uint16_t position);

  kxCLayerTable* m_pTable;
  kxIntPoint_t m_Point{};
  kxScanObject m_Skip;
  kxIntRect_t m_Rect{};
  const uint16_t* m_pLayers = nullptr;
  uint16_t m_nLayers = 0;
  uint16_t m_nPosition = 0;
  kxCLayerCursor* m_pCursor = nullptr;
  kxCRecordDecoder* m_pDecoder = nullptr;
};
