// Starting programs of the system folder as child processes. A program is
// named by its device name ("Linkhub.exe"); it is found in the system folder
// (ce::system_dir(), see ce/module.h) as "Linkhub.exe" or "Linkhub". The
// command line is split into arguments (spaces separate, double quotes
// group) and passed as they are: no shell ever sees it. Names with a folder
// part are refused, so only programs of the system folder start.
//
// The process handle is waitable (WaitForSingleObject) and gives the exit
// code (GetExitCodeProcess). The thread handle is a plain handle to close.
#pragma once

#include <string>
#include <vector>

#include "ce/kernel.h"
#include "ce/module.h"
#include "ce/types.h"

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x00000001u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

// Under the broker daemon (platform/hostlink) the program is a device path
// ("\Hubdeck\HubdeckV.exe"; a bare name is looked up in "\Windows"): the
// broker starts the program installed under that name in the device root.
// A path with a ".." step fails with 87. The process id (0x40000000 | n) is
// itself the process handle in every program of the device; the thread
// handle stands for the primary thread (SuspendThread, ResumeThread).
//
// Alone, the program is the application name when given, else the first argument
// of the command line. Fails (FALSE, last error 2) when the program is not
// in the system folder, 87 for a name with a folder part.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES process,
                    LPSECURITY_ATTRIBUTES thread, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                    LPPROCESS_INFORMATION info);
// STILL_ACTIVE (259) while the process runs.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// Under the broker: a handle to a running process of the device (its id);
// null with 87 for an unknown id.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
// The device path of the running program (module null only): under the
// broker the path it was started by, alone "\Windows\<program>.exe".
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity);

namespace ce {
// A command line split into arguments: spaces and tabs separate, double
// quotes group (and are dropped). No shell ever sees the line.
std::vector<std::string> split_command_line(const std::string& line);
// Starts the host program file with exactly these arguments (argv[0]
// first), as CreateProcessW does once it found the program; for the PC
// personality, whose programs live on its own drive.
// A non-empty `hostDirectory` is the child's working folder.
BOOL spawn_host_program(const std::string& hostPath, std::vector<std::string> args,
                        LPPROCESS_INFORMATION info, const std::string& hostDirectory = {});
// Where GetModuleFileNameW (alone) takes the program's path from; the PC
// personality installs its "C:\" path. Null restores the default.
void set_module_path_source(std::u16string (*source)());
}  // namespace ce
