// SiRF receiver control against a scripted receiver on a pty (port mode)
// and against the fake extended-ephemeris kit (kit mode). Command delays are
// 0 so nothing waits on the clock; the port's read gap is 10 ms.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ce/serial.h"
#include "ldpcom/ovnldpgpssirfcontrol.h"
#include "nmea_sentence.h"
#include "scripted_receiver.h"
#include "sirfclm/sirfclm.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The body goes in without its line end, which is added here, so an expected sentence carries the
// same CR LF as one taken off the line.
Bytes Line(const std::string& body) { return ScriptedReceiver::Line(NmeaSentence(body) + "\r\n"); }
Bytes Frame(const Bytes& payload) { return ScriptedReceiver::Frame(payload); }

// The control receives pointers to recorderState_, config_ and settings_, so these are fixture
// members. Each test makes its control as a local, which is destroyed before TearDown stops the
// receiver and before the members go.
class SirfControl : public ::testing::Test {
 protected:
  void SetUp() override {
    sirfclm_fake::Reset();
    ce::serial_map_port(u"COM2:", rx_.Path());
    const std::u16string port = u"COM2:";
    std::copy(port.begin(), port.end(), config_.m_wszPort);
    config_.m_iChipset = OVN_LDP_CHIPSET_SIRFSTAR;
    settings_.m_iDelayBeforeSwitchToNmea = 0;
    settings_.m_iDelayAfterCommand = 0;
    settings_.m_iDelayAfterNmeaWrite = 0;
    settings_.m_iDelayAfterModeSwitch = 0;
    settings_.m_iReadTimeout = 10;
  }
  // Runs even when an ASSERT has ended the test early, so the port names and the fake kit's state,
  // which live outside the fixture, do not reach the next test. COM10: is mapped by the kit test
  // alone but is cleared here for that reason.
  void TearDown() override {
    rx_.Stop();
    ce::serial_map_port(u"COM2:", "");
    ce::serial_map_port(u"COM10:", "");
    sirfclm_fake::Reset();
  }
  // Call rx_.AwaitReceived with the expected count first, or the comparison may run ahead of bytes
  // still on their way. Comparing whole lists checks the order of the commands as well as their
  // bytes.
  std::vector<Bytes> Commands() { return rx_.Received(); }

  ScriptedReceiver rx_;
  int32_t recorderState_ = 0;
  ovnLdpComConfig_t config_;
  ovnLdpGpsSettings_t settings_;
};

// One sentence per message number, with the third field, the rate, at 00. Number 01 is not among
// them. kNmeaOn differs in that rate field alone.
const std::vector<Bytes> kNmeaOff = {Line("PSRF103,00,00,00,01"), Line("PSRF103,02,00,00,01"),
                                     Line("PSRF103,03,00,00,01"), Line("PSRF103,04,00,00,01"),
                                     Line("PSRF103,05,00,00,01")};
const std::vector<Bytes> kNmeaOn = {Line("PSRF103,00,00,01,01"), Line("PSRF103,02,00,01,01"),
                                    Line("PSRF103,03,00,01,01"), Line("PSRF103,04,00,01,01"),
                                    Line("PSRF103,05,00,01,01")};
// Written out whole: length 0x0002, payload 98 00, sum 0x98 + 0x00 = 0x0098, then the end mark.
const Bytes kPollNav = {0xA0, 0xA2, 0x00, 0x02, 0x98, 0x00, 0x00, 0x98, 0xB0, 0xB3};
const Bytes kPollVersion = {0xA0, 0xA2, 0x00, 0x02, 0x84, 0x00, 0x00, 0x84, 0xB0, 0xB3};
// After the mode byte 2 come ten pairs of rate and checksum flag, then the baud rate, big-endian:
// 0x25 * 256 + 0x80 = 9600. The second and sixth pairs have rate 0, so GLL and VTG are off after
// the switch; kNmeaOn then turns on VTG, its number 05.
const Bytes kToNmea = Frame({0x81, 2, 1, 1, 0, 1, 1, 1, 1,    1,    1,    1,
                             0,    1, 0, 1, 0, 1, 0, 1, 0x00, 0x01, 0x25, 0x80});  // 9600 baud

