// SQLITE3_EDB_VFS. Every file goes through this wrapper; a file registered
// as in-memory (the volume file of a new volume, and its journal) is a byte
// vector until detached. Detaching writes the bytes to the real file and
// reopens each open handle on it through the default file system, in place;
// it is only done while the connection holds no transaction, so there are
// no locks or journal to carry over.
#include "vfs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace lodeaccess {
namespace {

struct EdbFile;

struct MemFile {
    std::vector<unsigned char> data;
    std::set<EdbFile*> open;
};

struct EdbFile {
    sqlite3_file base;  // must come first: SQLite sees this
    MemFile* mem = nullptr;
    std::string name;
    int flags = 0;
    int lock = 0;
    bool real = false;
};

sqlite3_vfs* g_default = nullptr;
sqlite3_vfs g_vfs;
bool g_registered = false;
// Held for the life of the process (never destroyed), so volumes still
// open at exit find them.
std::map<std::string, std::unique_ptr<MemFile>>& g_memory = *new std::map<std::string, std::unique_ptr<MemFile>>;
std::set<std::string>& g_registered_mains = *new std::set<std::string>;

size_t RealOffset() { return (sizeof(EdbFile) + 7) & ~size_t{7}; }
sqlite3_file* Real(EdbFile* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + RealOffset()); }
EdbFile* Self(sqlite3_file* f) { return reinterpret_cast<EdbFile*>(f); }

bool IsJournalOfMemory(const std::string& name) {
    const std::string suffix = "-journal";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix)) return false;
    return g_registered_mains.count(name.substr(0, name.size() - suffix.size())) > 0;
}

int Close(sqlite3_file* file) {
    EdbFile* f = Self(file);
    int rc = SQLITE_OK;
    if (f->real) {
        rc = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
    } else if (f->mem) {
        f->mem->open.erase(f);
        if ((f->flags & SQLITE_OPEN_DELETEONCLOSE) && f->mem->open.empty()) g_memory.erase(f->name);
    }
    f->~EdbFile();
    return rc;
}

int Read(sqlite3_file* file, void* buf, int amount, sqlite3_int64 offset) {
    EdbFile* f = Self(file);
    if (f->real) return Real(f)->pMethods->xRead(Real(f), buf, amount, offset);
    const auto& d = f->mem->data;
    size_t have = offset < static_cast<sqlite3_int64>(d.size()) ? d.size() - static_cast<size_t>(offset) : 0;
    size_t n = std::min(have, static_cast<size_t>(amount));
    if (n) std::memcpy(buf, d.data() + offset, n);
    if (n < static_cast<size_t>(amount)) {
        // SQLite requires the unread tail zeroed on a short read.
        std::memset(static_cast<char*>(buf) + n, 0, static_cast<size_t>(amount) - n);
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int Write(sqlite3_file* file, const void* buf, int amount, sqlite3_int64 offset) {
    EdbFile* f = Self(file);
    if (f->real) return Real(f)->pMethods->xWrite(Real(f), buf, amount, offset);
    auto& d = f->mem->data;
    size_t end = static_cast<size_t>(offset) + static_cast<size_t>(amount);
    try {
        if (d.size() < end) d.resize(end);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    std::memcpy(d.data() + offset, buf, static_cast<size_t>(amount));
    return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    EdbFile* f = Self(file);
    if (f->real) return Real(f)->pMethods->xTruncate(Real(f), size);
    if (static_cast<size_t>(size) < f->mem->data.size()) f->mem->data.resize(static_cast<size_t>(size));
    return SQLITE_OK;
}

int Sync(sqlite3_file* file, int flags) {
    EdbFile* f = Self(file);
    return f->real ? Real(f)->pMethods->xSync(Real(f), flags) : SQLITE_OK;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    EdbFile* f = Self(file);
    if (f->real) return Real(f)->pMethods->xFileSize(Real(f), size);
    *size = static_cast<sqlite3_int64>(f->mem->data.size());
    return SQLITE_OK;
}

int Lock(sqlite3_file* file, int level) {
    EdbFile* f = Self(file);
    if (f->real) return Real(f)->pMethods->xLock(Real(f), level);
    f->lock = level;
    return SQLITE_OK;
}

int Unlock(sqlite3_file* file, int level) {
    EdbFile* f = Self(file);
    if (f->real) return Real(f)->pMethods->xUnlock(Real(f), level);
    f->lock = level;
    return SQLITE_OK;
}

int CheckReserved(sqlite3_file* file, int* out) {
    EdbFile* f = Self(file);
    if (f->real) return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
    *out = f->lock > SQLITE_LOCK_SHARED;
    return SQLITE_OK;
}

int FileControl(sqlite3_file* file, int op, void* arg) {
    EdbFile* f = Self(file);
    if (f->real) return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    if (op == SQLITE_FCNTL_LOCKSTATE) {
        *static_cast<int*>(arg) = f->lock;
        return SQLITE_OK;
    }
    return SQLITE_NOTFOUND;
}

int SectorSize(sqlite3_file* file) {
    EdbFile* f = Self(file);
    return f->real ? Real(f)->pMethods->xSectorSize(Real(f)) : 512;
}

int DeviceCharacteristics(sqlite3_file* file) {
    EdbFile* f = Self(file);
    return f->real ? Real(f)->pMethods->xDeviceCharacteristics(Real(f)) : 0;
}

const sqlite3_io_methods kMethods = {1,        Close,        Read,          Write,     Truncate,
                                     Sync,     FileSize,     Lock,          Unlock,    CheckReserved,
                                     FileControl, SectorSize, DeviceCharacteristics, nullptr, nullptr,
                                     nullptr,  nullptr,      nullptr,       nullptr};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = new (file) EdbFile;
    f->base.pMethods = nullptr;
    f->flags = flags;
    std::string key = name ? name : "";
    bool memory = name && (g_memory.count(key) || g_registered_mains.count(key) || IsJournalOfMemory(key));
    if (memory) {
        auto it = g_memory.find(key);
        if (it == g_memory.end()) {
            if (!(flags & SQLITE_OPEN_CREATE) && !g_registered_mains.count(key)) {
                f->~EdbFile();
                return SQLITE_CANTOPEN;
            }
            it = g_memory.emplace(key, std::make_unique<MemFile>()).first;
        }
        f->mem = it->second.get();
        f->mem->open.insert(f);
        f->name = key;
        if (outFlags) *outFlags = flags;
        f->base.pMethods = &kMethods;
        return SQLITE_OK;
    }
    sqlite3_file* real = Real(f);
    std::memset(real, 0, static_cast<size_t>(g_default->szOsFile));
    int rc = g_default->xOpen(g_default, name, real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (real->pMethods) real->pMethods->xClose(real);
        f->~EdbFile();
        return rc;
    }
    f->real = true;
    f->name = key;
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    auto it = g_memory.find(name);
    if (it != g_memory.end()) {
        if (!it->second->open.empty()) return SQLITE_IOERR_DELETE;
        g_memory.erase(it);
        return SQLITE_OK;
    }
    if (IsJournalOfMemory(name)) return SQLITE_OK;
    return g_default->xDelete(g_default, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    if (g_memory.count(name)) {
        *out = 1;
        return SQLITE_OK;
    }
    if (IsJournalOfMemory(name) || g_registered_mains.count(name)) {
        *out = 0;
        return SQLITE_OK;
    }
    return g_default->xAccess(g_default, name, flags, out);
}

int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_default->xFullPathname(g_default, name, n, out);
}

}  // namespace

const char* EdbVfsName() {
    if (g_registered) return g_vfs.zName;
    g_default = sqlite3_vfs_find(nullptr);
    if (!g_default) return nullptr;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 1;
    g_vfs.szOsFile = static_cast<int>(RealOffset()) + g_default->szOsFile;
    g_vfs.mxPathname = g_default->mxPathname;
    g_vfs.zName = "SQLITE3_EDB_VFS";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = g_default->xDlOpen;
    g_vfs.xDlError = g_default->xDlError;
    g_vfs.xDlSym = g_default->xDlSym;
    g_vfs.xDlClose = g_default->xDlClose;
    g_vfs.xRandomness = g_default->xRandomness;
    g_vfs.xSleep = g_default->xSleep;
    g_vfs.xCurrentTime = g_default->xCurrentTime;
    g_vfs.xGetLastError = g_default->xGetLastError;
    // Not made the process default: other SQLite users keep their own.
    if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK) return nullptr;
    g_registered = true;
    return g_vfs.zName;
}

