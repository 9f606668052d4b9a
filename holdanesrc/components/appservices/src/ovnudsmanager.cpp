// Object-store manager; see ovnudsmanager.h.
#include "ovnudsmanager.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "ce/codepage.h"
#include "ovnerrorlog.h"

namespace {

// At most OVN_UDS_TEXT_MAX characters of an 8-bit ini value, widened.
std::u16string Widen(const char* text) {
  // The buffer has 256 elements and at most 255 are converted, so the last one is left for the
  // terminator. Null text gives an empty string, which Open treats as a missing key.
  WCHAR buffer[OVN_UDS_TEXT_MAX + 1] = {};
  if (text != nullptr) ce_mbstowcs(buffer, text, OVN_UDS_TEXT_MAX);
  buffer[OVN_UDS_TEXT_MAX] = 0;
  return std::u16string(buffer);
}

int32_t Decimal(const char* text) {
  int32_t value = 0;
  // Parsing stops at the first character that is not a digit, so "12x" gives 12. Text that starts
  // with a blank or is out of range leaves the 0.
  if (text != nullptr) std::from_chars(text, text + std::strlen(text), value);
  return value;
}

}  // namespace

ovnCUdsManager::~ovnCUdsManager() { Close(); }

int32_t ovnCUdsManager::Open(const ovnCIniFile* ini) {
  // A second open replaces the first rather than leaking its context.
  Close();
  m_pMaster = new (std::nothrow) UdsContextPtr();
  // Without an ini file the holder exists but is empty, so GetContext will throw instead of
  // returning null.
  if (m_pMaster == nullptr || ini == nullptr) return 0;
  const std::u16string catalog = Widen(ini->GetValue("UDS", "DBCatalog"));
  const std::u16string name = Widen(ini->GetValue("UDS", "DBName"));
  const std::u16string schema = Widen(ini->GetValue("UDS", "DBSchema"));
  const int32_t poolSize = Decimal(ini->GetValue("UDS", "DBPoolSize"));
  // The pool size is not required: a missing key is passed to the store as 0.
  if (catalog.empty() || name.empty() || schema.empty()) return 0;
  try {
    m_pMaster->OpenOrThrow(catalog.c_str(), name.c_str(), schema.c_str(), poolSize, 0, u"", false,
                           u"", u"");
  } catch (const ovnCUDSException&) {
    OVN_ERROR_POST("Failed to open UDS context.");
    *m_pMaster = UdsContextPtr();
    // The holder has been emptied but not deleted, so a later Close frees it without closing a
    // context.
    return OVN_UDS_OPEN_FAILED;
  }
  return 0;
}

int32_t ovnCUdsManager::Close() {
  if (m_pMaster == nullptr) return 0;
  if (!m_pMaster->IsNull()) m_pMaster->Close();
  delete m_pMaster;
  // Clearing the pointer lets the destructor, or another Open, call Close again without harm.
  m_pMaster = nullptr;
  return 0;
}

UdsContextPtr* ovnCUdsManager::GetContext() {
  if (m_pMaster == nullptr) return nullptr;
  auto* holder = new UdsContextPtr();
  try {
    m_pMaster->CloneOrThrow(*holder);
  } catch (...) {
    // The new holder has no other owner yet, so it is freed before the exception goes on to the
    // caller.
    delete holder;
    throw;
  }
  return holder;
}

int32_t ovnCUdsManager::ReleaseContext(UdsContextPtr* holder) {
  // An empty holder is refused, not deleted, and stays with the caller.
  if (holder == nullptr || holder->IsNull()) return -1;
  holder->Close();
  delete holder;
  return 0;
}
