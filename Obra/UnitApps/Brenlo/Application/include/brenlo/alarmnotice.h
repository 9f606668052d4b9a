// The UI's side of fired alarms: one listener shared by every screen
// window takes the alarms component's fired list in the component's
// thread, keeps a copy and posts a notice message; in the UI thread the
// notice of the first fired alarm (smallest id) plays its sound and shows
// its text in the alarm dialog (61), or, for the alarm clock, in the
// alarm-clock dialog (64).
//
// The message goes to the listener's own kit port, which lives as long as
// the listener, so a notice is shown even when the screen that made the
// listener closed in between.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "alarms/ovnalarmcomponent.h"
#include "ovnbccomponent.h"
#include "ui/uimessage.h"

constexpr uint16_t kMsgAlarmNotice = 0x4011;
constexpr uint16_t kAlarmDialog = 61;
constexpr uint16_t kAlarmClockDialog = 64;
constexpr uint16_t kAlarmTextControl = 302;
constexpr uint16_t kAlarmHalfOfDayControl = 303;

class CAlarmNoticeListener : public ovnBCComponent {
 public:
  // The listener, made by the first caller (subscribed to the alarms
  // component when there is one); each call adds a user.
  static CAlarmNoticeListener* Acquire();
  // The last user's release deletes it.
  static void Release();
  static CAlarmNoticeListener* Current();

  // Shows the notice for kMsgAlarmNotice of the fired list; always 2 (the
  // message goes on).
  virtual int HandleNotice(CUiMessage& m);
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

  // The notice text of an alarm, as shown; empty when the alarm shows
  // none. `category` is the glue's category of a proximity alarm.
  static std::u16string NoticeText(const ovnCAlarm& alarm, int32_t category);
  // "hh:mm" in the 24-hour formats, "h:mm am" / "h:mm pm" in the 12-hour one.
  // The ringing clock's time ("1:05" in the 12-hour format, "13:05" in the
  // 24-hour one) and its half of the day ("am", "pm"; empty in 24 hours).
  static std::u16string ClockText(uint8_t hour, uint8_t minute, int32_t timeFormat);
  static std::u16string ClockHalfOfDay(uint8_t hour, int32_t timeFormat);

 private:
  class Port;
  CAlarmNoticeListener();
  ~CAlarmNoticeListener() override;
  static void OnFired(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                      ovnCData<>* data);
  void ShowFirst();
  void RingClock(const ovnCAlarm& alarm);

  std::unique_ptr<Port> m_port;
  std::mutex m_lock;
  ovnTriggeredAlarms_t m_fired;  // the copy, under m_lock
};

// English texts of the frame's string ids (notices, clock name), for a
// program without a string table of its own.
void RegisterFrameTexts();
