// The NMEA forwarder between a sentence publisher standing for the NMEA
// output component and a logging "SHL0:" of the test's own, with the
// shell's NMEA output mode set through the shell library.
#include "settings/nmeaforwarder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/deviceio.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "brenlo/testmanager.h"
#include "cetest/deviceroot.h"
#include "deckapp/deckapp.h"
#include "items/toolbarclient.h"
#include "ldp/ovnbcldp.h"
#include "nmea/ovnnmeacomponent.h"
#include "nmeafixsource.h"
#include "ovnsettingsrecords.h"

namespace {

// Guards g_written, g_short and g_built: the write hook and the consumer callback may touch them
// on a publishing thread while the test reads them from its own.
std::mutex g_lock;
std::vector<std::string> g_written;
HANDLE g_handle = nullptr;
bool g_short = false;

void InstallDriver() {
  static bool done = false;
  if (done) return;
  done = true;
  ce::DeviceIoHooks io{};
  io.close = [](HANDLE) {};
  io.write = [](HANDLE h, const void* buffer, DWORD length, DWORD* written, bool& handled) -> BOOL {
    // The assignment returns FALSE and marks the call as not handled, so only the handle made by
    // this driver's last open is served.
    if (h != g_handle) return handled = false;
    std::lock_guard<std::mutex> g(g_lock);
    // The text is logged whole even when g_short is set; only the reported count falls by one, 12
    // of 13 bytes for the GGA text, and the result stays TRUE. A short write therefore shows in
    // the count alone.
    g_written.emplace_back(static_cast<const char*>(buffer), length);
    *written = g_short ? length - 1 : length;
    return TRUE;
  };
  ce::add_device_driver(
      u"SHL",
      [](LPCWSTR, DWORD, DWORD, DWORD, DWORD) -> HANDLE {
        return g_handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      },
      io,
      [](HANDLE h, DWORD, const void*, DWORD, void*, DWORD, DWORD*, bool& handled) -> BOOL {
        if (h != g_handle) return handled = false;
        return TRUE;
      });
}

// Returns a copy, so callers compare without the lock. They may not hold g_lock when calling,
// since std::mutex is not recursive.
std::vector<std::string> Written() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_written;
}

// Publishes one sentence under each of the five sentence ids.
class Sentences : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    for (auto& d : m_data)
      if (d.GetDataID() == id) return &d;
    return nullptr;
  }
  void Send(ovnDataID_t id, const char* text) {
    ovnNMEASentence_t s;
    s.SetText(text);
    // The id has to be one of the five in m_data, as the result is used without a check; the cast
    // holds because every element carries a sentence record.
    auto* d = static_cast<ovnCData<ovnNMEASentence_t>*>(GetDataPtr(id));
    d->Store(s);
    Publish(id);
  }

 private:
  ovnCData<ovnNMEASentence_t> m_data[5] = {
      ovnCData<ovnNMEASentence_t>{NMEA_GLL_DATA_ID}, ovnCData<ovnNMEASentence_t>{NMEA_GGA_DATA_ID},
      ovnCData<ovnNMEASentence_t>{0x14000003u}, ovnCData<ovnNMEASentence_t>{NMEA_GSA_DATA_ID},
      ovnCData<ovnNMEASentence_t>{NMEA_GSV_DATA_ID}};
};

class Forwarding : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallDriver();
    ASSERT_TRUE(CToolbarClient::Instance().Open());
    m_table[0] = {OVN_OWNER_NMEA, new Sentences()};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    m_sentences = static_cast<Sentences*>(m_table[0].m_pComponent);
    std::lock_guard<std::mutex> g(g_lock);
    g_written.clear();
    g_short = false;
  }
  void TearDown() override {
    // The forwarder goes first, while the toolbar client and the publisher it is tied to still
    // exist; the shell mode is put back to 0, where the next test expects it.
    DestroyNmeaForwarder();
    BrenloShell::SetShellNmeaOutputMode(0);
    CToolbarClient::Instance().Close();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
  }
  // Six sends give at most four lines at the driver: the forwarder has no callback for 0x14000003,
  // and the empty GSV text is dropped.
  void SendAll() {
    m_sentences->Send(NMEA_GLL_DATA_ID, "$GPGLL,1*00\r\n");
    m_sentences->Send(NMEA_GGA_DATA_ID, "$GPGGA,2*00\r\n");
    m_sentences->Send(0x14000003u, "$GPXXX,3*00\r\n");
    m_sentences->Send(NMEA_GSA_DATA_ID, "$GPGSA,4*00\r\n");
    m_sentences->Send(NMEA_GSV_DATA_ID, "");
    m_sentences->Send(NMEA_GSV_DATA_ID, "$GPGSV,5*00\r\n");
  }
  cetest::TempDeviceRoot m_root{"nmeaforward"};
  brenlotest::TestManager m_manager;
  ovnComponentEntry_t m_table[2] = {};
  Sentences* m_sentences = nullptr;
};

