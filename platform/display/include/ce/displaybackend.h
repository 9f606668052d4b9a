// Where the frame buffer is shown. TREK_DISPLAY picks the back end:
// "headless" (the default: nothing is shown, snapshots are PNG files) or
// "sdl" (a window at twice the size, when the build found SDL2; the left
// mouse button is the pen and keys arrive as the device's virtual keys).
#pragma once

#include <cstdint>
#include <string>

namespace ce {

enum class PenAction { kDown, kMove, kUp };

// Receives what a person does in the back end's window; called on the back
// end's own thread.
class DisplayInput {
 public:
  virtual ~DisplayInput() = default;
  virtual void pen(PenAction action, int32_t x, int32_t y) = 0;
  virtual void key(uint32_t vk, bool down) = 0;
  // The back end's window was closed.
  virtual void close() = 0;
};

// Starts the back end named by TREK_DISPLAY. False, with the reason in
// *error, when it names an unknown back end or one the build lacks, or the
// window cannot be opened.
bool display_start(DisplayInput* input, std::string* error);
void display_stop();
// "headless" or "sdl".
std::string display_backend();
bool display_sdl_built();
// The window's title (UTF-8), as the program running on the screen names
// it; empty until it does, and the back end shows a name of its own then.
void display_set_title(const std::string& title);
std::string display_title();
// Shows the damage now instead of at the back end's next frame (tests).
void display_flush();

// The device VK of a host key name of the SDL back end ("Up", "Return",
// "Escape", "F1" ...; F3-F11 give 0xE9-0xF1, F12, PageUp and PageDown
// VK_F18-VK_F20); 0 when it has none. Exposed for tests.
uint32_t display_vk_for_key_name(const std::string& name);

}  // namespace ce
