// Place records, attribute records with shared media items, and place lists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geocoding/placeoutput.h"
#include "geocoding/placerecords.h"

namespace {

// Checks place records, attribute records that share reference-counted media items, and the lists
// that own or borrow places. One table pairs a factory with a filler for each record class and
// sends them all through the same empty, fill, clear sequence. The later tests pin what Clear
// keeps, where texts are cut and how copies behave. The media tests follow reference counts
// through assignment, removal and destruction, so the order of scopes and releases in them
// matters.
struct RecordCase {
  const char* name;
  // Kinds are not unique to a class: the city and road-city records both answer 4, the group
  // member and group detail records both 16. A kind alone therefore doesn't justify a downcast.
  int32_t kind;
  std::function<ovnBCPlace*()> make;
  // Receives the base pointer and casts it down without a check, so it must name the class that
  // make creates in the same row.
  std::function<void(ovnBCPlace*)> fill;  // makes the record non-empty
};

// The fillers capture id, pair and cat by reference, which holds because the table is used only
// inside this body. The member row fills with id 0, so zero has to count as an id that was set.
TEST(PlaceRecords, FreshRecordsAreEmptyAndFilledOnesClearBackToEmpty) {
  const int32_t id = 7;
  const int32_t pair[2] = {3, 4};
  const int16_t cat = 2;
  const RecordCase cases[] = {
      {"kind1", 1, [] { return new ovnCKind1Place; },
       [](ovnBCPlace* p) { static_cast<ovnCKind1Place*>(p)->SetName("X"); }},
      {"road", 3, [] { return new ovnCRoadPlace; },
       [&](ovnBCPlace* p) { static_cast<ovnCRoadPlace*>(p)->SetRoadId(&id); }},
      {"city", 4, [] { return new ovnCCityPlace; },
       [&](ovnBCPlace* p) { static_cast<ovnCCityPlace*>(p)->SetAreaFromResult(&id); }},
      {"roadcity", 4, [] { return new ovnCRoadCityPlace; },
       [&](ovnBCPlace* p) { static_cast<ovnCRoadCityPlace*>(p)->SetAreaIds(pair); }},
      {"postal", 7, [] { return new ovnCPostalRangePlace; },
       [](ovnBCPlace* p) { static_cast<ovnCPostalRangePlace*>(p)->SetRange("01000", ""); }},
      {"address", 8, [] { return new ovnCAddressPlace; },
       [](ovnBCPlace* p) { static_cast<ovnCAddressPlace*>(p)->SetArea("OLATHE"); }},
      {"cross", 9, [] { return new ovnCCrossRoadPlace; },
       [&](ovnBCPlace* p) { static_cast<ovnCCrossRoadPlace*>(p)->SetRoadKey1(&id); }},
      {"category", 10, [] { return new ovnCCategoryPlace; },
       [](ovnBCPlace* p) { static_cast<ovnCCategoryPlace*>(p)->SetName("FOOD"); }},
      {"poi", 11, [] { return new ovnCPOIPlace; },
       [&](ovnBCPlace* p) {
         static_cast<ovnCPOIPlace*>(p)->SetId(5);
         static_cast<ovnCPOIPlace*>(p)->SetCategory(&cat);
       }},
      {"poidetail", 12, [] { return new ovnCPOIDetailPlace; },
       [](ovnBCPlace* p) {
         // The test keeps no pointer to the new attribute; from here on the record is responsible
         // for freeing it.
         static_cast<ovnCPOIDetailPlace*>(p)->AddAttribute(new ovnCPlaceAttribute("PHONE", "1"));
       }},
      {"group", 15, [] { return new ovnCGroupPlace; },
       [](ovnBCPlace* p) { static_cast<ovnCGroupPlace*>(p)->SetName("CAMPS"); }},
      {"member", 16, [] { return new ovnCGroupMemberPlace; },
       [](ovnBCPlace* p) { static_cast<ovnCGroupMemberPlace*>(p)->SetId(0); }},
      {"groupdetail", 16, [] { return new ovnCGroupDetailPlace; },
       [](ovnBCPlace* p) {
         static_cast<ovnCGroupDetailPlace*>(p)->AddAttribute(new ovnCGroupAttribute("A", "B"));
       }},
      {"letters", 18, [] { return new ovnCNextLetterPlace; },
       [](ovnBCPlace* p) {
         // The cast turns the bare pointer back into an array reference, so the size travels with
         // the type. It is valid only while the letters buffer really has OVN_PLACE_LETTERS_SIZE
         // bytes.
         ovnPlaceSetText(*reinterpret_cast<char(*)[OVN_PLACE_LETTERS_SIZE]>(
                             static_cast<ovnCNextLetterPlace*>(p)->GetLetters()),
                         "ABC");
       }},
  };
  for (const RecordCase& c : cases) {
    // The record is deleted through its base class, which relies on the virtual destructor of
    // ovnBCPlace.
    std::unique_ptr<ovnBCPlace> p(c.make());
    EXPECT_EQ(c.kind, p->GetKind()) << c.name;
    EXPECT_EQ(1, p->IsEmpty()) << c.name;
    c.fill(p.get());
    EXPECT_EQ(0, p->IsEmpty()) << c.name;
    p->Clear();
    EXPECT_EQ(1, p->IsEmpty()) << c.name;
    EXPECT_EQ(p.get(), p->Self());
  }
}

TEST(PlaceRecords, AddressIsEmptyUntilItHasAnAreaOrAPosition) {
  ovnCAddressPlace a;
  // A postal code alone doesn't make an address usable, so the record still reports empty.
  a.SetPostalCode("KS 66061");
  EXPECT_EQ(1, a.IsEmpty());
  a.SetPosition(-94.8, 38.9);
  EXPECT_EQ(0, a.IsEmpty());
  a.Clear();
  EXPECT_FALSE(a.GetPosition().IsSet());
  // Clear puts back the unset marker, not 0, because 0 is a valid coordinate.
  EXPECT_EQ(OVN_PLACE_UNSET_COORD, a.GetPosition().lon);
  a.SetPosition(-94.8, OVN_PLACE_UNSET_COORD);  // half a position is none
  EXPECT_EQ(1, a.IsEmpty());
}

TEST(PlaceRecords, StateIsACityRecordOfKindFive) {
  ovnCCityPlace state;
  state.SetKind(OVN_PLACE_STATE);
  state.SetName("KANSAS");
  // Only the first element is taken as the area id: from {12, 99} the record keeps 12.
  const int32_t record[2] = {12, 99};
  state.SetAreaFromResult(record);
  EXPECT_EQ(5, state.GetKind());
  EXPECT_EQ(12, state.GetAreaId());
  EXPECT_STREQ("KANSAS", state.GetName());
}

// With 60 characters going in, 47 come out of a road name, which together with the terminating
// zero fills 48 bytes. In the same way 19 characters need 20 bytes and 127 need 128.
TEST(PlaceRecords, TextsAreCutToTheirArrays) {
  const std::string longName(60, 'N');
  ovnCRoadPlace road;
  road.SetName1(longName.c_str());
  road.SetFullName(longName.c_str());
  EXPECT_EQ(47u, std::string(road.GetName1()).size());
  EXPECT_EQ(19u, std::string(road.GetFullName()).size());
  ovnCAddressPlace a;
  a.SetPostalCode(longName.c_str());
  EXPECT_EQ(19u, std::string(a.GetPostalCode()).size());
  const std::string letters(200, 'L');
  ovnCNextLetterPlace next(letters.c_str(), 1, 3);
  EXPECT_EQ(127u, std::string(next.GetLetters()).size());
  EXPECT_EQ(3, next.GetMatchCount());
}

TEST(PlaceRecords, RoadDefaultsAndSelfAssignment) {
  ovnCRoadPlace road;
  EXPECT_EQ(1, road.GetThroughImage());
  EXPECT_EQ(1, road.GetNameForm());
  // A new road sits at 0, 0, unlike an address, whose cleared position is marked as unset.
  EXPECT_EQ(0.0, road.GetPosition().lon);
  road.SetName1("MAIN");
  road.SetPosition(1, 2);
  road.Clear();
  EXPECT_EQ(1.0, road.GetPosition().lon);  // Clear leaves the position
  road.SetName1("MAIN");
  // An assignment that cleared the target before reading the source would lose the name here.
  road.AssignRoad(road);
  EXPECT_STREQ("MAIN", road.GetName1());
  ovnCRoadPlace other;
  other.AssignRoad(road);
  EXPECT_STREQ("MAIN", other.GetName1());
  EXPECT_EQ(2.0, other.GetPosition().lat);
}

// For a detail record Clear drops the attributes and the position but keeps the name and id. Code
// that reuses such a record must overwrite those itself.
TEST(PlaceRecords, ClearingAPoiDetailKeepsThePoiFields) {
  ovnCPOIDetailPlace d;
  d.SetName("DINER");
  d.SetId(44);
  d.SetPosition(1, 2);
  d.AddAttribute(new ovnCPlaceAttribute("PHONE", "555"));
  // One attribute was added, so index 1 is the first past the end and answers null.
  EXPECT_EQ(nullptr, d.GetAttribute(1));
  d.Clear();
  EXPECT_STREQ("DINER", d.GetName());
  EXPECT_EQ(44, d.GetId());
  EXPECT_EQ(0, d.GetAttributes().GetCount());
  EXPECT_FALSE(d.GetPosition().IsSet());
}

TEST(PlaceAttributes, TextsAreBoundedAndANullNameIsEmpty) {
  ovnCPlaceAttribute media(nullptr, "MEDIA");
  EXPECT_STREQ("", media.GetName());
  // The value is set here, yet without a name the attribute still counts as empty.
  EXPECT_TRUE(media.IsEmpty());
  const std::string value(300, 'v');
  ovnCPlaceAttribute cut("NOTE", value.c_str());
  EXPECT_EQ(std::string(255, 'v'), cut.GetValue());
}

TEST(PlaceAttributes, AssignSharesMediaItemsWithOneMoreReferenceEach) {
  std::vector<ovnCNamedItem*> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(new ovnCNamedItem(i + 1, "JPG"));
    // Without this reference the items would be freed along with the attributes below, and the
    // counts read after the block would touch freed memory.
    items.back()->AddRef();  // the test's own reference
  }
  {
    ovnCPlaceAttribute source("MEDIA", "");
    for (int i = 0; i < 3; ++i) source.AddMediaItem(items[i]);
    // A null item is skipped and takes no slot, which is why the target ends up with 3 items and
    // not 4.
    source.AddMediaItem(nullptr);
    ovnCPlaceAttribute target("OLD", "");
    target.AddMediaItem(items[3]);
    target.AddMediaItem(items[4]);
    // Assign replaces the old media: items 3 and 4 drop from two references to one, leaving the
    // test's own.
    target.Assign(source);
    EXPECT_STREQ("MEDIA", target.GetName());
    ASSERT_EQ(3, target.GetMediaItems().GetCount());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(3, items[i]->GetRefCount()) << i;  // test, source, target
      EXPECT_EQ(items[i], target.GetMediaItems().Item(i)->Get());
    }
    EXPECT_EQ(1, items[3]->GetRefCount());
    // Self-assignment must not empty the list before copying from it.
    target.Assign(target);
    EXPECT_EQ(3, target.GetMediaItems().GetCount());
  }
  for (ovnCNamedItem* item : items) {
    EXPECT_EQ(1, item->GetRefCount());
    item->Release();
  }
}

