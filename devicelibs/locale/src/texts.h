// The shell's text table, shared by every locale data library.
#pragma once

#include <array>

#include "decklang.h"

namespace decklang {
extern const std::array<const WCHAR*, DECKLANG_ENTRIES> kTextTable;
}
