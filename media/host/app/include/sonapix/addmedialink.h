// The navigation link as the add-media library ("Importly.dll") takes it:
// its calls go to the host's CNavLink. One lives for the length of one
// library call. UI thread only.
#pragma once

#include <cstdint>

#include "addmedia/importly.h"
#include "sonapix/navlink.h"

class CAddMediaLink final : public AddMediaNavLink {
 public:
  // Null link: nothing is sent (every request answers 0).
  explicit CAddMediaLink(CNavLink* link) : m_link(link) {}
  ~CAddMediaLink() = default;
  CAddMediaLink(const CAddMediaLink&) = delete;
  CAddMediaLink& operator=(const CAddMediaLink&) = delete;

  // The window's index in the link's list; -1 for none.
  int32_t AddWindow(HWND window) override;
  // 1 when a window was given.
  int32_t RemoveWindow(HWND window) override;
  int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) override;
  int32_t LanguageIndex() override;
  // The link's shown flag.
  int32_t MediaShown() override;

 private:
  CNavLink* m_link;
};
