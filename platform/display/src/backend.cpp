// Choosing the back end that shows the frame buffer.
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "ce/displaybackend.h"
#include "sdl_backend.h"

namespace ce {

namespace {
std::mutex g_m;
std::string g_backend = "headless";
const SdlBackEnd* g_sdl = nullptr;  // the window module once opened; never unloaded
// Its own lock: the window's thread reads it while display_start holds g_m.
std::mutex g_title_m;
std::string g_title;

#ifdef TREK_HAVE_SDL2
// The window module beside this library, opened on first use; null with the
// reason in *error when it cannot be loaded.
const SdlBackEnd* sdl_module(std::string* error) {
  if (g_sdl) return g_sdl;
  Dl_info self{};
  link_map* map = nullptr;
  std::filesystem::path path = TREK_SDL_BACKEND_MODULE;
  if (::dladdr1(reinterpret_cast<void*>(&display_start), &self, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
      map) {
    // A program that carries the display itself has no file name of its
    // own in the loader's list (dladdr would give its argv[0]).
    std::error_code ec;
    const std::filesystem::path file = map->l_name[0]
                                           ? std::filesystem::path(map->l_name)
                                           : std::filesystem::canonical("/proc/self/exe", ec);
    if (!file.empty()) path = file.parent_path() / TREK_SDL_BACKEND_MODULE;
  }
  // Kept for the process's lifetime: SDL's threads and hooks outlive a stop.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  auto entry =
      module ? reinterpret_cast<const SdlBackEnd* (*)()>(::dlsym(module, TREK_SDL_BACKEND_ENTRY))
             : nullptr;
  if (!entry) {
    if (error) {
      const char* why = ::dlerror();
      *error = "TREK_DISPLAY=sdl: cannot load the window back end (" +
               std::string(why ? why : path.string()) + ")";
    }
    return nullptr;
  }
  g_sdl = entry();
  return g_sdl;
}
#endif
}  // namespace

bool display_sdl_built() {
#ifdef TREK_HAVE_SDL2
  return true;
#else
  return false;
#endif
}

bool display_start(DisplayInput* input, std::string* error) {
  const char* want = std::getenv("TREK_DISPLAY");
  std::string name = want && *want ? want : "headless";
  std::lock_guard lk(g_m);
  if (name == "headless") {
    g_backend = name;
    return true;
  }
  if (name == "sdl") {
#ifdef TREK_HAVE_SDL2
    const SdlBackEnd* sdl = sdl_module(error);
    if (!sdl || !sdl->start(input, error)) return false;
    g_backend = name;
    return true;
#else
    (void)input;
    if (error) *error = "TREK_DISPLAY=sdl: this build has no SDL2 (install libsdl2-dev)";
    return false;
#endif
  }
  if (error) *error = "TREK_DISPLAY: unknown back end \"" + name + "\" (headless or sdl)";
  return false;
}

void display_stop() {
  std::lock_guard lk(g_m);
  if (g_backend == "sdl" && g_sdl) g_sdl->stop();
  g_backend = "headless";
}

std::string display_backend() {
  std::lock_guard lk(g_m);
  return g_backend;
}

void display_set_title(const std::string& title) {
  std::lock_guard lk(g_title_m);
  g_title = title;
}

std::string display_title() {
  std::lock_guard lk(g_title_m);
  return g_title;
}

void display_flush() {
  const SdlBackEnd* sdl = nullptr;
  {
    std::lock_guard lk(g_m);
    if (g_backend == "sdl") sdl = g_sdl;
  }
  if (sdl) sdl->flush();
}

uint32_t display_vk_for_key_name(const std::string& name) {
  static const struct {
    const char* name;
    uint32_t vk;
  } kKeys[] = {{"Left", 0x25},
               {"Up", 0x26},
               {"Right", 0x27},
               {"Down", 0x28},
               {"Return", 0x0D},
               {"Escape", 0x1B},
               {"Left Alt", 0x12},
               {"Right Alt", 0x12},
               {"F1", 0x70},
               {"F2", 0x71},
               {"F3", 0xE9},
               {"F4", 0xEA},
               {"F5", 0xEB},
               {"F6", 0xEC},
               {"F7", 0xED},
               {"F8", 0xEE},
               {"F9", 0xEF},
               {"Backspace", 0x08},
               {"Space", 0x20},
               {"Tab", 0x09},
               // The device's other buttons: VK_OEM_ATTN, 0xF1, VK_F18-VK_F20.
               {"F10", 0xF0},
               {"F11", 0xF1},
               {"F12", 0x81},
               {"PageUp", 0x82},
               {"PageDown", 0x83}};
  for (const auto& k : kKeys)
    if (name == k.name) return k.vk;
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return uint32_t(c);
  }
  return 0;
}

}  // namespace ce
