// The requests the wizard sends to the package's device handler library and
// the answers it reads back. Every answer's length is checked before a
// field is read; a geometry of 0 blocks or 0-byte blocks is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uplift/fwrapi.h"

namespace uplift {

inline constexpr uint32_t kSysUpdateRequestSize = 524;
inline constexpr uint32_t kSysUpdatePathBytes = 512;
// Scan and format answer this state while they are still running.
inline constexpr uint32_t kHandlerBusy = 997;

// Image type codes of "ovnFWSysUpdate".
enum ImageType : uint32_t { kImageNone = 0, kImageBootLoader = 1, kImageSystem = 2, kImageSL = 3 };

// The 524-byte request; std::length_error for a path that does not fit its
// field with its terminating zero.
std::vector<BYTE> BuildSysUpdateRequest(uint32_t type, uint64_t crc,
                                        const std::u16string& devicePath);

struct NandGeometry {
  uint32_t blocks = 0;
  uint32_t blockSize = 0;
};
struct NandProgress {
  uint32_t first = 0;   // scan: unused; format: phase
  uint32_t second = 0;  // scan: blocks scanned; format: percent of phase 2
  uint32_t state = 0;
};

// Answer readers: std::runtime_error for a short answer or a zero geometry.
NandGeometry ReadNandGeometry(const BYTE* answer, DWORD size);
NandProgress ReadNandProgress(const BYTE* answer, DWORD size);

// The calls, through the library the update uploaded (rapi->m_bstrHandler).
class ovnCFWHandler {
 public:
  explicit ovnCFWHandler(ovnCFWRAPI* rapi) : m_rapi(rapi) {}
  void SysUpdate(uint32_t type, uint64_t crc, const std::u16string& devicePath);
  NandGeometry NandUmount();
  // Whole blocks only: std::runtime_error for an answer that is not.
  std::vector<BYTE> NandRead(uint32_t first, uint32_t count, uint32_t blockSize);
  NandProgress NandScan(bool poll);
  NandProgress NandFormat(bool poll);
  void NandWrite(uint32_t first, uint32_t count, const BYTE* blocks, uint32_t blockSize);
  void NandMount();
  void Reboot();

 private:
  std::vector<BYTE> Call(const char16_t* function, const std::vector<BYTE>& request);
  ovnCFWRAPI* m_rapi;
};

}  // namespace uplift
