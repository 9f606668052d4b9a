#include "x11_windows.h"

#if TREK_TEST_X11
#include <X11/Xlib.h>
#endif

namespace x11_windows {

struct TopWindowSizes::Impl {
#if TREK_TEST_X11
  ::Display* display = nullptr;
#endif
  std::vector<std::pair<int, int>> sizes;
};

TopWindowSizes::TopWindowSizes() : m_impl(std::make_unique<Impl>()) {}

TopWindowSizes::~TopWindowSizes() { Close(); }

void TopWindowSizes::Close() {
#if TREK_TEST_X11
  if (m_impl->display) XCloseDisplay(m_impl->display);
  m_impl->display = nullptr;
#endif
}

bool TopWindowSizes::Watch(const std::string& display) {
#if TREK_TEST_X11
  m_impl->display = XOpenDisplay(display.c_str());
  if (!m_impl->display) return false;
  XSelectInput(m_impl->display, DefaultRootWindow(m_impl->display), SubstructureNotifyMask);
  // The subscription is in place once the server has answered.
  XSync(m_impl->display, False);
  return true;
#else
  (void)display;
  return false;
#endif
}

std::vector<std::pair<int, int>> TopWindowSizes::Sizes() {
#if TREK_TEST_X11
  if (m_impl->display) {
    XSync(m_impl->display, False);
    while (XPending(m_impl->display) > 0) {
      XEvent e;
      XNextEvent(m_impl->display, &e);
      if (e.type == CreateNotify)
        m_impl->sizes.emplace_back(e.xcreatewindow.width, e.xcreatewindow.height);
      else if (e.type == ConfigureNotify)
        m_impl->sizes.emplace_back(e.xconfigure.width, e.xconfigure.height);
    }
  }
#endif
  return m_impl->sizes;
}

}  // namespace x11_windows
