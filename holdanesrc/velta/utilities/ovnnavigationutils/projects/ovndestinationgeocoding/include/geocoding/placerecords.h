// Place records: every answer of a place request is one of these, created
// with new by a fetcher, filled through the setters, appended to the
// caller's place list and deleted through the virtual destructor. The kind
// tells the class. Texts are zero-terminated 8-bit texts in fixed arrays,
// cut to the array size minus one. Positions are degrees, longitude first,
// north positive; an unset coordinate is 99999.99. Identifiers are -1 for none.
#pragma once

#include <cstdint>

#include "geocoding/placeattributes.h"

// Coordinates are compared with this value exactly, so mark one as unset by storing this constant,
// never a computed or rounded number. It lies far outside the range of degrees, so a real position
// cannot equal it.
#define OVN_PLACE_UNSET_COORD 99999.99
#define OVN_PLACE_NAME_SIZE 48
#define OVN_PLACE_CODE_SIZE 20
#define OVN_PLACE_LETTERS_SIZE 128

// The values have gaps and go into the base constructor as they stand. A value does not always
// name one class: 4 is used by both ovnCCityPlace and ovnCRoadCityPlace, and 16 by both a group
// member and its detail. Code that casts a place by its kind must also know which request filled
// the list.
enum ovnPlaceKind_e {
  OVN_PLACE_ROAD = 3,
  OVN_PLACE_CITY = 4,
  OVN_PLACE_STATE = 5,
  OVN_PLACE_POSTAL_RANGE = 7,
  OVN_PLACE_ADDRESS = 8,
  OVN_PLACE_CROSS_ROAD = 9,
  OVN_PLACE_CATEGORY = 10,
  OVN_PLACE_POI = 11,
  OVN_PLACE_POI_DETAIL = 12,
  OVN_PLACE_GROUP = 15,
  OVN_PLACE_GROUP_MEMBER = 16,
  OVN_PLACE_NEXT_LETTER = 18,
};

// Copies `text` into a fixed array, cut and terminated.
void ovnPlaceCopyText(char* out, int32_t size, const char* text);
// N is deduced from the array itself, so the size cannot disagree with the field; a plain pointer
// does not compile here. A 48-byte name keeps at most 47 characters, a 20-byte code 19.
template <int32_t N>
void ovnPlaceSetText(char (&out)[N], const char* text) {
  ovnPlaceCopyText(out, N, text);
}

// A default-made position is unset. Keep longitude before latitude, because the SetPosition
// methods fill this struct by member order with {lon, lat}.
struct ovnPlacePosition_t {
  double lon = OVN_PLACE_UNSET_COORD;
  double lat = OVN_PLACE_UNSET_COORD;
  void Unset() { lon = lat = OVN_PLACE_UNSET_COORD; }
  // Both coordinates must differ from the unset mark; one alone is not a position. The point 0, 0
  // counts as set.
  bool IsSet() const { return lon != OVN_PLACE_UNSET_COORD && lat != OVN_PLACE_UNSET_COORD; }
};

// Common base that lets one list hold every kind of answer. Its defaults suit a record without
// content: Clear does nothing and IsEmpty answers 1. A derived class that does not override
// IsEmpty, such as ovnCFreewayExit, therefore answers 1 whatever it holds.
class ovnBCPlace {
 public:
  ovnBCPlace() = default;
  explicit ovnBCPlace(int32_t kind) : m_nKind(kind) {}
  // Must stay virtual: the owning list deletes its items through ovnBCPlace pointers, and a detail
  // record has attributes to free.
  virtual ~ovnBCPlace() = default;
  ovnBCPlace(const ovnBCPlace&) = default;
  // Deleting this also removes the implicit copy assignment of every derived record, so an
  // existing record is refilled through the Assign methods. Copy construction stays possible where
  // a derived class does not delete it.
  ovnBCPlace& operator=(const ovnBCPlace&) = delete;

  virtual ovnBCPlace* Self() { return this; }
  virtual void Clear() {}
  virtual int32_t IsEmpty() const { return 1; }
  // Takes over the kind only, because the base knows no other field. Calling it through a base
  // pointer does not copy names, identifiers or positions; the derived classes have separate
  // methods for that, taking their own type.
  virtual void Assign(const ovnBCPlace& other) {
    if (&other != this) m_nKind = other.m_nKind;
  }
  void SetKind(int32_t kind) { m_nKind = kind; }
  int32_t GetKind() const { return m_nKind; }

