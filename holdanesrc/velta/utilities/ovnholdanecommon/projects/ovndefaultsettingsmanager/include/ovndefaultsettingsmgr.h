// Default settings: when the settings file lacks a setting, its value comes
// from the custom defaults file, else the defaults file (both read-only, in
// the settings file format, named by [SAVEDSETTINGS] CustomDefFile and
// DefaultFile), else, only when no defaults file is configured, from the
// built-in table. Init runs once on the starting thread; GetDefault may be
// called from any thread afterwards (each file lookup takes that file's lock).
#pragma once

#include <cstdint>

#include "ovndatablob.h"
#include "ovninifile.h"
#include "ovnsavedsettingsutility.h"

#define OVN_DEFAULTS_MAX_PATH 260

// Built-in records (serial forms, little-endian).
// Last known position, 38 bytes: latitude, longitude, a third double, u16,
// three u32.
struct ovnSavedPositionData_t : public ovnSerialObject {
  double m_dLongitude = 0.0;
  double m_dLatitude = 0.0;
  double m_dThird = 0.0;
  uint16_t m_nWord = 0;
  uint32_t m_nWords[3] = {};
  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;
};
// Nine u32 fields and a byte; serial form 33 bytes without field 8.
struct ovnSetting5001Data_t : public ovnSerialObject {
  uint32_t m_nFields[9] = {};
  uint8_t m_nByte = 0;
  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;
};

class ovnCDefaultSettingsMgr {
 public:
  ovnCDefaultSettingsMgr() = default;
  ~ovnCDefaultSettingsMgr();
  ovnCDefaultSettingsMgr(const ovnCDefaultSettingsMgr&) = delete;
  ovnCDefaultSettingsMgr& operator=(const ovnCDefaultSettingsMgr&) = delete;

  // 0, -1, or the damage code of the custom defaults file's load.
  int32_t Init(const ovnCIniFile* ini);
  // 0 with *value set, else -1. Values from a file stay owned by that file's
  // cache; built-in values stay owned by this manager. Callers copy at once.
  int32_t GetDefault(uint32_t id, ovnDataBlob** value);
  bool IsInitialised() const { return m_bInitialised != 0; }

 private:
  int32_t OpenFile(const ovnCIniFile* ini, const char* key, ovnCSavedSettingsUtility** file);

  uint8_t m_bInitialised = 0;
  ovnCSavedSettingsUtility* m_pDefaults = nullptr;
  ovnCSavedSettingsUtility* m_pCustom = nullptr;
  ovnDataBlob m_BuiltIn;  // the last built-in answer
};

// The engine's one manager (owned by the engine manager), or null.
void ovnSetDefaultSettingsMgr(ovnCDefaultSettingsMgr* manager);
ovnCDefaultSettingsMgr* ovnGetDefaultSettingsMgr();
// -1 while no initialised manager exists, else its GetDefault.
int32_t ovnGetDefaultSetting(uint32_t id, ovnDataBlob** value);
