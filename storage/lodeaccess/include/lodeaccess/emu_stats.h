// Work counter of the SQLite emulation, for diagnosis and for tests that
// check how the cost of an index walk grows with its length.
#pragma once

#include <cstdint>

namespace lodeaccess {

// SQLite virtual-machine steps run by the emulation's statements since the
// process started (all volumes). Called under the storage access API's
// serialisation like the emulation itself; reading it races with nothing
// else in a single-threaded test.
uint64_t EmuStatementSteps();
// Statements run by the emulation (each with its own read of the volume's
// state unless a transaction holds one), counted the same way.
uint64_t EmuStatementRuns();

}  // namespace lodeaccess
