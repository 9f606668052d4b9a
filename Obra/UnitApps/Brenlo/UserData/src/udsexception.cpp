// The layer's exception; see udsexception.h.
#include "userdata/udsexception.h"

#include <ce/utf.h>

#include "ovnudsopen.h"

ovnCUDSException::ovnCUDSException(int32_t status) : m_nStatus(status) {
  ovnstring_t text;
  UDSErrorMessageFromStatus(status, text);
  if (text.c_str() != nullptr) m_strText = ce::to_utf8(text.c_str());
}

void UdsThrowStatus(int32_t status) { throw ovnCUDSException(status); }
