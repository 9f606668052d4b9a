// ShellExecuteEx over the device-path process start.
#include "ce/shellexec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ce/devicewide.h"
#include "ce/error.h"
#include "ce/files.h"
#include "ce/utf.h"
#include "devicewide_internal.h"

namespace {

// A name that merely contains two dots, such as a..b, passes; only a whole step of two dots is
// refused.
bool HasParentStep(const std::u16string& path) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find_first_of(u"/\\", i);
    if (j == std::u16string::npos) j = path.size();
    if (path.compare(i, j - i, u"..") == 0) return true;
    i = j + 1;
  }
  return false;
}

bool Executable(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

bool Folder(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Masking keeps hInstApp at 31 or less, below the 33 that marks success: error 87 becomes 23. The
// full code is in the last error.
BOOL Fail(LPSHELLEXECUTEINFOW info, DWORD error) {
  if (info) info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(error & 31));
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL ShellExecuteEx(LPSHELLEXECUTEINFOW info) {
  if (!info || (info->cbSize != kShellExecuteInfoSize && info->cbSize != sizeof *info) ||
      !info->lpFile || !*info->lpFile)
    return Fail(info, ERROR_INVALID_PARAMETER);
  const std::u16string verb = info->lpVerb ? info->lpVerb : u"";
  // Only the default verb and open, in lower case, are served.
  if (!verb.empty() && verb != u"open") return Fail(info, ERROR_NO_ASSOCIATION);
  const std::u16string file = info->lpFile;
  if (HasParentStep(file)) return Fail(info, ERROR_INVALID_PARAMETER);
  const std::string parameters = info->lpParameters ? ce::to_utf8(info->lpParameters) : "";

  PROCESS_INFORMATION pi{};
  BOOL started = FALSE;
  if (ce::dev::table() && ce::dev::self_slot() >= 0) {
    // The broker finds the program under its device path.
    std::u16string line = u"\"" + file + u"\"";
    if (!parameters.empty()) line += u" " + ce::from_utf8(parameters);
    // The program is taken from the file argument, not from the line; the quotes around the file
    // in the line keep a path with spaces as one argument.
    started = CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             info->lpDirectory, nullptr, &pi);
    if (!started) return Fail(info, GetLastError());
  } else {
    std::string host;
    if (!ce::resolve_device_path(file.c_str(), host) || !Executable(host))
      return Fail(info, ERROR_FILE_NOT_FOUND);
    std::string folder;
    // A folder that is given must exist, or nothing is started. Without one, folder stays empty
    // and the child inherits the working directory.
    if (info->lpDirectory && *info->lpDirectory &&
        !(ce::resolve_device_path(info->lpDirectory, folder) && Folder(folder)))
      return Fail(info, ERROR_PATH_NOT_FOUND);
    std::vector<std::string> args = ce::split_command_line(parameters);
    // The parameters don't include the program, so its host path is put first as argv[0].
    args.insert(args.begin(), host);
    started = ce::spawn_host_program(host, std::move(args), &pi, folder);
    if (!started) return Fail(info, GetLastError());
  }
  // The info structure has no place for the thread handle, so it would leak if left open.
  if (pi.hThread) CloseHandle(pi.hThread);
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(33));
  // With this flag the caller gets the process handle and must close it; otherwise it is closed
  // here and the program runs on.
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
    info->hProcess = pi.hProcess;
  else if (pi.hProcess)
    CloseHandle(pi.hProcess);
  return TRUE;
}
