// Numbered engine locks (0..18) and the engine error notice: the two services
// every other part of the map engine calls. The lock table is filled by the
// map set when it is created; until then EngineLock/EngineUnlock do nothing,
// so engine code may run unguarded before the map set exists.
#pragma once

#include <cstdint>

// One lock table entry: a lock object (a mutex number in the engine's mutex
// table, or -1) and its enter and leave functions, which return their argument.
struct kxEngineLock_t {
  int32_t mutex;
  int32_t (*enter)(int32_t);
  int32_t (*leave)(int32_t);
};

constexpr int32_t kxEngineLockCount = 19;

// Enter / leave lock n (0..18). Recursive for the owning thread. Numbers out of
// range are ignored.
void EngineLock(int32_t n);
void EngineUnlock(int32_t n);

// Installs a complete table (copied); the table counts as initialised after.
void kxEngineLockTableInstall(const kxEngineLock_t table[kxEngineLockCount]);
// Forgets the table; EngineLock/EngineUnlock do nothing again.
void kxEngineLockTableClear();
bool kxEngineLockTableInitialised();

// Standalone table for engine code used without a map set (tests, tools): nine
// recursive mutexes shared by the lock numbers as the engine's lock plan says
// (0-6 one, 15-17 one, 7, 8, 9, 10, 12, 13, 14 one each; 11 and 18 none).
bool kxEngineLockTableInitStandalone();
void kxEngineLockTableFreeStandalone();

// The enter and leave functions of lock numbers that guard nothing.
int32_t kxNoLock(int32_t value);
int32_t kxNoUnlock(int32_t value);

// Engine error notice: 0 memory exhausted, 1 a packed block cannot be unpacked,
// 2 a map record cannot be read, 3 a file failed to open, seek or read.
enum : int32_t {
  kxErrMemory = 0,
  kxErrUnpack = 1,
  kxErrRecord = 2,
  kxErrFile = 3,
};
typedef void (*kxEngineErrorCallback)(int32_t code);
void kxSetEngineErrorCallback(kxEngineErrorCallback cb);
// Calls the installed callback with the code; nothing when none is installed.
void kxNotifyEngineError(int32_t code);

// The map set's presence, which the small-object pool follows (set by the map
// set at creation and teardown).
void kxSetMapSetAlive(bool alive);
bool kxMapSetAlive();
