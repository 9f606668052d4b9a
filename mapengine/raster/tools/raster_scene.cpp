// raster_scene OUTDIR: draws the scripted scene on every canvas class and
// writes OUTDIR/scene_<class>.png for each.
#include <cstdio>
#include <string>

#include "kx/raster_tools/scene.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: raster_scene OUTDIR\n");
    return 2;
  }
  for (const kxSceneClass& cls : kxSceneClasses()) {
    std::vector<uint16_t> pixels;
    kxDrawScene(cls.name, &pixels);
    const std::string path = std::string(argv[1]) + "/scene_" + cls.name + ".png";
    if (!kxWriteScenePng(path, pixels, kSceneWidth, kSceneHeight, cls.rgb555)) {
      std::fprintf(stderr, "raster_scene: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
