// Record extractors: bulk reads of one database packed into a caller's
// buffer, built on the frame's own exports. Private to LodeaccessPC32.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "frame.h"

namespace lodeaccess {

struct Extractor {
  HANDLE db = INVALID_HANDLE_VALUE;
  std::vector<CEPROPID> props;
  bool withOid = false;
  bool withMask = false;
  DWORD mode = 0;
  DWORD caps = 0;
  DWORD providerId = 0;
  CEGUID guid{};
  WORD propCount = 0;
  WORD readCount = 0;
  LPBYTE record = nullptr;  // held record: own buffer or the provider's
  DWORD bufferSize = 0;     // non-zero while a record is held
  CEOID currentOid = 0;
  int32_t fixedSize = -1;
  std::vector<uint64_t> own;  // 4096-byte buffer when the caller owns reads
};

std::recursive_mutex& ApiLock();
void CloseExtractor(ovnCUdaHandle* h);
// Takes `x` over, or leaves it and answers null when no handle can be made.
HANDLE WrapForExtractor(ovnCUdaVolume* v, std::unique_ptr<Extractor>& x);
ovnCUdaVolume* FindVolumeForExtractor(const CEGUID* guid);
ovnCUdaHandle* FindExtractorHandle(HANDLE h);
void DropExtractorHandle(ovnCUdaHandle* h);
// A handle of a volume mounted through a remote context, or null.
ovnCUdaHandle* FindRemoteHandle(HANDLE h);
// Wraps a device extractor's id as a handle of the remote volume; null
// when no handle can be made.
HANDLE WrapRemoteExtractor(ovnCUdaVolume* v, HANDLE raw);

}  // namespace lodeaccess
