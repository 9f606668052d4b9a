// Saved-setting value access over the engine manager and the
// saved-settings component's data objects.
#include "navcommon/savedsetting.h"

#include <memory>
#include <new>

#include "ce/bytes.h"
#include "ovnmanager.h"
#include "ovnsavedsettingdata.h"

// Moves setting values between plain memory and the component that owns each data id. Reads take a
// heap copy of the owner's blob under its lock, check its version, then either hand its array to
// the caller or copy part of it into a fixed buffer. Stores wrap the bytes in a data object and
// run that as an action on the same id. The pair functions sit on top and fix the layout as two
// little-endian 32-bit words, first then second.
ovnDataBlob* ovnCopyCurrentData(ovnDataID_t id) {
  ovnBCComponent* owner = ovnCManager::GetComponent(id);
  if (owner == nullptr) return nullptr;
  auto* data = dynamic_cast<ovnCData<ovnDataBlob>*>(owner->GetDataPtr(id));
  if (data == nullptr) return nullptr;
  auto* blob = new (std::nothrow) ovnDataBlob();
  if (blob == nullptr) return nullptr;
  if (data->Lock() == 0) {
    ovnDataBlob current;
    data->GetRecord(current);
    *blob = current;
    data->Unlock();
  }
  return blob;
}

namespace {

// The copy when it exists and its version is acceptable.
std::unique_ptr<ovnDataBlob> Current(ovnDataID_t id, uint16_t version) {
  std::unique_ptr<ovnDataBlob> blob(ovnCopyCurrentData(id));
  if (!blob) return nullptr;
  // Version 0 accepts whatever attribute was stored; another version must match it exactly.
  if (version != 0 && version != blob->m_nAttribute) return nullptr;
  return blob;
}

}  // namespace

bool ReadSavedSettingBytes(ovnDataID_t id, uint8_t** bytes, uint32_t* length, uint16_t version) {
  if (bytes == nullptr || length == nullptr) return false;
  std::unique_ptr<ovnDataBlob> blob = Current(id, version);
  if (!blob) return false;
  *bytes = blob->m_pValue;
  *length = blob->m_nLength;
  // Without this the blob, destroyed on return, would still refer to the array just handed out.
  blob->m_pValue = nullptr;  // now the caller's
  blob->m_nLength = 0;
  return true;
}

bool ReadSavedSettingExact(ovnDataID_t id, void* out, uint32_t size, uint16_t version) {
  if (out == nullptr) return false;
  std::unique_ptr<ovnDataBlob> blob = Current(id, version);
  // A shorter stored value would be read past its end: refused.
  if (!blob || blob->m_pValue == nullptr || blob->m_nLength < size) return false;
  std::memcpy(out, blob->m_pValue, size);
  return true;
}

bool StoreSavedSettingBytes(ovnDataID_t id, const void* bytes, uint32_t length, uint8_t flag,
                            uint16_t version) {
  // Null is accepted together with length 0, so an empty value can be passed on.
  if (bytes == nullptr && length != 0) return false;
  CSavedSettingData data(id, flag != 0 ? 1u : 0u);
  if (data.SetValue(static_cast<const uint8_t*>(bytes), length, version) != 0) return false;
  return ovnCManager::DoAction(id, &data) == 0;
}

bool ReadSavedSettingPair(ovnInt32Pair* out, ovnDataID_t id, uint16_t version) {
  uint8_t raw[8];
  // On failure the function returns before touching out, so the caller's pair keeps its old
  // values.
  if (out == nullptr || !ReadSavedSettingExact(id, raw, sizeof raw, version)) return false;
  out->first = static_cast<int32_t>(ce::get_le32(raw));
  out->second = static_cast<int32_t>(ce::get_le32(raw + 4));
  return true;
}

bool StoreSavedSettingPair(const ovnInt32Pair& value, ovnDataID_t id, uint8_t flag,
                           uint16_t version) {
  uint8_t raw[8];
  ce::put_le32(raw, static_cast<uint32_t>(value.first));
  ce::put_le32(raw + 4, static_cast<uint32_t>(value.second));
  return StoreSavedSettingBytes(id, raw, sizeof raw, flag, version);
}
