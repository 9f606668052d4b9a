// The navigation link as the photo and video view library ("Picshow.dll")
// takes it: its calls go to the host's CNavLink, and the navigation
// program's window is the one the link sends to. One lives for the length
// of one library call. UI thread only.
#pragma once

#include <cstdint>

#include "photoview/navlink.h"
#include "sonapix/navlink.h"

class CPicshowLink final : public PvNavLink {
 public:
  // Null link: nothing is sent (every request answers 0).
  explicit CPicshowLink(CNavLink* link) : m_link(link) {}
  ~CPicshowLink() = default;
  CPicshowLink(const CPicshowLink&) = delete;
  CPicshowLink& operator=(const CPicshowLink&) = delete;

  void AddWindow(HWND window) override;
  void RemoveWindow(HWND window) override;
  int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) override;
  HWND NavigationWindow() override;
  int32_t LanguageIndex() override;

 private:
  CNavLink* m_link;
};
