// NMEA decoding against a model of the provider base: the working records
// it fills, the seen flags, and when the base is asked to end an epoch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nmea_sentence.h"
#include "ldpcom/ovnldpnmea.h"
#include "nmea/ovnnmeabuilder.h"

namespace {

// The base's side, as its EndFixEpoch is described: publishes when GGA with
// RMC or VTG, or RMC with GSA, were seen; always clears the seen flags.
class FakeBase : public ovnCLdpNmeaDecoder {
 public:
  // Points the decoder's working records at this object's public members, so a test reads directly
  // what the decoder wrote. The pointers refer to this very object: a copy would still write into
  // the original.
  FakeBase() {
    m_Work.pEpochTime = &epoch;
    m_Work.pPosition = &position;
    m_Work.pPVT = &pvt;
    m_Work.pDetailedPVT = &detailed;
    m_Work.pRmcSeen = &rmc;
    m_Work.pGgaSeen = &gga;
    m_Work.pGsaSeen = &gsa;
    m_Work.pGsvDone = &gsv;
    m_Work.pVtgSeen = &vtg;
  }
  // Takes one sentence the way a test needs it: load the buffer, check the sum, decode. False can
  // come from either step, so a test that expects a decoding failure must pass a sentence with a
  // correct checksum.
  bool Feed(const std::string& sentence) {
    // strncpy fills the rest with zeros, so nothing of a longer earlier sentence remains. A text
    // that is too long is cut, and the last byte of the buffer is not touched.
    std::strncpy(m_szSentence, sentence.c_str(), sizeof m_szSentence - 1);
    if (!CheckNmeaChecksum()) return false;
    return DecodeNmeaSentence();
  }

  double epoch = -1.0;
  ovnPositionData_t position;
  ovnPVTData_t pvt;
  ovnDetailedPVTData_t detailed;
  uint8_t rmc = 0, gga = 0, gsa = 0, gsv = 0, vtg = 0;
  bool enabled = true, acceptNoFix = false, subscribed = true;
  // Counts each request to end an epoch, while published grows just for those that had enough
  // sentences. A lone GGA that is ended raises ends to 1 and leaves published empty.
  int ends = 0;
  std::vector<ovnPositionData_t> published;
  std::vector<ovnPVTData_t> publishedPvt;
  std::vector<std::pair<double, int32_t>> times;
  ovnSatelliteList_t sats;
  int satStores = 0, satPublications = 0;
  uint8_t publishedUsed = 14;

