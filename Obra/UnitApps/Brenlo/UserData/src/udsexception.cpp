// The layer's exception; see udsexception.h.
#include "userdata/udsexception.h"

#include <ce/utf.h>

#include "ovnudsopen.h"

ovnCUDSException::ovnCUDSException(int32_t status) : m_nStatus(status) {
  ovnstring_t text;
  UDSErrorMessageFromStatus(status, text);
  if (text.c_str() != nullptr) m_strText = ce::to_utf8(text.c_str());
}

int32_t UdsThrowIfFailed(int32_t status) {
  if (status < 0) throw ovnCUDSException(status);
  return status;
}
