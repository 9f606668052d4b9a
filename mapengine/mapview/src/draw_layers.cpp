// The draw-layer list over the drawing preparation's pass log.
#include "kx/mapview/draw_layers.h"

#include "kx/mapview/draw_objects.h"

// Runs the drawing preparation and copies its pass log into a list of layer entries. An entry can
// then be turned back into its draw source or layer style. QueryLayers has to succeed before there
// are entries to use; it empties the list first, so a failed call leaves none.
int32_t kxCDrawLayerList::QueryLayers(const kxIntRect_t& visible, int32_t mode,
                                      const kxIntRect_t* shifted) {
  m_entries.clear();
  if (m_pPrep == nullptr) return kxStatusNotReady;
  m_pPrep->mapMode = mode;
  if (!m_pPrep->Draw(visible, 0, 0, shifted != nullptr ? *shifted : kxIntRect_t{})) {
    return kxStatusNotReady;
  }
  const kxCPassLog& log = m_pPrep->Log();
  m_entries.reserve(log.Count());
  // Kind and index are stored in the order in which GetSource puts code and layer back into a pass
  // record; the two must stay in step.
  for (uint32_t i = 0; i < log.Count(); ++i) m_entries.push_back({log[i].kind, log[i].index});
  return 0;
}

kxCDrawSource* kxCDrawLayerList::GetSource(const kxDrawLayerEntry_t& entry) {
  if (m_pPrep == nullptr) return nullptr;
  const kxPassRecord_t record{entry.code, entry.layer};
  return m_pPrep->GetSource(&record);
}

kxIntRect_t kxCDrawLayerList::SwapClipRect(const kxIntRect_t& rect) {
  // With a preparation the rectangle is swapped in its own clipRect, so it takes effect there;
  // otherwise it is only held in the list. Passing the returned rectangle back restores the
  // earlier state.
  kxIntRect_t& clip = m_pPrep != nullptr ? m_pPrep->clipRect : m_clip;
  const kxIntRect_t previous = clip;
  clip = rect;
  return previous;
}

kxIDrawStyle* kxCDrawLayerList::GetLayerStyle(const kxDrawLayerEntry_t& entry) {
  return m_pObjects != nullptr ? m_pObjects->LayerStyle(entry) : nullptr;
}

kxIDrawObject* kxCDrawLayerList::MakeDrawObject(const kxObjectRef& ref) {
  return m_pObjects != nullptr ? m_pObjects->MakeDrawObject(ref) : nullptr;
}
