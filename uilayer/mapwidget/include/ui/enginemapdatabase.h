// The map widget's database over the running map engine: views of its
// loaded map set, and the box of the second loaded map image.
#pragma once

#include <memory>

#include "ui/mapwidget.h"

class kxCMapSet;
class kxCMapSetViewSource;

class CEngineMapDatabase final : public IMapWidgetDatabase, public kxIMapImages {
 public:
  CEngineMapDatabase();
  ~CEngineMapDatabase() override;
  // Null while the engine has no loaded maps.
  kxIMapViewSource* Source() override;
  kxIMapImages* Images() override { return this; }
  bool SecondImageBounds(double* x1, double* y1, double* x2, double* y2) override;
  int32_t LayerCount() override;
  int32_t MapCount() override;

 private:
  kxCMapSet* m_set = nullptr;
  std::unique_ptr<kxCMapSetViewSource> m_source;
};
