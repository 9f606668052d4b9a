// Navigation between the application's screens as static tables: per screen,
// which key leads to which next screen with which transition, and which hot
// keys open which screen. The application derives its own map, fills the
// tables and may replace the hot-key lookup. UI thread only.
#pragma once

#include <cstdint>

// Key table entry; the table ends at the entry whose marker is -1.
struct FlowKeyEntry {
  int16_t marker;
  uint16_t key;
  int32_t kind;    // 1, 2, 4..7 lead somewhere; 3 and others are passed over
  int32_t target;  // low 16 bits: the target screen id
};

// Per-screen table entry; the table ends at the entry whose marker is -1.
struct FlowScreenEntry {
  int16_t marker;
  uint16_t screen;
  const FlowKeyEntry* keys;  // may be null
};

// Hot-key entry; the table ends at the entry whose key is 13.
struct FlowHotKey {
  int32_t key;
  int32_t screen;
};

struct FlowRequest {
  uint16_t current = 0;
  int32_t key = 0;
  int16_t result = -1;     // -1: none
  int32_t transition = 0;  // 0..5, the screen controller's meaning
  uint16_t offset = 0;     // entries to step past the matching key entry
};

class CScreenFlowMap {
 public:
  CScreenFlowMap() = default;
  virtual ~CScreenFlowMap() = default;

  // The next screen from `current` on `key`, or -1; fills the request.
  // `force` looks the current screen up again instead of using the key
  // table of the screen navigated to last.
  virtual int NextScreen(uint16_t current, int32_t key, FlowRequest* request, bool force);
  // The screen a hot key opens, or -1. Repeated requests for key 3 step
  // through consecutive key-3 entries.
  virtual int ScreenForKey(int32_t key);
  virtual int Hook() { return 0; }
  // The next NextScreen without force looks its screen up again.
  void ClearCurrentKeyTable() { m_current = nullptr; }
  bool HasCurrentKeyTable() const { return m_current != nullptr; }

 protected:
  const FlowScreenEntry* m_tableA = nullptr;
  const FlowHotKey* m_hotKeys = nullptr;
  uint16_t m_hotCursor = 1;
  const FlowScreenEntry* m_tableB = nullptr;
  int m_selector = 0;
  const FlowKeyEntry* m_current = nullptr;
};
