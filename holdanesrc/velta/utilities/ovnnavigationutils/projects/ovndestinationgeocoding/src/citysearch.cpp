// City and state search of the place database fetcher: the typed text is
// read in several ways, stage by stage, until enough places are found; see
// geocoding/placedbfetcher.h.
#include <algorithm>
#include <cstring>
#include <string>

#include "fetcherutil.h"
#include "geocoding/destinationselection.h"
#include "geocoding/placedbfetcher.h"
#include "geocoding/speller.h"

using ovnfetch::Below;

// Runs one city or state fetch over the stages of reading the typed text. RunStage cuts the text
// into name, leading word and state as the current stage demands, Search hands them to the word
// search or the name browser, and both append places to the list and raise the shared found
// counter. Advance then picks the next stage. The stage number lives in the fetcher, not here,
// because each fetch call builds a new object and a call that pages on must resume where the last
// one stopped.
class ovnCCitySearch {
 public:
  ovnCCitySearch(ovnCPlaceDBFetcher* fetcher, ovnBCRequest* request, PlaceOutput* list,
                 int32_t* count)
      : f(fetcher),
        request(request),
        list(list),
        count(count),
        city(dynamic_cast<ovnCCityRequest*>(request)) {}

  bool Wanted() const { return city != nullptr && city->GetOptions().wantedKind == 4; }
  // The options are only readable in place, so a changed copy is set back. The change stays in the
  // caller's request after the fetch.
  void SetWordMatch(bool on) {
    if (city == nullptr) return;
    ovnCityRequestOptions_t o = city->GetOptions();
    o.wordMatchOption = on ? 1 : 0;
    city->SetOptions(o);
  }
  bool WordMatch() const { return city == nullptr || city->GetOptions().wordMatchOption != 0; }
  bool CountFirst() const { return city != nullptr && city->GetOptions().countFirst != 0; }
  ovnCPlaceNameResolver& Resolver() { return f->m_pOwner->GetResolver(); }

  // Stage 0 is only a starting point and 6 means finished. With wantedKind 4 the path is 0, 1, 2,
  // 3, 4, 6; for a kind 5 request without it 0, 1, 6; for the rest 0, 5, 6.
  void Advance() {
    const bool w = Wanted();
    int32_t& s = f->m_nCityStage;
    switch (s) {
      case 0: s = (w || request->GetKind() == 5) ? 1 : 5; break;
      case 1: s = w ? 2 : 6; break;
      case 2: s = w ? 3 : 6; break;
      case 3: s = w ? 4 : 6; break;
      default: s = 6; break;
    }
  }

  // The browser path needs the area pointer, which only FetchCitiesOfRoad sets.
  uint32_t Search(const char* name, const char* leading, const char* state) {
    return (request->GetSources() & 2) ? ByBrowser(name, leading, state)
                                       : ByWord(name, leading, state);
  }

  // Searches each non-empty word of the parts' list.
  uint32_t SearchList(const char* leading, const char* state, uint32_t rc) {
    for (int32_t i = 0; i < parts.list.GetCount(); ++i) {
      const char* word = parts.list.GetAt(i);
      if (word == nullptr || word[0] == 0) continue;
      // Only the result of the last word searched survives; with nothing to search the caller's rc
      // comes back unchanged. Places found for earlier words stay in the list.
      rc = Search(word, leading, state);
    }
    return rc;
  }

