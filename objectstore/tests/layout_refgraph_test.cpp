// Reference graph and reference-path trees over a small layout with several
// paths between its tables, and the value tree that holds the answer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "layoututil.h"
#include "ovndblayout.h"

namespace {

using lw::Held;

// Every root-to-leaf path of a tree, each as its values after the root.
void Collect(ovnCEntityNodeT<int32_t>* node, std::vector<int32_t>& prefix,
             std::vector<std::vector<int32_t>>& out) {
  if (node->GetChildCount() == 0) {
    out.push_back(prefix);
    return;
  }
  for (int32_t i = 0; i < node->GetChildCount(); ++i) {
    ovnCEntityNodeT<int32_t>* child = node->ChildAt(i);
    prefix.push_back(child->GetValue());
    Collect(child, prefix, out);
    prefix.pop_back();
  }
}

std::vector<std::vector<int32_t>> Paths(ovnCDbRefIDTree* tree) {
  std::vector<std::vector<int32_t>> out;
  std::vector<int32_t> prefix;
  Collect(tree->GetRoot(), prefix, out);
  return out;
}

lw::Table T(int32_t id, const char16_t* name, int32_t flags = 0) {
  return {id, name, {{u"K", 1, 0, 3}}, {{{1}, u"IX", 0, 1}}, flags};
}
lw::Ref R(int32_t id, int32_t from, int32_t to, std::vector<int32_t> types = {}) {
  return {from, to, 0, 1, u"from", u"to", id, 0, types};
}

//      1      2
//   A ---- B ---- D        E has table flag 2 (avoid when asked)
//   |  3      4   |        F reaches Root by ref 8, whose type set names D
//   +----- C -----+        A has a self reference (9)
//   |  6      7   |        C is a second way from A to D; E a third
//   +----- E -----+
class RefPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    lw::Layout l;
    l.tables = {T(1000, u"A"), T(1001, u"B"),    T(1002, u"C"),
                T(1003, u"D"), T(1004, u"E", 2), T(1005, u"F")};
    l.refs = {R(1, 1000, 1001), R(2, 1001, 1003),
              R(3, 1000, 1002), R(4, 1002, 1003),
              R(6, 1000, 1004), R(7, 1004, 1003),
              R(9, 1000, 1000), {10, 1005, 0, 1, u"Root", u"F", 8, 0, {1003}}};
    ASSERT_TRUE(lw::Load(layout, lw::Write(l))) << layout->GetLoadProblem();
  }

  std::vector<std::vector<int32_t>> Find(int32_t from, int32_t to, int32_t options = 0,
                                         const ovnCUDSObjectTypes* excluded = nullptr) {
    ovnCUDSObjectPtr<ovnCDbRefIDTree> tree;
    if (!layout->FindRefPaths(from, to, options, excluded, tree.Receive())) {
      EXPECT_FALSE(tree);
      return {{-1}};
    }
    return Paths(tree);
  }

  Held layout;
};

using V = std::vector<std::vector<int32_t>>;

TEST_F(RefPaths, EverySimplePathBothWaysShareOneTree) {
  // Forward and backward searches find the same three paths; they merge.
  EXPECT_EQ(Find(1000, 1003), (V{{1, 2}, {3, 4}, {6, 7}}));
  // Read from the first table asked about, whichever way it was found.
  EXPECT_EQ(Find(1003, 1000), (V{{2, 1}, {4, 3}, {7, 6}}));
  EXPECT_EQ(Find(1001, 1002), (V{{1, 3}, {2, 4}}));
}

