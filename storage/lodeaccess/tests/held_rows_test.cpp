// New rows inside a transaction are held back and inserted several at a
// time. Whatever a caller sees must be what single inserts give: the same
// record ids, the same values, reads that see every row written, and no
// write reported as done that a commit then loses.
#include <set>

#include "uda_test_util.h"

using namespace udatest;

namespace {

constexpr CEOID kRowBits = 0x3FFFFF;

// One record as text: its id and every value (a generated record id only
// by its size, as it differs between runs).
std::string Describe(const Record& r) {
  std::string line = std::to_string(r.oid);
  auto* v = reinterpret_cast<const CEPROPVAL*>(r.buffer);
  for (WORD i = 0; i < r.count; ++i) {
    const CEPROPVAL& p = v[i];
    line += " " + std::to_string(p.propid) + "/" + std::to_string(p.wFlags) + "=";
    if (p.wFlags) continue;
    switch (TypeFromPropID(p.propid)) {
      case CEVT_I2: line += std::to_string(p.val.iVal); break;
      case CEVT_UI2: line += std::to_string(p.val.uiVal); break;
      case CEVT_I4: line += std::to_string(p.val.lVal); break;
      case CEVT_UI4: line += std::to_string(p.val.ulVal); break;
      case CEVT_BOOL: line += std::to_string(p.val.boolVal); break;
      case CEVT_R8: line += std::to_string(p.val.dblVal); break;
      case CEVT_FILETIME:
        line += std::to_string(p.val.filetime.dwHighDateTime) + ":" +
                std::to_string(p.val.filetime.dwLowDateTime);
        break;
      case CEVT_LPWSTR: line += "'" + ce::to_utf8(p.val.lpwstr) + "'"; break;
      case CEVT_RECID: line += "id" + std::to_string(p.val.blob.dwCount); break;
      default:
        line += "[";
        for (DWORD b = 0; b < p.val.blob.dwCount; ++b)
          line += std::to_string(p.val.blob.lpb[b]) + ",";
        line += "]";
    }
  }
  return line;
}

class HeldRowsTest : public VolumeTest {
 protected:
  // Every record of a database in row order, and (through `ids`) the
  // generated record ids met.
  std::vector<std::string> Dump(CEGUID& g, HANDLE session, CEOID db,
                                std::set<std::string>* ids = nullptr) {
    std::vector<std::string> out;
    HANDLE h = Open(g, session, db);
    for (CEOID at = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr); at != 0;
         at = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr)) {
      Record r(g, h);
      EXPECT_EQ(at, r.oid);
      out.push_back(Describe(r));
      if (!ids) continue;
      auto* v = reinterpret_cast<const CEPROPVAL*>(r.buffer);
      for (WORD i = 0; i < r.count; ++i)
        if (TypeFromPropID(v[i].propid) == CEVT_RECID && !v[i].wFlags)
          ids->insert(
              std::string(reinterpret_cast<const char*>(v[i].val.blob.lpb), v[i].val.blob.dwCount));
    }
    Close(h);
    return out;
  }
  // A write's answer: the record id, or the error of a failed write.
  static std::string Answer(CEOID oid) {
    return oid ? std::to_string(oid) : "error " + std::to_string(GetLastError());
  }
  CEOID MakeFruit(CEGUID& g, DWORD nameFlags = 0, WORD keyFlags = 0) {
    return CreateDb(&g, u"Fruit", {{u"Name", CEVT_LPWSTR, nameFlags}, {u"Count", CEVT_I4}}, {{1}},
                    keyFlags);
  }
  // A volume file holding "Fruit" with one record, then changed by `sql`
  // behind the provider's back.
  CEOID FruitFile(const std::string& file, const char16_t* name, const std::string& sql) {
    CEGUID g = Mount(file);
    CEOID fruit = MakeFruit(g);
    HANDLE s = Keep(UdaCreateSession(&g));
    EXPECT_NE(0u, Put(Open(g, s, fruit), name, 1));
    CloseAll();
    Unmount(g);
    RawSql(file, sql);
    return fruit;
  }
  static CEOID Put(HANDLE db, const char16_t* name, int32_t count) {
    CEPROPVAL v[2] = {Str(1, name), I4(2, count)};
    return UdaWriteRecordProps(db, 0, name ? 2 : 1, name ? v : v + 1);
  }
};

