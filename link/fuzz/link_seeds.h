// Seed writers shared by the link's fuzz targets: raw link messages as a
// stream carries them (17-byte head, then the data).
#pragma once

#include <ce/bytes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace linkseeds {

using Bytes = std::vector<uint8_t>;

// Head: magic, total size (head + data), status, format, sender.
inline Bytes RawMessage(const std::string& data, uint32_t status = 109, uint32_t format = 1,
                        uint8_t sender = 0) {
  Bytes r(17);
  ce::put_le32(r.data(), 0x40404040u);
  ce::put_le32(r.data() + 4, static_cast<uint32_t>(17 + data.size()));
  ce::put_le32(r.data() + 8, status);
  ce::put_le32(r.data() + 12, format);
  r[16] = sender;
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace linkseeds
