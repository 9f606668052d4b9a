// The geocache screen as a user meets it after Create From: the Info page
// with its ratings and hider, the Details page with its three texts, save,
// and the geocache read back from the store into a second screen.
#include "editorfixture.h"
#include "editors/itemoptions.h"
#include "navscreens/textentry.h"
#include "peg/pegwidgets.h"
#include "ui/dropdown.h"
#include "ui/notebook.h"
#include "userdata/udsfunctions.h"
#include "userdata/udsgeocache.h"
#include "items/defaultnames.h"

namespace {

using namespace editortest;
using screentest::Host;

class GeocacheEditor : public CreateFrom {
 protected:
  template <class Page>
  static Page* Find(uint16_t classId) {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* p = dynamic_cast<Page*>(s->Find(classId, true))) return p;
    return nullptr;
  }
  static CGeocacheEditor* Editor() { return Find<CGeocacheEditor>(CGeocacheEditor::kClassId); }
  static CGeocacheDetailsEditor* Details() {
    return Find<CGeocacheDetailsEditor>(CGeocacheDetailsEditor::kClassId);
  }
  static void ShowPage(int page) {
    screentest::RunOnUi([page] {
      Find<CInfoPageHost>(CInfoPageHost::kClassId)->Notebook()->SetCurrentTab(UCHAR(page));
    });
  }
  static std::string TapOn(PegThing* page, WORD child) {
    PegThing* c = page ? page->Find(child, true) : nullptr;
    if (!c) return "idle";
    const PegRect& r = c->Rect();
    return Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The text entry over the screen takes `text`, then Back returns it.
  static void Enter(Host& host, const std::u16string& text, PegThing* back) {
    ASSERT_EQ(host.Children(108), std::vector<int>{84});
    screentest::RunOnUi([text] {
      PegPresentationManager& pm = PegKit::Current()->Presentation();
      pm.SetCurrentThing(pm.First()->Find(84, false));
      GetTextEntryData()->result = text;
    });
    Host::Script("key 0x1B; idle");
    ASSERT_TRUE(host.Children(108).empty());
    screentest::RunOnUi([back] { PegKit::Current()->Presentation().SetCurrentThing(back); });
  }
  void OpenNew(Host& host) {
    host.Post(screentest::kOpen, 109, 0);
    Host::Script(kHere);
    ASSERT_EQ(host.Stack().front(), 108);
    ASSERT_NE(Editor(), nullptr);
  }
  // The list's open of a stored geocache.
  static void OpenStored(Host& host, const char16_t* identifier) {
    screentest::RunOnUi([identifier] {
      EditedItemState<CGeocacheItemHolder>& slot = GetEditedGeocacheSlot();
      slot.Reset();
      slot.holder = CGeocacheItemHolder(CGeocacheNameCache::Instance().FindByName(identifier));
      slot.editMode = 6;
    });
    host.Post(screentest::kOpen, 108, 0);
  }
};

TEST_F(GeocacheEditor, RatingsHiderAndDetailsAreStoredAndShownAgain) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  std::vector<std::u16string> drawn = host.Drawn();
  for (const char16_t* t : {u"GC0001", u"DIFFICULTY", u"TERRAIN", u"HIDER", u"LOCATION"})
    EXPECT_TRUE(Host::Has(drawn, t)) << std::string(t, t + std::char_traits<char16_t>::length(t));
  Host::Script("snap editors_geocache_info_new");
  // Both lists offer the nine ratings; a choice is the page's value.
  auto* difficulty =
      dynamic_cast<CDropDownList*>(Editor()->Find(CGeocacheEditor::kDifficulty, true));
  auto* terrain = dynamic_cast<CDropDownList*>(Editor()->Find(CGeocacheEditor::kTerrain, true));
  ASSERT_NE(difficulty, nullptr);
  ASSERT_NE(terrain, nullptr);
  std::vector<std::u16string> ratings;
  for (int i = 0; difficulty->GetItem(i); ++i)
    ratings.push_back(dynamic_cast<PegPrompt*>(difficulty->GetItem(i))->DataGet());
  EXPECT_EQ(ratings, (std::vector<std::u16string>{u"1", u"1.5", u"2", u"2.5", u"3", u"3.5", u"4",
                                                  u"4.5", u"5"}));
  // A tap opens the list; the choice is the list's entry, then its signal.
  Host::Script(TapOn(Editor(), CGeocacheEditor::kDifficulty));
  EXPECT_TRUE(difficulty->IsOpen());
  auto choose = [](CDropDownList* list, int index) {
    screentest::RunOnUi([list, index] {
      list->Close();
      list->SelectIndex(index);
      Editor()->Message(PegMessage(PegSignalType(list->Id(), kPegSigListSelect), Editor()));
    });
  };
  choose(difficulty, 4);  // "3"
  EXPECT_EQ(Editor()->Difficulty(), 3.0);
  choose(terrain, 7);  // "4.5"
  EXPECT_EQ(Editor()->Terrain(), 4.5);
  Host::Script(TapOn(Editor(), CGeocacheEditor::kHider));
  EXPECT_EQ(GetTextEntryData()->title, u"Enter Hider");
  Enter(host, u"Hannah", Editor()->Find(CItemInfoPage::kSave));
  EXPECT_EQ(Editor()->Hider(), u"Hannah");

