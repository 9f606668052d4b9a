// Feature query services on decoded map objects: a copy of a loaded sort
// order, the query for the line objects of a layer that run between two
// points of a reference line (one object holding both points, or every
// object sharing a stretch of the reference), and the name identifier of a
// decoded object with the name look-up built on it. Used on the caller's
// thread; the query borrows the layer table's layer cursor.
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"
#include "kx/kxstring.h"

struct kxCLayerTable;
struct kxCLayerCursor;
struct kxCRecordDecoder;
class kxCInlineNameDecoder;

// One loaded sort order of the map configuration.
struct kxCSortOrder {
  kxCSortOrder() = default;
  // Shares the source's name and copies its value and tables.
  kxCSortOrder(const kxCSortOrder& source);
  kxCSortOrder& operator=(const kxCSortOrder&) = delete;
  ~kxCSortOrder() { name.Release(); }

  kxCString name;
  uint16_t value = 0;
  uint8_t tables[4][256] = {};
  uint8_t table512[512] = {};
  uint8_t table1024[1024] = {};
  uint32_t value32 = 0;
};

struct kxSegmentQuery_t {
  uint16_t refLayer;
  uint32_t refPart;   // the object as the layer's locator takes it: block
  uint16_t refPart2;  // and record
  uint16_t pointA, pointB;
  uint16_t searchLayer;
  int32_t hasEndpoints;
  kxIntPoint_t endA, endB;
};

class kxCSegmentFilter {
 public:
  // Kind 0 (the object holding both end points) or 1 (objects sharing a
  // stretch of the reference); null for any other kind.
  static kxCSegmentFilter* Create(int32_t kind);
  virtual ~kxCSegmentFilter();
  virtual int32_t SearchRect(kxIntRect_t* out) = 0;
  virtual int32_t AcceptObject(kxCRecordDecoder* object) = 0;
  virtual int32_t AcceptLocation(const int32_t box[4]) = 0;

  void Bind(kxCLayerTable* table, const kxSegmentQuery_t& query);
  bool Valid() const { return m_valid; }
  void SetValid(bool v) { m_valid = v; }
  const kxSegmentQuery_t& Query() const { return m_query; }

 protected:
  // Sets the end points from the reference object unless given (the
  // reference is decoded anyway when needed); false when it cannot be
  // decoded or an index is beyond its points.
  bool ResolveEndpoints(bool needReference);
  kxCLayerTable* m_table = nullptr;
  bool m_valid = false;
  kxSegmentQuery_t m_query{};
  kxCRecordDecoder* m_reference = nullptr;  // decoded reference (kind 1)
};

class kxCSegmentQuery {
 public:
  explicit kxCSegmentQuery(kxCLayerTable* table) : m_table(table) {}
  ~kxCSegmentQuery() { Reset(); }
  void Reset();
  bool Start(const kxSegmentQuery_t& query, int32_t filterKind);
  // The next accepted object; the last one again once the query ended
  // (null after a reset).
  kxCRecordDecoder* Next();
  bool Active() const { return m_active; }

 private:
  kxCLayerTable* m_table;
  kxCLayerCursor* m_layer = nullptr;
  kxCRecordDecoder* m_current = nullptr;
  bool m_active = false;
  kxCSegmentFilter* m_filter = nullptr;
};

// The name tables of a name source (the place engine's).
class kxINameSource {
 public:
  virtual ~kxINameSource() = default;
  virtual bool GetPrimaryName(int32_t id, char* buffer, int32_t length, bool postProcess) = 0;
  virtual bool GetSecondaryName(int32_t index, char* buffer, int32_t length, bool postProcess) = 0;
  virtual void PostProcess(char* text) { (void)text; }
};

// The name identifier of a decoded line or area (its label reference) or of
// a decoded type-11 or type-16 point; -1 and no identifier for other types. Identifiers 0xF8000000
// to 0xF8FFFFFF are secondary with index (id & 0xFFFFFF) + 1, returning id + 1; others are primary
// with the identifier as index.
int32_t kxObjectNameId(const kxCRecordDecoder* object, int32_t* has, int32_t* primary,
                       int32_t* index);
// The identifier form of a name identifier alone.
int32_t kxNameIdClassify(int32_t id, int32_t* primary, int32_t* index);
// 1 when a name was written: a type-16 object's inline text (any name
// source; `inlineName`'s when given, else the object's own), else through
// the name source's tables (none in inline-only mode).
int32_t kxObjectName(const kxCRecordDecoder* object, const kxCInlineNameDecoder* inlineName,
                     kxINameSource* names, char* buffer, int32_t length, bool postProcess,
                     bool inlineOnly);
// The inline text of one object (type 16): `word0` is the layer id (high 16
// bits) and the map slot (low 16), `block` and `record` the rest of its
// reference. Decodes with a decoder of its own; 1 when a text was written.
int32_t kxObjectInlineText(kxCLayerTable* table, uint32_t word0, uint32_t block, uint32_t record,
                           char* buffer, int32_t length);
