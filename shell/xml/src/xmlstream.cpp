// Text streams of the shell's XML code: mark detection, the four encodings
// decoded through an 80-unit buffer, the code-page name table, escaping and
// namespace scopes.
#include <ce/codepage.h>
#include <ce/files.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "shell/xmlstream.h"

namespace {

struct CodePageRow {
  const char16_t* name;
  uint32_t number;
};

// Searched from the first row in both directions: a number on several rows
// names its first row, a name on several rows gives its first number.
// "cp875 " and "x-IA5 " end in a blank that belongs to the name.
const CodePageRow kCodePages[] = {
    {u"IBM037", 37},
    {u"IBM437", 437},
    {u"IBM500", 500},
    {u"ASMO-708", 708},
    {u"DOS-720", 720},
    {u"ibm737", 737},
    {u"ibm775", 775},
    {u"ibm850", 850},
    {u"ibm852", 852},
    {u"IBM855", 855},
    {u"ibm857", 857},
    {u"IBM00858", 858},
    {u"IBM860", 860},
    {u"ibm861", 861},
    {u"DOS-862", 862},
    {u"IBM863", 863},
    {u"IBM864", 864},
    {u"IBM865", 865},
    {u"ibm866", 866},
    {u"ibm869", 869},
    {u"IBM870", 870},
    {u"windows-874", 874},
    {u"cp875 ", 875},
    {u"DOS-874", 874},
    {u"euc-jp", 932},
    {u"shift_jis", 932},
    {u"iso-2022-jp", 932},
    {u"_iso-2022-jp$ESC", 932},
    {u"_iso-2022-jp$SIO", 932},
    {u"gb2312", 936},
    {u"hz-gb-2312", 936},
    {u"euc-kr", 949},
    {u"iso-2022-kr", 949},
    {u"ks_c_5601-1987", 949},
    {u"big5", 950},
    {u"IBM1026", 1026},
    {u"IBM01047", 1047},
    {u"IBM01140", 1140},
    {u"IBM01141", 1141},
    {u"IBM01142", 1142},
    {u"IBM01143", 1143},
    {u"IBM01144", 1144},
    {u"IBM01145", 1145},
    {u"IBM01146", 1146},
    {u"IBM01147", 1147},
    {u"IBM01148", 1148},
    {u"IBM01149", 1149},
    {u"iso-8859-2", 1250},
    {u"windows-1250", 1250},
    {u"iso-8859-5", 1251},
    {u"windows-1251", 1251},
    {u"koi8-r", 1251},
    {u"koi8-ru", 1251},
    {u"iso-8859-1", 1252},
    {u"windows-1252", 1252},
    {u"iso-8859-7", 1253},
    {u"windows-1253", 1253},
    {u"iso-8859-9", 1254},
    {u"iso-8859-3", 1254},
    {u"iso-8859-8", 1255},
    {u"iso-8859-8-i", 1255},
    {u"windows-1255", 1255},
    {u"DOS-862", 1255},
    {u"iso-8859-6", 1256},
    {u"ASMO-708", 1256},
    {u"windows-1256", 1256},
    {u"DOS-720", 1256},
    {u"iso-8859-4", 1257},
    {u"windows-1257", 1257},
    {u"windows-1258", 1258},
    {u"Johab", 1361},
    {u"macintosh", 10000},
    {u"x-mac-japanese", 10001},
    {u"x-mac-chinesetrad", 10002},
    {u"x-mac-korean", 10003},
    {u"x-mac-arabic", 10004},
    {u"x-mac-hebrew", 10005},
    {u"x-mac-greek", 10006},
    {u"x-mac-cyrillic", 10007},
    {u"x-mac-chinesesimp", 10008},
    {u"x-mac-romanian", 10010},
    {u"x-mac-ukrainian", 10017},
    {u"x-mac-thai", 10021},
    {u"x-mac-ce", 10029},
    {u"x-mac-icelandic", 10079},
    {u"x-mac-turkish", 10081},
    {u"x-mac-croatian", 10082},
    {u"utf-32", 12000},
    {u"utf-32BE", 12001},
    {u"x-Chinese-CNS", 20000},
    {u"x-cp20001", 20001},
    {u"x-Chinese-Eten", 20002},
    {u"x-cp20003", 20003},
    {u"x-cp20004", 20004},
    {u"x-cp20005", 20005},
    {u"x-IA5 ", 20105},
    {u"x-IA5-German", 20106},
    {u"x-IA5-Swedish", 20107},
    {u"x-IA5-Norwegian", 20108},
    {u"us-ascii", 20127},
    {u"x-cp20261", 20261},
    {u"x-cp20269", 20269},
    {u"IBM273", 20273},
    {u"IBM277", 20277},
    {u"IBM278", 20278},
    {u"IBM280", 20280},
    {u"IBM284", 20284},
    {u"IBM285", 20285},
    {u"IBM290", 20290},
    {u"IBM297", 20297},
    {u"IBM420", 20420},
    {u"IBM423", 20423},
    {u"IBM424", 20424},
    {u"x-EBCDIC-KoreanExtended", 20833},
    {u"IBM-Thai", 20838},
    {u"koi8-r", 20866},
    {u"IBM871", 20871},
    {u"IBM880", 20880},
    {u"IBM905", 20905},
    {u"IBM00924", 20924},
    {u"EUC-JP", 20932},
    {u"x-cp20936", 20936},
    {u"x-cp20949", 20949},
    {u"cp1025", 21025},
    {u"koi8-u", 21866},
    {u"iso-8859-1", 28591},
    {u"iso-8859-2", 28592},
    {u"iso-8859-3", 28593},
    {u"iso-8859-4", 28594},
    {u"iso-8859-5", 28595},
    {u"iso-8859-6", 28596},
    {u"iso-8859-7", 28597},
    {u"iso-8859-8", 28598},
    {u"iso-8859-9", 28599},
    {u"iso-8859-13", 28603},
    {u"iso-8859-15", 28605},
    {u"x-Europa", 29001},
    {u"iso-8859-8-i", 38598},
    {u"x-user-defined", 50000},
    {u"_autodetect_all", 50001},
    {u"iso-2022-jp", 50220},
    {u"csISO2022JP", 50221},
    {u"iso-2022-jp", 50222},
    {u"iso-2022-kr", 50225},
    {u"x-cp50227", 50227},
    {u"_autodetect", 50932},
    {u"_autodetect_kr", 50949},
    {u"euc-jp", 51932},
    {u"EUC-CN", 51936},
    {u"euc-kr", 51949},
    {u"hz-gb-2312", 52936},
    {u"GB18030", 54936},
    {u"x-iscii-de", 57002},
    {u"x-iscii-be", 57003},
    {u"x-iscii-ta", 57004},
    {u"x-iscii-te", 57005},
    {u"x-iscii-as", 57006},
    {u"x-iscii-or", 57007},
    {u"x-iscii-ka", 57008},
    {u"x-iscii-ma", 57009},
    {u"x-iscii-gu", 57010},
    {u"x-iscii-pa", 57011},
};
// Pins the number of rows: adding or dropping one fails the build until this figure is changed
// too.
static_assert(sizeof(kCodePages) / sizeof(kCodePages[0]) == 162);

// Folds ASCII letters alone, independent of the locale; other characters have to match exactly.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualNoCase(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b)
    if (Fold(*a) != Fold(*b)) return false;
  // At least one string has ended here, so equality means both have, and a mere prefix does not
  // match.
  return *a == *b;
}

