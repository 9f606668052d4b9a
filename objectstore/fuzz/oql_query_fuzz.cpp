// libFuzzer target: a query-language text (bytes widened to UTF-16) parsed,
// then run with three parameters over a small store of waypoints made once
// through UDSOpen.
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <ce/utf.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ovnoql.h"
#include "ovnoqlquery.h"
#include "ovnudsapi.h"
#include "ovnudsopen.h"
#include "trek_fuzz_seeds.h"
#include "uds/test/layoutwriter.h"

namespace {

// Feeds arbitrary text to the query parser and runs whatever parses against a real store. The
// first input builds that store in a temporary folder from a generated layout and up to five
// records; later inputs share it, and the target adds no records after that. Text that fails to
// parse ends its run early, while the rest is bound to parameters, opened as a rowset and stepped
// through.
constexpr int32_t kWaypoint = 1001;

ovnCStdVariant Int(int32_t v) {
  ovnCStdVariant out;
  out.VariantSetInt32(v);
  return out;
}
ovnCStdVariant Real(double v) {
  ovnCStdVariant out;
  out.VariantSetDouble(v);
  return out;
}
ovnCStdVariant Text(const char16_t* t) {
  ovnCStdVariant out;
  out.VariantSetString(t, true);
  return out;
}

// The store lives for the process. What it keeps sits in the memory pool's
// own mappings, which the leak checker does not scan, so it is made with the
// checker off.
ovnCUDSStore* MakeStore() {
  __lsan::ScopedDisabler keep;
  // The process id keeps parallel fuzzing processes apart, and a folder left under the same id is
  // removed first.
  const auto dir = std::filesystem::temp_directory_path() / ("oqlfuzz_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  lw::Layout l;
  l.name = u"Fuzz";
  // Field ordinals must run 1, 2, 3 in record order and index keys must name them, or the layout
  // does not load. ByAlt is keyed on ordinal 3, Alt.
  l.tables = {{kWaypoint,
               u"Waypoint",
               {{u"Name", 1, 0, 31}, {u"Lat", 2, 0, 5}, {u"Alt", 3, 0, 3}},
               {{{3}, u"ByAlt", 0, 1}},
               0,
               0,
               u"",
               u""}};
  const std::vector<uint8_t> bytes = lw::Write(l);
  // The temporary stream closes at the end of this statement, so the layout is complete on disk
  // before UDSOpen reads it.
  std::ofstream(dir / "fuzz.lay", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Static, so the text behind the c_str() pointers lasts as long as the store.
  static std::u16string volume, layout;
  volume = ce::from_utf8((dir / "fuzz.vol").string());
  layout = ce::from_utf8((dir / "fuzz.lay").string());
  ovnCUDSInit p;
  p.m_strVolumeFile = volume.c_str();
  p.m_strLayoutFile = layout.c_str();
  ovnCUDSStore* store = nullptr;
  if (UDSOpen(&p, &store) != 0) return nullptr;
  ovnCUDSContext* ctx = store->GetContext();
  const char16_t* names[] = {u"Abbey", u"Cairn", u"Dune", u"", u"Tarn's"};
  for (int i = 0; i < 5; ++i) {
    ovnCUDSObject* made = nullptr;
    if (ctx->InternalCreateObject(kWaypoint, &made) != 0) continue;
    ovnCUDSRecordPtr r;
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    r->SetField(1, Text(names[i]));
    r->SetField(2, Real(45.5 + i));
    // Alt runs -3, 4, 11, 18, 25 and Lat 45.5 to 49.5. With A = 4, the seed's range from @A to 20
    // keeps three records.
    r->SetField(3, Int(i * 7 - 3));
    r->Write();
  }
  return store;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  // The seeds reach comparisons, parameters, arithmetic, negation and a zero divisor.
  for (const char* text :
       {"", "Alt >= 4", "Alt >= @A && Alt <= 20 || Name == @B", "Name == 'Cairn' && Lat > @C",
        "(Alt + 3) * 2 != Alt / 1", "!(Lat < 46.5) || Name != ''", "Alt % 0 == 1"})
    seeds.add(std::string(text));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once; if that fails, every input returns at the next line.
  static ovnCUDSStore* store = MakeStore();
  if (!store || size > 4096) return 0;
  // Each byte becomes one UTF-16 unit, so units stay below 256, and a zero byte ends the text when
  // it is passed as c_str().
  std::u16string text(data, data + size);
  ovnCUDSObjectPtr<ovnCOQLParser> parser(ovnCOQLParser::Create());
  ovnCUDSObjectPtr<ovnCOQLParseResult> parsed;
  if (!parser->Parse(text.c_str(), parsed.Receive())) return 0;
  ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
  q->SetQueryText(text.c_str());
  ovnCUDSObjectPtr<ovnCOQLParameterMap> params;
  if (q->GetParamMap(params.Receive())) {
    params->SetParamValue(u"A", Int(4));
    params->SetParamValue(u"B", Text(u"Dune"));
    params->SetParamValue(u"C", Real(46.0));
  }
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  if (store->GetContext()->OpenRowset(kWaypoint, q, rs.Receive()) != 0) return 0;
  // The store holds at most five records, so the limit of ten only matters if MoveNext keeps
  // returning 0.
  for (int32_t s = rs->MoveFirst(), n = 0; s == 0 && n < 10; s = rs->MoveNext(), ++n) {
    ovnCUDSRecordPtr r;
    rs->GetRecord(r.Receive());
  }
  return 0;
}
