// The Root row of a new object, written without a Root record object: it
// holds what the general path writes (type, the transaction's time, flags
// and change masks 0) and the object's root id names it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layoututil.h"
#include "oqlutil.h"
#include "ovnedbprovider.h"
#include "ovnudsapi.h"
#include "ovnudsopen.h"

namespace {

constexpr int32_t kWaypoint = 1001;

TEST(RootRow, NewObjectsGetTheRootRowTheGeneralPathWrites) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("rootrow_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  lw::Layout l;
  l.name = u"Roots";
  l.tables = {
      {kWaypoint, u"Waypoint", {{u"Name", 1, 0, 31}, {u"Lat", 2, 0, 5}}, {}, 0, 0, u"", u""}};
  const std::vector<uint8_t> bytes = lw::Write(l);
  std::ofstream(dir / "roots.lay", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const std::u16string base = ce::from_utf8(dir.string()) + u"/";
  const std::u16string volume = base + u"roots.vol", layout = base + u"roots.lay";
  ovnCUDSInit p;
  p.m_strVolumeFile = volume.c_str();
  p.m_strLayoutFile = layout.c_str();
  ovnCUDSStore* raw = nullptr;
  ASSERT_EQ(UDSOpen(&p, &raw), 0);
  ovnCUDSObjectPtr<ovnCUDSStore> store;
  store.Attach(raw);
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  ASSERT_TRUE(store->GetContext()->GetDatabase(db.Receive()));
  auto* edb = static_cast<ovnCEdbDatabase*>(db.get());

  std::vector<ovnCUDSRecordPtr> written;
  FILETIME stamp{};
  {
    ovnCUDSLocalTrans trans(store->GetContext(), true);
    edb->GetTransactionTime(&stamp);
    for (const char16_t* name : {u"Cairn", u"Tarn"}) {
      ovnCUDSObject* made = nullptr;
      ASSERT_EQ(store->GetContext()->InternalCreateObject(kWaypoint, &made), 0);
      ovnCUDSRecordPtr r;
      r.Attach(static_cast<ovnCUDSRecord*>(made));
      ASSERT_TRUE(r->SetField(1, VText(name)));
      ASSERT_EQ(r->Write(), 0);
      written.push_back(r);
    }
    ASSERT_EQ(trans.End(true), 0);
  }
  ASSERT_NE(written[0]->GetGCEOID(), written[1]->GetGCEOID());
  for (const auto& r : written) {
    SCOPED_TRACE(Narrow(r->GetField(1)->GetText()));
    ASSERT_NE(r->GetGCEOID(), 0);
    ovnCUDSRecordPtr stored;
    ASSERT_EQ(ovnCEdbTable::GetObjectListEntry(edb, static_cast<CEOID>(r->GetOID()), kWaypoint,
                                               stored.Receive()),
              0);
    EXPECT_EQ(stored->GetGCEOID(), r->GetGCEOID()) << "the stored object names its Root row";
    ovnCUDSRecordPtr root;
    ASSERT_EQ(ovnCEdbTable::GetObjectListEntry(edb, static_cast<CEOID>(r->GetGCEOID()),
                                               ovnTableRoot, root.Receive()),
              0);
    EXPECT_EQ(root->GetField(1)->VariantGetAs<int32_t>(), kWaypoint);
    const ovnCStdVariant* time = root->GetField(2);
    ASSERT_FALSE(time->IsNull());
    EXPECT_EQ(time->val.filetime.dwLowDateTime, stamp.dwLowDateTime);
    EXPECT_EQ(time->val.filetime.dwHighDateTime, stamp.dwHighDateTime);
    for (uint16_t ordinal : {3, 4, 5}) {
      SCOPED_TRACE(ordinal);
      ASSERT_FALSE(root->GetField(ordinal)->IsNull());
      EXPECT_EQ(root->GetField(ordinal)->VariantGetAs<int32_t>(), 0);
    }
  }
  store->Close();
  store.Release();
  std::filesystem::remove_all(dir);
}

}  // namespace
