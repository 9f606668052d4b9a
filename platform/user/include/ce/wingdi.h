// GDI of the Windows CE subset on RGB565 surfaces: a window DC draws on the
// frame buffer clipped to the window's visible part, a memory DC on the
// bitmap selected into it (a DIB section of 16 bits (5-6-5), 24 or 32).
// Text is TrueType through FreeType; faces not found fall back to DejaVu.
// Glyphs are hinted and one colour unless the font asks for smoothing
// (lfQuality ANTIALIASED_QUALITY or CLEARTYPE_QUALITY).
#pragma once

#include "ce/types.h"

#ifndef CE_HWND_DEFINED
#define CE_HWND_DEFINED
typedef struct HWND__* HWND;
#endif
#ifndef CE_HDC_DEFINED
#define CE_HDC_DEFINED
typedef struct HDC__* HDC;
#endif
typedef void* HGDIOBJ;
typedef struct HBRUSH__* HBRUSH;
typedef struct HFONT__* HFONT;
typedef struct HBITMAP__* HBITMAP;
typedef struct HPEN__* HPEN;
typedef DWORD COLORREF;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;

#pragma pack(push, 2)
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

// With BI_BITFIELDS the three colour masks follow the header.
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[3];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

typedef struct tagLOGFONTW {
  LONG lfHeight;  // negative: character height in pixels; positive: cell height
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[32];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
} TEXTMETRICW, *LPTEXTMETRICW;

#define RGB(r, g, b)                                                                               \
  (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>(c))
#define GetGValue(c) (static_cast<BYTE>((c) >> 8))
#define GetBValue(c) (static_cast<BYTE>((c) >> 16))
#define CLR_INVALID 0xFFFFFFFFu

#define BI_RGB 0u
#define BI_BITFIELDS 3u
#define DIB_RGB_COLORS 0u

#define SRCCOPY 0x00CC0020u
#define PATCOPY 0x00F00021u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

#define PS_SOLID 0
#define PS_NULL 5

#define TRANSPARENT 1
#define OPAQUE 2

#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

#define FW_NORMAL 400
#define FW_BOLD 700

#define DT_TOP 0x0000u
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0001u
#define DT_RIGHT 0x0002u
#define DT_VCENTER 0x0004u
#define DT_BOTTOM 0x0008u
#define DT_WORDBREAK 0x0010u
#define DT_SINGLELINE 0x0020u
#define DT_NOCLIP 0x0100u
#define DT_CALCRECT 0x0400u
#define DT_NOPREFIX 0x0800u

#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A bitmap whose pixels the caller reaches through *bits. 16 bits per pixel
// are 5-6-5 (BI_BITFIELDS masks 0xF800, 0x07E0, 0x001F, or BI_RGB); 24 and
// 32 are blue, green, red (and unused). Null for other formats.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Objects selected into a DC live on until deselected.
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// The description of a font (a LOGFONTW, size bytes at most); the bytes
// copied, 0 for other objects.
int GetObjectW(HGDIOBJ object, int size, void* out);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH GetSysColorBrush(int index);
DWORD GetSysColor(int index);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Solid pens of a width (at least 1); PS_NULL draws nothing; other styles
// draw solid.
HPEN CreatePen(int style, int width, COLORREF colour);
// The closed polygon filled with the selected brush (even-odd, through
// pixel centres) and outlined with the selected pen, a square of the pen's
// width at each point of every edge. FALSE for fewer than 2 points.
BOOL Polygon(HDC dc, const POINT* points, int count);
// SRCCOPY, BLACKNESS and WHITENESS; clipped to both surfaces.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Lines counted from the bottom of a bottom-up image, from the top of a
// top-down one. Returns the lines set.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
int GetDeviceCaps(HDC dc, int index);

// 3-D edges: two lines on each chosen side, the outer pair (BDR_*OUTER)
// and the inner pair (BDR_*INNER), raised ones light at the top and left,
// sunken ones the reverse. BF_ADJUST shrinks the rectangle by what was
// drawn.
#define BDR_RAISEDOUTER 0x0001u
#define BDR_SUNKENOUTER 0x0002u
#define BDR_RAISEDINNER 0x0004u
#define BDR_SUNKENINNER 0x0008u
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001u
#define BF_TOP 0x0002u
#define BF_RIGHT 0x0004u
#define BF_BOTTOM 0x0008u
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_ADJUST 0x2000u
BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);

// lfEscapement 2700 turns the text a quarter clockwise: lines run down the
// screen, the cell's top to the right, inside the rectangle DrawTextW is
// given (extents stay those of the unturned text).
HFONT CreateFontIndirectW(const LOGFONTW* font);
// Registers a TrueType file under its family name; the number of faces added.
int AddFontResourceW(LPCWSTR path);
// Forgets the faces a file added; FALSE when it added none. Fonts already
// made from them keep drawing.
BOOL RemoveFontResourceW(LPCWSTR path);
// count -1: up to the terminator. Returns the text height (DT_CALCRECT: the
// rectangle is set to the text's extent and nothing is drawn).
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx);
// The extent of the text; *fit: how many characters fit in maxExtent (when
// fit is given); dx[i]: the extent of the first i + 1 characters.
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                           LPSIZE size);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
