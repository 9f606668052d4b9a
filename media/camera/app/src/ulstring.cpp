#include "camapp/ulstring.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ce/debug.h"
#include "ce/kernel.h"
#include "media/sys.h"

namespace camapp {
namespace {

struct Header {
  int32_t refs;  // negative: handed out for direct writing
  int32_t length;
  int32_t capacity;
};
static_assert(sizeof(Header) == 12);

// The one buffer every empty string points at; never counted or freed.
struct {
  Header h{-1, 0, 0};
  WCHAR text[1] = {0};
} g_empty;

WCHAR* EmptyText() { return g_empty.text; }
Header* HeaderOf(WCHAR* p) { return reinterpret_cast<Header*>(p) - 1; }

bool UnderDebugger() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

void DefaultBreak(int32_t) {
  if (UnderDebugger()) std::raise(SIGTRAP);
}

std::atomic<UlCheckHandler> g_handler{&DefaultBreak};

void Check(bool ok, int32_t line) {
  if (ok) return;
  WCHAR text[200];
  SysSwprintf(text, 200, u"%s: DEBUGCHK failed in file %s at line %d \r\n", u"Unknown",
              u"..\\Fundamental\\base\\UL_String", int(line));
  OutputDebugStringW(text);
  g_handler.load()(line);
}

int32_t Units(const WCHAR* s) {
  int32_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

void SetUlCheckHandler(UlCheckHandler handler) {
  g_handler.store(handler ? handler : &DefaultBreak);
}

UlString::UlString() : data_(EmptyText()) {}

UlString::UlString(const UlString& other) : data_(other.data_) {
  Check(data_ != nullptr, 589);
  if (data_ != EmptyText() && HeaderOf(data_)->refs >= 0)
    std::atomic_ref<int32_t>(HeaderOf(data_)->refs).fetch_add(1);
  else if (data_ != EmptyText()) {
    // A buffer out for direct writing is not shared: take a copy.
    data_ = EmptyText();
    Assign(other.data_);
  }
}

UlString& UlString::operator=(const UlString& other) {
  if (this == &other || data_ == other.data_) return *this;
  UlString copy(other);
  std::swap(data_, copy.data_);
  return *this;
}

UlString::~UlString() { Release(); }

int32_t UlString::Length() const { return HeaderOf(data_)->length; }
int32_t UlString::Capacity() const { return HeaderOf(data_)->capacity; }
int32_t UlString::RefCount() const { return HeaderOf(data_)->refs; }
bool UlString::IsSharedEmpty() const { return data_ == EmptyText(); }

void UlString::Release() {
  Check(data_ != nullptr, 589);
  if (!data_ || data_ == EmptyText()) {
    data_ = EmptyText();
    return;
  }
  Header* h = HeaderOf(data_);
  Check(h->refs != 0, 731);
  // A buffer out for direct writing has only this owner.
  const int32_t left = h->refs < 0 ? 0 : std::atomic_ref<int32_t>(h->refs).fetch_sub(1) - 1;
  if (left < 1) std::free(h);
  data_ = EmptyText();
}

void UlString::Alloc(int32_t n) {
  Check(n >= 0, 703);
  Check(n != INT_MAX, 704);
  if (n <= 0 || n == INT_MAX) {
    data_ = EmptyText();
    return;
  }
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + sizeof(WCHAR) * (size_t(n) + 1)));
  if (!h) {
    data_ = EmptyText();
    return;
  }
  h->refs = 1;
  h->length = n;
  h->capacity = n;
  data_ = reinterpret_cast<WCHAR*>(h + 1);
  data_[n] = 0;
}

void UlString::Empty() {
  if (data_ != EmptyText() && HeaderOf(data_)->refs < 0) {
    HeaderOf(data_)->length = 0;
    data_[0] = 0;
    Check(Length() == 0, 758);
    return;
  }
  Release();
  Check(Length() == 0, 758);
  Check(Capacity() == 0, 759);
}

void UlString::MakeUnique() {
  if (RefCount() < 2) return;
  WCHAR* old = data_;
  const int32_t n = Length();
  std::atomic_ref<int32_t>(HeaderOf(old)->refs).fetch_sub(1);
  data_ = EmptyText();
  Alloc(n);
  if (n > 0 && data_ != EmptyText()) std::memcpy(data_, old, sizeof(WCHAR) * size_t(n));
  Check(RefCount() < 2, 771);
}

void UlString::PrepareWrite(int32_t n) {
  if (RefCount() >= 2 || Capacity() < n) {
    Release();
    Alloc(n);
  }
  Check(RefCount() < 2, 782);
}

void UlString::Assign(const WCHAR* text) {
  // A text that cannot be read is refused before anything reads it.
  if (text && IsBadReadPtr(text, sizeof(WCHAR))) {
    Check(false, 910);
    Empty();
    return;
  }
  if (!text || !text[0]) {
    Empty();
    return;
  }
  const int32_t n = Units(text);
  PrepareWrite(n);
  if (data_ == EmptyText()) return;  // no memory
  std::memcpy(data_, text, sizeof(WCHAR) * size_t(n));
  HeaderOf(data_)->length = n;
  data_[n] = 0;
}

WCHAR* UlString::GetBuffer(int32_t n) {
  Check(n >= 0, 1042);
  if (n < 0) n = 0;
  if (RefCount() >= 2 || Capacity() < n || data_ == EmptyText()) {
    const int32_t keep = Length();
    WCHAR* old = data_;
    const bool shared = RefCount() >= 2;
    data_ = EmptyText();
    Alloc(n > keep ? n : keep);
    if (data_ != EmptyText()) {
      if (keep) std::memcpy(data_, old, sizeof(WCHAR) * size_t(keep));
      HeaderOf(data_)->length = keep;
      data_[keep] = 0;
    }
    if (old != EmptyText()) {
      Header* h = HeaderOf(old);
      if (shared)
        std::atomic_ref<int32_t>(h->refs).fetch_sub(1);
      else
        std::free(h);
    }
  }
  Check(RefCount() < 2, 1059);
  Check(data_ != nullptr && data_ != EmptyText(), 1062);
  return data_ == EmptyText() ? nullptr : data_;
}

void UlString::ReleaseBuffer(int32_t n) {
  if (data_ == EmptyText()) return;
  if (n == -1) n = Units(data_);
  Check(n <= Capacity(), 1073);
  if (n > Capacity()) n = Capacity();
  if (n < 0) n = 0;
  HeaderOf(data_)->length = n;
  data_[n] = 0;
}

int32_t LoadString(UlString* s, UINT id, HMODULE library) {
  if (!s) return 0;
  WCHAR local[256];
  const int32_t n = library ? LoadStringW(library, id, local, 256) : 0;
  if (n <= 0) {
    s->Empty();
    return 0;
  }
  if (256 - n >= 2) {
    local[n] = 0;
    s->Assign(local);
    return s->Length() > 0 ? 1 : 0;
  }
  // Perhaps cut: load again into a buffer grown in steps of 256 units.
  int32_t size = 256;
  int32_t got = 0;
  for (;;) {
    WCHAR* p = s->GetBuffer(size + 255);
    size += 256;
    if (!p) return 0;
    got = LoadStringW(library, id, p, size);
    if (got <= 0) p[0] = 0, got = 0;
    if (size - got >= 2) break;
  }
  s->ReleaseBuffer(-1);
  return s->Length() > 0 ? 1 : 0;
}

ResStringSource::ResStringSource() = default;
ResStringSource::~ResStringSource() { Release(); }

void ResStringSource::Attach(HMODULE library, const WCHAR* path) {
  Release();
  library_ = library;
  owned_ = 0;
  path_.Assign(path);
}

HMODULE ResStringSource::GetLibrary() {
  if (!library_ && path_.Length() > 0) {
    library_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (library_) owned_ = 1;
  }
  return library_;
}

void ResStringSource::Release() {
  if (second_) FreeLibrary(second_);
  second_ = nullptr;
  if (library_ && owned_) FreeLibrary(library_);
  library_ = nullptr;
  path_.Empty();
  name_.Empty();
  owned_ = 0;
}

}  // namespace camapp
