// Virtual file system: subsystem table, linked lookups, id and handle
// arithmetic and forwarding.
#include "kx/vfs.h"

#include <cstdio>
#include <cstring>

namespace {

std::mutex g_instanceMutex;
CVFileSystem* g_instance = nullptr;

struct Guard {
  CVFileSystem* fs;
  explicit Guard(CVFileSystem* f) : fs(f) { fs->Lock(); }
  ~Guard() { fs->Unlock(); }
};

}  // namespace

int32_t kxAsciiCompareNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    int32_t ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca -= 32;
    if (cb >= 'a' && cb <= 'z') cb -= 32;
    if (ca != cb || !ca) return ca - cb;
  }
}

CVFileSystem* CVFileSystem::Instance() {
  std::lock_guard<std::mutex> g(g_instanceMutex);
  if (!g_instance) g_instance = new CVFileSystem();
  return g_instance;
}

void CVFileSystem::Destroy() {
  CVFileSystem* fs;
  {
    std::lock_guard<std::mutex> g(g_instanceMutex);
    fs = g_instance;
    g_instance = nullptr;
  }
  delete fs;
}

CVFileSystem::~CVFileSystem() {
  for (int32_t i = 0; i < m_table.GetCount(); ++i)
    if (m_table[i]) Unplug(i);
  m_table.Clear();
}

kxCVfsSubsystem* CVFileSystem::at(int32_t index) {
  if (index < 0 || index >= m_table.GetCount()) return nullptr;
  return m_table[index];
}

int32_t CVFileSystem::Plug(kxCVfsSubsystem* s) {
  if (!s) return -1;
  Guard g(this);
  if (!s->Attach()) {
    s->Detach();
    return -1;
  }
  if (!s->IsReady()) {
    s->Detach();
    return -1;
  }
  for (int32_t i = 0; i < m_table.GetCount(); ++i) {
    if (!m_table[i]) {
      m_table[i] = s;
      return i;
    }
  }
  if (m_table.GetCount() >= kMaxImages || !m_table.Add(s)) {
    s->Detach();
    return -1;
  }
  return m_table.GetCount() - 1;
}

bool CVFileSystem::Unplug(int32_t index) {
  Guard g(this);
  kxCVfsSubsystem* s = at(index);
  if (!s) return false;
  s->Detach();
  m_table[index] = nullptr;
  if (s->owned) delete s;
  for (int32_t i = 0; i < m_table.GetCount(); ++i) {
    kxCVfsSubsystem* o = m_table[i];
    if (!o) continue;
    for (auto* list : {&o->before, &o->after})
      for (int32_t k = list->GetCount() - 1; k >= 0; --k)
        if ((*list)[k] == index) list->RemoveAt(k);
  }
  return true;
}

bool CVFileSystem::IsPlugged(int32_t index) {
  Guard g(this);
  return at(index) != nullptr;
}

int32_t CVFileSystem::FindImage(const char* path) {
  if (!path) return -1;
  Guard g(this);
  for (int32_t i = 0; i < m_table.GetCount(); ++i)
    if (m_table[i] && kxAsciiCompareNoCase(m_table[i]->GetImageName(), path) == 0) return i;
  return -1;
}

bool CVFileSystem::Link(int32_t index, int32_t linked, bool before) {
  Guard g(this);
  kxCVfsSubsystem* s = at(index);
  if (!s || !at(linked)) return false;
  return (before ? s->before : s->after).Add(linked);
}

bool CVFileSystem::LinkByPath(const char* path, const char* linkedPath, bool before) {
  Guard g(this);
  int32_t a = FindImage(path), b = FindImage(linkedPath);
  if (a < 0 || b < 0) return false;
  return Link(a, b, before);
}

bool CVFileSystem::lookup(int32_t image, const char* member, int32_t& foundImage,
                          int32_t& foundMember) {
  kxCVfsSubsystem* s = at(image);
  if (!s || s->visiting) return false;
  s->visiting = true;
  bool hit = false;
  for (int32_t i = 0; !hit && i < s->before.GetCount(); ++i)
    hit = lookup(s->before[i], member, foundImage, foundMember);
  if (!hit) {
    int32_t m = s->Find(member);
    if (m != -1) {
      foundImage = image;
      foundMember = m;
      hit = true;
    }
  }
  for (int32_t i = 0; !hit && i < s->after.GetCount(); ++i)
    hit = lookup(s->after[i], member, foundImage, foundMember);
  s->visiting = false;
  return hit;
}

int32_t CVFileSystem::GetFileId(const char* member, int32_t image) {
  if (!member) return kNotFound;
  Guard g(this);
  int32_t fi = -1, fm = -1;
  if (!lookup(image, member, fi, fm) || fm < 0 || fm > 0xFFFF) return kNotFound;
  return (fi << 16) | fm;
}

bool CVFileSystem::Exists(const char* member, int32_t image) {
  return GetFileId(member, image) != kNotFound;
}

bool CVFileSystem::IsValidName(const char* member, int32_t image) {
  Guard g(this);
  kxCVfsSubsystem* s = at(image);
  return s && member && s->IsValidName(member);
}

bool CVFileSystem::AnyValidName(const char* member) {
  Guard g(this);
  for (int32_t i = 0; i < m_table.GetCount(); ++i)
    if (m_table[i] && member && m_table[i]->IsValidName(member)) return true;
  return false;
}

