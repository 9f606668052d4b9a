// The host's navigation link as the music and audiobook views see it,
// recording: the windows listed now and ever, every request with the
// window that sent it, and what the player control library was told
// through the link the views hand to the binding (213 with the file that
// starts). Any thread may read it.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "audiobooks/talebook.h"
#include "ce/utf.h"
#include "media/playerctl.h"
#include "musicview/tuneshelf.h"

namespace navpeer {

// Stands in for the navigation program behind the views' link interfaces and records what reaches
// it. Log holds the lists under one mutex; MusicPeer and BookPeer inherit it and turn link calls
// into entries, while the PlayerPeer each of them owns writes player requests into the same Log.
// Tests then query the peer, getting copies that later calls cannot change.
struct Sent {
  int32_t code;
  int32_t id;
  HWND window;
};

class Log {
 public:
  // Returns the window's place in the current list, and a window already listed keeps its place.
  // ever_ grows on every call, repeats included, so EverListed counts calls rather than distinct
  // windows.
  int32_t Add(HWND window) {
    std::lock_guard<std::mutex> g(m_);
    ever_.push_back(window);
    auto it = std::find(listed_.begin(), listed_.end(), window);
    if (it != listed_.end()) return int32_t(it - listed_.begin());
    listed_.push_back(window);
    return int32_t(listed_.size() - 1);
  }
  // Answers 1 whether or not the window was listed. Windows behind it move up one place, so an
  // index from Add may not hold after a removal.
  int32_t Remove(HWND window) {
    std::lock_guard<std::mutex> g(m_);
    std::erase(listed_, window);
    return 1;
  }
  void Note(HWND window, int32_t code, int32_t id) {
    std::lock_guard<std::mutex> g(m_);
    sent_.push_back({code, id, window});
  }
  // Joins code and text as "213 path" in UTF-8; a null text leaves just the code and a space.
  void NotePlayer(int32_t code, const WCHAR* text) {
    std::lock_guard<std::mutex> g(m_);
    player_.push_back(std::to_string(code) + " " + (text ? ce::to_utf8(text) : std::string()));
  }
  bool Listed(HWND window) {
    std::lock_guard<std::mutex> g(m_);
    return std::find(listed_.begin(), listed_.end(), window) != listed_.end();
  }
  size_t ListedCount() {
    std::lock_guard<std::mutex> g(m_);
    return listed_.size();
  }
  size_t EverListed() {
    std::lock_guard<std::mutex> g(m_);
    return ever_.size();
  }
  // Copied under the lock, so the test can walk the list while other threads go on adding.
  std::vector<Sent> Requests() {
    std::lock_guard<std::mutex> g(m_);
    return sent_;
  }
  std::vector<std::string> PlayerNotes() {
    std::lock_guard<std::mutex> g(m_);
    return player_;
  }

 private:
  std::mutex m_;
  std::vector<HWND> listed_, ever_;
  std::vector<Sent> sent_;
  std::vector<std::string> player_;
};

// Does not own the log, which must outlive it; as a member of the peer it points to, it does.
class PlayerPeer final : public PlayerNavLink {
 public:
  explicit PlayerPeer(Log* log) : m_log(log) {}
  int32_t Request(int32_t code, const WCHAR* text) override {
    m_log->NotePlayer(code, text);
    return 1;
  }

 private:
  Log* m_log;
};

class MusicPeer final : public TuneshelfNavLink, public Log {
 public:
  // A null window is refused with -1 and never reaches the log, so it counts in neither list.
  int32_t AddWindow(HWND window) override { return window ? Add(window) : -1; }
  int32_t RemoveWindow(HWND window) override { return window ? Remove(window) : 0; }
  int32_t Request(HWND window, int32_t code, int32_t id, const WCHAR*) override {
    Note(window, code, id);
    return 1;
  }
  int32_t LanguageIndex() override { return 1; }
  int32_t MediaShown() override { return mediaShown_.load(); }
  // 0 while the navigation program shows its own windows.
  void SetMediaShown(int32_t shown) { mediaShown_ = shown; }
  // Counts every call, even one naming the same window again, so a test can see repeated sets.
  void SetCurrentWindow(HWND window) override {
    std::lock_guard<std::mutex> g(m_);
    current_ = window;
    ++currentSets_;
  }
  HWND Current() {
    std::lock_guard<std::mutex> g(m_);
    return current_;
  }
  int32_t CurrentSets() {
    std::lock_guard<std::mutex> g(m_);
    return currentSets_;
  }
  PlayerNavLink* PlayerLink() override { return &m_player; }

 private:
  // Separate from Log's mutex of the same name, which is private there; this one guards only
  // current_ and currentSets_.
  std::mutex m_;
  HWND current_ = nullptr;
  int32_t currentSets_ = 0;
  std::atomic<int32_t> mediaShown_{1};
  // Passing this is fine here: the Log base is built before the members, and PlayerPeer only
  // stores the pointer.
  PlayerPeer m_player{this};
};

// Works as MusicPeer does, but media always counts as shown and calls to SetCurrentWindow are not
// counted.
class BookPeer final : public TalebookNavLink, public Log {
 public:
  int32_t AddWindow(HWND window) override { return window ? Add(window) : -1; }
  int32_t RemoveWindow(HWND window) override { return window ? Remove(window) : 0; }
  int32_t Request(HWND window, int32_t code, int32_t id, const WCHAR*) override {
    Note(window, code, id);
    return 1;
  }
  int32_t MediaShown() override { return 1; }
  void SetCurrentWindow(HWND window) override {
    std::lock_guard<std::mutex> g(m_);
    current_ = window;
  }
  HWND Current() {
    std::lock_guard<std::mutex> g(m_);
    return current_;
  }
  PlayerNavLink* PlayerLink() override { return &m_player; }

 private:
  std::mutex m_;
  HWND current_ = nullptr;
  PlayerPeer m_player{this};
};

}  // namespace navpeer
