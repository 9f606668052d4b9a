// UTF-16 <-> UTF-8 at the host boundary (file names, terminal output).
// Unpaired surrogates survive a round trip: they are written as the
// three-byte forms of their code units (WTF-8), which the reverse accepts.
#pragma once

#include <string>
#include <string_view>

#include "ce/types.h"

namespace ce {

std::string to_utf8(std::u16string_view text);
std::u16string from_utf8(std::string_view text);

}  // namespace ce
