// The item screens' Options pages as a user meets them over a stored
// waypoint or geocache: Duplicate asks, takes a new name through the text
// entry (a taken one is refused and entered again, an unchanged one makes
// nothing), and the Info page saves the copy; Delete through the holder;
// the point limit.
#include "editorfixture.h"

#include <ce/bytes.h>
#include <ce/deviceio.h>
#include <ce/kernel.h>

#include "items/toolbarclient.h"
#include "editors/itemoptions.h"
#include "navscreens/textentry.h"
#include "ui/notebook.h"
#include "userdata/udsfunctions.h"

namespace optionstoolbar {

// A "SHL0:" of the test's own: the title runs it was given, "" for a
// clear.
HANDLE g_device = nullptr;
// A clear appends an empty entry and a title add overwrites the last one, so a clear followed by
// "Options" leaves one entry, "Options". back() is therefore what the toolbar shows now.
std::vector<std::u16string> g_titles;

// The driver is registered once per process. Later calls return at the flag and leave the recorded
// titles alone, so a test clears g_titles itself.
void Install() {
  static bool done = false;
  if (done) return;
  done = true;
  ce::DeviceIoHooks io{};
  io.close = [](HANDLE) {};
  ce::add_device_driver(
      u"SHL",
      [](LPCWSTR, DWORD, DWORD, DWORD, DWORD) -> HANDLE {
        // The event is never signalled or waited on here. It only supplies a handle value by which
        // the control hook knows its own device.
        return g_device = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      },
      io,
      [](HANDLE h, DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*,
         bool& handled) -> BOOL {
        // A control code on another handle is reported as unhandled, and the value of the
        // assignment makes the result FALSE as well.
        if (h != g_device) return handled = false;
        const auto* b = static_cast<const uint8_t*>(in);
        if (code == toolbar_codes::kRemoveAll) g_titles.emplace_back();
        // The size is compared before any byte of the item is read. An item whose byte 12 is not 1
        // leaves the recorded titles unchanged.
        if (code == toolbar_codes::kAddItem && inSize == kToolbarItemSize && b[12] == 1) {
          std::u16string text;
          // Byte 15 counts UTF-16 units, not bytes, and the text starts at byte 16, low byte
          // first. "Info" has a count of 4 and fills bytes 16 to 23.
          for (size_t i = 0; i < b[15]; ++i)
            text += static_cast<char16_t>(ce::get_le16(b + 16 + 2 * i));
          // back() needs an entry, so after g_titles is cleared a kRemoveAll has to arrive before
          // the first title.
          g_titles.back() = text;
        }
        return TRUE;
      });
}

}  // namespace optionstoolbar

