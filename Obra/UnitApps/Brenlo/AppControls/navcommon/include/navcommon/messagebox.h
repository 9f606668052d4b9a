// The message boxes of the navigation application: questions, warnings,
// notices that close by themselves, the alarm and trip-end prompts. Each is
// one of the screen layouts 57-66, 68 and 69; the box's root control
// (class ids 3176-3185, all the same class) builds its children from the
// layout, starts a close timer when the layout has no button, and turns
// keys into the signals that end the modal run:
//
//   signal 4 of 304  the affirmative button
//   signal 4 of 305  the negative or only button, and ESC
//   signal 4 of 306  a box without buttons that closed itself (5 s or a
//                    listed key), or the frame of some layouts
//
// RunMessageBox runs a layout on the kit's presentation manager until one
// of those signals arrives and answers the control id. UI thread only.
#pragma once

#include <initializer_list>
#include <utility>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "peg/pegthing.h"

enum class BoxChildKind : uint8_t { kBitmap, kPrompt, kTextBox, kIconText };

// One child record of a message-box layout. Text: a string id, else the
// literal. Bitmaps: normal, pressed and disabled image ids.
struct BoxChild {
  BoxChildKind kind;
  WORD id;
  PegRect rect;
  WORD textId;
  const WCHAR* literal;
  WORD font;
  WORD images[3];
  BYTE textColour;
};

struct MessageBoxLayout {
  uint16_t layout;
  uint16_t classId;  // 0: the children sit on the screen without a control
  PegRect screen;
  const BoxChild* children;
  size_t count;
};

// Null for a layout id that is not a message box.
const MessageBoxLayout* FindMessageBoxLayout(uint16_t layout);
// True for the control class ids of the message-box layouts (3176-3185).
bool IsMessageBoxClass(uint16_t classId);

constexpr WORD kBoxCloseTimer = 1957;
constexpr WORD kBoxYes = 304;
constexpr WORD kBoxNo = 305;
constexpr WORD kBoxClosed = 306;

class CMessageBoxControl : public PegWindow {
 public:
  CMessageBoxControl(WORD id, const PegRect& rect, const MessageBoxLayout* node);
  ~CMessageBoxControl() override;

  // Builds the children; starts the close timer (50 ticks, then every 10)
  // when none of 304, 305 and 306 is a direct child; makes a text box 302
  // unselectable and gives the focus to the top screen. 0 when the layout
  // has no children to build, else 1.
  int Initialize();
  int Message(const PegMessage& m) override;
  bool TimerRunning() const { return m_timerRunning; }

 private:
  const MessageBoxLayout* m_node;
  bool m_timerRunning = false;
};

// What the application's control factory makes for a control record of
// class 3176-3185: the box control, its id the high half of the record's
// type word (class id in the low half); null for another class.
CMessageBoxControl* MakeMessageBoxControl(uint32_t typeWord, const PegRect& rect,
                                          const MessageBoxLayout* node);

// Builds the children of a layout record list into `parent`.
void BuildBoxChildren(PegThing* parent, const BoxChild* children, size_t count);

// The screen of a message-box layout, its control not yet initialised;
// null for an unknown layout. The caller owns it.
PegWindow* CreateMessageBoxScreen(uint16_t layout);
// Puts the box on the presentation manager as the top screen, initialised,
// with `text` (copied) in child `textChild`; null for an unknown layout or
// a control that builds nothing. The caller removes and deletes it.
PegWindow* OpenMessageBox(uint16_t layout, uint16_t textChild, const WCHAR* text);

// Runs the kit's queue until `ends` takes a message (true), or the kit
// ends first (false; its exit is posted again for the outer loop), or
// `watched` is destroyed (false, *watchedDestroyed set). Deletions queued
// meanwhile are left to the outer loop.
bool RunModalLoop(const std::function<bool(const PegMessage&)>& ends,
                  const PegThing* watched = nullptr, bool* watchedDestroyed = nullptr);

// Runs the layout modally; the id of the control whose signal 4 ended it,
// or 0 for an unknown layout or when the kit ended first.
uint16_t RunMessageBox(uint16_t layout, uint16_t textChild, const WCHAR* text, int, int);
// The same with a text for each of several children (child id, text).
uint16_t RunMessageBox(uint16_t layout,
                       std::initializer_list<std::pair<uint16_t, const WCHAR*>> texts);
