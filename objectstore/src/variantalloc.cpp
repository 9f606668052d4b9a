// Variant memory and ANSI code page conversions. The ANSI code page is
// single-byte, so narrow buffers hold one byte per UTF-16 unit; units the
// page lacks become the default character.
#include "ovnvariantalloc.h"

#include <cstring>
#include <limits>
#include <new>

#include <ce/codepage.h>

#include "ovnpool.h"
#include "ovnstring.h"

// Turns text between UTF-16 and the ANSI code page and places the results in pool memory. The two
// count-based converters return the number of units written and add no terminator; their callers
// store it at that index. CVariantConv hands its result to the caller, who must deallocate it,
// while ovnCConvertHelper links each result into a list and frees them together in Cleanup.
void* ovnCVariantAlloc::allocate(int32_t size) noexcept {
  if (size <= 0) return nullptr;
  return ovnPoolAlloc(static_cast<std::size_t>(size));
}

void* ovnCVariantAlloc::alloc_unit(int32_t count, int32_t unitSize) noexcept {
  if (count <= 0 || unitSize <= 0) return nullptr;
  // The product is formed in 64 bits so the range test sees the true size: 1073741824 units of 2
  // bytes make 2147483648, one more than int32_t holds, and yield null.
  const int64_t bytes = static_cast<int64_t>(count) * unitSize;
  if (bytes > std::numeric_limits<int32_t>::max()) return nullptr;
  return allocate(static_cast<int32_t>(bytes));
}

void ovnCVariantAlloc::deallocate(void* p) noexcept { ovnPoolFree(p); }

int32_t ovnAnsiToWide(const char* text, int32_t count, char16_t* out) {
  if (!text) return 0;
  if (count < 0) count = static_cast<int32_t>(std::strlen(text));
  if (count == 0) return 0;
  // The input count doubles as the output capacity, so out needs room for count units; a failed
  // conversion returns 0.
  const int32_t n = MultiByteToWideChar(CP_ACP, 0, text, count, out, count);
  return n > 0 ? n : 0;
}

int32_t ovnWideToAnsi(const char16_t* text, int32_t count, char* out) {
  if (!text) return 0;
  if (count < 0) count = ovnWStrLen(text);
  if (count == 0) return 0;
  const int32_t n = WideCharToMultiByte(CP_ACP, 0, text, count, out, count, nullptr, nullptr);
  return n > 0 ? n : 0;
}

void WideToNarrow(char* out, const char16_t* in) {
  if (!out) return;
  // The count written is the index of the terminator, so null or empty input leaves an empty
  // string. The buffer needs one byte more than the text.
  out[ovnWideToAnsi(in, -1, out)] = '\0';
}

char16_t* CVariantConv::to_unicode(const char* text) {
  if (!text) return nullptr;
  const std::size_t len = std::strlen(text);
  if (len >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2)) return nullptr;
  auto* out =
      static_cast<char16_t*>(ovnCVariantAlloc::alloc_unit(static_cast<int32_t>(len) + 1, 2));
  if (!out) return nullptr;
  out[ovnAnsiToWide(text, static_cast<int32_t>(len), out)] = 0;
  return out;
}

char* CVariantConv::to_ansi(const char16_t* text) {
  if (!text) return nullptr;
  const int32_t len = ovnWStrLen(text);
  auto* out = static_cast<char*>(ovnCVariantAlloc::allocate(len + 1));
  if (!out) return nullptr;
  out[ovnWideToAnsi(text, len, out)] = '\0';
  return out;
}

ovnCConvertHelper::ovnCPtrNode::~ovnCPtrNode() {
  if (m_pBuffer) ovnPoolFree(m_pBuffer);
}

char* ovnCConvertHelper::ToAnsi(const char16_t* text) {
  if (!text) return nullptr;
  const int32_t len = ovnWStrLen(text);
  auto* out = static_cast<char*>(ovnPoolAlloc(static_cast<std::size_t>(len) + 1));
  if (!out) return nullptr;
  out[ovnWideToAnsi(text, len, out)] = '\0';
  if (!AddPtr(out)) return nullptr;
  return out;
}

char16_t* ovnCConvertHelper::ToUnicode(const char* text) {
  if (!text) return nullptr;
  const std::size_t len = std::strlen(text);
  if (len >= std::numeric_limits<int32_t>::max() / 2) return nullptr;
  auto* out = static_cast<char16_t*>(ovnPoolAlloc((len + 1) * sizeof(char16_t)));
  if (!out) return nullptr;
  out[ovnAnsiToWide(text, static_cast<int32_t>(len), out)] = 0;
  if (!AddPtr(out)) return nullptr;
  return out;
}

bool ovnCConvertHelper::AddPtr(void* buffer) {
  void* mem = ovnPoolAlloc(sizeof(ovnCPtrNode));
  if (!mem) {
    // Ownership passes to AddPtr even on failure, so ToAnsi and ToUnicode must not free the buffer
    // again.
    ovnPoolFree(buffer);
    return false;
  }
  auto* node = new (mem) ovnCPtrNode(buffer);
  if (m_pTail)
    m_pTail->m_pNext = node;
  else
    m_pHead = node;
  m_pTail = node;
  return true;
}

void ovnCConvertHelper::Cleanup() {
  while (m_pHead) {
    ovnCPtrNode* next = m_pHead->m_pNext;
    // The node was built by placement new in pool memory, so its destructor, which frees the text,
    // runs by hand before the node's block is freed.
    m_pHead->~ovnCPtrNode();
    ovnPoolFree(m_pHead);
    m_pHead = next;
  }
  // A stale tail would make the next AddPtr link to a freed node and leave m_pHead null.
  m_pTail = nullptr;
}
