// Extractors: bulk readers and writers of one table's records in a packed
// format, handed out by a table's CreateExtractor. Callers own one reference
// and give it back with _Release.
#pragma once

#include <cstdint>

#include <ce/types.h>

#include "ovnudsobject.h"

// Bulk reader of a table.
class ovnCUDSExtractor : public ovnCUDSObject {
 public:
  explicit ovnCUDSExtractor(HANDLE handle) : m_hExtractor(handle) {}
  virtual int32_t Fetch(void* buffer, uint32_t size, uint32_t* records) = 0;
  virtual int32_t Reset() = 0;
  // Writes `records` records packed in the extractor's format back; the
  // buffer travels pointer-wide (a 32-bit value would cut a host pointer).
  virtual int32_t Update(uintptr_t buffer, uint32_t size, uint32_t records) = 0;
  virtual int32_t Close() = 0;
  HANDLE GetExtractorHandle() const { return m_hExtractor; }

 protected:
  HANDLE m_hExtractor;
};
