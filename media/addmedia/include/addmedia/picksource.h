// The media queries of the add-media screens: photos and videos (kinds 1
// and 4) or the voice recordings (audio of the recordings folder), with a
// sort code that can change while the list stays open.
#pragma once

#include <cstdint>

#include "media/medialibclient.h"
#include "media/mediaquery.h"

constexpr int32_t kKindPhotosAndVideos = 5;
constexpr int32_t kKindAudio = 2;
constexpr int32_t kSortByName = 1;
constexpr int32_t kSortByDate = 2;
constexpr int32_t kSortByDistance = 5;
constexpr int32_t kSortRecordings = 7;

class PickQuerySource : public CMediaQuerySource {
 public:
  PickQuerySource(int32_t kinds, int32_t sortCode, bool recordingsOnly);
  ~PickQuerySource() override;
  const uint32_t* BuildQuery() override;
  int32_t GetValue(void* library, int32_t id, uint32_t property, void* buffer,
                   int32_t size) override;
  int32_t SetValue(void* library, int32_t id, uint32_t property, const void* value,
                   int32_t size) override;
  int32_t AddItem(void*, const WCHAR*, int32_t*) override { return 0; }
  int32_t RemoveItem(void* library, int32_t id) override;

  // Takes effect at the list's next run of the query.
  void SetSortOrder(int32_t sortCode);
  int32_t SortOrder() const { return m_spec ? m_spec->sortCode : 0; }

  static PickQuerySource* PhotosAndVideos(int32_t sortCode) {
    return new PickQuerySource(kKindPhotosAndVideos, sortCode, false);
  }
  static PickQuerySource* Recordings(int32_t sortCode) {
    return new PickQuerySource(kKindAudio, sortCode, true);
  }

 private:
  MediaQuerySpec* m_spec = nullptr;
};

// The number of items the query finds: -1 when it cannot be built or run.
int32_t CountPickItems(CMediaLibClient* client, PickQuerySource* source);
