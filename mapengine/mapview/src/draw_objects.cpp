// Layer style, label item and style properties over the view engine's
// drawing objects (see draw_objects.h).
#include "kx/mapview/draw_objects.h"

#include "kx/core/placereffacet.h"

// Presents drawing objects and styles as label items, style properties and layer styles. A layer
// style is bound to one style and offers its values and a label part, whose Next puts each object
// in turn into the same label item. A label item reads the object's feature on demand and, for
// record type 15, fills a text label while binding. Most pointers handed out lead to members, so a
// later bind changes what they show.
void kxCStyleProperties::Bind(const kxStyleRecord_t& record) {
  m_Record = record;
  for (int32_t i = 0; i < 7; ++i) m_Props[i].m_pValue = record.values[i];
}

kxCLabelItem::~kxCLabelItem() { release(); }

// Clearing the pointer and the flag makes a second call harmless, so the destructor can follow an
// earlier release.
void kxCLabelItem::release() {
  if (m_bOwns) delete m_pObject;
  m_pObject = nullptr;
  m_bOwns = false;
}

uint8_t kxCLabelItem::Bind(kxIDrawObject* object, bool owns) {
  // Binding the same object again must not delete it; then only the ownership flag changes.
  if (object != m_pObject) release();
  m_pObject = object;
  m_bOwns = object != nullptr && owns;
  // Unbinding makes GetObjectItem fetch the feature of the new object; otherwise the item would go
  // on describing the previous one.
  m_Item.Bind(nullptr);
  m_Text = kxTextLabel_t{};
  kxCMapObjectItem* item = GetObjectItem();
  if (item == nullptr || item->GetRecordType() != 15) return 0;
  return fillTextLabel();
}

// Relies on Bind having obtained the object item first, which ensures that m_pObject and the
// feature are set.
uint8_t kxCLabelItem::fillTextLabel() {
  m_Text.kind = GetLabelKind();
  const char* name = m_Item.GetName();
  // Kind 6 is settled from the name here, before the test against 5 below uses the result.
  if (m_Text.kind == 6) m_Text.kind = m_pObject->ClassifyText(name);
  kxCFeature* feature = m_Item.Feature();
  // The cast gives null when there is no facet or it is of another type; label points and
  // reference then keep their reset values.
  auto* ref = dynamic_cast<kxCPlaceRefFacet*>(feature->GetPlaceRefFacet());
  if (name != nullptr) {
    m_Text.text = name;
    m_Text.hasText = true;
    if (m_Text.kind != 5) {
      kxCNameFacet* n = feature->GetNameFacet();
      // Without a name facet the index is passed as -1, and without a place reference the entry
      // value as 0.
      m_pObject->LabelText(n != nullptr ? n->m_nMapIndex : -1,
                           ref != nullptr ? ref->m_nEntryValue : 0, name);
    }
  }
  if (ref != nullptr) {
    for (int32_t i = 0; i < 4; ++i) m_Text.labelPoint[i] = ref->m_LabelPoint[i];
    m_Text.reference = ref->m_nReference;
  }
  m_Text.placed = m_pObject->Placed();
  return m_Text.placed;
}

kxCMapObjectItem* kxCLabelItem::GetObjectItem() {
  if (m_pObject == nullptr) return nullptr;
  if (!m_Item.IsBound()) {
    kxCFeature* feature = m_pObject->Feature();
    if (feature == nullptr) return nullptr;
    m_Item.Bind(feature);
  }
  return &m_Item;
}

kxCStyleProperties* kxCLabelItem::GetStyle(int32_t scale, bool recompute) {
  kxStyleRecord_t record;
  // The record is read into a local first, so a failure leaves the style from the last successful
  // call in place.
  if (m_pObject == nullptr || !m_pObject->StyleRecord(scale, recompute, &record)) return nullptr;
  m_Style.Bind(record);
  return &m_Style;
}

int32_t kxCLabelItem::GetDisplayType() {
  kxCMapObjectItem* item = GetObjectItem();
  return item != nullptr ? item->GetDisplayType() : 0;
}