TEST_F(RefPaths, OptionsAndExclusions) {
  const struct {
    const char* legend;
    int32_t from, to, options;
    std::vector<int32_t> excluded;
    V want;
  } rows[] = {
      {"flag-2 table avoided in between", 1000, 1003, 2, {}, V{{1, 2}, {3, 4}}},
      {"flag-2 table still a destination", 1000, 1004, 2, {}, V{{6}}},
      {"excluded table neither crossed", 1000, 1003, 0, {1002}, V{{1, 2}, {6, 7}}},
      {"excluded table not reached", 1000, 1002, 0, {1002}, V{{-1}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    ovnCUDSObjectPtr<ovnCUDSObjectTypes> ex;
    if (!r.excluded.empty()) {
      ex = ovnCUDSObjectTypes::Create();
      for (int32_t t : r.excluded) ex->AddType(t);
    }
    EXPECT_EQ(Find(r.from, r.to, r.options, ex), r.want);
  }
}

TEST_F(RefPaths, RootIsCrossedOnlyTowardsTheTypesOfTheWayIn) {
  // F -> Root by ref 8 (types {D}) -> D by D's object-root link.
  EXPECT_EQ(Find(1005, 1003), (V{{8, 1001003}}));
  // Past Root only towards D, then on from D; the way back from A cannot
  // cross Root at all, as the object-root links carry no types.
  EXPECT_EQ(Find(1005, 1000), (V{{8, 1001003, 2, 1}, {8, 1001003, 4, 3}, {8, 1001003, 7, 6}}));
  // Root itself as an end is reached from the table's side only.
  EXPECT_EQ(Find(10, 1001), (V{{1001001}}));
}

TEST_F(RefPaths, SameTableUnknownTablesSelfAndQuickSpellReferences) {
  ovnCUDSObjectPtr<ovnCDbRefIDTree> tree;
  ASSERT_TRUE(layout->FindRefPaths(1000, 1000, 0, nullptr, tree.Receive()));
  EXPECT_EQ(tree->GetRoot()->GetChildCount(), 0);
  EXPECT_EQ(tree->GetRoot()->GetValue(), 0);
  EXPECT_EQ(Find(1000, 4242), (V{{-1}}));
  EXPECT_EQ(Find(4242, 1000), (V{{-1}}));
  EXPECT_EQ(Find(1000, 11), (V{{-1}}));
  for (const auto& entry : layout->GetRefGraph()) {
    EXPECT_NE(entry.second.m_nRefId, 9);
    EXPECT_NE(entry.second.m_nRefId, 777);
    EXPECT_TRUE(entry.second.m_pObjectTypes);
  }
  // Two entries per eligible reference: six between user tables, ref 8 and
  // six object-root links.
  EXPECT_EQ(layout->GetRefGraph().size(), 2u * 13);
}

TEST_F(RefPaths, ParallelReferencesGiveOnlyTheFirst) {
  ovnCUDSObjectPtr<ovnCDbTableLayout> a = lw::TableOf(layout, 1000);
  ovnCUDSObjectPtr<ovnCDbTableLayout> b = lw::TableOf(layout, 1001);
  a->AddRef(nullptr, lw::IndexOf(b, 1), 5, u"A", u"B2", 0, nullptr);
  layout->BuildRefGraph();
  // Ref 1 comes first in graph order from A and from B; 5 is never used.
  EXPECT_EQ(Find(1000, 1001), (V{{1}}));
}

// Contexts of several threads share one layout; the first searches race to
// build the graph.
TEST_F(RefPaths, ThreadsSearchingAtOnceAgree) {
  std::vector<V> results(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([this, &results, i] {
      ovnCUDSObjectPtr<ovnCDbRefIDTree> tree;
      if (layout->FindRefPaths(1000, 1003, 0, nullptr, tree.Receive())) results[i] = Paths(tree);
    });
  }
  for (auto& t : threads) t.join();
  for (const V& r : results) EXPECT_EQ(r, (V{{1, 2}, {3, 4}, {6, 7}}));
}

TEST(EntityTree, AddChildReusesAndFindNodeSearchesDepthFirst) {
  ovnCUDSObjectPtr<ovnCDbRefIDTree> tree(new ovnCDbRefIDTree());
  ovnCUDSObjectPtr<ovnCEntityNodeT<int32_t>> a, b, c, again;
  ASSERT_TRUE(tree->AddChild(nullptr, 5, a.Receive()));
  ASSERT_TRUE(tree->AddChild(a, 6, b.Receive()));
  ASSERT_TRUE(tree->AddChild(nullptr, 7, c.Receive()));
  ASSERT_TRUE(tree->AddChild(nullptr, 5, again.Receive()));
  EXPECT_EQ(again.get(), a.get());
  ASSERT_TRUE(tree->AddChild(nullptr, 0, again.Receive()));
  EXPECT_EQ(again.get(), tree->GetRoot());  // the root's own value
  EXPECT_EQ(tree->GetRoot()->GetChildCount(), 2);

  ovnCUDSObjectPtr<ovnCEntityNodeT<int32_t>> found;
  EXPECT_FALSE(tree->FindNode(tree->GetRoot(), 6, found.Receive(), true));
  EXPECT_TRUE(tree->FindNode(tree->GetRoot(), 6, found.Receive(), false));
  EXPECT_EQ(found.get(), b.get());
  EXPECT_FALSE(tree->FindNode(tree->GetRoot(), 8, found.Receive(), false));
}

}  // namespace