std::string EdbVfsFullPath(const std::string& path) {
    if (!EdbVfsName()) return path;
    std::vector<char> out(static_cast<size_t>(g_default->mxPathname) + 1);
    if (g_default->xFullPathname(g_default, path.c_str(), static_cast<int>(out.size()), out.data()) != SQLITE_OK)
        return path;
    return out.data();
}

void EdbVfsRegisterMemory(const std::string& fullPath) { g_registered_mains.insert(fullPath); }

bool EdbVfsIsMemory(const std::string& fullPath) { return g_registered_mains.count(fullPath) > 0; }

int EdbVfsDetach(const std::string& fullPath) {
    if (!g_registered_mains.count(fullPath)) return SQLITE_OK;
    auto it = g_memory.find(fullPath);
    std::vector<unsigned char> empty;
    const auto& bytes = it != g_memory.end() ? it->second->data : empty;
    FILE* out = std::fopen(fullPath.c_str(), "wb");
    if (!out) return SQLITE_CANTOPEN;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) return SQLITE_IOERR_WRITE;
    if (it != g_memory.end()) {
        std::vector<EdbFile*> reopened;
        for (EdbFile* f : it->second->open) {
            sqlite3_file* real = Real(f);
            std::memset(real, 0, static_cast<size_t>(g_default->szOsFile));
            int flags = f->flags & ~(SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_CREATE);
            int rc = g_default->xOpen(g_default, f->name.c_str(), real, flags, nullptr);
            if (rc != SQLITE_OK) {
                if (real->pMethods) real->pMethods->xClose(real);
                // Back to memory for every handle switched so far.
                for (EdbFile* r : reopened) {
                    Real(r)->pMethods->xClose(Real(r));
                    r->real = false;
                }
                return rc;
            }
            f->real = true;
            reopened.push_back(f);
        }
        for (EdbFile* f : reopened) f->mem = nullptr;
        g_memory.erase(it);
    }
    g_memory.erase(fullPath + "-journal");
    g_registered_mains.erase(fullPath);
    return SQLITE_OK;
}

}  // namespace lodeaccess

namespace lodeaccess {
void EdbVfsForget(const std::string& fullPath) {
    auto it = g_memory.find(fullPath);
    if (it != g_memory.end() && it->second->open.empty()) g_memory.erase(it);
    g_memory.erase(fullPath + "-journal");
    g_registered_mains.erase(fullPath);
}
}  // namespace lodeaccess
