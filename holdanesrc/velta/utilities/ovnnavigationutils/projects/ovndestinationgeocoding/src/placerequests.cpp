// Place requests; see geocoding/placerequests.h.
#include "geocoding/placerequests.h"

#include <cstring>

ovnBCRequest::ovnBCRequest(int32_t sources, int32_t direction, int32_t kind, int32_t maximum,
                           const char* text, ovnBCPlace* parent)
    : m_nSources(sources),
      m_nKind(kind),
      m_nMaximum(maximum),
      m_nDirection(direction),
      m_pParent(parent) {
  SetText(text);
}

ovnBCRequest::ovnBCRequest(const ovnBCRequest& other)
    : m_nSources(other.m_nSources),
      m_nKind(other.m_nKind),
      m_nMaximum(other.m_nMaximum),
      m_nDirection(other.m_nDirection),
      m_pParent(other.m_pParent) {
  std::memcpy(m_szText, other.m_szText, sizeof m_szText);
}

void ovnBCRequest::SetText(const char* text) {
  std::memset(m_szText, 0, sizeof m_szText);
  if (text == nullptr) return;
  // Typed text from the keyboard is bounded by the field, never trusted to fit.
  std::memcpy(m_szText, text, strnlen(text, OVN_REQUEST_TEXT_SIZE - 1));
}
