// What the shell's About screen shows of this program: its product version
// and build date from the version block of its executable, and the GPS
// receiver's version from the location provider's receiver information.
#pragma once

#include <string>

#include "ce/types.h"
#include "deckapp/deckapp.h"
#include "ovnsettingsrecords.h"

// The value of a text of the file's version block, read in the block's
// own language and code page when it names one, else in the user's
// language with code page 04B0; "N/A" when absent or unreadable.
std::u16string ReadVersionString(const WCHAR* path, const WCHAR* key);
// The receiver text up to its first "_", "-" or end; empty when that is
// more than 15 characters.
std::u16string ReceiverVersionText(const ovnReceiverInfo_t& info);
// The record handed to the shell.
BrenloShell::SHVersion MakeVersionRecord(DWORD processId);
// Fills the record and hands it to the shell.
int32_t SendVersionToShell(DWORD processId);