  uint32_t RunStage() {
    const char* text = request->GetText();
    const bool w = Wanted();
    uint32_t rc = OVN_PLACE_DONE;
    // The split writes its last word whole: the state takes the split's
    // work size and is cut to the parts' field after.
    char head[100] = {}, rest[100] = {}, state[100] = {};
    switch (f->m_nCityStage) {
      case 1:
        // The kind also selects what the word search begins on and is stamped on each place, so a
        // kind 5 request with wantedKind 4 is searched as cities from here on.
        if (w) request->SetKind(4);
        Resolver().SetList(text, &parts.list);
        rc = SearchList("", "", rc);
        break;
      case 2: {
        const size_t n = std::strlen(text);
        // The length test keeps an empty text from being read at index -1. A trailing space ends
        // the name: "Salem " with n = 6 is searched as the 5 characters "Salem", and parts.state
        // is used as it stands, since this branch does not fill it.
        if (n > 0 && text[n - 1] == ' ') {
          if (w) {
            request->SetKind(4);
            SetWordMatch(true);
          }
          const std::string name(text, n - 1);
          rc = Search(name.c_str(), "", parts.state);
        } else {
          Resolver().SplitLastAndResolve(text, head, state);
          ovnfetch::CopyCut(parts.state, sizeof parts.state, state);
          // Without a state the stage searches nothing and leaves rc at done, so the fetch simply
          // moves on.
          if (parts.state[0] != 0) {
            if (w) {
              request->SetKind(4);
              SetWordMatch(true);
            }
            Resolver().SetList(head, &parts.list);
            rc = SearchList("", parts.state, rc);
          }
        }
        break;
      }
      case 3: {
        // The order matters: the first split leaves in rest what the second one divides into head
        // and state. Both the leading word and the state must be present, otherwise the stage is
        // skipped.
        Resolver().SplitFirst(text, rest, &parts);
        Resolver().SplitLastPlain(rest, head, state);
        ovnfetch::CopyCut(parts.state, sizeof parts.state, state);
        if (parts.state[0] != 0 && parts.first[0] != 0) {
          if (w) {
            SetWordMatch(true);
            request->SetKind(4);
          }
          Resolver().SetList(head, &parts.list);
          rc = SearchList(parts.first, parts.state, rc);
        }
        break;
      }
      case 4:
        Resolver().SplitFirst(text, rest, &parts);
        if (parts.first[0] != 0) {
          if (w) {
            request->SetKind(4);
            // The loosest reading: no state filter, and word match off, so the name is looked up
            // with flags 0 instead of 8.
            SetWordMatch(false);
          }
          Resolver().SetList(rest, &parts.list);
          rc = SearchList(parts.first, "", rc);
        }
        break;
      case 5: rc = Search(text, "", ""); break;
      default: break;
    }
    return rc;
  }

  uint32_t ByWord(const char* name, const char* leading, const char* state) {
    kxCDbWordSearch* ws = f->m_pWordSearch.get();
    const int32_t direction = request->GetDirection();
    int32_t cursor = 1;
    if (direction != 0) {
      // Directions 1 to 3 pass through and others become 3. Only the first step uses this value;
      // later steps repeat 1 or 2, or fall back to 1. Direction 2 steps 2, 2, 2, while direction 3
      // steps 3, 1, 1.
      cursor = (direction >= 1 && direction <= 3) ? direction : 3;
    } else {
      const int32_t flags = WordMatch() ? 8 : 0;
      int32_t position = -1, mode = 0, key = -1, begin = flags;
      ovnBCPlace* parent = request->GetParent();
      const auto* c = dynamic_cast<const ovnCCityPlace*>(parent);
      const auto* rc = dynamic_cast<const ovnCRoadCityPlace*>(parent);
      const int32_t area = c != nullptr ? c->GetAreaId() : rc != nullptr ? rc->GetAreaId() : -1;
      // With no typed text and a parent place of known area, the area id itself serves as the
      // position and no lookup by name is made. The word match flag is dropped as well.
      if ((c != nullptr || rc != nullptr) && request->GetText()[0] == 0 && area != -1) {
        position = area;
        begin = 0;
      } else {
        position = ws->Find(name, flags);
        if (position == -1) return OVN_PLACE_NO_MATCH;
      }
      if (const auto* road = dynamic_cast<const ovnCRoadPlace*>(parent)) {
        mode = 2;
        key = road->GetRoadId();
      }
      // A search that cannot begin counts as an empty result, not as a failure.
      if (ws->Begin(request->GetKind() == 5 ? 1 : 2, position, begin, mode, nullptr, key) != 0)
        return OVN_PLACE_DONE;
      if (CountFirst()) {
        // A negative count is reported as 0.
        const int32_t n = std::max(ws->Count(10000), 0);
        if (count != nullptr) *count = n;
        if (f->Threshold(n)) return OVN_PLACE_TOO_MANY;
      }
    }
    // Comes after the count, so a call with a null list can still obtain the number of matches.
    if (list == nullptr) return OVN_PLACE_DONE;
    while (Below(found, request->GetMaximum())) {
      kxWordResult_t r;
      if (ws->Next(cursor, &r) != 0) break;
      cursor = (direction == 1 || direction == 2) ? direction : 1;
      char raw[KX_TEXT_SIZE] = {};
      ws->GetRawName(r.rawName, raw);
      char split[KX_NAME_PARTS][KX_TEXT_SIZE];
      ovnSplitRawName(raw, split);
      // The word search was not given the state or the leading word, so they are checked here,
      // against the type and prefix parts of the raw name. The comparison is exact, case included,
      // and a name passed over does not count toward the maximum.
      if (state[0] != 0 && std::strcmp(state, split[2]) != 0) continue;
      if (leading[0] != 0 && std::strcmp(leading, split[0]) != 0) continue;
      auto* place = new ovnCCityPlace();
      place->SetKind(request->GetKind());
      // With name fetching off the place carries its ids but no name.
      if (f->m_bFetchNames) {
        char composed[OVN_PLACE_NAME_SIZE] = {};
        f->ComposeName(4, split, composed, sizeof composed);
        place->SetName(composed);
      }
      const int32_t record[2] = {r.area, r.id};
      place->SetAreaFromResult(record);
      place->SetSecondId(&r.id);
      list->Add(place);
      ++found;
    }
    return OVN_PLACE_DONE;
  }

