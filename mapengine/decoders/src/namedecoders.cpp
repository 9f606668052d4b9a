// Decoders of record types 11 and 16 (see namedecoders.h).
#include "kx/decoders/namedecoders.h"

#include <atomic>

#include "ce/bytes.h"
#include "kx/heap.h"

namespace {

// Decodes two name-carrying point records: type 11, a run of coded items, and type 16, whose name
// text may be held by the decoder itself. Both start from the shared Init, which pushes the point
// queries and the item step; type 16 then pushes its own decode step and its release. The decode
// step publishes the first codes and the name id, and for type 11 NextItem afterwards walks the
// items from the first one. The only state shared between decoders is this pointer to the extended
// item reader, kept atomic so that it can be swapped while others load it.
std::atomic<kxExtendedItemFn> g_extended{nullptr};

void* Fn(auto f) { return reinterpret_cast<void*>(f); }

// The step pushed last. The Is tests compare it with their own function, because a record type
// number alone does not prove which struct is behind the pointer.
void* TopDecode(const kxCRecordDecoder* d) {
  const kxDecoderChain& c = d->chains[kxChainDecode];
  return c.entries && c.count > 0 ? c.entries[c.count - 1] : nullptr;
}

// ---- type 11 ----

void ItemStep(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCNameRecordDecoder*>(base);
  kxCPointDecoder::DecodePoint(d);
  // A local position is used, so payloadOffset still marks the first item and NextItem returns
  // that item again.
  uint32_t pos = d->payloadOffset;
  kxItemState_t first;
  kxNextItem(d->record, d->length, &pos, &first);
  d->firstByte = first.code;
  d->nameId = first.value;
}

void ItemReset(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCItemDecoder*>(base);
  d->item = kxItemState_t{};
  // NextItem raises 0 to the body start, so reading begins afresh with the next record.
  d->readPos = 0;
  d->firstByte = 255;
  d->nameId = -1;
}

// ---- type 16 ----

void* TextAlloc(uint32_t n) { return kxMemAlloc(n, 0); }
void TextFree(void* p) { kxMemFree(p); }
// PoiFree releases the text with kxMemFree, so the text must come from this matching pair.
const kxNameTextAllocator kEngineText{&TextAlloc, &TextFree};

// Reset and destroy: a record that fails to locate keeps no values of the
// one before.
void PoiFree(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCPoiRecordDecoder*>(base);
  if (d->inlineName) kxMemFree(d->inlineName);
  // Cleared so that a reset followed by destroy does not free the text twice.
  d->inlineName = nullptr;
  d->firstByte = d->secondByte = 255;
  d->nameId = -1;
}

void PoiStep(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCPoiRecordDecoder*>(base);
  kxCPointDecoder::DecodePoint(d);
  // The step works on a copy of the fields, including the text pointer the decoder owns now;
  // whatever it leaves there is copied back below.
  kxInlineName_t f{d->firstByte, d->secondByte, d->nameId, d->inlineName};
  uint32_t pos = d->payloadOffset;
  kxInlineNameStep(&f, kEngineText, d->record, d->length, pos);
  d->firstByte = f.first;
  d->secondByte = f.second;
  d->nameId = f.nameId;
  d->inlineName = f.text;
  d->payloadOffset = static_cast<uint16_t>(pos);
}

}  // namespace

const kxNameTextAllocator& kxEngineNameText() { return kEngineText; }

kxExtendedItemFn kxInstallExtendedItemReader(kxExtendedItemFn read) {
  // Returns the reader that was installed before, so a caller can restore it.
  return g_extended.exchange(read);
}

bool kxNextItem(const uint8_t* data, uint32_t size, uint32_t* pos, kxItemState_t* item) {
  *item = kxItemState_t{};
  // The position is compared with the size first, since the subtraction would wrap if it lay
  // beyond the end.
  if (!data || *pos > size || size - *pos < 2) return false;
  const uint8_t prefix = data[*pos];
  const uint8_t code = data[*pos + 1];
  *pos += 2;
  item->prefix = prefix;
  item->code = code;
  const uint32_t left = size - *pos;
  if (prefix > 248 && prefix != 255) {
    // Loaded once, so a swap between the null test and the call cannot matter.
    kxExtendedItemFn read = g_extended.load();
    const uint32_t used = read ? read(prefix, code, data + *pos, left) : 0;
    // An item the reader cannot take (or claims more than is left) ends the
    // record's items.
    *pos = used > 0 && used <= left ? *pos + used : size;
    return true;
  }
  if (left < 2) {
    // A single leftover byte is not consumed; the next call finds fewer than two bytes and returns
    // false.
    item->value = -1;
  } else if (left < 4) {
    item->value = static_cast<int32_t>(ce::get_le16(data + *pos) | uint32_t{prefix} << 24);
    *pos += 2;
  } else {
    // The bytes 02 07 34 12 05 00 give prefix 2, code 7 and value 0x02051234. The last byte is
    // skipped unread.
    item->value = static_cast<int32_t>(ce::get_le16(data + *pos) | uint32_t{data[*pos + 2]} << 16 |
                                       uint32_t{prefix} << 24);
    *pos += 4;
  }
  return true;
}

