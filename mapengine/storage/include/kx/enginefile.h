// Engine file record: a file id (from the id-for-path hook) and an open
// handle, through which engine code registers, opens, seeks, reads and closes
// files by id, real or inside mounted images. Failures to open, seek or read
// report engine error 3. Each operation is bracketed by engine lock 11 (a
// no-op entry: the hooks and the file system serialise themselves).
// A record belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "kx/filehooks.h"

struct kxCEngineFile {
  int32_t id = kxNoSuchFile;
  kxFileHandle_t handle = {-1, kxFileKindNone};

  // Copies open, close, seek, read, id-for-path, open-by-id and path-for-id;
  // installed only when all seven are present. Returns the installed flag.
  static bool InstallHooks(const kxFileHooks_t* hooks);
  static bool HooksInstalled();
  static void UninstallHooks();

  static bool Register(const char* path, kxCEngineFile* rec);
  static void Clear(kxCEngineFile* rec);
  static bool Duplicate(const kxCEngineFile* source, kxCEngineFile* rec);
  static bool Open(kxCEngineFile* rec);
  static void Close(kxCEngineFile* rec);
  static void CloseLocked(kxCEngineFile* rec);
  // origin 0 start, 1 current, 2 end.
  static int32_t Seek(kxCEngineFile* rec, int32_t origin, int32_t distance);
  static int32_t Read(kxCEngineFile* rec, uint32_t count, void* buffer);
  static int32_t ReadAt(kxCEngineFile* rec, int32_t origin, int32_t distance, uint32_t count,
                        void* buffer);
  static int32_t ReadAtExact(kxCEngineFile* rec, int32_t origin, int32_t distance, uint32_t count,
                             void* buffer);
  // Buffer of kxMaxPathById bytes.
  static bool GetPath(const kxCEngineFile* rec, char* buffer);

  bool IsOpen() const { return handle.kind != kxFileKindNone; }
};