 protected:
  bool NmeaEnabled() override { return enabled; }
  bool AcceptNoFixPosition() override { return acceptNoFix; }
  // Differs from the zeros of a fresh record, so the no-fix test can tell that the initial
  // position was really fetched.
  void GetInitialPosition(double& lon, double& lat, double& alt) override {
    lon = 11.0;
    lat = 48.0;
    alt = 500.0;
  }
  void OnEpochComplete() override {
    ++ends;
    // GGA with VTG publishes, and so does RMC with GSA; GGA with GSA alone does not, nor does RMC
    // alone.
    if ((gga && (rmc || vtg)) || (rmc && gsa && !gga)) {
      // Stored as copies, because the decoder goes on writing into the same working records in the
      // next epoch.
      published.push_back(position);
      publishedPvt.push_back(pvt);
    }
    // Cleared whether or not anything was published; otherwise a GGA from an incomplete epoch
    // would pair with an RMC of the next one. The position and speed records keep their values.
    rmc = gga = gsa = gsv = vtg = 0;
  }
  void OnGpsTime(double t, int32_t date) override { times.emplace_back(t, date); }
  void PublishSatellitesOncePerFix() override { ++satPublications; }
  bool SatellitesSubscribed() override { return subscribed; }
  // The decoder works on a copy, and its changes count once StoreSatelliteList hands them back.
  // sats lives on between sentences, which lets the used list of a GSA meet the satellites of a
  // later GSV.
  void LoadSatelliteList(ovnSatelliteList_t& list) override { list = sats; }
  void StoreSatelliteList(const ovnSatelliteList_t& list) override {
    sats = list;
    ++satStores;
  }
  uint8_t PublishedSatellitesUsed() override { return publishedUsed; }
};

// The common example fix: 48 degrees 7.038 minutes north, 11 degrees 31 minutes east. The text
// ends with the checksum digits and has no CR LF, so tests append line ends where they want them.
const std::string kGga =
    NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

// The sum is an XOR, so the top bits of two bytes above 0x7F cancel: 0xC3 ^ 0xA9 = 0x6A, which two
// digits of 7-bit value can express. A single such byte, or three, leaves the top bit set, and the
// sentence is refused. The rows with a changed character keep the checksum of the unchanged text.
TEST(NmeaChecksum, AcceptsOnlyUpperCaseHexOfTheXorAfterTheDollar) {
  struct Row {
    const char* legend;
    std::string sentence;
    bool valid;
  } rows[] = {
      {"GGA example", kGga, true},
      {"CR LF and blanks behind", kGga + "\r\n \t", true},
      {"lower-case hex", NmeaSentence("GPGSV,1,1,01,05,10,200,3a", true), false},
      {"one character changed", "$GPGGA,123519,4807.039" + kGga.substr(22), false},
      {"no star", "$GPGGA,1,2,3", false},
      {"too short", "*", false},
      {"two bytes above 0x7F", NmeaSentence("GPTXT,\xC3\xA9"), true},
      {"one byte above 0x7F", NmeaSentence("GPTXT,\xE9"), false},
      // Long enough that the bytes are summed a word at a time.
      {"two bytes above 0x7F in a long text",
       NmeaSentence("GPTXT,01,01,02,caf\xC3\xA9 ouvert depuis 7h, 2 rue du Port"), true},
      {"three bytes above 0x7F in a long text",
       NmeaSentence("GPTXT,01,01,02,caf\xC3\xA9 ouvert l\xE9t, comme hiver, 2 rue"), false},
      {"changed in the last word",
       "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,1" +
           kGga.substr(kGga.size() - 3),
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    FakeBase b;
    std::strncpy(b.m_szSentence, r.sentence.c_str(), sizeof b.m_szSentence - 1);
    EXPECT_EQ(r.valid, b.CheckNmeaChecksum());
  }
}

// The checksum read against a byte-by-byte reading of the same rules, for
// texts ending at every place in the buffer: with and without blanks, CR
// and LF behind, a byte above 0x7F, a wrong digit, no "$", a full buffer.
TEST(NmeaChecksum, EveryLengthAgreesWithTheBytewiseSum) {
  // The reference reading, kept plain so that it can be checked by eye. For "$A*41" n is 5, the
  // star stands at index 2, the loop sums just the "A", and 0x41 matches the digits "4" and "1".
  const auto bytewise = [](const char* s, size_t size) {
    // The length ends at the first zero or at the end of the buffer, whichever comes first. No
    // zero is therefore among the bytes the blank-stripping loop hands to strchr, which would
    // match one as the terminator of its set.
    size_t n = 0;
    while (n < size && s[n]) ++n;
    while (n > 2 && std::strchr("\r\n \t", s[n - 1]) != nullptr) --n;
    if (n < 3 || s[n - 3] != '*') return false;
    unsigned x = 0;
    // Written as i + 3 < n because n is unsigned. It starts behind the "$" and stops before the
    // star.
    for (size_t i = 1; i + 3 < n; ++i) x ^= static_cast<unsigned char>(s[i]);
    if (x & 0x80u) return false;
    static const char kHex[] = "0123456789ABCDEF";
    return s[n - 2] == kHex[x >> 4] && s[n - 1] == kHex[x & 15];
  };
  FakeBase b;
  const size_t size = sizeof b.m_szSentence;
  int valid = 0;
  // The sentence is the text plus four characters, "$" and "*hh", so the last length fills the
  // buffer to its final byte.
  for (size_t length = 0; length + 4 <= size; ++length) {
    std::string body;
    // The letters depend on both position and length, so neighbouring lengths differ in their text
    // and not just by one added character.
    for (size_t i = 0; i < length; ++i) body += static_cast<char>('A' + (i * 7 + length) % 26);
    for (int variant = 0; variant < 6; ++variant) {
      std::string text = body;
      // Sets the top bit of the sum, so this variant must be refused. An empty text has no byte to
      // replace and stays a plain valid sentence.
      if (variant == 1 && length > 0) text[length / 2] = static_cast<char>(0xE9);
      std::string sentence = NmeaSentence(text);
      if (variant == 2) sentence += " \r\n";
      // Swaps the last digit for one that is sure to differ: "0" becomes "1", anything else
      // becomes "0".
      if (variant == 3) sentence.back() = sentence.back() == '0' ? '1' : '0';
      if (variant == 4) sentence += "\t\t";
      if (variant == 5) sentence.erase(0, 1);  // no "$": the first byte is not summed
      // Near the full buffer the variants with blanks behind no longer fit, though the plain one
      // still does.
      if (sentence.size() > size) continue;
      SCOPED_TRACE(testing::Message() << length << " bytes, variant " << variant);
      // What a longer sentence left lies behind the terminator; a full
      // buffer has none.
      std::memset(b.m_szSentence, 'Z', size);
      // memcpy and not strncpy, whose zero padding would wipe out the leftover bytes this test
      // wants behind the terminator.
      std::memcpy(b.m_szSentence, sentence.data(), sentence.size());
      if (sentence.size() < size) b.m_szSentence[sentence.size()] = 0;
      const bool expected = bytewise(b.m_szSentence, size);
      EXPECT_EQ(expected, b.CheckNmeaChecksum());
      valid += expected;
    }
  }
  // Without this, two readers that refused everything would agree and pass. The plain variant and
  // the two with blanks behind supply the valid cases.
  EXPECT_GT(valid, 250);  // the table reaches the valid sums
}

// Both the comma and the star separate fields. The "$" stays in the first field, an empty field
// counts as a field, and after the last one m_szField is left empty.
TEST(NmeaFields, EmptyFieldsAndTheChecksumComeOutAsFields) {
  FakeBase b;
  std::strcpy(b.m_szSentence, "$GPX,,a*1F");
  // Set by hand, because NextNmeaField is called here without the sentence decoder before it.
  b.m_pszCursor = b.m_szSentence;
  std::vector<std::string> fields;
  while (b.NextNmeaField()) fields.push_back(b.m_szField);
  EXPECT_EQ((std::vector<std::string>{"$GPX", "", "a", "1F"}), fields);
  EXPECT_STREQ("", b.m_szField);
}

// Field texts: plain numbers, the edges of both readers, and texts the
// plain readers hand to the C library.
const char* const kFieldTexts[] = {"",
                                   "0",
                                   "-0",
                                   "0.0",
                                   "-0.000",
                                   "4807.038",
                                   "01131.000",
                                   "0.1",
                                   ".5",
                                   "5.",
                                   "-.5",
                                   "-",
                                   ".",
                                   "545.4",
                                   "123456789012345",
                                   "1234567890123456",
                                   "0.30000000000000004",
                                   "99999.999999999",
                                   "1e3",
                                   "+12.5",
                                   " 12",
                                   "12a",
                                   "0x1A",
                                   "inf",
                                   "nan",
                                   "1.2.3",
                                   "--1",
                                   "9007199254740993",
                                   "235959.99",
                                   "999",
                                   "-999",
                                   "2147483648",
                                   "-2147483649",
                                   "99999999999999999999",
                                   "007",
                                   "-0007.5",
                                   "12",
                                   "-12",
                                   "+12",
                                   " 7"};

// Numbers are read without the C library where the text is plain; every
// text must still read exactly as atof and strtoll read it (bit for bit,
// the sign of zero included), the plain ones and those handed back alike.
TEST(NmeaFields, NumbersReadExactlyAsTheCLibraryReadsThem) {
  // The two readers differ on the same text: "1e3" is 1000 as a number and 1 as an integer, "0x1A"
  // is 26 and 0, and "12a" is 12 for both.
  for (const char* t : kFieldTexts) {
    SCOPED_TRACE(t);
    const double want = std::atof(t);
    // Values outside the range, infinities and NaN read as 0. So "9007199254740993" gives 0 here,
    // being above 1e9.
    const double wantRanged = std::isfinite(want) && want >= -1e9 && want <= 1e9 ? want : 0.0;
    const double got = ovnCLdpNmeaDecoder::FieldNumber(t, -1e9, 1e9);
    // Compares the bytes, since == would take -0.0 for 0.0 and hide a lost sign.
    EXPECT_EQ(0, std::memcmp(&wantRanged, &got, sizeof got)) << got << " against " << want;
    // Read as 64 bits so that the range test sees the overflow: "2147483648" is one above the
    // limit and gives 0. Twenty nines saturate strtoll and fall out of range as well.
    const long long whole = std::strtoll(t, nullptr, 10);
    const int32_t wantInt =
        whole >= -100000 && whole <= 2147483647 ? static_cast<int32_t>(whole) : 0;
    EXPECT_EQ(wantInt, ovnCLdpNmeaDecoder::FieldInteger(t, -100000, 2147483647));
  }
}

// The decoders read a field where it stands in the sentence; each text
// must come out as the readers above give it on its own, the plain ones and
// those handed to the library alike.
TEST(NmeaFields, FieldsOfASentenceReadAsTheReadersGiveThem) {
  for (const char* t : kFieldTexts) {
    SCOPED_TRACE(t);
    const std::string v = t;
    FakeBase b;
    // The text as the altitude and as the satellites used.
    ASSERT_TRUE(
        b.Feed(NmeaSentence("GPGGA,1,4807.0,N,01131.0,E,1," + v + ",0.9," + v + ",M,,M,,")));
    const double altitude = ovnCLdpNmeaDecoder::FieldNumber(t, -100000.0, 1000000.0);
    EXPECT_EQ(0, std::memcmp(&altitude, &b.position.m_dAltitude, sizeof altitude))
        << b.position.m_dAltitude << " against " << altitude;
    // A count that does not fit the byte becomes 0 and is not cut down: "999" gives 0, "12" gives
    // 12.
    EXPECT_EQ(ovnCLdpNmeaDecoder::FieldInteger(t, 0, 255), b.detailed.m_nSatsUsed);
    // As a satellite's azimuth, and as the last field before the checksum.
    ASSERT_TRUE(b.Feed(NmeaSentence("GPGSV,1,1,01,07,10," + v + ",40")));
    // The signal of 40 keeps the satellite in the list, so entry 0 exists for each text. An
    // azimuth that is out of range is entered as 0 and does not drop the satellite.
    EXPECT_EQ(ovnCLdpNmeaDecoder::FieldInteger(t, -999, 999), b.sats.m_Sats[0].m_nAzimuth);
    // The GGA fed above matters here: a VTG that comes ahead of the GGA is ignored.
    b.Feed(NmeaSentence("GPVTG,1.0,T,,M,2.0,N," + v + ",K"));
    // The field is in km/h and the record in m/s, so "12" becomes 3.333. The upper limit is 20000
    // knots expressed in km/h.
    EXPECT_FLOAT_EQ(
        static_cast<float>(ovnCLdpNmeaDecoder::FieldNumber(t, 0.0, 20000.0 * 1.852) / 3.6),
        b.pvt.m_fSpeed);
  }
}

TEST(NmeaGga, ExampleFillsPositionAndDetailedRecord) {
  FakeBase b;
  ASSERT_TRUE(b.Feed(kGga));
  // Degrees and minutes share one number: 4807.038 is 48 + 7.038 / 60 = 48.1173.
  EXPECT_NEAR(48.1173, b.position.m_dLatitude, 1e-9);
  EXPECT_NEAR(11.516667, b.position.m_dLongitude, 1e-6);
  EXPECT_DOUBLE_EQ(545.4, b.position.m_dAltitude);
  EXPECT_EQ(OVN_FIX_STATE_VALID, b.position.m_nFixState);
  EXPECT_EQ(OVN_FIX_MODE_GPS, b.pvt.m_nFixMode);
  EXPECT_EQ(OVN_FIX_MODE_GPS, b.detailed.m_nFixQuality);
  // Five times the HDOP: 5 * 0.9 = 4.5. The GSA test expects the same factor, 6.5 from 1.3.
  EXPECT_FLOAT_EQ(4.5f, b.detailed.m_fEPE);
  EXPECT_FLOAT_EQ(0.9f, b.detailed.m_fDop[OVN_DOP_HDOP]);
  EXPECT_EQ(8, b.detailed.m_nSatsUsed);
  EXPECT_EQ(101, b.detailed.m_nQuality);
  EXPECT_EQ(1, b.gga);
  // The epoch is the hhmmss digits read as one number, not seconds of the day: 12:35:19 is 123519.
  EXPECT_DOUBLE_EQ(123519.0, b.epoch);
}

// Found while building the decoder: HDOP 0 or an empty HDOP field made the
// quality an infinite float converted to a byte (undefined). Now clamped.
TEST(NmeaGga, QualityByteIsClampedForAnyHdop) {
  // A missing HDOP and one that is out of range both read as 0, so they share the result of the
  // "HDOP 0" row. Larger values of HDOP lower the quality, as 100 and 999 show.
  struct Row {
    const char* legend;
    const char* quality;
    const char* hdop;
    uint8_t expected;
  } rows[] = {
      {"HDOP 0", "1", "0.0", 255},
      {"HDOP empty", "1", "", 255},
      {"HDOP 100", "1", "100", 40},
      {"HDOP 999", "1", "999", 10},
      {"HDOP out of range: absent", "1", "1000000", 255},
      {"differential, good HDOP", "2", "0.5", 101},
      {"differential, poor HDOP", "2", "10", 70},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    FakeBase b;
    ASSERT_TRUE(b.Feed(NmeaSentence(std::string("GPGGA,1,4807.0,N,01131.0,E,") + r.quality +
                                    ",05," + r.hdop + ",10.0,M,,M,,")));
    EXPECT_EQ(r.expected, b.detailed.m_nQuality);
  }
}

TEST(NmeaGga, NoFixIsCommittedOnlyWhenAccepted) {
  // Fix quality 0 with the coordinates empty.
  const std::string noFix = NmeaSentence("GPGGA,1,,,,,0,00,99.9,,M,,M,,");
  {
    SCOPED_TRACE("before any fix");
    FakeBase b;
    ASSERT_TRUE(b.Feed(noFix));
    EXPECT_EQ(255, b.detailed.m_nQuality);  // the default: nothing committed
    EXPECT_EQ(0.0, b.position.m_dLatitude);
    b.acceptNoFix = true;
    // The same sentence now fills the position from GetInitialPosition. The state is NONE, since
    // this decoder has not had a fix.
    ASSERT_TRUE(b.Feed(noFix));
    EXPECT_EQ(255, b.detailed.m_nQuality);
    EXPECT_EQ(OVN_FIX_STATE_NONE, b.position.m_nFixState);
    EXPECT_EQ(48.0, b.position.m_dLatitude);  // the initial position
    EXPECT_EQ(500.0, b.position.m_dAltitude);
  }
  {
    SCOPED_TRACE("after a fix");
    FakeBase b;
    ASSERT_TRUE(b.Feed(kGga));
    // With an earlier fix the state turns to LOST even though no-fix positions are not accepted,
    // and the last known coordinates stay.
    ASSERT_TRUE(b.Feed(noFix));
    EXPECT_EQ(OVN_FIX_STATE_LOST, b.position.m_nFixState);  // the state, not the position
    EXPECT_NEAR(48.1173, b.position.m_dLatitude, 1e-9);
    b.acceptNoFix = true;
    // Accepting no-fix positions does not turn LOST back into NONE: the earlier fix is remembered.
    ASSERT_TRUE(b.Feed(noFix));
    EXPECT_EQ(OVN_FIX_STATE_LOST, b.position.m_nFixState);
  }
}

// An epoch ends in one of three ways: GGA and RMC of one time are both there, a sentence with
// another time arrives, or the sentence learned to be the receiver's last comes in. The rows check
// that one cycle does not end twice, as when gga2 follows a pair that was already closed.
TEST(NmeaEpochs, SentencesOfOneCycleEndTheEpochOnce) {
  const std::string gga1 = NmeaSentence("GPGGA,100000.00,4807.0,N,01131.0,E,1,05,1.0,10.0,M,,M,,");
  const std::string gga2 = NmeaSentence("GPGGA,100001.00,4807.1,N,01131.0,E,1,05,1.0,10.0,M,,M,,");
  const std::string gga3 = NmeaSentence("GPGGA,100002.00,4807.2,N,01131.0,E,1,05,1.0,10.0,M,,M,,");
  const std::string gga4 = NmeaSentence("GPGGA,100003.00,4807.3,N,01131.0,E,1,05,1.0,10.0,M,,M,,");
  const std::string rmc1 = NmeaSentence("GPRMC,100000.00,A,4807.0,N,01131.0,E,10.0,90.0,170909,,");
  // Carries the time of gga3, for the row in which a sentence of the same time arrives after the
  // epoch was ended at the VTG.
  const std::string rmc3 = NmeaSentence("GPRMC,100002.00,A,4807.2,N,01131.0,E,10.0,90.0,170909,,");
  // VTG and GSA hold no time, so they cannot show by themselves that a new cycle has begun; they
  // join the epoch that is open.
  const std::string vtg = NmeaSentence("GPVTG,45.0,T,,M,5.4,N,36.0,K");
  const std::string gsa = NmeaSentence("GPGSA,A,3,01,02,03,04,05,,,,,,,,2.0,1.0,1.7");
  struct Row {
    // ends and publications differ where the closed epoch was too thin. In the last row the late
    // rmc3 opens an epoch of its own, gga4 ends it as the fourth, and RMC alone is not published,
    // which leaves three.
    const char* legend;
    std::vector<std::string> feed;
    int ends, publications;
  } rows[] = {
      {"GGA and RMC of one time: at once", {gga1, rmc1}, 1, 1},
      {"GGA then VTG: open until the time changes", {gga1, vtg}, 0, 0},
      {"GGA then RMC", {gga1, rmc1, gga2}, 1, 1},
      {"RMC then GGA", {rmc1, gga1, gga2}, 1, 1},
      {"two GGA 1 s apart: the second ends the first", {gga1, gga2}, 1, 0},
      {"cycles of a 10 Hz receiver",
       {gga1, rmc1, NmeaSentence("GPGGA,100000.10,4807.0,N,01131.0,E,1,05,1.0,10.0,M,,M,,")},
       1,
       1},
      {"VTG before GGA is ignored", {vtg, gga1}, 0, 0},
      {"GGA then VTG", {gga1, vtg, gga2}, 1, 1},
      {"RMC, GSA, VTG without GGA", {rmc1, gsa, vtg, gga2}, 1, 1},
      {"GSA alone ends nothing", {gsa, gsa}, 0, 0},
      // Two cycles ended with VTG: the third ends at its VTG.
      {"the receiver's last sentence", {gga1, vtg, gga2, vtg, gga3, vtg}, 3, 3},
      {"the same time again forgets it", {gga1, vtg, gga2, vtg, gga3, vtg, rmc3, gga4}, 4, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    FakeBase b;
    for (const std::string& s : r.feed) EXPECT_TRUE(b.Feed(s)) << s;
    EXPECT_EQ(r.ends, b.ends);
    EXPECT_EQ(r.publications, static_cast<int>(b.published.size()));
  }
  FakeBase b;
  ASSERT_TRUE(b.Feed(gga1));
  ASSERT_TRUE(b.Feed(vtg));
  // The new time closes the first epoch before gga2 is entered, so the published record still has
  // the VTG's values while epoch has moved on to 100001.
  ASSERT_TRUE(b.Feed(gga2));
  ASSERT_EQ(1u, b.publishedPvt.size());
  // Taken from the km/h field: 36 / 3.6 = 10. The knots field, 5.4, would have given about 2.8.
  EXPECT_FLOAT_EQ(10.0f, b.publishedPvt[0].m_fSpeed);  // 36 km/h
  EXPECT_FLOAT_EQ(45.0f, b.publishedPvt[0].m_fCourse);
  EXPECT_EQ(100001.0, b.epoch);
}

TEST(NmeaRmc, SpeedCourseAndTimeAndTheVoidStatus) {
  FakeBase b;
  ASSERT_TRUE(
      b.Feed(NmeaSentence("GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E")));
  // RMC gives the speed in knots: 0.5 * 1852 / 3600 is about 0.257 m/s.
  EXPECT_NEAR(0.5 * 1852.0 / 3600.0, b.pvt.m_fSpeed, 1e-6);
  EXPECT_FLOAT_EQ(54.7f, b.pvt.m_fCourse);
  // West is negative: 123 degrees 11.12 minutes W becomes -(123 + 11.12 / 60).
  EXPECT_NEAR(-123.18533, b.position.m_dLongitude, 1e-5);
  ASSERT_EQ(1u, b.times.size());
  // The date is passed on as its six digits read as one integer, day first.
  EXPECT_EQ(191194, b.times[0].second);
  FakeBase v;
  ASSERT_TRUE(v.Feed(NmeaSentence("GPRMC,225447,V,4916.45,N,12311.12,W,000.5,054.7,191194,,")));
  // Status V keeps position and course out of the records, although the sentence carries both.
  EXPECT_EQ(0.0, v.position.m_dLatitude);
  EXPECT_EQ(0.0f, v.pvt.m_fCourse);
  EXPECT_EQ(1, v.rmc);            // still seen
  EXPECT_EQ(1u, v.times.size());  // the date still goes to the base
}

TEST(NmeaGsa, UsedListAndDops) {
  FakeBase b;
  ASSERT_TRUE(b.Feed(NmeaSentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1")));
  EXPECT_EQ(5, b.sats.m_nCount);
  // The used list keeps the sentence's slots, gaps included: 4, 5, empty, 9, 12. A packed list
  // would have 12 at index 3. m_nCount counts the filled slots, here five.
  EXPECT_EQ(9, b.sats.m_UsedPRN[3]);
  EXPECT_STREQ("3D", b.detailed.m_szStatus);
  EXPECT_FLOAT_EQ(2.5f, b.detailed.m_fDop[OVN_DOP_PDOP]);
  EXPECT_FLOAT_EQ(2.1f, b.detailed.m_fDop[OVN_DOP_VDOP]);
  EXPECT_FLOAT_EQ(6.5f, b.detailed.m_fEPE);
  EXPECT_EQ(5, b.detailed.m_nSatsUsed);

  FakeBase noFix;
  // Mode 1 means no fix, so the two satellites named are not counted as used.
  ASSERT_TRUE(noFix.Feed(NmeaSentence("GPGSA,A,1,04,05,,,,,,,,,,,,,")));
  EXPECT_EQ(0, noFix.sats.m_nCount);
  EXPECT_STREQ("NA", noFix.detailed.m_szStatus);

  FakeBase shortList;
  // The sentence stops within its twelve satellite slots and fails before anything is stored.
  EXPECT_FALSE(shortList.Feed(NmeaSentence("GPGSA,A,3,04,05,06")));
  EXPECT_EQ(0, shortList.satStores);
  FakeBase noDops;
  EXPECT_FALSE(noDops.Feed(NmeaSentence("GPGSA,A,3,04,05,,,,,,,,,,")));
  EXPECT_EQ(1, noDops.satStores);  // the list was stored before the DOPs
  EXPECT_EQ(2, noDops.sats.m_nCount);
  // A sentence that failed does not set its seen flag, so it cannot help to complete an epoch.
  EXPECT_EQ(0, noDops.gsa);
}

TEST(NmeaGsv, SeriesFillsSatellitesInViewAndSkipsSilentOnes) {
  FakeBase b;
  ASSERT_TRUE(b.Feed(NmeaSentence("GPGSA,A,3,07,02,,,,,,,,,,,2.5,1.3,2.1")));
  // Matches the two satellites the GSA above lists as used.
  b.publishedUsed = 2;
  ASSERT_TRUE(
      b.Feed(NmeaSentence("GPGSV,2,1,06,07,79,048,42,02,51,062,43,26,36,256,00,09,20,100,35")));
  ASSERT_TRUE(b.Feed(NmeaSentence("GPGSV,2,2,06,15,10,300,,31,05,200,60")));
  // Counts the satellites kept and not the six the sentences announce.
  EXPECT_EQ(3, b.sats.m_nInView);  // SNR 0, empty and 60 are left out
  EXPECT_EQ(7, b.sats.m_InViewPRN[0]);
  // In-view entries are packed, unlike the used list: PRN 26 was dropped, so PRN 9, fourth in the
  // message, takes the third place.
  EXPECT_EQ(9, b.sats.m_InViewPRN[2]);
  EXPECT_EQ(0, b.sats.m_InViewPRN[3]);
  EXPECT_EQ(79, b.sats.m_Sats[0].m_nElevation);
  EXPECT_EQ(48, b.sats.m_Sats[0].m_nAzimuth);
  EXPECT_EQ(42, b.sats.m_Sats[0].m_nSignal);
  EXPECT_EQ(1, b.sats.m_Sats[1].m_nFlags);  // PRN 2 is used
  EXPECT_EQ(0, b.sats.m_Sats[2].m_nFlags);
  // The GSV series leaves the used count from the GSA as it was.
  EXPECT_EQ(2, b.sats.m_nCount);
  EXPECT_EQ(1, b.gsv);
  // Two messages make one publication, at the end of the series.
  EXPECT_EQ(1, b.satPublications);
}

TEST(NmeaGsv, OutOfSequenceMessageResetsTheSeries) {
  FakeBase b;
  ASSERT_TRUE(
      b.Feed(NmeaSentence("GPGSV,3,1,09,01,10,100,30,02,10,100,30,03,10,100,30,04,10,100,30")));
  // Message 3 follows message 1. The sentence itself is well formed, so decoding returns true, but
  // its satellite is not added and the series starts over. The four from message 1 stay in the
  // list.
  ASSERT_TRUE(b.Feed(NmeaSentence("GPGSV,3,3,09,09,10,100,30")));
  EXPECT_EQ(4, b.sats.m_nInView);
  EXPECT_EQ(0, b.m_iGsvLastMsg);
  EXPECT_EQ(0, b.gsv);
  // Message 2 now is out of sequence too: the series needs a new message 1.
  ASSERT_TRUE(b.Feed(NmeaSentence("GPGSV,3,2,09,05,10,100,30")));
  EXPECT_EQ(4, b.sats.m_nInView);
  struct Row {
    const char* legend;
    std::string sentence;
  } bad[] = {
      {"zero messages", NmeaSentence("GPGSV,0,1,09,01,10,100,30")},
      {"21 messages", NmeaSentence("GPGSV,21,1,09,01,10,100,30")},
      {"number above total", NmeaSentence("GPGSV,2,3,09,01,10,100,30")},
  };
  // Impossible numbering is an error and returns false, unlike a message that merely comes out of
  // turn.
  for (const Row& r : bad) {
    SCOPED_TRACE(r.legend);
    EXPECT_FALSE(b.Feed(r.sentence));
  }
}

// The series' limits, each at the limit and one past it: 20 messages, a
// signal of 59 (60 is out of range), and 14 satellites, past which a
// stronger one takes the weakest's place and a weaker one is left out.
TEST(NmeaGsv, LimitsOfTheSeriesAndTheList) {
  {
    FakeBase b;
    EXPECT_TRUE(b.Feed(NmeaSentence("GPGSV,20,1,80,01,10,100,30")));
    EXPECT_EQ(1, b.m_iGsvLastMsg);
    EXPECT_FALSE(b.Feed(NmeaSentence("GPGSV,21,1,84,01,10,100,30")));
  }
  {
    FakeBase b;
    // A signal of 59 is kept, 60 drops PRN 8, and 1 is still enough to be listed.
    ASSERT_TRUE(b.Feed(NmeaSentence("GPGSV,1,1,03,07,10,100,59,08,10,100,60,09,10,100,01")));
    ASSERT_EQ(2, b.sats.m_nInView);
    EXPECT_EQ(7, b.sats.m_InViewPRN[0]);
    EXPECT_EQ(59, b.sats.m_Sats[0].m_nSignal);
    EXPECT_EQ(9, b.sats.m_InViewPRN[1]);
    EXPECT_EQ(1, b.sats.m_Sats[1].m_nSignal);
  }
  FakeBase b;
  b.publishedUsed = 0;
  // PRN n has the signal 20 + n, so PRN 3 is the weakest of the first 14.
  auto message = [](int number, std::initializer_list<int> prns) {
    std::string body = "GPGSV,5," + std::to_string(number) + ",16";
    for (int prn : prns) {
      char sat[24];
      // Elevation, azimuth and signal all follow from the PRN, so an entry whose fields were mixed
      // up while one satellite replaced another shows in the loop below.
      std::snprintf(sat, sizeof sat, ",%02d,%02d,%03d,%02d", prn, prn, 10 * prn, 20 + prn);
      body += sat;
    }
    return NmeaSentence(body);
  };
  ASSERT_TRUE(b.Feed(message(1, {3, 4, 5, 6})));
  ASSERT_TRUE(b.Feed(message(2, {7, 8, 9, 10})));
  ASSERT_TRUE(b.Feed(message(3, {11, 12, 13, 14})));
  // PRN 15 and 16 fill the list to 14. PRN 2 has a signal of 22, below the weakest entry, PRN 3
  // with 23.
  ASSERT_TRUE(b.Feed(message(4, {15, 16, 2})));  // 16 stronger, 2 weaker than all 14
  // PRN 17 with 37 replaces PRN 3. The weakest is then PRN 4 with 24, so PRN 1 with 21 is left
  // out.
  ASSERT_TRUE(b.Feed(message(5, {17, 1})));      // 17 takes PRN 3's place, 1 is weaker
  ASSERT_EQ(14, b.sats.m_nInView);
  std::vector<int> prns;
  for (int i = 0; i < OVN_MAX_SATELLITES; ++i) {
    const ovnSatellite_t& s = b.sats.m_Sats[i];
    SCOPED_TRACE(int(s.m_nPRN));
    EXPECT_EQ(s.m_nPRN, b.sats.m_InViewPRN[i]);
    EXPECT_EQ(s.m_nPRN, s.m_nElevation);
    EXPECT_EQ(10 * s.m_nPRN, s.m_nAzimuth);
    EXPECT_EQ(20 + s.m_nPRN, s.m_nSignal);
    prns.push_back(s.m_nPRN);
  }
  // Sorted first, because a replacement takes over the place of the entry it drives out and the
  // list is not in PRN order.
  std::sort(prns.begin(), prns.end());
  EXPECT_EQ((std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}), prns);
  EXPECT_EQ(1, b.gsv);
}

TEST(NmeaSwitch, DisabledDecoderIgnoresSentences) {
  FakeBase b;
  b.enabled = false;
  // A disabled decoder reports success and writes nothing, so true does not prove that a sentence
  // was used.
  EXPECT_TRUE(b.Feed(kGga));
  EXPECT_EQ(0, b.gga);
  EXPECT_EQ(0.0, b.position.m_dLatitude);
  b.enabled = true;
  EXPECT_TRUE(b.Feed(NmeaSentence("GPGLL,4916.45,N,12311.12,W,225444,A")));
  // The checksum is right, so false comes from the decoding: the fields end after the latitude.
  EXPECT_FALSE(b.Feed(NmeaSentence("GPGGA,1,4807.0,N")));  // missing fields
}

}  // namespace

namespace {

// The NMEA output component's sentences decode back to the fix they were
// built from.
TEST(NmeaRoundTrip, OutputSentencesDecodeToTheSameFix) {
  ovnSatelliteStatusData_t s;
  ovnDetailedPVTData_t& d = s.m_PVT;
  // Three bytes, to take the terminator along.
  std::memcpy(d.m_szStatus, "3D", 3);
  d.m_PVT.m_Position.m_dLatitude = -33.8568;
  d.m_PVT.m_Position.m_dLongitude = 151.2153;
  d.m_PVT.m_Position.m_dAltitude = 58.0;
  d.m_PVT.m_Position.m_nFixState = OVN_FIX_STATE_VALID;
  d.m_PVT.m_Time.m_nGPSWeek = 1523;
  // One whole day plus 07:05:09. The day falls away in the sentence, and the decoder's epoch must
  // read 70509.
  d.m_PVT.m_Time.m_nGPSSeconds = 86400 + 7 * 3600 + 5 * 60 + 9;
  d.m_fDop[OVN_DOP_PDOP] = 2.5f;
  d.m_fDop[OVN_DOP_HDOP] = 1.3f;
  d.m_fDop[OVN_DOP_VDOP] = 2.1f;
  d.m_nSatsUsed = 4;
  const uint8_t prns[] = {3, 7, 19, 28, 31};
  s.m_Sats.m_nInView = 5;
  for (int i = 0; i < 5; ++i) {
    s.m_Sats.m_Sats[i].m_nPRN = prns[i];
    s.m_Sats.m_Sats[i].m_nElevation = static_cast<int8_t>(12 * i + 5);
    s.m_Sats.m_Sats[i].m_nAzimuth = static_cast<int16_t>(60 * i + 7);
    // The builder's input holds the signal shifted left by six bits, so 20 is stored as 1280. It
    // must reach the text as a value from 1 to 59, or the decoder would drop the satellite and the
    // count of five would fail.
    s.m_Sats.m_Sats[i].m_nSignal = (20 + i) << 6;
  }

  ovnCNMEABuilder builder;
  ovnNMEASentence_t out;
  FakeBase base;
  // One built text may hold several sentences, as five satellites need two GSV messages of four at
  // most. They are fed one by one without their CR LF.
  auto feed = [&](const ovnNMEASentence_t& text) {
    std::string all(text.m_szText, text.m_nLength);
    for (size_t at = 0; at < all.size();) {
      const size_t end = all.find("\r\n", at);
      // Also guards the loop: with npos, end + 2 would wrap round to 1 and the scan would not
      // finish. A failed ASSERT leaves just this lambda, not the test.
      ASSERT_NE(end, std::string::npos);
      EXPECT_TRUE(base.Feed(all.substr(at, end - at))) << all.substr(at, end - at);
      at = end + 2;
    }
  };
  builder.BuildGGA(s, out);
  feed(out);
  builder.BuildGSA(s, out);
  feed(out);
  builder.BuildGSV(s, out);
  feed(out);

  // The text carries a limited number of decimals, so the values return rounded; 2e-6 degrees is
  // 0.00012 minutes. The sign must survive as the hemisphere letter, since the field itself is 33
  // degrees 51.408 minutes.
  EXPECT_NEAR(base.position.m_dLatitude, -33.8568, 2e-6);
  EXPECT_NEAR(base.position.m_dLongitude, 151.2153, 2e-6);
  EXPECT_NEAR(base.position.m_dAltitude, 58.0, 0.5);
  EXPECT_NEAR(base.epoch, 70509.0, 0.01);
  EXPECT_NEAR(base.detailed.m_fDop[OVN_DOP_PDOP], 2.5f, 0.05f);
  EXPECT_NEAR(base.detailed.m_fDop[OVN_DOP_HDOP], 1.3f, 0.05f);
  EXPECT_NEAR(base.detailed.m_fDop[OVN_DOP_VDOP], 2.1f, 0.05f);
  // Must hold before the loop, which reads five entries.
  ASSERT_EQ(base.sats.m_nInView, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(base.sats.m_Sats[i].m_nPRN, prns[i]);
    EXPECT_EQ(base.sats.m_Sats[i].m_nElevation, 12 * i + 5);
    EXPECT_EQ(base.sats.m_Sats[i].m_nAzimuth, 60 * i + 7);
  }
}

}  // namespace
