// The user store's layout file (userdata/userlayout.h) written by the
// object store's own layout writer, and put in place where the engine's
// [UDS] settings look for it, so that a device without a user store gets
// one at its first start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The layout file's bytes; false when the layout cannot be built or saved.
bool SaveUserLayout(std::vector<uint8_t>& bytes);

// Writes the layout as `schema` in the device folder `catalog` (created when
// missing) unless a file of that name is there: a layout already on the
// device is never replaced. `written` tells whether this call wrote it.
// False when the file is missing and cannot be written.
bool WriteMissingUserLayout(const std::u16string& catalog, const std::u16string& schema,
                            bool* written = nullptr);
