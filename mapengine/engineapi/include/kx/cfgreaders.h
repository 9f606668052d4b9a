// The map engine's list of extra configuration readers: objects that other
// subsystems append (the routing configuration's readers) and that the
// configuration loader calls, in list order, after the engine's own
// configuration has been read. Process-wide, guarded by its own lock.
#pragma once

#include <cstdint>

class kxCCfgReader {
 public:
  virtual ~kxCCfgReader() = default;
  // Reads its part of the configuration text; 0 stops the loader.
  virtual int32_t Read(const char* text, int32_t mapCount) = 0;
};

class kxCfgReaderList {
 public:
  // Appends the reader (growth step 10): 1 stored, 0 out of memory or null.
  static int32_t Append(kxCCfgReader* reader);
  static bool Contains(const kxCCfgReader* reader);
  static int32_t GetCount();
  static kxCCfgReader* GetAt(int32_t index);
  // Calls each reader in order; 0 at the first reader that answers 0, else 1.
  static int32_t RunAll(const char* text, int32_t mapCount);
  // Empties the list (engine shut-down and tests).
  static void Clear();
};
