// Module resource tables: the program's registered one and each library's
// exported ce_resource_table.
#include "ce/resources.h"

#include <atomic>

namespace ce {

namespace {
std::atomic<const CeResourceTable*> g_program{nullptr};
}  // namespace

// Only the pointer is kept, so the table must outlive every look-up.
void set_program_resources(const CeResourceTable* table) { g_program = table; }

// Scans in order, so the first entry matching both type and id wins. Either output may be null,
// and neither is written on failure.
bool find_resource(HMODULE module, UINT type, UINT id, const BYTE** data, DWORD* size) {
  const CeResourceTable* table = nullptr;
  if (!module) {
    table = g_program.load();
  } else {
    // The exported symbol is the table itself, so its address is read as data.
    table = reinterpret_cast<const CeResourceTable*>(GetProcAddress(module, "ce_resource_table"));
  }
  if (!table) return false;
  for (UINT i = 0; i < table->count; ++i) {
    const CeResource& r = table->entries[i];
    if (r.type == type && r.id == id) {
      if (data) *data = r.data;
      if (size) *size = r.size;
      return true;
    }
  }
  return false;
}

}  // namespace ce
