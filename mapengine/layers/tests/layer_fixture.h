// Shared set-up of the layer tests: engine locks and mutexes, an arena heap,
// the engine's file hooks over a per-test device root, a record of engine
// error notices; and writers of layer headers, data blocks (plain and
// packed) and test record decoders, written from the format tables.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "blocks/blockfile.h"
#include "blocks/unpack.h"
#include "ce/bytes.h"
#include "dbwriter/block_writers.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/layers/decoder.h"
#include "kx/layers/objcache.h"
#include "kx/ossvc.h"
#include "kx/platformsvc.h"
#include "kxtest/mapfiles.h"
#include "kxtest/engineheap.h"

namespace lt {

using Bytes = std::vector<uint8_t>;

inline std::vector<int32_t>& Errors() {
  static std::vector<int32_t> e;
  return e;
}
inline void OnError(int32_t code) { Errors().push_back(code); }

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxCMutexTable::SetService(kxCPlatformServices::Sync());
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxtest::UseEngineHeap(region);
    kxSetEngineErrorCallback(&OnError);
    Errors().clear();
  }
  void TearDown() override {
    kxLayerLockPoolDestroy();
    kxSetEngineErrorCallback(nullptr);
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxMemResetHooks();
  }
  // Device path of a file written for the test.
  std::string Write(const std::string& name, const Bytes& data) {
    root.Write("\\" + name, data);
    return "\\" + name;
  }

  kxtest::DeviceRoot root;
  kxFileHooks_t hooks{};
  alignas(16) std::vector<uint8_t> region = std::vector<uint8_t>(1024 * 1024);
};

// ---- layer headers ----

struct HeaderFields {
  uint32_t version = 1;
  int16_t layerId = 7;
  float bounds[4] = {0, 100, 0, 100};  // x min, x max, y min, y max
  uint16_t value16 = 0;
  uint32_t value32 = 1;
  double scaleX = 1.0, scaleY = 1.0;
  float originX = 0, originY = 0;
  int32_t unitBounds[4] = {0, 0, 100, 100};  // x min, y min, x max, y max
  uint8_t recordType = 15;
  int32_t values[3] = {11, 22, 33};
  const char* magic = "MHGO";
};

inline Bytes LayerHeader(const HeaderFields& f, bool longForm) {
  Bytes h(88, 0);
  std::memcpy(h.data(), f.magic, 4);
  ce::put_le32(&h[4], f.version);
  auto f32 = [&](size_t at, float v) { ce::put_le32(&h[at], std::bit_cast<uint32_t>(v)); };
  auto f64 = [&](size_t at, double v) { ce::put_le64(&h[at], std::bit_cast<uint64_t>(v)); };
  const size_t id = longForm ? 82 : 8, b = longForm ? 48 : 10, v16 = longForm ? 80 : 26,
               v32 = longForm ? 64 : 28, sx = longForm ? 8 : 32, sy = longForm ? 16 : 40,
               ox = longForm ? 24 : 48, ub = longForm ? 32 : 56, rt = longForm ? 84 : 72,
               vs = longForm ? 68 : 74;
  ce::put_le16(&h[id], static_cast<uint16_t>(f.layerId));
  for (int i = 0; i < 4; ++i) f32(b + 4 * i, f.bounds[i]);
  ce::put_le16(&h[v16], f.value16);
  ce::put_le32(&h[v32], f.value32);
  f64(sx, f.scaleX);
  f64(sy, f.scaleY);
  f32(ox, f.originX);
  f32(ox + 4, f.originY);
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[ub + 4 * i], static_cast<uint32_t>(f.unitBounds[i]));
  h[rt] = f.recordType;
  for (int i = 0; i < 3; ++i) ce::put_le32(&h[vs + 4 * i], static_cast<uint32_t>(f.values[i]));
  return h;
}

// ---- data blocks ----

struct Rec {
  int32_t box[4];  // x min, y min, x max, y max
  Bytes payload;
  uint8_t forms = 0;  // packed box forms, two bits per value
};

