// The device's division of RAM between the object store and programs, in
// pages. The whole is the physical memory that GlobalMemoryStatus reports;
// the store starts at a quarter of it. Kept in the process.
#pragma once

#include "ce/types.h"

#define SYSMEM_CHANGED 0u
#define SYSMEM_MUSTREBOOT 1u
#define SYSMEM_REBOOTPENDING 2u
#define SYSMEM_FAILED 3u

BOOL GetSystemMemoryDivision(LPDWORD storePages, LPDWORD ramPages, LPDWORD pageSize);
// SYSMEM_CHANGED, or SYSMEM_FAILED for a store of no pages or of all pages.
DWORD SetSystemMemoryDivision(DWORD storePages);
