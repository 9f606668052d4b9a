// Kit message wrapper.
#include "ui/uimessage.h"

#include <cstring>

#include "ui/uiobject.h"

struct CUiMessage::Impl {
  bool ownsRecord = false;
  PegMessage* record = nullptr;
  bool ownsScratch = false;
  int32_t* scratch = nullptr;  // 24 zeroed bytes

  ~Impl() {
    if (ownsRecord) delete record;
    if (ownsScratch) delete[] scratch;
  }
};

namespace {

int32_t* NewScratch() { return new int32_t[6]{}; }

void SetWord(PegMessage* r, uint32_t value) {
  r->type = static_cast<WORD>(value & 0xFFFF);
  r->param = static_cast<SHORT>(static_cast<uint16_t>(value >> 16));
}

}  // namespace

CUiMessage::CUiMessage() : m_impl(new Impl{true, new PegMessage, true, NewScratch()}) {}

CUiMessage::CUiMessage(uint32_t typeWord) : CUiMessage() { SetWord(m_impl->record, typeWord); }

CUiMessage::CUiMessage(CUiWindow* target, uint32_t typeWord)
    : m_impl(new Impl{true, new PegMessage, false, nullptr}) {
  SetWord(m_impl->record, typeWord);
  m_impl->record->target = target ? target->GetKitObject() : nullptr;
}

CUiMessage::CUiMessage(PegMessage* record) : m_impl(new Impl{true, record, false, nullptr}) {}

CUiMessage::~CUiMessage() { delete m_impl; }

uint16_t CUiMessage::GetType() const { return m_impl && m_impl->record ? m_impl->record->type : 0; }

int32_t CUiMessage::GetParam() const {
  return m_impl && m_impl->record ? m_impl->record->param : 0;
}

void CUiMessage::SetParam(int16_t value) {
  if (m_impl && m_impl->record) m_impl->record->param = value;
}

void CUiMessage::SetTypeWord(uint32_t value) {
  if (m_impl && m_impl->record) SetWord(m_impl->record, value);
}

PegThing* CUiMessage::GetTarget() const {
  return m_impl && m_impl->record ? m_impl->record->target : nullptr;
}

void CUiMessage::SetTarget(CUiObject* wrapper) {
  if (m_impl && m_impl->record)
    m_impl->record->target = wrapper ? wrapper->GetKitObject() : nullptr;
}

void CUiMessage::SetSource(CUiObject* wrapper) {
  if (m_impl && m_impl->record)
    m_impl->record->source = wrapper ? wrapper->GetKitObject() : nullptr;
}

PegMessage* CUiMessage::GetKitMessage() const { return m_impl ? m_impl->record : nullptr; }

uint32_t CUiMessage::GetWord() const {
  return m_impl && m_impl->record ? static_cast<uint32_t>(m_impl->record->words[0]) : 0;
}

void* CUiMessage::GetData(int kind) {
  if (!m_impl || !m_impl->record) return nullptr;
  PegMessage* r = m_impl->record;
  switch (kind) {
    case kWord:
      return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(r->words[0])));
    case kRect:
      if (!m_impl->scratch) return nullptr;
      m_impl->scratch[0] = r->rect.left;
      m_impl->scratch[1] = r->rect.top;
      m_impl->scratch[2] = r->rect.right;
      m_impl->scratch[3] = r->rect.bottom;
      return m_impl->scratch;
    case kPoint:
      if (!m_impl->scratch) return nullptr;
      m_impl->scratch[0] = r->point.x;
      m_impl->scratch[1] = r->point.y;
      return m_impl->scratch;
    case kAddress:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return r->bytes;
    default: return nullptr;
  }
}

void CUiMessage::SetData(int kind, uintptr_t value) {
  if (!m_impl || !m_impl->record) return;
  PegMessage* r = m_impl->record;
  if (kind == kWord) {
    r->words[0] = static_cast<LONG>(static_cast<uint32_t>(value));
    return;
  }
  const void* src = reinterpret_cast<const void*>(value);
  if (!src) return;
  int32_t v[4] = {};
  switch (kind) {
    case kAddress: std::memcpy(&r->words[0], src, 4); break;
    case kRect:
      std::memcpy(v, src, 16);
      r->rect = PegRect{static_cast<SHORT>(v[0]), static_cast<SHORT>(v[1]),
                        static_cast<SHORT>(v[2]), static_cast<SHORT>(v[3])};
      break;
    case kPoint:
      std::memcpy(v, src, 8);
      r->point = PegPoint{static_cast<SHORT>(v[0]), static_cast<SHORT>(v[1])};
      break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      std::memcpy(r->bytes, src, 8);  // two 32-bit words, four 16-bit values or 8 bytes
      break;
    default: break;
  }
}

bool CUiMessage::IsKind4() const { return (GetType() & 0xF) == 4; }

bool CUiMessage::IsSignal() const {
  uint16_t t = GetType();
  return t >= 0x8000 && t != 48820;
}
