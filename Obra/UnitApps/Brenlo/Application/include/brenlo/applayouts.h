// The application's layout tables, compiled at build time from the layout
// texts in layouts/.
#pragma once

#include "ui/layoutreader.h"

void FillAppLayouts(LayoutTables* tables);
