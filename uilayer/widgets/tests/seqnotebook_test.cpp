/*
 * Fills notebooks through AddPage and counts destroyed pages, showing which controls the notebook
 * keeps, which it releases and which stay with the caller.
 */
#include "ui/seqnotebook.h"

#include <gtest/gtest.h>

namespace {

struct Page : PegThing {
  explicit Page(int* deaths) : PegThing({0, 0, 10, 10}), m_deaths(deaths) {}
  ~Page() override { ++*m_deaths; }
  int* m_deaths;
};

TEST(CSequentialNotebook, FillsPagesInOrderAndDropsSurplus) {
  int deaths = 0;
  {
    CSequentialNotebook nb(nullptr, {0, 0, 100, 100}, 77, 3, 0);
    EXPECT_EQ(nb.Type(), 520);
    EXPECT_EQ(nb.GetId(), 77);
    Page* pages[4];
    for (auto& p : pages) {
      p = new Page(&deaths);
      EXPECT_TRUE(nb.AddPage(p));
    }
    EXPECT_EQ(nb.GetPage(0), pages[0]);
    EXPECT_EQ(nb.GetPage(2), pages[2]);
    EXPECT_EQ(deaths, 1);  // the fourth has no tab and was released
  }
  // The notebook's end takes its three pages with it: 1 + 3 = 4.
  EXPECT_EQ(deaths, 4);
}

TEST(CSequentialNotebook, OneTabByDefaultAndZeroTabsRefuse) {
  int deaths = 0;
  CSequentialNotebook one(nullptr, {0, 0, 10, 10}, 1, 0);
  EXPECT_EQ(one.TabCount(), 1);
  CSequentialNotebook none(nullptr, {0, 0, 10, 10}, 2, 0, 0);
  // On the stack, since a refused control stays with the caller and AddPage must not delete it.
  Page p(&deaths);
  EXPECT_FALSE(none.AddPage(&p));
  EXPECT_FALSE(none.AddPage(&p));
  EXPECT_EQ(none.NextPage(), 0);
  EXPECT_EQ(deaths, 0);
}

}  // namespace