TEST(PlaceAttributes, EmptyingAListReleasesReferencesAndSharedItemsSurvive) {
  // A new item starts with no references: the two attributes alone bring the count to 2.
  auto* shared = new ovnCNamedItem(9, "PHOTO");
  ovnCPlaceAttributeList list;
  auto* a = new ovnCPlaceAttribute("MEDIA", "");
  auto* b = new ovnCPlaceAttribute("MEDIA", "");
  a->AddMediaItem(shared);
  b->AddMediaItem(shared);
  list.Add(a);
  list.Add(b);
  EXPECT_EQ(2, shared->GetRefCount());
  // The attribute is deleted by hand because RemoveAt takes out just the slot. It has to be
  // fetched first, as index 0 means the other attribute afterwards.
  delete static_cast<ovnCPlaceAttribute*>(list.GetAt(0));
  list.RemoveAt(0);
  EXPECT_EQ(1, shared->GetRefCount());  // alive for the second attribute
  list.Empty();                         // frees the item with its last reference
  EXPECT_EQ(0, list.GetCount());
}

TEST(PlaceAttributes, ItemNotMadeForSharingIsCopiedNotReferenced) {
  ovnCNamedItem local(3, "STACK");  // not on the heap: must never be released to 0
  local.SetShareable(false);
  // The count is raised to 1 so that a later change would show; copying the item must leave it
  // there.
  local.AddRef();
  ovnCGroupAttribute attr("MEDIA", "");
  attr.AddMediaItem(&local);
  EXPECT_EQ(1, local.GetRefCount());
  const ovnCNamedItem* held = attr.GetMediaItems().Item(0)->Get();
  ASSERT_NE(&local, held);
  EXPECT_EQ(3, held->GetID());
  EXPECT_STREQ("STACK", held->GetName());
  // The copy dies with its holder (a leak would show under the sanitizer).
  attr.RemoveMediaItem(0);
  // The list is already empty, so this index is out of range and has to be ignored.
  attr.RemoveMediaItem(5);
  EXPECT_EQ(0, attr.GetMediaItems().GetCount());
}

