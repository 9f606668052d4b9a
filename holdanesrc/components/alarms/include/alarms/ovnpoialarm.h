// Point-of-interest proximity alarm: raises when points of interest of a
// category lie near the fix. Its searcher asks the map's group search for
// the POIs around the fix (at most once per timer period when the timer is
// enabled) and keeps them in a cache; every fix checks the cache against
// two zones, a far one with a narrow half-angle and a near one with a wide
// half-angle, taken from the absolute bearing fix -> POI.
//
// Threads: everything runs in the alarm thread except OnTimer, which runs
// in the timer service's thread and only stops the timer and sets the
// expired flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "alarms/ovnalarm.h"
#include "kxdb/placesearch.h"
#include "ovnosabstraction.h"

class ovnCPoiAlarm;

typedef std::map<uint32_t, kxPosition_t> ovnPoiMap_t;

// The searcher family: kind value and cache here, the group search in the
// middle level, the category search (kind 1) at the leaf.
class ovnCPoiSearchBase {
 public:
  explicit ovnCPoiSearchBase(int32_t kind) : m_nKind(kind) {}
  virtual ~ovnCPoiSearchBase() = default;
  virtual ovnCPoiSearchBase* Clone() const = 0;
  // At most 45 characters and a terminator; 0 or -1.
  virtual int32_t GetCategoryName(char* buffer) = 0;
  // Rebuilds the cache around the fix; -1 without a ready group search, on
  // a refused search or an empty result.
  virtual int32_t Search(const ovnPVTData_t& fix, const ovnCPoiAlarm& alarm) = 0;
  // Fills `out` with the cached POIs in a zone; 1 when any.
  virtual uint8_t Check(const ovnPVTData_t& fix, ovnPoiMap_t* out) = 0;

  int32_t GetKind() const { return m_nKind; }
  const ovnPoiMap_t& GetCache() const { return m_Cache; }

 protected:
  int32_t m_nKind;
  ovnPoiMap_t m_Cache;
};

class ovnCPoiGroupSearch : public ovnCPoiSearchBase {
 public:
  explicit ovnCPoiGroupSearch(int32_t kind) : ovnCPoiSearchBase(kind) {}
  ~ovnCPoiGroupSearch() override { delete m_pGroupSearch; }
  // Clears the cache and builds a group search over the handle and
  // database: 0 when it is ready, else -1 (no search kept).
  int32_t Attach(kxCDbHandle* handle, kxCDbDatabase* database);
  // Clears the cache and takes a group search already made (owned): 0 when
  // it is ready, else -1 (deleted).
  int32_t AttachSearch(kxCDbGroupSearch* search);
  bool IsAttached() const { return m_pGroupSearch != nullptr; }
  // Clears the cache and drops the group search.
  void Detach() { AttachSearch(nullptr); }

 protected:
  kxCDbGroupSearch* m_pGroupSearch = nullptr;
};

#define OVN_POI_NAME_SIZE 46

class ovnCPoiSearch : public ovnCPoiGroupSearch {
 public:
  ovnCPoiSearch() : ovnCPoiGroupSearch(1) {}
  ovnCPoiSearchBase* Clone() const override;
  int32_t GetCategoryName(char* buffer) override;
  int32_t Search(const ovnPVTData_t& fix, const ovnCPoiAlarm& alarm) override;
  uint8_t Check(const ovnPVTData_t& fix, ovnPoiMap_t* out) override;

  uint32_t GetFlags() const { return m_nFlags; }
  void SetFlags(uint32_t flags) { m_nFlags = flags; }
  int16_t GetCategory() const { return m_nCategory; }
  void SetCategory(int16_t c) { m_nCategory = c; }
  int16_t GetSubcategory() const { return m_nSubcategory; }
  void SetSubcategory(int16_t s) { m_nSubcategory = s; }
  const char* GetNameFilter() const { return m_szName; }
  // Keeps at most 45 characters.
  void SetNameFilter(const char* name);
  // A and B are distances in kilometres (their smaller one the near zone),
  // C and D angles in degrees (their smaller one the far zone's).
  void SetZones(int16_t a, int16_t b, int16_t c, int16_t d);
  int16_t GetZone(int index) const { return m_nZone[index & 3]; }

 private:
  uint32_t m_nFlags = 1;
  int16_t m_nCategory = -1;
  int16_t m_nSubcategory = -1;
  char m_szName[OVN_POI_NAME_SIZE] = {};
  int16_t m_nZone[4] = {0, 0, 0, 0};
};

class ovnCPoiAlarm : public ovnCAlarm {
 public:
  ovnCPoiAlarm();
  ~ovnCPoiAlarm() override;

  uint8_t OnPVT(const ovnPVTData_t& pvt) override;
  uint8_t OnDetailedPVT(const ovnDetailedPVTData_t& d) override { return OnPVT(d.m_PVT); }
  void UpdateText() override;
  ovnCAlarm* Clone() const override;
  // Takes a clone of the other's searcher; radius, limit and period stay.
  int32_t CopyFrom(const ovnCAlarm& other) override;

  // On: creates the periodic timer (not started) once; off: deletes it.
  int32_t SetTimerEnabled(bool on);
  // -1 for none; else replaces (and owns) the searcher.
  int32_t SetSearch(ovnCPoiSearchBase* search);
  ovnCPoiSearchBase* GetSearch() const { return m_pSearch; }
  float GetRadius() const { return m_fRadius; }
  int32_t GetMaxResults() const { return m_nMaxResults; }
  uint32_t GetPeriod() const { return m_nPeriod; }
  bool IsTimerRunning() const;
  const ovnPoiMap_t& GetInRange() const { return m_InRange; }

  static void CALLBACK OnTimer(UINT id, UINT message, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);

 private:
  float m_fRadius = 0.0f;
  int32_t m_nMaxResults = 10;
  ovnCPoiSearchBase* m_pSearch = nullptr;
  uint8_t m_bTimerEnabled = 0;
  ovnTimer_t* m_pTimer = nullptr;
  uint32_t m_nPeriod = 2000;
  std::atomic<uint8_t> m_bTimerExpired{0};
  ovnPoiMap_t m_InRange;
  uint32_t m_nTimerKey = 0;  // the timer's user value: this alarm's key
};
