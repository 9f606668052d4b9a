// The rename dialog's checks and its edit line: names refused whatever
// put them in the line, the extension of the file name only, an existing
// target refused, refused characters untypable, device keys to the dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ce/uiscript.h"
#include "photoview/filenamedlg.h"
#include "photoview/pvlibrary.h"
#include "support/gridfixture.h"
#include "support/kitfixture.h"

namespace {

// The dialog's and the keyboard's pictures.
constexpr int32_t kPictures[] = {
    1342, 1245, 1237, 1238, 1031, 1034, 1032, 1033, 1004, 1009, 1005, 1006, 1007, 1008, 1010,
    1013, 1011, 1012, 1221, 1224, 1222, 1223, 1095, 1098, 1096, 1097, 1088, 1090, 1091, 1093,
    1094, 1089, 1092, 1133, 1138, 1134, 1135, 1136, 1137, 1053, 1056, 1054, 1055, 1099, 1102,
    1100, 1101, 1211, 1214, 1212, 1213, 1201, 1204, 1202, 1203, 1139, 1142, 1140, 1141, 1143,
    1146, 1144, 1145, 1189, 1192, 1190, 1191, 1167, 1170, 1168, 1169, 1171, 1174, 1172, 1173};

class Rename : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    std::filesystem::create_directories(root_->path() / "sdmmc" / "DCIM.2008");
    for (const char* f : {"a.b.jpg", "noext", "taken.jpg"})
      std::ofstream(root_->path() / "sdmmc" / "DCIM.2008" / f) << "x";
    std::map<int32_t, std::vector<uint8_t>> pack;
    for (int32_t id : kPictures) pack[id] = kittest::SolidBmp(8, 8, {0x70, 0x70, 0x70});
    pack[1342] = kittest::SolidBmp(240, 320, {0x30, 0x40, 0x60});
    WritePack(pack);
  }
};

TEST_F(Rename, NamesAreCheckedAndTheExtensionComesFromTheFileName) {
  const WCHAR* kDotted = u"\\sdmmc\\DCIM.2008\\a.b.jpg";
  const WCHAR* kBare = u"\\sdmmc\\DCIM.2008\\noext";
  struct Row {
    const char* legend;
    const WCHAR* text;
    const WCHAR* old;
    UINT refusal;
    const char16_t* path;
  } rows[] = {
      {"a new name keeps the last extension", u"c.d", kDotted, 0, u"\\sdmmc\\DCIM.2008\\c.d.jpg"},
      {"leading blanks go", u"  holiday", kDotted, 0, u"\\sdmmc\\DCIM.2008\\holiday.jpg"},
      {"no dot in the file name: no extension", u"plain", kBare, 0, u"\\sdmmc\\DCIM.2008\\plain"},
      {"blanks only", u"   ", kDotted, kNameTextEmpty, nullptr},
      {"empty", u"", kDotted, kNameTextEmpty, nullptr},
      {"a parent folder", u"..\\x", kDotted, kNameTextEmpty, nullptr},
      {"a backslash", u"a\\b", kDotted, kNameTextEmpty, nullptr},
      {"a slash", u"a/b", kDotted, kNameTextEmpty, nullptr},
      {"two dots alone", u"..", kDotted, kNameTextEmpty, nullptr},
      {"a reserved character", u"what?", kDotted, kNameTextEmpty, nullptr},
      {"a control character", u"a\tb", kDotted, kNameTextEmpty, nullptr},
      {"longer than 64", u"0123456789012345678901234567890123456789012345678901234567890123456789",
       kDotted, kNameTextEmpty, nullptr},
      {"its own name", u"a.b", kDotted, kNameTextExists, nullptr},
      {"another file's name", u"taken", kDotted, kNameTextExists, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    WCHAR name[260] = u"kept", path[260] = {};
    EXPECT_EQ(PvCheckNewName(r.text, r.old, name, path, 260), r.refusal);
    if (r.path) {
      EXPECT_EQ(std::u16string(path), r.path);
    }
    if (r.refusal == kNameTextEmpty) {
      EXPECT_EQ(std::u16string(name), u"kept");
    }
  }
}

class ScriptedName : public FileNameDlg {
 public:
  using FileNameDlg::FileNameDlg;
  void Tell(UINT text) override { told.push_back(text); }
  void OnUpKeyDown() override { ++ups; }
  std::vector<UINT> told;
  std::atomic<int> ups{0};
};

TEST_F(Rename, TheDialogRefusesPastedNamesAndEndsWithACheckedOne) {
  HMODULE reskit = LoadLibraryW(u"ReskitTest.dll");
  ASSERT_NE(reskit, nullptr);
  ScriptedName dialog(u"a.b", u"\\sdmmc\\DCIM.2008\\a.b.jpg", reskit);
  std::u16string typed;
  std::atomic<int32_t> caretMoved{0}, pageKeys{-1};
  std::thread script([&] {
    HWND w = nullptr;
    for (int i = 0; i < 2000 && !w; ++i) {
      if (!UiOpenDialogs().empty()) w = UiOpenDialogs().back();
      if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ce::wait_ui_idle(5000);
    if (!w) return;
    HWND edit = dialog.EditLine()->GetHandle();
    SendMessageW(edit, WM_KEYDOWN, VK_UP, 0);  // the device's key: to the dialog
    for (const char16_t* pasted : {u"..\\x", u"a\\b", u"   "}) {
      SetWindowTextW(edit, pasted);
      SendMessageW(w, WM_COMMAND, IDOK, 0);
    }
    // Typed, the refused characters never arrive.
    SetWindowTextW(edit, u"");
    for (char16_t c : std::u16string(u"c:/d*x")) SendMessageW(edit, WM_CHAR, c, 0);
    // The keyboard's backspace key sends the backspace character.
    SendMessageW(edit, WM_CHAR, 8, 0);
    WCHAR text[64] = {};
    GetWindowTextW(edit, text, 64);
    typed = text;
    SendMessageW(edit, kEditMsgLeft, 0, 0);
    SendMessageW(edit, WM_CHAR, u'.', 0);
    // Enter in the line reaches the keyboard through the dialog. The test
    // language library has no page strings, so only the fixed keys exist
    // and the first of them in the grid, cursor left, has the highlight.
    DWORD before = 0, after = 0;
    SendMessageW(edit, EM_GETSEL, WPARAM(&before), 0);
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(edit, EM_GETSEL, WPARAM(&after), 0);
    caretMoved = int32_t(before) - int32_t(after);
    pageKeys = dialog.Keyboard()->Board()->PageKeyCount();
    pvtest::Snapshot("rename");
    SendMessageW(w, WM_COMMAND, IDOK, 0);
  });
  const INT_PTR r = dialog.DoModal(reskit, kUiDialogTemplate, nullptr);
  script.join();
  EXPECT_EQ(dialog.ups, 1);
  EXPECT_EQ(dialog.told, (std::vector<UINT>{kNameTextEmpty, kNameTextEmpty, kNameTextEmpty}));
  EXPECT_EQ(typed, u"cd");
  EXPECT_EQ(pageKeys, 0);
  EXPECT_EQ(caretMoved, 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::u16string(dialog.Name()), u"c.d");
  FreeLibrary(reskit);
}

}  // namespace