std::vector<Bytes> Concat(std::initializer_list<std::vector<Bytes>> parts) {
  std::vector<Bytes> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(SirfControl, MatchingSettingsAreReadAndNothingIsChanged) {
  rx_.Start();
  ovnCLdpGpsSirfControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  ASSERT_TRUE(ctrl.Open());
  EXPECT_EQ(OVN_LDP_CHIPSET_SIRFSTAR, ctrl.GetReceiverInfo().m_nValue1);
  EXPECT_EQ(0, ctrl.SetNavMode(OVN_LDP_NAV_MODE_OUTDOOR));
  EXPECT_FALSE(ctrl.IsBusy());
  // The order follows the protocol in force: PSRF sentences work only while the receiver speaks
  // NMEA, so they stand outside the pair PSRF100,0 and kToNmea, and the binary polls stand between
  // them.
  const std::vector<Bytes> expected =
      Concat({kNmeaOff, {Line("PSRF100,0,9600,8,0,0"), kPollNav, kPollVersion, kToNmea}, kNmeaOn});
  ASSERT_TRUE(rx_.AwaitReceived(expected.size()));
  EXPECT_EQ(expected, Commands());
  EXPECT_EQ(OVN_LDP_NAV_MODE_OUTDOOR, ctrl.GetReceiverInfo().m_nValue2);
  EXPECT_STREQ(rx_.version.c_str(), ctrl.GetReceiverInfo().m_szText);
}

// A receiver that sends measured navigation and tracker data every period
// (frame marks inside their fields): the answers among them are read whole.
TEST_F(SirfControl, AnswersAmongNavigationAndTrackerFramesAreFound) {
  rx_.navigationAndTracker = true;
  rx_.Start();
  ovnCLdpGpsSirfControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  ASSERT_TRUE(ctrl.Open());
  EXPECT_EQ(0, ctrl.SetNavMode(OVN_LDP_NAV_MODE_OUTDOOR));
  EXPECT_EQ(OVN_LDP_NAV_MODE_OUTDOOR, ctrl.GetReceiverInfo().m_nValue2);
  EXPECT_STREQ(rx_.version.c_str(), ctrl.GetReceiverInfo().m_szText);
}

TEST_F(SirfControl, DifferingSettingsAreSentAndCheckedAgain) {
  rx_.Start();
  ovnCLdpGpsSirfControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  ASSERT_TRUE(ctrl.Open());
  EXPECT_EQ(0, ctrl.SetNavMode(OVN_LDP_NAV_MODE_VEHICLE));
  // The first poll finds settings that differ, so four setting frames follow, and the second poll
  // reads them back before the version is asked for. Mask angles travel in tenths of a degree:
  // 0x0064 is 100, or 10.0 degrees.
  const std::vector<Bytes> expected =
      Concat({kNmeaOff,
              {Line("PSRF100,0,9600,8,0,0"), kPollNav,
               Frame({0x8B, 0x00, 0x32, 0x00, 0x64}),                 // vehicle mask 10.0 degrees
               Frame({0x8C, 0x1C, 25}),                               // power mask 25 dBHz
               Frame({0x88, 0, 0, 4, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}),  // smoothing on
               Frame({0x8F, 1}),                                      // static navigation on
               kPollNav, kPollVersion, kToNmea},
              kNmeaOn});
  ASSERT_TRUE(rx_.AwaitReceived(expected.size()));
  EXPECT_EQ(expected, Commands());
  EXPECT_EQ(OVN_LDP_NAV_MODE_VEHICLE, ctrl.GetReceiverInfo().m_nValue2);
}

// Found while building the control: message 19 was read at offsets up to
// 28 whatever its length, so a short answer was compared with what a
// longer earlier one left in the buffer. A short one now never matches.
TEST_F(SirfControl, ShortNavigationParametersNeverMatch) {
  rx_.binary = true;
  rx_.Start();
  ovnCLdpGpsSirfControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  ASSERT_TRUE(ctrl.Open());
  // This call must come first: it leaves a complete, matching answer in the buffer, which the
  // short answer below must not be completed from.
  EXPECT_TRUE(ctrl.CheckGpsSettings(true));
  rx_.shortAnswer = true;
  EXPECT_FALSE(ctrl.CheckGpsSettings(true));
}

TEST_F(SirfControl, CommandsAreRefusedOrSentByteForByte) {
  rx_.chatty = false;
  rx_.Start();
  ovnCLdpGpsSirfControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  ASSERT_TRUE(ctrl.Open());
  // 26 degrees is sent as 260, or 0x0104, behind the tracking mask 0x0032. The refused values
  // below put nothing on the line, so the expected list opens with just this frame and the one for
  // 50 dBHz.
  EXPECT_TRUE(ctrl.ChangeElevationMaskAngle(26));
  EXPECT_FALSE(ctrl.ChangeElevationMaskAngle(-5));
  EXPECT_FALSE(ctrl.ChangeElevationMaskAngle(91));
  EXPECT_FALSE(ctrl.ChangeSNRMaskValue(19));
  EXPECT_FALSE(ctrl.ChangeSNRMaskValue(51));
  EXPECT_TRUE(ctrl.ChangeSNRMaskValue(50));
  ctrl.SetNmeaOutput(true);  // already on: nothing
  ctrl.SetNmeaOutput(false);
  ctrl.SetNmeaOutput(true);
  ctrl.SetNmeaOutput(true);
  ovnPositionData_t pos;
  pos.m_dLatitude = 48.1173;
  pos.m_dLongitude = -11.516667;
  // Week and time of week change places on the way out: the arguments 1200, 345600 appear in
  // PSRF104 as 345600,1200. The coordinates are signed degrees with six decimals.
  EXPECT_TRUE(ctrl.SetInitialPosition(pos, 1200, 345600));
  EXPECT_TRUE(ctrl.ColdRestart(true));
  EXPECT_TRUE(ctrl.EnableStaticNavigation(false));
  // The cold restart is message 128 with its data fields zero and only the last byte, the reset
  // flags, set.
  Bytes factory(25, 0);
  factory[0] = 0x80;
  factory[24] = 0x08;
  const std::vector<Bytes> expected =
      Concat({{Frame({0x8B, 0x00, 0x32, 0x01, 0x04}), Frame({0x8C, 0x1C, 50})},
              kNmeaOff,
              kNmeaOn,
              {Line("PSRF104,48.117300,-11.516667,0,0,345600,1200,12,1"), Frame(factory),
               Frame({0x8F, 0})}});
  ASSERT_TRUE(rx_.AwaitReceived(expected.size()));
  EXPECT_EQ(expected, Commands());
  EXPECT_FALSE(ctrl.WriteNmeaCmd(std::string(121, 'A').c_str()));
}

TEST_F(SirfControl, SyncDetectorFindsTheJoinOfTwoBinaryMessages) {
  ovnCLdpGpsSirfControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  // An end mark B0 B3 directly followed by a start mark A0 A2. The two NMEA characters in front
  // show that the match need not begin at the first byte.
  const uint8_t stream[] = {'$', 'G', 0xB0, 0xB3, 0xA0, 0xA2};
  bool found = false;
  // Only the last result is kept, so the detector has to report on the final A2 itself.
  for (uint8_t b : stream) found = ctrl.DetectBinarySync(b);
  EXPECT_TRUE(found);
  EXPECT_EQ(OVN_LDP_PROTOCOL_SIRF_BINARY, ctrl.GetProtocolState());
  ctrl.SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);  // clears the register too
  EXPECT_FALSE(ctrl.DetectBinarySync(0xA2));
}

