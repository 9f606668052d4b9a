// Test helper: a fresh error log in a per-test device root, read back as
// message texts, so tests can check which failures were reported.
#pragma once

#include <string>
#include <vector>

namespace testlog {

// Points the device root at a new temporary folder and restarts the log there.
void Start();
// Removes the temporary folder.
void Stop();
// Messages posted since Start, oldest first.
std::vector<std::string> Messages();
bool Contains(const std::string& message);

}  // namespace testlog
