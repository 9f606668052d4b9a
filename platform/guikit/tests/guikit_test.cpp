#include <gtest/gtest.h>

#include "peg/pegnotebook.h"
#include "peg/pegstring.h"

namespace {

TEST(PegString, LookupByIdFirstTableWinsNullForUnknown) {
  static const PegStringEntry a[] = {{511, u"\u00b0"}, {748, u"N"}};
  static const PegStringEntry b[] = {{748, u"X"}, {900, u"late"}};
  PegClearStringTables();
  PegAddStringTable(a, 2);
  PegAddStringTable(b, 2);
  EXPECT_EQ(std::u16string(PegLookupString(748)), u"N");
  EXPECT_EQ(std::u16string(PegLookupString(900)), u"late");
  EXPECT_EQ(PegLookupString(0), nullptr);
  EXPECT_EQ(PegLookupString(12), nullptr);
  PegClearStringTables();
  EXPECT_EQ(PegLookupString(748), nullptr);
}

struct Probe : PegThing {
  explicit Probe(int* deaths) : PegThing({0, 0, 1, 1}), m_deaths(deaths) {}
  ~Probe() override { ++*m_deaths; }
  int* m_deaths;
};

TEST(PegNotebook, SetPageReplacesShowsCurrentAndIgnoresBeyondTabs) {
  int deaths = 0;
  {
    PegNotebook nb({0, 0, 100, 100}, 0, 2);
    nb.SetVisible(true);
    EXPECT_EQ(nb.Type(), 520);
    auto* p0 = new Probe(&deaths);
    nb.SetPage(0, p0);
    EXPECT_TRUE(p0->IsVisible());
    EXPECT_EQ(p0->Parent(), &nb);
    auto* p1 = new Probe(&deaths);
    nb.SetPage(1, p1);
    EXPECT_FALSE(p1->IsVisible());
    nb.SetPage(0, new Probe(&deaths));  // releases p0
    EXPECT_EQ(deaths, 1);
    Probe outside(&deaths);
    nb.SetPage(2, &outside);  // ignored: the caller keeps it
    EXPECT_EQ(nb.GetPage(2), nullptr);
    nb.SetCurrentTab(1);
    EXPECT_TRUE(p1->IsVisible());
  }
  EXPECT_EQ(deaths, 4);  // two pages and the replaced one, then `outside`
}

}  // namespace
