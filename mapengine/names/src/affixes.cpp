/*
 * Parses configured affix words into reference-counted lists, and uses them to turn typed names
 * into marked stored names and back into display text. SetList either shares a cached list or has
 * Parse build one, sorted, with abbreviations pointing at their full words. SplitName binds the
 * collation the Find methods compare with, takes off prefix, suffix and type in that order, and
 * writes the full words behind markers. SplitStored undoes the marking in place and DisplayName
 * joins its parts. One mutex guards the cache map; a list lives until its last holder releases it.
 */
#include "kx/names/affixes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <numeric>

#include "kx/configfile.h"

namespace {

constexpr const char* kLineDelimiters = "\t\r\n";

std::mutex g_cacheLock;
// Lists still kept at program exit go with the cache.
struct CacheHolder {
  ~CacheHolder() {
    for (auto& entry : lists) kxCNameAffixes::ReleaseList(entry.second);
  }
  std::map<std::string, kxCAffixList*> lists;
};
std::map<std::string, kxCAffixList*>& Cache() {
  static CacheHolder holder;
  return holder.lists;
}

// Tokens of a writable copy of a list.
class Tokens {
 public:
  Tokens(const char* text, const char* delimiters)
      : m_text(text ? text : ""), m_tokens(m_text.data(), delimiters) {}
  // The next token trimmed of spaces; null when none is left.
  const char* Next() {
    m_tokens.SkipDelimiters();
    if (!m_tokens.cursor || !*m_tokens.cursor) return nullptr;
    char* t = m_tokens.NextToken();
    while (*t == ' ') ++t;
    // A token made only of spaces ends up as an empty string, not null, so Parse tests for both.
    for (size_t n = std::strlen(t); n > 0 && t[n - 1] == ' '; --n) t[n - 1] = 0;
    return t;
  }

