// The navigation application's entry: brings the program up in its fixed
// order (error log, main window, busy indicator, engine, singletons and
// caches, start-up requests, layout reader, flow map and factories, GUI
// engine), runs the user interface on the calling thread until it ends and
// takes everything down in order. Each step is written to the debug port
// as "Trekmoor: <step>".
#pragma once

#include <exception>
#include <string>

#include "ce/winuser.h"
#include "peg/pegresource.h"

// 0 after a normal run (and when the GUI cannot start), -1 when the
// engine did not start (its message shown in a box).
int RunTrekmoor(HINSTANCE instance, const WCHAR* commandLine);
// What the start failure's box says for an exception that stopped the
// program: a standard exception's own text; the application's and the
// user data layer's exceptions, and anything else, the generic text.
std::u16string StartFailureText(std::exception_ptr escaped);

// "/ClearMemory" anywhere in the line clears the active track; 0 when the
// option is absent.
int ApplyClearMemoryOption(const WCHAR* commandLine);
// The shell learns the program's version, "version 1.00".
void ReportShellVersion();

// The application's kit resources: its colour table keeps the kit's
// sixteen colours and adds the application's own up to colour 25, the
// title boxes' fill (the title band's colour); 16 to 24 stay black as the
// kit gives colours past its table.
PegResourceRecord& AppResources();
inline constexpr int kAppColourCount = 26;
