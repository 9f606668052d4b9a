/*
 * Plays the shell's sound and empties folders on the device. DeleteFolderContents checks the
 * folder once, then DeleteContents walks down from it, deleting files first and each subfolder
 * after its contents. The folder passed in stays, as does whatever the caller asked to keep.
 */
#include "shell/shellutilities.h"

#include <string>

#include "ce/files.h"
#include "ce/mmsystem.h"
#include "shell/shellpaths.h"

void PlayShellSound(int32_t sound) {
  if (sound != 1) return;
  const std::u16string path = ShellFilePath(u"/Hubdeck/tada.wav");
  // A null sound name stops whatever is still playing before the new sound starts.
  PlaySoundW(nullptr, nullptr, SND_SYNC);
  PlaySoundW(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr, SND_FILENAME | SND_ASYNC);
}

namespace {

bool SameIgnoringCase(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  // Equal only if both texts end together: "uds" against "uds.bin" stops at 0 and '.', which
  // differ.
  return *a == *b;
}

// A folder named keepFolder is skipped with all it holds, at every depth and by exact case.
void DeleteContents(const std::u16string& folder, const char16_t* keepFolder, bool keepUserFiles) {
  WIN32_FIND_DATAW found{};
  const std::u16string pattern = folder + u"/*.*";
  HANDLE find = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const char16_t* name = reinterpret_cast<const char16_t*>(found.cFileName);
    const std::u16string path = folder + u"/" + name;
    const LPCWSTR wide = reinterpret_cast<LPCWSTR>(path.c_str());
    // The platform resolves no path through a link: a link is neither
    // entered nor deleted.
    std::string host;
    if (!ce::resolve_device_path(wide, host)) continue;
    const bool userFile = keepUserFiles && (SameIgnoringCase(name, u"uds.bin") ||
                                            SameIgnoringCase(name, u"setting.ini"));
    // DeleteFileW fails on a folder, so it can run before the folder test.
    if (!userFile) DeleteFileW(wide);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        (keepFolder == nullptr || std::u16string_view(name) != keepFolder)) {
      // The two user files are kept at the top level only, hence false here. The contents go first
      // because RemoveDirectoryW removes only an empty folder.
      DeleteContents(path, keepFolder, false);
      RemoveDirectoryW(wide);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

void DeleteFolderContents(const char16_t* folder, const char16_t* keepFolder, bool keepUserFiles) {
  if (folder == nullptr || !ce::device_path_is_contained(reinterpret_cast<LPCWSTR>(folder))) return;
  DeleteContents(folder, keepFolder, keepUserFiles);
}
