// bench-links: kxcldp_com appservices
// 20,000 one-second fix epochs of NMEA (GGA, GSA, three GSV, RMC, VTG;
// about 3.4 MB) through the provider's sentence collector, ring, pump and
// decoder (with the base's fix completion, no subscribers; the bytes come
// in reads of seven lines, as from the port), against a
// minimal splitter on the same bytes that only cuts at "$", CR and LF and
// checks each checksum. Each side runs five times; the counters give the
// medians and the ratio ours/splitter (goal: at most 5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ldpcom/ovnldpcom.h"
#include "benchstats.h"

namespace {

constexpr int kEpochs = 20000;

std::string Sentence(const char* body) {
  unsigned x = 0;
  for (const char* p = body; *p; ++p) x ^= static_cast<unsigned char>(*p);
  char sum[3];
  std::snprintf(sum, sizeof sum, "%02X", x & 0xFFu);
  return std::string("$") + body + "*" + sum + "\r\n";
}

std::string Stream() {
  std::string s;
  char body[128];
  for (int i = 0; i < kEpochs; ++i) {
    const int h = (i / 3600) % 24, m = (i / 60) % 60, sec = i % 60;
    const double lat = 4807.038 + i * 0.001, lon = 1131.000 + i * 0.0005;
    std::snprintf(body, sizeof body,
                  "GPGGA,%02d%02d%02d.00,%.3f,N,%09.3f,E,1,08,0.9,545.4,M,46.9,M,,", h, m, sec, lat,
                  lon);
    s += Sentence(body);
    s += Sentence("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
    s += Sentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
    s += Sentence("GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00");
    s += Sentence("GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00,,,,");
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,A,%.3f,N,%09.3f,E,022.4,084.4,230394,,",
                  h, m, sec, lat, lon);
    s += Sentence(body);
    s += Sentence("GPVTG,084.4,T,,M,022.4,N,041.5,K");
  }
  return s;
}

// The reference: cut and check, nothing else.
size_t Splitter(const std::string& bytes) {
  size_t valid = 0;
  char line[96];
  int n = -1;
  for (unsigned char c : bytes) {
    if (n < 0) {
      if (c == '$') n = 0;
      continue;
    }
    if (c == '\r' || c == '\n' || c == '$') {
      if (n >= 3 && line[n - 3] == '*') {
        unsigned x = 0;
        for (int i = 0; i < n - 3; ++i) x ^= static_cast<unsigned char>(line[i]);
        static const char hex[] = "0123456789ABCDEF";
        valid += line[n - 2] == hex[x >> 4] && line[n - 1] == hex[x & 15];
      }
      n = c == '$' ? 0 : -1;
      continue;
    }
    if (n < 94) line[n++] = static_cast<char>(c);
  }
  return valid;
}

void BM_NmeaDecodeAgainstSplitter(benchmark::State& state) {
  const std::string bytes = Stream();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // The port's reads: seven lines each, and the pump after each read, so
  // the ring of 15 never overflows.
  std::vector<size_t> reads;
  for (size_t i = 0, lines = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && ++lines % 7 == 0) reads.push_back(i + 1);
  double ours = 0, theirs = 0;
  size_t epochs = 0, valid = 0;
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int rep = 0; rep < 5; ++rep) {
      ovnCLdpCom ldp(nullptr, 2);
      auto t0 = std::chrono::steady_clock::now();
      size_t from = 0;
      for (size_t to : reads) {
        ldp.CollectBytes(data + from, to - from);
        ldp.PumpNmeaLines();
        from = to;
      }
      ldp.CollectBytes(data + from, bytes.size() - from);
      ldp.PumpNmeaLines();
      auto t1 = std::chrono::steady_clock::now();
      valid = Splitter(bytes);
      auto t2 = std::chrono::steady_clock::now();
      a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      b.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      epochs = kEpochs;
    }
    ours = Median(a);
    theirs = Median(b);
  }
  state.counters["ours_ms"] = ours;
  state.counters["splitter_ms"] = theirs;
  state.counters["ratio"] = ours / theirs;
  state.counters["limit"] = 5;
  state.counters["epochs"] = static_cast<double>(epochs);
  state.counters["sentences"] = static_cast<double>(valid);
}

}  // namespace

BENCHMARK(BM_NmeaDecodeAgainstSplitter)->Iterations(1)->Unit(benchmark::kMillisecond);