// The platform converts the pages it holds; any other page reads and writes
// through the ANSI one, as an unknown name does.
UINT UsablePage(uint32_t codePage) {
  // A trial conversion of one letter shows whether the platform has the page; any result other
  // than one unit selects CP_ACP.
  char probe = 'A';
  WCHAR out = 0;
  return MultiByteToWideChar(codePage, 0, &probe, 1, &out, 1) == 1 ? codePage : CP_ACP;
}

// Meant for ASCII, such as the snprintf results passed here: bytes from 0x80 up could be
// sign-extended where char is signed.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

}  // namespace

// Returns 0 for a null or unknown name, the value of CP_ACP, so such a name ends up on the ANSI
// page. The first row wins: "koi8-r" gives 1251, and its later row with 20866 is not reached by
// name.
uint32_t CodePageFromName(const char16_t* name) {
  if (!name) return 0;
  for (const auto& row : kCodePages)
    if (EqualNoCase(row.name, name)) return row.number;
  return 0;
}

// The first row with the number gives the name, so 1251 yields "iso-8859-5". Null means that the
// table has no such page.
const char16_t* CodePageName(uint32_t codePage) {
  for (const auto& row : kCodePages)
    if (row.number == codePage) return row.name;
  return nullptr;
}

// ---- file stream ------------------------------------------------------------

