#include "sonapix/playerlink.h"

int32_t CPlayerLink::Request(int32_t code, const WCHAR* text) {
  return m_link ? m_link->PostState(code, text) : 0;
}
