// Open parameters of a store (filled by the caller, handed to the open
// call), and the library-wide timing counters.
#pragma once

#include <cstdint>

#include "ovnstring.h"

// Open flag bits read by the library.
enum : uint32_t {
  UDS_OPEN_CREATE_VOLUME = 0x80,        // the volume is created anew
  UDS_OPEN_SMALL_CURSOR_CACHE = 0x100,  // cursor cache keeps at most 4 handles
  UDS_OPEN_CREATE_IN_ENGINE = 0x200,    // create in the device-database engine
  UDS_OPEN_NO_STRUCTURE_CHECK = 0x400,  // no structure compare/convert, version kept
};

class ovnCUDSInit {
 public:
  ovnCUDSInit() = default;
  ovnCUDSInit(const ovnCUDSInit&) = default;
  ovnCUDSInit& operator=(const ovnCUDSInit&) = default;
  ~ovnCUDSInit() = default;

  ovnstring_t m_strFolder;  // layout and volume files are taken relative to it
  ovnstring_t m_strVolumeFile;
  ovnstring_t m_strLayoutFile;
  ovnstring_t m_strPassword;     // volume password; passed only when not empty
  ovnstring_t m_strConnection1;  // first text of the storage connect call
  ovnstring_t m_strConnection2;  // link connection string of a remote store
  bool m_bConnect = false;
  int32_t m_nPoolSizeKB = 0;      // 0 keeps the storage engine's default
  uint32_t m_dwFlags = 0;         // UDS_OPEN_* bits
  int32_t m_nReserved = -1;       // copied, never read
  void* m_pLinkObject = nullptr;  // open link connection of the remote API
};

// Four 64-bit counters shared by the whole library, zero at load. Nothing in
// the library adds to them. Indexes outside 0..3 read as null / 0 and reset
// nothing.
class ovnCPerfMeasure {
 public:
  static const int64_t* GetTiming(int32_t index);
  static int32_t GetTimingMsec(int32_t index);
  static void ResetCounter(int32_t index);
  static void ResetAllCounters();
  // For whoever times something: adds ticks of the performance counter.
  static void AddTiming(int32_t index, int64_t ticks);
};