TEST_F(Forwarding, SentencesGoOutUnchangedOnlyWhileTheShellAsksForThem) {
  const std::vector<std::string> four = {"$GPGLL,1*00\r\n", "$GPGGA,2*00\r\n", "$GPGSA,4*00\r\n",
                                         "$GPGSV,5*00\r\n"};
  struct Row {
    uint32_t mode;
    bool forwards;
  } rows[] = {{0, false}, {1, true}, {2, true}, {3, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    BrenloShell::SetShellNmeaOutputMode(r.mode);
    CreateNmeaForwarder();
    // Updating alone may not subscribe: the forwarder has to be enabled once, after which later
    // updates follow the mode.
    UpdateNmeaForwarding();
    EXPECT_FALSE(NmeaForwarder()->Subscribed()) << "not before the first paint";
    EnableNmeaForwarding();
    EXPECT_EQ(NmeaForwarder()->Subscribed(), r.forwards);
    {
      // A subscription hands over the last sentences at once.
      std::lock_guard<std::mutex> g(g_lock);
      g_written.clear();
    }
    // The lock is already released here, as the write hook takes the same mutex during the sends.
    // The log is read right after them with no wait, so the test relies on each write being done
    // when Send returns.
    SendAll();
    EXPECT_EQ(Written(), r.forwards ? four : std::vector<std::string>{});
    DestroyNmeaForwarder();
    EXPECT_EQ(NmeaForwarder(), nullptr);
    std::lock_guard<std::mutex> g(g_lock);
    g_written.clear();
  }
}

TEST_F(Forwarding, AUsbModeChangeFollowsTheShellAndAShortWriteIsDropped) {
  CreateNmeaForwarder();
  EnableNmeaForwarding();
  EXPECT_FALSE(NmeaForwarder()->Subscribed());
  BrenloShell::SetShellNmeaOutputMode(1);
  UpdateNmeaForwarding();
  ASSERT_TRUE(NmeaForwarder()->Subscribed());
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_short = true;
  }
  m_sentences->Send(NMEA_GGA_DATA_ID, "$GPGGA,2*00\r\n");
  EXPECT_EQ(Written().size(), 1u) << "written once, not retried";
  // The hook reports 1 of 2 bytes, so Write fails, yet the log has taken the text: this is the
  // second entry counted below.
  EXPECT_FALSE(CToolbarClient::Instance().Write("ab", 2));
  BrenloShell::SetShellNmeaOutputMode(0);
  UpdateNmeaForwarding();
  EXPECT_FALSE(NmeaForwarder()->Subscribed());
  m_sentences->Send(NMEA_GGA_DATA_ID, "$GPGGA,2*00\r\n");
  EXPECT_EQ(Written().size(), 2u) << "only the direct write";
  // Without the driver nothing is written and nothing fails.
  CToolbarClient::Instance().Close();
  BrenloShell::SetShellNmeaOutputMode(2);
  UpdateNmeaForwarding();
  m_sentences->Send(NMEA_GGA_DATA_ID, "$GPGGA,2*00\r\n");
  EXPECT_EQ(Written().size(), 2u);
}

TEST_F(Forwarding, AFullTextGoesOutWholeAndAMissingObjectWritesNothing) {
  BrenloShell::SetShellNmeaOutputMode(1);
  CreateNmeaForwarder();
  EnableNmeaForwarding();
  ASSERT_TRUE(NmeaForwarder()->Subscribed());
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_written.clear();
  }
  const std::string full(255, 'N');
  m_sentences->Send(NMEA_GGA_DATA_ID, full.c_str());
  EXPECT_EQ(Written(), std::vector<std::string>{full}) << "255 bytes, no line end added";
  ovnConsumerCallback_t callback = NmeaForwarder()->GetConsumerCallback(NMEA_GGA_DATA_ID);
  ASSERT_NE(callback, nullptr);
  // Called by hand with a null data object, the callback has to return without writing; the one
  // entry is still the 255-byte text.
  callback(NmeaForwarder(), m_sentences, NMEA_GGA_DATA_ID, nullptr);
  EXPECT_EQ(Written().size(), 1u);
  EXPECT_EQ(NmeaForwarder()->GetConsumerCallback(0x14000003u), nullptr);
}

