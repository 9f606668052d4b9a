// The least form of the engine's set of loaded maps: what the map catalogue
// needs of it until the full map set (loading, handles, services) is built
// and takes its place under the same names. One per process, reached through
// kxCMapSet::Current() (null when there is none). Listeners form a ring
// after a sentinel; the unload notice (2) goes to each of them before the
// maps go, and a listener may take itself out during its notice.
// The shared text buffer is where configuration values are read into.
// Used on the application's main thread only.
#pragma once

#include <cstdint>

class kxCMapSetListener {
 public:
  virtual ~kxCMapSetListener() = default;
  // 0 teardown, 1 loading begins, 2 unloading.
  virtual void Notify(int32_t event) = 0;

  kxCMapSetListener* m_pNext = nullptr;  // ring link, null when not linked
};

class kxCMapSet {
 public:
  static constexpr uint32_t kMinTextBufferBytes = 2000;
  enum : int32_t { kEventTeardown = 0, kEventLoading = 1, kEventUnloading = 2 };

  // The process's map set, or null.
  static kxCMapSet* Current();
  // A new map set that becomes the current one; null when one exists or the
  // text buffer would be shorter than kMinTextBufferBytes.
  static kxCMapSet* Create(uint32_t textBufferBytes = kMinTextBufferBytes);
  // Unloads (sending notice 2), sends notice 0 and frees it; null-safe.
  static void Delete(kxCMapSet* set);

  // Links the listener directly after the sentinel.
  void AddListener(kxCMapSetListener* listener);
  // Unlinks the given element from the ring and returns it (null when it is
  // not in the ring).
  kxCMapSetListener* TakeListener(kxCMapSetListener* listener);
  // Sends notice 2 to every listener.
  void Unload();

  char* TextBuffer() { return m_text; }
  uint32_t TextBufferBytes() const { return m_textBytes; }

 private:
  kxCMapSet() = default;
  ~kxCMapSet();
  void notifyAll(int32_t event);

  struct Sentinel : kxCMapSetListener {
    void Notify(int32_t) override {}
  } m_sentinel;
  char* m_text = nullptr;
  uint32_t m_textBytes = 0;
};
