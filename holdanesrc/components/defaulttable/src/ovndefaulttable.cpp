// The default component table; see ovndefaulttable.h.
#include "ovndefaulttable.h"

#include <new>

#include "alarms/ovnalarmcomponent.h"
#include "guidance/ovnguidancecomponent.h"
#include "ldpcom/ovnldpcom.h"
#include "navinfo/ovnnavinfocomponent.h"
#include "nmea/ovnnmeacomponent.h"
#include "ovndataids.h"
#include "track/ovnactivetrack.h"

// Builds the component table in two steps so that a failure leaves nothing half filled: the
// entries are first created in a local array and copied to the table only when all allocations
// succeeded. On failure the new components are deleted here, while the saved-settings component is
// left alone.
int32_t ovnFillDefaultComponentTable(ovnComponentEntry_t (&table)[OVN_DEFAULT_TABLE_SIZE],
                                     ovnBCComponent* savedSettings) {
  for (ovnComponentEntry_t& e : table) e = {0, nullptr};
  if (savedSettings == nullptr) return -1;
  ovnComponentEntry_t parts[] = {
      {OVN_OWNER_LDP, new (std::nothrow) ovnCLdpCom(OVN_DEFAULT_INI_PATH, 0)},
      {OVN_OWNER_NAVINFO,
       new (std::nothrow) ovnCNavInfoComponent(OVN_ACTIVE_TRACK_CAPACITY, OVN_DEFAULT_INI_PATH)},
      {OVN_OWNER_GUIDANCE, new (std::nothrow) ovnCGuidanceComponent(0)},
      {OVN_OWNER_ALARMS, new (std::nothrow) ovnCAlarmComponent()},
      {OVN_OWNER_NMEA, new (std::nothrow) ovnCNMEAComponent()},
  };
  bool complete = true;
  for (const ovnComponentEntry_t& p : parts) complete = complete && p.m_pComponent != nullptr;
  if (!complete) {
    // Deleting a null pointer does nothing, so entries whose allocation failed need no check.
    for (const ovnComponentEntry_t& p : parts) delete p.m_pComponent;
    return -1;
  }
  table[0] = {OVN_OWNER_SAVED_SETTINGS, savedSettings};
  // Shifted by one behind saved settings: parts[0] goes to table[1] and parts[4] to table[5],
  // which leaves table[6] as the zero entry that ends the table.
  for (size_t i = 0; i < sizeof(parts) / sizeof(parts[0]); ++i) table[i + 1] = parts[i];
  return 0;
}