namespace {
int32_t makeHandle(int32_t image, int32_t sub) {
  if (sub < 0 || sub >= 0xFFFF) return -1;
  return (image << 16) | sub;
}
}  // namespace

int32_t CVFileSystem::OpenByName(const char* member, int32_t image) {
  Guard g(this);
  kxCVfsSubsystem* s = at(image);
  if (!s || !member) return -1;
  return makeHandle(image, s->OpenByName(member));
}

int32_t CVFileSystem::OpenByIndex(int32_t member, int32_t image) {
  Guard g(this);
  kxCVfsSubsystem* s = at(image);
  if (!s) return -1;
  return makeHandle(image, s->OpenByIndex(member));
}

int32_t CVFileSystem::OpenById(int32_t id) {
  if (id < 0 || id == kNotFound) return -1;
  return OpenByIndex(id & 0xFFFF, (id >> 16) & 0x7FFF);
}

bool CVFileSystem::Close(int32_t h) {
  if (h < 0) return false;
  Guard g(this);
  kxCVfsSubsystem* s = at(h >> 16);
  return s && s->CloseFile(h & 0xFFFF);
}

int32_t CVFileSystem::Seek(int32_t h, int32_t offset, int32_t origin) {
  if (h < 0) return -1;
  Guard g(this);
  kxCVfsSubsystem* s = at(h >> 16);
  return s ? s->Seek(h & 0xFFFF, offset, origin) : -1;
}

int32_t CVFileSystem::Tell(int32_t h) {
  if (h < 0) return -1;
  Guard g(this);
  kxCVfsSubsystem* s = at(h >> 16);
  return s ? s->Tell(h & 0xFFFF) : -1;
}

int32_t CVFileSystem::Read(int32_t h, void* buffer, uint32_t count) {
  if (h < 0 || !buffer) return -1;
  Guard g(this);
  kxCVfsSubsystem* s = at(h >> 16);
  return s ? s->Read(h & 0xFFFF, buffer, count) : -1;
}

int32_t CVFileSystem::IsAtEnd(int32_t h) {
  if (h < 0) return 1;
  Guard g(this);
  kxCVfsSubsystem* s = at(h >> 16);
  if (!s) return 1;
  int32_t r = s->IsEof(h & 0xFFFF);
  return r < 0 ? 1 : r;
}

bool CVFileSystem::GetImageName(int32_t image, kxCString& out) {
  Guard g(this);
  kxCVfsSubsystem* s = at(image);
  if (!s) return false;
  out.AssignCStrCrt(s->GetImageName());
  return true;
}

bool CVFileSystem::GetImageNameForId(int32_t id, kxCString& out) {
  if (id < 0 || id == kNotFound) return false;
  return GetImageName((id >> 16) & 0x7FFF, out);
}

bool CVFileSystem::GetMemberName(int32_t id, char* buffer, uint32_t size) {
  if (id < 0 || id == kNotFound || !buffer || !size) return false;
  Guard g(this);
  kxCVfsSubsystem* s = at((id >> 16) & 0x7FFF);
  return s && s->GetName(id & 0xFFFF, buffer, size);
}

int32_t CVFileSystem::GetImageCount() {
  Guard g(this);
  int32_t n = 0;
  for (int32_t i = 0; i < m_table.GetCount(); ++i)
    if (m_table[i]) ++n;
  return n;
}

bool CVFileSystem::findFrom(int32_t start, const char* member, kxVfsFindRecord& rec) {
  Guard g(this);
  for (int32_t i = start < 0 ? 0 : start; i < m_table.GetCount(); ++i) {
    if (!m_table[i]) continue;
    int32_t fi = -1, fm = -1;
    if (lookup(i, member, fi, fm)) {
      rec.position = i;
      rec.image = fi;
      rec.member = fm;
      rec.imageName.AssignCStrCrt(m_table[fi]->GetImageName());
      char name[260];
      name[0] = 0;
      m_table[fi]->GetName(fm, name, sizeof(name));
      rec.memberName.AssignCStrCrt(name);
      return true;
    }
  }
  return false;
}

bool CVFileSystem::FindFirst(const char* member, kxVfsFindRecord& rec) {
  rec.position = rec.image = rec.member = -1;
  if (!member) return false;
  return findFrom(0, member, rec);
}

bool CVFileSystem::FindNext(const char* member, kxVfsFindRecord& rec) {
  if (!member) return false;
  int32_t from = rec.position + 1;
  rec.image = rec.member = -1;
  return findFrom(from, member, rec);
}

void CVFileSystem::Dump() {
  Guard g(this);
  kxTrace("CVFileSystem: %u subsystem entries", static_cast<uint32_t>(m_table.GetCount()));
  for (int32_t i = 0; i < m_table.GetCount(); ++i) {
    if (m_table[i]) {
      kxTrace(" %d - plugged:", i);
      m_table[i]->Dump();
    } else {
      kxTrace(" %d - empty.", i);
    }
  }
}

int32_t kxFileSeekById(int32_t file, int32_t offset, int32_t origin) {
  return CVFileSystem::Instance()->Seek(file, offset, origin);
}

int32_t kxFileReadById(int32_t file, void* buffer, uint32_t count) {
  return CVFileSystem::Instance()->Read(file, buffer, count);
}