bool CXmlFileStream::Open(const char16_t* path, const char16_t* mode) {
  if (!path || !mode) return false;
  Close();
  uint32_t size = 0;
  std::string host;
  struct stat st {};
  // Measured before the file is opened, since opening with "w" truncates it. A path that cannot be
  // resolved or examined leaves the size at 0 and is no failure by itself.
  if (ce::resolve_device_path(path, host) && ::stat(host.c_str(), &st) == 0)
    size = static_cast<uint32_t>(st.st_size);
  FILE* f = _wfopen(path, mode);
  if (!f) return false;
  return Attach(f, size, mode);
}

// Takes over the FILE: Close will close it. Any file held before is closed first, and the reading
// state starts afresh.
bool CXmlFileStream::Attach(FILE* file, uint32_t size, const char16_t* mode) {
  if (!file || !mode) return false;
  Close();
  file_ = file;
  size_ = size;
  bytesRead_ = 0;
  // Marks the buffer as used up, so that the first ReadChar fills it.
  position_ = count_ = kBufferUnits;
  badSequence_ = false;
  const std::u16string_view m(mode);
  // Writing puts out the mark of the encoding in force, so SetEncoding has to be called before the
  // file is opened. A code page has no mark. Any mode other than exactly "w" or "wb" goes on to
  // look for a mark.
  if (m == u"w" || m == u"wb") {
    static const uint8_t kUtf8[] = {0xEF, 0xBB, 0xBF}, kLE[] = {0xFF, 0xFE}, kBE[] = {0xFE, 0xFF};
    switch (encoding_) {
      case XmlEncodingUtf8: Write(kUtf8, 3, nullptr); break;
      case XmlEncodingUtf16LE: Write(kLE, 2, nullptr); break;
      case XmlEncodingUtf16BE: Write(kBE, 2, nullptr); break;
      default: break;
    }
    return true;
  }
  // ReadByte returns a signed value, hence the masks. The first byte decides which mark is
  // possible, and the && stops reading at the first byte that does not fit.
  const int32_t first = ReadByte() & 0xFF;
  bool marked = false;
  if (first == 0xEF) {
    marked = (ReadByte() & 0xFF) == 0xBB && (ReadByte() & 0xFF) == 0xBF;
    if (marked) encoding_ = XmlEncodingUtf8;
  } else if (first == 0xFF) {
    marked = (ReadByte() & 0xFF) == 0xFE;
    if (marked) encoding_ = XmlEncodingUtf16LE;
  } else if (first == 0xFE) {
    marked = (ReadByte() & 0xFF) == 0xFF;
    if (marked) encoding_ = XmlEncodingUtf16BE;
  }
  // Without a complete mark the bytes tried are text, so reading restarts at the beginning through
  // the code page, whatever encoding was set before. An empty file comes here too: its first read
  // yields 0xFF, but the second is not 0xFE. A declaration in the text can still change the
  // encoding later.
  if (!marked) {
    std::rewind(file_);
    encoding_ = XmlEncodingCodePage;
  }
  return true;
}

