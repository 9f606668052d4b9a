// The list models the thumbnail views show: item count, texts, types,
// thumbnails and check marks, with listeners told of resets, item changes
// and thumbnails that became available. The sender every listener gets is
// the model's listener list. Models do not own their listeners; all of it
// lives on the thread of the window that shows it.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "media/imageframe.h"
#include "media/ptrcontainers.h"

class IThumbListListener {
 public:
  virtual ~IThumbListListener() = default;
  virtual void OnListReset(CMPtrArray* sender, int32_t count) = 0;
  virtual void OnItemChanged(CMPtrArray* sender, int32_t index) = 0;  // -1: all
  virtual void OnThumbnailReady(CMPtrArray* sender, int32_t index) = 0;
};

// Item types.
constexpr int32_t kThumbItemOther = 0;
constexpr int32_t kThumbItemImage = 1;
constexpr int32_t kThumbItemVideo = 2;
constexpr int32_t kThumbItemAudio = 3;

class CThumbListModel {
 public:
  CThumbListModel() = default;
  virtual ~CThumbListModel() = default;
  CThumbListModel(const CThumbListModel&) = delete;
  CThumbListModel& operator=(const CThumbListModel&) = delete;

  // `request` is the engine's thumbnail request record (two words) or null.
  virtual ImageFrame* GetThumbnail(int32_t, int32_t*) { return nullptr; }
  virtual void ReleaseThumbnail(int32_t) {}
  virtual void PrefetchThumbnails(int32_t, int32_t) {}
  virtual void NotifyReset(int32_t count);
  virtual void NotifyItemChanged(int32_t index);
  virtual void NotifyThumbnailReady(int32_t index);
  virtual int32_t GetCount() { return 0; }
  virtual void SetCheck(int32_t, int32_t) {}
  virtual int32_t GetCheck(int32_t) { return 0; }
  virtual void ClearChecks() {}
  virtual void Reserved10() {}
  virtual int32_t GetItemType(int32_t) { return kThumbItemOther; }
  virtual void GetItemText(int32_t index, WCHAR* buffer, int32_t size);
  // A listener joins once and is reset at once with the current count.
  virtual void AddListener(IThumbListListener* listener);
  virtual void RemoveListener(IThumbListListener* listener);
  virtual int32_t IsValidIndex(int32_t index);
  virtual void Reserved16() {}
  virtual void Reserved17() {}

  CMPtrArray* Sender() { return &m_listeners; }
  int32_t ListenerCount() const { return m_listeners.Count(); }

 protected:
  CMPtrArray m_listeners{nullptr};
};
