// Test support of the player control library: a media library of records
// in memory, generated WAV files, an observer and a manager window that
// log what reaches them, and a system folder holding the libraries under
// their device names (the Playcore double as "Playcore.dll").
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/module.h"
#include "ce/utf.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "media/playerbinding.h"
#include "media/uichecklist.h"

namespace playertest {

// Result entries over one list of record ids, file paths at 0xDC07 and
// 4-byte values for the rest.
struct FakeLibrary {
  // Has to stay the first member: the entries receive the object as an untyped pointer, which Of
  // casts straight back to FakeLibrary.
  SysComponent header{};
  SysEntry table[42]{};
  std::vector<int32_t> records;
  std::map<int32_t, std::u16string> paths;
  std::map<std::pair<int32_t, uint32_t>, uint32_t> values;
  // Row count of each open result, taken at Create or Rerun. The rows themselves are not copied;
  // all results look into the one `records` list.
  std::map<intptr_t, int32_t> results;
  std::vector<int32_t> currents;  // every index made current
  intptr_t next = 100;

  static FakeLibrary* Of(void* o) { return static_cast<FakeLibrary*>(o); }
  // The query is ignored: a result covers every record whatever was asked for.
  static int32_t Create(void* o, intptr_t* out, const uint32_t*) {
    *out = Of(o)->next++;
    Of(o)->results[*out] = int32_t(Of(o)->records.size());
    return 0;
  }
  // A handle can be released once; a second release, or an unknown handle, gives 2.
  static int32_t Release(void* o, intptr_t r) { return Of(o)->results.erase(r) ? 0 : 2; }
  static int32_t Count(void* o, intptr_t r, int32_t* n) {
    auto it = Of(o)->results.find(r);
    if (it == Of(o)->results.end()) return 2;
    *n = it->second;
    return 0;
  }
  static int32_t At(void* o, intptr_t r, int32_t pos, uint32_t* rec) {
    auto it = Of(o)->results.find(r);
    // The position is checked against the stored count, not the list's present size, so after a
    // removal the query must be rerun before rows are read.
    if (it == Of(o)->results.end() || pos < 0 || pos >= it->second) return 2;
    rec[0] = uint32_t(Of(o)->records[size_t(pos)]);
    return 0;
  }
  static int32_t Ok() { return 0; }
  // The handle is ignored, so the current row is common to all results. Each call is appended,
  // which lets a test see calls that set the same row again.
  static int32_t SetCurrent(void* o, intptr_t, int32_t index) {
    Of(o)->currents.push_back(index);
    return 0;
  }
  static int32_t GetCurrent(void* o, intptr_t, int32_t* index) {
    *index = Of(o)->currents.empty() ? -1 : Of(o)->currents.back();
    return 0;
  }
  // `to` is the row's final index, because the insert follows the erase: moving 1 to 3 in {5, 6,
  // 7, 8} gives {5, 7, 8, 6}. The current index is left alone, so keeping the same song current is
  // up to the caller.
  static int32_t MoveRow(void* o, intptr_t, int32_t from, int32_t to) {
    auto& r = Of(o)->records;
    if (from < 0 || to < 0 || size_t(from) >= r.size() || size_t(to) >= r.size()) return 2;
    const int32_t id = r[size_t(from)];
    r.erase(r.begin() + from);
    r.insert(r.begin() + to, id);
    return 0;
  }
  std::vector<std::string> playlistCalls;
  // Only logs the call; `records` does not grow.
  static int32_t AddToList(void* o, int32_t table, int32_t list, int32_t record) {
    Of(o)->playlistCalls.push_back("add " + std::to_string(table) + " " + std::to_string(list) +
                                   " " + std::to_string(record));
    return 0;
  }
  static int32_t RemoveFromList(void* o, int32_t table, int32_t list, int32_t record) {
    Of(o)->playlistCalls.push_back("remove " + std::to_string(table) + " " + std::to_string(list) +
                                   " " + std::to_string(record));
    // The record leaves `records` whichever list was named, but stored counts wait for Rerun:
    // taking 5 out of {5, 6, 7} still counts 3 rows until then.
    auto& r = Of(o)->records;
    r.erase(std::remove(r.begin(), r.end(), record), r.end());
    return 0;
  }
  static int32_t Rerun(void* o, intptr_t r, const uint32_t*) {
    Of(o)->results[r] = int32_t(Of(o)->records.size());
    return 0;
  }
  static int32_t GetValue(void* o, int32_t id, uint32_t prop, void* buf, int32_t* size) {
    if (prop == kMediaPropPath) {
      auto it = Of(o)->paths.find(id);
      if (it == Of(o)->paths.end()) return 3;
      // Size in bytes with the ending zero. A buffer that is too small gets 3 and no partial path;
      // a path of 9 characters needs 20 bytes.
      const size_t bytes = (it->second.size() + 1) * 2;
      if (size_t(*size) < bytes) return 3;
      std::memcpy(buf, it->second.c_str(), bytes);
      return 0;
    }
    // A property that was never set is an error, not a zero, so a caller's own default shows
    // through.
    auto it = Of(o)->values.find({id, prop});
    if (it == Of(o)->values.end() || *size < 4) return 3;
    std::memcpy(buf, &it->second, 4);
    return 0;
  }
  // Copies four bytes whatever length is passed, so the data must be at least that long. A new
  // property is created by the first write.
  static int32_t SetValue(void* o, int32_t id, uint32_t prop, const void* data, int32_t) {
    std::memcpy(&Of(o)->values[{id, prop}], data, 4);
    return 0;
  }
  static int32_t Unsupported() { return 3; }
  FakeLibrary() {
    // Every slot is filled first, so a call this double does not implement returns 3 instead of
    // jumping through a null entry. The casts hide the signatures from the compiler: each function
    // must match the way its slot is called.
    for (auto& e : table) e = reinterpret_cast<SysEntry>(&Unsupported);
    table[kMediaLibCreateResult] = reinterpret_cast<SysEntry>(&Create);
    table[kMediaLibReleaseResult] = reinterpret_cast<SysEntry>(&Release);
    table[kMediaLibResultCount] = reinterpret_cast<SysEntry>(&Count);
    table[kMediaLibRecordAt] = reinterpret_cast<SysEntry>(&At);
    table[kMediaLibSetCurrent] = reinterpret_cast<SysEntry>(&SetCurrent);
    table[kMediaLibRerunQuery] = reinterpret_cast<SysEntry>(&Rerun);
    table[kMediaLibGetCurrent] = reinterpret_cast<SysEntry>(&GetCurrent);
    table[kMediaLibMoveRow] = reinterpret_cast<SysEntry>(&MoveRow);
    table[kMediaLibAddToPlaylist] = reinterpret_cast<SysEntry>(&AddToList);
    table[kMediaLibRemoveFromPlaylist] = reinterpret_cast<SysEntry>(&RemoveFromList);
    table[kMediaLibGetMediaValue] = reinterpret_cast<SysEntry>(&GetValue);
    table[kMediaLibSetMediaValue] = reinterpret_cast<SysEntry>(&SetValue);
    // Points into this very object, so a FakeLibrary must not be copied or moved: the copy would
    // still use the first one's table.
    header.entries = table;
  }
};

// Bits above the low 16 are dropped, which lets Le32 pass its value unmasked: 0x12345678 comes out
// as 78 56 34 12.
inline void Le16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v)), o.push_back(uint8_t(v >> 8));
}
inline void Le32(std::vector<uint8_t>& o, uint32_t v) { Le16(o, v), Le16(o, v >> 16); }

