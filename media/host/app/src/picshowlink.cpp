// The photo and video view library's navigation link over the host's.
#include "sonapix/picshowlink.h"

void CPicshowLink::AddWindow(HWND window) {
  if (m_link) m_link->AddWindow(window);
}

void CPicshowLink::RemoveWindow(HWND window) {
  if (m_link && window) m_link->RemoveWindow(window);
}

int32_t CPicshowLink::Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) {
  return m_link ? m_link->Request(window, code, recordId, path) : 0;
}

HWND CPicshowLink::NavigationWindow() { return m_link ? CNavLink::Navigation() : nullptr; }

int32_t CPicshowLink::LanguageIndex() { return m_link ? m_link->Language() : 1; }
