// Place requests: what the place fetchers look for (kind, sources, how many
// results, begin or page on, the typed text and the narrowing place), with
// the options of each kind, and the result codes of every fetch.
#pragma once

#include <cstdint>

#include "geocoding/placerecords.h"

#define OVN_REQUEST_TEXT_SIZE 128  // 127 characters and the terminator

// Result codes of the fetch operations.
#define OVN_PLACE_DONE 0u
// Codes 1 and 2 report success with a remark. The city search returns this one when the count
// passes the fetcher's threshold, before any place is added to the list.
#define OVN_PLACE_TOO_MANY 1u
#define OVN_PLACE_EXACT_ADDRESS 2u
// The high bit is clear, so ovnPlaceResultFailed takes this large value as success: 0x40040000 &
// 0x80000000 is 0.
#define OVN_PLACE_NEAREST_ADDRESS 0x40040000u
#define OVN_PLACE_ENGINE_FAILED 0x80000000u
#define OVN_PLACE_NOT_MADE 0x800F0000u
#define OVN_PLACE_BAD_REQUEST 0x800F0002u
#define OVN_PLACE_NO_SEARCH 0x800F0008u
// The word search returns this when the typed name has no position in the index. It counts as a
// failure, though a later stage of the same city search can replace it.
#define OVN_PLACE_NO_MATCH 0x800F000Au
#define OVN_PLACE_NO_NAME_LIST 0x800F000Bu

// True for every failure, the engine's read failure included (a masked
// test against 0x800F0000 alone would pass 0x80000000 as success).
inline bool ovnPlaceResultFailed(uint32_t code) { return (code & 0x80000000u) != 0; }

// The numbers are part of the contract: the city search compares and sets kinds as plain 4 and 5,
// so renumbering here would break it without a compile error.
enum ovnRequestKind_e {
  OVN_REQUEST_ROADS = 3,
  OVN_REQUEST_CITIES = 4,
  OVN_REQUEST_STATES = 5,
  OVN_REQUEST_POSTAL_RANGE = 7,
  OVN_REQUEST_ADDRESS = 8,
  OVN_REQUEST_CROSS_ROADS = 9,
  OVN_REQUEST_POI_CATEGORIES = 10,
  OVN_REQUEST_POIS = 11,
  OVN_REQUEST_POI_DETAIL = 12,
  OVN_REQUEST_POI_ATTR_DATA = 14,
  OVN_REQUEST_GROUPS = 15,
  OVN_REQUEST_GROUP_MEMBERS = 16,
  OVN_REQUEST_GROUP_DETAIL = 17,
  OVN_REQUEST_POIS_ALONG_ROUTE = 19,
  OVN_REQUEST_EXITS = 20,
  OVN_REQUEST_EXIT_CATEGORIES = 21,
  OVN_REQUEST_EXIT_SERVICES = 22,
};

// A request is also working state, not just input: the city search rewrites its kind, direction
// and word match option while it runs. A caller that reuses a request must set those again.
class ovnBCRequest {
 public:
  // Leaves the fields unset.
  ovnBCRequest() {}
  // Four int32_t in a row, in an order that differs from the fields below: swapped arguments
  // compile without complaint.
  ovnBCRequest(int32_t sources, int32_t direction, int32_t kind, int32_t maximum, const char* text,
               ovnBCPlace* parent);
  ovnBCRequest(const ovnBCRequest& other);
  // This also removes assignment from the derived requests; their options are replaced through
  // SetOptions instead.
  ovnBCRequest& operator=(const ovnBCRequest&) = delete;
  // A virtual member makes the class polymorphic, which dynamic_cast needs to find out which
  // options a request carries.
  virtual ~ovnBCRequest() = default;

  int32_t GetSources() const { return m_nSources; }
  void SetSources(int32_t v) { m_nSources = v; }
  int32_t GetKind() const { return m_nKind; }
  void SetKind(int32_t v) { m_nKind = v; }
  int32_t GetMaximum() const { return m_nMaximum; }
  void SetMaximum(int32_t v) { m_nMaximum = v; }
  int32_t GetDirection() const { return m_nDirection; }
  void SetDirection(int32_t v) { m_nDirection = v; }
  ovnBCPlace* GetParent() const { return m_pParent; }
  void SetParent(ovnBCPlace* p) { m_pParent = p; }
  const char* GetText() const { return m_szText; }
  // Zero-fills the field and copies at most 127 characters.
  void SetText(const char* text);