// Writes every kind of value into two databases, deletes the last row and
// updates a held one on the way, once record by record (outside any
// transaction) and once inside one: every answer and every stored value
// must match, inside the transaction as after its commit.
TEST_F(HeldRowsTest, ARunOfInsertsGivesWhatSingleInsertsGive) {
  struct Run {
    std::vector<std::string> answers, before, after, fruit;
    std::set<std::string> ids;
  };
  auto run = [&](const std::string& file, bool inTransaction) {
    Run out;
    CEGUID g = Mount(file);
    CEOID all = CreateDb(&g, u"All", EveryKindProps(), {{8}, {3, 1}});
    CEOID fruit = MakeFruit(g);
    HANDLE s = Keep(UdaCreateSession(&g));
    HANDLE h = Open(g, s, all);
    HANDLE f = Open(g, s, fruit);
    if (inTransaction) {
      EXPECT_TRUE(UdaBeginTransaction(s, 1));
    }
    CEOID last = 0;
    std::vector<CEOID> written;
    for (int i = 0; i < 75; ++i) {
      const std::u16string text = std::u16string(static_cast<size_t>(i % 7), u'a' + i % 26);
      std::vector<BYTE> blob(static_cast<size_t>(i % 5), static_cast<BYTE>(i));
      std::vector<BYTE> given(16, static_cast<BYTE>(200 + i % 50));
      CEPROPVAL v[11] = {};
      v[0].propid = Pid(1, CEVT_I2), v[0].val.iVal = static_cast<short>(i - 30);
      v[1].propid = Pid(2, CEVT_UI2), v[1].val.uiVal = static_cast<WORD>(i * 800);
      v[2] = I4(3, i * -1000);
      v[3] = UI4(4, 0xFFFFFF00u + static_cast<DWORD>(i));
      v[4].propid = Pid(5, CEVT_BOOL), v[4].val.boolVal = static_cast<short>(i % 2);
      v[5].propid = Pid(6, CEVT_R8), v[5].val.dblVal = i / 3.0;
      v[6].propid = Pid(7, CEVT_FILETIME), v[6].val.filetime = {static_cast<DWORD>(i), 3u * i};
      v[7] = Str(8, text.c_str());
      if (i % 10 == 3) v[7].wFlags = CEDB_PROPNOTFOUND;
      v[8] = Blob(9, CEVT_BLOB, blob);
      v[9] = Blob(10, CEVT_RECID, given);
      if (i % 9 != 4) v[9].wFlags = CEDB_PROPDELETE;  // generated
      v[10] = I4(11, i);
      v[10].wFlags = CEDB_PROPDELETE;
      last = UdaWriteRecordProps(h, 0, 11, v);
      out.answers.push_back(Answer(last));
      written.push_back(last);
      if (i % 3 == 0) out.answers.push_back(Answer(Put(f, text.c_str(), i)));
      if (i == 40) {
        // SQLite gives the next row the number of the deleted last one.
        EXPECT_TRUE(UdaDeleteRecord(h, last));
      }
      if (i == 50) {
        CEPROPVAL change[2] = {Str(8, u"changed"), I4(3, 99)};
        out.answers.push_back(Answer(UdaWriteRecordProps(h, written[47], 2, change)));
      }
    }
    out.before = Dump(g, s, all, &out.ids);
    if (inTransaction) {
      EXPECT_TRUE(UdaEndTransaction(s, TRUE));
    }
    out.after = Dump(g, s, all);
    out.fruit = Dump(g, s, fruit);
    // A rolled-back run leaves nothing, and the next row is numbered as if
    // it never was.
    EXPECT_TRUE(UdaBeginTransaction(s, 1));
    for (int i = 0; i < 40; ++i) EXPECT_NE(0u, Put(f, u"gone", i));
    EXPECT_TRUE(UdaEndTransaction(s, FALSE));
    out.answers.push_back(Answer(Put(f, u"last", 1)));
    EXPECT_EQ(out.fruit.size() + 1, Dump(g, s, fruit).size());
    return out;
  };
  const Run single = run("single.vol", false);
  const Run held = run("held.vol", true);
  EXPECT_EQ(single.answers, held.answers);
  EXPECT_EQ(single.after, held.after);
  EXPECT_EQ(held.before, held.after);
  EXPECT_EQ(single.fruit, held.fruit);
  ASSERT_EQ(74u, held.after.size());
  EXPECT_EQ(25u, held.fruit.size());
  // Every generated id is its own (given ones repeat by design).
  EXPECT_GE(held.ids.size(), 70u);
  EXPECT_EQ(single.ids.size(), held.ids.size());
}