 private:
  int32_t m_nKind = 0;
};

// Kinds 1 and 2 (not searched for; names only).
class ovnCKind1Place : public ovnBCPlace {
 public:
  // The name has no initialiser, so the constructor relies on Clear to make it a valid empty text.
  // The same pattern recurs in the records below: a new field without an initialiser must be set
  // in the clearing method, or it starts with an indeterminate value. Only the first byte is
  // written, so never compare or store the whole array.
  ovnCKind1Place() : ovnBCPlace(1) { Clear(); }
  void Clear() override { m_szName[0] = 0; }
  int32_t IsEmpty() const override { return m_szName[0] == 0; }
  void SetName(const char* name) { ovnPlaceSetText(m_szName, name); }
  const char* GetName() const { return m_szName; }

 private:
  char m_szName[OVN_PLACE_NAME_SIZE];
};

class ovnCKind2Place : public ovnBCPlace {
 public:
  ovnCKind2Place() : ovnBCPlace(2) { Clear(); }
  void Clear() override { m_szName[0] = 0; }
  int32_t IsEmpty() const override { return m_szName[0] == 0; }
  void SetName(const char* name) { ovnPlaceSetText(m_szName, name); }
  const char* GetName() const { return m_szName; }

 private:
  char m_szName[OVN_PLACE_NAME_SIZE];
};

// A road found by name, with its parts, its identifiers and a position. Only the identifiers
// decide whether it is empty.
class ovnCRoadPlace : public ovnBCPlace {
 public:
  ovnCRoadPlace();
  void Clear() override;
  // Either identifier is enough: road 12 with area -1 is not empty, while a record holding only
  // names is.
  int32_t IsEmpty() const override { return m_nRoadId == -1 && m_nAreaId == -1; }
  // The full assignment (also of the position).
  virtual void AssignRoad(const ovnCRoadPlace& other);

  void SetName1(const char* t) { ovnPlaceSetText(m_szName1, t); }
  void SetName2(const char* t) { ovnPlaceSetText(m_szName2, t); }
  void SetName3(const char* t) { ovnPlaceSetText(m_szName3, t); }
  // This field has 20 bytes, not 48 like the three names above, so a text of 25 characters is cut
  // to 19.
  void SetFullName(const char* t) { ovnPlaceSetText(m_szFullName, t); }
  void SetFlagged(uint8_t v) { m_bFlagged = v; }
  void SetThroughImage(uint8_t v) { m_bThroughImage = v; }
  // The identifier is read through the pointer at once and not kept by address, so a local
  // variable will do, but the pointer must not be null. The other setters that take a pointer to a
  // number work the same way.
  void SetRoadId(const int32_t* id) { m_nRoadId = *id; }
  void SetAreaId(const int32_t* id) { m_nAreaId = *id; }
  void SetNameForm(int32_t form) { m_nNameForm = form; }
  // Both arguments are doubles, so swapped coordinates compile without a warning; longitude goes
  // first.
  void SetPosition(double lon, double lat) { m_Position = {lon, lat}; }

  const char* GetName1() const { return m_szName1; }
  const char* GetName2() const { return m_szName2; }
  const char* GetName3() const { return m_szName3; }
  const char* GetFullName() const { return m_szFullName; }
  uint8_t GetFlagged() const { return m_bFlagged; }
  uint8_t GetThroughImage() const { return m_bThroughImage; }
  int32_t GetRoadId() const { return m_nRoadId; }
  int32_t GetAreaId() const { return m_nAreaId; }
  int32_t GetNameForm() const { return m_nNameForm; }
  const ovnPlacePosition_t& GetPosition() const { return m_Position; }

 private:
  char m_szName1[OVN_PLACE_NAME_SIZE];
  char m_szName2[OVN_PLACE_NAME_SIZE];
  char m_szName3[OVN_PLACE_NAME_SIZE];
  char m_szFullName[OVN_PLACE_CODE_SIZE];
  uint8_t m_bFlagged;
  uint8_t m_bThroughImage;
  int32_t m_nRoadId;
  int32_t m_nAreaId;
  int32_t m_nNameForm;
  // Initialised to 0, 0 instead of the unset mark that the other positions start from. IsSet() is
  // true for 0, 0, so it cannot tell a position still at this value from a filled one.
  ovnPlacePosition_t m_Position{0, 0};
};

