// The device's user data copied into the package's local store before the
// update, and the local copies removed after it. Apart from the run's
// other sources: the link and the store each have a stream class of the
// same name.
#include <ce/files.h>

#include <algorithm>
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
std::u16string OldFolder() { return GetProgramFolder() + u"HDD\\USER.old\\"; }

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

bool Exists(const std::u16string& folder) {
  return GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder path without its closing backslash, as a rename takes it.
std::u16string Bare(std::u16string folder) {
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  return folder;
}

std::vector<std::u16string> Subfolders(const std::u16string& folder) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW find{};
  HANDLE h = FindFirstFileW((folder + u"*.*").c_str(), &find);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::u16string name(find.cFileName);
    if ((find.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != u"." && name != u"..")
      names.push_back(name);
  } while (FindNextFileW(h, &find));
  FindClose(h);
  return names;
}

// Subfolders travel with the folder; one already at the far end stays.
void MoveSubfolders(const std::u16string& from, const std::u16string& to) {
  for (const std::u16string& name : Subfolders(from))
    if (!Exists(to + name)) MoveFileW((from + name).c_str(), (to + name).c_str());
}

// The package's user folder is replaced as one switch, so that a wizard cut
// off at any point leaves a whole store there (never a new store beside an
// old catalogue):
//   USER.new  the converted store, with every other file of USER copied in
//   USER.old  USER moved aside
// A cut switch is made whole before anything reads the folder.
void RecoverLocalFolder() {
  const std::u16string user = LocalUserFolder(), staged = WorkingFolder(), old = OldFolder();
  if (Exists(old)) {
    if (!Exists(user)) {
      // Cut between the renames: the staged folder was whole.
      LogNarrow("Completing the conversion's switch of the local user folder");
      MoveSubfolders(old, staged);
      MoveFileW(Bare(Exists(staged) ? staged : old).c_str(), Bare(user).c_str());
    }
    if (Exists(old)) {
      MoveSubfolders(old, user);
      EmptyFolder(old);
      RemoveDirectoryW(Bare(old).c_str());
    }
  }
  EmptyFolder(staged);
  RemoveDirectoryW(Bare(staged).c_str());
}

// The store the import filled takes the place of the package's; until then
// the package's copy is only read (it is what a rerun restores the unit
// from when the unit's own store is unreadable).
void TakeWorkingStore() {
  const std::u16string user = LocalUserFolder(), staged = WorkingFolder(), old = OldFolder();
  std::vector<std::u16string> converted, kept;
  if (!ListFiles(u"*.*", converted, staged, false))
    throw std::runtime_error("The converted user database is missing");
  const auto lower = [](std::u16string text) {
    for (char16_t& c : text)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return text;
  };
  std::vector<std::u16string> have;
  for (const std::u16string& name : converted) have.push_back(lower(name));
  ListFiles(u"*.*", kept, user, false);
  for (const std::u16string& name : kept)
    if (std::find(have.begin(), have.end(), lower(name)) == have.end() &&
        !CopyFileW((user + name).c_str(), (staged + name).c_str(), FALSE))
      throw std::runtime_error("Couldn't keep the converted user database");
  if (!MoveFileW(Bare(user).c_str(), Bare(old).c_str()))
    throw std::runtime_error("Couldn't keep the converted user database");
  MoveSubfolders(old, staged);
  if (!MoveFileW(Bare(staged).c_str(), Bare(user).c_str())) {
    MoveSubfolders(staged, old);
    MoveFileW(Bare(old).c_str(), Bare(user).c_str());
    throw std::runtime_error("Couldn't keep the converted user database");
  }
  EmptyFolder(old);
  RemoveDirectoryW(Bare(old).c_str());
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
    RecoverLocalFolder();
    CreateDirectoryW(folder.c_str(), nullptr);
    // The unit's store is read into a new store beside the package's.
    const std::u16string work = WorkingFolder();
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
