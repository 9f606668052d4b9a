// Layer access over the draw-layer list and the map catalogue.
#include "kx/mapview/layer_access.h"

#include <new>

#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/places/accessors.h"

// Gives callers the prepared draw layers, layer descriptions, place names, layer styles and label
// items. Prepare fills the draw-layer list that the count and entry getters read, and Finish ends
// that use. Descriptions join the catalogue's data with the header from a lookup such as the one
// built here. Without a list or catalogue the methods return empty results or a not-ready status.
kxLayerHeaderSource kxLayerHeadersOf(const kxCLayerTable* table) {
  if (table == nullptr) return {};
  // The lookup keeps the bare table pointer, so the table must outlive it. An index past the end
  // and a cursor in error both give null.
  return [table](uint16_t layer) -> const kxLayerInfo* {
    const kxCLayerCursor* c = layer < table->GetCount() ? table->GetLayer(layer) : nullptr;
    return c != nullptr && !c->InError() ? c->info : nullptr;
  };
}

int32_t kxCLayerAccess::Prepare(const int32_t rect[4], int32_t mode, const int32_t* clip) {
  if (m_pList == nullptr || rect == nullptr) return kxStatusNotReady;
  const kxIntRect_t visible{rect[0], rect[1], rect[2], rect[3]};
  kxIntRect_t shifted{};
  if (clip != nullptr) shifted = {clip[0], clip[1], clip[2], clip[3]};
  // Only the low byte of mode is passed on, and any failure becomes kxStatusNotReady. Without a
  // clip the list gets null rather than the empty rectangle.
  return m_pList->QueryLayers(visible, mode & 0xFF, clip != nullptr ? &shifted : nullptr) == 0
             ? 0
             : kxStatusNotReady;
}

void kxCLayerAccess::Finish() {
  if (m_pList != nullptr) m_pList->EndLayers();
}

uint16_t kxCLayerAccess::GetLayerCount() const {
  return m_pList != nullptr ? static_cast<uint16_t>(m_pList->GetDrawLayers().size()) : 0;
}

const kxDrawLayerEntry_t* kxCLayerAccess::GetLayers() const {
  if (m_pList == nullptr || m_pList->GetDrawLayers().empty()) return nullptr;
  // Points into the list's own storage, which the next Prepare clears and refills; read the
  // entries before that.
  return m_pList->GetDrawLayers().data();
}

kxLayerDescription_t kxCLayerAccess::GetLayerDescription(uint16_t index) const {
  kxLayerDescription_t d;
  // An index outside the catalogue returns the description with its default values, so the caller
  // gets no separate error.
  if (m_pCatalog == nullptr || index == 0xFFFF || index >= m_pCatalog->LayerCount()) return d;
  const kxLayerInfo_t& l = m_pCatalog->Layers()[index];
  const kxLayerInfo* header = m_directory ? m_directory(index) : nullptr;
  kxLayerDirectoryInfo_t directory;
  if (header != nullptr) {
    directory.params[0] = header->scaleX;
    directory.params[1] = header->scaleY;
    directory.params[2] = header->originX;
    directory.params[3] = header->originY;
    // The bounds run xmin, xmax, ymin, ymax, unlike the rectangles in Prepare, which put both
    // minima first.
    directory.bounds[0] = header->xmin;
    directory.bounds[1] = header->xmax;
    directory.bounds[2] = header->ymin;
    directory.bounds[3] = header->ymax;
    directory.value16 = header->value16;
    directory.recordType = header->recordType;
    directory.value32 = header->value32;
  }
  // Without a header null is passed, so the catalogue is not given a directory that was never
  // filled.
  const kxLayerInfoRecord_t info =
      m_pCatalog->GetLayerInfo(index, header != nullptr ? &directory : nullptr);
  for (int i = 0; i < 4; ++i) {
    d.params[i] = info.params[i];
    d.bounds[i] = info.bounds[i];
  }
  // The layer index is the upper half of the word: 0x00030007 gives 3.
  d.layerIndex = static_cast<int16_t>(info.mapWord >> 16);
  d.name = info.name != nullptr ? info.name : "";
  // A group number outside the catalogue leaves the group name at its default.
  if (l.group < m_pCatalog->GroupCount()) d.groupName = m_pCatalog->Groups()[l.group].name;
  // The order is not numeric: 16 becomes 3 and 15 becomes 4. Record types not listed become 5.
  switch (info.recordType) {
    case 11: d.kind = 0; break;
    case 12: d.kind = 1; break;
    case 13: d.kind = 2; break;
    case 16: d.kind = 3; break;
    case 15: d.kind = 4; break;
    default: d.kind = 5; break;
  }
  // value16 fills the upper half and styleId the lower: 2 and 0x15 give 0x00020015. The shift is
  // done unsigned, so a set top bit does not overflow a signed value.
  d.word = static_cast<int32_t>(static_cast<uint32_t>(info.value16) << 16 | l.styleId);
  d.value = info.value32;
  return d;
}

std::vector<kxNamedLayer_t> kxCLayerAccess::NamedLayers() const {
  std::vector<kxNamedLayer_t> out;
  const uint16_t n = m_pCatalog != nullptr ? m_pCatalog->LayerCount() : 0;
  for (uint16_t i = 0; i < n; ++i) {
    const kxLayerDescription_t d = GetLayerDescription(i);
    // Adds one entry per catalogue layer, in order, so a position in the result is also the layer
    // index.
    out.push_back({d.kind, d.name, d.groupName});
  }
  return out;
}

kxIntRect_t kxCLayerAccess::SwapClipRect(const kxIntRect_t& rect) {
  if (m_pList != nullptr) return m_pList->SwapClipRect(rect);
  const kxIntRect_t previous = m_clip;
  m_clip = rect;
  return previous;
}

bool kxCLayerAccess::ReadPlaceName(const kxPlaceRow_t& entry, char* buffer, uint32_t size) const {
  if (buffer == nullptr || size == 0) return false;
  // Ends the buffer at once, so the early return below leaves an empty string.
  buffer[0] = 0;
  // Rows count from 1; zero and negative rows are refused before the cast to unsigned could turn
  // them into large numbers.
  if (m_pPlaces == nullptr || entry.row < 1) return false;
  kxCPlaceLayerAccessor* accessor = m_pPlaces->GetAccessor(entry.layer);
  return accessor != nullptr &&
         accessor->ReadFieldAt(static_cast<uint32_t>(entry.row), 0, buffer, size);
}

kxCLayerStyle* kxCLayerAccess::GetLayerStyle(const kxDrawLayerEntry_t* layer) {
  kxIDrawStyle* style =
      m_pList != nullptr && layer != nullptr ? m_pList->GetLayerStyle(*layer) : nullptr;
  if (style == nullptr) return nullptr;
  // One style object serves all calls, so a second call changes what the earlier pointer shows.
  m_Style.Bind(style);
  return &m_Style;
}

kxCLabelItem* kxCLayerAccess::CreateLabelItem(const kxObjectRef& ref) {
  kxIDrawObject* object = m_pList != nullptr ? m_pList->MakeDrawObject(ref) : nullptr;
  if (object == nullptr) return nullptr;
  auto* item = new (std::nothrow) kxCLabelItem;
  if (item == nullptr) {
    // No item exists to take over the object, so it has to be deleted here.
    delete object;
    return nullptr;
  }
  // Passing true hands the object to the item; the caller deletes the item and the object goes
  // with it.
  item->Bind(object, true);
  return item;
}