namespace {

using namespace editortest;
using screentest::Host;

class ItemOptions : public CreateFrom {
 protected:
  // Only the presentation's first child is searched, so the item screen must be in front when this
  // is called.
  static PegThing* Page(uint16_t classId) {
    return PegKit::Current()->Presentation().First()->Find(classId, true);
  }
  // This returns script text for Host::Script and taps nothing itself. A missing page or child
  // gives "idle", which keeps a joined script valid and leaves the failure to the test's next
  // expectation. Edges 10 and 29 give a tap at 19.
  static std::string TapOn(PegThing* page, WORD child) {
    PegThing* c = page ? page->Find(child, true) : nullptr;
    if (!c) return "idle";
    const PegRect& r = c->Rect();
    return Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The stored item in its slot, its screen on the Options page.
  static void OpenOptions(Host& host, int screen, const char16_t* name) {
    // The slot is filled before the open is posted, because the screen works on the item it finds
    // there. Screen 106 uses the waypoint slot and page host 3229; any other number means the
    // geocache slot and 3234.
    screentest::RunOnUi([screen, name] {
      if (screen == 106) {
        EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
        slot.Reset();
        slot.holder = CItemHolder(CWaypointNameCache::Instance().FindByName(name));
        slot.editMode = 6;
      } else {
        EditedItemState<CGeocacheItemHolder>& slot = GetEditedGeocacheSlot();
        slot.Reset();
        slot.holder = CGeocacheItemHolder(CGeocacheNameCache::Instance().FindByName(name));
        slot.editMode = 6;
      }
    });
    host.Post(screentest::kOpen, static_cast<WPARAM>(screen), 0);
    screentest::RunOnUi([screen] {
      auto* h = dynamic_cast<CInfoPageHost*>(Page(screen == 106 ? 3229 : 3234));
      // Options is the last tab, so its index is one below the count: with three tabs it is 2.
      h->Notebook()->SetCurrentTab(UCHAR(h->Notebook()->TabCount() - 1));
    });
  }
  // The text entry must already be open over the screen. If the assertion fails it returns from
  // this helper only, and the calling test runs on.
  static void Enter(Host& host, int screen, const std::u16string& text, PegThing* back) {
    ASSERT_EQ(host.Children(screen), std::vector<int>{84});
    screentest::RunOnUi([text] {
      PegPresentationManager& pm = PegKit::Current()->Presentation();
      // The entry gets the keys first, so that the Escape below closes it and not the item screen.
      // The text is put straight into the shared result instead of being typed.
      pm.SetCurrentThing(pm.First()->Find(84, false));
      GetTextEntryData()->result = text;
    });
    Host::Script("key 0x1B; idle");
    screentest::RunOnUi([back] { PegKit::Current()->Presentation().SetCurrentThing(back); });
  }
  // This writes to the store only; the name cache has to be loaded again before the geocache can
  // be found by name.
  void StoreGeocache(const char16_t* name) {
    CGeocacheItemHolder holder;
    holder.GetData().text = name;
    holder.GetData().longitude = 854321;
    holder.GetData().latitude = 4712345;
    holder.Commit();
  }
};

TEST_F(ItemOptions, DuplicateRefusesATakenNameThenSavesTheCopyUnderTheNewOne) {
  StoreWaypoint(u"Camp");
  StoreWaypoint(u"Other");
  // OpenOptions finds the waypoint through this cache, so the load comes after both stores and
  // before the screen opens.
  CWaypointNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenOptions(host, 106, u"Camp");
  PegThing* page = Page(CWaypointOptionsPage::kClassId);
  ASSERT_NE(page, nullptr);
  host.Drawn();
  Host::Script(TapOn(page, CItemOptionsPage::kDuplicate));
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Duplicate Waypoint"));
  Host::Script(kYes);
  EXPECT_EQ(GetTextEntryData()->title, u"Enter Waypoint Name");
  EXPECT_EQ(GetTextEntryData()->initial, u"Camp");
  Enter(host, 106, u"Other", page->Find(CItemOptionsPage::kAlert, true));
  EXPECT_NE(Host::Joined(host.Drawn())
                .find(u"Waypoint Other already exists. Please select a different name."),
            std::u16string::npos);
  Host::Script("snap editors_duplicate_name_taken; " + kOk);
  // The entry again, without the question.
  ASSERT_EQ(host.Children(106), std::vector<int>{84});
  Enter(host, 106, u"Camp Copy", page->Find(CItemOptionsPage::kAlert, true));
  // Camp, Other and Camp Copy make three; the refused attempt added nothing.
  EXPECT_EQ(CWaypointNameCache::Instance().Count(), 3u);
  EXPECT_FALSE(FindWaypointByName(ctx_, u"Camp Copy").IsNull());
  EXPECT_FALSE(FindWaypointByName(ctx_, u"Camp").IsNull());
  EXPECT_EQ(GetEditedItemSlot().editMode, 6);
  // The slot has moved from the original to the copy, so further actions on the page apply to Camp
  // Copy.
  EXPECT_EQ(GetEditedItemSlot().holder.GetName(), u"Camp Copy");
}

TEST_F(ItemOptions, AnUnchangedNameOrADeclinedQuestionMakesNoCopy) {
  StoreWaypoint(u"Camp");
  CWaypointNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenOptions(host, 106, u"Camp");
  PegThing* page = Page(CWaypointOptionsPage::kClassId);
  Host::Script(TapOn(page, CItemOptionsPage::kDuplicate) + "; " + kNo);
  EXPECT_TRUE(host.Children(106).empty());
  EXPECT_EQ(GetEditedItemSlot().editMode, 6);
  Host::Script(TapOn(page, CItemOptionsPage::kDuplicate) + "; " + kYes);
  // Camp is already stored, yet giving back the initial name is no clash: the entry closes, the
  // count stays 1 and the slot keeps the original.
  Enter(host, 106, u"Camp", page->Find(CItemOptionsPage::kAlert, true));
  EXPECT_EQ(CWaypointNameCache::Instance().Count(), 1u);
  EXPECT_EQ(GetEditedItemSlot().editMode, 6);
  EXPECT_EQ(GetEditedItemSlot().holder.GetName(), u"Camp");
}

TEST_F(ItemOptions, AtThePointLimitDuplicateOnlySaysSo) {
  StoreWaypoint(u"Camp");
  CWaypointNameCache::Instance().Load();
  // With one waypoint stored, a limit of 1 is already reached, so the tap brings the message and
  // neither the question nor the text entry.
  UdsLimits::Instance()->WP_GC = 1;
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenOptions(host, 106, u"Camp");
  host.Drawn();
  Host::Script(TapOn(Page(CWaypointOptionsPage::kClassId), CItemOptionsPage::kDuplicate));
  EXPECT_NE(Host::Joined(host.Drawn()).find(u"The point limit for this unit has been reached."),
            std::u16string::npos);
  Host::Script(kOk);
  EXPECT_TRUE(host.Children(106).empty());
  EXPECT_EQ(GetEditedItemSlot().editMode, 6);
}

TEST_F(ItemOptions, AGeocacheIsDuplicatedAndTheCopyDeletedThroughItsHolders) {
  StoreGeocache(u"Old Oak");
  CGeocacheNameCache::Instance().Clear();
  CGeocacheNameCache::Instance().Load();
  // The key is read back from the cache, since that is what FindByName looks up, and the single
  // result proves that nothing else was loaded.
  const std::vector<std::u16string> keys = CGeocacheNameCache::Instance().KeysWithPrefix(u"");
  ASSERT_EQ(keys.size(), 1u);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenOptions(host, 108, keys[0].c_str());
  PegThing* page = Page(CGeocacheOptionsPage::kClassId);
  ASSERT_NE(page, nullptr);
  std::vector<std::u16string> drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"Duplicate Geocache"));
  EXPECT_TRUE(Host::Has(drawn, u"Delete Geocache"));
  Host::Script("snap editors_geocache_options");
  Host::Script(TapOn(page, CItemOptionsPage::kDuplicate) + "; " + kYes);
  EXPECT_EQ(GetTextEntryData()->title, u"Enter Geocache Name");
  Enter(host, 108, u"Young Oak", page->Find(CItemOptionsPage::kAlert, true));
  EXPECT_EQ(CGeocacheNameCache::Instance().Count(), 2u);
  EXPECT_EQ(GetEditedGeocacheSlot().holder.GetName(), u"Young Oak");
  // A cleared isNew shows that the copy in the slot counts as a stored item, which the deletion
  // below relies on.
  EXPECT_FALSE(GetEditedGeocacheSlot().holder.GetData().isNew);
  host.Drawn();
  Host::Script(TapOn(page, CItemOptionsPage::kDelete));
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Delete Geocache?"));
  Host::Script(kYes);
  EXPECT_NE(host.Stack().front(), 108);
  // Two geocaches less the copy held in the slot leave one.
  EXPECT_EQ(CGeocacheNameCache::Instance().Count(), 1u);
}

