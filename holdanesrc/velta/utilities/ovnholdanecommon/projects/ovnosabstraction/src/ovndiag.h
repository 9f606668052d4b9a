// Failure lines of the OS abstraction on the debug port, written while bit
// 4 of ovnDebugZoneMask is set.
#pragma once

#include <cstdint>

void ovnOsDiag(const char* file, int32_t line, const char* message);

#define OVN_OS_DIAG(message) ovnOsDiag(__FILE_NAME__, __LINE__, (message))
