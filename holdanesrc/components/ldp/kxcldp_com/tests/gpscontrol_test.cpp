// The NMEA-only receiver control over a pty: the port it opens, how it
// reads, and that its receiver commands succeed without sending a byte.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "ce/serial.h"
#include "ldpcom/gpsctrl.h"

namespace {

// Each test gets its own pty pair. The control opens the slave side by way of the name COM4:, and
// the test plays the receiver on master_. slave_ stays open so that a test can read the line's
// settings.
class GpsControlPty : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128] = {};
    ASSERT_EQ(0, openpty(&master_, &slave_, name, nullptr, nullptr));
    ce::serial_map_port(u"COM4:", name);
    std::u16string port = u"COM4:";
    // Copies five characters and no terminator, so what follows the colon stays as the
    // configuration's constructor left it.
    std::copy(port.begin(), port.end(), config_.m_wszPort);
    config_.m_iBaudRate = 4800;
  }
  void TearDown() override {
    ce::serial_map_port(u"COM4:", "");
    ::close(master_);
    ::close(slave_);
  }
  // Returns what the control has sent: bytes written to the slave side arrive at the master. It
  // stops after 50 ms of silence, so a call costs at least that long unless select or read fails.
  std::string Drain() {
    std::string out;
    char buf[256];
    termios t{};
    tcgetattr(master_, &t);
    for (;;) {
      // select overwrites the set and, on Linux, the timeout, so both are built anew on each pass.
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(master_, &fds);
      timeval tv{0, 50000};
      if (select(master_ + 1, &fds, nullptr, nullptr, &tv) <= 0) break;
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, n);
    }
    return out;
  }
  int master_ = -1, slave_ = -1;
  int32_t recorderState_ = 0;
  ovnLdpComConfig_t config_;
  ovnLdpGpsSettings_t settings_;
};

TEST_F(GpsControlPty, OpenSetsTheLineAndReopensAnOpenPort) {
  settings_.m_iReadTimeout = 150;
  ovnCLdpGpsControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  EXPECT_FALSE(ctrl.IsOpen());
  ASSERT_TRUE(ctrl.Open());
  EXPECT_TRUE(ctrl.IsOpen());
  termios t{};
  // Terminal settings belong to the line and not to a descriptor, so slave_ shows what the control
  // set through its own handle.
  ASSERT_EQ(0, tcgetattr(slave_, &t));
  EXPECT_EQ(static_cast<speed_t>(B4800), cfgetospeed(&t));
  EXPECT_EQ(0u, t.c_cflag & CRTSCTS);
  // The port is exclusive, so a second open works only because the first
  // handle was closed.
  ASSERT_TRUE(ctrl.Open());
  EXPECT_EQ(0, ctrl.Close());
  EXPECT_FALSE(ctrl.IsOpen());
}

TEST_F(GpsControlPty, PortsThatCannotBeSetUpAreNotOpened) {
  ovnLdpComConfig_t missing = config_;
  missing.m_wszPort[3] = u'8';  // COM8: maps to nothing
  ovnCLdpGpsControl a(&recorderState_, nullptr, &missing, &settings_);
  EXPECT_FALSE(a.Open());
  EXPECT_FALSE(a.IsOpen());

  ce::serial_standin_add_port(u"COM7:");
  ce::SerialStandInPort p{};
  ASSERT_TRUE(ce::serial_standin_get(u"COM7:", p));
  // p is a copy; the failure takes effect once serial_standin_set puts it back.
  p.failGetState = true;
  ce::serial_standin_set(u"COM7:", p);
  ovnLdpComConfig_t broken = config_;
  broken.m_wszPort[3] = u'7';
  ovnCLdpGpsControl b(&recorderState_, nullptr, &broken, &settings_);
  EXPECT_FALSE(b.Open());
  EXPECT_FALSE(b.IsOpen());
  // The handle was closed: the stand-in port opens again.
  p.failGetState = false;
  ce::serial_standin_set(u"COM7:", p);
  EXPECT_TRUE(b.Open());
  b.Close();
}

TEST_F(GpsControlPty, ReadReturnsTheReceiversBytes) {
  ovnCLdpGpsControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  ASSERT_TRUE(ctrl.Open());
  // CR and LF are compared too. A line left with ICRNL set would deliver the CR as a second LF.
  const std::string sentence = "$GPGGA,123519,4807.038,N*47\r\n";
  ASSERT_EQ(static_cast<ssize_t>(sentence.size()),
            ::write(master_, sentence.data(), sentence.size()));
  uint8_t buf[100];
  std::string got;
  // One Read may return a part of the 29 bytes or nothing, so the pieces are gathered over at most
  // 20 calls.
  for (int i = 0; i < 20 && got.size() < sentence.size(); ++i) {
    uint32_t n = ctrl.Read(buf, sizeof buf);
    got.append(reinterpret_cast<char*>(buf), n);
  }
  EXPECT_EQ(sentence, got);
}

TEST_F(GpsControlPty, ReceiverCommandsSucceedWithoutSendingAnything) {
  ovnCLdpGpsControl ctrl(&recorderState_, nullptr, &config_, &settings_);
  ASSERT_TRUE(ctrl.Open());
  ovnPositionData_t pos;
  EXPECT_EQ(0, ctrl.SetNavMode(OVN_LDP_NAV_MODE_VEHICLE));
  EXPECT_TRUE(ctrl.ApplyNavSettings(true));
  EXPECT_TRUE(ctrl.SetInitialPosition(pos, 1200, 3600));
  EXPECT_TRUE(ctrl.ResetReceiver(true));
  EXPECT_TRUE(ctrl.SwitchToNMEAMode());
  EXPECT_FALSE(ctrl.DetectBinarySync(0xA2));
  // Of the four modes, just mode 1 is accepted.
  for (int32_t mode : {0, 1, 2, 3}) EXPECT_EQ(mode == 1, ctrl.SetEphemerisMode(mode)) << mode;
  EXPECT_EQ(OVN_LDP_PROTOCOL_NMEA, ctrl.GetProtocolState());
  ctrl.SetProtocolState(OVN_LDP_PROTOCOL_UNDETERMINED);
  EXPECT_EQ(OVN_LDP_PROTOCOL_UNDETERMINED, ctrl.GetProtocolState());
  // Drained after the last command, so one check covers the whole sequence above.
  EXPECT_EQ("", Drain());
  // Nothing answers on the master side, so these values cannot come from a receiver; they must
  // match the configuration.
  EXPECT_EQ(config_.m_iChipset, ctrl.GetReceiverInfo().m_nValue1);
  EXPECT_EQ(config_.m_iEphemerisMode, ctrl.GetReceiverInfo().m_nValue3);
}

}  // namespace
