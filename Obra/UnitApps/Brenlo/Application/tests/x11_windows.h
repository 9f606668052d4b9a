// Sizes of the top-level windows a program creates on an X display, as
// the server reports them. The watch subscribes before the program
// starts, so a window that came and went while the test was busy is
// still in the reports.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace x11_windows {

class TopWindowSizes {
 public:
  TopWindowSizes();
  ~TopWindowSizes();
  // False when the display cannot be opened or the build has no X11.
  bool Watch(const std::string& display);
  // Every width and height the server reported for a window on the root,
  // at its creation and at each change, in order.
  std::vector<std::pair<int, int>> Sizes();
  // Ends the watch; before the server goes, as a connection the server
  // dropped ends the whole process when it is closed.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace x11_windows