// A batch statement keeps what its parameters hold from one batch to the
// next and binds only what changes: a number or NULL a row's place held in
// the batch before, a change to another number, to NULL and back, a text
// gone missing. Every row must read back as written, as single inserts
// give it.
TEST_F(HeldRowsTest, ValuesAPlaceHeldInTheBatchBeforeStayEachRowsOwn) {
  auto run = [&](const std::string& file, bool inTransaction) {
    CEGUID g = Mount(file);
    CEOID db = CreateDb(&g, u"Same",
                        {{u"Flag", CEVT_I4},
                         {u"When", CEVT_FILETIME},
                         {u"Small", CEVT_I2},
                         {u"Name", CEVT_LPWSTR},
                         {u"On", CEVT_BOOL}});
    HANDLE s = Keep(UdaCreateSession(&g));
    HANDLE h = Open(g, s, db);
    if (inTransaction) {
      EXPECT_TRUE(UdaBeginTransaction(s, 1));
    }
    std::vector<std::string> answers;
    // Four whole batches of 32 rows and a part one.
    for (int i = 0; i < 140; ++i) {
      const int batch = i / 32;
      const std::u16string name = u"n" + ce::from_utf8(std::to_string(i));
      CEPROPVAL v[5] = {I4(1, batch == 2 || batch == 4 ? 1 : 0), {}, {}, Str(4, name.c_str()), {}};
      if (batch == 3) v[0].wFlags = CEDB_PROPNOTFOUND;
      v[1].propid = Pid(2, CEVT_FILETIME);
      v[1].val.filetime = {i == 70 ? 9u : 4u, 1u};
      v[2].propid = Pid(3, CEVT_I2);
      v[2].val.iVal = static_cast<short>(i == 40 || i == 72 ? -1 : i % 4);
      if (i % 32 == 5 && batch % 2) v[3].val.lpwstr = nullptr;
      v[4].propid = Pid(5, CEVT_BOOL);
      v[4].val.boolVal = static_cast<short>(i % 3 == 0);
      if (i % 7 == 3) v[4].wFlags = CEDB_PROPDELETE;
      answers.push_back(Answer(UdaWriteRecordProps(h, 0, 5, v)));
    }
    if (inTransaction) {
      EXPECT_TRUE(UdaEndTransaction(s, TRUE));
    }
    for (const std::string& line : Dump(g, s, db)) answers.push_back(line);
    CloseAll();
    Unmount(g);
    return answers;
  };
  const auto single = run("single.vol", false);
  const auto held = run("held.vol", true);
  EXPECT_EQ(single, held);
  ASSERT_EQ(280u, held.size());
  // Spot checks against what was written, in case both runs went wrong.
  auto row = [&](int i) { return held[140 + static_cast<size_t>(i)]; };
  EXPECT_NE(std::string::npos, row(64).find("=1 ")) << row(64);  // Flag back to 1
  EXPECT_EQ(std::string::npos, row(100).find(std::to_string(Pid(1, CEVT_I4)) + "/0=")) << row(100);
  EXPECT_NE(std::string::npos, row(104).find(std::to_string(Pid(3, CEVT_I2)) + "/0=0 "))
      << row(104);
  EXPECT_NE(std::string::npos, row(72).find(std::to_string(Pid(3, CEVT_I2)) + "/0=-1 ")) << row(72);
  EXPECT_NE(std::string::npos, row(70).find("=1:9 ")) << row(70);
  EXPECT_NE(std::string::npos, row(71).find("=1:4 ")) << row(71);
  EXPECT_EQ(std::string::npos, row(37).find("'n37'")) << row(37);
  EXPECT_NE(std::string::npos, row(69).find("'n69'")) << row(69);
}