int32_t kxCLabelItem::GetLabelKind() const {
  // Kind 5 is the answer without label data, and it is also the kind for which fillTextLabel does
  // not call LabelText.
  return m_pObject != nullptr && m_pObject->HasLabelData() ? m_pObject->LabelKind() : 5;
}

int32_t kxCLabelItem::GetStyleWord() {
  kxCMapObjectItem* item = GetObjectItem();
  kxCNameFacet* name = item != nullptr ? item->Feature()->GetNameFacet() : nullptr;
  // A stored -1 counts as no style word, and like a missing facet gives 7.
  return name != nullptr && name->m_nStyleWord != -1 ? name->m_nStyleWord : 7;
}

int32_t kxCLabelItem::GetSegments(kxSegmentRecord_t* out) {
  if (m_pObject == nullptr || out == nullptr) return -1;
  // Reading into a local keeps the caller's record unchanged on failure, which is reported as -1.
  kxSegmentRecord_t read;
  if (!m_pObject->SegmentRecord(&read)) return -1;
  *out = std::move(read);
  return m_pObject->SegmentCount();
}

uint32_t kxCLabelItem::GetCountWord(int32_t which) const {
  return m_pObject != nullptr ? m_pObject->CountWord(which) : 0;
}
uint32_t kxCLabelItem::GetLabelFlags() const {
  return m_pObject != nullptr ? m_pObject->LabelFlags() : 0;
}
int32_t kxCLabelItem::GetTextClassification() const {
  return m_pObject != nullptr ? m_pObject->TextClassification() : 0;
}

void kxCLayerStyle::Property::ForEachSegment(kxIDrawStyle::SegmentCallback callback,
                                             void* context) const {
  if (m_pStyle != nullptr && m_pValue != nullptr && callback != nullptr)
    m_pStyle->WalkGeometry(m_pValue, callback, context);
}

bool kxCLayerStyle::Label::Begin() {
  return m_pStyle != nullptr && m_pLabelStyle != nullptr && m_pStyle->BeginObjects(m_pLabelStyle);
}

kxCLabelItem* kxCLayerStyle::Label::Next() {
  kxIDrawObject* object = m_pStyle != nullptr ? m_pStyle->NextObject() : nullptr;
  if (object == nullptr) return nullptr;
  // Bound without ownership, so the item never deletes the style's object. The returned item is
  // reused by the next call; callers must not keep it across steps.
  m_Item.Bind(object, false);
  return &m_Item;
}

void kxCLayerStyle::Bind(kxIDrawStyle* style) {
  m_pStyle = style;
  for (int32_t i = 0; i < 6; ++i) {
    m_Props[i].m_pStyle = style;
    // Value numbers start at 1, so slot 0 holds value 1 and slot 5 holds value 6. Value 7 is the
    // label style, bound below.
    m_Props[i].m_pValue = style != nullptr ? style->Value(i + 1) : nullptr;
  }
  // Drops the object of the previous walk, so that the item does not still point to it under the
  // new style.
  m_Label.m_Item.Bind(nullptr, false);
  m_Label.m_pStyle = style;
  m_Label.m_pLabelStyle = style != nullptr ? style->Value(7) : nullptr;
  m_Label.m_nWord = m_Label.m_pLabelStyle != nullptr ? m_Label.m_pLabelStyle->count : 0;
}

uint16_t kxCLayerStyle::GetStyleId() const { return m_pStyle != nullptr ? m_pStyle->Id() : 0; }

const kxCLayerStyle::Property* kxCLayerStyle::GetProperty(int32_t n) const {
  // Numbers 1 to 4 are served here, although six slots are bound; number 4 is slot 3.
  if (m_pStyle == nullptr || n < 1 || n > 4 || m_pStyle->Value(n) == nullptr) return nullptr;
  return &m_Props[n - 1];
}

kxCLayerStyle::Label* kxCLayerStyle::GetLabel() {
  if (m_pStyle == nullptr || m_pStyle->Value(7) == nullptr) return nullptr;
  return &m_Label;
}