// 16-bit mono PCM at `rate`: a tone of `ms` milliseconds.
inline std::vector<int16_t> Tone(int32_t rate, int32_t ms, double hz = 440.0) {
  // Multiplied in 64 bits: a minute at 44100 Hz is 2,646,000,000 before the division, too much for
  // 32 bits.
  std::vector<int16_t> s(size_t(int64_t(rate) * ms / 1000));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = int16_t(8000.0 * std::sin(2 * M_PI * hz * double(i) / rate));
  return s;
}

inline std::vector<uint8_t> Wav(const std::vector<int16_t>& samples, int32_t rate) {
  std::vector<uint8_t> o;
  const uint32_t data = uint32_t(samples.size() * 2);
  o.insert(o.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8 bytes, hence 36 plus the data for a 44-byte header.
  Le32(o, 36 + data);
  o.insert(o.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Le32(o, 16), Le16(o, 1), Le16(o, 1), Le32(o, uint32_t(rate)), Le32(o, uint32_t(rate * 2));
  Le16(o, 2), Le16(o, 16);
  o.insert(o.end(), {'d', 'a', 't', 'a'});
  Le32(o, data);
  for (int16_t s : samples) Le16(o, uint16_t(s));
  return o;
}

// Makes missing parent folders and replaces an existing file, so tests need not prepare the tree.
inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Everything the view hears, one line a call.
struct LogObserver : PlayerObserver {
  std::vector<std::string> calls;
  // Off by default, so that tests can compare `calls` whole without the periodic progress lines.
  bool progress = false;  // progress lines too
  void OnCurrentChanged(int32_t id) override { calls.push_back("current " + std::to_string(id)); }
  void OnStarted(int32_t id) override { calls.push_back("started " + std::to_string(id)); }
  void OnPaused(int32_t id) override { calls.push_back("paused " + std::to_string(id)); }
  void OnStopped(int32_t id) override { calls.push_back("stopped " + std::to_string(id)); }
  void OnResumed(int32_t id) override { calls.push_back("resumed " + std::to_string(id)); }
  void OnProgress(int32_t id, int32_t p, int32_t d) override {
    // Kept even when progress lines are off; both stay -1 until the first progress call.
    last = p, lastDuration = d;
    if (progress)
      calls.push_back("progress " + std::to_string(id) + " " + std::to_string(p) + " " +
                      std::to_string(d));
  }
  void OnListFinished() override { calls.push_back("finished"); }
  void OnAborted() override { calls.push_back("aborted"); }
  int32_t last = -1, lastDuration = -1;
  // The current ids in the order they became current.
  std::vector<int32_t> Currents() const {
    std::vector<int32_t> out;
    for (const auto& c : calls)
      if (c.rfind("current ", 0) == 0) out.push_back(std::stoi(c.substr(8)));
    return out;
  }
  // Compares whole lines: "started 2" does not count "started 21".
  size_t Count(const std::string& line) const {
    return size_t(std::count(calls.begin(), calls.end(), line));
  }
};

// A window that notes the messages posted to it.
struct ManagerWindow {
  // Static because a window procedure gets no object pointer. All managers share the log and a new
  // one clears it, so a test should hold one at a time.
  static std::vector<UINT>& Seen() {
    static std::vector<UINT> s;
    return s;
  }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Only messages from 0x400 (WM_USER) up are noted, which keeps the system's own, such as those
    // of window creation, out of the log.
    if (m >= 0x400) Seen().push_back(m);
    return DefWindowProcW(w, m, wp, lp);
  }
  ManagerWindow() {
    Seen().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = u"PlayerTestManager";
    // The result is not checked: a later manager in the same process finds the class already
    // registered, and creating the window needs just its name.
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"PlayerTestManager", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
  }
  ~ManagerWindow() { DestroyWindow(window); }
  HWND window = nullptr;
};

// Returns once the calling thread's queue is empty, without waiting. Messages posted by a handler
// on this thread during the loop are dispatched too.
inline void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// The device root, the virtual clock and a system folder of copies.
class PlayerTest : public ::testing::Test {
 protected:
  // The build folder is looked up before the system folder is redirected to the copies; the other
  // way round, the copies would be sought in the new folder itself.
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("playerctl");
    const char* env = std::getenv("TREK_SYSTEM_DIR");
    const std::string built = env ? env : ce::system_dir();
    system_ = root_->path() / "system";
    std::filesystem::create_directories(system_);
    Install(built, "Tunedrive.dll", "Tunedrive.dll");
    // The double takes the real library's name, so code that loads Playcore.dll gets it unchanged.
    Install(built, "PlaycoreDouble.dll", "Playcore.dll");
    Install(built, "AReadyLB.dll", "AReadyLB.dll");
    // Optional: tests that need this library check for the copy and skip themselves.
    if (std::filesystem::exists(std::filesystem::path(built) / "Taleplayer.dll"))
      Install(built, "Taleplayer.dll", "Taleplayer.dll");
    savedSystem_ = built;
    ce::set_system_dir(system_.string());
    ce::virtual_clock_enable(1000);
  }
  void TearDown() override {
    // Messages still queued are handled while the clock, the system folder and the root are in
    // place, and do not leak into the next test.
    Pump();
    ce::virtual_clock_disable();
    ce::set_system_dir("");
    root_.reset();
  }
  // Overwrites, so a test can put the real library over the double after SetUp.
  void Install(const std::string& from, const char* name, const char* as) {
    std::filesystem::copy_file(std::filesystem::path(from) / name, system_ / as,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Runs the UI thread's loop for `ms` of virtual time in 10 ms steps.
  void Run(int32_t ms) {
    // Rounds up to whole steps: 25 ms advances the clock by 30. There is no host sleep, so threads
    // working in host time get no allowance here.
    for (int32_t t = 0; t < ms; t += 10) {
      ce::virtual_clock_advance(10);
      Pump();
    }
  }
  // A device path under the root and its host file.
  std::u16string Device(const std::string& rel) {
    // Device and Host take the same relative path: "SDMMC/Books/book.arb" becomes
    // \SDMMC\Books\book.arb for the player and a file under the root for the test.
    std::string d = "\\" + rel;
    for (char& c : d)
      if (c == '/') c = '\\';
    return ce::from_utf8(d);
  }
  std::filesystem::path Host(const std::string& rel) { return root_->path() / rel; }

  std::unique_ptr<cetest::TempDeviceRoot> root_;
  std::filesystem::path system_;
  std::string savedSystem_;
};

}  // namespace playertest
