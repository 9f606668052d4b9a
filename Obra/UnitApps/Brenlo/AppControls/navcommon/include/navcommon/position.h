// The application's current position. The position keeper, an engine
// consumer of the location data provider's position (0x02000002), copies
// every delivery into one process-wide data object, the position cache,
// and stores the last valid fix and its local time in the saved settings
// (0x0D011079, 0x0D01107F) on the first valid fix and every 15th, so that
// after a restart without a fix the provider and the screens start from it.
// Deliveries run in the provider's thread; screens read the cache on the
// GUI thread; both go through the cache's lock, and the keeper's own
// members through the keeper's.
#pragma once

#include <cstdint>
#include <mutex>

#include "ce/time.h"
#include "kx/segid.h"
#include "ovnbccomponent.h"
#include "ovndata.h"
#include "ovnldprecords.h"

constexpr ovnDataID_t kSavedLastPosition = 0x0D011079u;      // PositionTriple, 24 bytes
constexpr ovnDataID_t kSavedLastPositionTime = 0x0D01107Fu;  // FILETIME, local time

// Longitude, latitude (degrees), altitude (metres), as stored.
struct PositionTriple {
  double longitude = 0.0;
  double latitude = 0.0;
  double altitude = 0.0;
};
static_assert(sizeof(PositionTriple) == 24);

// Used when custom-position mode is on and nothing else is known.
constexpr PositionTriple kDefaultPosition{-115.16396, 36.12993, 0.0};

using CPositionCacheData = ovnCData<ovnPositionData_t>;
CPositionCacheData& PositionCache();

// The cache's record under its lock: 0, or the lock's result (output
// untouched).
int32_t GetCachedPosition(ovnPositionData_t* out);
// "Here" for a screen: the cached fix (or, with custom-position mode off,
// whatever the cache holds) and the local time now; with custom-position
// mode on and no fix, the saved position and its saved time, else the
// default position. Always true.
bool GetCurrentPosition(PositionTriple* position, FILETIME* time);
void GetCurrentMapPosition(kxPosition_t* out);
// The keeper's last valid fix, else the default position.
void GetCurrentOrDefaultPosition(PositionTriple* out);
// Metres between two positions in 1e-5 degree.
int32_t GetPositionDistance(kxPosition_t a, kxPosition_t b);
// Degrees to 1e-5 degree, halves rounded up.
int32_t RoundToMapUnit(double degrees);
bool ReadSavedPosition(PositionTriple* out, ovnDataID_t id, uint16_t version);

class CPositionKeeper : public ovnBCComponent {
 public:
  static void Start();
  static void Stop();
  static CPositionKeeper* Instance();

  ~CPositionKeeper() override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
  // Keeps the cached fix and stores it when forced or due; a cache without
  // a valid fix changes nothing.
  void OnPosition(bool force);

  uint32_t ValidFixes() const;
  bool LastPosition(PositionTriple* position, FILETIME* time) const;

 private:
  CPositionKeeper();
  static void OnPositionDelivery(ovnBCComponent* consumer, ovnBCComponent* publisher,
                                 ovnDataID_t id, ovnCData<>* data);

  mutable std::mutex m_lock;
  ovnBCComponent* m_publisher = nullptr;
  PositionTriple m_last;
  FILETIME m_lastTime{};
  uint32_t m_count = 0;
};
