// Engine string operations, written once over the two heaps.
#include "kx/kxstring.h"

#include <cstdlib>
#include <cstring>

#include "kx/enginelock.h"
#include "kx/pool.h"

namespace {

constexpr int32_t kHeaderBytes = 12;

int32_t readInt(const char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void writeInt(char* p, int32_t v) { std::memcpy(p, &v, 4); }

int32_t capOf(const char* t) { return readInt(t - 12); }
int32_t lenOf(const char* t) { return readInt(t - 8); }
void setLen(char* t, int32_t v) { writeInt(t - 8, v); }
uint8_t shareOf(const char* t) { return static_cast<uint8_t>(t[-4]); }
void setShare(char* t, uint8_t v) {
  // The share count is the low byte of the slot that ends at the text.
  t[-4] = static_cast<char>(v);
  t[-3] = t[-2] = t[-1] = 0;
}

struct PoolHeap {
  static void* alloc(uint32_t n) { return kxPoolAlloc(n); }
  static void free(void* p) { kxPoolFree(p); }
};
struct CrtHeap {
  static void* alloc(uint32_t n) { return std::malloc(n); }
  static void free(void* p) { std::free(p); }
};

}  // namespace

template <class H>
struct kxStringOps {
  // A new buffer for count characters, share count 1, length 0; null (and
  // the memory notice) when the count is negative or the heap is out.
  static char* newBlock(int32_t count) {
    if (count < 0 || count > 0x7FFFFF00) return nullptr;
    auto* block = static_cast<char*>(H::alloc(static_cast<uint32_t>(kHeaderBytes + count + 1)));
    if (!block) {
      kxNotifyEngineError(kxErrMemory);
      return nullptr;
    }
    char* t = block + kHeaderBytes;
    writeInt(t - 12, count);
    setLen(t, 0);
    setShare(t, 1);
    t[0] = 0;
    return t;
  }
  static void freeBlock(char* t) { H::free(t - kHeaderBytes); }

  static void release(kxCString& s) {
    char* t = s.m_text;
    if (!t) return;
    s.m_text = nullptr;
    uint8_t c = shareOf(t);
    if (c == kxCString::kPrivate || c <= 1) {
      freeBlock(t);
      return;
    }
    setShare(t, static_cast<uint8_t>(c - 1));
  }

  static void reserve(kxCString& s, int32_t count) {
    if (s.m_text && capOf(s.m_text) >= count) return;
    release(s);
    s.m_text = newBlock(count);
  }

  static void assignText(kxCString& s, const char* text, int32_t count) {
    if (!text || !*text || count <= 0) {
      release(s);
      return;
    }
    if (s.m_text) {
      uint8_t c = shareOf(s.m_text);
      if (c > 1 && c != kxCString::kPrivate) release(s);
    }
    // The source may be this string's own text: copy it out first.
    char* old = nullptr;
    if (s.m_text && text >= s.m_text && text < s.m_text + capOf(s.m_text) + 1) {
      old = s.m_text;
      s.m_text = nullptr;
    }
    reserve(s, count);
    if (s.m_text) {
      std::strncpy(s.m_text, text, static_cast<size_t>(count));
      s.m_text[count] = 0;
      setLen(s.m_text, count);
    }
    if (old) {
      kxCString tmp;
      tmp.m_text = old;
      release(tmp);
    }
  }

  static void assign(kxCString& s, const kxCString& o) {
    if (&s == &o || s.m_text == o.m_text) return;
    if (!o.m_text || !o.m_text[0]) {
      release(s);
      return;
    }
    uint8_t c = shareOf(o.m_text);
    if (c < kxCString::kShareLimit) {
      release(s);
      s.m_text = o.m_text;
      setShare(s.m_text, static_cast<uint8_t>(c + 1));
    } else {
      assignText(s, o.m_text, lenOf(o.m_text));
    }
  }

  static void makeUnique(kxCString& s) {
    char* t = s.m_text;
    if (!t) return;
    uint8_t c = shareOf(t);
    if (c == 1 || c == kxCString::kPrivate) return;
    int32_t len = lenOf(t);
    char* n = newBlock(len);
    if (!n) return;  // keeps sharing; the memory notice was given
    std::memcpy(n, t, static_cast<size_t>(len));
    n[len] = 0;
    setLen(n, len);
    setShare(t, static_cast<uint8_t>(c - 1));
    s.m_text = n;
  }

  static bool growKeep(kxCString& s, int32_t count) {
    char* t = s.m_text;
    if (t && capOf(t) >= count) return true;
    char* n = newBlock(count);
    if (!n) return false;
    if (t) {
      int32_t len = lenOf(t);
      std::memcpy(n, t, static_cast<size_t>(len) + 1);
      setLen(n, len);
      freeBlock(t);
    }
    s.m_text = n;
    return true;
  }

