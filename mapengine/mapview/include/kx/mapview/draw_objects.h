// What the map view reads of the view engine's drawing objects: the style
// object of a draw layer, the draw object of a map object (its feature,
// style record, label data and segment record), and the thin access
// objects over them: the layer style, the label item and the style
// properties of a draw object. The view engine owns the style objects; a
// draw object belongs to its creator, or to the label item made over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/core/feature.h"
#include "kx/mapview/draw_layers.h"
#include "kx/mapview/map_object.h"
#include "kx/view/db_view.h"

// One part of a style: its detail record and its count word.
struct kxStylePart_t {
  const void* detail = nullptr;
  uint32_t count = 0;
};

// A draw object's style at a scale: seven parts (null: none).
struct kxStyleRecord_t {
  const kxStylePart_t* values[7] = {};
};

// A draw object's segment record: five values, a length n, a value and two
// arrays of n bytes.
struct kxSegmentRecord_t {
  int32_t values[5] = {};
  int32_t value = 0;
  std::vector<uint8_t> first, second;
  int32_t Length() const { return static_cast<int32_t>(first.size()); }
};

class kxIDrawObject {
 public:
  virtual ~kxIDrawObject() = default;
  virtual kxCFeature* Feature() = 0;
  // False when the object has no style record at that scale.
  virtual bool StyleRecord(int32_t scale, bool recompute, kxStyleRecord_t* out) = 0;
  virtual bool HasLabelData() = 0;
  virtual int32_t LabelKind() = 0;
  virtual uint32_t CountWord(int32_t which) = 0;  // 0 or 1
  virtual uint32_t LabelFlags() = 0;
  virtual int32_t TextClassification() = 0;
  virtual uint8_t Placed() = 0;
  // False when the object has no segment record; the arrays of `out` are
  // the reader's own (temporary) copies.
  virtual bool SegmentRecord(kxSegmentRecord_t* out) = 0;
  virtual int32_t SegmentCount() = 0;
  // The label kind of a name text.
  virtual int32_t ClassifyText(const char* text) = 0;
  // The map configuration's label text service.
  virtual void LabelText(int16_t mapIndex, uint16_t entryValue, const char* text) = 0;
};

// A draw layer's style object.
class kxIDrawStyle {
 public:
  typedef void (*SegmentCallback)(void* context, const kxIntPoint_t& from, const kxIntPoint_t& to,
                                  int32_t flag);
  virtual ~kxIDrawStyle() = default;
  // Value operations 1 to 7; null when the style has none.
  virtual const kxStylePart_t* Value(int32_t n) = 0;
  virtual uint16_t Id() = 0;
  // Walks the geometry of a part through the view engine.
  virtual void WalkGeometry(const kxStylePart_t* part, SegmentCallback callback, void* context) = 0;
  // The layer's object walk for a label style; the objects stay the walk's.
  virtual bool BeginObjects(const kxStylePart_t* labelStyle) = 0;
  virtual kxIDrawObject* NextObject() = 0;
};

// The view engine's side of the draw-layer list.
class kxIDrawObjectSource {
 public:
  virtual ~kxIDrawObjectSource() = default;
  // Null when the layer has no style object.
  virtual kxIDrawStyle* LayerStyle(const kxDrawLayerEntry_t& layer) = 0;
  // A new draw object (made with new; the caller owns it), or null.
  virtual kxIDrawObject* MakeDrawObject(const kxObjectRef& ref) = 0;
};

// A property of a style: its part, null when the style has none.
class kxCStyleProperty {
 public:
  virtual ~kxCStyleProperty() = default;
  const kxStylePart_t* Value() const { return m_pValue; }
  // The part's detail record and count word; null and 0 without a part.
  const void* Detail() const { return m_pValue != nullptr ? m_pValue->detail : nullptr; }
  uint32_t Count() const { return m_pValue != nullptr ? m_pValue->count : 0; }
  const kxStylePart_t* m_pValue = nullptr;
};