TEST(PlaceAttributes, RemovingAMediaItemReleasesItsReference) {
  auto* item = new ovnCNamedItem(1, "JPG");
  item->AddRef();
  ovnCPlaceAttribute attr("MEDIA", "");
  attr.AddMediaItem(item);
  EXPECT_EQ(2, item->GetRefCount());
  attr.RemoveMediaItem(0);
  EXPECT_EQ(1, item->GetRefCount());
  item->Release();
}

TEST(PlaceAttributes, DetailCopyIsDeepAndSharesTheMedia) {
  // The test takes no reference of its own, so the item dies with the second of the two records
  // and must not be read after the block.
  auto* item = new ovnCNamedItem(1, "JPG");
  {
    ovnCPOIDetailPlace source;
    source.SetName("MUSEUM");
    source.SetPosition(10, 20);
    auto* attr = new ovnCPlaceAttribute("MEDIA", "x");
    attr->AddMediaItem(item);
    source.AddAttribute(attr);
    ovnCPOIDetailPlace copy;
    // AssignDetail has to discard this attribute; otherwise the count below would be 2.
    copy.AddAttribute(new ovnCPlaceAttribute("STALE", ""));
    copy.AssignDetail(source);
    EXPECT_EQ(12, copy.GetKind());
    EXPECT_STREQ("MUSEUM", copy.GetName());
    EXPECT_EQ(20.0, copy.GetPosition().lat);
    ASSERT_EQ(1, copy.GetAttributes().GetCount());
    // The attribute is a new object while its media item is shared, hence two references, one for
    // each attribute.
    EXPECT_NE(attr, copy.GetAttribute(0));
    EXPECT_STREQ("MEDIA", copy.GetAttribute(0)->GetName());
    EXPECT_EQ(2, item->GetRefCount());
  }
}