// The engine's NMEA output component on a fix of a receiver: the sentences
// reach the driver byte for byte as the component built them, in its order.
using nmeatest::Receiver;

std::vector<std::string> g_built;
// The record is copied out first and the lock held only for the append. Empty texts are skipped,
// as the forwarder drops them too, so that both lists can be compared.
void Built(ovnBCComponent*, ovnBCComponent*, ovnDataID_t, ovnCData<>* data) {
  ovnNMEASentence_t s;
  static_cast<ovnCData<ovnNMEASentence_t>*>(data)->GetRecord(s);
  std::lock_guard<std::mutex> g(g_lock);
  if (s.m_szText[0] != 0) g_built.emplace_back(s.m_szText, strnlen(s.m_szText, sizeof s.m_szText));
}
class Reference : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &Built; }
};

// From the sentence set of the fix at 08:15:00 on: GLL, GGA, GSA, GSV.
std::vector<std::string> SetOfTheFix(const std::vector<std::string>& all) {
  // The slice runs from i - 1 to i + 2, so i starts at 1 and needs two entries after it. With four
  // entries only i = 1 is tried, giving 0 to 3; if GSV has not arrived yet, the result is empty
  // and the caller polls on.
  for (size_t i = 1; i + 2 < all.size(); ++i)
    if (all[i].rfind("$GPGGA,081500", 0) == 0)
      return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(i) - 1,
                                      all.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  return {};
}

TEST(ForwardingFromTheEngine, TheOutputComponentsSentencesReachTheDriverByteForByte) {
  InstallDriver();
  cetest::TempDeviceRoot root{"nmeaforward_engine"};
  ASSERT_TRUE(CToolbarClient::Instance().Open());
  Receiver ldp;
  ovnCNMEAComponent nmea;
  ovnComponentEntry_t table[] = {{OVN_OWNER_LDP, &ldp}, {OVN_OWNER_NMEA, &nmea}, {0, nullptr}};
  // Table and components live on the stack, and the test starts them itself without a manager, so
  // this pointer has to be cleared before the function returns.
  g_pComponentTable = table;
  ASSERT_EQ(ldp.Init(), 0);
  ASSERT_EQ(nmea.Init(), 0);
  Reference reference;
  for (ovnDataID_t id : {NMEA_GLL_DATA_ID, NMEA_GGA_DATA_ID, NMEA_GSA_DATA_ID, NMEA_GSV_DATA_ID})
    ASSERT_EQ(reference.SubscribeTo(&nmea, id, 251), 0);
  BrenloShell::SetShellNmeaOutputMode(1);
  CreateNmeaForwarder();
  EnableNmeaForwarding();
  ASSERT_TRUE(NmeaForwarder()->Subscribed());
  ldp.Fix();
  std::vector<std::string> sent, built;
  // Waits about 5 seconds at most, 2500 rounds of 2 ms, and ends as soon as both sets hold four.
  // The sleep comes before the lock, so the callbacks can append meanwhile.
  for (int i = 0; i < 2500 && (sent.size() < 4 || built.size() < 4); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> g(g_lock);
    sent = SetOfTheFix(g_written);
    built = SetOfTheFix(g_built);
  }
  // After a timeout the set is empty, and stopping here keeps the indexing below in range.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent, built);
  EXPECT_EQ(sent[0].rfind("$GPGLL,", 0), 0u);
  EXPECT_EQ(sent[2].rfind("$GPGSA,A,2,07,08,09,10", 0), 0u);
  EXPECT_NE(sent[3].find("$GPGSV,3,1,04,07,"), std::string::npos);
  // Both consumers let go of nmea while it still exists; the locals are destroyed only on return.
  DestroyNmeaForwarder();
  BrenloShell::SetShellNmeaOutputMode(0);
  reference.UnsubscribeFromAll();
  ldp.Terminate();
  CToolbarClient::Instance().Close();
  g_pComponentTable = nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  g_written.clear();
  g_built.clear();
}

}  // namespace
