// What the program puts behind its screens: the layout tables, the control
// classes and the texts of every screen. The program entry and the tests
// that drive the screens in the program's frame share them, so a screen's
// texts cannot be registered by a test alone. UI thread, before the GUI
// engine starts.
#pragma once

#include "ui/layoutreader.h"

// The application's layouts and the screens added to them in code.
void FillProgramLayouts(LayoutTables* tables);
// Product variant 1 has no media pages: the waypoint notebook (screen 106)
// loses page 1 and the geocache notebook (screen 108) page 2, in the
// tables' own bytes. Other variants change nothing. Once, at start.
void ApplyProductVariantLayouts(const LayoutTables& tables, int32_t variant);
// Every control class, widget builder and text table of the screens.
// Once per process.
void JoinProgramScreens();
