// Built-in content of every layout: the four system tables with reference
// 777, the track storage tables served by the Stowvol plug-in, the link step
// that ties each user table to Root, and the version text kept in SysVars.
#include <cstdio>
#include <string>

#include "ovndblayout.h"

namespace {

// CE database property types used by the built-in tables.
constexpr uint16_t kI4 = 3;
constexpr uint16_t kR8 = 5;
constexpr uint16_t kText = 31;
constexpr uint16_t kTime = 64;

// A field takes its ordinal from its place in the list. Inserting one in the middle renumbers the
// fields after it, so the index keys of the same table must be adjusted too.
struct FieldDef {
  const char16_t* name;
  uint16_t type;
};
// key is the 1-based ordinal of the indexed field in the same BuildTable call. In QuickSpell, key
// 3 is ROID and key 1 is Value.
struct IndexDef {
  const char16_t* name;
  uint16_t key;
  int32_t flags;
  int32_t id;
};

// A table with fields numbered from 1 and single-key indexes; null when
// memory runs out.
ovnCDbTableLayout* BuildTable(ovnCDbLayout* layout, int32_t id, const char16_t* name, int32_t flags,
                              std::initializer_list<FieldDef> fields,
                              std::initializer_list<IndexDef> indexes) {
  ovnCDbTableLayout* table = new ovnCDbTableLayout(layout, id, name, flags);
  if (!table) return nullptr;
  // Holds the table while it is being filled, so the early returns below give up the reference by
  // themselves. Unlink has to run before that, while the table is still held.
  ovnCUDSObjectPtr<ovnCDbTableLayout> hold(table);
  uint16_t ordinal = 0;
  for (const FieldDef& f : fields) {
    ovnCDbFieldLayout* field = new ovnCDbFieldLayout(f.name, ++ordinal, f.type, 0);
    if (!field) {
      table->Unlink();
      return nullptr;
    }
    table->AddFieldLayout(field);
  }
  for (const IndexDef& i : indexes) {
    ovnCDbIndexLayout* index = new ovnCDbIndexLayout(i.key, i.name, i.flags, i.id);
    if (!index) {
      table->Unlink();
      return nullptr;
    }
    table->AddIndexLayout(index, nullptr);
  }
  return hold.Detach();  // one reference for the caller
}

// Storage plug-ins the store may load. Table providers are chosen from this
// list only, so a layout file can never make the store load a library by path.
const char16_t* const kKnownStoragePlugins[] = {u"Stowvol"};

// Folds ASCII letters only and does not stop at a terminator, so the caller must make sure that
// both texts have at least count characters.
bool SameNoCase(const char16_t* a, const char16_t* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Accepts a bare plug-in name with or without the extension, in any case. Names holding a path or
// drive separator are refused before the list is consulted, and so is an empty name.
bool ovnIsKnownStoragePlugin(const char16_t* name) {
  int32_t n = ovnWStrLen(name);
  if (n == 0) return false;
  for (int32_t i = 0; i < n; ++i)
    if (name[i] == u'\\' || name[i] == u'/' || name[i] == u':') return false;
  // The extension is dropped once and only when something precedes it. "Stowvol.DLL" goes from 11
  // to 7 characters and matches, "Stowvol.dll.dll" still ends in ".dll" afterwards and does not,
  // and ".dll" alone is left as it is.
  if (n > 4 && SameNoCase(name + n - 4, u".dll", 4)) n -= 4;
  for (const char16_t* known : kKnownStoragePlugins)
    if (ovnWStrLen(known) == n && SameNoCase(name, known, n)) return true;
  return false;
}

// All four tables are built before the first is registered, so a failure part way registers none
// of them.
void ovnCDbLayout::AddSystemTables() {
  ovnCUDSObjectPtr<ovnCDbTableLayout> root, quick, sync, vars;
  root.Attach(BuildTable(
      this, ovnTableRoot, u"Root", ovnTableSystem,
      {{u"Type", kI4}, {u"TimeStamp", kTime}, {u"Flags", kI4}, {u"MskL", kI4}, {u"MskH", kI4}},
      {}));
  quick.Attach(
      BuildTable(this, ovnTableQuickSpell, u"QuickSpell", ovnTableSystem,
                 {{u"Value", kText}, {u"Ordinal", kI4}, {u"ROID", kI4}, {u"Type", kI4}},
                 {{u"Root_QuickSpell", 3, 0, 2000011}, {u"QuickSpell_Value", 1, 0, 3000000}}));
  sync.Attach(BuildTable(
      this, ovnTableSyncLog, u"SyncLog", ovnTableSystem, {{u"LocalOID", kI4}, {u"RemoteOID", kI4}},
      {{u"IX_SyncLog_RemoteOID", 2, 0, 4000000}, {u"IX_SyncLog_LocalOID", 1, 0, 4000001}}));
  vars.Attach(BuildTable(this, ovnTableSysVars, u"SysVars", ovnTableSystem,
                         {{u"Name", kText}, {u"Value", kText}},
                         {{u"SysVars_Name", 1, 0, 4000000}}));
  if (!root || !quick || !sync || !vars) {
    // Out of memory: break what was built so nothing leaks; the link step
    // then finds no Root and the load fails.
    for (auto* t : {&root, &quick, &sync, &vars})
      if (*t) (*t)->Unlink();
    return;
  }
  ovnCUDSObjectPtr<ovnCDbIndexLayout> target;
  // The reference from Root needs the index object itself, so it is looked up by the id given in
  // the QuickSpell list above. The two ids must stay equal.
  quick->GetIndex(2000011, target.Receive());
  ovnCDbRefLayout* ref =
      new ovnCDbRefLayout(nullptr, target, u"Root", u"QuickSpell", ovnRefRootQuickSpell, 0);
  if (ref) root->RegisterRef(ref);
  RegisterTable(root);
  RegisterTable(quick);
  RegisterTable(sync);
  RegisterTable(vars);
}

// Builds Trail and adds five references to it from the caller's table, one for each Trail index. A
// null trackSegment or any failed step gives false, and Trail is then not registered.
bool ovnCDbLayout::AddTrackStorageTables(ovnCDbTableLayout* trackSegment) {
  if (!trackSegment) return false;
  ovnCUDSObjectPtr<ovnCDbTableLayout> trail;
  // ovnTableNoObjectRoot makes LinkObjectRoots pass over this table, so it gets no object-root
  // field, index or reference. All five indexes have TSID, ordinal 1, as their key and differ in
  // flags and id.
  trail.Attach(BuildTable(this, ovnTableTrail, u"Trail", ovnTableNoObjectRoot,
                          {{u"TSID", kI4},
                           {u"Lat", kR8},
                           {u"Lon", kR8},
                           {u"Alt", kR8},
                           {u"Speed", kR8},
                           {u"TimeStamp", kTime}},
                          {{u"IX_TSID", 1, 0, 7777777},
                           {u"IX_BBOX", 1, 0xFF01, 7777778},
                           {u"IX_Count", 1, 0xFF02, 7777779},
                           {u"IX_TimeMark", 1, 0xFF03, 7777790},
                           {u"IX_Length", 1, 0xFF04, 7777791}}));
  if (!trail) return false;
  trail->SetStorageLibrary(u"Stowvol.dll");
  // Lat and Lon have ordinals 2 and 3 in the field list above, the numbers used in this text, so
  // keep the two in step when fields are moved.
  trail->SetStorageFunctions(u"bbox(2,3);distance(2,3)");
  struct RefDef {
    int32_t id;
    int32_t index;
    const char16_t* second;
    int32_t flags;
  };
  // Each index number must be an id from the Trail index list above, because the loop finds its
  // target by it. Only the first reference carries ovnRefCheckOnDelete.
  const RefDef refs[] = {{8888888, 7777777, u"Trail", ovnRefCheckOnDelete},
                         {8888889, 7777778, u"BBOX", 0},
                         {8888890, 7777779, u"Count", 0},
                         {8888891, 7777790, u"TimeMark", 0},
                         {8888892, 7777791, u"Length", 0}};
  for (const RefDef& r : refs) {
    ovnCUDSObjectPtr<ovnCDbIndexLayout> target;
    trail->GetIndex(r.index, target.Receive());
    if (!trackSegment->AddRef(nullptr, target, r.id, u"TrackSegment", r.second, r.flags, nullptr)) {
      trail->Unlink();
      return false;
    }
  }
  // Registered only after every reference was accepted, so the layout does not get a Trail that is
  // linked in part.
  RegisterTable(trail);
  return true;
}

// Appends the engine version to the layout name. With name "Tracks", major 1 and minor 2 the
// result is "Tracks (engine_version: 1.2)"; the closing parenthesis comes from the number format.
void ovnCDbLayout::GetVersionText(ovnstring_t& out) const {
  char16_t digits[32];
  char narrow[32];
  std::snprintf(narrow, sizeof(narrow), "%d.%d)", static_cast<int>(kEngineVersionMajor),
                static_cast<int>(kEngineVersionMinor));
  int32_t i = 0;
  // Digits, point and parenthesis are ASCII, so each char widens to one char16_t. The limit of 31
  // keeps the last element for the terminator.
  for (; narrow[i] && i < 31; ++i) digits[i] = static_cast<char16_t>(narrow[i]);
  digits[i] = 0;
  ovnstring_t text(m_strName);
  text += u" (engine_version: ";
  text += digits;
  out = text;
}

// Ties every user table to Root through an object-root field, an index on it
// and a reference from Root. A table that already carries a complete link
// (a layout saved with its link items and read back) keeps it, so loading a
// saved layout never doubles fields, index ids or reference ids.
bool ovnCDbLayout::LinkObjectRoots() {
  ovnCUDSObjectPtr<ovnCDbTableEnum> tables;
  if (!EnumTables(tables.Receive())) return false;
  ovnCUDSObjectPtr<ovnCDbTableLayout> root;
  // Stops at Root and leaves the enumerator just past it; the loop over the user tables goes on
  // from that position.
  for (;;) {
    if (!tables->Next(root.Receive())) return Fail("no Root table (id 10)");
    if (root && root->GetTableID() == ovnTableRoot) break;
  }
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  while (tables->Next(table.Receive())) {
    if (!table || table->GetTableID() < ovnFirstUserTable ||
        (table->GetFlags() & ovnTableNoObjectRoot))
      continue;
    const int32_t id = table->GetTableID();
    const std::string where = "table " + std::to_string(id);
    // Tested by subtraction because the sum indexId could overflow a signed 32-bit integer, which
    // is undefined behaviour.
    if (id > INT32_MAX - ovnObjectRootIndexBase)
      return Fail(where + ": id too large for object-root ids");
    const int32_t indexId = ovnObjectRootIndexBase + id;
    const int32_t refId = ovnObjectRootRefBase + id;

    ovnCUDSObjectPtr<ovnCDbFieldLayout> present;
    ovnCUDSObjectPtr<ovnCDbFieldEnum> fields;
    if (table->EnumFields(fields.Receive())) {
      // The first field flagged as object root counts; later ones are ignored.
      ovnCUDSObjectPtr<ovnCDbFieldLayout> f;
      while (fields->Next(f.Receive()))
        if (f && (f->GetFlags() & ovnFieldObjectRoot) && !present) present = f;
    }
    ovnCUDSObjectPtr<ovnCDbIndexLayout> presentIndex;
    ovnCUDSObjectPtr<ovnCDbRefLayout> presentRef;
    table->GetIndex(indexId, presentIndex.Receive());
    GetRef(refId, presentRef.Receive());
    // One of the three parts is enough to treat the link as existing. It must then be whole: a
    // single-key index on that very field, and a reference that runs from this Root object to that
    // index. Anything else fails the load, since adding a second link would reuse an id already
    // taken.
    if (present || presentIndex || presentRef) {
      const bool complete = present && presentIndex && presentRef &&
                            presentIndex->GetKeyCount() == 1 &&
                            presentIndex->GetKeyOrdinal(0) == present->GetOrdinal() &&
                            presentRef->GetSourceTable() == root.get() &&
                            presentRef->GetTargetIndex() == presentIndex.get();
      if (!complete)
        return Fail(where + ": object-root field, index or reference already used otherwise");
      // The existing field may stand at any ordinal, so the table is told the one found, not one
      // worked out from the field count.
      table->SetObjectRootOrdinal(present->GetOrdinal());
      continue;
    }

    const int32_t count = table->GetFieldCount();
    // Below this limit count + 1 fits in 16 bits: 65534 fields give ordinal 65535, the highest
    // possible.
    if (count >= 0xFFFF) return Fail(where + ": no ordinal left for the object-root field");
    const uint16_t ordinal = static_cast<uint16_t>(count + 1);
    ovnCUDSObjectPtr<ovnCDbFieldLayout> clash;
    // Fields read from a file bring their own ordinals, which may have gaps. Two fields numbered 1
    // and 3 give a count of 2 and a new ordinal of 3, which is already taken.
    if (table->GetField(ordinal, clash.Receive()))
      return Fail(where + ": object-root ordinal already in use");
    ovnstring_t name(table->GetName());
    name += u"_ROID";
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field(
        new ovnCDbFieldLayout(name, ordinal, 3, ovnFieldObjectRoot));
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index(
        new ovnCDbIndexLayout(ordinal, name, ovnIndexObjectRoot, indexId));
    // Both objects are checked before either is added, so running out of memory here leaves the
    // table unchanged.
    if (!field || !index) return Fail("out of memory");
    table->AddFieldLayout(field);
    table->AddIndexLayout(index, nullptr);
    ovnCUDSObjectPtr<ovnCDbRefLayout> ref(
        new ovnCDbRefLayout(nullptr, index, u"Root", table->GetName(), refId, 0));
    if (!ref) return Fail("out of memory");
    root->RegisterRef(ref);
    table->SetObjectRootOrdinal(ordinal);
  }
  return true;
}
