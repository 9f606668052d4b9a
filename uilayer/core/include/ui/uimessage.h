// The program's view of one GUI kit message: type, parameter, source,
// target and payload in several shapes, without touching the kit's record.
#pragma once

#include <cstdint>

#include "peg/pegmessage.h"

class CUiObject;
class CUiWindow;

class CUiMessage {
 public:
  // Payload shapes of GetData/SetData.
  enum Kind { kWord = 0, kAddress = 1, kRect = 2, kPoint = 3 };

  CUiMessage();                                      // zeroed record, scratch
  explicit CUiMessage(uint32_t typeWord);            // record with that type word, scratch
  CUiMessage(CUiWindow* target, uint32_t typeWord);  // targeted at the window, no scratch
  explicit CUiMessage(PegMessage* record);           // takes ownership, no scratch
  ~CUiMessage();
  CUiMessage(const CUiMessage&) = delete;
  CUiMessage& operator=(const CUiMessage&) = delete;

  uint16_t GetType() const;
  int32_t GetParam() const;
  void SetParam(int16_t value);
  // Type in the low half, parameter in the high half.
  void SetTypeWord(uint32_t value);
  PegThing* GetTarget() const;
  void SetTarget(CUiObject* wrapper);
  void SetSource(CUiObject* wrapper);
  PegMessage* GetKitMessage() const;

  // Kind 0: the first payload word as a value; 1, 4..8: the payload's
  // address; 2: a rectangle of four int32_t, 3: a point of two int32_t,
  // both in the scratch (null when the message has none). Other kinds: null.
  void* GetData(int kind);
  uint32_t GetWord() const;
  // Kind 0: `value` itself becomes the first payload word (32 bits); the other kinds
  // read the shape from the address `value`.
  void SetData(int kind, uintptr_t value);

  bool IsKind4() const;
  // Kit signals are types from 0x8000 up; 48820 is the close signal of the
  // control with id 1003 and not taken as one.
  bool IsSignal() const;

 private:
  struct Impl;
  Impl* m_impl = nullptr;
};
