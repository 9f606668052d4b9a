// bench-links: media_imageengine platform_testimages exiv2
// A position geotagged into 20 camera-like 1600 x 1200 photos of one
// folder (no Exif before the first write): by the Exif metadata component
// one photo a call (each replacement made durable by its folder's sync), by
// the component as one batch (one sync at the batch's end), and by exiv2's
// library (read, GPS tags set, written; it syncs nothing). Each round puts
// the photos back first, outside the timing, and the three take turns at
// going first; the counters are the medians of 15 rounds' ratios, per
// photo, against exiv2.
#include <benchmark/benchmark.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchstats.h"
#include "media/exifmeta.h"
#include "support/cameraphoto.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 20;
constexpr int kRounds = 15;

void PutPhotos(const fs::path& dir, const std::vector<uint8_t>& photo) {
  for (int i = 0; i < kPhotos; ++i) {
    std::ofstream out(dir / ("p" + std::to_string(i) + ".jpg"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(photo.data()),
              static_cast<std::streamsize>(photo.size()));
  }
}

bool Ours(bool batch, const GpsExifRecord& r) {
  bool ok = true;
  if (batch) ExifBeginBatch();
  for (int i = 0; i < kPhotos; ++i) {
    const std::u16string path = u"\\p" + ce::from_utf8(std::to_string(i)) + u".jpg";
    ok = ExifWriteGps(path.c_str(), &r) == 0 && ok;
  }
  if (batch) ok = ExifEndBatch() == 0 && ok;
  return ok;
}

bool Exiv2Tags(const fs::path& dir) {
  try {
    for (int i = 0; i < kPhotos; ++i) {
      auto image = Exiv2::ImageFactory::open((dir / ("p" + std::to_string(i) + ".jpg")).string());
      image->readMetadata();
      Exiv2::ExifData& exif = image->exifData();
      exif["Exif.GPSInfo.GPSVersionID"] = "2 2 0 0";
      exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
      exif["Exif.GPSInfo.GPSLatitude"] = "33/1 30/1 0/1000";
      exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
      exif["Exif.GPSInfo.GPSLongitude"] = "151/1 15/1 0/1000";
      exif["Exif.GPSInfo.GPSAltitudeRef"] = Exiv2::byte(0);
      exif["Exif.GPSInfo.GPSAltitude"] = "12/1";
      image->writeMetadata();
    }
  } catch (const Exiv2::AnyError& e) {
    std::fprintf(stderr, "exiv2: %s\n", e.what());
    return false;
  }
  return true;
}

void BM_GeotagAgainstExiv2(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("bench_geotag_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string savedRoot = ce::device_root();
  ce::set_device_root(dir.string());
  const std::vector<uint8_t> photo = camphoto::Photo(1600, 1200, false);
  GpsExifRecord r;
  GpsExifFromDegrees(-33.5, 151.25, 12, &r);
  std::vector<double> single, batch, exiv2, singleRatio, batchRatio;
  bool ok = true;
  for (auto _ : state) {
    for (int round = 0; round < kRounds && ok; ++round) {
      double t[3] = {};
      for (int k = 0; k < 3 && ok; ++k) {
        const int which = (round + k) % 3;
        PutPhotos(dir, photo);
        t[which] = Seconds([&] { ok = which == 2 ? Exiv2Tags(dir) : Ours(which == 1, r); });
      }
      single.push_back(t[0] * 1e3 / kPhotos);
      batch.push_back(t[1] * 1e3 / kPhotos);
      exiv2.push_back(t[2] * 1e3 / kPhotos);
      singleRatio.push_back(t[0] / t[2]);
      batchRatio.push_back(t[1] / t[2]);
    }
  }
  ce::set_device_root(savedRoot);
  fs::remove_all(dir);
  if (!ok) {
    state.SkipWithError("a geotag failed");
    return;
  }
  state.counters["single_ms"] = Median(single);
  state.counters["batch_ms"] = Median(batch);
  state.counters["exiv2_ms"] = Median(exiv2);
  state.counters["single_vs_exiv2"] = Median(singleRatio);
  state.counters["batch_vs_exiv2"] = Median(batchRatio);
}
BENCHMARK(BM_GeotagAgainstExiv2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
