// Layer side-file writers for tests (see block_writers.h).
#include "dbwriter/block_writers.h"

#include <algorithm>

namespace dbw {

PackCode::PackCode(std::vector<std::pair<int32_t, int>> lengths, std::vector<std::string> phrases)
    : sorted_(std::move(lengths)), phrases_(std::move(phrases)) {
  std::sort(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  int minLen = sorted_.front().second;
  maxLen_ = sorted_.back().second;
  b_ = std::min(minLen, 9);
  n_ = maxLen_ - b_ + 1;
  uint32_t code = 0;
  int len = sorted_.front().second;
  for (const auto& [symbol, l] : sorted_) {
    code <<= (l - len);
    len = l;
    codes_[symbol] = {code, l};
    ++code;
  }
}

Bytes PackCode::TableFile() const {
  const int32_t S = 257 + static_cast<int32_t>(phrases_.size());
  // Class limits and offsets.
  std::vector<uint32_t> limits(static_cast<size_t>(n_));
  std::vector<int16_t> offsets(static_cast<size_t>(n_));
  std::vector<int> count(static_cast<size_t>(maxLen_ + 1), 0);
  for (const auto& sl : sorted_) ++count[sl.second];
  uint64_t code = 0;
  int rank = 0;
  for (int L = 1; L <= maxLen_; ++L) {
    if (L >= b_) {
      limits[L - b_] =
          L == 32 ? static_cast<uint32_t>(code) : static_cast<uint32_t>(code << (32 - L));
      offsets[L - b_] = static_cast<int16_t>(rank);
    }
    rank += count[L];
    code = (code + count[L]) << 1;
  }
  // First-level table.
  uint8_t first[256];
  std::vector<uint8_t> shortLengths;
  for (uint32_t p = 0; p < 256; ++p) {
    uint32_t W = p << 24;
    int k = 0;
    while (k < n_ && W >= limits[k]) ++k;
    int f = k - 1;
    int L = f + b_;
    if (L > 8) {
      first[p] = 255;
      continue;
    }
    size_t idx = static_cast<size_t>(offsets[f]) + ((W - limits[f]) >> (32 - L));
    if (idx < sorted_.size() && sorted_[idx].first < 256 && idx < 254) {
      first[p] = static_cast<uint8_t>(idx);
      if (shortLengths.size() <= idx) shortLengths.resize(idx + 1, 0);
      shortLengths[idx] = static_cast<uint8_t>(L);
    } else {
      first[p] = 254;
    }
  }
  std::string text;
  std::vector<int16_t> starts;
  for (const std::string& ph : phrases_) {
    starts.push_back(static_cast<int16_t>(text.size()));
    text += ph;
  }
  starts.push_back(static_cast<int16_t>(text.size()));
  Bytes out;
  ce::append_le32(out, 0);
  ce::append_le32(out, static_cast<uint32_t>(S));
  ce::append_le32(out, static_cast<uint32_t>(shortLengths.size()));
  ce::append_le32(out, 0);  // K: long searches for value 254 start at class 0
  ce::append_le32(out, static_cast<uint32_t>(text.size()));
  ce::append_le32(out, static_cast<uint32_t>(b_));
  ce::append_le32(out, static_cast<uint32_t>(n_));
  out.insert(out.end(), first, first + 256);
  out.insert(out.end(), shortLengths.begin(), shortLengths.end());
  for (uint32_t l : limits) ce::append_le32(out, l);
  for (int16_t o : offsets) ce::append_le16(out, static_cast<uint16_t>(o));
  std::vector<int16_t> symbols(static_cast<size_t>(S), 0);
  for (size_t i = 0; i < sorted_.size() && i < symbols.size(); ++i) {
    symbols[i] = static_cast<int16_t>(sorted_[i].first);
  }
  for (int16_t s : symbols) ce::append_le16(out, static_cast<uint16_t>(s));
  for (int16_t s : starts) ce::append_le16(out, static_cast<uint16_t>(s));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

Bytes PackCode::Pack(const std::vector<int32_t>& tokens, bool appendEnd) const {
  std::vector<int32_t> all = tokens;
  if (appendEnd && (all.empty() || all.back() != 256)) all.push_back(256);
  Bytes out;
  uint64_t acc = 0;
  int bits = 0;
  for (int32_t t : all) {
    auto it = codes_.find(t);
    if (it == codes_.end()) continue;
    acc = (acc << it->second.second) | it->second.first;
    bits += it->second.second;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  return out;
}

Bytes PagedIndexFile(const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& records,
                     bool records16) {
  size_t value = records16 ? 12 : 8;
  Bytes out;
  for (const auto& [key, bytes] : records) {
    ce::append_le32(out, static_cast<uint32_t>(key));
    Bytes v(value, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), value), v.begin());
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

Bytes BlockKeyIndexRegion(const std::vector<KeyIndexEntry>& entries, int64_t declaredValues) {
  Bytes out;
  ce::append_le32(out, static_cast<uint32_t>(entries.size()));
  std::vector<uint16_t> values;
  for (const KeyIndexEntry& e : entries) {
    ce::append_le32(out, static_cast<uint32_t>(e.key1));
    ce::append_le32(out, static_cast<uint32_t>(e.key2));
    ce::append_le16(out, static_cast<uint16_t>(values.size()));
    ce::append_le16(out, static_cast<uint16_t>(e.values.size()));
    values.insert(values.end(), e.values.begin(), e.values.end());
  }
  ce::append_le32(out,
                  static_cast<uint32_t>(declaredValues >= 0 ? declaredValues
                                                            : static_cast<int64_t>(values.size())));
  for (uint16_t v : values) ce::append_le16(out, v);
  return out;
}

}  // namespace dbw
