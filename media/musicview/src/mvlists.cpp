/*
 * Builds the queries behind the list pages and adapts a query list to the list control.
 * MvListSource listens to its list from construction to destruction, so the list must outlive it,
 * and each change report empties the title cache before the control is told. With m_rows at 0,
 * GetText serves titles from that cache and reads missing ones by item id; otherwise it asks the
 * list for the row's text each time.
 */
#include "musicview/mvlists.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "musicview/mvtexts.h"

// The caller owns the returned query, here and from MvGroupQuery.
CMediaQuerySource* MvSongsQuery(intptr_t parent, int32_t sort) {
  // Selector 0: records that are not voice recordings.
  return new CMediaFileQuerySource(uint32_t(parent), kMvKindSongs, 0, uint32_t(sort));
}

CMediaQuerySource* MvGroupQuery(intptr_t parent, int32_t kind, int32_t sort) {
  const uint32_t words[11] = {uint32_t(parent), 2, uint32_t(kind), 0, 0, 0, 0, 0, 0, 0,
                              uint32_t(sort)};
  return new CMediaKindQuerySource(words, 0);
}

std::u16string MvValueText(CMediaQueryList* list, int32_t id, uint32_t property) {
  if (!list) return {};
  std::vector<WCHAR> buffer(261, 0);
  // The size is in bytes: 520 is 260 two-byte characters, which leaves the last of the 261
  // elements for the terminator.
  int32_t size = 520;
  if (!list->GetItemValue(id, 1, property, buffer.data(), &size)) return {};
  buffer[260] = 0;
  return std::u16string(buffer.data());
}

MvListSource::MvListSource(PvMediaQueryList* list, int32_t rows, std::u16string unknown)
    : m_list(list), m_rows(rows), m_unknown(std::move(unknown)) {
  if (m_list) m_list->AddListener(this);
}

MvListSource::~MvListSource() {
  if (m_list) m_list->RemoveListener(this);
}

int32_t MvListSource::GetCount() { return m_list ? m_list->GetCount() : 0; }

void MvListSource::DropTitles() {
  m_titleAt.clear();
  m_titleText.clear();
  m_titleChanges = m_list ? m_list->Changes() : 0;
}

bool MvListSource::KeptTitle(int32_t index, WCHAR* buffer, int32_t length) {
  // The counter is compared at each lookup, so titles kept before a change are not served even if
  // its notice has not come yet.
  if (m_list->Changes() != m_titleChanges) DropTitles();
  if (index < 0 || size_t(index) >= m_titleAt.size() || m_titleAt[size_t(index)].first < 0)
    return false;
  // A negative length marks two-byte text: 5 means five characters in 5 bytes, -5 five characters
  // in 10 bytes. An empty title is kept too, with length 0 and a valid offset.
  const auto [at, kept] = m_titleAt[size_t(index)];
  const int32_t n = std::min(kept < 0 ? -kept : kept, length - 1);
  // Wide text may start at an odd offset, so it is copied as bytes. Narrow text goes through
  // uint8_t, or a character such as 0xE9 could be sign-extended to 0xFFE9.
  const char* from = m_titleText.data() + at;
  if (kept < 0)
    std::memcpy(buffer, from, size_t(n) * sizeof(WCHAR));
  else
    for (int32_t i = 0; i < n; ++i) buffer[i] = WCHAR(uint8_t(from[i]));
  buffer[n] = 0;
  return true;
}

void MvListSource::KeepTitle(int32_t index, const WCHAR* value, size_t chars) {
  if (m_titleAt.empty()) {
    // Room for the whole list at once, its titles guessed as long as this
    // one (up to 256 KiB): a first scroll reads them all.
    const size_t rows = size_t(std::max(m_list->GetCount(), index + 1));
    m_titleAt.reserve(rows);
    // With 1000 rows and a first title of 20 characters this reserves 24000 bytes; 20000 rows
    // would ask for 480000 and get 262144.
    m_titleText.reserve(std::min<size_t>(rows * (chars + 4), size_t(1) << 18));
  }
  // Rows skipped over get the offset -1, which KeptTitle reads as not kept. If row 50 is shown
  // first, rows 0 to 49 are such gaps.
  if (m_titleAt.size() <= size_t(index)) m_titleAt.resize(size_t(index) + 1, {-1, 0});
  const bool narrow = std::all_of(value, value + chars, [](WCHAR c) { return c < 0x100; });
  const size_t at = m_titleText.size();
  if (narrow) {
    m_titleText.resize(at + chars);
    for (size_t i = 0; i < chars; ++i) m_titleText[at + i] = char(uint8_t(value[i]));
  } else {
    m_titleText.append(reinterpret_cast<const char*>(value), chars * sizeof(WCHAR));
  }
  m_titleAt[size_t(index)] = {int32_t(at), narrow ? int32_t(chars) : -int32_t(chars)};
}

int32_t MvListSource::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  if (!m_list) return 0;
  if (m_rows == 0) {
    if (KeptTitle(index, buffer, length)) return 1;
    const int32_t id = m_list->GetItemId(index);
    if (id == -1) return 0;
    WCHAR value[261];
    int32_t size = 520;
    // A failed read shows an empty row and is asked again next time.
    if (!m_list->GetItemValue(id, 1, kMvPropTitle, value, &size)) return 1;
    value[260] = 0;
    const size_t chars = std::char_traits<WCHAR>::length(value);
    // The reads themselves change nothing; a count that moved during them
    // leaves this title unkept.
    if (m_list->Changes() == m_titleChanges) KeepTitle(index, value, chars);
    const size_t n = std::min(chars, size_t(length - 1));
    std::memcpy(buffer, value, n * sizeof(WCHAR));
    buffer[n] = 0;
    return 1;
  }
  std::vector<WCHAR> text(261, 0);
  if (!m_list->GetItemText(index, 0, text.data(), 261)) return 0;
  MvCopy(buffer, length, MvShown(text.data(), m_unknown));
  return 1;
}

void MvListSource::SetChecked(int32_t index, int32_t on) {
  if (m_list) m_list->SetMark(index, 0, on);
}

int32_t MvListSource::IsChecked(int32_t index) { return m_list ? m_list->GetMark(index, 0) : 0; }

void MvListSource::OnResultChanged(CMPtrArray*, int32_t) {
  // The cache goes first, because the control may ask for rows as soon as it is notified. The
  // owner's callback comes last and finds the control already told.
  DropTitles();
  NotifyChanged();
  if (onChanged) onChanged(user);
}

void MvListSource::OnItem(CMPtrArray*, int32_t index) {
  // One changed item also empties the whole cache, but onChanged is not called.
  DropTitles();
  NotifyItem(index);
}