 private:
  // Must stay declared before m_tokens: members are built in declaration order, and the tokenizer
  // is given a pointer into this copy.
  std::string m_text;
  kxCTokenizer m_tokens;
};

// A missing token and text without a leading number both read as 0, so a caller must test the
// token itself wherever 0 is a valid value.
int32_t Number(const char* token) {
  return token ? static_cast<int32_t>(std::strtol(token, nullptr, 10)) : 0;
}

// Appends up to the 42-character limit of a SplitName output.
void Append(std::string& out, const char* text, size_t n) {
  // The inner min keeps the unsigned subtraction from wrapping once the text is at or past the
  // limit; room is then 0.
  const size_t room = static_cast<size_t>(kxAffixNameChars) - std::min(out.size(), size_t{42});
  out.append(text, std::min(n, room));
}

void Put(char* out, const std::string& text) {
  if (!out) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(kxAffixNameChars));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

void kxCAffixList::Empty() {
  words.clear();
  canonical.clear();
  fullCount = 0;
}

// The reference is added while the lock is held, so a Clear on another thread cannot delete the
// list between lookup and return. The caller owes a ReleaseList.
kxCAffixList* kxCAffixListCache::Take(const char* key) {
  std::lock_guard<std::mutex> hold(g_cacheLock);
  auto it = Cache().find(key ? key : "");
  if (it == Cache().end()) return nullptr;
  ++it->second->references;
  return it->second;
}

void kxCAffixListCache::Store(const char* key, kxCAffixList* list) {
  std::lock_guard<std::mutex> hold(g_cacheLock);
  // emplace leaves an existing entry alone, and the reference is added only when the list really
  // went in.
  if (!list || !Cache().emplace(key ? key : "", list).second) return;
  ++list->references;
}

// Drops just the cache's own references; lists still held by a kxCNameAffixes stay alive.
void kxCAffixListCache::Clear() {
  std::lock_guard<std::mutex> hold(g_cacheLock);
  for (auto& entry : Cache()) kxCNameAffixes::ReleaseList(entry.second);
  Cache().clear();
}

int32_t kxCAffixListCache::Count() {
  std::lock_guard<std::mutex> hold(g_cacheLock);
  return static_cast<int32_t>(Cache().size());
}

kxCNameAffixes::kxCNameAffixes() {
  // Each slot gets an empty list at once, so the other methods use m_lists entries without a null
  // test.
  for (auto& list : m_lists) list = new kxCAffixList;
}

kxCNameAffixes::~kxCNameAffixes() {
  for (auto* list : m_lists) ReleaseList(list);
}

void kxCNameAffixes::ReleaseList(kxCAffixList* list) {
  if (list && --list->references == 0) delete list;
}

bool kxCNameAffixes::SetList(int32_t which, const char* words, const char* abbreviations,
                             uint16_t kind, bool useCache, const char* cacheKey) {
  if (which < kPrefixes || which > kTypes) return false;
  kxCAffixList*& list = m_lists[which];
  if (useCache) {
    // On a hit the words, abbreviations and kind passed in are ignored: the list keeps the order
    // it was first sorted in.
    if (kxCAffixList* cached = kxCAffixListCache::Take(cacheKey)) {
      ReleaseList(list);
      list = cached;
      return true;
    }
  }
  // A list with other holders must not be parsed into, since that would change their words too.
  // This object lets go of it and starts a fresh one.
  if (list->references > 1) {
    ReleaseList(list);
    list = new kxCAffixList;
  }
  if (!Parse(*list, words, abbreviations, kind)) {
    list->Empty();
    return false;
  }
  if (useCache) kxCAffixListCache::Store(cacheKey, list);
  return true;
}

bool kxCNameAffixes::Parse(kxCAffixList& list, const char* words, const char* abbreviations,
                           uint16_t kind) {
  list.Empty();
  // Lists with tabs or line breaks are split only there, so that a word may contain spaces, such
  // as "State Highway".
  const bool lines = words && std::strpbrk(words, "\t\n");
  Tokens wordTokens(words, lines ? kLineDelimiters : nullptr);
  Tokens abbreviationTokens(abbreviations, kLineDelimiters);
  const int32_t full = Number(wordTokens.Next());
  const int32_t shortForms = abbreviations ? Number(abbreviationTokens.Next()) : 0;
  // Counts are kept in 16 bits, so full words and abbreviations together must not pass 65535.
  if (full <= 0 || shortForms < 0 || int64_t{full} + shortForms > 0xFFFF) return false;
  for (int32_t i = 0; i < full; ++i) {
    const char* w = wordTokens.Next();
    if (!w || !*w) return false;
    list.words.emplace_back(w);
  }
  kxCCollation collation;
  collation.Select(kind);
  // order[i] is the configured position of the word at sorted place i, and newPosition is its
  // inverse. For Street, Avenue, Road, order is {1, 2, 0} and newPosition {2, 0, 1}, so an
  // abbreviation configured for word 0 ends up pointing at sorted index 2.
  std::vector<int32_t> order(static_cast<size_t>(full));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return collation.Compare(list.words[a].c_str(), list.words[b].c_str(), true) < 0;
  });
  std::vector<std::string> sorted;
  std::vector<int32_t> newPosition(static_cast<size_t>(full));
  for (int32_t i = 0; i < full; ++i) {
    sorted.push_back(list.words[order[i]]);
    newPosition[order[i]] = i;
  }
  list.words = std::move(sorted);
  list.fullCount = static_cast<uint16_t>(full);
  if (shortForms == 0) return true;
  // Full words map to themselves, so canonical can be indexed with any position in words.
  list.canonical.resize(static_cast<size_t>(full));
  std::iota(list.canonical.begin(), list.canonical.end(), 0);
  for (int32_t i = 0; i < shortForms; ++i) {
    const char* a = abbreviationTokens.Next();
    if (!a || !*a) return false;
    const char* target = abbreviationTokens.Next();
    // Positions count from 0 in configured order. The separate null test on target matters because
    // Number gives 0 for a missing token, which would otherwise pass as the first word.
    const int32_t at = Number(target);
    // A position outside the word list names no word.
    if (!target || at < 0 || at >= full) return false;
    list.words.emplace_back(a);
    list.canonical.push_back(newPosition[at]);
  }
  return true;
}

// An index outside the list comes back unchanged, as does one in a list without abbreviations.
int32_t kxCNameAffixes::CanonicalIndex(int32_t i, int32_t which) const {
  const kxCAffixList* list = m_lists[which];
  if (i < 0 || i >= list->Count() || list->canonical.empty() || list->canonical[i] == -1) return i;
  return list->canonical[i];
}

const char* kxCNameAffixes::Word(int32_t i, int32_t which) const {
  const kxCAffixList* list = m_lists[which];
  return i >= 0 && i < list->Count() ? list->words[i].c_str() : "";
}

