// The settings dialog's texts: a small reference-counted UTF-16 string
// that shares one buffer between copies and copies it before a write, and
// a source of resource strings that knows which library to read them from.
// A broken invariant is reported with a debug line naming the check and a
// debug break.
#pragma once

#include <cstdint>

#include "ce/module.h"
#include "ce/types.h"

namespace camapp {

class UlString {
 public:
  UlString();
  UlString(const UlString& other);
  UlString& operator=(const UlString& other);
  ~UlString();

  void Release();
  void Alloc(int32_t n);
  void Empty();
  void MakeUnique();
  void PrepareWrite(int32_t n);
  void Assign(const WCHAR* text);
  WCHAR* GetBuffer(int32_t n);
  void ReleaseBuffer(int32_t n);

  const WCHAR* c_str() const { return data_; }
  int32_t Length() const;
  int32_t Capacity() const;
  int32_t RefCount() const;
  bool IsSharedEmpty() const;

 private:
  WCHAR* data_;
};

// Who is told about a failed check (the default writes nothing more and
// breaks only under a debugger); the line number of the check.
typedef void (*UlCheckHandler)(int32_t line);
void SetUlCheckHandler(UlCheckHandler handler);

// 1 when a non-empty text was loaded, else 0 (the string then empty).
int32_t LoadString(UlString* s, UINT id, HMODULE library);

class ResStringSource {
 public:
  ResStringSource();
  ~ResStringSource();
  void Attach(HMODULE library, const WCHAR* path);
  HMODULE GetLibrary();
  int32_t Load(UlString* s, UINT id) { return LoadString(s, id, GetLibrary()); }
  void Release();
  bool Owned() const { return owned_ != 0; }

 private:
  HMODULE library_ = nullptr;
  HMODULE second_ = nullptr;
  int32_t owned_ = 0;
  UlString path_;
  UlString name_;
};

}  // namespace camapp
