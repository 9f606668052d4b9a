// The device's user data copied into the package's local store before the
// update, and the local copies removed after it. Apart from the run's
// other sources: the link and the store each have a stream class of the
// same name.
#include <ce/files.h>

#include <stdexcept>
#include <vector>

#include "udsmodel/udssync.h"
#include "uplift/progress.h"
#include "uplift/updaterun.h"
#include "upliftids.h"

namespace uplift {

namespace {

// The box of three buttons and its answers.
constexpr UINT kAbortRetryIgnore = 0x0002;
constexpr int kAbort = 3, kRetry = 4;

}  // namespace

std::u16string LocalUserFolder() { return GetProgramFolder() + u"HDD\\USER\\"; }

namespace {

std::u16string WorkingFolder() { return GetProgramFolder() + u"HDD\\USER.new\\"; }

bool IsLayout(const std::u16string& name) {
  std::u16string lower;
  for (char16_t c : name) lower += (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  return lower == u"uds.bin";
}

void EmptyFolder(const std::u16string& folder) {
  std::vector<std::u16string> names;
  if (!ListFiles(u"*.*", names, folder, false)) return;
  for (const std::u16string& name : names) DeleteFileW((folder + name).c_str());
}

// The store the import filled takes the place of the package's, file by
// file; until then the package's copy is only read (it is what a rerun
// restores the unit from when the unit's own store is unreadable).
void TakeWorkingStore() {
  std::vector<std::u16string> names;
  if (!ListFiles(u"*.*", names, WorkingFolder(), false))
    throw std::runtime_error("The converted user database is missing");
  for (const std::u16string& name : names) {
    if (IsLayout(name)) continue;
    const std::u16string from = WorkingFolder() + name, to = LocalUserFolder() + name;
    DeleteFileW(to.c_str());
    if (!MoveFileW(from.c_str(), to.c_str()))
      throw std::runtime_error("Couldn't keep the converted user database");
  }
  EmptyFolder(WorkingFolder());
  RemoveDirectoryW(WorkingFolder().c_str());
}

}  // namespace

int ImportUserDatabase(ovnCFWRAPI* rapi) {
  LogNarrow("Importing UDB...");
  int result = 0;
  try {
    struct Counted {
      ovnCRemoteAPI* api;
      ~Counted() { GiveBackRemote(api); }
    } counted{CountedRemote(rapi)};
    ovnCRemoteAPI* api = counted.api;
    const std::u16string folder = LocalUserFolder();
    CreateDirectoryW((GetProgramFolder() + u"HDD").c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    // The unit's store is read into a new store beside the package's.
    const std::u16string work = WorkingFolder();
    EmptyFolder(work);
    CreateDirectoryW(work.c_str(), nullptr);
    if (!CopyFileW((folder + u"uds.bin").c_str(), (work + u"uds.bin").c_str(), FALSE))
      throw std::runtime_error("The user database layout is missing");
    ovnCUdsStore local, device;
    device.OpenDevice(api, 0, 0, nullptr);
    local.OpenLocal(work.c_str(), u"user1.uds", u"uds.bin", 0, 128, nullptr, false, nullptr,
                    nullptr);
    {
      ovnCUdsSynchCtxt synch;
      if (!synch.Attach(&local, &device))
        throw std::runtime_error("Unable to start synchronization!");
      const bool ran = synch.Run(2, ovnCUdsSynchCtxt::kWizardImportFlags);
      synch.Finish(ran);
      // A pass that left data behind is no conversion: the user chooses.
      if (!ran) throw std::runtime_error("The user database was not converted completely");
    }
    local.Close();
    device.Close();
    TakeWorkingStore();
    LogNarrow("Done.");
    result = 1;
  } catch (const std::exception& e) {
    LogException(e.what());
  } catch (...) {
    LogNarrow("User store failure");
  }
  if (!result) {
    EmptyFolder(WorkingFolder());
    RemoveDirectoryW(WorkingFolder().c_str());
  }
  LogText(kTextLogRule);
  rapi->Release();
  return result;
}

void ConvertUserDatabase(ovnCFWRAPI* rapi, HWND owner) {
  for (;;) {
    SetStepIcon(CurrentStep(), 1);
    rapi->AddRef();
    if (ImportUserDatabase(rapi)) return;
    SetStepIcon(CurrentStep(), 2);
    const int answer =
        MessageBoxW(owner, kConvertFailedQuestion, u"", MB_ICONWARNING | kAbortRetryIgnore);
    if (answer == kAbort) {
      ShowStatus(kTextAborted);
      throw std::runtime_error("Aborted by user!");
    }
    if (answer != kRetry) return;  // Ignore
  }
}

int DeleteLocalDatabaseCopies() {
  std::vector<std::u16string> names;
  if (!ListFiles(u"*.*", names, LocalUserFolder(), false)) return 0;
  for (const std::u16string& name : names)
    if (!IsLayout(name)) DeleteFileW((LocalUserFolder() + name).c_str());
  return 1;
}

}  // namespace uplift