  uint32_t ByBrowser(const char* name, const char* leading, const char* state) {
    if (area == nullptr) return OVN_PLACE_BAD_REQUEST;
    kxCDbNameBrowser* browser = f->m_pWordSearch ? f->m_pWordSearch->GetNameBrowser() : nullptr;
    if (browser == nullptr) return OVN_PLACE_NO_SEARCH;
    const int32_t direction = request->GetDirection();
    int32_t cursor = 3;
    if (direction == 0) {
      // The area is needed only to begin; a call that pages on relies on the browser's own
      // position.
      if (*area == -1) return OVN_PLACE_BAD_REQUEST;
      char texts[KX_NAME_PARTS][KX_TEXT_SIZE] = {};
      // Same part order as ovnSplitRawName: 0 prefix, 2 type, 3 base. The suffix, 1, stays empty.
      ovnfetch::CopyCut(texts[3], KX_TEXT_SIZE, name);
      ovnfetch::CopyCut(texts[0], KX_TEXT_SIZE, leading);
      ovnfetch::CopyCut(texts[2], KX_TEXT_SIZE, state);
      const int32_t key[2] = {*area, road != nullptr ? *road : -1};
      // Word match is 256 for the browser but 8 for the word search; the two flags are not
      // interchangeable.
      if (browser->BeginInArea(key, texts, WordMatch() ? 256 : 0) != 0) return OVN_PLACE_DONE;
      if (CountFirst()) {
        if (count != nullptr) *count = browser->Count();
        // After counting, the first step is 1 instead of 3, giving 1, 1, 1 rather than 3, 1, 1.
        // Unlike the word search, this path has no threshold test.
        cursor = 1;
      }
    } else {
      cursor = (direction == 1 || direction == 2) ? direction : 3;
    }
    while (Below(found, request->GetMaximum())) {
      int32_t ids[2] = {-1, -1};
      char raw[KX_TEXT_SIZE] = {};
      if (browser->Next(cursor, ids, raw) != 0) break;
      cursor = (direction == 1 || direction == 2) ? direction : 1;
      auto* place = new ovnCRoadCityPlace();
      place->SetKind(request->GetKind());
      if (f->m_bFetchNames) {
        char split[KX_NAME_PARTS][KX_TEXT_SIZE];
        ovnSplitRawName(raw, split);
        char composed[OVN_PLACE_NAME_SIZE] = {};
        f->ComposeName(4, split, composed, sizeof composed);
        place->SetName(composed);
      }
      place->SetAreaIds(ids);
      if (road != nullptr) place->SetRoadId(road);
      ovnAddOrDrop(list, place);
      ++found;
    }
    return OVN_PLACE_DONE;
  }

  ovnCPlaceDBFetcher* f;
  ovnBCRequest* request;
  PlaceOutput* list;
  int32_t* count;
  ovnCCityRequest* city;
  ovnCityTextParts_t parts;
  // Runs on over all words and stages of one fetch, so the maximum limits the whole fetch and not
  // a single search.
  int32_t found = 0;
  // Area and road point at locals of FetchCitiesOfRoad, which must outlive this object. They stay
  // null in FetchCities.
  int32_t* area = nullptr;
  int32_t* road = nullptr;
};

