// Alert distances in the user's units, and the arrow-key links and styled
// lookup the profile pages share.
#include <array>
#include <cmath>

#include "ce/wstr.h"
#include "navcommon/distanceunits.h"
#include "peg/pegthing.h"
#include "settings/profilescreens.h"
#include "ui/dropdown.h"

namespace {

// The program's list font (a font-table id), which the pages' choice
// records name too.
constexpr WORD kListFont = 33;

// Per units type: the system (0 metric, 1 statute, 2 nautical) and seven
// entries of value and unit code of that system.
struct Table {
  uint16_t system;
  float values[AlertDistanceList::kCount];
  uint16_t units[AlertDistanceList::kCount];
};
constexpr Table kTables[5] = {
    {0, {0, 30, 75, 150, 300, 1, 2}, {0, 0, 0, 0, 0, 1, 1}},        // m, km
    {1, {0, 100, 250, 500, 0.2f, 0.5f, 1}, {0, 0, 0, 0, 2, 2, 2}},  // Ft, mi
    {1, {0, 30, 75, 150, 0.2f, 0.5f, 1}, {1, 1, 1, 1, 2, 2, 2}},    // yd, mi
    {2, {0, 30, 75, 150, 0.2f, 0.5f, 1}, {2, 2, 2, 2, 3, 3, 3}},    // m, nm
    {2, {0, 100, 250, 500, 0.2f, 0.5f, 1}, {0, 0, 0, 0, 3, 3, 3}},  // Ft, nm
};

// The number of an entry as the unit label choice writes it ("%g"),
// formatted once: the pages refill their distance rows at every open.
const std::u16string& NumberText(int type, int entry) {
  static std::array<std::array<std::u16string, AlertDistanceList::kCount>, 5> texts;
  std::u16string& text = texts[static_cast<size_t>(type)][static_cast<size_t>(entry)];
  if (text.empty()) {
    WCHAR buffer[32];
    ce_swprintf(buffer, 32, u"%g", static_cast<double>(kTables[type].values[entry]));
    text = buffer;
  }
  return text;
}

}  // namespace

bool AlertDistanceList::SetUnits(int32_t unitsType) {
  m_ready = false;
  m_type = -1;
  m_system.reset();
  if (unitsType < 0 || unitsType > 4) return false;
  const Table& t = kTables[unitsType];
  m_system = GetDistanceUnitRegistry().Find(t.system);
  if (!m_system) return false;
  for (int i = 0; i < kCount; ++i)
    if (!m_system->ToMetres(t.values[i], t.units[i], &m_metres[i])) return false;
  m_type = unitsType;
  m_ready = true;
  return true;
}

std::vector<std::u16string> AlertDistanceList::GetTexts() const {
  std::vector<std::u16string> texts;
  if (!m_ready || !m_system) return texts;
  const Table& t = kTables[m_type];
  for (int i = 0; i < kCount; ++i) {
    // As DistanceUnitRegistry::LabelChoice ("%g %s"), the number kept.
    DistanceUnit unit;
    if (!m_system->GetUnitLabel(t.units[i], &unit)) return {};
    std::u16string text = NumberText(m_type, i) + u" " + unit.label;
    if (text.size() > kTextUnits - 1) text.resize(kTextUnits - 1);
    texts.push_back(std::move(text));
  }
  return texts;
}

float AlertDistanceList::ValueAt(int index) const {
  return index >= 0 && index < Count() ? m_metres[static_cast<size_t>(index)] : 0.0f;
}

int AlertDistanceList::NearestIndex(float metres) const {
  int best = 0;
  for (int i = 1; i < Count(); ++i)
    if (std::fabs(m_metres[static_cast<size_t>(i)] - metres) <
        std::fabs(m_metres[static_cast<size_t>(best)] - metres))
      best = i;
  return best;
}

PegThing* GetControlStyled(PegThing* control, uint16_t id, bool recursive) {
  PegThing* found = control != nullptr ? control->Find(id, recursive) : nullptr;
  auto style = [](PegThing* t) {
    // Only the kit prompt gives itself the prompt type: the cast is asked
    // only of the others (a row's entries are mostly plain prompts).
    PegPrompt* text = t != nullptr && t->Type() == kPegTypePrompt ? static_cast<PegPrompt*>(t)
                                                                  : dynamic_cast<PegPrompt*>(t);
    if (text != nullptr) text->SetFont(kListFont);
  };
  style(found);
  // A choice row keeps its entries in its pop-up, not as children.
  if (auto* row = dynamic_cast<CDropDownList*>(found)) {
    row->EachEntry(style);
  } else if (found != nullptr) {
    for (PegThing* t = found->First(); t != nullptr; t = t->Next()) style(t);
  }
  return found;
}

namespace {
int KeySlot(int key) {
  switch (key) {
    case 608: return 0;
    case 609: return 1;
    case 606: return 2;
    case 607: return 3;
    default: return -1;
  }
}
}  // namespace

void FocusLinkMap::Set(uint16_t from, int key, uint16_t to) {
  const int slot = KeySlot(key);
  if (slot >= 0) m_links[from][static_cast<size_t>(slot)] = to;
}

uint16_t FocusLinkMap::Target(uint16_t from, int key) const {
  const int slot = KeySlot(key);
  const auto found = m_links.find(from);
  return slot < 0 || found == m_links.end() ? 0 : found->second[static_cast<size_t>(slot)];
}
