// The nearest street from the loaded map's road network, through the road
// services and map context the engine's start joined; see runner.h.
#include <cmath>

#include "kx/maps/dbengine.h"
#include "kxdb/roadnetwork.h"
#include "trekdemo/runner.h"

namespace trekdemo {
namespace {

// As far as a position may lie from a street and still be on it.
constexpr double kReachMetres = 60.0;

class MapStreetNamer final : public IStreetNamer {
 public:
  MapStreetNamer(kxCDbEngine* engine, kxCDbHandle* handle)
      : m_engine(engine), m_handle(handle), m_session(handle) {}
  ~MapStreetNamer() override { m_engine->DestroyHandle(m_handle); }
  const char* Name() const override { return "the map's road network"; }
  bool Ready() const { return m_session.IsValid(); }

  std::string NearestStreet(GeoPoint p) override {
    kxSegID_t seg;
    double metres = 0;
    if (kxDbFindNearestSegment(&m_session, p.lon, p.lat, kReachMetres, &seg, nullptr, &metres) !=
        KX_DB_OK)
      return {};
    kxSegNames_t names;
    if (kxDbGetSegmentNames(&m_session, &seg, &names) != KX_DB_OK || names.m_nCount == 0) return {};
    return names.m_Names[0];
  }

 private:
  kxCDbEngine* m_engine;
  kxCDbHandle* m_handle;
  kxCDbSession m_session;
};

}  // namespace

std::unique_ptr<IStreetNamer> MakeMapStreetNamer(kxCDbEngine* engine) {
  if (engine == nullptr) return nullptr;
  kxCDbHandle* handle = engine->CreateHandle(0);
  if (handle == nullptr) return nullptr;
  auto namer = std::make_unique<MapStreetNamer>(engine, handle);
  if (!namer->Ready()) return nullptr;
  return namer;
}

}  // namespace trekdemo
