// The add-media library's navigation link over the host's.
#include "sonapix/addmedialink.h"

int32_t CAddMediaLink::AddWindow(HWND window) { return m_link ? m_link->AddWindow(window) : -1; }

int32_t CAddMediaLink::RemoveWindow(HWND window) {
  if (!m_link || !window) return 0;
  m_link->RemoveWindow(window);
  return 1;
}

int32_t CAddMediaLink::Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) {
  return m_link ? m_link->Request(window, code, recordId, path) : 0;
}

int32_t CAddMediaLink::LanguageIndex() { return m_link ? m_link->Language() : 1; }

int32_t CAddMediaLink::MediaShown() { return m_link ? m_link->Visible() : 0; }
