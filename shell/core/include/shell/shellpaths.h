// Files beside the shell's program: its folder (the module file name up to
// its last '\') followed by a tail that begins with a slash, as in
// "/Hubdeck/Hubdeck.dat". The platform accepts the mixed separators.
#pragma once

#include <string>

std::u16string ShellFilePath(const char16_t* tail);
