// The image viewer component (class 0x90840320) behind the photo viewer
// control: created through the component manager, initialised with 0 and
// driven through its entries; released with the engine.
#pragma once

#include <memory>

#include "media/component.h"
#include "photoview/photoviewer.h"

class ComponentViewerEngine : public PhotoViewerEngine {
 public:
  // Null when the class is not registered or its initialisation fails.
  static std::unique_ptr<ComponentViewerEngine> Create(SysCompMgr* manager);
  ~ComponentViewerEngine() override;

  int32_t Init(const PhotoViewerDrawing& drawing) override;
  int32_t SetProperty(uint32_t id, const void* value, int32_t size) override;
  int32_t GetProperty(uint32_t id, void* value, int32_t size) override;
  int32_t SetSource(int32_t (*count)(int32_t* out, void* context),
                    int32_t (*path)(int32_t index, WCHAR* buffer, void* context),
                    int32_t (*current)(int32_t* out, void* context), void* context) override;
  int32_t SetEventCallback(int32_t (*event)(uint32_t code, int32_t flag, void* context),
                           void* context) override;
  int32_t Command(uint32_t code, int32_t stop) override;
  int32_t Redraw() override;
  // The component presents its frames itself, through the drawing record.
  int32_t Present() override { return 0; }
  int32_t Activate(int32_t on) override;
  int32_t CurrentIndex() override;

 private:
  explicit ComponentViewerEngine(void* object);
  struct Display;
  void* m_object;
  std::unique_ptr<Display> m_display;
  struct Source;
  std::unique_ptr<Source> m_source;
};
