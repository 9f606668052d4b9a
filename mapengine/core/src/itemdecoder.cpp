// Record type 11 item reader; see kx/core/itemdecoder.h.
#include "kx/core/itemdecoder.h"

#include <atomic>

#include "ce/bytes.h"

namespace {
// Atomic, so a reader can be swapped while items are being read.
std::atomic<kxExtendedItemFn> g_extended{nullptr};

void resetItems(kxCRecordDecoder* d) {
  auto* i = static_cast<kxCItemDecoder*>(d);
  i->item = kxItemState_t{};
  i->readPos = d->payloadOffset;
}
}  // namespace

// Returns the previous reader so that the caller can put it back.
kxExtendedItemFn kxInstallExtendedItemReader(kxExtendedItemFn read) {
  return g_extended.exchange(read);
}

bool kxNextItem(const uint8_t* data, uint32_t size, uint32_t* pos, kxItemState_t* item) {
  *item = kxItemState_t{};
  // The position is compared with size first, because size - *pos would wrap if it lay beyond the
  // end.
  if (!data || *pos > size || size - *pos < 2) return false;
  const uint8_t prefix = data[*pos];
  const uint8_t code = data[*pos + 1];
  *pos += 2;
  item->prefix = prefix;
  item->code = code;
  const uint32_t left = size - *pos;
  // Prefixes 249 to 254 go to the installed reader; 255 is handled as an ordinary item.
  if (prefix > 248 && prefix != 255) {
    kxExtendedItemFn read = g_extended.load();
    const uint32_t used = read ? read(prefix, code, data + *pos, left) : 0;
    // An item the reader cannot take (or claims more than is left) ends the
    // record's items.
    *pos = used > 0 && used <= left ? *pos + used : size;
    return true;
  }
  // No room for a value: at most one byte remains, so the next call returns false.
  if (left < 2) {
    item->value = -1;
  } else if (left < 4) {
    // Prefix 1 with bytes 34 12 (hex) gives 0x01001234.
    item->value = static_cast<int32_t>(ce::get_le16(data + *pos) | uint32_t{prefix} << 24);
    *pos += 2;
  } else {
    // Prefix 2 with bytes 34 12 56 gives 0x02561234; the fourth byte is skipped unread.
    item->value = static_cast<int32_t>(ce::get_le16(data + *pos) | uint32_t{data[*pos + 2]} << 16 |
                                       uint32_t{prefix} << 24);
    *pos += 4;
  }
  return true;
}

kxCRecordDecoder* kxCItemDecoder::Make() {
  kxCRecordDecoder* d = kxCRecordDecoder::Allocate(sizeof(kxCItemDecoder));
  if (!d) return nullptr;
  if (!kxCRecordDecoder::Init(d, 4)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->recordType = 11;
  auto* i = static_cast<kxCItemDecoder*>(d);
  i->item = kxItemState_t{};
  i->readPos = 0;
  // Resetting a decoder through this chain sends reading back to the start of the payload.
  kxCRecordDecoder::Push(d, kxChainReset, reinterpret_cast<void*>(&resetItems));
  return d;
}

bool kxCItemDecoder::NextItem(kxCItemDecoder* d) {
  if (!d || !d->record || d->state == kxDecodeNone) {
    if (d) d->item = kxItemState_t{};
    return false;
  }
  // Make leaves readPos at 0, so without this the bytes ahead of the payload would be read as
  // items.
  if (d->readPos < d->payloadOffset) d->readPos = d->payloadOffset;
  uint32_t pos = d->readPos;
  const bool more = kxNextItem(d->record, d->length, &pos, &d->item);
  d->readPos = static_cast<uint16_t>(pos);
  return more;
}

void kxRegisterType11Decoder() { kxRegisterDecoderType(11, &kxCItemDecoder::Make); }