// Row numbers past what a record id holds fail the write that would take
// one, held back or not, and the rows before it stay.
TEST_F(HeldRowsTest, TheRowPastTheLastRecordIdFailsItsOwnWrite) {
  auto run = [&](const std::string& file, bool inTransaction) {
    const CEOID fruit =
        FruitFile(file, u"first", "UPDATE \"Fruit\" SET _ROWID_ = " + std::to_string(kRowBits - 2));
    CEGUID g = Mount(file);
    HANDLE s = Keep(UdaCreateSession(&g));
    HANDLE f = Open(g, s, fruit);
    std::vector<std::string> answers;
    if (inTransaction) {
      EXPECT_TRUE(UdaBeginTransaction(s, 1));
    }
    for (int i = 0; i < 4; ++i) answers.push_back(Answer(Put(f, u"next", i)));
    if (inTransaction) {
      EXPECT_TRUE(UdaEndTransaction(s, TRUE));
    }
    answers.push_back(std::to_string(Dump(g, s, fruit).size()));
    return answers;
  };
  const auto single = run("single.vol", false);
  EXPECT_EQ(single, run("held.vol", true));
  ASSERT_EQ(5u, single.size());
  EXPECT_EQ(kRowBits, std::stoul(single[1]) & kRowBits) << single[1];
  EXPECT_EQ("error " + std::to_string(static_cast<DWORD>(-20003)), single[2]);
  EXPECT_EQ(single[2], single[3]);
  EXPECT_EQ("3", single[4]);
}

// A row that could only fail once it goes in is never held back: a NOT NULL
// column left empty or a key a unique sort order already has fails its own
// write, as it does outside a transaction, and the rest commit.
TEST_F(HeldRowsTest, ARowThatWouldFailLaterFailsItsOwnWrite) {
  struct Case {
    const char* what;
    DWORD nameFlags;
    WORD keyFlags;
    const char16_t* badName;
  };
  int n = 0;
  for (const Case& c : {Case{"an empty NOT NULL column", DB_PROP_NOTNULL, 0, nullptr},
                        Case{"a unique key met twice", 0, CEDB_SORT_UNIQUE, u"n3"}}) {
    SCOPED_TRACE(c.what);
    ++n;
    auto run = [&](const std::string& file, bool inTransaction) {
      CEGUID g = Mount(file);
      CEOID fruit = MakeFruit(g, c.nameFlags, c.keyFlags);
      HANDLE s = Keep(UdaCreateSession(&g));
      HANDLE f = Open(g, s, fruit);
      std::vector<std::string> answers;
      if (inTransaction) {
        EXPECT_TRUE(UdaBeginTransaction(s, 1));
      }
      const char16_t* names[] = {u"n1", u"n2", u"n3", u"n4", u"n5"};
      for (int i = 0; i < 5; ++i) answers.push_back(Answer(Put(f, names[i], i)));
      answers.push_back(Answer(Put(f, c.badName, 9)));
      answers.push_back(Answer(Put(f, u"n6", 6)));
      if (inTransaction) {
        EXPECT_TRUE(UdaEndTransaction(s, TRUE));
      }
      for (const std::string& line : Dump(g, s, fruit)) answers.push_back(line);
      CloseAll();
      Unmount(g);
      return answers;
    };
    const auto single = run("single" + std::to_string(n) + ".vol", false);
    const auto held = run("held" + std::to_string(n) + ".vol", true);
    EXPECT_EQ(single, held);
    ASSERT_EQ(13u, held.size());
    EXPECT_EQ("error", held[5].substr(0, 5));
  }
}