// Packed box: flags byte, then the values in their forms.
inline Bytes PackBox(const int32_t box[4], uint8_t forms) {
  Bytes out{forms};
  for (int i = 0; i < 4; ++i) {
    const int form = (forms >> (2 * i)) & 3;
    const uint32_t v = i < 2 || form == 0 ? static_cast<uint32_t>(box[i])
                                          : static_cast<uint32_t>(box[i] - box[i - 2]);
    if (form == 0) ce::append_le32(out, v);
    if (form == 1) ce::append_le16(out, static_cast<uint16_t>(v));
    if (form == 2) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

// Uncompressed block: T, D, the deleted numbers, the records.
inline Bytes RawBlock(uint16_t total, const std::vector<uint16_t>& deleted,
                      const std::vector<Rec>& recs) {
  Bytes out;
  ce::append_le16(out, total);
  ce::append_le16(out, static_cast<uint16_t>(deleted.size()));
  for (uint16_t d : deleted) ce::append_le16(out, d);
  for (const Rec& r : recs) {
    ce::append_le16(out, static_cast<uint16_t>(r.payload.size() + 18));
    Bytes box = PackBox(r.box, r.forms);
    out.insert(out.end(), box.begin(), box.end());
    out.insert(out.end(), r.payload.begin(), r.payload.end());
  }
  return out;
}

// The pack code of the block tests: every byte value, an end symbol, two
// phrases.
inline dbw::PackCode BlockCode() {
  std::vector<std::pair<int32_t, int>> lengths;
  for (int c = 'a'; c <= 'h'; ++c) lengths.push_back({c, 4});
  lengths.push_back({256, 6});
  lengths.push_back({257, 5});
  lengths.push_back({258, 6});
  for (int c = 0; c < 256; ++c)
    if (c < 'a' || c > 'h') lengths.push_back({c, 11});
  return dbw::PackCode(lengths, {"street", "road"});
}

// Packed block: the packed raw bytes followed by the 4-byte unpacked length
// (`declared` overrides it when not negative).
inline Bytes PackedBlock(const dbw::PackCode& code, const Bytes& raw, int64_t declared = -1) {
  Bytes out = code.Pack(std::vector<int32_t>(raw.begin(), raw.end()));
  ce::append_le32(
      out, declared < 0 ? static_cast<uint32_t>(raw.size()) : static_cast<uint32_t>(declared));
  return out;
}

// A byte source over memory.
class MemoryFile : public kxIBlockFile {
 public:
  explicit MemoryFile(Bytes data) : m_data(std::move(data)) {}
  bool Open() override { return true; }
  void Close() override {}
  int64_t Size() override { return static_cast<int64_t>(m_data.size()); }
  int32_t ReadAt(int64_t offset, void* buffer, int32_t count) override {
    if (offset < 0 || count < 0 || offset > static_cast<int64_t>(m_data.size())) return -1;
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(m_data.size()) - offset);
    std::memcpy(buffer, m_data.data() + offset, static_cast<size_t>(n));
    return static_cast<int32_t>(n);
  }
  Bytes& data() { return m_data; }

 private:
  Bytes m_data;
};

// ---- test decoders ----

// Type 15 stand-in: the object is its box; the area test is box overlap
// with the flag set when the box lies inside the query.
inline int32_t BoxAreaTest(kxCRecordDecoder* d, const kxDblBox_t& q, int32_t* inside) {
  double b[4];
  kxRecordBoxToDegrees(b, d);
  const bool meets = b[0] <= q.xmax && b[2] >= q.xmin && b[1] <= q.ymax && b[3] >= q.ymin;
  if (inside) *inside = b[0] >= q.xmin && b[2] <= q.xmax && b[1] >= q.ymin && b[3] <= q.ymax;
  return meets;
}

inline kxCRecordDecoder* MakeBoxDecoder() {
  kxCRecordDecoder* d = kxCRecordDecoder::Allocate(sizeof(kxCRecordDecoder));
  if (!d) return nullptr;
  if (!kxCRecordDecoder::Init(d, 3)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->recordType = 15;
  kxCRecordDecoder::Push(d, kxChainArea, reinterpret_cast<void*>(&BoxAreaTest));
  return d;
}

// Type 13 stand-in: the payload is a point count (u16), a label byte pair
// and the points (i32 x, y).
inline void LineDecode(kxCRecordDecoder* d) {
  auto* l = static_cast<kxCLineDecoderData*>(d);
  const uint8_t* p = d->record + 20;
  const uint32_t avail = d->length > 20 ? d->length - 20u : 0;
  if (avail < 4) {
    d->error = 1;
    return;
  }
  const uint16_t n = ce::get_le16(p);
  if (avail < 4u + 8u * n) {
    d->error = 1;
    return;
  }
  l->label[0] = p[2];
  l->label[1] = p[3];
  l->pointCount = n;
  l->points = static_cast<kxIntPoint_t*>(kxMemAlloc(sizeof(kxIntPoint_t) * (n ? n : 1), 1));
  for (uint16_t i = 0; i < n; ++i)
    l->points[i] = {static_cast<int32_t>(ce::get_le32(p + 4 + 8 * i)),
                    static_cast<int32_t>(ce::get_le32(p + 8 + 8 * i))};
}

inline void LineReset(kxCRecordDecoder* d) {
  auto* l = static_cast<kxCLineDecoderData*>(d);
  if (l->points) kxMemFree(l->points);
  l->points = nullptr;
  l->pointCount = 0;
}

inline kxCRecordDecoder* MakeLineDecoder() {
  kxCRecordDecoder* d = kxCRecordDecoder::Allocate(sizeof(kxCLineDecoderData));
  if (!d) return nullptr;
  if (!kxCRecordDecoder::Init(d, 2)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->recordType = 13;
  d->extendedHeader = 0;
  kxCRecordDecoder::Push(d, kxChainReset, reinterpret_cast<void*>(&LineReset));
  kxCRecordDecoder::Push(d, kxChainDestroy, reinterpret_cast<void*>(&LineReset));
  kxCRecordDecoder::Push(d, kxChainDecode, reinterpret_cast<void*>(&LineDecode));
  return d;
}

inline Bytes LinePayload(const std::vector<kxIntPoint_t>& pts, uint8_t label = 0,
                         uint8_t below = 0) {
  Bytes p;
  ce::append_le16(p, static_cast<uint16_t>(pts.size()));
  p.push_back(label);
  p.push_back(below);
  for (auto& q : pts) {
    ce::append_le32(p, static_cast<uint32_t>(q.x));
    ce::append_le32(p, static_cast<uint32_t>(q.y));
  }
  return p;
}

struct DecoderTypes {
  DecoderTypes() {
    kxRegisterDecoderType(15, &MakeBoxDecoder);
    kxRegisterDecoderType(13, &MakeLineDecoder);
  }
  ~DecoderTypes() {
    kxRegisterDecoderType(15, nullptr);
    kxRegisterDecoderType(13, nullptr);
  }
};

}  // namespace lt