uint32_t ovnCPlaceDBFetcher::FetchCities(ovnBCRequest* request, PlaceOutput* list, int32_t* count) {
  if (request == nullptr || (request->GetKind() != 4 && request->GetKind() != 5))
    return OVN_PLACE_BAD_REQUEST;
  if (EnsureWordSearch() != OVN_PLACE_DONE) return OVN_PLACE_NO_SEARCH;
  ovnCCitySearch s(this, request, list, count);
  // Only a new search resets the stage. When paging on, the fetcher's stored stage is used; if
  // that is already 6, the loop is skipped and the result is done with nothing added.
  if (request->GetDirection() == 0) {
    m_nCityStage = 0;
    s.Advance();
  }
  uint32_t rc = OVN_PLACE_DONE;
  while (Below(s.found, request->GetMaximum()) && m_nCityStage != 6) {
    const int32_t before = s.found;
    rc = s.RunStage();
    // A full list leaves the loop before Advance, so the next call pages on within the same stage.
    if (s.found != before && !Below(s.found, request->GetMaximum())) break;
    // The next stage must begin its own search, even if this call came in to page on. With a
    // maximum of 5 and 2 places from stage 1, stage 2 starts afresh and may add 3.
    request->SetDirection(0);
    s.Advance();
  }
  m_pOwner->GetResolver().ClearCache();
  s.parts.Clear();
  return rc;
}

uint32_t ovnCPlaceDBFetcher::FetchCitiesOfRoad(ovnBCRequest* request, PlaceOutput* list,
                                               int32_t* count) {
  if (request == nullptr || (request->GetKind() != 4 && request->GetKind() != 5))
    return OVN_PLACE_BAD_REQUEST;
  auto* parent = dynamic_cast<ovnCRoadPlace*>(request->GetParent());
  if (parent == nullptr || parent->GetAreaId() == -1) return OVN_PLACE_BAD_REQUEST;
  if (m_pOwner == nullptr) return OVN_PLACE_NOT_MADE;
  // Copies, because the steps below rewrite the area through its pointer; the parent place keeps
  // its own ids.
  int32_t road = parent->GetRoadId();
  int32_t area = parent->GetAreaId();
  const bool vsdk = IsVsdkMap();
  ovnCPlaceNameResolver& resolver = m_pOwner->GetResolver();
  // Done before the area is remapped below, so the resolver is loaded with the parent's area id.
  if (!resolver.IsLoaded()) resolver.Load(m_pOwner, &area);
  const bool image = parent->GetThroughImage() != 0;
  if (image) {
    MapImageArea(&area);
  } else if (EnsureWordSearch() != OVN_PLACE_DONE) {
    return OVN_PLACE_NO_SEARCH;
  }
  if (parent->GetNameForm() == 2) {
    // Switched on just for the translation. The request's own option is set further down, which
    // must stay after this block.
    SetIndexMatchOption(true, nullptr);
    TranslateArea(&area);
    if (area == -1) return OVN_PLACE_BAD_REQUEST;
  }
  const bool ready = image ? (m_pImageIndex && m_pImageIndex->IsReady())
                           : (m_pWordSearch && m_pWordSearch->IsReady());
  // The word search is required even when the image index is used, because the name browser is
  // obtained from it. On the image path nothing here creates it, so it has to exist already.
  if (!ready || !m_pWordSearch) return OVN_PLACE_NO_SEARCH;
  const auto& o = ovnfetch::OptionsOf<ovnCCityRequest, ovnCityRequestOptions_t>(request);
  SetIndexMatchOption(o.indexMatchOption != 0, nullptr);
  ovnCCitySearch s(this, request, list, count);
  s.area = &area;
  s.road = &road;
  if (request->GetDirection() == 0) {
    m_nCityStage = 0;
    s.Advance();
  }
  uint32_t rc = OVN_PLACE_DONE;
  while (Below(s.found, request->GetMaximum()) && m_nCityStage != 6) {
    // On such a map only stage 1 searches; the others are stepped through until 6. A request whose
    // path starts at stage 5 therefore ends as done with no places.
    if (vsdk && m_nCityStage != 1) {
      request->SetDirection(0);
      s.Advance();
      continue;
    }
    // Keeps a leading word or state of one stage from filtering the next, which matters for the
    // trailing space case of stage 2.
    s.parts.Clear();
    const int32_t before = s.found;
    rc = s.RunStage();
    if (s.found != before && !Below(s.found, request->GetMaximum())) break;
    request->SetDirection(0);
    s.Advance();
  }
  s.parts.Clear();
  resolver.ClearCache();
  return rc;
}