// The current page's title is on the shell toolbar: "Info" or "Options"
// as the item screen hands each page "current"; closing the item screen
// clears it.
TEST_F(ItemOptions, EachPageTitlesTheToolbarWhileItIsCurrent) {
  // The driver has to be in place before the client opens its device.
  optionstoolbar::Install();
  ASSERT_TRUE(CToolbarClient::Instance().Open());
  StoreWaypoint(u"Camp");
  CWaypointNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  // Titles recorded before this point are dropped, so the checks below see only what the item
  // screen sends.
  optionstoolbar::g_titles.clear();
  OpenOptions(host, 106, u"Camp");
  auto* itemScreen = dynamic_cast<CInfoPageHost*>(Page(3229));
  ASSERT_NE(itemScreen, nullptr);
  // The tab was chosen while opening; handing the screen "current" makes it send that page's
  // title.
  screentest::RunOnUi([itemScreen] { itemScreen->Message(PegMessage(kPegMsgCurrent)); });
  ASSERT_FALSE(optionstoolbar::g_titles.empty());
  EXPECT_EQ(optionstoolbar::g_titles.back(), u"Options");
  screentest::RunOnUi([itemScreen] {
    // The tab changes before the message, because the title sent is that of the page selected at
    // that moment.
    itemScreen->Notebook()->SetCurrentTab(0);
    itemScreen->Message(PegMessage(kPegMsgCurrent));
  });
  EXPECT_EQ(optionstoolbar::g_titles.back(), u"Info");
  Host::Script("key 0x1B; idle");
  EXPECT_NE(host.Stack().front(), 106);
  // An empty last entry means that the final call was a clear with no title after it.
  EXPECT_EQ(optionstoolbar::g_titles.back(), u"") << "the item screen's titles went with it";
  CToolbarClient::Instance().Close();
}

}  // namespace