// The style properties of a draw object's style record.
class kxCStyleProperties {
 public:
  virtual ~kxCStyleProperties() = default;
  void Bind(const kxStyleRecord_t& record);
  // Properties 1, 4 and 5; null when their value is null.
  const kxCStyleProperty* GetProperty1() const { return get(0); }
  const kxCStyleProperty* GetProperty4() const { return get(3); }
  const kxCStyleProperty* GetProperty5() const { return get(4); }
  const kxStyleRecord_t& Record() const { return m_Record; }

 private:
  const kxCStyleProperty* get(int32_t i) const {
    return m_Props[i].Value() != nullptr ? &m_Props[i] : nullptr;
  }
  kxStyleRecord_t m_Record;
  kxCStyleProperty m_Props[7];
};

// A text object's label (record type 15).
struct kxTextLabel_t {
  int32_t kind = 5;
  std::string text;
  bool hasText = false;
  int32_t labelPoint[4] = {};
  uint8_t reference = 0;
  uint8_t placed = 0;
};

class kxCLabelItem {
 public:
  kxCLabelItem() = default;
  virtual ~kxCLabelItem();
  kxCLabelItem(const kxCLabelItem&) = delete;
  kxCLabelItem& operator=(const kxCLabelItem&) = delete;

  // Takes the draw object (owned: destroyed with the item or the next
  // Bind); fills the text label of a type 15 object. Answers its placed
  // flag (0 for other objects).
  uint8_t Bind(kxIDrawObject* object, bool owns);
  kxIDrawObject* Object() const { return m_pObject; }
  // Bound to the draw object's feature on first request; null without one.
  kxCMapObjectItem* GetObjectItem();
  // The style properties of the object's style record; null without one.
  kxCStyleProperties* GetStyle(int32_t scale, bool recompute);
  int32_t GetDisplayType();
  // 5 when the object has no label data.
  int32_t GetLabelKind() const;
  // The name facet's layer style word, 7 when it has none.
  int32_t GetStyleWord();
  // The object's segment count with its record copied to `out`; -1
  // without a record.
  int32_t GetSegments(kxSegmentRecord_t* out);
  uint32_t GetCountWord(int32_t which) const;
  uint32_t GetLabelFlags() const;
  int32_t GetTextClassification() const;
  const kxTextLabel_t& TextLabel() const { return m_Text; }

 private:
  void release();
  uint8_t fillTextLabel();
  kxIDrawObject* m_pObject = nullptr;
  kxCMapObjectItem m_Item;
  kxCStyleProperties m_Style;
  bool m_bOwns = false;
  kxTextLabel_t m_Text;
};

// The style object of a draw layer with its six properties and its label
// part.
class kxCLayerStyle {
 public:
  class Property : public kxCStyleProperty {
   public:
    // Property 1: every segment of the style's geometry.
    void ForEachSegment(kxIDrawStyle::SegmentCallback callback, void* context) const;
    kxIDrawStyle* m_pStyle = nullptr;
  };
  class Label {
   public:
    virtual ~Label() = default;
    // Starts the layer's object walk; false without a style or label style.
    bool Begin();
    // The next draw object bound into the label item (not owned); null at
    // the end.
    kxCLabelItem* Next();
    uint32_t GetWord() const { return m_nWord; }
    kxCDbView* GetView() { return &m_View; }
    kxIDrawStyle* m_pStyle = nullptr;
    const kxStylePart_t* m_pLabelStyle = nullptr;
    kxCLabelItem m_Item;
    kxCDbView m_View;
    uint32_t m_nWord = 0;
  };

  virtual ~kxCLayerStyle() = default;
  void Bind(kxIDrawStyle* style);
  kxIDrawStyle* Style() const { return m_pStyle; }
  // 0 without a style.
  uint16_t GetStyleId() const;
  // Properties 1 to 4 and the label part; each null unless the style's
  // value operation answers a part now.
  const Property* GetProperty(int32_t n) const;
  Label* GetLabel();

 private:
  kxIDrawStyle* m_pStyle = nullptr;
  Property m_Props[6];
  Label m_Label;
};
