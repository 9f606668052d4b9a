// Screens built from compiled layout records: builders, the group and
// notebook containers, factories, the end-of-list and ignored records, the
// style mapping and the text conversion.
#include <string>

#include "controlsfixture.h"
#include "ui/colorscheme.h"
#include "ui/icontext.h"
#include "ui/layoutcontainers.h"
#include "ui/notebook.h"
#include "ui/scrolllist.h"
#include "ui/scrollpanel.h"

namespace {

using ctest::LayoutWriter;

// A control made by the test factory; it refuses to initialise when asked.
class FactoryControl : public CBaseControl {
 public:
  FactoryControl(uint16_t id, const PegRect& r, bool fails)
      : CBaseControl(id, r, 0, nullptr, nullptr), m_fails(fails) {}
  bool Initialize() override { return !m_fails; }

 private:
  bool m_fails;
};

// Handles tag 2: rectangle at 0, id at 8, "fail to initialise" at 12.
class TestFactory : public ControlFactoryBase {
 public:
  bool Create(PegThing* parent, const LayoutRecordBuffer& record, ovnCNamedObjectMap*) override {
    // The record's body starts four bytes in, so the offsets here are the same ones Factory()
    // writes through the pointer it gets from Record().
    const uint8_t* b = record.data() + 4;
    const PegRect r = {static_cast<SHORT>(ce::get_le16(b)), static_cast<SHORT>(ce::get_le16(b + 2)),
                       static_cast<SHORT>(ce::get_le16(b + 4)),
                       static_cast<SHORT>(ce::get_le16(b + 6))};
    // Counted before the control is made, so a control that then refuses to initialise is counted
    // too.
    ++made;
    auto* c = new FactoryControl(ce::get_le16(b + 8), r, b[12] != 0);
    // Under a notebook the control is only attached and the result is true whatever byte 12 says;
    // the "fail to initialise" flag takes effect only through AddAndInitialize.
    if (dynamic_cast<CSequentialNotebook*>(parent)) {
      LayoutAddChild(parent, c);
      return true;
    }
    return AddAndInitialize(parent, c);
  }
  bool Handles(uint32_t tag) override { return tag == 2; }
  int made = 0;
};

// Tests write records into `layout`, close each run with List(), call Ready(), and then Load()
// with a number List() returned. The reader works on `layout.tables` itself, so a test can still
// change the tables between two loads.
struct Loader : ctest::KitFixture {
  LayoutWriter layout;
  std::unique_ptr<LayoutReader> reader;
  TestFactory factory;
  void SetUp() override {
    ctest::KitFixture::SetUp();
    CGuiEngine::Instance()->AddFactory(&factory);
    CGuiEngine::Instance()->AddFactory(&factory);  // listed once
  }
  void TearDown() override {
    // The reader and the factory are members of this fixture, so the engine has to let go of both
    // before the fixture is destroyed and the next test starts.
    CGuiEngine::Instance()->SetLayoutReader(nullptr);
    CGuiEngine::Destroy();  // forgets the reader and the test's factory
  }
  // Starts the reader over the tables written so far.
  void Ready(const ScreenDescriptor* root = nullptr) {
    // Replacing the reader destroys the former one, so the engine must be handed the new pointer
    // each time. RunsStopOrGoOnAsTheirRecordsSay comes through here once per case.
    reader = std::make_unique<LayoutReader>(&layout.tables, root);
    CGuiEngine::Instance()->SetLayoutReader(reader.get());
  }
  void Factory(uint16_t id, bool fails = false) {
    uint8_t* b = layout.Record(2);
    LayoutWriter::Rect(b, 0, 200, 99, 219);
    ce::put_le16(b + 8, id);
    b[12] = fails ? 1 : 0;
  }
  bool Load(uint32_t list) {
    // Each call makes a new loader over the same screen, so what several loads build adds up under
    // it; tests that load twice use different ids to tell the results apart.
    LayoutLoader loader(screen);
    return loader.Load(layout.Node(list), nullptr);
  }
  // How many objects under the screen carry `id`.
  int Count(WORD id, const PegThing* under = nullptr) const {
    int n = 0;
    // `under` itself is not counted, only what lies below it. The recursion passes a non-null `c`,
    // so the fallback to the whole screen applies to the outermost call alone.
    for (PegThing* c = (under ? under : screen)->First(); c; c = c->Next())
      n += (c->Id() == id) + Count(id, c);
    return n;
  }
};

TEST_F(Loader, GroupsInTheMiddleAndAtTheEndBuildEveryRecordOnceInOrder) {
  layout.IconText(0, 10, 99, 29, 1, "One");
  layout.IconText(0, 30, 99, 49, 2, "Two");
  // A list's number is known only once the list is closed, so the lists that groups point to are
  // written before the list holding the groups.
  const uint32_t inner = layout.List();
  layout.IconText(0, 0, 99, 19, 3, "Three");
  const uint32_t last = layout.List();
  layout.IconText(0, 0, 99, 9, 10, "Before");
  // This group sits between other records: after its inner list the loader must come back to the
  // outer run and go on with record 11.
  layout.Group(0, 10, 119, 99, inner);
  Factory(11);
  layout.Group(0, 100, 119, 150, last);
  const uint32_t top = layout.List();
  Ready();
  ASSERT_TRUE(Load(top));
  // A count of 0 would mean a record lost after a nested list, 2 a record read again.
  for (WORD id : {1, 2, 3, 10, 11}) EXPECT_EQ(Count(id), 1) << id;
  EXPECT_EQ(factory.made, 1);
  // The screen's own children, newest first: the two groups around the
  // factory's control, after the first icon text.
  std::vector<std::string> kinds;
  for (PegThing* c = screen->First(); c; c = c->Next())
    kinds.push_back(dynamic_cast<CScrollPanel*>(c) ? "group" : std::to_string(c->Id()));
  EXPECT_EQ(kinds, (std::vector<std::string>{"group", "11", "group", "10"}));
  auto* text = dynamic_cast<CIconText*>(screen->Find(2));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text->DataGet())), u"Two");
  EXPECT_TRUE(text->Style() & kPegStyleEnabled);
  EXPECT_TRUE(text->Style() & kPegTextLeft);
}

