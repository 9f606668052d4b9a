// The demo device: the folders and files the engine reads at start, written
// under a host folder that stands for the device root. The map image holds
// the town's map (configuration and layer files: the streets and the river
// as line records, the streets' road network records, the lake and the park
// as areas, the points of interest as points, one plain data block per
// layer, as the map set loads them) with its place database (the points of
// interest by category), a raster map package of JPEG tiles over the
// town, and the empty map the application falls back to.
#pragma once

#include <cstdint>
#include <string>

namespace trekdemo {

// Device paths of what WriteDemoDevice writes.
inline constexpr const char* kIniPath = "\\HDD\\App\\Trekmoor\\WinCE.ini";
inline constexpr const char* kMapImage = "\\SDMMC Card\\Maps\\Town.imi";
inline constexpr const char* kSettingsPath = "\\HDD\\USER\\Settings.dat";
// The GUI's graphics folder ([PATH] Graphics), with the keyboard's faces
// under "Buttons\Keyboard\".
inline constexpr const char* kGraphicsPath = "\\HDD\\App\\Trekmoor\\Graphics\\";
inline constexpr const char* kTrackPath = "\\HDD\\USER\\ACTIVTRK.TRK";
// The place database inside the map image ("town.dbd", "town.d01" ...).
inline constexpr const char* kPlaceDbName = "town";
// The raster map: a package whose "rmp.ini" lists its one tile layer.
inline constexpr const char* kRasterMap = "\\SDMMC Card\\Maps\\Town.rmp";
// The application's image pack and sound files.
inline constexpr const char* kImagePack = "\\hdd\\app\\images.bin";
inline constexpr const char* kAudioFolder = "\\HDD\\APP\\Trekmoor\\AUDIO\\";
// The sensors' factory calibration (written once; the unit's own
// calibration runs replace it).
inline constexpr const char* kSensorCalibrationPath = "\\HDD\\SensorFactCalib.bin";
inline constexpr const char* kSounds[] = {"Get_FIX.wav", "Lost_FIX.wav", "Keys_low.wav",
                                          "Keys_medium.wav", "Keys.wav"};
// The memory card ([PATH] BrenloMediaRoot), the internal map folder
// ([PATH] MapData) and the empty map in it.
inline constexpr const char* kCardRoot = "\\SDMMC Card\\";
inline constexpr const char* kMapFolder = "\\HDD\\Maps\\";
inline constexpr const char* kEmptyMap = "\\HDD\\Maps\\empty.mgi";
// The map images the demo tool starts the engine with ([SARVIK_IMAGES]
// after the empty map, in order); the application's default map is the
// first.
inline constexpr const char* kMapImages[] = {kMapImage, kRasterMap};
// The serial port the engine reads its receiver from ("COM3:" is the
// toolbar driver's line to the PC).
inline constexpr const char16_t* kReceiverPort = u"COM1:";
// Class bytes of the map's lines and areas: the map view's standard style
// of each (a street's by its road class: main road, street, lane).
inline constexpr uint8_t kRiverClass = 16;  // a water line
inline constexpr uint8_t kLakeClass = 24, kParkClass = 23;
uint8_t StreetClassByte(int32_t roadClass);
// The id of the points of interest's layer; a point's category code is its
// category's place in the town's list plus 1.
inline constexpr int16_t kPoiLayerId = 200;
// The town's one zip/city row: its streets' postcode and region.
inline constexpr uint32_t kTownPostcode = 4500;
inline constexpr const char* kTownRegion = "Lakeshire";

struct DemoDeviceOptions {
  // The town's places also hold DemoOutdoorCategory(), after the town's
  // own categories (code: their count plus 1; its subcategories' codes
  // from 1 in order).
  bool largeCategory = false;
};

// Writes the demo device under `hostRoot` (created when missing); files
// already there with the same content are kept. False with a message.
bool WriteDemoDevice(const std::string& hostRoot, std::string* error,
                     const DemoDeviceOptions& options = {});

}  // namespace trekdemo
