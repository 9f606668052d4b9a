// GUI kit basic types and numbers: rectangles (signed 16-bit, inclusive
// edges), points, RGB565 colours, the message type numbers, style and status
// bits, key codes and object type numbers that the kit's callers rely on.
// Only the numbers bind; the names are the kit's own.
#pragma once

#include "ce/types.h"

struct PegPoint {
  SHORT x, y;
};

// Inclusive on all four edges: {0, 0, 9, 9} is ten pixels wide. A rectangle
// whose right is left of its left (or bottom above top) is empty.
struct PegRect {
  SHORT left, top, right, bottom;

  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool IsEmpty() const { return right < left || bottom < top; }
  bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  bool Contains(const PegPoint& p) const { return Contains(p.x, p.y); }
  bool Overlaps(const PegRect& o) const {
    return o.left <= right && o.right >= left && o.top <= bottom && o.bottom >= top;
  }
  PegRect operator&(const PegRect& o) const;  // intersection, possibly empty
  PegRect operator|(const PegRect& o) const;  // bounding union; an empty side is ignored
  bool operator==(const PegRect& o) const = default;
  void Shift(int dx, int dy);
};

constexpr PegRect kPegEmptyRect = {0, 0, -1, -1};

// RGB565, as the canvas stores it.
typedef WORD PegColour;

constexpr PegColour PegRgb(int r, int g, int b) {
  return static_cast<PegColour>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
}

// Message types.
enum : WORD {
  kPegMsgDestroy = 3,
  kPegMsgResize = 4,
  kPegMsgHide = 7,
  kPegMsgShow = 8,
  kPegMsgPointerMove = 9,
  kPegMsgPointerDown = 10,
  kPegMsgPointerUp = 11,
  kPegMsgRightDown = 12,
  kPegMsgRightUp = 13,
  kPegMsgPaint = 14,
  kPegMsgCurrent = 15,
  kPegMsgNotCurrent = 16,
  kPegMsgPointerEnter = 17,
  kPegMsgPointerLeave = 18,
  kPegMsgExit = 22,
  kPegMsgVScroll = 26,
  kPegMsgHScroll = 27,
  kPegMsgTimer = 32,
  kPegMsgKeyDown = 33,
  kPegMsgKeyUp = 34,
  kPegMsgLanguage = 19,  // the string tables' language changed
  kPegMsgResources = 44,
  kPegMsgFirstSignal = 0x8000,  // 0x8000 + 16 × id + signal number
  kPegMsgFirstUser = 0x4000,
};

// Signal numbers (bit N of the notification mask enables signal N).
enum : BYTE {
  kPegSigFocusIn = 1,
  kPegSigFocusOut = 2,
  kPegSigClicked = 4,
  kPegSigForward = 8,
  kPegSigBack = 9,
  kPegSigRadio = 10,
  kPegSigMarqueeEnd = 11,
  kPegSigListSelect = 12,
};

constexpr WORD PegSignalType(WORD id, BYTE signal) {
  return static_cast<WORD>(kPegMsgFirstSignal + 16 * id + signal);
}

// Style word.
enum : DWORD {
  kPegFrameNone = 0x01,
  kPegFrameThin = 0x02,
  kPegFrameRaised = 0x04,
  kPegFrameRecessed = 0x08,
  kPegFrameThick = 0x10,
  kPegFrameMask = 0x1F,
  kPegTextRight = 0x20,
  kPegTextLeft = 0x40,
  kPegStyleRepeat = 0x10000,
  kPegStylePressed = 0x20000,
  kPegStyleCopyText = 0x10000000,
  kPegStyleHighlight = 0x20000000,
  kPegStyleProgram = 0x40000000,
  kPegStyleEnabled = 0x80000000,
};

// Status word.
enum : DWORD {
  kPegStatVisible = 0x01,
  kPegStatCurrent = 0x02,
  kPegStatSelectable = 0x04,
  kPegStatNonClient = 0x20,
  kPegStatFocus = 0x40,
  kPegStatContinuous = 0x200,
  kPegStatTabStop = 0x400,
  kPegStatFocusBits = kPegStatSelectable | kPegStatFocus | kPegStatTabStop,
  kPegStatCapture = 0x800,
  // Set by an object whose drawing leaves parts of its rectangle unpainted
  // (what lies behind shows through); without it an object hides what is
  // behind it, and the kit skips drawing that.
  kPegStatTransparent = 0x100000,
  // Switched off by the program (DisableControl): it and what it holds take
  // no pen, and its keys go to what holds it.
  kPegStatSwitchedOff = 0x200000,
};

// Window scroll mode.
enum : BYTE {
  kPegScrollV = 0x01,
  kPegScrollAutoV = 0x02,
  kPegScrollH = 0x04,
  kPegScrollAutoH = 0x08,
  kPegScrollContinuous = 0x80,
};

// Key codes carried in the parameter of kPegMsgKeyDown and kPegMsgKeyUp.
enum : SHORT {
  kPegKeyCancel = 3,
  kPegKeyBack = 8,
  kPegKeyEnter = 13,
  kPegKeyEscape = 27,
  kPegKeySpace = 32,
  kPegKeyDefault = 35,
  kPegKeyUpAlt = 604,
  kPegKeyDownAlt = 605,
  kPegKeyUp = 606,
  kPegKeyDown = 607,
  kPegKeyLeft = 608,
  kPegKeyRight = 609,
};

// Object type numbers.
enum : WORD {
  kPegTypeThing = 0,
  kPegTypeVScroll = 7,
  kPegTypeIcon = 8,
  kPegTypeTextButton = 11,
  kPegTypeBitmapButton = 13,
  kPegTypeStatusBar = 16,
  kPegTypePrompt = 17,
  kPegTypeMarqueeButton = 20,
  kPegTypeSlider = 21,
  kPegTypeMultiLinePrompt = 26,
  kPegTypeWindow = 512,
  kPegTypePresentation = 513,
  kPegTypeGrid = 514,
  kPegTypeNotebook = 520,
  kPegTypeVerticalList = 524,
};

// Colour slots of an object, each holding an index into the kit's colour
// table.
enum : BYTE {
  kPegColourNormal = 0,
  kPegColourSelected = 1,
  kPegColourText = 2,
  kPegColourSelectedText = 3,
};

// The kit's default colour table indexes.
enum : BYTE {
  kPegBlack = 0,
  kPegRed = 1,
  kPegGreen = 2,
  kPegBrown = 3,
  kPegBlue = 4,
  kPegMagenta = 5,
  kPegCyan = 6,
  kPegLightGray = 7,
  kPegDarkGray = 8,
  kPegLightRed = 9,
  kPegLightGreen = 10,
  kPegYellow = 11,
  kPegLightBlue = 12,
  kPegLightMagenta = 13,
  kPegLightCyan = 14,
  kPegWhite = 15,
};