 private:
  // A bit set. In the city search bit 2 selects the name browser, otherwise the word search runs:
  // 6 goes to the browser, 4 to the word search.
  int32_t m_nSources;
  int32_t m_nKind;
  int32_t m_nMaximum;
  // 0 begins a new search, other values go on from the last one. The city search writes 0 here
  // whenever it moves to its next stage.
  int32_t m_nDirection;
  // The place must stay alive as long as a fetch may read it. Its class matters as well: the city
  // search narrows by area or by road depending on which dynamic_cast succeeds.
  ovnBCPlace* m_pParent;  // not owned
  char m_szText[OVN_REQUEST_TEXT_SIZE];
};

// A request class with one options record, copied whole.
template <typename Options, int32_t Kind>
class ovnCOptionsRequest : public ovnBCRequest {
 public:
  // The only use of the Kind parameter as a value. It also keeps two requests with the same
  // options record distinct types, so a dynamic_cast can tell them apart.
  ovnCOptionsRequest() : ovnBCRequest(0, 0, Kind, -1, nullptr, nullptr) {}
  // The caller's kind is stored as given and not checked against Kind, so it has to fit the class.
  ovnCOptionsRequest(int32_t sources, int32_t direction, int32_t kind, int32_t maximum,
                     const char* text, ovnBCPlace* parent, const Options& options)
      : ovnBCRequest(sources, direction, kind, maximum, text, parent), m_Options(options) {}
  const Options& GetOptions() const { return m_Options; }
  // Replaces the whole record. To change one option, copy GetOptions(), alter the copy and set it
  // back, as the city search does for the word match.
  void SetOptions(const Options& options) { m_Options = options; }

 protected:
  Options m_Options;
};

struct ovnRoadRequestOptions_t {
  int32_t nameMatchMode = 0;
  uint8_t keepFlagged = 0;
  uint8_t countFirst = 0;
  uint8_t fullNames = 0;
  uint8_t withPosition;  // left unset by default
};
using ovnCRoadRequest = ovnCOptionsRequest<ovnRoadRequestOptions_t, OVN_REQUEST_ROADS>;

struct ovnCityRequestOptions_t {
  // 4 makes the city search try stages 1 to 4 in turn. With any other value a kind 4 request gets
  // one search for the whole text.
  int32_t wantedKind = 0;
  // Not stable over a fetch: stages 2 and 3 of a wantedKind 4 search can switch it on, stage 4 can
  // switch it off.
  uint8_t wordMatchOption = 1;
  uint8_t countFirst = 0;
  // Read when the cities of a road are fetched; the plain city fetch does not look at it.
  uint8_t indexMatchOption = 0;
  uint8_t unused = 0;
};
using ovnCCityRequest = ovnCOptionsRequest<ovnCityRequestOptions_t, OVN_REQUEST_CITIES>;

// Inherited constructors keep the access they have in the base, so they are public despite the
// private section. There is no options record, so the city search falls back to word match on and
// no counting.
class ovnCStateRequest : public ovnBCRequest {
  using ovnBCRequest::ovnBCRequest;
};
class ovnCAddressRequest : public ovnBCRequest {
  using ovnBCRequest::ovnBCRequest;
};
class ovnCAddressRangeRequest : public ovnBCRequest {
  using ovnBCRequest::ovnBCRequest;
};

struct ovnPOICatRequestOptions_t {
  uint8_t allDatabases = 1;
  uint8_t countPOIs = 0;
};
using ovnCPOICatRequest = ovnCOptionsRequest<ovnPOICatRequestOptions_t, OVN_REQUEST_POI_CATEGORIES>;