TEST_F(Loader, TextsWithoutAFontTakeTheEnginesDefaultFont) {
  layout.IconText(0, 0, 99, 19, 1, "Plain");
  // The font is the four bytes at 44 of the body. Writing 7 there gives text 3 a font of its own,
  // while text 1 keeps none.
  ce::put_le32(layout.IconText(0, 40, 99, 59, 3, "Own") + 44, 7);
  const uint32_t top = layout.List();
  Ready();
  EXPECT_EQ(GetDefaultFont(), 0);  // no record yet
  // The default font is the first of the four values, as the 32 read back below shows.
  const uint16_t record[4] = {32, 0, 0, 0};
  CGuiEngine::Instance()->SetFontRecord(record);
  EXPECT_EQ(GetDefaultFont(), 32);
  ASSERT_TRUE(Load(top));
  auto font = [&](WORD id) { return dynamic_cast<CIconText*>(screen->Find(id))->FontId(); };
  EXPECT_EQ(font(1), 32);
  EXPECT_EQ(font(3), 7);
  CGuiEngine::Instance()->SetFontRecord(nullptr);
  EXPECT_EQ(GetDefaultFont(), 0);
}

TEST_F(Loader, RunsStopOrGoOnAsTheirRecordsSay) {
  struct Case {
    const char* legend;
    std::vector<int> tags;  // 7: an icon text with the next id; others as they are
    bool result;
    int built;  // icon texts built
  } cases[] = {
      {"tag 3 ends the run after what came before", {7, 3, 7}, false, 1},
      {"tag 16 is read and skipped", {16, 7, 7}, true, 2},
      {"a tag no one handles stops the run", {7, 99, 7}, false, 1},
      {"a failed factory stops the run", {7, 1002, 7}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    uint16_t id = 100;
    for (int tag : c.tags) {
      // The numbers in `tags` are not all record tags: 7 stands for an icon text and 1002 for a
      // tag 2 record, id 900, whose control refuses to initialise. Others are written as bare
      // records with that tag.
      if (tag == 7)
        layout.IconText(0, 0, 50, 19, id++, "x");
      else if (tag == 1002)
        Factory(900, true);
      else
        layout.Record(static_cast<uint32_t>(tag));
    }
    const uint32_t list = layout.List();
    Ready();
    // Each case loads into an owner of its own, so the count below sees only what this case built.
    auto* owner = new ctest::RecordingScreen({0, 0, 239, 296}, 51);
    screen->Add(owner);
    LayoutLoader loader(owner);
    // A false result does not undo the run: with {7, 3, 7} the first icon text stays, the last is
    // never reached, and one is counted.
    EXPECT_EQ(loader.Load(layout.Node(list), nullptr), c.result);
    int built = 0;
    for (PegThing* k = owner->First(); k; k = k->Next())
      built += dynamic_cast<CIconText*>(k) != nullptr;
    EXPECT_EQ(built, c.built);
    // A control whose Initialize failed never stays.
    EXPECT_EQ(owner->Find(900), nullptr);
    // Remove hands the owner back and the test deletes it, so no case leaves objects on the screen
    // for the next.
    delete screen->Remove(owner);
  }
}

TEST_F(Loader, NotebookPagesLoadFromTheirListsAndAPageOfIconTextsIsRefused) {
  layout.IconText(0, 0, 99, 19, 21, "North");
  layout.IconText(0, 20, 99, 39, 22, "South");
  const uint32_t texts1 = layout.List();
  layout.IconText(0, 0, 99, 19, 23, "East");
  const uint32_t texts2 = layout.List();
  layout.Group(0, 30, 239, 200, texts1);
  const uint32_t page1 = layout.List();
  layout.Group(0, 30, 239, 200, texts2);
  const uint32_t page2 = layout.List();
  // This page holds an icon text directly, with no group around it, which is what gets it refused.
  layout.IconText(0, 0, 99, 19, 24, "Bad");
  const uint32_t badPage = layout.List();
  // Body of a notebook record: rectangle at 0, id at 8, number of pages at 16, then page entries
  // of 40 bytes from 20 on. An entry starts with its tab text and has its list number 36 bytes in,
  // so the two list numbers stand at 56 and 96.
  auto notebook = [&](uint32_t second, uint16_t id) {
    uint8_t* b = layout.Record(kLayoutTagNotebook);
    LayoutWriter::Rect(b, 0, 10, 239, 220);
    ce::put_le16(b + 8, id);
    b[16] = 2;
    std::strcpy(reinterpret_cast<char*>(b + 20), "Map");
    ce::put_le32(b + 20 + 36, page1);
    std::strcpy(reinterpret_cast<char*>(b + 60), "Trip");
    ce::put_le32(b + 60 + 36, second);
  };
  notebook(page2, 30);
  const uint32_t good = layout.List();
  // The first page of this notebook is a good one. A single bad page must therefore cost the whole
  // notebook, and neither id 31 nor text 24 may be left on the screen.
  notebook(badPage, 31);
  const uint32_t bad = layout.List();
  Ready();

  ASSERT_TRUE(Load(good));
  auto* nb = dynamic_cast<CNotebook*>(screen->Find(30, false));
  ASSERT_NE(nb, nullptr);
  EXPECT_EQ(nb->TabCount(), 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(nb->TabText(1))), u"Trip");
  EXPECT_EQ(nb->CurrentTab(), 0);
  ASSERT_NE(nb->GetPage(0), nullptr);
  ASSERT_NE(nb->GetPage(1), nullptr);
  EXPECT_NE(nb->GetPage(0)->Find(22), nullptr);
  EXPECT_NE(nb->GetPage(1)->Find(23), nullptr);

  EXPECT_FALSE(Load(bad));
  EXPECT_EQ(screen->Find(31, false), nullptr);
  EXPECT_EQ(Count(24), 0);
}