bool CXmlFileStream::Close() {
  if (!file_) return true;
  // Both steps run before their results are combined, so the file is closed even when the flush
  // fails. Clearing file_ makes a second Close harmless.
  const bool flushed = std::fflush(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return flushed && closed;
}

bool CXmlFileStream::Read(void* buffer, uint32_t length, uint32_t* count) {
  if (!file_ || !buffer) return false;
  // Reads from the file directly, past the character buffer: after ReadChar, up to a buffer's
  // worth of text has already been taken from the file. A short read counts as success, and count
  // tells how much arrived.
  const size_t n = std::fread(buffer, 1, length, file_);
  if (count) *count = static_cast<uint32_t>(n);
  bytesRead_ += static_cast<uint32_t>(n);
  return n > 0;
}

bool CXmlFileStream::Write(const void* data, uint32_t length, uint32_t* count) {
  if (!file_ || !data) return false;
  // A partial write also returns true; a caller that needs all the bytes has to compare count with
  // length.
  const size_t n = std::fwrite(data, 1, length, file_);
  if (count) *count = static_cast<uint32_t>(n);
  return n > 0;
}

bool CXmlFileStream::AtEnd() {
  if (!file_) return true;
  // The C library sets its end flag when a read runs past the last byte, while decoded units may
  // still wait in the buffer; both conditions are therefore needed.
  return std::feof(file_) && position_ >= count_;
}

int32_t CXmlFileStream::ReadByte() {
  if (!file_) return -1;
  const int c = std::fgetc(file_);
  ++bytesRead_;
  // The end of the file gives the same -1 as a real 0xFF byte. Refill tells them apart with AtEnd
  // after the read; in UTF-8 no sequence starts with 0xFF, so no test is needed there.
  return static_cast<int8_t>(static_cast<uint8_t>(c == EOF ? 0xFF : c));
}

// The lead byte gives the first bits and the number of bytes to follow, each adding six bits. E2
// 82 AC starts with 2, becomes 0x82 and then 0x20AC. At the end of the file the lead is 0xFF,
// which falls into the last branch and returns false.
bool CXmlFileStream::DecodeUtf8(char16_t& out) {
  const uint8_t lead = static_cast<uint8_t>(ReadByte());
  uint32_t value = 0;
  int32_t more = 0;
  if (lead < 0x80) {
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    value = lead & 0x1F;
    more = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    value = lead & 0x0F;
    more = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    value = lead & 0x07;
    more = 3;
  } else {
    out = lead;
    return false;
  }
  bool ok = true;
  for (int32_t i = 0; i < more; ++i) {
    const uint8_t b = static_cast<uint8_t>(ReadByte());
    if ((b & 0xC0) != 0x80) {
      ok = false;
      break;
    }
    // Four-byte sequences keep the low 16 bits of their code point.
    value = ((value << 6) | (b & 0x3F)) & 0xFFFF;
  }
  out = static_cast<char16_t>(value);
  // 0xFFFF has to be refused because the parser takes that unit for the end of the text.
  return ok && value != 0xFFFE && value != 0xFFFF;
}

void CXmlFileStream::Refill() {
  std::memset(buffer_, 0, sizeof buffer_);
  int32_t stored = 0;
  // Probed once per refill rather than for each byte; the value matters for code-page text alone.
  const UINT page = encoding_ == XmlEncodingCodePage ? UsablePage(codePage_) : CP_ACP;
  while (stored < kBufferUnits && !badSequence_) {
    char16_t c = 0;
    if (encoding_ == XmlEncodingUtf8) {
      if (!DecodeUtf8(c)) {
        // Stays set until the next Attach, so nothing after a broken sequence is decoded. Units
        // stored before it are still delivered. The plain end of a UTF-8 file passes through here
        // as well.
        badSequence_ = true;
        break;
      }
    } else if (encoding_ == XmlEncodingUtf16LE || encoding_ == XmlEncodingUtf16BE) {
      const uint8_t a = static_cast<uint8_t>(ReadByte());
      const uint8_t b = static_cast<uint8_t>(ReadByte());
      // Tested after both reads, so half a unit at the end of the file is dropped.
      if (AtEnd()) break;
      c = encoding_ == XmlEncodingUtf16LE
              ? static_cast<char16_t>(
                    a | (b << 8))  // byteorder-ok: one UTF-16 unit in the mark's order
              : static_cast<char16_t>((a << 8) |
                                      b);  // byteorder-ok: one UTF-16 unit in the mark's order
    } else {
      const char byte = static_cast<char>(ReadByte());
      // The end shows just after a read has failed, so the test follows the read and precedes the
      // store. It works because Refill is called with the buffer used up, which leaves AtEnd
      // depending on the file alone.
      if (AtEnd()) break;
      WCHAR w = 0;
      // A byte that the page cannot convert by itself keeps its own value as the unit.
      if (MultiByteToWideChar(page, 0, &byte, 1, &w, 1) != 1) w = static_cast<uint8_t>(byte);
      c = w;
    }
    buffer_[stored++] = c;
  }
  count_ = stored;
}

int32_t CXmlFileStream::ReadChar() {
  if (!file_) return -1;
  if (position_ >= count_) {
    Refill();
    // Must come after Refill: with position_ at 0 and the old count_ still in place, AtEnd would
    // miss the end of the file, and bytes that do not exist would be stored as text.
    position_ = 0;
  }
  // An empty refill leaves both at 0, which is the end. Further calls try again and return -1 in
  // the same way.
  if (count_ == 0 || position_ == count_) return -1;
  return buffer_[position_++];
}

bool CXmlFileStream::WriteByte(uint8_t byte) {
  if (!file_) return false;
  return std::fputc(byte, file_) != EOF;
}

// Throws where WriteByte returns false, so the encoding loop in WriteString needs no check per
// byte. Bytes already written stay in the file. It does not test file_; WriteString does so first.
void CXmlFileStream::Put(uint8_t byte) {
  if (std::fputc(byte, file_) == EOF) throw std::runtime_error("Write failed");
}

bool CXmlFileStream::WriteReal(double value) {
  char text[128];
  // Six digits follow the decimal mark: 1.5 is written as 1.500000.
  std::snprintf(text, sizeof text, "%f", value);
  const std::u16string wide = Ascii(text);
  return WriteString(wide.c_str());
}

bool CXmlFileStream::WriteUInt(uint32_t value) { return WriteInt(static_cast<int32_t>(value)); }

bool CXmlFileStream::WriteInt(int32_t value) {
  char text[128];
  std::snprintf(text, sizeof text, "%d", value);
  return WriteStringA(text);
}

bool CXmlFileStream::WriteStringA(const char* text) {
  if (!text) return false;
  // One wide unit per byte plus the terminator is enough, as a character takes at least one byte.
  // The zero fill and the final assignment keep the text terminated whatever the conversion does.
  std::vector<WCHAR> wide(std::strlen(text) + 1, 0);
  ce_mbstowcs(wide.data(), text, wide.size());
  wide.back() = 0;
  return WriteString(wide.data());
}

bool CXmlFileStream::WriteString(const char16_t* text) {
  if (!file_) return false;
  // Null text writes nothing and counts as success, whereas a stream without a file fails.
  if (!text) return true;
  const UINT page = UsablePage(codePage_);
  for (; *text; ++text) {
    const char16_t u = *text;
    switch (encoding_) {
      case XmlEncodingUtf8:
        if (u < 0x80) {
          Put(static_cast<uint8_t>(u));
        } else if (u < 0x800) {
          Put(static_cast<uint8_t>(0xC0 | (u >> 6)));
          Put(static_cast<uint8_t>(0x80 | (u & 0x3F)));
        } else {
          // U+20AC splits into 2, 2 and 0x2C and is written as E2 82 AC, which DecodeUtf8 joins
          // again. In the shorter form above, U+00E9 becomes C3 A9.
          Put(static_cast<uint8_t>(0xE0 | (u >> 12)));
          Put(static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F)));
          Put(static_cast<uint8_t>(0x80 | (u & 0x3F)));
        }
        break;
      case XmlEncodingUtf16LE:
        Put(static_cast<uint8_t>(u & 0xFF));
        Put(static_cast<uint8_t>(u >> 8));
        break;
      case XmlEncodingUtf16BE:
        Put(static_cast<uint8_t>(u >> 8));
        Put(static_cast<uint8_t>(u & 0xFF));
        break;
      default: {
        char byte = ' ';
        const WCHAR w = u;
        // There is room for one byte, so a character that the page lacks, or would write as two
        // bytes, becomes a blank.
        if (WideCharToMultiByte(page, 0, &w, 1, &byte, 1, " ", nullptr) != 1) byte = ' ';
        Put(static_cast<uint8_t>(byte));
        break;
      }
    }
  }
  return true;
}

