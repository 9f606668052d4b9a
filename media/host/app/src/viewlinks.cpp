// The music, audiobook and recorder libraries' navigation links over the
// host's.
#include "sonapix/viewlinks.h"

namespace {
// Passes the calls of three link classes on to the host link each holds in m_link, mostly through
// the shared helpers Add, Remove and Send. A null m_link is allowed throughout and gives a fixed
// answer. Adding then returns -1 and not 0, because 0 is a real list index.
int32_t Add(CNavLink* link, HWND window) { return link ? link->AddWindow(window) : -1; }
// The 1 means only that the link was asked, as its own result is dropped. A null window stops here
// with 0, whereas Add and Send pass it on.
int32_t Remove(CNavLink* link, HWND window) {
  if (!link || !window) return 0;
  link->RemoveWindow(window);
  return 1;
}
int32_t Send(CNavLink* link, HWND window, int32_t code, int32_t id, const WCHAR* path) {
  return link ? link->Request(window, code, id, path) : 0;
}
}  // namespace

int32_t CTuneshelfLink::AddWindow(HWND window) { return Add(m_link, window); }
int32_t CTuneshelfLink::RemoveWindow(HWND window) { return Remove(m_link, window); }
int32_t CTuneshelfLink::Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) {
  return Send(m_link, window, code, recordId, path);
}
// Without a link the language is 1, not 0.
int32_t CTuneshelfLink::LanguageIndex() { return m_link ? m_link->Language() : 1; }
int32_t CTuneshelfLink::MediaShown() { return m_link ? m_link->Visible() : 0; }
// With no link the window is dropped, not kept for later.
void CTuneshelfLink::SetCurrentWindow(HWND window) {
  if (m_link) m_link->SetTarget(window);
}

int32_t CTalebookLink::AddWindow(HWND window) { return Add(m_link, window); }
int32_t CTalebookLink::RemoveWindow(HWND window) { return Remove(m_link, window); }
int32_t CTalebookLink::Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) {
  return Send(m_link, window, code, recordId, path);
}
int32_t CTalebookLink::MediaShown() { return m_link ? m_link->Visible() : 0; }
void CTalebookLink::SetCurrentWindow(HWND window) {
  if (m_link) m_link->SetTarget(window);
}

int32_t CVoxdeckLink::AddWindow(HWND window) { return Add(m_link, window); }
int32_t CVoxdeckLink::RemoveWindow(HWND window) { return Remove(m_link, window); }
int32_t CVoxdeckLink::Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) {
  return Send(m_link, window, code, recordId, path);
}
// Same fallbacks as CTuneshelfLink: language 1, and media not shown.
int32_t CVoxdeckLink::LanguageIndex() { return m_link ? m_link->Language() : 1; }
int32_t CVoxdeckLink::MediaShown() { return m_link ? m_link->Visible() : 0; }