TEST_F(Loader, WithoutAListTheOwnersScreenIsLoadedAndAnEmptyListIsRefused) {
  layout.IconText(0, 0, 99, 19, 41, "Own");
  const uint32_t own = layout.List();
  // Closing a list straight after another gives one without records.
  const uint32_t empty = layout.List();
  // The descriptor's id has to equal the owner's, 50, because that is how a load without a list
  // finds its records. The owner with id 77 below has no descriptor and is refused.
  ScreenDescriptor d{50, layout.Node(own), nullptr, nullptr};
  layout.tables.screens.push_back({50, &d});
  Ready(&d);
  LayoutLoader loader(screen);  // id 50
  EXPECT_TRUE(loader.Load(nullptr, nullptr));
  EXPECT_EQ(Count(41), 1);
  EXPECT_FALSE(Load(empty));
  auto* other = new ctest::RecordingScreen({0, 0, 9, 9}, 77);
  screen->Add(other);
  LayoutLoader none(other);
  EXPECT_FALSE(none.Load(nullptr, nullptr));
  CGuiEngine::Instance()->SetLayoutReader(nullptr);
  // This list is the one loaded with success above, so only the missing reader can make it fail
  // here.
  EXPECT_FALSE(Load(own));  // no reader
}

// Inner lists without a record: the scroll list from this layer, the item
// list from the maker the layer above hands in (none: refused).
TEST_F(Loader, InnerListsTakeTheirCutRectanglesStylesAndScrollMode) {
  // Set beforehand so that the check at the end can show that adding the list clears it.
  screen->AddStatus(0x8000);
  LayoutLoader loader(screen);
  // Coordinates are cut to 16 bits: 0x10005 becomes 5. The item list's 0x10000 + 290 below becomes
  // 290 in the same way.
  ASSERT_TRUE(loader.AddScrollList(0x10000 + 5, 10, 200, 150, 81));
  auto* scroll = dynamic_cast<CScrollList*>(screen->Find(81, false));
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->Rect(), (PegRect{5, 10, 200, 150}));
  EXPECT_EQ(scroll->Style() & 0x40002000u, 0x40002000u);
  EXPECT_EQ(scroll->ScrollMode(), 130);
  EXPECT_FALSE(screen->Status() & 0x8000);

  LayoutLoader::SetItemListMaker(nullptr);
  EXPECT_FALSE(loader.AddItemList(0, 0, 99, 99, 82));
  EXPECT_EQ(screen->Find(82, false), nullptr);
  // Static, so that the maker can write to it without a capture.
  static DWORD madeStyle;
  LayoutLoader::SetItemListMaker([](const PegRect& r, WORD id, DWORD style) -> PegWindow* {
    madeStyle = style;
    return new PegVerticalList(r, id, style);
  });
  ASSERT_TRUE(loader.AddItemList(0, 160, 239, 0x10000 + 290, 82));
  // The maker belongs to the class, not to one loader, so it is taken away again before other
  // tests run.
  LayoutLoader::SetItemListMaker(nullptr);
  auto* items = dynamic_cast<PegWindow*>(screen->Find(82, false));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->Rect(), (PegRect{0, 160, 239, 290}));
  EXPECT_EQ(madeStyle, 0x2000u);
  EXPECT_EQ(items->ScrollMode(), 130);
}

