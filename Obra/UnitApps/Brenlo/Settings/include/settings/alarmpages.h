// The alarm switch page (screen 49, class 3166: "On", "Off") and the alarm
// offset page (screen 50, class 3167: "Exactly" to "1 Hour", "Before" or
// "After") finish the editing of one alarm that another screen started.
// They exchange it through the alarm record 1001 (`GetAlarmClockRecord`):
// the opener fills kind, onLink, title and offset and reads status and
// offset when it is on top again. UI thread.
#pragma once

#include <cstdint>

#include "ui/basecontrol.h"

class CAlarmClockRecord;
class CDropDownList;

class CAlarmSwitchPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3166;
  enum : uint16_t { kOn = 100, kOff = 103 };
  CAlarmSwitchPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

 private:
  void PostLink(int32_t link);
  CAlarmClockRecord* m_record;
  bool m_closing = false;
};

class CAlarmOffsetPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3167;
  enum : uint16_t { kTitle = 1, kOffset = 2, kSign = 3, kSet = 4 };
  // Minutes of the offset choice's entries.
  static constexpr int16_t kMinutes[4] = {0, 15, 30, 60};
  CAlarmOffsetPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

 private:
  void FollowOffset();
  CAlarmClockRecord* m_record;
  CDropDownList* m_offset = nullptr;
  CDropDownList* m_sign = nullptr;
  int16_t m_sign_ = 1;
  bool m_firstShow = true;
};

void JoinAlarmPages();
