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
    ovnCUdsStore local, device;
    local.OpenLocal(folder.c_str(), u"user1.uds", u"uds.bin", 0, 128, nullptr, false, nullptr,
                    nullptr);
    device.OpenDevice(api, 0, 0, nullptr);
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
    LogNarrow("Done.");
    result = 1;
  } catch (const std::exception& e) {
    LogException(e.what());
  } catch (...) {
    LogNarrow("User store failure");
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
  for (const std::u16string& name : names) {
    std::u16string lower;
    for (char16_t c : name) lower += (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (lower != u"uds.bin") DeleteFileW((LocalUserFolder() + name).c_str());
  }
  return 1;
}

}  // namespace uplift