// Tables whose icon-text body is shorter than the builder's fields: the
// fields past it read as zero, even where an earlier record of the full
// length left its values behind in the same place.
TEST_F(Loader, AnIconTextBodyShorterThanItsFieldsLeavesThemZero) {
  // Writes the fields past the font: four two-byte bitmap ids at 52 to 58, holding 300 to 303,
  // then two colours at 60 and 64.
  const auto full = [&](uint16_t id) {
    uint8_t* b = layout.IconText(0, 0, 99, 19, id, "North");
    for (int slot = 0; slot < 4; ++slot) ce::put_le16(b + 52 + 2 * slot, 300 + slot);
    ce::put_le32(b + 60, 5);
    ce::put_le32(b + 64, 6);
    return layout.List();
  };
  const uint32_t first = full(41);
  const uint32_t second = full(42);
  Ready();
  ASSERT_TRUE(Load(first));
  for (LayoutTagEntry& t : layout.tables.tags)
    if (t.tag == kLayoutTagIconText) t.bodyLength = 48;  // up to the font
  ASSERT_TRUE(Load(second));
  auto* had = dynamic_cast<CIconText*>(screen->Find(41, false));
  auto* cut = dynamic_cast<CIconText*>(screen->Find(42, false));
  ASSERT_NE(had, nullptr);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(had->Bitmap(3), 303);
  EXPECT_EQ(had->GetColour(kPegColourSelectedText), 6);
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(cut->Bitmap(slot), 0) << slot;
  EXPECT_EQ(cut->GetColour(kPegColourText), 0);
  EXPECT_EQ(cut->GetColour(kPegColourSelectedText), 0);
  EXPECT_EQ(cut->Style(), MapLayoutStyle(0x7A0));
  // DataGet may give null, from which no string can be built, so null is compared as an empty
  // text.
  EXPECT_EQ(std::u16string(cut->DataGet() ? cut->DataGet() : u""), u"");
  EXPECT_NE(had->Style(), cut->Style());
}

