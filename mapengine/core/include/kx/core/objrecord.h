// The map object record: which object of a loaded map it is (its object
// reference), where it lies (its location record and box) and its decoded
// record. Identifying costs nothing, locating reads the location record,
// decoding runs the record decoder of the object's record type. In cursor
// mode (SelectLayer, Next) it walks a whole layer with the layer cursor's
// decoder. One thread's; the layer table and decoders take their own locks.
//
// Map indexes and layer numbers that come from map data are checked against
// the catalogue before its tables are read.
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"
#include "kx/layers/layercursor.h"

struct kxCLayerTable;
struct kxCRecordDecoder;
class kxCMapCatalog;

// Decode states.
enum : int32_t { kxObjNone = 0, kxObjIdentified = 1, kxObjLocated = 2, kxObjDecoded = 3 };
// Shape kinds.
enum : int32_t { kxShapePoint = 1, kxShapeLine = 2, kxShapeArea = 3 };

// Points of a decoded line or area with the layer's transform.
struct kxPointListView_t {
  const kxIntPoint_t* points = nullptr;
  uint16_t count = 0;
  const uint16_t* parts = nullptr;  // first point of each part
  uint16_t partCount = 0;
  const kxUnitTransform_t* transform = nullptr;
};

// What a record type's decoder hands to the object record after a decode.
struct kxDecodedValues_t {
  kxIntPoint_t point{0, 0};  // types 11 and 16
  int32_t externalRef = -1;
  uint8_t classCode = 255;
  uint8_t category = 255;  // type 16
  uint8_t subcategory = 255;
  int32_t extra = 0;                     // type 16, or the area extra of type 12
  const kxIntPoint_t* points = nullptr;  // types 12 and 13
  uint16_t pointCount = 0;
  const uint16_t* parts = nullptr;
  uint16_t partCount = 0;
  const uint8_t* recordText = nullptr;  // from the attribute code bytes on
};
// Fills the values of a decoded record of its type; false leaves them
// unset. Type 13 has a built-in reader over the line decoders' common data,
// types 11 and 16 one over their own decoders (the name identifier is the
// external reference), type 12 one over its own decoder (the rings' path,
// the ring starts as parts, the class byte); types 15 and 17-21 carry no
// decoded values. A registered reader replaces the built-in one.
typedef bool (*kxDecodedReader)(const kxCRecordDecoder* decoder, kxDecodedValues_t* out);
void kxRegisterDecodedReader(int32_t recordType, kxDecodedReader reader);

class kxCObjectRecord {
 public:
  kxCObjectRecord(kxCLayerTable* layers, kxCMapCatalog* catalog);
  virtual ~kxCObjectRecord();
  kxCObjectRecord(const kxCObjectRecord&) = delete;
  kxCObjectRecord& operator=(const kxCObjectRecord&) = delete;

  void Reset();
  void Release();
  // Binds by reference; `location` is the object's record (null: looked up
  // when decoding). Unknown map and layer leave the record unbound.
  void SetReference(const kxObjectRef& ref, const uint8_t* location);
  void SetByIndex(uint16_t layerIndex, uint32_t objectId, uint32_t offset, const uint8_t* location);
  bool Decode();
  // Cursor mode over the layer's running selection.
  bool SelectLayer(uint16_t layerIndex);
  bool Next();

  // x min, y min, x max, y max in degrees; the empty box (360, -360) when
  // the object cannot be decoded.
  void GetBounds(double out[4]);
  void GetLayerBounds(double out[4]) const;
  kxDblPoint_t GetCentre();
  // The point at `fraction` of the line's length between two vertices (-1:
  // first / last); 1 on success, 0 for anything but a decoded line or a bad
  // vertex range.
  int32_t PointAtFraction(kxDblPoint_t* out, double fraction, int32_t* segment, int16_t first,
                          int16_t last, kxDblPoint_t* segStart, kxDblPoint_t* segEnd);

  int32_t State() const { return m_nState; }
  int32_t ShapeKind() const { return m_nShapeKind; }
  const kxObjectRef& Reference() const { return m_Ref; }
  int16_t LayerIndex() const { return m_nLayerIndex; }
  int16_t MapNumber() const { return m_nMapNumber; }
  uint8_t RecordType() const { return m_nRecordType; }
  kxCRecordDecoder* Decoder() const { return m_pDecoder; }
  const kxIntPoint_t& Point() const { return m_Point; }
  // The layer's map-unit conversion parameters (set once identified).
  const kxUnitTransform_t& Transform() const { return m_Transform; }
  const kxPointListView_t& Line() const { return m_Line; }
  const kxPointListView_t& Area() const { return m_Area; }
  int32_t ExternalRef() const { return m_nExternalRef; }
  int32_t PlaceKey() const { return m_nPlaceKey; }
  int32_t KeyIsDirect() const { return m_bKeyDirect; }
  int16_t KindClass() const { return m_nKindClass; }
  uint8_t ClassCode() const { return m_nClassCode; }
  uint8_t Category() const { return m_nCategory; }
  uint8_t Subcategory() const { return m_nSubcategory; }
  int32_t PoiExtra() const { return m_nPoiExtra; }
  int32_t AreaExtra() const { return m_nAreaExtra; }
  const uint8_t* RecordText() const { return m_pRecordText; }
  void LabelOffsets(int16_t* a, int16_t* b) const { *a = m_nLabelA, *b = m_nLabelB; }
  kxCLayerTable* Layers() const { return m_pLayers; }
  kxCMapCatalog* Catalog() const { return m_pCatalog; }

 private:
  void resetDerived();
  bool bindLayer(kxCLayerCursor* layer);
  void takeBox(const uint8_t* location);
  void finish();

  int32_t m_bBorrowed = 0;
  int32_t m_nState = kxObjNone;
  int32_t m_nShapeKind = 0;
  kxCLayerTable* m_pLayers;
  kxCMapCatalog* m_pCatalog;
  int32_t m_Box[4];
  kxCLayerCursor* m_pLayer = nullptr;
  kxObjectRef m_Ref;
  int16_t m_nLayerIndex = -1;
  kxUnitTransform_t m_Transform{};
  const uint8_t* m_pLocation = nullptr;
  int16_t m_nMapNumber = -1;
  uint8_t m_nRecordType = 255;
  kxCRecordDecoder* m_pDecoder = nullptr;
  kxIntPoint_t m_Point{0, 0};
  kxPointListView_t m_Line, m_Area;
  int32_t m_nAreaExtra = 0;
  int32_t m_nExternalRef = -1;
  int32_t m_nPlaceKey = -1;
  const uint8_t* m_pRecordText = nullptr;
  int16_t m_nLabelA = 0, m_nLabelB = 0;
  int32_t m_nPoiExtra = 0;
  int32_t m_bKeyDirect = 0;
  int16_t m_nKindClass = -1;
  uint8_t m_nClassCode = 255;
  uint8_t m_nCategory = 255, m_nSubcategory = 255;
};
