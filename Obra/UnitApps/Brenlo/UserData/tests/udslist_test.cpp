// The linked-list cursor over a route's point list: walking, appending,
// inserting, removing, moving, and the edit journal.
#include <set>
#include <string>
#include <vector>

#include "ovnudsapi.h"
#include "userstorefixture.h"

namespace {

// Gives each test an owner record whose point list is examined. The owner's links 101602 and
// 101603 name head and tail; a point's links 102002 and 102003 name its predecessor and its owner.
// The helpers read these links directly, so the cursor's work is checked without relying on the
// cursor.
class Lists : public UserStoreTest {
 protected:
  // The base goes first because creating the owner needs the context that it opens.
  void SetUp() override {
    UserStoreTest::SetUp();
    NewOwner();
  }
  void TearDown() override {
    // The owner record is dropped before the base takes the store down, so it does not outlive its
    // context.
    owner_ = Table1016Record();
    UserStoreTest::TearDown();
  }
  // Each case of a table works on a list of its own.
  void NewOwner() {
    // Lets go of the previous owner; its record and points stay in the store.
    owner_ = Table1016Record();
    ASSERT_EQ(0, CreateTable1016Record(ctx_, owner_));
    owner_.WriteOrThrow();
  }
  // A stored route point labelled by its field 2.
  RoutePointRecord Point(int32_t label) {
    RoutePointRecord point;
    EXPECT_EQ(0, CreateRoutePointRecord(ctx_, point));
    EXPECT_TRUE(point.GetField2().Set(label));
    point.WriteOrThrow();
    return point;
  }
  // Points labelled 1..n, created from the last so that object ids run
  // against the list order, appended in order.
  std::vector<RoutePointRecord> Build(int n) {
    std::vector<RoutePointRecord> points(n);
    // For three points the creation order is 3, 2, 1 and the append order 1, 2, 3, so a walk by
    // object id would come out reversed and be noticed.
    for (int i = n; i >= 1; --i) points[i - 1] = Point(i);
    UdsLinkedList list = owner_.GetRoutePointList();
    for (auto& p : points) EXPECT_EQ(0, list.Append(p));
    return points;
  }
  static int32_t Label(const UdsRecord& r) {
    return RoutePointRecord(r.GetRecord()).GetField2().Get();
  }
  // Labels in link order, from a fresh cursor.
  std::vector<int32_t> Walk() {
    std::vector<int32_t> out;
    UdsLinkedList list = owner_.GetRoutePointList();
    while (list.NextOrThrow()) out.push_back(Label(list.GetCurrent()));
    return out;
  }
  // Read from the owner's own link, so a wrong head shows even when the walk looks right; 0 stands
  // for an empty list.
  int32_t Head() { return LabelOr0(owner_.GetRef101602().GetTarget()); }
  int32_t Tail() { return LabelOr0(owner_.GetRef101603().GetTarget()); }
  // The owner that the element's link 102003 names, 0 for none.
  static int32_t OwnerOf(const UdsRecord& element) {
    // Reads the raw link field, so an absent field and a null value both count as no owner.
    const ovnCStdVariant* key = element.GetRecord()->GetField(lw::UserLinkField(102003));
    return key != nullptr && !key->IsNull() ? key->VariantGetAs<int32_t>() : 0;
  }
  // The predecessor the element's self link names (followed, not searched).
  static int32_t PredecessorOf(const UdsRecord& element) {
    ovnCUDSRecordPtr found;
    const int32_t status = element.GetRecord()->GetFirstBoundRecord(102002, found.Receive(), 2);
    // A failed lookup and an empty result both give 0, which is also the right answer for the
    // first element.
    return status == 0 && found ? found->GetOID() : 0;
  }
  static int32_t LabelOr0(const RoutePointRecord& r) { return r.IsNull() ? 0 : Label(r); }
  // A cursor on the element with that label.
  UdsLinkedList On(int32_t label) {
    // The cursor is returned where the search stopped. If the label is absent, the test is marked
    // as failed and the cursor stands at the end.
    UdsLinkedList list = owner_.GetRoutePointList();
    while (list.NextOrThrow())
      if (Label(list.GetCurrent()) == label) return list;
    ADD_FAILURE() << "no element " << label;
    return list;
  }

