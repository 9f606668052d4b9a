// Place records; see geocoding/placerecords.h.
#include "geocoding/placerecords.h"

#include <cstring>

void ovnPlaceCopyText(char* out, int32_t size, const char* text) {
  if (size <= 0) return;
  const size_t n = text != nullptr ? strnlen(text, static_cast<size_t>(size - 1)) : 0;
  if (n > 0) std::memmove(out, text, n);
  out[n] = 0;
}

ovnCRoadPlace::ovnCRoadPlace() : ovnBCPlace(OVN_PLACE_ROAD) { Clear(); }

void ovnCRoadPlace::Clear() {
  m_szName1[0] = m_szName2[0] = m_szName3[0] = m_szFullName[0] = 0;
  m_bFlagged = 0;
  m_bThroughImage = 1;
  m_nRoadId = m_nAreaId = -1;
  m_nNameForm = 1;
}

void ovnCRoadPlace::AssignRoad(const ovnCRoadPlace& other) {
  if (&other == this) return;
  Assign(other);
  std::memcpy(m_szName1, other.m_szName1, sizeof m_szName1);
  std::memcpy(m_szName2, other.m_szName2, sizeof m_szName2);
  std::memcpy(m_szName3, other.m_szName3, sizeof m_szName3);
  std::memcpy(m_szFullName, other.m_szFullName, sizeof m_szFullName);
  m_bFlagged = other.m_bFlagged;
  m_bThroughImage = other.m_bThroughImage;
  m_nRoadId = other.m_nRoadId;
  m_nAreaId = other.m_nAreaId;
  m_nNameForm = other.m_nNameForm;
  m_Position = other.m_Position;
}

void ovnCCityPlace::Clear() {
  m_szName[0] = 0;
  m_nSecondId = m_nAreaId = -1;
}

void ovnCRoadCityPlace::Clear() {
  m_szName[0] = 0;
  m_nRoadId = m_nAreaId = -1;
  m_nSecondAreaId = 0;
}

void ovnCAddressPlace::Clear() {
  m_szRegion[0] = m_szArea[0] = m_szPostalCode[0] = m_szArea4[0] = 0;
  m_szStreet[0] = m_szHouseNumber[0] = 0;
  m_nAddressId = -1;
  m_nMatchQuality = 0;
  m_Position.Unset();
}

void ovnCCrossRoadPlace::Clear() {
  m_szName[0] = 0;
  m_Position.Unset();
  m_nRoadKey1 = m_nRoadKey2 = -1;
}

void ovnCCategoryPlace::Clear() {
  m_szName[0] = 0;
  m_nSubcategoryCount = m_nPOICount = 0;
  m_nCategory = m_nSubcategory = -1;
  m_nValue = 0;
}

void ovnCPOIPlace::ClearPOI() {
  m_nFlag = 0;
  m_szName[0] = 0;
  m_nDistance = 0;
  m_nDatabaseIndex = -1;
  m_nCategory = m_nSubcategory = -1;
  m_nId = -1;
}

void ovnCPOIPlace::AssignPOI(const ovnCPOIPlace& other) {
  if (&other == this) return;
  Assign(other);
  m_nFlag = other.m_nFlag;
  std::memcpy(m_szName, other.m_szName, sizeof m_szName);
  m_nDistance = other.m_nDistance;
  m_nDatabaseIndex = other.m_nDatabaseIndex;
  m_nCategory = other.m_nCategory;
  m_nSubcategory = other.m_nSubcategory;
  m_nSearchNumber = other.m_nSearchNumber;
  m_nId = other.m_nId;
}

void ovnCPOIDetailPlace::Clear() {
  m_Position.Unset();
  m_Attributes.Empty();
}

void ovnCPOIDetailPlace::AssignDetail(const ovnCPOIDetailPlace& other) {
  if (&other == this) return;
  AssignPOI(other);
  m_Position = other.m_Position;
  ovnCopyAttributeList<ovnCPlaceAttributeList, ovnCPlaceAttribute>(m_Attributes,
                                                                   other.m_Attributes);
}

void ovnCGroupPlace::Clear() {
  m_szName[0] = 0;
  m_nMemberCount = m_nGroupIndex = 0;
}

void ovnCGroupMemberPlace::ClearMember() {
  m_nFlag = 0;
  m_szName[0] = 0;
  m_nDistance = 0;
  m_nDatabaseIndex = -1;
  m_nId = -1;
}

void ovnCGroupMemberPlace::AssignMember(const ovnCGroupMemberPlace& other) {
  if (&other == this) return;
  Assign(other);
  m_nFlag = other.m_nFlag;
  std::memcpy(m_szName, other.m_szName, sizeof m_szName);
  m_nDistance = other.m_nDistance;
  m_nDatabaseIndex = other.m_nDatabaseIndex;
  m_nReserved = other.m_nReserved;
  m_nId = other.m_nId;
}

void ovnCGroupDetailPlace::Clear() {
  m_Position.Unset();
  m_Attributes.Empty();
}

void ovnCGroupDetailPlace::AssignDetail(const ovnCGroupDetailPlace& other) {
  if (&other == this) return;
  AssignMember(other);
  m_Position = other.m_Position;
  ovnCopyAttributeList<ovnCGroupAttributeList, ovnCGroupAttribute>(m_Attributes,
                                                                   other.m_Attributes);
}

ovnCNextLetterPlace::ovnCNextLetterPlace(const char* letters, int32_t value, uint8_t count)
    : ovnBCPlace(OVN_PLACE_NEXT_LETTER) {
  Clear();
  ovnPlaceSetText(m_szLetters, letters);
  m_nValue = value;
  m_nMatchCount = count;
}

void ovnCNextLetterPlace::Clear() {
  m_szLetters[0] = 0;
  m_nValue = 0;
  m_nMatchCount = 0;
}
