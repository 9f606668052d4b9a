// The input runner: a text script of pen, key and time steps played into the
// window layer, with snapshots and pixel checks of the frame buffer. A
// program built on the platform's main() runs the file TREK_UI_SCRIPT names
// beside WinMain, on the virtual clock, and closes its windows at the end.
//
// One command per line or between semicolons; a line whose first word
// starts with '#' is a comment.
// Coordinates are screen pixels, VKs numbers (0x0D or 13), times ms.
//   pen down X Y | pen move X Y | pen up X Y
//   tap X Y                       down and up at the point
//   drag X1 Y1 X2 Y2 [STEPS]      down, STEPS moves (default 8), up
//   key VK | key down VK | key up VK
//   hold VK MS                    down, wait MS, up
//   wait MS                       the clock moves on, timers fire on the way
//   idle                          until every window thread waits, queues empty
//                                 (on the virtual clock, a window thread in Sleep
//                                 or a timed wait counts once every other
//                                 thread of the program sleeps too)
//   snap NAME                     NAME.png under TREK_SNAPSHOT_DIR (build/snapshots)
//   expect-pixel X Y COLOUR       #RRGGBB (compared in 5-6-5) or a 5-6-5 value 0xNNNN
//   answer ok|cancel|yes|no|N     how the next message box is answered
#pragma once

#include <memory>
#include <string>

namespace ce {

// Runs the script on the calling thread, which must not own windows. False
// with "line N: reason" in *error at the first bad or failing command; a
// script that does not parse runs no command at all.
bool run_ui_script(const std::string& text, std::string* error);

// The same in two steps, so that a program's runner reads its script while
// the program starts and plays it once the program waits for input: null
// with "line N: reason" when the text does not parse.
struct UiScript;
std::shared_ptr<const UiScript> parse_ui_script(const std::string& text, std::string* error);
bool run_ui_script(const UiScript& script, std::string* error);
// TREK_SNAPSHOT_DIR, else "build/snapshots".
std::string snapshot_dir();

}  // namespace ce