// Any name except null is accepted. Units already in the read buffer keep the decoding they had;
// the new encoding applies from the next refill. When writing, it applies from the next
// WriteString, and no mark is added here.
bool CXmlFileStream::SetEncoding(const char16_t* name) {
  if (!name) return false;
  if (EqualNoCase(name, u"UTF-8")) {
    encoding_ = XmlEncodingUtf8;
  } else if (EqualNoCase(name, u"unicodeFFFE")) {
    encoding_ = XmlEncodingUtf16BE;
  } else if (EqualNoCase(name, u"UTF-16")) {
    // "UTF-16" names both byte orders: a big-endian mark already read
    // stays in force, or the declaration would garble the rest of the file.
    if (encoding_ != XmlEncodingUtf16BE) encoding_ = XmlEncodingUtf16LE;
  } else {
    encoding_ = XmlEncodingCodePage;
    // An unknown name gives 0, which reads and writes through the ANSI page.
    codePage_ = CodePageFromName(name);
  }
  return true;
}

// Both byte orders report "UTF-16", so the name alone does not tell them apart. For a code page it
// is the first row's name: 1252 gives "iso-8859-1", which SetEncoding maps back to 1252. A page
// without a row is reported as windows-1252.
const char16_t* CXmlFileStream::GetEncoding() {
  switch (encoding_) {
    case XmlEncodingUtf8: return u"UTF-8";
    case XmlEncodingUtf16LE:
    case XmlEncodingUtf16BE: return u"UTF-16";
    default: {
      const char16_t* name = CodePageName(codePage_);
      return name ? name : u"windows-1252";
    }
  }
}

