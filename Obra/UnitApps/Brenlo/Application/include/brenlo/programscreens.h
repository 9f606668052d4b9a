// What the program puts behind its screens: the layout tables, the control
// classes and the texts of every screen. The program entry and the tests
// that drive the screens in the program's frame share them, so a screen's
// texts cannot be registered by a test alone. UI thread, before the GUI
// engine starts.
#pragma once

#include "ui/layoutreader.h"

// The application's layouts and the screens added to them in code.
void FillProgramLayouts(LayoutTables* tables);
// Every control class, widget builder and text table of the screens.
// Once per process.
void JoinProgramScreens();
