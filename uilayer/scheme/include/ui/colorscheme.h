// The active colour scheme as 19 brushes. It follows the saved setting
// 0x0D00002F: a new value from the saved-settings component stores the
// scheme number and posts kit message 0x4002 to the parent of the focused
// object; the next look-up fills the table for the new scheme (on the UI
// thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "ovnbccomponent.h"
#include "peg/pegscreen.h"

struct UiBrush {
  uint16_t line = 0;
  uint16_t fill = 0;
  const PegBitmap* pattern = nullptr;
  uint32_t width = 1;
  uint32_t style = 0;  // bit 0: fill with the fill colour; bit 1: with the pattern
  uint32_t reserved[2] = {0, 0};

  PegBrush ToKit() const;
};

constexpr uint32_t kColorSchemeSetting = 0x0D00002F;
constexpr uint16_t kPegMsgSchemeChanged = 0x4002;
constexpr int kColorSchemeEntries = 19;

class CColorScheme : public ovnBCComponent {
 public:
  // Created on first use (subscribing to the setting's owner when there is
  // one).
  static CColorScheme* Instance();
  // Deletes the one object (unsubscribing); a later Instance makes a new one.
  static void Release();

  // Entry 0..18 of the active scheme; null for another index.
  const UiBrush* GetEntry(int index);
  int CurrentScheme() const { return m_current; }
  static uint32_t ActiveScheme() { return s_active.load(); }
  static void SetActiveScheme(uint32_t n) { s_active = n; }

  // Subscribes to the component that owns the setting (the constructor
  // does so through the manager).
  void Follow(ovnBCComponent* publisher);

  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

 private:
  CColorScheme();
  ~CColorScheme() override;
  void Fill(uint32_t n);
  static void OnSetting(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                        ovnCData<>* data);

  UiBrush m_table[kColorSchemeEntries];
  uint32_t m_current = 0;
  ovnBCComponent* m_publisher = nullptr;
  static std::atomic<uint32_t> s_active;
};
