// The UI's process-wide copies of the location data provider's satellite
// records: the satellite list (0x02000005) and the satellite status
// (0x02000006). The screens' delivery callbacks write them in the
// provider's thread and the screens read them on the UI thread, both under
// the data object's lock. The copy rule keeps the entries at and past the
// new count as they were: readers never look past the count (the list) or
// stop at the first entry whose number is 0 (the sky plot).
#pragma once

#include "ovndata.h"
#include "ovnldprecords.h"

// Created with their locks on first use, which the application's start
// makes before any screen subscribes.
ovnCData<ovnSatelliteList_t>& SatelliteListCopy();
ovnCData<ovnSatelliteStatusData_t>& SatelliteStatusCopy();

// Counts and both number lists whole, then the entries below the (clipped)
// count in view; the destination's later entries keep their values.
void CopySatelliteList(ovnSatelliteList_t& to, const ovnSatelliteList_t& from);
void CopySatelliteStatus(ovnSatelliteStatusData_t& to, const ovnSatelliteStatusData_t& from);

// Copies the process-wide copy into `out` under its lock; `out` stays as it
// was when the lock cannot be taken (false).
bool LoadSatelliteList(ovnSatelliteList_t& out);
bool LoadSatelliteStatus(ovnSatelliteStatusData_t& out);
