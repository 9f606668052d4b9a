// The frame buffer in an SDL2 window at twice its size, on a thread of its
// own: damage is presented about 60 times a second; the left mouse button is
// the pen (halved coordinates), keys arrive as device VKs, closing the window
// is reported to the window layer.
#include <SDL2/SDL.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ce/screenhost.h"
#include "sdl_backend.h"

namespace ce {

namespace {

// Shared between the window thread and the threads that start, flush and stop it. The window
// thread makes its SDL objects, reports success or failure through `started` and `error`, then
// loops over input, title and damage until `stop` is set. `m` guards the start result and the
// flush counters, and `cv` announces changes to either.
struct SdlState {
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  std::string error;
  uint64_t flush_asked = 0, flush_done = 0;
};

// Non-null while the back end runs; set before the thread starts, because `run` reads it, and
// cleared only after the join.
SdlState* g = nullptr;

// `all` draws even when nothing is damaged. Taking the damage and copying the pixels happen under
// one hold of the buffer's lock, so a change made later leaves damage for the next call. Any
// damage uploads the whole frame, at two bytes a pixel; the drawing itself runs after the lock is
// released, so painters don't wait for it.
void present(SDL_Renderer* renderer, SDL_Texture* texture, bool all) {
  FrameBuffer& fb = screen_host().frame_buffer();
  {
    std::lock_guard lk(fb.lock());
    Region damage = fb.take_damage();
    if (damage.empty() && !all) return;
    SDL_UpdateTexture(texture, nullptr, fb.pixels(), fb.width() * 2);
  }
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

void run(DisplayInput* input) {
#if defined(__SANITIZE_ADDRESS__)
  // SDL's video start-up (D-Bus, X11 modules) keeps memory for the process's
  // lifetime; what this thread allocates is the library's, not a leak of ours.
  __lsan_disable();
#endif
  // Must come before SDL_Init, which would otherwise catch SIGINT and SIGTERM and turn them into
  // SDL_QUIT.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // The device's small screen at twice its size, the PC's as it is.
  const int32_t w = screen_width(), h = screen_height();
  const int32_t scale = pc_screen() ? 1 : 2;
  // Until the program names its window.
  const std::string fallback = pc_screen() ? "Trekmoor PC" : "Trekmoor device";
  std::string title = display_title();
  bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
  if (ok) {
    window =
        SDL_CreateWindow(title.empty() ? fallback.c_str() : title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                         SDL_WINDOWPOS_UNDEFINED, w * scale, h * scale, SDL_WINDOW_SHOWN);
    renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                           SDL_TEXTUREACCESS_STREAMING, w, h)
                       : nullptr;
    ok = texture != nullptr;
  }
  {
    std::lock_guard lk(g->m);
    // Read on this thread, since SDL keeps its error text per thread.
    if (!ok) g->error = std::string("SDL2: ") + SDL_GetError();
    g->started = true;
  }
  g->cv.notify_all();
  if (ok) {
    present(renderer, texture, true);
    bool pen_down = false;
    while (!g->stop.load()) {
      SDL_Event e;
      // Waits at most 16 ms, which sets the pace of about 60 passes a second; an event ends the
      // wait early, and the inner loop then drains the queue before presenting.
      if (SDL_WaitEventTimeout(&e, 16)) {
        do {
          switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
              if (e.button.button == SDL_BUTTON_LEFT) {
                pen_down = true;
                input->pen(PenAction::kDown, e.button.x / scale, e.button.y / scale);
              }
              break;
            case SDL_MOUSEBUTTONUP:
              // An up is passed on only after a down seen here, so the input gets them in pairs.
              if (e.button.button == SDL_BUTTON_LEFT && pen_down) {
                pen_down = false;
                // In window pixels: at scale 2, a release at 240, 300 arrives as 120, 150.
                input->pen(PenAction::kUp, e.button.x / scale, e.button.y / scale);
              }
              break;
            case SDL_MOUSEMOTION:
              if (pen_down) input->pen(PenAction::kMove, e.motion.x / scale, e.motion.y / scale);
              break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
              // Zero means the key has no device counterpart, and it is dropped.
              uint32_t vk = display_vk_for_key_name(SDL_GetKeyName(e.key.keysym.sym));
              if (vk) input->key(vk, e.type == SDL_KEYDOWN);
              break;
            }
            // Only reported: the window stays until `sdl_stop` ends the loop.
            case SDL_QUIT: input->close(); break;
            default: break;
          }
        } while (SDL_PollEvent(&e));
      }
      if (std::string now = display_title(); now != title) {
        title = now;
        SDL_SetWindowTitle(window, title.empty() ? fallback.c_str() : title.c_str());
      }
      uint64_t asked;
      {
        std::lock_guard lk(g->m);
        // Read before presenting, so a request that comes in during the drawing isn't counted as
        // served; it waits for the next pass.
        asked = g->flush_asked;
      }
      present(renderer, texture, asked != g->flush_done);
      {
        std::lock_guard lk(g->m);
        g->flush_done = asked;
      }
      g->cv.notify_all();
    }
  }
  // Also reached when start-up failed halfway, hence the null checks. The texture goes before the
  // renderer that owns it, and the renderer before its window.
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
}

// Returns once the thread has reported its result; a second start while running succeeds and keeps
// the first `input`.
bool sdl_start(DisplayInput* input, std::string* error) {
  if (g) return true;
  g = new SdlState;
  g->thread = std::thread(run, input);
  std::unique_lock lk(g->m);
  g->cv.wait(lk, [] { return g->started; });
  if (!g->error.empty()) {
    if (error) *error = g->error;
    // The mutex lives in `*g`, so it has to be released before the delete.
    lk.unlock();
    g->thread.join();
    delete g;
    g = nullptr;
    return false;
  }
  return true;
}

void sdl_stop() {
  if (!g) return;
  g->stop = true;
  g->thread.join();
  delete g;
  g = nullptr;
}

// Each call takes a ticket: with two earlier requests it waits for `flush_done` to reach 3. One
// pass can serve several callers, and the wait gives up after two seconds.
void sdl_flush() {
  if (!g) return;
  std::unique_lock lk(g->m);
  uint64_t want = ++g->flush_asked;
  g->cv.wait_for(lk, std::chrono::seconds(2), [&] { return g->flush_done >= want; });
}

}  // namespace

}  // namespace ce

// C linkage keeps the symbol equal to the string in TREK_SDL_BACKEND_ENTRY; renaming one means
// renaming the other.
extern "C" __attribute__((visibility("default"))) const ce::SdlBackEnd* trek_display_sdl_backend() {
  static const ce::SdlBackEnd kBackEnd{ce::sdl_start, ce::sdl_stop, ce::sdl_flush};
  return &kBackEnd;
}
