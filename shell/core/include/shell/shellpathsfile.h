// "/Hubdeck/HubdeckPaths.dat": for the internal storage and the memory card,
// the folders and file patterns of maps, user data, photos, videos and
// music, and the kilobytes their files take. Lines "Key=values", keys in
// any case ("HDDMap" ... "SDVideo"), values split at ",", ";" and line
// feeds; "{folder/pattern}" also walks the sub-folders whose names match
// the pattern. A repeated entry (ignoring case) changes nothing. Read once;
// used on the GUI thread only. Also the touch calibration marker and the
// copy of the calibration text into the data file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ShellDataFile;
class StorageVolumeServiceBase;

struct ShellPathEntry {
  std::u16string path;  // folder "/" pattern, braces removed
  bool withSubFolders = false;
};

enum class ShellPathKind { Map, User, Photo, Video, Music };

struct ShellPathGroup {
  std::array<std::vector<ShellPathEntry>, 5> lists;
  const std::vector<ShellPathEntry>& List(ShellPathKind kind) const {
    return lists[static_cast<size_t>(kind)];
  }
};

class CShellPaths {
 public:
  CShellPaths();  // loads the file beside the program
  virtual ~CShellPaths() = default;
  // Reads a paths file (a device path); a missing file leaves the lists.
  void Load(const std::u16string& path);
  const ShellPathGroup& InternalLists() const { return internal_; }
  const ShellPathGroup& CardLists() const { return card_; }

 private:
  ShellPathGroup internal_, card_;
};

// Kilobytes the files of a list take, each file rounded down on its own.
// `cardRoot` goes in front of the folders of a memory card list.
int32_t ShellPathUsageKB(const std::vector<ShellPathEntry>& list, const std::u16string& cardRoot);
// A memory card list under the card's folder as the storage service names
// it; 0 without a card.
int32_t CardPathUsageKB(const std::vector<ShellPathEntry>& list, StorageVolumeServiceBase& storage);

// The calibration under way: at most one current marker in the process.
class CTouchCalibrationGuard {
 public:
  CTouchCalibrationGuard();
  virtual ~CTouchCalibrationGuard();
  CTouchCalibrationGuard(const CTouchCalibrationGuard&) = delete;
  CTouchCalibrationGuard& operator=(const CTouchCalibrationGuard&) = delete;
  static CTouchCalibrationGuard* Current();
};

// Copies "CalibrationData" of "Hardware\DeviceMap\Touch" into setting 8;
// a missing key or value, or one over 255 bytes, keeps the old text.
void SaveTouchCalibration(ShellDataFile& store);