  static void append(kxCString& s, const char* text) {
    if (!text) text = "";
    makeUnique(s);
    if (s.m_text && shareOf(s.m_text) != 1 && shareOf(s.m_text) != kxCString::kPrivate) return;
    int32_t old = s.m_text ? lenOf(s.m_text) : 0;
    size_t add = std::strlen(text);
    if (add > static_cast<size_t>(0x7FFFFF00 - old)) return;
    int32_t len = old + static_cast<int32_t>(add);
    // The appended text may live in this buffer, which growKeep may free.
    char* copy = nullptr;
    if (s.m_text && text >= s.m_text && text <= s.m_text + capOf(s.m_text)) {
      copy = static_cast<char*>(std::malloc(add + 1));
      if (!copy) return;
      std::memcpy(copy, text, add + 1);
      text = copy;
    }
    if (growKeep(s, len)) {
      std::memcpy(s.m_text + old, text, add);
      s.m_text[len] = 0;
      setLen(s.m_text, len);
    }
    std::free(copy);
  }
};

using PoolOps = kxStringOps<PoolHeap>;
using CrtOps = kxStringOps<CrtHeap>;

void kxCString::Release() { PoolOps::release(*this); }
void kxCString::Assign(const kxCString& o) { PoolOps::assign(*this, o); }
void kxCString::AssignText(const char* t, int32_t n) { PoolOps::assignText(*this, t, n); }
void kxCString::Reserve(int32_t n) { PoolOps::reserve(*this, n); }
void kxCString::AssignCStr(const char* t) {
  if (!t) {
    Release();
    return;
  }
  AssignText(t, static_cast<int32_t>(std::strlen(t)));
}
void kxCString::MakeUnique() { PoolOps::makeUnique(*this); }
void kxCString::GrowKeep(int32_t n) { PoolOps::growKeep(*this, n); }
void kxCString::Append(const char* t) { PoolOps::append(*this, t); }

void kxCString::InitCrt(const char* t) {
  m_text = nullptr;
  AssignCStrCrt(t);
}
void kxCString::ReleaseCrt() { CrtOps::release(*this); }
void kxCString::AssignCrt(const kxCString& o) { CrtOps::assign(*this, o); }
void kxCString::AssignTextCrt(const char* t, int32_t n) { CrtOps::assignText(*this, t, n); }
void kxCString::ReserveCrt(int32_t n) { CrtOps::reserve(*this, n); }
void kxCString::AssignCStrCrt(const char* t) {
  if (!t) {
    ReleaseCrt();
    return;
  }
  AssignTextCrt(t, static_cast<int32_t>(std::strlen(t)));
}
void kxCString::MakeUniqueCrt() { CrtOps::makeUnique(*this); }
void kxCString::GrowKeepCrt(int32_t n) { CrtOps::growKeep(*this, n); }
void kxCString::AppendCrt(const char* t) { CrtOps::append(*this, t); }

void kxCString::AppendStringCrt(const kxCString& o) {
  if (&o == this) {
    kxCString tmp;
    tmp.AssignTextCrt(c_str(), GetLength());
    AppendCrt(tmp.c_str());
    tmp.ReleaseCrt();
    return;
  }
  AppendCrt(o.c_str());
}

void kxCString::MidCrt(int32_t position, int32_t count, kxCString& result) const {
  int32_t len = GetLength();
  if (!m_text || position < 0 || position >= len) {
    result.ReleaseCrt();
    return;
  }
  if (count < 0) {
    count = len - position + count;
    if (count < 0) count = 0;
  }
  if (count > len - position) count = len - position;
  result.AssignTextCrt(m_text + position, count);
}

int32_t kxCString::GetLength() const { return m_text ? lenOf(m_text) : 0; }
int32_t kxCString::GetCapacity() const { return m_text ? capOf(m_text) : 0; }
uint8_t kxCString::GetShareCount() const { return m_text ? shareOf(m_text) : 0; }

bool kxCString::Equals(const kxCString& o) const {
  int32_t a = GetLength(), b = o.GetLength();
  if (a != b) return false;
  return a == 0 || std::memcmp(m_text, o.m_text, static_cast<size_t>(a)) == 0;
}

char* kxCString::LockForWrite() {
  MakeUnique();
  if (m_text) setShare(m_text, kPrivate);
  return m_text;
}

void kxCString::SyncLength() {
  if (!m_text) return;
  size_t n = strnlen(m_text, static_cast<size_t>(capOf(m_text)));
  m_text[n] = 0;
  setLen(m_text, static_cast<int32_t>(n));
}