// A city (kind 4) or, given kind 5, a state.
class ovnCCityPlace : public ovnBCPlace {
 public:
  // Starts as a city; SetKind(OVN_PLACE_STATE) turns the same record into a state, with no change
  // to its fields.
  ovnCCityPlace() : ovnBCPlace(OVN_PLACE_CITY) { Clear(); }
  void Clear() override;
  int32_t IsEmpty() const override { return m_nAreaId == -1; }
  void SetName(const char* t) { ovnPlaceSetText(m_szName, t); }
  // The area identifier is the first word of an engine result record.
  void SetAreaFromResult(const int32_t* record) { m_nAreaId = record[0]; }
  void SetSecondId(const int32_t* id) { m_nSecondId = *id; }
  const char* GetName() const { return m_szName; }
  int32_t GetSecondId() const { return m_nSecondId; }
  int32_t GetAreaId() const { return m_nAreaId; }

 private:
  char m_szName[OVN_PLACE_NAME_SIZE];
  int32_t m_nSecondId;
  int32_t m_nAreaId;
};

// A city reached through a road, carrying the road's identifier beside two area identifiers. It
// shares kind 4 with ovnCCityPlace but is unrelated to it and laid out differently after the name,
// so casting one to the other reads the wrong identifiers.
class ovnCRoadCityPlace : public ovnBCPlace {
 public:
  ovnCRoadCityPlace() : ovnBCPlace(OVN_PLACE_CITY) { Clear(); }
  void Clear() override;
  int32_t IsEmpty() const override { return m_nAreaId == -1; }
  void SetName(const char* t) { ovnPlaceSetText(m_szName, t); }
  // The argument must point to two consecutive values. Only the first one counts for IsEmpty.
  void SetAreaIds(const int32_t* pair) {
    m_nAreaId = pair[0];
    m_nSecondAreaId = pair[1];
  }
  void SetRoadId(const int32_t* id) { m_nRoadId = *id; }
  const char* GetName() const { return m_szName; }
  int32_t GetRoadId() const { return m_nRoadId; }
  int32_t GetAreaId() const { return m_nAreaId; }
  int32_t GetSecondAreaId() const { return m_nSecondAreaId; }

 private:
  char m_szName[OVN_PLACE_NAME_SIZE];
  int32_t m_nRoadId;
  int32_t m_nAreaId;
  int32_t m_nSecondAreaId;
};

class ovnCPostalRangePlace : public ovnBCPlace {
 public:
  ovnCPostalRangePlace() : ovnBCPlace(OVN_PLACE_POSTAL_RANGE) { Clear(); }
  void Clear() override { m_szLowest[0] = m_szHighest[0] = 0; }
  // One bound is enough to make the range non-empty: lowest "10000" with a blank highest answers
  // 0.
  int32_t IsEmpty() const override { return m_szLowest[0] == 0 && m_szHighest[0] == 0; }
  void SetRange(const char* lowest, const char* highest) {
    ovnPlaceSetText(m_szLowest, lowest);
    ovnPlaceSetText(m_szHighest, highest);
  }
  const char* GetLowest() const { return m_szLowest; }
  const char* GetHighest() const { return m_szHighest; }

 private:
  char m_szLowest[OVN_PLACE_NAME_SIZE];
  char m_szHighest[OVN_PLACE_NAME_SIZE];
};

// An address with its texts, position and match data. The street, house number and postal code do
// not count for IsEmpty: a record with just those three filled still answers 1 until an area text
// or a full position is set.
class ovnCAddressPlace : public ovnBCPlace {
 public:
  ovnCAddressPlace() : ovnBCPlace(OVN_PLACE_ADDRESS) { Clear(); }
  void Clear() override;
  // Empty while it has neither an area text nor a position.
  int32_t IsEmpty() const override { return m_szArea[0] == 0 && !m_Position.IsSet(); }
  void SetRegion(const char* t) { ovnPlaceSetText(m_szRegion, t); }
  void SetArea(const char* t) { ovnPlaceSetText(m_szArea, t); }
  void SetPostalCode(const char* t) { ovnPlaceSetText(m_szPostalCode, t); }
  void SetArea4(const char* t) { ovnPlaceSetText(m_szArea4, t); }
  void SetStreet(const char* t) { ovnPlaceSetText(m_szStreet, t); }
  void SetHouseNumber(const char* t) { ovnPlaceSetText(m_szHouseNumber, t); }
  void SetPosition(double lon, double lat) { m_Position = {lon, lat}; }
  void SetMatchQuality(int32_t q) { m_nMatchQuality = q; }
  void SetAddressId(const int32_t* id) { m_nAddressId = *id; }
  const char* GetRegion() const { return m_szRegion; }
  const char* GetArea() const { return m_szArea; }
  const char* GetPostalCode() const { return m_szPostalCode; }
  const char* GetArea4() const { return m_szArea4; }
  const char* GetStreet() const { return m_szStreet; }
  const char* GetHouseNumber() const { return m_szHouseNumber; }
  const ovnPlacePosition_t& GetPosition() const { return m_Position; }
  int32_t GetMatchQuality() const { return m_nMatchQuality; }
  int32_t GetAddressId() const { return m_nAddressId; }

