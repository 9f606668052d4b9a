// The media file hub and its listeners.
#include "media/mediafilehub.h"

#include <algorithm>
#include <memory>

namespace {

// Links the hub and its listeners in both directions, so that whichever is destroyed first takes
// itself out of the other's list and leaves no dangling pointer. AddListener writes both links.
// NotifyListeners holds both locks while it calls out, so OnMediaFile must not register or notify
// on the same hub: std::mutex is not recursive.
template <class T>
void RemoveFirst(std::list<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

CMediaFileListener::~CMediaFileListener() {
  for (CMediaFileHub* hub : m_hubs) RemoveFirst(hub->m_listeners, this);
}

CMediaFileHub& CMediaFileHub::Instance() {
  // Made on first use, gone at exit.
  static auto* hub = new CMediaFileHub;
  static const std::unique_ptr<CMediaFileHub> owner(hub);
  return *hub;
}

CMediaFileHub::~CMediaFileHub() {
  for (CMediaFileListener* l : m_listeners) RemoveFirst(l->m_hubs, this);
}

void CMediaFileHub::AddListener(CMediaFileListener* listener) {
  std::lock_guard lk(m_listLock);
  if (std::find(listener->m_hubs.begin(), listener->m_hubs.end(), this) == listener->m_hubs.end())
    listener->m_hubs.push_back(this);
  if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
    m_listeners.push_back(listener);
}

bool CMediaFileHub::NotifyListeners() {
  std::lock_guard list(m_listLock);
  std::lock_guard notify(m_notifyLock);
  bool all = true;
  for (CMediaFileListener* l : m_listeners)
    if (!l->OnMediaFile(*this)) {
      all = false;
      break;
    }
  AfterNotify();
  return all;
}

void CMediaFileHub::SetFilePath(const std::u16string& path) {
  // An empty path counts as handed over too, and nothing here turns HasFile back to false.
  m_path = path;
  m_hasPath = true;
}
