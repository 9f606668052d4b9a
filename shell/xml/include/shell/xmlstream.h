// The shell's XML text streams: the abstract stream that its parser reads
// characters from and its writer writes text to, the file stream with
// byte-order marks and four encodings (a Windows code page, UTF-8, UTF-16
// little- and big-endian), the code-page name table, escaping of text and
// attribute values, and the per-element namespace scopes. Texts are UTF-16;
// a null text pointer is allowed wherever a text is taken.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "shell/xmlref.h"

enum XmlEncoding : uint32_t {
  XmlEncodingCodePage = 0,  // a Windows code page by number (0: the ANSI one)
  XmlEncodingUtf8 = 1,      // mark EF BB BF
  XmlEncodingUtf16LE = 2,   // mark FF FE
  XmlEncodingUtf16BE = 3,   // mark FE FF
};

class CXmlStream {
 public:
  virtual ~CXmlStream() = default;
  // True when at least one byte moved; count may be null.
  virtual bool Read(void* buffer, uint32_t length, uint32_t* count) = 0;
  virtual bool Write(const void* data, uint32_t length, uint32_t* count) = 0;
  virtual bool AtEnd() = 0;
  // The next byte as a signed 8-bit value (the end gives -1).
  virtual int32_t ReadByte() = 0;
  // The next decoded character, 0 to 0xFFFF, or -1 at the end.
  virtual int32_t ReadChar() = 0;
  virtual bool WriteByte(uint8_t byte) = 0;
  virtual bool WriteReal(double value) = 0;
  virtual bool WriteUInt(uint32_t value) = 0;
  virtual bool WriteInt(int32_t value) = 0;
  virtual bool WriteStringA(const char* text) = 0;
  // Throws std::runtime_error("Write failed") when a byte cannot be written.
  virtual bool WriteString(const char16_t* text) = 0;
  virtual bool SetEncoding(const char16_t* name) = 0;
  virtual const char16_t* GetEncoding() = 0;
  virtual uint32_t GetSize() = 0;
  virtual uint32_t GetBytesRead() = 0;
};

class CXmlFileStream : public CXmlStream {
 public:
  static constexpr int32_t kBufferUnits = 80;

  CXmlFileStream() = default;
  ~CXmlFileStream() override { Close(); }
  CXmlFileStream(const CXmlFileStream&) = delete;
  CXmlFileStream& operator=(const CXmlFileStream&) = delete;

  // A device path; mode "r" reads (the mark is detected), "w" or "wb"
  // writes (the mark of the current encoding is written first).
  bool Open(const char16_t* path, const char16_t* mode);
  // Takes an open C stream (a host file, or memory for the fuzzer) as Open
  // would take the file it opened; the stream is closed by Close.
  bool Attach(FILE* file, uint32_t size, const char16_t* mode);
  // Flushes and closes; false when buffered bytes could not be written.
  bool Close();

  bool Read(void* buffer, uint32_t length, uint32_t* count) override;
  bool Write(const void* data, uint32_t length, uint32_t* count) override;
  bool AtEnd() override;
  int32_t ReadByte() override;
  int32_t ReadChar() override;
  bool WriteByte(uint8_t byte) override;
  bool WriteReal(double value) override;
  bool WriteUInt(uint32_t value) override;
  bool WriteInt(int32_t value) override;
  bool WriteStringA(const char* text) override;
  bool WriteString(const char16_t* text) override;
  bool SetEncoding(const char16_t* name) override;
  const char16_t* GetEncoding() override;
  uint32_t GetSize() override { return size_; }
  uint32_t GetBytesRead() override { return bytesRead_; }

  XmlEncoding Encoding() const { return encoding_; }
  uint32_t CodePage() const { return codePage_; }

 private:
  void Refill();
  bool DecodeUtf8(char16_t& out);
  void Put(uint8_t byte);

  XmlEncoding encoding_ = XmlEncodingCodePage;
  uint32_t codePage_ = 0;
  uint32_t size_ = 0;
  uint32_t bytesRead_ = 0;
  FILE* file_ = nullptr;
  char16_t buffer_[kBufferUnits] = {};
  int32_t position_ = kBufferUnits;
  int32_t count_ = kBufferUnits;
  // A bad UTF-8 sequence ends the text there: nothing after it is decoded.
  bool badSequence_ = false;
};

// The code-page name table, searched from its first row; names compare
// without regard to case. 0 for a null or unknown name; null for an
// unknown number.
uint32_t CodePageFromName(const char16_t* name);
const char16_t* CodePageName(uint32_t codePage);

constexpr uint32_t kXmlEscapeQuotes = 1;
// Escapes `length` units of source into destination (null: measure only)
// of `capacity` characters, unterminated. Returns the characters the
// escaped text needs, or 0 when a destination was given and was too small.
int32_t XmlEscape(const char16_t* source, int32_t length, char16_t* destination, int32_t capacity,
                  uint32_t flags);

// Either the attribute text of a start tag (each attribute after one blank)
// or a piece of escaped text content.
class CXmlText {
 public:
  static constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);
  virtual ~CXmlText() = default;
  // Appends ` name="escaped value"`; a null value gives `name=""`.
  int32_t AddAttribute(const char16_t* name, const char16_t* value);
  void SetText(const char16_t* text);
  void SetText(const char* text);  // code page 1252
  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
};

// A namespace declaration: URI, then prefix (empty for the default one).
struct XmlNamespacePair {
  std::u16string uri;
  std::u16string prefix;
};

// One element's namespace declarations (URI to prefix, in URI order) with a
// reference to the enclosing element's scope.
class CXmlNamespaceScope {
 public:
  explicit CXmlNamespaceScope(const XmlRef<CXmlNamespaceScope>& parent) : parent_(parent) {}
  // Releases the parent first. A chain that only this scope holds is
  // unlinked in a loop, so deep nesting never recurses.
  virtual ~CXmlNamespaceScope();

  bool FindPrefix(const std::u16string& uri, std::u16string& prefix) const;
  bool FindUri(const std::u16string& prefix, std::u16string& uri) const;
  void Declare(const std::u16string& uri, const std::u16string& prefix);
  // ` xmlns[:prefix]="uri"` for each declaration of this scope only.
  bool WriteDeclarations(CXmlStream* stream) const;
  XmlRef<CXmlNamespaceScope> GetParent() const { return parent_; }
  const std::map<std::u16string, std::u16string>& Declarations() const { return declarations_; }

 private:
  std::map<std::u16string, std::u16string> declarations_;
  XmlRef<CXmlNamespaceScope> parent_;
};
