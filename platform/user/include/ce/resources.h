// Module resources beyond string tables: bitmaps (packed DIBs), icons and
// dialog templates, each an id and a block of bytes. A library carries its
// table as the exported symbol ce_resource_table (CE_RESOURCE_TABLE below);
// the running program registers its own with ce::set_program_resources.
#pragma once

#include <ce/module.h>
#include <ce/types.h>

#define RT_BITMAP 2u
#define RT_ICON 3u
#define RT_DIALOG 5u

struct CeResource {
  UINT type;
  UINT id;
  const BYTE* data;
  DWORD size;
};

struct CeResourceTable {
  UINT count;
  const CeResource* entries;
};

#define CE_RESOURCE_TABLE(entries)                                                              \
  extern "C" __attribute__((visibility("default"))) const CeResourceTable ce_resource_table = { \
      static_cast<UINT>(sizeof(entries) / sizeof((entries)[0])), (entries)}

namespace ce {

// The program's own resources (module handle null); not copied, so the
// table must outlive its use. Null removes them.
void set_program_resources(const CeResourceTable* table);
// Resource (type, id) of the module (null: the program). False when the
// module has no table or no such resource.
bool find_resource(HMODULE module, UINT type, UINT id, const BYTE** data, DWORD* size);

}  // namespace ce
