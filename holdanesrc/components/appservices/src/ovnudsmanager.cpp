// Object-store manager and its stand-in context; see ovnudsmanager.h.
#include "ovnudsmanager.h"

#include <charconv>
#include <cstring>
#include <new>

#include "ce/codepage.h"

namespace {
std::atomic<int32_t> g_nLiveContexts{0};
std::atomic<int32_t> g_nOpenStatus{0};

// At most OVN_UDS_TEXT_MAX characters of an 8-bit ini value, widened.
std::u16string Widen(const char* text) {
  WCHAR buffer[OVN_UDS_TEXT_MAX + 1] = {};
  if (text != nullptr) ce_mbstowcs(buffer, text, OVN_UDS_TEXT_MAX);
  buffer[OVN_UDS_TEXT_MAX] = 0;
  return std::u16string(buffer);
}

uint32_t Decimal(const char* text) {
  uint32_t value = 0;
  if (text != nullptr) std::from_chars(text, text + std::strlen(text), value);
  return value;
}
}  // namespace

ovnCUdsContext* ovnCUdsContext::Open(const std::u16string& catalog, const std::u16string& name,
                                     const std::u16string& schema, uint32_t poolSize,
                                     int32_t* status) {
  const int32_t rc = g_nOpenStatus.load();
  if (status != nullptr) *status = rc;
  if (rc != 0) return nullptr;
  auto* context = new (std::nothrow) ovnCUdsContext();
  if (context == nullptr) return nullptr;
  context->m_Catalog = catalog;
  context->m_Name = name;
  context->m_Schema = schema;
  context->m_nPoolSize = poolSize;
  ++g_nLiveContexts;
  return context;
}

ovnCUdsContext* ovnCUdsContext::Clone() const {
  auto* context = new (std::nothrow) ovnCUdsContext();
  if (context == nullptr) return nullptr;
  context->m_Catalog = m_Catalog;
  context->m_Name = m_Name;
  context->m_Schema = m_Schema;
  context->m_nPoolSize = m_nPoolSize;
  context->m_bClone = true;
  ++g_nLiveContexts;
  return context;
}

ovnCUdsContext::~ovnCUdsContext() { --g_nLiveContexts; }

void ovnCUdsContext::Close() { delete this; }

int32_t ovnCUdsContext::GetLiveCount() { return g_nLiveContexts.load(); }

void ovnCUdsContext::SetOpenStatus(int32_t status) { g_nOpenStatus = status; }

ovnCUdsManager::~ovnCUdsManager() { Close(); }

int32_t ovnCUdsManager::Open(const ovnCIniFile* ini) {
  // A second open replaces the first rather than leaking its context.
  Close();
  m_pMaster = new (std::nothrow) ovnCUdsContextHolder();
  if (m_pMaster == nullptr || ini == nullptr) return 0;
  const std::u16string catalog = Widen(ini->GetValue("UDS", "DBCatalog"));
  const std::u16string name = Widen(ini->GetValue("UDS", "DBName"));
  const std::u16string schema = Widen(ini->GetValue("UDS", "DBSchema"));
  const uint32_t poolSize = Decimal(ini->GetValue("UDS", "DBPoolSize"));
  if (catalog.empty() || name.empty() || schema.empty()) return 0;
  int32_t status = 0;
  m_pMaster->m_pContext = ovnCUdsContext::Open(catalog, name, schema, poolSize, &status);
  return 0;
}

int32_t ovnCUdsManager::Close() {
  if (m_pMaster == nullptr) return 0;
  if (m_pMaster->m_pContext != nullptr) m_pMaster->m_pContext->Close();
  delete m_pMaster;
  m_pMaster = nullptr;
  return 0;
}

ovnCUdsContextHolder* ovnCUdsManager::CloneContext() {
  if (m_pMaster == nullptr || m_pMaster->m_pContext == nullptr) return nullptr;
  auto* holder = new (std::nothrow) ovnCUdsContextHolder();
  if (holder == nullptr) return nullptr;
  holder->m_pContext = m_pMaster->m_pContext->Clone();
  if (holder->m_pContext == nullptr) {
    // An empty holder could never be released.
    delete holder;
    return nullptr;
  }
  return holder;
}

int32_t ovnCUdsManager::ReleaseContext(ovnCUdsContextHolder* holder) {
  if (holder == nullptr || holder->m_pContext == nullptr) return -1;
  holder->m_pContext->Close();
  delete holder;
  return 0;
}