  ShowPage(1);
  ASSERT_NE(Details(), nullptr);
  const std::u16string longText(300, u'x');
  struct Entry {
    WORD field;
    const char16_t* title;
    std::u16string text;
  };
  for (const Entry& e :
       {Entry{CGeocacheDetailsEditor::kHint, u"Enter Hint", u"Under the root"},
        Entry{CGeocacheDetailsEditor::kShort, u"Enter Short Description", u"A small box"},
        Entry{CGeocacheDetailsEditor::kLong, u"Enter Long Description", longText}}) {
    Host::Script(TapOn(Details(), e.field));
    EXPECT_EQ(GetTextEntryData()->title, e.title);
    Enter(host, e.text, Details()->Find(e.field, true));
  }
  Host::Script("snap editors_geocache_details");
  ShowPage(0);
  Host::Script(TapOn(Editor(), CItemInfoPage::kSave));
  // Down to the map, which then hears the menu key (the main menu opens).
  EXPECT_EQ(host.Stack(), (std::vector<int>{1, 23}));
  ASSERT_EQ(CGeocacheNameCache::Instance().Count(), 1u);

  // A second screen over the stored geocache, read back from the store,
  // shows what was saved.
  CGeocacheNameCache::Instance().Clear();
  CGeocacheNameCache::Instance().Load();
  const std::vector<std::u16string> keys = CGeocacheNameCache::Instance().KeysWithPrefix(u"");
  ASSERT_EQ(keys.size(), 1u);
  OpenStored(host, keys[0].c_str());
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->Difficulty(), 3.0);
  EXPECT_EQ(Editor()->Terrain(), 4.5);
  EXPECT_EQ(Editor()->Hider(), u"Hannah");
  drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"Hannah"));
  const CGeocacheEditData& d = GetEditedGeocacheSlot().holder.GetData();
  EXPECT_EQ(d.hint, u"Under the root");
  EXPECT_EQ(d.shortText, u"A small box");
  EXPECT_EQ(d.longText, longText);
  // Closing an unchanged stored geocache writes nothing and asks nothing.
  Host::Script("key 0x1B; idle");
  EXPECT_NE(host.Stack().front(), 108);
}

// Geocaches are told apart by their identifier: the page accepts any
// name, and the store keeps a second geocache of a name already used.
TEST_F(GeocacheEditor, ANameAnotherGeocacheHasIsKeptUnderItsOwnIdentifier) {
  {
    CGeocacheItemHolder taken;
    taken.GetData().text = u"Old Oak";
    taken.Commit();
  }
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  Host::Script(TapOn(Editor(), CItemInfoPage::kName));
  EXPECT_EQ(GetTextEntryData()->title, u"Enter Geocache Name");
  Enter(host, u"Old Oak", Editor()->Find(CItemInfoPage::kSave));
  EXPECT_EQ(Editor()->Name(), u"Old Oak");
  host.Drawn();
  Host::Script(TapOn(Editor(), CItemInfoPage::kSave));
  EXPECT_EQ(Host::Joined(host.Drawn()).find(u"already exists"), std::u16string::npos);
  EXPECT_EQ(host.Stack(), (std::vector<int>{1, 23}));
  CGeocacheNameCache::Instance().Clear();
  CGeocacheNameCache::Instance().Load();
  const std::vector<std::u16string> keys = CGeocacheNameCache::Instance().KeysWithPrefix(u"");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);
}

