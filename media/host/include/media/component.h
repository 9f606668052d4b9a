// The component contract and the component manager (SysCompMgr) of the
// media suite. A component is an object made by a factory registered under
// a 32-bit class id; its record starts with a pointer to its table of entry
// points and the manager, and every entry takes the object first:
//   0 Init(object, configuration or null)   1 Uninit(object): frees it
//   2 GetClassId(object, out id)             3 GetVersion(object, out major,
//     out minor, out build, text buffer, capacity in characters)
//   4 and on: the class's own.
// Status codes are media/sys.h's (0, 1, 2, 3, 4, 5, 9).
//
// The manager keeps a table of classes (sorted by class id, unsigned) and a
// table of properties shared by all components, and asks the plug-in
// registry (class 0x81000010, registry key in property 0x80000003) for ids
// it does not know. One lock guards both tables, lookups included, and a
// registration under contention waits for it; plug-ins are loaded one at a
// time. Records are in this process's layout (pointer-sized fields) and are
// never written to a file. Any thread may call.
#pragma once

#include <cstdint>

#include "media/sys.h"
#include "media/sysarray.h"

struct SysCompMgr;

// A table slot: cast to the entry's own type before the call.
typedef void (*SysEntry)();
typedef int32_t (*SysComponentFactory)(SysCompMgr* manager, void** object);
typedef int32_t (*SysCompInitFn)(void* object, const void* configuration);
typedef int32_t (*SysCompUninitFn)(void* object);
typedef int32_t (*SysCompGetClassIdFn)(void* object, uint32_t* classId);
typedef int32_t (*SysCompGetVersionFn)(void* object, int32_t* major, int32_t* minor, int32_t* build,
                                       WCHAR* text, int32_t capacity);

// The first two words of every component record.
struct SysComponent {
  const SysEntry* entries;
  SysCompMgr* manager;
};

template <class Fn>
Fn SysCompEntry(void* object, int32_t n) {
  return reinterpret_cast<Fn>(static_cast<SysComponent*>(object)->entries[n]);
}
inline int32_t SysCompInit(void* o, const void* configuration) {
  return SysCompEntry<SysCompInitFn>(o, 0)(o, configuration);
}
inline int32_t SysCompUninit(void* o) { return SysCompEntry<SysCompUninitFn>(o, 1)(o); }
inline int32_t SysCompGetClassId(void* o, uint32_t* id) {
  return SysCompEntry<SysCompGetClassIdFn>(o, 2)(o, id);
}

// Property ids.
constexpr uint32_t kPropMemoryPool = 0x80000001;  // SysPool, sizeof(SysPool) bytes
constexpr uint32_t kPropPluginKey = 0x80000003;   // wide key path, up to 256 bytes
constexpr uint32_t kPropCodecOptions = 0x92000001;
constexpr uint32_t kPropThumbSettings = 0x92000004;

// Main types callers choose classes by.
constexpr uint32_t kTypeImageDecoder = 0x1000000;
constexpr uint32_t kTypeImageEncoder = 0x2000000;
constexpr uint32_t kTypeThumbGenerator = 0x7000000;
constexpr uint32_t kTypePluginRegistry = 0x120;

constexpr uint32_t kClassPluginRegistry = 0x81000010;

struct ComponentClassInfo {
  uint32_t classId;
  uint32_t mainType;
  uint32_t subType;
  uint32_t priority;
};

// A class table row.
struct SysClassRecord {
  uint32_t classId;
  uint32_t registration;  // the manager's counter when inserted
  uint32_t mainType;
  uint32_t subType;
  uint32_t priority;
  SysComponentFactory factory;
};

struct SysPropertyRecord {
  uint32_t id;
  int32_t size;  // bytes; never shrinks
  void* value;   // from the manager's pool, size rounded up to 4
};

struct SysCompMgr {
  SysRecordArray* classes;     // SysClassRecord, ascending class id
  SysRecordArray* properties;  // SysPropertyRecord, in insertion order
  SysPool pool;
  uint32_t counter;
  SysMutex lock;          // both tables
  int32_t lockWaitLimit;  // 5 ms once; the lock now waits
  void* registry;         // PluginRegistryComponent, made on first need
  SysMutex pluginLock;    // one registry creation or plug-in load at a time
};

// 0, 2 for a null out pointer, 4 out of memory.
int32_t SysCompMgrCreate(SysPool pool, SysCompMgr** out);
int32_t SysCompMgrDestroy(SysCompMgr* manager);
// 0; 5 when the id is registered already (the first factory stays); 2, 4.
int32_t SysCompMgrRegister(SysCompMgr* manager, uint32_t classId, uint32_t mainType,
                           uint32_t subType, uint32_t priority, SysComponentFactory factory);
// The factory's result; 1 when neither the table nor the registry knows it.
int32_t SysCompMgrCreateInstance(SysCompMgr* manager, uint32_t classId, void** object);
// 0 with the value copied; 1 not stored; 9 when size is below the stored size.
int32_t SysCompMgrGetProp(SysCompMgr* manager, uint32_t id, void* buffer, int32_t size);
// 0 with the stored value's address when size covers it (0 and no change
// when it does not); 1 not stored; 2 for null or size <= 0. The address
// stays valid until a larger value of the id is set.
int32_t SysCompMgrGetPropPtr(SysCompMgr* manager, uint32_t id, void** out, int32_t size);
// 0; 2 for null data or size <= 0; 4 out of memory.
int32_t SysCompMgrSetProp(SysCompMgr* manager, uint32_t id, const void* data, int32_t size);
// Built-in classes in ascending id, then the plug-ins not built in.
// Next answers 5 at the end without a registry, else the registry's 1.
int32_t SysCompMgrEnumBegin(SysCompMgr* manager, void** cursor);
int32_t SysCompMgrEnumNext(SysCompMgr* manager, void* cursor, ComponentClassInfo* info);
int32_t SysCompMgrEnumEnd(SysCompMgr* manager, void* cursor);

// The pool of property 0x80000001 (null when not set): what factories
// allocate their records from.
SysPool SysCompMgrPool(SysCompMgr* manager);

// ---- the plug-in registry --------------------------------------------------------

// Plug-in libraries export this; it registers their classes and answers 0.
extern "C" typedef int32_t (*QxbRegisterComponentsFn)(SysCompMgr* manager);
#define QXB_REGISTER_COMPONENTS_EXPORT "QXB_RegisterComponents"

// Under HKEY_LOCAL_MACHINE; one subkey per class named "%08X" with "path",
// "MAIN_TYPE", "SUB_TYPE" and "PRIORITY". A "path" outside "\Windows" and
// the program's folder is not loaded (a linked PC can write the registry).
#define PLUGIN_REGISTRY_DEFAULT_KEY u"SOFTWARE\\Lumivex\\product\\qmcv\\plug_in\\"

// Entries 4 to 8 of PluginRegistryComponent.
typedef int32_t (*PluginEnumBeginFn)(void* object, void** cursor);
typedef int32_t (*PluginEnumNextFn)(void* object, void* cursor, ComponentClassInfo* info);
typedef int32_t (*PluginEnumEndFn)(void* object, void* cursor);
typedef int32_t (*PluginGetClassInfoFn)(void* object, uint32_t classId, ComponentClassInfo* info);
typedef int32_t (*PluginLoadClassFn)(void* object, uint32_t classId);

int32_t PluginRegistryCreate(SysCompMgr* manager, void** object);
