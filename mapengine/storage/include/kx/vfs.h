// The map engine's virtual file system: a table of plugged subsystems (map
// image handlers) that finds members by name, hands out file ids and
// handles, and forwards file operations to the subsystem owning the member.
// File id: (image index << 16) | member index, bit 31 clear; 0x7FFFFFFF is
// "not found". Handle: (image index << 16) | the subsystem's 16-bit handle.
// One instance per process, created on first use, deleted by
// ImageMount::Shutdown. Every operation holds the file system's re-entrant
// lock; handlers guard their open-file slots with their own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "kx/kxstring.h"
#include "kx/ossvc.h"
#include "kx/tarray.h"

// A plugged subsystem: the operations the file system calls, in slot order.
class kxCVfsSubsystem {
 public:
  virtual ~kxCVfsSubsystem() = default;
  virtual int32_t Find(const char* name) = 0;
  virtual int32_t OpenByName(const char* name) = 0;
  virtual int32_t OpenByIndex(int32_t index) = 0;
  virtual int32_t GetCount() = 0;
  // Writes "name.ext" into the buffer (at most size bytes, terminated).
  virtual int32_t GetName(int32_t index, char* buffer, uint32_t size) = 0;
  virtual int32_t CloseFile(int32_t slot) = 0;
  virtual int32_t Seek(int32_t slot, int32_t offset, int32_t origin) = 0;
  virtual int32_t Tell(int32_t slot) = 0;
  virtual int32_t Read(int32_t slot, void* buffer, uint32_t count) = 0;
  virtual int32_t IsEof(int32_t slot) = 0;
  virtual int32_t IsValidName(const char* name) = 0;
  virtual void* GetParent() { return nullptr; }
  virtual int32_t IsReady() = 0;
  virtual int32_t Attach() = 0;
  virtual void Detach() = 0;
  virtual const char* GetImageName() = 0;
  virtual void Dump() = 0;

  // Fields the file system uses.
  bool owned = false;
  kxTArray<int32_t> before;
  kxTArray<int32_t> after;
  bool visiting = false;
};

// Result of FindFirst / FindNext.
struct kxVfsFindRecord {
  int32_t position = -1;
  int32_t image = -1;
  int32_t member = -1;
  kxCString imageName;   // heap form
  kxCString memberName;  // heap form
  kxVfsFindRecord() = default;
  kxVfsFindRecord(const kxVfsFindRecord&) = delete;
  kxVfsFindRecord& operator=(const kxVfsFindRecord&) = delete;
  ~kxVfsFindRecord() {
    imageName.ReleaseCrt();
    memberName.ReleaseCrt();
  }
  bool HasHit() const { return image != -1 && member != -1; }
  const char* GetImageName() const { return imageName.c_str(); }
  const char* GetMemberName() const { return memberName.c_str(); }
};

class CVFileSystem {
 public:
  static constexpr int32_t kNotFound = 0x7FFFFFFF;
  static constexpr int32_t kMaxImages = 32768;

  // The process's file system, created on first use.
  static CVFileSystem* Instance();
  // Deletes the instance (unplugging every subsystem); null-safe.
  static void Destroy();

  virtual ~CVFileSystem();

  // Attaches (opens the container) and checks readiness; -1 when either
  // fails (the caller then deletes the subsystem).
  int32_t Plug(kxCVfsSubsystem* s);
  bool Unplug(int32_t index);
  bool IsPlugged(int32_t index);
  int32_t FindImage(const char* imagePath);
  bool Link(int32_t index, int32_t linked, bool before);
  bool LinkByPath(const char* path, const char* linkedPath, bool before);

  int32_t GetFileId(const char* member, int32_t image);
  bool Exists(const char* member, int32_t image);
  bool IsValidName(const char* member, int32_t image);
  bool AnyValidName(const char* member);

  int32_t OpenByName(const char* member, int32_t image);
  int32_t OpenByIndex(int32_t member, int32_t image);
  int32_t OpenById(int32_t fileId);
  bool Close(int32_t handle);
  int32_t Seek(int32_t handle, int32_t offset, int32_t origin);
  int32_t Tell(int32_t handle);
  int32_t Read(int32_t handle, void* buffer, uint32_t count);
  int32_t IsAtEnd(int32_t handle);

  // Names are copied into the caller's string (heap form).
  bool GetImageName(int32_t image, kxCString& out);
  bool GetImageNameForId(int32_t fileId, kxCString& out);
  bool GetMemberName(int32_t fileId, char* buffer, uint32_t size);
  int32_t GetImageCount();

  bool FindFirst(const char* member, kxVfsFindRecord& rec);
  bool FindNext(const char* member, kxVfsFindRecord& rec);

  void Dump();

  // The re-entrant lock, for callers that chain several operations
  // (mounts).
  void Lock() { m_lock.Lock(); }
  void Unlock() { m_lock.Unlock(); }

 private:
  CVFileSystem() = default;
  kxCVfsSubsystem* at(int32_t index);
  // Member lookup through the before-links, the image, then the after-links.
  bool lookup(int32_t image, const char* member, int32_t& foundImage, int32_t& foundMember);
  bool findFrom(int32_t start, const char* member, kxVfsFindRecord& rec);

  kxTArray<kxCVfsSubsystem*> m_table;
  kxCLock m_lock;
};

// Seek and read of a member opened through the file system, named by the
// open file's number the file system handed out (OpenByName, OpenByIndex,
// OpenById); each runs under the file system's lock and answers the
// image handler's result, or -1 when no plugged image has that file.
int32_t kxFileSeekById(int32_t file, int32_t offset, int32_t origin);
int32_t kxFileReadById(int32_t file, void* buffer, uint32_t count);

// ASCII comparison without regard to case (the image path comparer).
int32_t kxAsciiCompareNoCase(const char* a, const char* b);