TEST_F(GeocacheEditor, AnIdentifierTheStoreHoldsIsRefusedWithItsText) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  // The identifier the new geocache will get reaches the store another way
  // (from the PC) while the screen is open: the lists do not know it.
  WCHAR code[32] = {};
  ASSERT_TRUE(MakeDefaultGeocacheName(code));
  const std::u16string id(reinterpret_cast<const char16_t*>(code));
  GeocacheDetails other;
  other.cacheId = id;
  other.name = u"From the PC";
  GeocacheRecord stored;
  ctx_.BeginTransOrThrow();
  StoreNewGeocache(other, ctx_, stored);
  ctx_.CommitOrThrow();
  // A name of the entry's full 50 characters still leaves the notice whole.
  Host::Script(TapOn(Editor(), CItemInfoPage::kName));
  Enter(host, std::u16string(50, u'N'), Editor()->Find(CItemInfoPage::kSave));
  host.Drawn();
  Host::Script(TapOn(Editor(), CItemInfoPage::kSave));
  const std::u16string shown = Host::Joined(host.Drawn());
  EXPECT_NE(shown.find(u"Geocache"), std::u16string::npos);
  EXPECT_NE(shown.find(u"already exists"), std::u16string::npos) << "text 646";
  EXPECT_NE(shown.find(u"different name."), std::u16string::npos) << "the notice cut short";
  // The notice over the screen, which stays for another name.
  EXPECT_EQ(host.Stack(), (std::vector<int>{60, 108, 109, 23}));
  ovnCStdVariant key;
  key.VariantSetString(id.c_str(), true);
  GeocacheRecordSet same = FindGeocachesByCacheId(ctx_, ovnSeekEqual, key);
  int count = 0;
  while (same.Next()) ++count;
  EXPECT_EQ(count, 1);
}

TEST_F(GeocacheEditor, TheDetailsKeepEachLabelEightPixelsBelowTheGrownFieldAbove) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  ShowPage(1);
  CGeocacheDetailsEditor* page = Details();
  ASSERT_NE(page, nullptr);
  auto rect = [page](WORD id) { return page->Find(id, true)->Rect(); };
  const int shortHeight = rect(CGeocacheDetailsEditor::kShort).Height();
  for (size_t length : {size_t{5}, size_t{200}, size_t{600}}) {
    SCOPED_TRACE(length);
    Host::Script(TapOn(page, CGeocacheDetailsEditor::kHint));
    Enter(host, std::u16string(length, u'w') + u" end",
          page->Find(CGeocacheDetailsEditor::kHint, true));
    const PegRect hint = rect(CGeocacheDetailsEditor::kHint);
    const auto* box = dynamic_cast<PegTextBox*>(page->Find(CGeocacheDetailsEditor::kHint, true));
    EXPECT_GE(hint.Height(), static_cast<int>(box->Lines().size()) * box->LineHeight());
    EXPECT_EQ(rect(CGeocacheDetailsEditor::kShortLabel).top, hint.bottom + 8);
    EXPECT_EQ(rect(CGeocacheDetailsEditor::kShort).top,
              rect(CGeocacheDetailsEditor::kShortLabel).bottom + 1);
    EXPECT_EQ(rect(CGeocacheDetailsEditor::kShort).Height(), shortHeight);
    EXPECT_EQ(rect(CGeocacheDetailsEditor::kLongLabel).top,
              rect(CGeocacheDetailsEditor::kShort).bottom + 8);
    EXPECT_EQ(rect(CGeocacheDetailsEditor::kLong).top,
              rect(CGeocacheDetailsEditor::kLongLabel).bottom + 1);
  }
  Host::Script("snap editors_geocache_details_grown");
}

TEST_F(GeocacheEditor, BackOnANewGeocacheAsksAndFromAnotherPageGoesThroughTheInfoPage) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  ShowPage(3);
  host.Drawn();
  Host::Script("key 0x1B; idle");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Cancel Create Geocache?"));
  Host::Script(kNo);
  EXPECT_EQ(host.Stack().front(), 108);
  // The user's touch of the Options page gives it the keys again.
  screentest::RunOnUi([] {
    PegKit::Current()->Presentation().SetCurrentThing(
        Find<PegThing>(CGeocacheOptionsPage::kClassId)->Find(CItemOptionsPage::kAlert, true));
  });
  Host::Script("key 0x1B; idle; " + kYes);
  EXPECT_NE(host.Stack().front(), 108);
  EXPECT_EQ(CGeocacheNameCache::Instance().Count(), 0u);
  EXPECT_EQ(GetEditedGeocacheSlot().editMode, 0);
}

}  // namespace