// ---- escaping -----------------------------------------------------------------

int32_t XmlEscape(const char16_t* source, int32_t length, char16_t* destination, int32_t capacity,
                  uint32_t flags) {
  // Callers run this twice: with a null destination to learn the length, then with a buffer of
  // that size. No terminator is written.
  int32_t total = 0;
  int32_t remaining = capacity;
  auto put = [&](const char16_t* piece, int32_t n) {
    // The counts advance even when a piece is not copied. One that does not fit makes remaining
    // negative, so no later piece is copied either and the overflow still shows at the end.
    if (destination && n <= remaining)
      std::memcpy(destination + total, piece, n * sizeof(char16_t));
    total += n;
    remaining -= n;
  };
  // Four digits serve a single unit and six a joined pair: U+00E9 gives "&#x00E9;" and U+1F600
  // gives "&#x01F600;". The longest form has ten characters and fits text with its terminator.
  auto reference = [&](uint32_t value, int32_t digits) {
    char text[16];
    std::snprintf(text, sizeof text, digits == 4 ? "&#x%04X;" : "&#x%06X;", value);
    const std::u16string wide = Ascii(text);
    put(wide.data(), static_cast<int32_t>(wide.size()));
  };
  // A high surrogate waits here for its other half. Each branch that gets anything else flushes it
  // first as a reference of its own, which keeps the output in source order.
  bool held = false;
  char16_t high = 0;
  auto flushHeld = [&] {
    if (held) reference(high, 4);
    held = false;
  };
  for (int32_t i = 0; source && i < length; ++i) {
    const char16_t u = source[i];
    if ((flags & kXmlEscapeQuotes) && (u == u'"' || u == u'\'')) {
      flushHeld();
      put(u == u'"' ? u"&quot;" : u"&apos;", 6);
    } else if (u == u'&') {
      flushHeld();
      put(u"&amp;", 5);
    } else if (u == u'<' || u == u'>') {
      flushHeld();
      put(u == u'<' ? u"&lt;" : u"&gt;", 4);
    } else if (u >= 0xD800 && u <= 0xDBFF) {
      flushHeld();
      held = true;
      high = u;
    } else {
      if (held && u >= 0xDC00 && u <= 0xDFFF) {
        // For D83D DE00 this is 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
        reference((static_cast<uint32_t>(high) - 0xD800) * 0x400 + (u - 0xDC00) + 0x10000, 6);
        held = false;
        continue;
      }
      flushHeld();
      // Printable ASCII is copied as it is. Everything else becomes a reference, tabs and line
      // ends too: a line feed is written as "&#x000A;", so a reader of an attribute value does not
      // turn it into a blank.
      if (u >= 0x20 && u <= 0x7E) {
        put(&u, 1);
      } else {
        reference(u, 4);
      }
    }
  }
  if (held) put(&high, 1);
  // 0 reports a destination that was too small, although earlier pieces may already be in it. When
  // measuring, the capacity is not looked at.
  if (destination && remaining < 0) return 0;
  return total;
}

