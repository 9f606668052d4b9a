/*
 * Keeps the listeners of a thumbnail list and calls them in turn on a reset, a changed item or a
 * ready thumbnail, with the listener array's address as first argument.
 */
#include "photoview/thumblistmodel.h"

namespace {
IThumbListListener* At(const CMPtrArray& a, int32_t i) {
  return static_cast<IThumbListListener*>(a.GetAt(i));
}
}  // namespace

void CThumbListModel::NotifyReset(int32_t count) {
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    At(m_listeners, i)->OnListReset(&m_listeners, count);
}

void CThumbListModel::NotifyItemChanged(int32_t index) {
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    At(m_listeners, i)->OnItemChanged(&m_listeners, index);
}

void CThumbListModel::NotifyThumbnailReady(int32_t index) {
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    At(m_listeners, i)->OnThumbnailReady(&m_listeners, index);
}

// The base has no text and gives an empty string.
void CThumbListModel::GetItemText(int32_t, WCHAR* buffer, int32_t size) {
  if (buffer && size > 0) buffer[0] = 0;
}

// A listener already present is refused, so one change calls it once. A new one gets a reset with
// the current count at once and so starts in step with the list.
void CThumbListModel::AddListener(IThumbListListener* listener) {
  if (!listener || m_listeners.Find(listener) >= 0) return;
  if (m_listeners.Add(listener) < 0) return;
  listener->OnListReset(&m_listeners, GetCount());
}

void CThumbListModel::RemoveListener(IThumbListListener* listener) {
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    if (m_listeners.GetAt(i) == listener) {
      m_listeners.RemoveAt(i);
      return;
    }
}

int32_t CThumbListModel::IsValidIndex(int32_t index) {
  return index >= 0 && index < GetCount() ? 1 : 0;
}
