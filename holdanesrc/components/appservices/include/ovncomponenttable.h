// The engine's component table: entries of a 32-bit key (an owner key such
// as 0x0D000000, or an exact data ID) and a component, ended by key 0. The
// application's static initialiser builds the components and points
// g_pComponentTable at its array before the engine starts; the engine
// manager walks it and clears the component pointers at shut-down.
#pragma once

#include <cstdint>

class ovnBCComponent;

struct ovnComponentEntry_t {
  uint32_t m_nKey;
  ovnBCComponent* m_pComponent;
};

// Null until the application (or a test) installs its table.
extern ovnComponentEntry_t* g_pComponentTable;
