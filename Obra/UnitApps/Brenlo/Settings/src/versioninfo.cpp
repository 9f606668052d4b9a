/*
 * Collects the program's and the receiver's version texts into one fixed-layout record and hands
 * it to the shell. SendVersionToShell has MakeVersionRecord fill the record from the running
 * module's version resource and from the receiver data the provider holds at that moment. The
 * record's texts pass through PutText, which bounds them to their fields. Nothing is kept between
 * calls, so a later send picks up newer receiver data.
 */
#include "settings/versioninfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "ce/locale.h"
#include "ce/process.h"
#include "ce/version.h"
#include "ovnbccomponent.h"
#include "ovnmanager.h"

namespace {

constexpr size_t kTextUnits = 16;  // 15 characters and the terminator

// Longer text is cut to 15 units, so the terminator lands at byte 30 at the latest. Bytes behind
// it are not cleared; the caller provides a zeroed record.
void PutText(uint8_t* at, const std::u16string& text) {
  const size_t n = std::min(text.size(), kTextUnits - 1);
  for (size_t i = 0; i < n; ++i) ce::put_le16(at + 2 * i, static_cast<uint16_t>(text[i]));
  ce::put_le16(at + 2 * n, 0);
}

std::u16string Widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

// The provider's receiver information as it holds it now: a consumer
// subscribed only for this read would be handed nothing in time.
ovnReceiverInfo_t CurrentReceiverInfo() {
  ovnReceiverInfo_t info;
  ovnBCComponent* owner = ovnCManager::GetComponent(LDP_RECEIVER_INFO_DATA_ID);
  if (owner == nullptr) return info;
  if (auto* data =
          dynamic_cast<ovnCData<ovnReceiverInfo_t>*>(owner->GetDataPtr(LDP_RECEIVER_INFO_DATA_ID)))
    data->Load(info);
  return info;
}

}  // namespace

// Gives "N/A" when the module has no version block or it can't be loaded.
std::u16string ReadVersionString(const WCHAR* path, const WCHAR* key) {
  std::u16string result = u"N/A";
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return result;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return result;
  void* value = nullptr;
  UINT length = 0;
  char name[256];
  const std::string k = [&] {
    std::string s;
    for (const WCHAR* c = key; *c; ++c) s += static_cast<char>(*c);
    return s;
  }();
  if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) &&
      value != nullptr && length == 4) {
    // Bytes 09 04 B0 04 read as language 0x0409 and page 0x04B0, which makes the table name
    // 040904B0. A list of several translations is longer than 4 bytes and takes the other branch.
    const auto* b = static_cast<const uint8_t*>(value);
    const uint16_t language = ce::get_le16(b), page = ce::get_le16(b + 2);
    std::snprintf(name, sizeof name, "\\StringFileInfo\\%02X%02X%02X%02X\\%s", language >> 8,
                  language & 0xFF, page >> 8, page & 0xFF, k.c_str());
  } else {
    std::snprintf(name, sizeof name, "\\StringFileInfo\\%04X04B0\\%s",
                  static_cast<unsigned>(GetUserDefaultLangID()), k.c_str());
  }
  // Bounded by the block: a text without its zero stops at the block's end.
  ce::version_text(block.data(), block.size(), Widen(name).c_str(), result);
  return result;
}

// "2.31_b4" gives "2.31". A part longer than 15 characters gives an empty text, not a cut one.
std::u16string ReceiverVersionText(const ovnReceiverInfo_t& info) {
  size_t n = 0;
  while (n < OVN_RECEIVER_TEXT_SIZE && info.m_szText[n] != 0 && info.m_szText[n] != '_' &&
         info.m_szText[n] != '-')
    ++n;
  if (n > kTextUnits - 1) return {};
  std::u16string out;
  // Receiver texts may carry bytes above 127; they widen as they are.
  for (size_t i = 0; i < n; ++i)
    out += static_cast<char16_t>(static_cast<unsigned char>(info.m_szText[i]));
  return out;
}

// Text fields start at bytes 8, 40 and 72, 32 bytes apart: exactly 16 units each.
BrenloShell::SHVersion MakeVersionRecord(DWORD processId) {
  BrenloShell::SHVersion record{};
  ce::put_le32(record.bytes, processId);
  PutText(record.bytes + 72, ReceiverVersionText(CurrentReceiverInfo()));
  WCHAR path[260] = {};
  GetModuleFileNameW(nullptr, path, 259);
  PutText(record.bytes + 8, ReadVersionString(path, u"ProductVersion"));
  PutText(record.bytes + 40, ReadVersionString(path, u"Date"));
  return record;
}

int32_t SendVersionToShell(DWORD processId) {
  return BrenloShell::ovnSHVersion(MakeVersionRecord(processId));
}
