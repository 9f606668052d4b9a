// The PC program's own path and starting other PC programs. A PC program
// runs from a folder of the "C:" drive; GetModuleFileNameW gives its
// "C:\..." path: the running file's place under PC_ROOT when it lies there,
// else "C:\<name>.exe", or the path a test set.
#pragma once

#include <ce/process.h>

#include <string>
#include <vector>

namespace ce {

std::u16string pc_program_path();
// "" goes back to the running file's own path.
void set_pc_program_path(const std::u16string& path);

// Starts the PC program file at a drive path ("C:\Pkg\Setup.exe") with
// exactly these arguments after its own path (argv[0]); no command line is
// built or split, so quotes and blanks in them mean nothing. FALSE with
// ERROR_FILE_NOT_FOUND for a path that names no file.
BOOL pc_create_process(const std::u16string& program, const std::vector<std::u16string>& args,
                       LPPROCESS_INFORMATION info);

}  // namespace ce