 private:
  char m_szRegion[OVN_PLACE_NAME_SIZE];
  char m_szArea[OVN_PLACE_NAME_SIZE];
  char m_szPostalCode[OVN_PLACE_CODE_SIZE];
  char m_szArea4[OVN_PLACE_NAME_SIZE];
  char m_szStreet[OVN_PLACE_NAME_SIZE];
  char m_szHouseNumber[OVN_PLACE_NAME_SIZE];
  int32_t m_nAddressId;
  int32_t m_nMatchQuality;
  ovnPlacePosition_t m_Position;
};

class ovnCCrossRoadPlace : public ovnBCPlace {
 public:
  ovnCCrossRoadPlace() : ovnBCPlace(OVN_PLACE_CROSS_ROAD) { Clear(); }
  void Clear() override;
  // Only the first road key decides; a crossing whose second key is -1 still counts as filled.
  int32_t IsEmpty() const override { return m_nRoadKey1 == -1; }
  void SetName(const char* t) { ovnPlaceSetText(m_szName, t); }
  void SetPosition(double lon, double lat) { m_Position = {lon, lat}; }
  void SetRoadKey1(const int32_t* k) { m_nRoadKey1 = *k; }
  void SetRoadKey2(const int32_t* k) { m_nRoadKey2 = *k; }
  const char* GetName() const { return m_szName; }
  const ovnPlacePosition_t& GetPosition() const { return m_Position; }
  int32_t GetRoadKey1() const { return m_nRoadKey1; }
  int32_t GetRoadKey2() const { return m_nRoadKey2; }

 private:
  char m_szName[OVN_PLACE_NAME_SIZE];
  ovnPlacePosition_t m_Position;
  int32_t m_nRoadKey1;
  int32_t m_nRoadKey2;
};

class ovnCCategoryPlace : public ovnBCPlace {
 public:
  ovnCCategoryPlace() : ovnBCPlace(OVN_PLACE_CATEGORY) { Clear(); }
  void Clear() override;
  // The name decides, not the numbers: a category with 40 points of interest but no name is
  // reported as empty.
  int32_t IsEmpty() const override { return m_szName[0] == 0; }
  void SetName(const char* t) { ovnPlaceSetText(m_szName, t); }
  void SetSubcategoryCount(int32_t n) { m_nSubcategoryCount = n; }
  void SetPOICount(int32_t n) { m_nPOICount = n; }
  void SetCategoryValue(int32_t v) { m_nValue = v; }
  int16_t GetCategory() const { return m_nCategory; }
  void SetCategory(int16_t c) { m_nCategory = c; }
  int16_t GetSubcategory() const { return m_nSubcategory; }
  void SetSubcategory(int16_t s) { m_nSubcategory = s; }
  const char* GetName() const { return m_szName; }
  int32_t GetSubcategoryCount() const { return m_nSubcategoryCount; }
  int32_t GetPOICount() const { return m_nPOICount; }
  int32_t GetCategoryValue() const { return m_nValue; }

 private:
  char m_szName[OVN_PLACE_NAME_SIZE];
  int32_t m_nSubcategoryCount;
  int32_t m_nPOICount;
  int16_t m_nCategory;
  int16_t m_nSubcategory;
  int32_t m_nValue;
};

class ovnCPOIPlace : public ovnBCPlace {
 public:
  ovnCPOIPlace() : ovnCPOIPlace(OVN_PLACE_POI) {}
  // Calls ClearPOI by name instead of the virtual Clear, which the detail class overrides to keep
  // these fields. The fields without an initialiser depend on this call for their first values.
  explicit ovnCPOIPlace(int32_t kind) : ovnBCPlace(kind) { ClearPOI(); }
  ovnCPOIPlace(const ovnCPOIPlace& other) = default;
  void Clear() override { ClearPOI(); }
  // Only -1 means no identifier; 0 is a valid one.
  int32_t IsEmpty() const override { return m_nId == -1; }
  void AssignPOI(const ovnCPOIPlace& other);