  Table1016Record owner_;
};

using Chain = std::vector<int32_t>;

TEST_F(Lists, EmptyListThenAppendsLinkHeadTailAndPredecessors) {
  UdsLinkedList list = owner_.GetRoutePointList();
  // Reaching the end is a success status of its own, not an error, and the same cursor can still
  // append afterwards.
  EXPECT_EQ(UDS_S_FALSE, list.MoveNext());
  EXPECT_TRUE(list.AtEnd());

  RoutePointRecord only = Point(1);
  ASSERT_EQ(0, list.Append(only));
  EXPECT_EQ(1, Head());
  EXPECT_EQ(1, Tail());
  EXPECT_EQ(0, PredecessorOf(only)) << "the first has no predecessor";
  EXPECT_EQ(owner_.GetOID(), OwnerOf(only));

  RoutePointRecord second = Point(2);
  ASSERT_EQ(0, list.Append(second));
  EXPECT_EQ(1, Head());
  EXPECT_EQ(2, Tail());
  EXPECT_EQ(only.GetOID(), PredecessorOf(second));
  // The walk checks the chain as a whole, after the single links were checked one by one.
  EXPECT_EQ((Chain{1, 2}), Walk());
}

TEST_F(Lists, WalkFollowsLinksNotObjectIdsAndBack) {
  Build(3);
  EXPECT_EQ((Chain{1, 2, 3}), Walk());
  UdsLinkedList list = On(3);
  ASSERT_EQ(0, list.MovePrevious());
  EXPECT_EQ(2, Label(list.GetCurrent()));
  ASSERT_EQ(0, list.MovePrevious());
  EXPECT_EQ(1, Label(list.GetCurrent()));
  // Stepping back from the first element leaves the cursor with no current element instead of
  // keeping it on the first.
  EXPECT_EQ(UDS_S_FALSE, list.MovePrevious());
  EXPECT_TRUE(list.GetCurrent().IsNull()) << "before the first element";
}

TEST_F(Lists, RemoveRelinksNeighboursHeadAndTail) {
  // The four cases are the sole, first, middle and last element, since each relinks something
  // different: head, tail, a neighbour's predecessor, or both ends.
  struct Case {
    int n, remove;
    Chain chain;
    int32_t head, tail, next;  // next: where MoveNext lands, 0 at the end
  } cases[] = {
      {1, 1, {}, 0, 0, 0},
      {3, 1, {2, 3}, 2, 3, 2},
      {3, 2, {1, 3}, 1, 3, 3},
      {3, 3, {1, 2}, 1, 2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.n << " remove " << k.remove);
    NewOwner();
    Build(k.n);
    UdsLinkedList list = On(k.remove);
    // Kept because the cursor moves on below while the removed record is still to be examined.
    const UdsRecord before = list.GetCurrent();
    ASSERT_EQ(0, list.RemoveOnly());
    EXPECT_EQ(k.chain, Walk());
    EXPECT_EQ(k.head, Head());
    EXPECT_EQ(k.tail, Tail());
    // The cursor remembers its place after the removal: with 2 taken out of 1, 2, 3, the next step
    // lands on 3, not on the head.
    const int32_t moved = list.MoveNext();
    if (k.next == 0) {
      EXPECT_EQ(UDS_S_FALSE, moved);
    } else {
      ASSERT_EQ(0, moved);
      EXPECT_EQ(k.next, Label(list.GetCurrent()));
    }
    EXPECT_EQ(0, OwnerOf(before)) << "the removed element leaves the owner";
  }
}

TEST_F(Lists, InsertAfterAndFirst) {
  Build(2);
  UdsLinkedList start = owner_.GetRoutePointList();
  // This cursor has not moved yet and so has no current element; inserting after "nothing" puts
  // the point first.
  ASSERT_EQ(0, start.InsertAfter(Point(9)));
  EXPECT_EQ((Chain{9, 1, 2}), Walk());
  EXPECT_EQ(9, Head());
  UdsLinkedList onOne = On(1);
  ASSERT_EQ(0, onOne.InsertAfter(Point(5)));
  EXPECT_EQ(1, Label(onOne.GetCurrent())) << "the cursor stays";
  // Goes to the head even though the cursor stands on 1. The chain grows from 9 1 5 2 to 7 9 1 5
  // 2, and the last insert adds 8 behind 2 and so must move the tail.
  ASSERT_EQ(0, onOne.InsertFirst(Point(7)));
  ASSERT_EQ(0, On(2).InsertAfter(Point(8)));
  EXPECT_EQ((Chain{7, 9, 1, 5, 2, 8}), Walk());
  EXPECT_EQ(8, Tail());
}

TEST_F(Lists, MoveByWithinBoundsElseRefusedAndUnchanged) {
  // A move that would pass an end is refused, not shortened: from place 2 of 4, three steps
  // forward would need place 5. From place 1 the same three steps just fit and give 2 3 4 1. Zero
  // steps succeed and change nothing.
  struct Case {
    int32_t at;
    bool forward;
    int32_t n;
    int32_t status;
    Chain chain;
  } cases[] = {
      {1, true, 1, 0, {2, 1, 3, 4}},
      {1, true, 3, 0, {2, 3, 4, 1}},
      {2, true, 3, UDS_E_OUTOFRANGE, {1, 2, 3, 4}},
      {4, true, 1, UDS_E_OUTOFRANGE, {1, 2, 3, 4}},
      {4, false, 1, 0, {1, 2, 4, 3}},
      {4, false, 3, 0, {4, 1, 2, 3}},
      {3, false, 3, UDS_E_OUTOFRANGE, {1, 2, 3, 4}},
      {2, true, 0, 0, {1, 2, 3, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.at << (k.forward ? " forward " : " backward ") << k.n);
    NewOwner();
    Build(4);
    UdsLinkedList list = On(k.at);
    EXPECT_EQ(k.status, list.MoveBy(k.forward, k.n));
    EXPECT_EQ(k.chain, Walk());
    // Head and tail are checked after refused moves too, so a move given up halfway would show.
    EXPECT_EQ(k.chain.front(), Head());
    EXPECT_EQ(k.chain.back(), Tail());
  }
}

TEST_F(Lists, JournalRevertRestoresTheChainAndAcceptDeletes) {
  Build(4);
  {
    UdsLinkedList list = On(2);
    // From here on the edits are recorded until they are reverted or accepted.
    list.BeginEdit();
    ASSERT_EQ(0, list.Append(Point(5)));
    ASSERT_EQ(0, list.MoveForward(2));  // 1 3 4 2 5
    UdsLinkedList onOne = On(1);
    // The second cursor joins the first one's journal, so the edits of both are undone together in
    // the single revert below.
    onOne.Attach(list.GetJournal(), owner_, 101602, 102002, 102003, 101603, onOne.GetCurrent(),
                 UdsRecord());
    ASSERT_EQ(0, onOne.RemoveAndDelete());  // 3 4 2 5
    // The journal still knows the element as removed, and the cursor still has it as current,
    // although it is out of the chain.
    EXPECT_TRUE(list.GetJournal()->WasRemoved(onOne.GetCurrent()));
    EXPECT_EQ((Chain{3, 4, 2, 5}), Walk());
    // One call undoes the removal, the move and the append, though two cursors made them. The
    // journal is then empty and switched off.
    ASSERT_EQ(0, list.RevertEdits());
    EXPECT_EQ((Chain{1, 2, 3, 4}), Walk());
    EXPECT_EQ(1, Head());
    EXPECT_EQ(4, Tail());
    EXPECT_EQ(0u, list.GetJournal()->EntryCount());
    EXPECT_FALSE(list.GetJournal()->IsOn());
  }
  {
    UdsLinkedList list = On(3);
    list.BeginEdit();
    const int32_t oid = list.GetCurrent().GetOID();
    ASSERT_EQ(0, list.RemoveAndDelete());
    RoutePointRecordSet all;
    // Points 1 to 4 are still stored, the removed one included. A fifth row would be the point
    // whose append was reverted above.
    EXPECT_EQ(4, Count(OpenRoutePointSet(ctx_, all))) << "deleting waits for the accept";
    ASSERT_EQ(0, list.AcceptEdits());
    EXPECT_EQ((Chain{1, 2, 4}), Walk());
    RoutePointRecordSet left;
    OpenRoutePointSet(ctx_, left);
    while (left.Next()) EXPECT_NE(oid, left.GetCurrent().GetOID());
  }
}

TEST_F(Lists, EditInsideAnAbortedTransactionLeavesTheStoredList) {
  Build(2);
  // Created before the transaction, so the abort takes back the append but not the point itself.
  RoutePointRecord extra = Point(3);
  ctx_.BeginTransOrThrow();
  UdsLinkedList list = owner_.GetRoutePointList();
  ASSERT_EQ(0, list.Append(extra));
  ctx_.AbortOrThrow();
  Table1016RecordSet owners;
  // The owner is fetched again because the record in memory may still hold the aborted head and
  // tail. The test has made one owner, so the first row is the right one.
  OpenTable1016Set(ctx_, owners);
  ASSERT_TRUE(owners.Next());
  owner_ = owners.GetCurrent();
  EXPECT_EQ((Chain{1, 2}), Walk());
}

// Two lists share the point table here. A label 3 in the result could come only from the first
// list. Labels are gathered in a set, so their order does not matter.
TEST_F(Lists, BoundPointsAreTheListsMembersAndKindsConvertByName) {
  Build(3);
  NewOwner();
  Build(2);  // another list's points stay out
  std::set<int32_t> labels;
  RoutePointRecordSet points = owner_.GetRoutePoints();
  while (points.Next()) labels.insert(Label(points.GetCurrent()));
  EXPECT_EQ((std::set<int32_t>{1, 2}), labels);

  EXPECT_EQ(RoutePointVia, EnumFromName<RoutePointKind>(u"viapoint"));
  // A name must match in full; a mere beginning of it is refused, as is the value 4 below, which
  // has no name.
  EXPECT_THROW(EnumFromName<RoutePointKind>(u"Via"), ovnCUDSException);
  EXPECT_THROW(EnumToName(static_cast<RoutePointKind>(4)), ovnCUDSException);
  RoutePointRecord odd = Point(9);
  // Written through the raw record to get past the named kinds; the accessor then hands back 7 as
  // it stands, so a reader must be ready for values outside the enumeration.
  ASSERT_TRUE(odd.GetRecord()->SetField(7, EnumToVariant(static_cast<RoutePointKind>(7))));
  EXPECT_EQ(0, odd.GetKind().Load()) << "the accessor does not check the range";
  EXPECT_EQ(7, static_cast<int32_t>(odd.GetKind().Get()));
}

// Two different lacks give two different statuses: no owner is UDS_E_NOTANOBJECT, while an owner
// without a current element is UDS_E_INTERNAL when removing.
TEST_F(Lists, CursorWithoutOwnerOrCurrent) {
  UdsLinkedList bare;
  EXPECT_EQ(UDS_E_NOTANOBJECT, bare.MoveNext());
  EXPECT_EQ(UDS_E_NOTANOBJECT, bare.InsertAfter(Point(1)));
  UdsLinkedList list = owner_.GetRoutePointList();
  EXPECT_EQ(UDS_E_INTERNAL, list.RemoveOnly());
  EXPECT_THROW(bare.NextOrThrow(), ovnCUDSException);
}

}  // namespace
