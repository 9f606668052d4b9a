// Memory for variant content (texts, blobs) that may pass between the
// library and its callers, and text conversion between the ANSI code page
// (CP1252 here) and UTF-16. All results come from the memory pool.
#pragma once

#include <cstdint>

class ovnCVariantAlloc {
 public:
  // Null for size <= 0 or when the pool is exhausted.
  static void* allocate(int32_t size) noexcept;
  // count x unitSize bytes; null when the product is negative or overflows.
  static void* alloc_unit(int32_t count, int32_t unitSize) noexcept;
  static void deallocate(void* p) noexcept;
};

class CVariantConv {
 public:
  // A new buffer of strlen + 1 units; null for a null text. The caller frees
  // it with ovnCVariantAlloc::deallocate.
  static char16_t* to_unicode(const char* text);
  // A new buffer of one byte per unit plus the terminator; null for null.
  static char* to_ansi(const char16_t* text);
};

// ANSI code page conversions, one unit per byte in both directions.
// `count` -1 converts up to the terminator (not written); returns the number
// of units/bytes written.
int32_t ovnAnsiToWide(const char* text, int32_t count, char16_t* out);
int32_t ovnWideToAnsi(const char16_t* text, int32_t count, char* out);

// Converts the whole wide text into at most as many bytes as it has units
// and writes a terminator after them.
void WideToNarrow(char* out, const char16_t* in);

// Temporary narrow or wide copies of texts, all freed with the converter.
class ovnCConvertHelper {
 public:
  ovnCConvertHelper() noexcept : m_pHead(nullptr), m_pTail(nullptr) {}
  ovnCConvertHelper(const ovnCConvertHelper&) = delete;
  ovnCConvertHelper& operator=(const ovnCConvertHelper&) = delete;
  ~ovnCConvertHelper() { Cleanup(); }

  char* ToAnsi(char* text) noexcept { return text; }
  const char* ToAnsi(const char* text) noexcept { return text; }
  char* ToAnsi(const char16_t* text);
  char16_t* ToUnicode(const char* text);
  char16_t* ToUnicode(char16_t* text) noexcept { return text; }
  const char16_t* ToUnicode(const char16_t* text) noexcept { return text; }

  class ovnCPtrNode {
   public:
    explicit ovnCPtrNode(void* buffer) noexcept : m_pNext(nullptr), m_pBuffer(buffer) {}
    ~ovnCPtrNode();
    ovnCPtrNode* m_pNext;
    void* m_pBuffer;
  };

 private:
  bool AddPtr(void* buffer);
  void Cleanup();

  ovnCPtrNode* m_pHead;
  ovnCPtrNode* m_pTail;
};