  void SetFlag(uint8_t f) { m_nFlag = f; }
  void SetName(const char* t) { ovnPlaceSetText(m_szName, t); }
  void SetDistance(int32_t d) { m_nDistance = d; }
  void SetDatabaseIndex(int32_t i) { m_nDatabaseIndex = i; }
  void SetCategory(const int16_t* c) { m_nCategory = *c; }
  void SetSubcategory(const int16_t* s) { m_nSubcategory = *s; }
  void SetSearchNumber(int32_t n) { m_nSearchNumber = n; }
  void SetId(int32_t id) { m_nId = id; }
  uint8_t GetFlag() const { return m_nFlag; }
  const char* GetName() const { return m_szName; }
  int32_t GetDistance() const { return m_nDistance; }
  int32_t GetDatabaseIndex() const { return m_nDatabaseIndex; }
  int16_t GetCategory() const { return m_nCategory; }
  int16_t GetSubcategory() const { return m_nSubcategory; }
  int32_t GetSearchNumber() const { return m_nSearchNumber; }
  int32_t GetId() const { return m_nId; }

 protected:
  void ClearPOI();

 private:
  uint8_t m_nFlag;
  char m_szName[OVN_PLACE_NAME_SIZE];
  int32_t m_nDistance;
  int32_t m_nDatabaseIndex;
  int16_t m_nCategory;
  int16_t m_nSubcategory;
  // Has its own initialiser, so its starting value does not depend on ClearPOI.
  int32_t m_nSearchNumber = 0;
  int32_t m_nId;
};

// A point of interest extended with a position and an owned list of attributes. Through the base
// pointer, Clear and IsEmpty act on the attributes here, not on the inherited fields.
class ovnCPOIDetailPlace : public ovnCPOIPlace {
 public:
  ovnCPOIDetailPlace() : ovnCPOIPlace(OVN_PLACE_POI_DETAIL) {}
  // Frees the attributes, and with them their references to media items. The list's own destructor
  // calls Empty once more and finds nothing left, since Empty ends by removing all entries.
  ~ovnCPOIDetailPlace() override { m_Attributes.Empty(); }
  // The attributes are owned by pointer, and two records holding the same pointers would delete
  // them twice. AssignDetail is the way to copy a detail.
  ovnCPOIDetailPlace(const ovnCPOIDetailPlace&) = delete;
  // Keeps the point-of-interest fields.
  void Clear() override;
  // Replaces the identifier test of the base: a detail with identifier 7 but no attributes is
  // empty.
  int32_t IsEmpty() const override { return m_Attributes.GetCount() == 0; }
  void AssignDetail(const ovnCPOIDetailPlace& other);

  // The list still owns the record returned. The pointer is valid only until the attributes are
  // emptied or this place is destroyed.
  ovnCPlaceAttribute* GetAttribute(int32_t index) const { return m_Attributes.Item(index); }
  // The list takes the record over.
  void AddAttribute(ovnCPlaceAttribute* attribute) { m_Attributes.Add(attribute); }
  // Gives direct access to the owned list. Anything added to it must come from a plain new,
  // because the list deletes its elements singly, not as an array.
  ovnCPlaceAttributeList& GetAttributes() { return m_Attributes; }
  void SetPosition(double lon, double lat) { m_Position = {lon, lat}; }
  const ovnPlacePosition_t& GetPosition() const { return m_Position; }

 private:
  ovnCPlaceAttributeList m_Attributes;
  ovnPlacePosition_t m_Position;
};

class ovnCGroupPlace : public ovnBCPlace {
 public:
  ovnCGroupPlace() : ovnBCPlace(OVN_PLACE_GROUP) { Clear(); }
  void Clear() override;
  // As with categories, a missing name makes the group empty whatever its member count.
  int32_t IsEmpty() const override { return m_szName[0] == 0; }
  void SetName(const char* t) { ovnPlaceSetText(m_szName, t); }
  void SetMemberCount(int32_t n) { m_nMemberCount = n; }
  void SetGroupIndex(int32_t i) { m_nGroupIndex = i; }
  const char* GetName() const { return m_szName; }
  int32_t GetMemberCount() const { return m_nMemberCount; }
  int32_t GetGroupIndex() const { return m_nGroupIndex; }

 private:
  char m_szName[OVN_PLACE_NAME_SIZE];
  int32_t m_nMemberCount;
  int32_t m_nGroupIndex;
};

