// "Hubdeck.dat": the records in file order, read whole and replaced whole.
#include "shell/shelldatafile.h"

#include <ce/bytes.h>
#include <ce/files.h>

#include <cstdio>

#include "shell/shellpaths.h"

namespace {
constexpr char16_t kTail[] = u"/Hubdeck/Hubdeck.dat";
}

ShellDataFile::ShellDataFile() { Load(); }

std::u16string ShellDataFile::Path() const { return ShellFilePath(kTail); }

int32_t ShellDataFile::Load() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  records_.clear();
  const std::u16string path = Path();
  if (!staleChecked_) {
    // Temporaries of a save that a crash cut short.
    ce::remove_stale_temporaries(path.c_str());
    staleChecked_ = true;
  }
  FILE* f = _wfopen(path.c_str(), u"rb");
  if (!f) return 0;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  size_t at = 0;
  while (bytes.size() - at >= 8) {
    const uint32_t id = ce::get_le32(bytes.data() + at);
    const uint32_t length = ce::get_le32(bytes.data() + at + 4);
    at += 8;
    // Checked before anything is allocated: a damaged length ends the load.
    if (length > bytes.size() - at) break;
    records_.push_back({id, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + length)});
    at += length;
  }
  return 1;
}

int32_t ShellDataFile::Save() {
  std::function<void()> saved;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<uint8_t> bytes;
    for (const auto& r : records_) {
      ce::append_le32(bytes, r.id);
      ce::append_le32(bytes, static_cast<uint32_t>(r.value.size()));
      bytes.insert(bytes.end(), r.value.begin(), r.value.end());
    }
    if (!ce::write_file_atomic(Path().c_str(), bytes.data(), bytes.size())) return 0;
    saved = saved_;
  }
  if (saved) saved();
  return 1;
}

const ShellDataFile::Record* ShellDataFile::FindLocked(uint32_t id) const {
  for (const auto& r : records_)
    if (r.id == id) return &r;
  return nullptr;
}

bool ShellDataFile::Find(uint32_t id, Record& out) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const Record* r = FindLocked(id);
  if (!r) return false;
  out = *r;
  return true;
}

bool ShellDataFile::Has(uint32_t id) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return FindLocked(id) != nullptr;
}

int32_t ShellDataFile::SetBytes(uint32_t id, const void* bytes, uint32_t length) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const auto* p = static_cast<const uint8_t*>(bytes);
  std::vector<uint8_t> value(p, p + (p ? length : 0));
  for (auto& r : records_) {
    if (r.id == id) {
      r.value = std::move(value);
      return 1;
    }
  }
  records_.push_back({id, std::move(value)});
  return 1;
}

int32_t ShellDataFile::SetText(uint32_t id, const char16_t* text) {
  if (!text) return 1;
  const size_t units = std::char_traits<char16_t>::length(text) + 1;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < units; ++i) ce::append_le16(bytes, text[i]);
  return SetBytes(id, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool ShellDataFile::GetText(uint32_t id, std::u16string& out) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const Record* r = FindLocked(id);
  if (!r) return false;
  out.clear();
  for (size_t i = 0; i + 1 < r->value.size(); i += 2) {
    const char16_t c = ce::get_le16(r->value.data() + i);
    if (c == 0) break;
    out.push_back(c);
  }
  return true;
}

bool ShellDataFile::Differs(uint32_t id, int32_t value) const {
  int32_t stored = 0;
  return !Get(id, stored) || stored != value;
}

bool ShellDataFile::Differs(uint32_t id, uint32_t value) const {
  uint32_t stored = 0;
  return !Get(id, stored) || stored != value;
}

void ShellDataFile::Clear() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  records_.clear();
}

void ShellDataFile::DeleteFile() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  records_.clear();
  _wremove(Path().c_str());
}

std::vector<ShellDataFile::Record> ShellDataFile::Records() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return {records_.begin(), records_.end()};
}

void ShellDataFile::SetSavedHook(std::function<void()> hook) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  saved_ = std::move(hook);
}

int32_t ShellReadSetting(const ShellDataFile& store, uint32_t id, int32_t& value) {
  return store.Get(id, value);
}

int32_t ShellWriteSetting(ShellDataFile& store, uint32_t id, int32_t value) {
  return store.Set(id, value);
}