bool kxCNameAffixes::FindPrefix(const char* name, int32_t* index, const char** rest) const {
  const kxCAffixList* list = m_lists[kPrefixes];
  auto followed = [name](char mark) {
    const char* p = std::strchr(name, mark);
    return p && p[1] != 0;
  };
  // Cheap way out: a prefix needs something behind it, so the first space, or apostrophe when
  // enabled, must not end the name.
  if (!name || list->Count() == 0 || !(followed(' ') || (m_apostrophe && followed('\''))))
    return false;
  auto tryWord = [&](int32_t i) {
    const std::string& w = list->words[i];
    const int32_t L = static_cast<int32_t>(w.size());
    if (L == 0 || m_collation.CompareN(name, w.c_str(), L, m_primaryOnly) != 0) return false;
    // Weights may rate the terminator equal to another character, so CompareN can answer 0 for a
    // name shorter than the word. Without this test name + L could point past the end.
    if (static_cast<int32_t>(std::strlen(name)) < L) return false;
    const char* after = name + L;
    const char* r = nullptr;
    // Accepts "N Main" and "N. Main" with exactly one space, and with apostrophes on a word such
    // as "L'" directly before its name, as in "L'Aquila".
    if (after[0] == ' ' && after[1] != ' ' && after[1] != 0) {
      r = after + 1;
    } else if (after[0] == '.' && after[1] == ' ' && after[2] != ' ' && after[2] != 0) {
      r = after + 2;
    } else if (m_apostrophe && w.back() == '\'' && after[0] != 0 && after[0] != ' ' &&
               after[0] != '.') {
      r = after;
    }
    if (!r) return false;
    if (index) *index = CanonicalIndex(i, kPrefixes);
    if (rest) *rest = r;
    return true;
  };
  // Walking backwards tries "De La" before "De" when the collation sorts the shorter word first,
  // so "De La Cruz" leaves "Cruz" and not "La Cruz". Abbreviations come after all full words, the
  // last configured first.
  for (int32_t i = list->fullCount - 1; i >= 0; --i)
    if (tryWord(i)) return true;
  for (int32_t i = list->Count() - 1; i >= list->fullCount; --i)
    if (tryWord(i)) return true;
  return false;
}

bool kxCNameAffixes::FindTrailing(int32_t which, char* name, int32_t* index) const {
  const kxCAffixList* list = m_lists[which];
  if (!name) return false;
  char* space = std::strrchr(name, ' ');
  const size_t length = std::strlen(name);
  // The first match in list order wins, full words before abbreviations.
  for (int32_t i = 0; i < list->Count(); ++i) {
    const std::string& w = list->words[i];
    char* cut = nullptr;
    // For "Main State Highway" and the type "State Highway", the lengths 18 and 13 put the cut at
    // 18 - 13 - 1 = 4, leaving "Main". The + 2 demands at least one character and a space before
    // the type.
    if (which == kTypes && w.find(' ') != std::string::npos) {
      // A type of several words matches the end of the name.
      if (length >= w.size() + 2 && name[length - w.size() - 1] == ' ' &&
          m_collation.Compare(name + length - w.size(), w.c_str(), m_primaryOnly) == 0)
        cut = name + length - w.size() - 1;
    } else if (space && space[1] != 0) {
      if (m_collation.Compare(space + 1, w.c_str(), m_primaryOnly) == 0) cut = space;
    } else if (m_collation.Compare(name, w.c_str(), m_primaryOnly) == 0) {
      return false;  // the name is the word alone
    }
    if (cut) {
      *cut = 0;
      if (index) *index = CanonicalIndex(i, which);
      return true;
    }
  }
  return false;
}

bool kxCNameAffixes::FindSuffix(char* name, int32_t* index) const {
  return FindTrailing(kSuffixes, name, index);
}

bool kxCNameAffixes::FindType(char* name, int32_t* index) const {
  return FindTrailing(kTypes, name, index);
}

