// What the kernel tests share: handles closed at the end of a test.
#pragma once

#include <windows.h>

#include <vector>

namespace kerneltest {

struct Handles {
  std::vector<HANDLE> v;
  ~Handles() {
    for (HANDLE h : v) CloseHandle(h);
  }
  HANDLE add(HANDLE h) {
    v.push_back(h);
    return h;
  }
};

}  // namespace kerneltest