// Resembles ovnCPOIPlace without the categories and search number, but does not derive from it, so
// the two cannot be cast to each other.
class ovnCGroupMemberPlace : public ovnBCPlace {
 public:
  // Uses ClearMember for the same reason as ClearPOI above: Clear is overridden again in the
  // detail class.
  ovnCGroupMemberPlace() : ovnBCPlace(OVN_PLACE_GROUP_MEMBER) { ClearMember(); }
  ovnCGroupMemberPlace(const ovnCGroupMemberPlace& other) = default;
  void Clear() override { ClearMember(); }
  int32_t IsEmpty() const override { return m_nId == -1; }
  void AssignMember(const ovnCGroupMemberPlace& other);

  void SetFlag(uint8_t f) { m_nFlag = f; }
  void SetName(const char* t) { ovnPlaceSetText(m_szName, t); }
  void SetDistance(int32_t d) { m_nDistance = d; }
  void SetDatabaseIndex(int32_t i) { m_nDatabaseIndex = i; }
  void SetId(int32_t id) { m_nId = id; }
  uint8_t GetFlag() const { return m_nFlag; }
  const char* GetName() const { return m_szName; }
  int32_t GetDistance() const { return m_nDistance; }
  int32_t GetDatabaseIndex() const { return m_nDatabaseIndex; }
  int32_t GetId() const { return m_nId; }

 protected:
  void ClearMember();

 private:
  uint8_t m_nFlag;
  char m_szName[OVN_PLACE_NAME_SIZE];
  int32_t m_nDistance;
  int32_t m_nDatabaseIndex;
  int32_t m_nReserved = 0;
  int32_t m_nId;
};

// Detail of a group member; keeps the member's kind 16.
class ovnCGroupDetailPlace : public ovnCGroupMemberPlace {
 public:
  // The base constructor sets kind 16 and clears the member fields, while the list and the
  // position initialise themselves, so nothing is left to do here.
  ovnCGroupDetailPlace() = default;
  ~ovnCGroupDetailPlace() override { m_Attributes.Empty(); }
  ovnCGroupDetailPlace(const ovnCGroupDetailPlace&) = delete;
  void Clear() override;
  // A plain member of the same kind tests its identifier, a detail its attribute count, so the
  // same member can be non-empty in one form and empty in the other.
  int32_t IsEmpty() const override { return m_Attributes.GetCount() == 0; }
  void AssignDetail(const ovnCGroupDetailPlace& other);

  ovnCGroupAttribute* GetAttribute(int32_t index) const { return m_Attributes.Item(index); }
  // The list owns the record from here on. The caller must not delete it or add it to a second
  // list.
  void AddAttribute(ovnCGroupAttribute* attribute) { m_Attributes.Add(attribute); }
  ovnCGroupAttributeList& GetAttributes() { return m_Attributes; }
  void SetPosition(double lon, double lat) { m_Position = {lon, lat}; }
  const ovnPlacePosition_t& GetPosition() const { return m_Position; }

 private:
  ovnCGroupAttributeList m_Attributes;
  ovnPlacePosition_t m_Position;
};

// The letters that may follow a typed text.
class ovnCNextLetterPlace : public ovnBCPlace {
 public:
  ovnCNextLetterPlace() : ovnBCPlace(OVN_PLACE_NEXT_LETTER) { Clear(); }
  ovnCNextLetterPlace(const char* letters, int32_t value, uint8_t count);
  void Clear() override;
  // Empty means that no letter may follow the typed text; the value and the match count are not
  // looked at.
  int32_t IsEmpty() const override { return m_szLetters[0] == 0; }
  void SetValue(int32_t v) { m_nValue = v; }
  int32_t GetValue() const { return m_nValue; }
  // Eight bits wide, like the name count of a trie node: 255 fits, but 300 would be stored as 44,
  // so limit larger counts before the call.
  void SetMatchCount(uint8_t n) { m_nMatchCount = n; }
  uint8_t GetMatchCount() const { return m_nMatchCount; }
  // Hands out the array itself for writing, without the cutting that the text setters do. The
  // writer must stay within 127 characters and add the terminator; the 62 characters of the trie
  // alphabet, each used once, fit easily.
  char* GetLetters() { return m_szLetters; }

 private:
  char m_szLetters[OVN_PLACE_LETTERS_SIZE];
  int32_t m_nValue;
  uint8_t m_nMatchCount;
};