bool kxCNameAffixes::SplitName(const char* text, char* stored, char* base, char* rest,
                               char* restWithPrefix, const kxCCollation& collation,
                               bool primaryOnly) {
  // FindPrefix, FindSuffix and FindType compare with these members, so they must be set first and
  // stay in force for later direct calls.
  m_collation = collation;
  m_primaryOnly = primaryOnly;
  if (!text) text = "";
  size_t n = std::min(std::strlen(text), static_cast<size_t>(kxAffixNameChars));
  std::string work(text, n);
  if (m_lists[kPrefixes]->fullCount == 0 && m_lists[kSuffixes]->fullCount == 0 &&
      m_lists[kTypes]->fullCount == 0) {
    // Without full words the clipped text goes out as it is, trailing spaces included.
    for (char* out : {stored, base, rest, restWithPrefix}) Put(out, work);
    return false;
  }
  while (!work.empty() && work.back() == ' ') work.pop_back();
  int32_t prefix = -1, suffix = -1, type = -1;
  const char* after = work.c_str();
  // With N, St and W abbreviating North, Street and West, "N Main St W" loses "N", then "W", which
  // makes "St" the last word for FindType. The stored name is "Main", 0x09 "Street", 0x10 "North",
  // 0x11 "West".
  if (!FindPrefix(work.c_str(), &prefix, &after)) prefix = -1;
  std::string remaining = after;
  Put(rest, remaining);
  if (!FindSuffix(remaining.data(), &suffix)) suffix = -1;
  // The finder cuts by writing a zero into the buffer; the string's size must be brought back to
  // match.
  remaining.resize(std::strlen(remaining.c_str()));
  if (!FindType(remaining.data(), &type)) type = -1;
  remaining.resize(std::strlen(remaining.c_str()));

  // Room for the words: the base gives way, never below nothing.
  size_t words = 0;
  // Each affix costs its full word plus one marker byte. With 18 bytes of affixes a base of 30 is
  // cut to 42 - 18 = 24.
  if (type >= 0) words += std::strlen(Word(type, kTypes)) + 1;
  if (prefix >= 0) words += std::strlen(Word(prefix, kPrefixes)) + 1;
  if (suffix >= 0) words += std::strlen(Word(suffix, kSuffixes)) + 1;
  n = std::min(n, remaining.size());
  const size_t limit = static_cast<size_t>(kxAffixNameChars);
  if (n + words > limit) n = words >= limit ? 0 : limit - words;

  std::string out(remaining, 0, n);
  Put(base, out);
  auto add = [&out](char marker, const char* word) {
    Append(out, &marker, 1);
    Append(out, word, std::strlen(word));
  };
  if (type >= 0) add(kxTypeMarker, Word(type, kTypes));
  if (prefix >= 0) {
    add(kxPrefixMarker, Word(prefix, kPrefixes));
    std::string withPrefix(after);
    // This form keeps the text whole; what passes the limit is lost from the prefix word instead.
    withPrefix.resize(std::min(withPrefix.size(), limit));
    const char marker = kxPrefixMarker;
    Append(withPrefix, &marker, 1);
    const char* word = Word(prefix, kPrefixes);
    Append(withPrefix, word, std::strlen(word));
    Put(restWithPrefix, withPrefix);
  } else {
    Put(restWithPrefix, std::string(after));
  }
  if (suffix >= 0) add(kxSuffixMarker, Word(suffix, kSuffixes));
  Put(stored, out);
  return prefix >= 0 || suffix >= 0 || type >= 0;
}

void kxCNameAffixes::SplitStored(char* stored, char** base, char** type, char** prefix,
                                 char** suffix) {
  for (char end : {'\x03', '\x02', '\x01'})
    if (char* p = std::strchr(stored, end)) *p = 0;
  auto cut = [stored](char marker) -> char* {
    char* p = std::strrchr(stored, marker);
    if (!p) return nullptr;
    *p = 0;
    return p + 1;
  };
  // Cuts must run from the last marker written to the first. Cutting at the type first would end
  // the string there and hide the prefix and suffix behind it. The parts point into the caller's
  // buffer.
  char* s = cut(kxSuffixMarker);
  char* p = cut(kxPrefixMarker);
  char* t = cut(kxTypeMarker);
  if (suffix) *suffix = s;
  if (prefix) *prefix = p;
  if (type) *type = t;
  if (base) *base = stored;
}

bool kxCNameAffixes::DisplayName(const char* stored, char* out, uint32_t outSize) const {
  if (!out || outSize == 0) return false;
  // The zeroed extra byte terminates the copy when strncpy fills all 42 characters.
  char copy[kxAffixNameChars + 1] = {};
  if (stored) std::strncpy(copy, stored, kxAffixNameChars);
  char *base = nullptr, *type = nullptr, *prefix = nullptr, *suffix = nullptr;
  SplitStored(copy, &base, &type, &prefix, &suffix);
  std::string text;
  if (prefix) {
    text = prefix;
    // A prefix such as "L'" joins its base without a space, mirroring FindPrefix.
    if (!(m_apostrophe && !text.empty() && text.back() == '\'')) text += ' ';
  }
  text += base;
  if (type) text += std::string(" ") + type;
  if (suffix) text += std::string(" ") + suffix;
  const size_t n = std::min(text.size(), static_cast<size_t>(outSize - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return prefix || type || suffix;
}

// Collations bound to a loaded sort order point into the table emptied here, so they must be
// selected anew before further use.
void kxReleaseNameTables() {
  kxCAffixListCache::Clear();
  kxCSortOrderTable::Clear();
}
