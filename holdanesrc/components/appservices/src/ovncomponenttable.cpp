// The component table pointer; the application installs its table.
#include "ovncomponenttable.h"

ovnComponentEntry_t* g_pComponentTable = nullptr;
