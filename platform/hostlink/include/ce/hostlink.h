// The broker of the emulated device: the process table, the power model,
// the card switch, the session's reboots, the device clock and the GPS feed.
// A program alone hosts it in process and reaches it by direct calls; with
// CEHOST=<socket> set, the program reaches the daemon `cehostd` over that
// Unix socket instead (each call one crossing, logged by the daemon). The
// library connects while it loads, before main runs: link it into every
// program that runs on the device.
//
// Requests and answers are lists of strings; an answer starts with "ok" or
// with "err" and a Windows error code. `cectl` sends its words as they are
// typed, so the requests below are also its commands:
//   clock advance MS | clock now | clock waiters N
//   battery PERCENT | ac on|off | resume | reboots | power
//   card in|out|state|ro|rw (ro: writes on the card fail with error 19) |
//   gps FILE [--speed N] [--loop] (looped, each pass's NMEA times and dates
//   go on from the last) | gps stop | pwr1 | ps backlight ("BAK1:"'s level) |
//   volume (wave-out device 0's, 0xRRRRLLLL)
// The device's top-level windows (handles even; HWND | 1 means "with owned
// windows" for win_raise):
//   win_create CLASS TITLE X Y CX CY FLAGS(1 visible, 2 top-most, 4 tool)
//     OWNER THREAD | win_find CLASS TITLE ("" any) | win_list | win_at X Y
//   win_foreground (the window keys go to: the one activated last of those
//   shown) | win_info|win_destroy|win_raise|win_top|win_region|win_paints HWND
//   (win_raise activates, win_top only raises) | win_show HWND 0|1 |
//   win_pos HWND X Y CX CY | win_title HWND TITLE
// A program's own windows carry handles from its process slot's range
// (ce::dev::window_base), so one number names one window on the device.
// Messages between programs (the window layer's pump takes them with
// msg_take): msg_post HWND MSG WP LP [ring] (HWND 0xFFFF: every program;
//   ring: it overflowed the receiver's ring, played after it) |
//   msg_send ID HWND MSG WP LP [DWDATA DATA] | msg_reply ID RESULT [ERROR] |
//   msg_register NAME | msg_setpos HWND AFTER X Y CX CY FLAGS |
//   hotkey_add HWND ID MODS VK | hotkey_del HWND ID | hotkey_free MODS VK |
//   pen_capture HWND (0: release) | msg_box_open|msg_box_close HWND |
//   msg_box_take (the pending answer, 0: none)
// answer ID: the next message box of any program (or the one open now)
//   returns ID.
// Input, routed as the device does (pen to the window under it, keys to a
// hot key's window or the foreground): pen down|move|up X Y | tap X Y |
//   drag X1 Y1 X2 Y2 [STEPS] | key VK [down|up|hold MS] | wait-idle [MS]
//   (every program's window threads waiting, queues empty, no send pending)
// The screen: snap PNGPATH | pixel X Y (RGB565 as 0xRRRR).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ce::hostlink {

// One request to the broker this program uses (in process or the daemon).
std::vector<std::string> control(const std::vector<std::string>& request);

// The device screen's RGB565 pixels (ce::screen_width() x ce::screen_height(),
// 240 x 320 unless TREK_SCREEN says otherwise) shared by every program of
// the daemon (mapped once); nullptr for a program alone.
uint16_t* shared_screen();

// True when this program runs under the daemon.
bool under_daemon();

// Joins the daemon at `socket` now, as a program named by `devicePath`
// (for test drivers and benchmarks started outside the daemon). False when
// the daemon does not answer or the program already runs under one.
bool attach_to(const std::string& socket, const std::string& devicePath);

}  // namespace ce::hostlink