bool kxCNameRecordDecoder::Init(kxCRecordDecoder* base, uint16_t depth) {
  if (!kxCRecordDecoder::Init(base, depth)) return false;
  auto* d = static_cast<kxCNameRecordDecoder*>(base);
  d->extendedHeader = 0;
  // Type 16 replaces this number after Init returns.
  d->recordType = 11;
  d->firstByte = 255;
  d->nameId = -1;
  kxCRecordDecoder::Push(d, kxChainArea, Fn(&kxCPointDecoder::HitsBox));
  kxCRecordDecoder::Push(d, kxChainDistance, Fn(&kxCPointDecoder::DistanceSq));
  return kxCRecordDecoder::Push(d, kxChainDecode, Fn(&ItemStep));
}

int32_t kxCNameRecordDecoder::NameIdOf(const kxCRecordDecoder* d) {
  // Both structs derive from kxCNameRecordDecoder, so the cast is valid once either test passes.
  if (!d || (!kxCItemDecoder::Is(d) && !kxCPoiRecordDecoder::Is(d))) return -1;
  return static_cast<const kxCNameRecordDecoder*>(d)->nameId;
}

kxCRecordDecoder* kxCItemDecoder::Make() {
  auto* d = static_cast<kxCItemDecoder*>(kxCRecordDecoder::Allocate(sizeof(kxCItemDecoder)));
  if (!d) return nullptr;
  if (!kxCNameRecordDecoder::Init(d, 3)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->item = kxItemState_t{};
  d->readPos = 0;
  kxCRecordDecoder::Push(d, kxChainReset, Fn(&ItemReset));
  return d;
}

bool kxCItemDecoder::Is(const kxCRecordDecoder* d) {
  return d && d->recordType == 11 && TopDecode(d) == Fn(&ItemStep);
}

bool kxCItemDecoder::NextItem(kxCItemDecoder* d) {
  if (!d || !d->record || d->state == kxDecodeNone) {
    if (d) d->item = kxItemState_t{};
    return false;
  }
  // Keeps the first read after a reset from starting in the record header.
  if (d->readPos < d->payloadOffset) d->readPos = d->payloadOffset;
  uint32_t pos = d->readPos;
  const bool more = kxNextItem(d->record, d->length, &pos, &d->item);
  d->readPos = static_cast<uint16_t>(pos);
  return more;
}

kxCRecordDecoder* kxCPoiRecordDecoder::Create() {
  auto* d =
      static_cast<kxCPoiRecordDecoder*>(kxCRecordDecoder::Allocate(sizeof(kxCPoiRecordDecoder)));
  if (!d) return nullptr;
  if (!kxCNameRecordDecoder::Init(d, 4)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->recordType = 16;
  d->firstByte = d->secondByte = 255;
  d->inlineName = nullptr;
  kxCRecordDecoder::Push(d, kxChainReset, Fn(&PoiFree));
  kxCRecordDecoder::Push(d, kxChainDestroy, Fn(&PoiFree));
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&PoiStep));
  return d;
}

bool kxCPoiRecordDecoder::Is(const kxCRecordDecoder* d) {
  return d && d->recordType == 16 && TopDecode(d) == Fn(&PoiStep);
}

const char* kxCPoiRecordDecoder::InlineNameOf(const kxCRecordDecoder* d) {
  // The text belongs to the decoder and lasts only until its next reset or destroy.
  return Is(d) ? static_cast<const kxCPoiRecordDecoder*>(d)->inlineName : nullptr;
}

void kxRegisterType11Decoder() { kxRegisterDecoderType(11, &kxCItemDecoder::Make); }
void kxRegisterType16Decoder() { kxRegisterDecoderType(16, &kxCPoiRecordDecoder::Create); }