// Rows held back that SQLite then refuses (here a trigger set on the file
// behind the provider's back stands for a full disk or an I/O error): the
// call that puts them in fails, the commit fails and rolls back, nothing of
// the transaction is kept and the volume goes on working. Without the
// failed commit the transaction would lose reported writes silently.
TEST_F(HeldRowsTest, HeldRowsThatCannotGoInFailTheCommit) {
  struct Case {
    const char* what;
    const char* raise;  // what the trigger does to its statement
    int writes;         // how many rows the transaction writes
    bool readAfter;     // a read puts the rows in before the commit
  };
  const Case cases[] = {
      {"at a read, statement aborted", "ABORT", 5, true},
      {"at a read, transaction ended", "ROLLBACK", 5, true},
      {"at the commit", "ABORT", 5, false},
      {"at the commit, transaction ended", "ROLLBACK", 5, false},
      {"at the write that fills a batch", "ABORT", 40, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "late" + std::to_string(n++) + ".vol";
    const CEOID fruit =
        FruitFile(file, u"kept",
                  std::string("CREATE TRIGGER \"refuse\" BEFORE INSERT ON \"Fruit\" WHEN "
                              "NEW.\"Count\" = 13 BEGIN SELECT RAISE(") +
                      c.raise + ", 'refused'); END");
    CEGUID g = Mount(file);
    HANDLE s = Keep(UdaCreateSession(&g));
    HANDLE f = Open(g, s, fruit);
    ASSERT_TRUE(UdaBeginTransaction(s, 1));
    int failedWrites = 0;
    for (int i = 0; i < c.writes; ++i) failedWrites += Put(f, u"new", i == 3 ? 13 : 100 + i) == 0;
    // Only the write that puts a full batch in learns of the refusal.
    EXPECT_EQ(c.writes > 32 ? 1 : 0, failedWrites);
    if (c.readAfter) {
      EXPECT_EQ(0u, UdaSeekDatabase(f, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
      EXPECT_NE(0u, GetLastError());
    }
    EXPECT_FALSE(UdaEndTransaction(s, TRUE));
    const auto left = Dump(g, s, fruit);
    ASSERT_EQ(1u, left.size());
    EXPECT_NE(std::string::npos, left[0].find("'kept'"));
    // The next transaction starts clean.
    ASSERT_TRUE(UdaBeginTransaction(s, 1));
    for (int i = 0; i < 3; ++i) EXPECT_NE(0u, Put(f, u"after", i));
    EXPECT_TRUE(UdaEndTransaction(s, TRUE));
    EXPECT_EQ(4u, Dump(g, s, fruit).size());
    CloseAll();
    Unmount(g);
  }
}

// Rows held for one database while a statement on another changes things
// behind the emulation's back (triggers set on the file stand in): a failed
// insert that makes SQLite end the whole transaction takes the held rows
// with it - they must not go in later on their own, outside any
// transaction - and a row number taken while rows wait for it refuses the
// held row rather than writing over the other. Either way the commit fails
// and nothing of the transaction stays.
TEST_F(HeldRowsTest, HeldRowsOfAnotherDatabaseNeverGoInWrong) {
  struct Case {
    const char* what;
    const char* trigger;
    bool fruitWritten;
  };
  const Case cases[] = {
      {"SQLite ends the transaction",
       "CREATE TRIGGER \"refuse\" BEFORE INSERT ON \"Fruit\" "
       "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END",
       false},
      {"a row number taken",
       "CREATE TRIGGER \"take\" AFTER INSERT ON \"Fruit\" "
       "BEGIN INSERT INTO \"Veg\" VALUES('taken', 0); END",
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "other" + std::to_string(n++) + ".vol";
    CEGUID g = Mount(file);
    CEOID fruit = MakeFruit(g);
    CEOID veg = CreateDb(&g, u"Veg", {{u"Name", CEVT_LPWSTR}, {u"Count", CEVT_I4}});
    CloseAll();
    Unmount(g);
    RawSql(file, c.trigger);
    g = Mount(file);
    HANDLE s = Keep(UdaCreateSession(&g));
    HANDLE f = Open(g, s, fruit);
    HANDLE v = Open(g, s, veg);
    ASSERT_TRUE(UdaBeginTransaction(s, 1));
    for (int i = 0; i < 4; ++i) ASSERT_NE(0u, Put(v, u"veg", i));
    EXPECT_EQ(c.fruitWritten, Put(f, u"fruit", 1) != 0);
    // The read puts the held rows in, or finds they cannot go in.
    EXPECT_EQ(0u, UdaSeekDatabase(v, CEDB_SEEK_BEGINNING, 0, 0, nullptr));
    EXPECT_FALSE(UdaEndTransaction(s, TRUE));
    EXPECT_TRUE(Dump(g, s, veg).empty());
    EXPECT_TRUE(Dump(g, s, fruit).empty());
    CloseAll();
    Unmount(g);
  }
}

// A database renamed in the middle of a run of inserts takes the rows
// after the rename under its new name, not into a new database that took
// its old one.
TEST_F(HeldRowsTest, ARenamedDatabaseTakesItsRowsUnderItsNewName) {
  CEGUID g = Mount("renamed.vol");
  CEOID fruit = MakeFruit(g);
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE f = Open(g, s, fruit);
  ASSERT_TRUE(UdaBeginTransaction(s, 1));
  for (int i = 0; i < 40; ++i) ASSERT_NE(0u, Put(f, u"before", i));
  ASSERT_TRUE(RenameDb(&g, fruit, u"Fruit2"));
  CEOID fresh = MakeFruit(g);
  ASSERT_NE(0u, fresh);
  for (int i = 0; i < 40; ++i) ASSERT_NE(0u, Put(f, u"after", i));
  ASSERT_TRUE(UdaEndTransaction(s, TRUE));
  EXPECT_EQ(80u, Dump(g, s, fruit).size());
  EXPECT_TRUE(Dump(g, s, fresh).empty());
}

}  // namespace
