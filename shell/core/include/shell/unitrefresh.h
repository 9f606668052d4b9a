// The start-up refresh of "Unit.xml" beside the program: read it, write the
// document with today's figures to "UnitOut.xml", flush that to the disk
// and rename it over "Unit.xml", so a crash at any moment leaves one whole
// file. Without "Unit.xml" nothing is read or written.
#pragma once

#include <functional>
#include <string>

#include "shell/unitdocument.h"

struct UnitRefreshContext {
  UnitVersionReader versions;
  UnitLiveFacts facts;
  // The application list and unit identity readers of the shell, when it
  // has them: called with "Unit.xml" before the refresh.
  std::function<void(const std::u16string& unitPath)> readUnit;
  // Writes the unit identity files after the refresh.
  std::function<void()> writeIdFiles;
  // Test seam: runs between the flushed "UnitOut.xml" and the rename.
  std::function<void()> beforeReplace;
};

// Reads `input`, refreshes the application versions and writes the
// document to `output`; false when a file cannot be opened or the writing
// (including its flush to the disk) failed.
bool UnitFileTransform(const std::u16string& input, const std::u16string& output,
                       const UnitRefreshContext& context);
void UnitFileRefresh(const UnitRefreshContext& context);