TEST_F(SirfControl, KitOwnsThePortInCalculatedEphemerisMode) {
  rx_.Start();
  ce::serial_map_port(u"COM10:", rx_.Path());
  const std::u16string port = u"COM10:";
  // The copy writes no terminator. These six characters cover all five of the COM2: that SetUp
  // stored; a shorter name would leave the old one's tail behind.
  std::copy(port.begin(), port.end(), config_.m_wszPort);
  config_.m_iEphemerisMode = OVN_LDP_EPHEMERIS_CALCULATED;
  ovnCLdpGpsSirfControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  ASSERT_TRUE(ctrl.Open());
  EXPECT_TRUE(ctrl.IsKitActive());
  EXPECT_TRUE(ctrl.IsOpen());  // no port handle, yet open
  auto starts = sirfclm_fake::Starts();
  ASSERT_EQ(1u, starts.size());
  EXPECT_EQ(0x01080000u, starts[0].options);
  EXPECT_EQ(10, starts[0].port);
  EXPECT_EQ(9600, starts[0].baudRate);
  // The port was switched to binary and closed for the kit.
  ASSERT_TRUE(rx_.AwaitReceived(1));
  EXPECT_EQ((std::vector<Bytes>{Line("PSRF100,0,9600,8,0,0")}), Commands());

  ovnPositionData_t pos;
  // While the kit runs, these two calls report success without sending it anything, whereas a raw
  // NMEA sentence is refused.
  EXPECT_TRUE(ctrl.SetInitialPosition(pos, 1, 2));
  EXPECT_TRUE(ctrl.SwitchToNMEAMode());
  EXPECT_FALSE(ctrl.WriteNmeaCmd("$PSRF103,00,00,01,01"));
  EXPECT_TRUE(sirfclm_fake::Sends().empty());

  // Commands go to the kit as structures; answers come back through the sink.
  Bytes nav(40, 0);
  // The kit's structure has no leading message ID, so each index is the offset in the wire payload
  // less one.
  nav[12 - 1] = 0;
  nav[20 - 1] = 0;
  nav[21 - 1] = 80;
  nav[22 - 1] = 23;
  // The answer is tied to the poll: sending 0x98 makes the fake kit deliver message 19, which is
  // what CheckGpsSettings waits for.
  sirfclm_fake::ScriptAnswer(0x98, 19, nav);
  EXPECT_TRUE(ctrl.CheckGpsSettings(true));
  auto sends = sirfclm_fake::Sends();
  ASSERT_EQ(1u, sends.size());
  EXPECT_EQ(0x98u, sends[0].id);
  // The same poll as kPollNav, but without frame or ID: of the payload 98 00 only the 00 is left
  // as the message.
  EXPECT_EQ(Bytes{0}, sends[0].message);
  // An answer nobody awaits is dropped.
  sirfclm_fake::InjectBinary(19, Bytes(40, 0xFF));
  // The expected value is 0, as the scripted answer left it; had the unawaited message been
  // stored, 0xFF would stand here.
  EXPECT_EQ(0xFF & 0, ctrl.ReceivedPayload()[13]);

  // Closing must also stop the kit, not just clear the control's own flag, so both are checked.
  EXPECT_EQ(0, ctrl.Close());
  EXPECT_FALSE(ctrl.IsKitActive());
  EXPECT_FALSE(sirfclm_fake::Running());
}

}  // namespace
