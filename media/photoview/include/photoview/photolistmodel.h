// The photo list model: one media query list as a thumbnail list model,
// with item types by extension and thumbnails from the thumbnail engine
// component, which ThumbEngineClient creates and configures and which
// calls back into the model for the item count and paths.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "photoview/pvquerylist.h"
#include "photoview/thumblistmodel.h"

constexpr uint32_t kPvThumbFormat = 0x15000454;  // RGB565
constexpr int32_t kPvThumbWidth = 95;
constexpr int32_t kPvThumbHeight = 62;

typedef int32_t (*PvEventFn)(uint32_t code, int32_t index, void* model);
typedef int32_t (*PvCountFn)(int32_t* out, void* model);
typedef int32_t (*PvPathFn)(int32_t index, WCHAR* buffer, void* model);

class ThumbEngineClient {
 public:
  explicit ThumbEngineClient(SysCompMgr* manager) : m_manager(manager) {}
  ~ThumbEngineClient() { Release(); }
  ThumbEngineClient(const ThumbEngineClient&) = delete;
  ThumbEngineClient& operator=(const ThumbEngineClient&) = delete;

  // 1 with the engine made (or already there); 0 otherwise.
  int32_t Setup(uint32_t format, int32_t width, int32_t height);
  void SetSource(int32_t source, int32_t argument);
  // 1 without engine, else 0 with it released.
  int32_t Release();
  void Install(void* model, PvEventFn event, PvCountFn count, PvPathFn path);

  void* Engine() const { return m_engine; }
  int32_t Active() const { return m_active; }
  void* Model() const { return m_model; }

  // The engine's callbacks: forward to the model's (5 without them).
  static void EngineEvent(uint32_t code, int32_t index, void* client);
  static int32_t EngineCount(int32_t* count, void* client);
  static int32_t EnginePath(int32_t index, WCHAR* path, void* client);

 private:
  void* m_engine = nullptr;
  SysCompMgr* m_manager;
  void* m_model = nullptr;
  PvEventFn m_event = nullptr;
  PvCountFn m_count = nullptr;
  PvPathFn m_path = nullptr;
  int32_t m_active = 0;
};

// Item type of a path: by the extension after its last ".", ASCII lowered.
int32_t PvItemTypeOfPath(const WCHAR* path);

class PhotoListModel : public CThumbListModel, public IMediaQueryListener {
 public:
  PhotoListModel(ThumbEngineClient* client, PvMediaQueryList* list);
  ~PhotoListModel() override;

  ImageFrame* GetThumbnail(int32_t index, int32_t* request) override;
  void ReleaseThumbnail(int32_t index) override;
  void PrefetchThumbnails(int32_t a, int32_t b) override;
  int32_t GetCount() override;
  void SetCheck(int32_t index, int32_t on) override;
  int32_t GetCheck(int32_t index) override;
  void ClearChecks() override;
  void SetAllChecks();
  int32_t GetItemType(int32_t index) override;
  void GetItemText(int32_t index, WCHAR* buffer, int32_t size) override;

  void OnResultChanged(CMPtrArray*, int32_t count) override { NotifyReset(count); }
  void OnItem(CMPtrArray*, int32_t index) override { NotifyItemChanged(index); }

  void SetThumbEngine(ThumbEngineClient* client);
  void SetActive(int32_t value, int32_t argument);
  // 0 with the path of an existing file; 1 inactive or no file (empty
  // text); 2 for length <= 0; 5 without list.
  int32_t GetItemPath(int32_t index, WCHAR* buffer, int32_t length);

  static int32_t ModelEvent(uint32_t code, int32_t index, void* model);
  static int32_t ModelCount(int32_t* out, void* model);
  static int32_t ModelPath(int32_t index, WCHAR* buffer, void* model);

 private:
  ThumbEngineClient* m_client = nullptr;
  PvMediaQueryList* m_list;
  int32_t m_active = 1;
};
