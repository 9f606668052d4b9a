// Colour schemes and the setting that selects one.
#include "ui/colorscheme.h"

#include "ce/bytes.h"
#include "ovndatablob.h"
#include "ovnmanager.h"
#include "peg/pegthing.h"

// Atomic because OnSetting can write it on the settings component's thread while GetEntry reads it
// on the UI thread. The table needs no lock for this, as OnSetting leaves it alone.
std::atomic<uint32_t> CColorScheme::s_active{0};

namespace {

CColorScheme* g_scheme = nullptr;
// The active scheme the one table was last filled for (the active scheme
// is a 16-bit value, never kNoScheme).
constexpr uint32_t kNoScheme = 0xFFFFFFFFu;
uint32_t g_filledFor = kNoScheme;

// Colour per entry for schemes 1, 2, 3 and the default; -1: kept.
constexpr int32_t kColours[kColorSchemeEntries][4] = {{0x5A7A, 0x5B09, 0x66C9, 0x52B8},
                                                      {0x6349, 0x65E1, 0x5D44, 0x7FE0},
                                                      {0x6349, 0x65E1, 0x5D44, 0x7FE0},
                                                      {0x0000, 0x0000, 0x0000, 0x0000},
                                                      {0x6B5A, 0x6B5A, 0x6B5A, 0x6B5A},
                                                      {0x3DEF, 0x3DEF, 0x3DEF, 0x3DEF},
                                                      {-1, -1, -1, 0x675D},
                                                      {-1, -1, -1, 0x675D},
                                                      {0x28F2, 0x21A2, 0x3984, 0x10F6},
                                                      {0x1009, 0x08C0, 0x18A0, 0x086C},
                                                      {0x799A, 0x5F5E, 0x638F, 0x739D},
                                                      {0x2008, 0x0100, 0x2080, 0x0000},
                                                      {0x3974, 0x3225, 0x3DA7, 0x7FFF},
                                                      {0x7FFF, 0x7FFF, 0x7FFF, 0x0000},
                                                      {0x6349, 0x65E1, 0x5D44, 0x7FE0},
                                                      {0x1468, 0x00E4, 0x1CA2, 0x1C8C},
                                                      {0x52BA, 0x5AB0, 0x568F, 0x46B9},
                                                      {0x7623, 0x72E3, 0x575B, 0x674A},
                                                      {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}};

}  // namespace

PegBrush UiBrush::ToKit() const {
  PegBrush b;
  b.line = line;
  b.fill = fill;
  b.filled = (style & 1) != 0;
  b.width = static_cast<WORD>(width);
  // The pattern is handed on just when bit 1 is set. Fill uses styles 1 and 4, so the brushes of
  // the table go out without one.
  b.pattern = (style & 2) ? pattern : nullptr;
  return b;
}

CColorScheme* CColorScheme::Instance() {
  if (!g_scheme) g_scheme = new CColorScheme;
  return g_scheme;
}

void CColorScheme::Release() {
  delete g_scheme;
  g_scheme = nullptr;
}

CColorScheme::CColorScheme() {
  // The mark outlives the object. Left at the old scheme after a Release, it would make GetEntry
  // hand out the new object's table unfilled.
  g_filledFor = kNoScheme;
  Follow(ovnCManager::GetComponent(kColorSchemeSetting));
}

void CColorScheme::Follow(ovnBCComponent* publisher) {
  // Null is accepted, so the setting's owner may be absent at construction and be followed later.
  // The first publisher stays for the life of the object.
  if (!publisher || m_publisher) return;
  m_publisher = publisher;
  SubscribeTo(publisher, kColorSchemeSetting, OVN_DEFAULT_PRIORITY);
}

CColorScheme::~CColorScheme() { UnsubscribeFromAll(); }

void CColorScheme::Fill(uint32_t n) {
  // Schemes 1 to 3 use columns 0 to 2, any other number the last: scheme 7 gives entry 8 the
  // colour 0x10F6.
  const int col = n >= 1 && n <= 3 ? static_cast<int>(n) - 1 : 3;
  for (int i = 0; i < kColorSchemeEntries; ++i) {
    const int32_t c = kColours[i][col];
    // Entries 6 and 7 keep what the previous scheme left: 0x675D after the default, but an empty
    // brush if a new object starts with scheme 2.
    if (c < 0) continue;
    UiBrush& b = m_table[i];
    b.line = static_cast<uint16_t>(c);
    b.fill = static_cast<uint16_t>(i == 5 ? 0x4E73 : c);
    b.width = 1;
    // Style 4 has neither fill bit set, so entry 18 is drawn unfilled except in scheme 2.
    b.style = i == 18 && n != 2 ? 4 : 1;
  }
  m_current = col == 3 ? 0 : n;
}

const UiBrush* CColorScheme::GetEntry(int index) {
  if (index < 0 || index >= kColorSchemeEntries) return nullptr;
  // Read once, so the comparison, the fill and the mark agree even if the setting changes
  // meanwhile. The next call then picks up that change.
  const uint32_t active = s_active.load();
  // The table changes only with the active scheme: filled again only then.
  if (active != g_filledFor) {
    Fill(active);
    g_filledFor = active;
  }
  // Points into the table: a later look-up may rewrite the brush in place, and Release ends it.
  return &m_table[index];
}

ovnConsumerCallback_t CColorScheme::GetConsumerCallback(ovnDataID_t id) {
  // Tests bits, not equality, so 0x0F000001 passes too. OnSetting therefore checks the exact id.
  return (id & 0x0D000000u) == 0x0D000000u ? &CColorScheme::OnSetting : nullptr;
}

void CColorScheme::OnSetting(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  if (!data || id != kColorSchemeSetting) return;
  auto* blob = dynamic_cast<ovnCData<ovnDataBlob>*>(data);
  if (!blob) return;
  ovnDataBlob value;
  if (blob->Load(value) != 0) return;
  if (value.m_nSize != OVN_SS_BLOB_SIZE_WORD || value.m_nLength != 2 || !value.m_pValue) return;
  // The value holds two bytes: read 16 bits, not a word past its end.
  s_active = ce::get_le16(value.m_pValue);
  PegMessageQueue* q = PegThing::MessageQueue();
  if (!q) return;
  PegMessage m(kPegMsgSchemeChanged);
  // Without a focused object the message is still posted, with the target it was constructed with.
  if (PegPresentationManager* pm = PegThing::Presentation())
    if (PegThing* focus = pm->CurrentThing()) m.target = focus->Parent();
  m.words[0] = static_cast<LONG>(kColorSchemeSetting);
  q->Post(m);
}
