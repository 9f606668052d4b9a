// The recorder view library's save window.
#include "vxsave.h"

#include "addmedia.h"
#include "media/uidialogs.h"
#include "musicview/tuneshelf.h"
#include "recorder/voxdeck.h"
#include "recorder.h"
#include "recsave.h"

namespace {

// Builds the save window from shared bitmaps and turns each button press into a save followed by a
// navigation request or playback. Clicked is the hub: the name button leads to EditName, while the
// three actions pass through SaveStep, which saves once and then just answers true. m_saved and
// m_itemId carry the outcome from there to the later requests, to PlayRecording and to the back
// key. The navigation link, player and resources come from the shared AddMedia() state, which must
// stay set for as long as the window lives.
constexpr int32_t kVxImageIds[10] = {1342, 1245, 1120, 1121, 1119, 1122, 1032, 1033, 1031, 1034};
// In the order of m_actions: Clicked treats index 0 as play, 1 as show item and 2 as show place.
constexpr int32_t kVxActionTexts[3] = {158, 159, 160};
constexpr UINT kVxFormatLeft = 4, kVxFormatCentre = 5;

}  // namespace

// The controls go before the bitmaps, because they were built with pointers to them. Only images
// that were loaded are released, so a window whose Build stopped halfway cleans up correctly.
VoxdeckSaveWnd::~VoxdeckSaveWnd() {
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
  DeleteControls();
  for (int32_t i = 0; i < 10; ++i)
    if (m_images[i]) UiReleaseResBitmap(kVxImageIds[i], 16);
}

// The pointers are cleared so that a later call, or a null check elsewhere, does not meet a
// deleted control.
void VoxdeckSaveWnd::DeleteControls() {
  for (SimpleBmpButton*& b : m_actions) {
    delete b;
    b = nullptr;
  }
  delete m_nameButton;
  delete m_hint;
  delete m_title;
  m_nameButton = nullptr, m_hint = nullptr, m_title = nullptr;
}

// Stops at the first failure and leaves what exists in the members for the destructor. By index,
// image 0 is the background, 1 the title's, 2 to 5 belong to the name button and 6 to 9 to the
// three actions.
bool VoxdeckSaveWnd::Build() {
  for (int32_t i = 0; i < 10; ++i)
    if (!m_images[i] && UiLoadResBitmap(kVxImageIds[i], &m_images[i], 16) != 1) return false;
  HINSTANCE res = AddMedia().resources;
  UiBitmap* bg = m_images[0];
  m_title = new SimpleLabel(bg, 0);
  if (!m_title->Create(m_window, res, 0, 23, 240, 22)) return false;
  m_title->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, kVxFormatLeft);
  m_title->SetMargins(0, 10, 0, 0);
  m_title->SetImage(m_images[1], nullptr, 0);
  m_title->SetText(AddMediaText(155).c_str());
  m_hint = new SimpleLabel(bg, 0);
  if (!m_hint->Create(m_window, res, 0, 48, 240, 20)) return false;
  m_hint->SetFont(13, 0, kUiFontFace, 1, 0, kVxFormatLeft);
  m_hint->SetMargins(0, 8, 0, 0);
  m_hint->SetText(AddMediaText(250).c_str());
  m_nameButton = new SimpleBmpButton(m_images[2], m_images[3], m_images[4], m_images[5], nullptr,
                                     nullptr, bg, 12);
  if (!m_nameButton->Create(m_window, res, 7, 66, 225, 33)) return false;
  m_nameButton->SetFont(13, 0, kUiFontFace, 1, 0, kVxFormatLeft);
  m_nameButton->SetMargins(0, 5, 0, 0);
  m_nameButton->SetText(RecordingButtonText(m_name).c_str());
  for (int32_t i = 0; i < 3; ++i) {
    m_actions[i] = new SimpleBmpButton(m_images[6], m_images[7], m_images[8], m_images[9], nullptr,
                                       nullptr, bg, 12);
    // The rows start at 142, 187 and 232 and are 33 high, which leaves 12 pixels between them.
    if (!m_actions[i]->Create(m_window, res, 27, 142 + 45 * i, 186, 33)) return false;
    m_actions[i]->SetFont(15, 0, kUiFontFace, 1, 0, kVxFormatCentre);
    m_actions[i]->SetText(AddMediaText(kVxActionTexts[i]).c_str());
  }
  return true;
}

LRESULT VoxdeckSaveWnd::OnInitDialog() {
  UiReleaseCapture();  // the pen, from the opener's button
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  // A window that could not be built ends with 2, the same result as a removed card.
  if (!Build()) {
    EndDialog(2);
    return 0;
  }
  SetForegroundWindow(m_window);
  SetText(u"LmxSaveRecordingWnd000000");
  m_actions[0]->SetFocus();
  return 0;
}

int32_t VoxdeckSaveWnd::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT* result) {
  switch (message) {
    case WM_INITDIALOG:
      // The base class handles the message first; its result is then replaced by that of
      // OnInitDialog.
      SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
      *result = OnInitDialog();
      return 1;
    case kUiMsgButtonClicked: Clicked(lParam); break;
    case WM_COPYDATA: *result = 1; return 1;
    default: return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
  }
  *result = 0;
  return 1;
}

