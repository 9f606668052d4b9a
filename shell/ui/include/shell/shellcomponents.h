// The engine manager's component lookup as the shell builds it: the shell
// runs no navigation engine, so its component table holds only its end and
// nothing makes the saved-settings component; every lookup finds nothing
// and the framework controls of its screens subscribe to nothing.
#pragma once

#include <cstdint>

#include "ovncomponenttable.h"

// The component that owns `id` in `table` (ended by key 0): 0x0D...... ids
// are the saved-settings component's; else the exact id, else its owner key
// (the top byte, three zero bytes); null when none.
ovnBCComponent* LookUpComponent(uint32_t id, const ovnComponentEntry_t* table,
                                ovnBCComponent* savedSettings);

// The shell's lookup: its own empty table, no saved-settings component.
ovnBCComponent* GetComponentShell(uint32_t id);
