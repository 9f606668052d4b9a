// Data objects of the engine manager's own records.
#pragma once

#include "ovndata.h"
#include "ovnmanagerrecords.h"

typedef ovnCData<ovnMapImageList_t> ovnCMapImageListData;      // SS_MAP_IMAGES_ID
typedef ovnCData<ovnVoiceFileData_t> ovnCVoiceFileData;        // SOUND_VOICE_FILE_DATA_ID
typedef ovnCData<ovnTTSConfigData_t> ovnCTTSConfigData;        // SOUND_TTS_CONFIG_DATA_ID
typedef ovnCData<ovnServerConfigData_t> ovnCServerConfigData;  // SERVER_CONFIG_DATA_ID