void VoxdeckSaveWnd::Clicked(LPARAM control) {
  auto* sender = reinterpret_cast<SimpleBmpButton*>(control);
  // A member whose control does not exist is null too, so a null sender would match it below.
  if (!sender) return;
  if (sender == m_nameButton) {
    // Once the take is saved the name is fixed, and the button does nothing.
    if (!m_saved) EditName();
  } else if (sender == m_actions[0]) {
    // Noted before SaveStep changes it: the position is asked for only by the press that did the
    // saving. Show place as the first action sends 1325 and 202; after an earlier save it sends
    // 202 alone.
    const bool before = m_saved;
    if (!SaveStep()) return;
    if (!before) AddMediaRequest(m_window, kNavStorePosition, m_itemId);
    PlayRecording();
  } else if (sender == m_actions[1]) {
    // This action never asks for the position, even when its own press saves the take.
    if (!SaveStep()) return;
    AddMediaRequest(m_window, kNavShowRecordingItem, m_itemId);
  } else if (sender == m_actions[2]) {
    const bool before = m_saved;
    if (!SaveStep()) return;
    if (!before) AddMediaRequest(m_window, kNavStorePosition, m_itemId);
    AddMediaRequest(m_window, kNavShowRecordingPlace, m_itemId);
  }
}

void VoxdeckSaveWnd::EditName() {
  RecordingNameDlg dialog(m_name, AddMedia().resources);
  const INT_PTR result = dialog.DoModal(AddMedia().resources, kUiDialogTemplate, m_window);
  if (result == 1 && !dialog.Name().empty()) m_name = dialog.Name();
  // The card may have gone while the name dialog was open, so this is checked after it closes,
  // whatever its result was.
  if (!UiCardInserted()) {
    EndDialog(2);
    return;
  }
  if (m_nameButton) m_nameButton->SetText(RecordingButtonText(m_name).c_str());
  if (m_actions[0]) m_actions[0]->SetFocus();
}

// False leaves m_saved unset, so the user can change the name or simply press again. A result of
// kRecSavedUnmarked shows the failure message yet counts as saved; treating it as a failure would
// save the same take a second time.
bool VoxdeckSaveWnd::SaveStep() {
  if (m_saved) return true;
  const RecSaveResult saved = SaveTakeAs(m_name, &m_itemId);
  switch (saved) {
    case kRecNameTaken: AddMediaMessage(m_window, 148, 234, 0); return false;
    case kRecBadName: AddMediaMessage(m_window, 148, 249, 0); return false;
    case kRecSaved: break;
    case kRecSavedUnmarked:
      // The file and its record are both there: the recording is saved,
      // only the list of this library's recordings will not show it.
      RecorderSaveFailed(m_window);
      break;
    default:
      // Not saved: the take is still temp.aac and the next press tries
      // again.
      RecorderSaveFailed(m_window);
      return false;
  }
  m_saved = true;
  // The host's recording list is read again, so the new recording shows
  // in it.
  if (PlayerBinding* player = AddMedia().player)
    if (CMediaQueryList* recordings = player->GetQueryList2())
      recordings->SetSource(recordings->GetSource());
  return true;
}

void VoxdeckSaveWnd::PlayRecording() {
  HMODULE lib = LoadLibraryW(TUNESHELF_MODULE);
  auto entry =
      lib ? reinterpret_cast<TuneshelfRecordingFn>(GetProcAddress(lib, TUNESHELF_RECORDING_EXPORT))
          : nullptr;
  // Without the library or its export the window stays open, with the take already saved.
  if (!entry) {
    if (lib) FreeLibrary(lib);
    return;
  }
  AddMediaState& s = AddMedia();
  // While fnRecording runs, a card removal must not end this window beneath the player's;
  // OnCardRemoved looks at this flag.
  m_outside = false;
  TuneshelfNavLink* link = VoxdeckLink() ? VoxdeckLink()->PlaybackLink() : nullptr;
  const int32_t result =
      entry(s.resources, m_window, s.library, s.manager, m_itemId, link, s.player, s.dialogStacks);
  m_outside = true;
  // Unloaded only after the entry has returned, as its code lives in the library.
  FreeLibrary(lib);
  // 4096 is passed on so the windows below close too; any other answer, 0 for instance, becomes
  // 1003.
  EndDialog(result == int32_t(kUiDialogClosedFromHere) ? kUiDialogClosedFromHere : 1003);
}

// The window underneath is looked up before EndDialog, while this one still has its place above
// it.
void VoxdeckSaveWnd::OnCardRemoved(int32_t) {
  if (!m_outside) return;
  // The navigation link's current view goes back to the recorder screen.
  if (VoxdeckNavLink* link = VoxdeckLink())
    if (TuneshelfNavLink* host = link->PlaybackLink())
      host->SetCurrentWindow(UiDialogUnder(m_window));
  EndDialog(2);
}

// The new handle is stored for later use as well: the name dialog and fnRecording take their
// resources from the same state. The null checks cover a message that arrives before the controls
// exist.
LRESULT VoxdeckSaveWnd::OnLanguageChanged(LPARAM resources) {
  AddMedia().resources = reinterpret_cast<HINSTANCE>(resources);
  if (m_title) m_title->SetText(AddMediaText(155).c_str());
  if (m_hint) m_hint->SetText(AddMediaText(250).c_str());
  for (int32_t i = 0; i < 3; ++i)
    if (m_actions[i]) m_actions[i]->SetText(AddMediaText(kVxActionTexts[i]).c_str());
  return 0;
}
