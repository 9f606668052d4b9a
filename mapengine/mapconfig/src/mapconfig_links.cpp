#include "kx/mapconfig/mapconfig_links.h"

kxMapConfigPlace_t kxMapConfigPlaceOf(const kxCMapConfig& config) {
  kxMapConfigPlace_t p;
  p.main = config.MainFile();
  p.poi = config.PoiFile();
  p.mapIndex = config.MapIndex();
  p.firstLayer = config.FirstLayer();
  p.layerCount = config.LayerCount();
  p.mainLayers = config.MainFileLayers();
  p.imageType = config.ImageType();
  p.baseMap = config.MapIndex() == 0;
  p.poiIndex = config.PoiIndex();
  p.layersFolder = config.LayersFolder();
  return p;
}
