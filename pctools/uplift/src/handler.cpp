// Requests and answers of the device handler library.
#include "uplift/handler.h"

#include <ce/bytes.h>

#include <cstring>
#include <stdexcept>

namespace uplift {

namespace {

// Builds the little-endian byte requests for the handler library on the unit and turns its answers
// into checked structures. PutU32 and Words lay down 32-bit fields, and BuildSysUpdateRequest adds
// the path of an image. The methods of ovnCFWHandler pass a function name and a request to Call,
// which goes through m_rapi and returns the answer as a vector. The Read functions test the length
// of an answer before taking fields from it.
void PutU32(std::vector<BYTE>& out, uint32_t v) {
  BYTE b[4];
  ce::put_le32(b, v);
  out.insert(out.end(), b, b + 4);
}

std::vector<BYTE> Words(std::initializer_list<uint32_t> words) {
  std::vector<BYTE> out;
  for (uint32_t w : words) PutU32(out, w);
  return out;
}

}  // namespace

// The request holds the type at byte 0, the low half of the CRC at 4, its high half at 8, and from
// 12 the path, low byte of each character first. The limit counts a closing null, so a path of 10
// characters needs 22 bytes.
std::vector<BYTE> BuildSysUpdateRequest(uint32_t type, uint64_t crc,
                                        const std::u16string& devicePath) {
  if ((devicePath.size() + 1) * 2 > kSysUpdatePathBytes)
    throw std::length_error("Image path too long for the update request");
  std::vector<BYTE> out;
  out.reserve(kSysUpdateRequestSize);
  PutU32(out, type);
  PutU32(out, static_cast<uint32_t>(crc));
  PutU32(out, static_cast<uint32_t>(crc >> 32));
  for (char16_t ch : devicePath) {
    out.push_back(static_cast<BYTE>(ch));
    out.push_back(static_cast<BYTE>(ch >> 8));
  }
  // The zero fill brings the request to its fixed size and also ends the path.
  out.resize(kSysUpdateRequestSize, 0);
  return out;
}

NandGeometry ReadNandGeometry(const BYTE* answer, DWORD size) {
  if (!answer || size < 8) throw std::runtime_error("NAND geometry answer too short");
  NandGeometry g{ce::get_le32(answer), ce::get_le32(answer + 4)};
  // A zero is refused here because callers divide by the block size, as NandRead does.
  if (g.blocks == 0 || g.blockSize == 0) throw std::runtime_error("NAND geometry of zero");
  return g;
}

NandProgress ReadNandProgress(const BYTE* answer, DWORD size) {
  if (!answer || size < 12) throw std::runtime_error("NAND progress answer too short");
  return {ce::get_le32(answer), ce::get_le32(answer + 4), ce::get_le32(answer + 8)};
}

// The answer buffer belongs to this method once InvokeRemote returns: it is copied and then freed
// with delete[]. A null buffer gives an empty vector whatever size says.
std::vector<BYTE> ovnCFWHandler::Call(const char16_t* function, const std::vector<BYTE>& request) {
  DWORD size = 0;
  BYTE* out = nullptr;
  m_rapi->InvokeRemote(function, static_cast<DWORD>(request.size()),
                       request.empty() ? nullptr : request.data(), &size, &out);
  std::vector<BYTE> answer(out, out ? out + size : out);
  delete[] out;
  return answer;
}

void ovnCFWHandler::SysUpdate(uint32_t type, uint64_t crc, const std::u16string& devicePath) {
  Call(u"ovnFWSysUpdate", BuildSysUpdateRequest(type, crc, devicePath));
}

NandGeometry ovnCFWHandler::NandUmount() {
  const std::vector<BYTE> a = Call(u"ovnFWSysNandUmount", {});
  return ReadNandGeometry(a.data(), static_cast<DWORD>(a.size()));
}

std::vector<BYTE> ovnCFWHandler::NandRead(uint32_t first, uint32_t count, uint32_t blockSize) {
  if (blockSize == 0) throw std::runtime_error("NAND block size of zero");
  std::vector<BYTE> request = Words({first, count});
  request.push_back(0);
  std::vector<BYTE> a = Call(u"ovnFWSysNandRead", request);
  // Fewer blocks than asked for are accepted, but no part blocks. With a block size of 512 and a
  // count of 4, 1024 bytes pass, while 1000 or 2560 throw.
  if (a.size() % blockSize != 0 || a.size() / blockSize > count)
    throw std::runtime_error("NAND read answer not of whole blocks");
  return a;
}

NandProgress ovnCFWHandler::NandScan(bool poll) {
  const std::vector<BYTE> a = Call(u"ovnFWSysNandScan", Words({poll ? 1u : 0u}));
  return ReadNandProgress(a.data(), static_cast<DWORD>(a.size()));
}

NandProgress ovnCFWHandler::NandFormat(bool poll) {
  const std::vector<BYTE> a = Call(u"ovnFWSysNandFormat", Words({poll ? 1u : 0u}));
  return ReadNandProgress(a.data(), static_cast<DWORD>(a.size()));
}

void ovnCFWHandler::NandWrite(uint32_t first, uint32_t count, const BYTE* blocks,
                              uint32_t blockSize) {
  std::vector<BYTE> request = Words({first, count});
  // The caller must supply count * blockSize readable bytes. The count is widened first so that
  // the product is formed in size_t.
  request.insert(request.end(), blocks, blocks + static_cast<size_t>(count) * blockSize);
  Call(u"ovnFWSysNandWrite", request);
}

void ovnCFWHandler::NandMount() { Call(u"ovnFWSysNandMount", {}); }
void ovnCFWHandler::Reboot() { Call(u"ovnFWSysReboot", {}); }

}  // namespace uplift