// Appends name="value" with a blank in front, so that attributes can follow each other directly;
// a"b is stored as a&quot;b. A null value gives an empty one. The name is copied unescaped.
int32_t CXmlText::AddAttribute(const char16_t* name, const char16_t* value) {
  std::u16string piece = u" ";
  if (name) piece += name;
  piece += u"=\"";
  if (value) {
    const int32_t length = static_cast<int32_t>(std::char_traits<char16_t>::length(value));
    const int32_t n = XmlEscape(value, length, nullptr, 0, kXmlEscapeQuotes);
    std::u16string escaped;
    try {
      escaped.resize(n);
    } catch (const std::bad_alloc&) {
      // The piece is still separate at this point, so text_ keeps its earlier attributes
      // unchanged.
      return kOutOfMemory;
    }
    XmlEscape(value, length, escaped.data(), n, kXmlEscapeQuotes);
    piece += escaped;
  }
  piece += u"\"";
  text_ += piece;
  return 0;
}

void CXmlText::SetText(const char16_t* text) {
  text_.clear();
  if (!text) return;
  const int32_t length = static_cast<int32_t>(std::char_traits<char16_t>::length(text));
  // Measured first and then written, with the same flags both times; different flags would make
  // the two lengths disagree.
  const int32_t n = XmlEscape(text, length, nullptr, 0, kXmlEscapeQuotes);
  text_.resize(n);
  XmlEscape(text, length, text_.data(), n, kXmlEscapeQuotes);
}

void CXmlText::SetText(const char* text) {
  if (!text) {
    text_.clear();
    return;
  }
  const std::u16string wide = ce::from_ansi(text);
  // Goes through the wide overload, so both kinds of input are escaped alike.
  SetText(wide.c_str());
}

// ---- namespace scopes -----------------------------------------------------------

CXmlNamespaceScope::~CXmlNamespaceScope() {
  // Releases the chain in a loop, since one nested destructor per level could exhaust the stack on
  // a deep document. A use count of 1 means that up is the last holder; at the first scope still
  // held elsewhere the loop stops, and dropping up merely lowers its count.
  XmlRef<CXmlNamespaceScope> up = std::move(parent_);
  while (up && up.UseCount() == 1) {
    XmlRef<CXmlNamespaceScope> next = std::move(up->parent_);
    up.Release();  // its parent is already taken: no recursion
    up = std::move(next);
  }
}

bool CXmlNamespaceScope::FindPrefix(const std::u16string& uri, std::u16string& prefix) const {
  // Searches from this scope outward, so the nearest declaration wins. When nothing is found,
  // prefix is left as it was.
  for (const CXmlNamespaceScope* s = this; s; s = s->parent_.get()) {
    auto it = s->declarations_.find(uri);
    if (it != s->declarations_.end()) {
      prefix = it->second;
      return true;
    }
  }
  return false;
}

bool CXmlNamespaceScope::FindUri(const std::u16string& prefix, std::u16string& uri) const {
  for (const CXmlNamespaceScope* s = this; s; s = s->parent_.get()) {
    // The declarations are keyed by uri, so looking up a prefix means walking all the entries of
    // each scope.
    for (const auto& [u, p] : s->declarations_) {
      if (p == prefix) {
        uri = u;
        return true;
      }
    }
  }
  return false;
}

void CXmlNamespaceScope::Declare(const std::u16string& uri, const std::u16string& prefix) {
  std::u16string found;
  // A pair already in force is not repeated. With "u" bound to "a" in the parent, declaring "a"
  // again adds nothing, while "b" is filed in this scope and found first from here on.
  if (FindPrefix(uri, found) && found == prefix) return;
  declarations_.emplace(uri, prefix);
}

bool CXmlNamespaceScope::WriteDeclarations(CXmlStream* stream) const {
  if (!stream) return false;
  // Writes this scope's own declarations and not those of its parents, which were declared further
  // out. The leading blank lets the text follow the element name directly; an empty prefix gives
  // the default form, xmlns="u".
  for (const auto& [uri, prefix] : declarations_) {
    stream->WriteString(u" xmlns");
    if (!prefix.empty()) {
      stream->WriteString(u":");
      stream->WriteString(prefix.c_str());
    }
    stream->WriteString(u"=\"");
    stream->WriteString(uri.c_str());
    stream->WriteString(u"\"");
  }
  return true;
}
