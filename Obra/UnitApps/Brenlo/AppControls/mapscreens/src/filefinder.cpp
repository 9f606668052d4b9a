// The directory walker and its extension filter.
#include "mapscreens/filefinder.h"

#include "ce/wstr.h"

CFileFinder::~CFileFinder() {
  CloseSearch();
  for (Saved& s : m_saved)
    if (s.handle != INVALID_HANDLE_VALUE) FindClose(s.handle);
}

// Opens no search itself: the first FindNext after it does. Searches left over at every level are
// closed first, so a walk may be restarted halfway.
void CFileFinder::Start(const std::u16string& root) {
  CloseSearch();
  for (Saved& s : m_saved)
    if (s.handle != INVALID_HANDLE_VALUE) FindClose(s.handle);
  m_saved.clear();
  m_root = m_directory = root;
  m_relative.clear();
  m_entry.clear();
  m_depth = 0;
}

void CFileFinder::CloseSearch() {
  if (m_handle != INVALID_HANDLE_VALUE) FindClose(m_handle);
  ResetHandle();
}

bool CFileFinder::Descend() {
  if (m_entry.empty() || !IsDirectory()) return false;
  // The open search is kept, so the walk goes on after this entry when it
  // comes back.
  m_saved.push_back({m_data, m_handle, m_directory, m_relative, m_entry});
  // Must come before m_entry is cleared, because GetFullName joins the old directory and the
  // entry.
  m_directory = GetFullName();
  m_relative = m_relative.empty() ? m_entry : m_relative + m_separator + m_entry;
  m_entry.clear();
  m_data = WIN32_FIND_DATAW{};
  // Reset without closing: the handle now belongs to the saved level, and Ascend takes it back.
  ResetHandle();
  ++m_depth;
  return true;
}

// Closes the inner search and restores the outer one with its entry, so the next FindNext goes on
// just after the directory that was entered. False at the root.
bool CFileFinder::Ascend() {
  if (m_saved.empty()) return false;
  CloseSearch();
  const Saved s = m_saved.back();
  m_saved.pop_back();
  m_data = s.data;
  m_handle = s.handle;
  m_directory = s.directory;
  m_relative = s.relative;
  m_entry = s.entry;
  --m_depth;
  return true;
}

std::u16string CFileFinder::GetFullName() const {
  // A directory such as "\" already ends in the separator, so a second one is not added.
  if (!m_directory.empty() && m_directory.back() == u'\\') return m_directory + m_entry;
  return m_directory + m_separator + m_entry;
}

bool CFilteredFileFinder::Accepts() const {
  if (!m_filter.empty() && m_filter[0] == u'*') return true;
  // Only the part after the last dot counts, and case is ignored: with the filter "gpx", "a.b.GPX"
  // passes. The filter is written without a dot.
  const size_t dot = m_entry.rfind(u'.');
  const std::u16string extension = dot == std::u16string::npos ? u"" : m_entry.substr(dot + 1);
  return _wcsicmp(extension.c_str(), m_filter.c_str()) == 0;
}

// Steps to the next accepted entry of the current directory and returns 1, or 0 at its end. The
// search is closed at the end, so a further call without Ascend or Descend would list the
// directory again.
int32_t CFilteredFileFinder::FindNext() {
  bool read;
  if (m_handle == INVALID_HANDLE_VALUE) {
    std::u16string pattern = m_directory;
    if (pattern.empty() || pattern.back() != u'\\') pattern += u'\\';
    m_handle = FindFirstFileW((pattern + u"*.*").c_str(), &m_data);
    read = m_handle != INVALID_HANDLE_VALUE;
  } else {
    read = FindNextFileW(m_handle, &m_data) != FALSE;
  }
  while (read) {
    const std::u16string name = m_data.cFileName;
    if (name != u"." && name != u"..") {
      m_entry = name;
      // Directories pass whatever the filter, so that the caller can descend into them.
      if (IsDirectory() || Accepts()) return 1;
    }
    read = FindNextFileW(m_handle, &m_data) != FALSE;
  }
  CloseSearch();
  return 0;
}
