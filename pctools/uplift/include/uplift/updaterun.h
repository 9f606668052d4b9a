// The update run on the progress page's worker thread: the shell unloaded,
// the device's user data copied into the package's "HDD\USER\", the
// package read and checked (model, free space), the GPS chip, the NAND
// backed up, scanned, formatted and written back for the models that need
// it, the items run, the route backups corrected, the local copies
// removed and the device rebooted. Failures are standard exceptions whose
// message the run logs.
#pragma once

#include <windows.h>

#include <ce/msxml.h>
#include <ce/winuser.h>

#include <memory>
#include <string>

#include "uplift/fwrapi.h"

namespace uplift {

class ovnCFWSheet;

inline constexpr const char16_t* kLowMemoryWarning =
    u"Warning! The software update was not completed due to insufficient memory in your "
    u"Wendal.Please backup your data and maps in Brimstead, delete the data on your Wendal and "
    u"restart the update process.";
inline constexpr const char16_t* kConvertFailedQuestion =
    u"Unable to convert user database.\r\nProbably the data is corrupted or missing.\r\nPress "
    u"\"Ignore\" button to recreate an empty database?\r\nWarning: All personal information will "
    u"be lost!";
// Models of this family (the upper half of the model value) have their
// NAND repaired.
inline constexpr uint32_t kNandRepairFamily = 2;
// NAND blocks asked for per read and written per call.
inline constexpr uint32_t kNandChunk = 128;

// The worker thread's work: the session logged, the package loaded and the
// update run, the step marked; true on success.
bool UpdateRunThread(ovnCFWSheet* sheet);
// The update proper; true, or a standard exception.
bool RunUpdate(std::unique_ptr<ce::XmlDocument> package, ovnCFWRAPI* rapi, ovnCFWSheet* sheet);
// Step 1: the NAND saved to `backupPath` (left on the PC), scanned,
// formatted and written back. Nothing is formatted without a backup of
// every block: the NAND is mounted again and the repair fails.
void RepairNand(ovnCFWRAPI* rapi, const std::u16string& backupPath);

// The device access object's remote API with a count of its own, given
// back with GiveBackRemote (the user store holds its own while open).
ovnCRemoteAPI* CountedRemote(ovnCFWRAPI* rapi);
void GiveBackRemote(ovnCRemoteAPI* api);
// "HDD\USER\" of the program folder.
std::u16string LocalUserFolder();
// The device's user data into the local store, the user choosing on a
// failure; "Aborted by user!" when the user aborts.
void ConvertUserDatabase(ovnCFWRAPI* rapi, HWND owner);
// One attempt: 1 on success, 0 (logged) on failure. Takes over the
// caller's reference to rapi.
int ImportUserDatabase(ovnCFWRAPI* rapi);
// Every file of the local user folder but "uds.bin"; 0 when the folder
// cannot be listed.
int DeleteLocalDatabaseCopies();

}  // namespace uplift