// A place that counts its destructions.
struct CountedPlace : ovnBCPlace {
  explicit CountedPlace(int* counter) : ovnBCPlace(1), m_counter(counter) {}
  // The counter must outlive the place, since the destructor writes through the pointer.
  ~CountedPlace() override { ++*m_counter; }
  int* m_counter;
};

TEST(PlaceOutputLists, OwningListsDeletePlacesOthersLeaveThem) {
  int deleted = 0;
  // These live on the stack, so a list that deleted them would be an error. They are destroyed
  // before the counter, which was declared first.
  CountedPlace kept1(&deleted), kept2(&deleted);
  {
    PlaceOutput owning;
    owning.Add(new CountedPlace(&deleted));
    // A null entry takes a slot and counts, but deleting it does nothing: 3 entries, 2
    // destructions.
    owning.Add(nullptr);
    owning.Add(new CountedPlace(&deleted));
    EXPECT_EQ(3, owning.GetCount());
    // The first flag decides ownership. With false, Clear forgets the pointers and leaves the
    // places alone.
    PlaceOutput borrowing(false, false);
    borrowing.Add(&kept1);
    borrowing.Add(&kept2);
    borrowing.Clear();
    EXPECT_EQ(0, borrowing.GetCount());
    EXPECT_EQ(0, deleted);
  }
  EXPECT_EQ(2, deleted);
  // An owning list built as arrays still deletes places one by one.
  {
    PlaceOutput arrays(true, true);
    arrays.Add(new CountedPlace(&deleted));
    arrays.Clear();
  }
  EXPECT_EQ(3, deleted);
}

TEST(PlaceOutputLists, TextListsFreeTheirArrays) {
  ovnCTextOutput words(true, true);
  // The texts come from new[], so this list is built with both flags true to release them as
  // arrays.
  words.Add(new char[8]{"FIRST"});
  words.Add(new char[9]{"SECOND"});
  words.Clear();
  EXPECT_EQ(0, words.GetCount());
  words.Add(new char[6]{"THIRD"});
  // The list stays usable after ClearArrays, as the next Add shows.
  words.ClearArrays();
  words.Add(new char[6]{"LAST"});  // freed by the destructor
}

}  // namespace
