// Dialogs from our template format and their controls: static text and
// icon, push button, check box, read-only edit, progress bar, rich edit
// (the plain text of the RTF streamed in) and the etched line. A template
// is UTF-8 text, one item a line, sizes in dialog units (a quarter of the
// font's average character width across, an eighth of its height down):
//   DIALOG <cx> <cy> "<caption>"
//   FONT <points> "<face>"
//   <KIND> <id> <x> <y> <cx> <cy> ["<text>"]
// KIND: LTEXT CTEXT ICON PUSHBUTTON DEFPUSHBUTTON AUTOCHECKBOX EDITRO
// PROGRESS RICHEDIT ETCHEDLINE. Id -1 is an unnumbered control. A program
// keeps templates as RT_DIALOG resources (ce/resources.h).
#pragma once

#include <ce/winuser.h>
#include <windows.h>

#include <string>
#include <vector>

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef DWORD (*EDITSTREAMCALLBACK)(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* got);

typedef struct _editstream {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
} EDITSTREAM;

#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define BN_CLICKED 0
#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define STM_SETICON 0x0170u
#define STM_GETICON 0x0171u
#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETREADONLY 0x00CFu
#define EM_SETMARGINS 0x00D3u
#define EM_GETLIMITTEXT 0x00D5u
#define EC_LEFTMARGIN 0x0001u
#define EC_RIGHTMARGIN 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define WM_CTLCOLOREDIT 0x0133u
#define EM_STREAMIN 0x0449u
#define SF_TEXT 0x0001u
#define SF_RTF 0x0002u
#define PBM_SETRANGE 0x0401u
#define PBM_SETPOS 0x0402u
#define PBM_GETPOS 0x0408u
#define MAKEWPARAM(lo, hi)                                         \
  (static_cast<WPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) | \
                       (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))

// A dialog from template resource `name` (MAKEINTRESOURCEW id) of the module
// (null: the program): WM_INITDIALOG goes to proc with param, and proc sees
// every message first (TRUE: handled). A parent makes it a child window at
// (0, 0) of it. Null when the template is missing or does not parse.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
// An RT_ICON resource (a packed DIB) of the module; null when missing.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// An RT_BITMAP resource (a packed DIB of 16, 24 or 32 bits, BI_RGB or
// BI_BITFIELDS) as a new DIB section the caller deletes; null when missing
// or malformed.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// Modal dialogs: a top-level dialog (the owner, when given, disabled
// meanwhile) shown after WM_INITDIALOG (a control given the focus there
// keeps it) and run in a loop of its own until
// EndDialog; the result EndDialog gave. DialogBoxIndirectParamW takes the
// template text itself, ended by a zero byte. -1 when the template is
// missing or does not parse. A WM_QUIT ends the loop (with 0) and is posted
// again for the caller's loop.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void* templateText, HWND parent,
                                DLGPROC proc, LPARAM param);
// Ends a modal dialog's loop with the result (the window goes when the
// loop ends); FALSE for a window that runs no modal loop.
BOOL EndDialog(HWND dialog, INT_PTR result);

namespace ce {

// A dialog from template text (see above).
HWND create_dialog_from_text(const std::string& text, HWND parent, DLGPROC proc, LPARAM param,
                             std::string* error = nullptr);
// Modal dialogs open now, innermost last.
std::vector<HWND> modal_dialogs();
// Dialog units of the template's font in pixels.
int32_t dialog_x(int32_t units);
int32_t dialog_y(int32_t units);
// The plain text of an RTF document: groups of destinations (font and
// colour tables, pictures) skipped, \par and \line as line breaks, \'hh
// as code page 1252, \uN as that character.
std::u16string rtf_plain_text(const std::string& rtf);
// The text a control shows (rich edit: the plain text), for tests.
std::u16string control_text(HWND control);

}  // namespace ce
