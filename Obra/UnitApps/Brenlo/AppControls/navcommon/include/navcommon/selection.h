// State screens hand to the screens they open, kept in the presentation's
// named-object map: the selected location (id 1003), which place a
// location-based screen works on, and the profile edit context (id 1000),
// which activity profile the profile pages edit. Each is made by whoever
// asks first and lives as long as the map. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"
#include "ovncontainers.h"

struct ProfileRecord;

constexpr int32_t kSelectedLocationKey = 1003;
constexpr int32_t kProfileEditKey = 1000;

// Kinds of selected location.
enum : int32_t {
  kLocationNamedPoint = 0,
  kLocationListItem = 1,
  kLocationCurrent = 2,
};

class CSelectedLocation : public ovnCNamedObjectKey {
 public:
  CSelectedLocation() : ovnCNamedObjectKey(kSelectedLocationKey, nullptr) {}
  void SetLatitude(double v) { m_latitude = v; }
  void SetLongitude(double v) { m_longitude = v; }
  void SetKind(int32_t kind) { m_kind = kind; }
  void SetName(const WCHAR* name) { m_name = name ? name : u""; }
  double GetLatitude() const { return m_latitude; }
  double GetLongitude() const { return m_longitude; }
  int32_t GetKind() const { return m_kind; }
  const std::u16string& GetName() const { return m_name; }
  // Kind 2: "Current Location" at the current position.
  void SetToCurrentPosition();

 private:
  double m_latitude = 0.0;
  double m_longitude = 0.0;
  std::u16string m_name;
  int32_t m_kind = kLocationCurrent;
};

class CProfileEditContext : public ovnCNamedObjectKey {
 public:
  static constexpr int32_t kNoProfile = 5;
  CProfileEditContext() : ovnCNamedObjectKey(kProfileEditKey, nullptr) {}
  // Profile n of the profile settings (an index outside 0-4 clears it).
  void Choose(int32_t index);

  ProfileRecord* record = nullptr;
  int32_t index = kNoProfile;
};

CSelectedLocation* GetSelectedLocation(ovnCNamedObjectMap& map);
CProfileEditContext* GetProfileEditContext(ovnCNamedObjectMap& map);