// Tables that number the containers 27 (group) and 35 (notebook): those
// tags build the containers, and the UI layer's own group tag is then an
// ordinary record no factory knows.
TEST_F(Loader, OtherContainerTagsBuildTheContainers) {
  SetLayoutContainerTags(27, 35);
  // A group's last field is its list number at 24, so the body needs 24 + 4 = 28 bytes.
  for (LayoutTagEntry& t : layout.tables.tags)
    if (t.tag == 27) t.bodyLength = 28;
  layout.tables.tags.push_back({35, 424});
  auto group = [&](uint32_t tag, int top, uint32_t list) {
    uint8_t* b = layout.Record(tag);
    LayoutWriter::Rect(b, 0, top, 239, top + 60);
    ce::put_le32(b + 24, list);
  };
  layout.IconText(0, 0, 99, 19, 41, "North");
  const uint32_t texts1 = layout.List();
  layout.IconText(0, 0, 99, 19, 42, "South");
  const uint32_t texts2 = layout.List();
  group(27, 30, texts1);
  const uint32_t page = layout.List();
  uint8_t* nb = layout.Record(35);
  LayoutWriter::Rect(nb, 0, 10, 239, 220);
  ce::put_le16(nb + 8, 40);
  nb[16] = 1;
  std::strcpy(reinterpret_cast<char*>(nb + 20), "Map");
  ce::put_le32(nb + 20 + 36, page);
  // One group lies inside the notebook's page and this one directly on the screen, so the changed
  // tag is tried in both places.
  group(27, 230, texts2);
  const uint32_t top = layout.List();
  group(kLayoutTagGroup, 30, texts1);
  const uint32_t old = layout.List();
  Ready();

  const bool loaded = Load(top);
  const bool oldLoaded = Load(old);
  // The tags are shared by all tests, and a failing ASSERT leaves the test at once. Both results
  // are therefore kept in variables and the tags put back before the first check.
  SetLayoutContainerTags(kLayoutTagGroup, kLayoutTagNotebook);
  ASSERT_TRUE(loaded);
  auto* book = dynamic_cast<CNotebook*>(screen->Find(40, false));
  ASSERT_NE(book, nullptr);
  ASSERT_NE(book->GetPage(0), nullptr);
  EXPECT_NE(book->GetPage(0)->Find(41), nullptr);
  auto* text = screen->Find(42);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(dynamic_cast<CScrollPanel*>(text->Parent()), nullptr);
  EXPECT_FALSE(oldLoaded);
  // The refused list pointed at the same texts, so a second 41 would show that its group had been
  // built after all.
  EXPECT_EQ(Count(41), 1);
}

TEST(LayoutStyle, MapsTheLayoutsBitsToTheKits) {
  // An input of 0 already gives 1, and 0x2 and 0x800 add nothing to that. 0x7A0 gathers 0x80000000
  // from 0x200, 0x40000100 from 0x100, 0x10000000 from 0x80 and 0x400 from 0x400. Bits can also
  // affect each other: 0x5A8 contains 0x100 but comes out without 0x40000000.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x5A0, 0x50000041},
      {0x5A8, 0x10000548},
      {0, 1},
      {0x1, 3},
      {0x100, 0x40000101},
      {0x2, 1},
      {0x800, 1},
      {0x200, 0x80000001},
      {0x7A0, 0xD0000541},
      {0x10 | 0x40, 0xA1},
      {0x80, 0x10000001},
      {0x400, 0x401},
  };
  for (auto [in, out] : cases) EXPECT_EQ(MapLayoutStyle(in), out) << std::hex << in;
}

TEST(LayoutText, LongTextsAreCutToTheSharedBufferNeverPastIt) {
  // Found when building the loader: a record text longer than the shared
  // buffer must be cut, not written past it.
  std::string long300(300, 'a');
  long300[150] = 'b';
  // The result lies in the shared buffer, so each text is checked before the next conversion.
  const WCHAR* w = ConvertLayoutText(reinterpret_cast<const uint8_t*>(long300.c_str()), 300);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(w)).size(), kLayoutTextBuffer - 1);
  w = ConvertLayoutText(reinterpret_cast<const uint8_t*>(long300.c_str()), 300, 10);
  // One place goes to the ending zero and ten to the third argument, which leaves 11 letters fewer
  // than the buffer has places.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(w)).size(), kLayoutTextBuffer - 11);
  // A field without its zero byte stops at the field's end; 8-bit letters
  // widen by the code page.
  const uint8_t field[4] = {'M', 0xE4, 'p', 'X'};
  // The length 3 keeps the X out although no zero byte stands before it, and 0xE4 becomes the
  // single letter U+00E4.
  w = ConvertLayoutText(field, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(w)), u"M\u00e4p");
  // A null source gives an empty text, not a null pointer, whatever length is passed.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ConvertLayoutText(nullptr, 5))), u"");
}

}  // namespace