// Shared by the POI and the group member requests, which differ as types only through their Kind.
struct ovnPOIRequestOptions_t {
  int32_t searchMode = 1;  // 1 near a position, 0 by name only
  double lon = 0;
  double lat = 0;
  int32_t radius = 0;
  uint8_t allDatabases = 1;
  uint8_t unused = 1;
  uint8_t engineOption4 = 1;
  uint8_t engineOption1 = 1;
  uint8_t countFirst = 0;
  uint8_t engineOption2 = 1;
  int32_t groupIndex = 0;  // read only by the group request
};
using ovnCPOIRequest = ovnCOptionsRequest<ovnPOIRequestOptions_t, OVN_REQUEST_POIS>;
using ovnCGroupRequest = ovnCOptionsRequest<ovnPOIRequestOptions_t, OVN_REQUEST_GROUP_MEMBERS>;

struct ovnPOIDetailRequestOptions_t {
  // Off by default here, while the POI, category and attribute data options start with it on.
  uint8_t allDatabases = 0;
  double lon = 0;
  double lat = 0;
};
using ovnCPOIDetailRequest =
    ovnCOptionsRequest<ovnPOIDetailRequestOptions_t, OVN_REQUEST_POI_DETAIL>;
using ovnCGroupDetailRequest =
    ovnCOptionsRequest<ovnPOIDetailRequestOptions_t, OVN_REQUEST_GROUP_DETAIL>;

struct ovnPOIAttrDataRequestOptions_t {
  uint8_t unused = 0;
  uint8_t allDatabases = 1;
  uint16_t attributeIndex = 0xFFFF;
  uint16_t itemIndex = 0xFFFF;  // 0xFFFF: all items
};

// Derived straight from ovnBCRequest, so it is no ovnCOptionsRequest and a cast to one fails. Each
// constructor fixes the sources at 4.
class ovnCPOIAttrDataRequest : public ovnBCRequest {
 public:
  ovnCPOIAttrDataRequest() : ovnBCRequest(4, 0, OVN_REQUEST_POI_ATTR_DATA, 1, nullptr, nullptr) {}
  // The argument order differs from the other requests: no sources, and the maximum comes after
  // the parent.
  ovnCPOIAttrDataRequest(int32_t direction, int32_t kind, const char* text, ovnBCPlace* parent,
                         int32_t maximum, const ovnPOIAttrDataRequestOptions_t& options)
      : ovnBCRequest(4, direction, kind, maximum, text, parent), m_Options(options) {}
  // Asks for data of one POI: the detail travels as the parent place and the typed text is empty.
  ovnCPOIAttrDataRequest(ovnBCPlace* detail, const ovnPOIAttrDataRequestOptions_t& options)
      : ovnBCRequest(4, 0, OVN_REQUEST_POI_ATTR_DATA, 1, "", detail), m_Options(options) {}
  const ovnPOIAttrDataRequestOptions_t& GetOptions() const { return m_Options; }
  void SetOptions(const ovnPOIAttrDataRequestOptions_t& options) { m_Options = options; }

 private:
  ovnPOIAttrDataRequestOptions_t m_Options;
};

struct ovnCrossRoadRequestOptions_t {
  uint8_t countFirst = 0;
  uint8_t indexMatchOption = 0;
};

// A class of its own rather than an alias, so that its constructor can override the kind. The
// template's constructors are not inherited.
class ovnCCrossRoadRequest
    : public ovnCOptionsRequest<ovnCrossRoadRequestOptions_t, OVN_REQUEST_CROSS_ROADS> {
 public:
  ovnCCrossRoadRequest() = default;
  // The kind argument is ignored: a cross-road request is always kind 9.
  ovnCCrossRoadRequest(int32_t sources, int32_t direction, int32_t, int32_t maximum,
                       const char* text, ovnBCPlace* parent,
                       const ovnCrossRoadRequestOptions_t& options)
      : ovnCOptionsRequest(sources, direction, OVN_REQUEST_CROSS_ROADS, maximum, text, parent,
                           options) {}
};

struct ovnGroupsRequestOptions_t {
  uint8_t allDatabases = 0;
};
using ovnCGroupsRequest = ovnCOptionsRequest<ovnGroupsRequestOptions_t, OVN_REQUEST_GROUPS>;
