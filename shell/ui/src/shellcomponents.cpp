/*
 * Finds the component for an id by its top byte, the owner, or by an exact table key; key 0 ends a
 * table.
 */
#include "shell/shellcomponents.h"

namespace {

constexpr uint32_t kSavedSettingsOwner = 0x0D;
// Holds the end entry alone, so GetComponentShell gives null for every id.
const ovnComponentEntry_t kShellTable[] = {{0, nullptr}};

}  // namespace

ovnBCComponent* LookUpComponent(uint32_t id, const ovnComponentEntry_t* table,
                                ovnBCComponent* savedSettings) {
  if (id >> 24 == kSavedSettingsOwner) return savedSettings;
  if (!table) return nullptr;
  // An exact entry wins over its owner's wherever either stands.
  for (const ovnComponentEntry_t* e = table; e->m_nKey != 0; ++e)
    if (e->m_nKey == id) return e->m_pComponent;
  // For example, id 0x12000034 falls back to the entry 0x12000000.
  const uint32_t owner = id & 0xFF000000u;
  for (const ovnComponentEntry_t* e = table; e->m_nKey != 0; ++e)
    if (e->m_nKey == owner) return e->m_pComponent;
  return nullptr;
}

ovnBCComponent* GetComponentShell(uint32_t id) { return LookUpComponent(id, kShellTable, nullptr); }
