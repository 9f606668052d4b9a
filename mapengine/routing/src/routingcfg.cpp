/*
 * Reads routing parameters from a configuration file and uses them to estimate the cost between
 * two positions. kxReadRoutingCfg loads the cosine table first, then the number of routing sets,
 * and fails if either is missing; the other settings fall back to defaults. The table belongs to
 * the parameter object and counts as usable only while tableValid is set, which the distance
 * estimate checks before it looks up a factor.
 */
#include "kx/routing/routingcfg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ce/wstr.h"
#include "cfgtext.h"
#include "kx/configfile.h"

namespace {

constexpr uint32_t kValueBytes = 1028;

const uint16_t kDefaultSpeeds[8] = {130, 115, 95, 80, 60, 40, 20, 10};

// A missing key and an empty value look the same to callers: both give false.
bool Read(ConfigFile* f, const char* section, const char* key, std::vector<char>& buf) {
  return f->GetString(section, key, "", buf.data(), static_cast<uint32_t>(buf.size())) > 0 &&
         buf[0] != 0;
}

}  // namespace

void kxRoutingParams_t::FreeTable() {
  // cosTableSize keeps its old value, so tableValid or the pointer must be tested before the table
  // is used.
  delete[] cosTable;
  cosTable = nullptr;
  tableValid = 0;
}

// Leaves the cosine table, its scale and routingSets alone, which lets kxReadRoutingCfg call it
// after loading them.
void kxSetRoutingDefaults(kxRoutingParams_t* p) {
  for (int i = 0; i < 10; ++i) p->speeds[i] = i < 8 ? kDefaultSpeeds[i] : 0;
  p->categoryCount = 8;
  p->useStateBoundary = 0;
  p->rdsAsGate = 1;
  p->promotedSpeedCats[0] = p->promotedSpeedCats[1] = -1;
  p->lengthEstimateKind = 0;
  p->notPenalisedSearchSets = 1;
  p->version = 1.0f;
}

bool kxReadCosLatTable(kxRoutingParams_t* p, ConfigFile* f) {
  std::vector<char> buf(kValueBytes);
  p->FreeTable();
  if (!Read(f, "COS_LAT_TABLE_INFO", "STEP", buf)) return false;
  p->latStep = static_cast<uint16_t>(std::atoi(buf.data()));
  bool haveMs = Read(f, "COST_MODIFICATION_RULES", "COST_IN_MILLISEC", buf) &&
                (buf[0] == 'y' || buf[0] == 'Y');
  if (haveMs) {
    p->costInMillisec = 1;
    if (!Read(f, "COS_LAT_TABLE_INFO", "MULTIPLIER", buf)) return false;
    p->latScale = static_cast<uint16_t>(std::atoi(buf.data()));
  } else {
    p->costInMillisec = 0;
    if (!Read(f, "COS_LAT_TABLE_INFO", "BITS_QTY", buf)) return false;
    uint8_t bits = static_cast<uint8_t>(std::atoi(buf.data()));
    // 10 bits give a scale of 1024. From 16 bits up the power no longer fits in 16 bits, so the
    // scale becomes 0.
    p->latScale = bits < 16 ? static_cast<uint16_t>(1u << bits) : 0;
  }
  if (!Read(f, "COS_LAT_TABLE_INFO", "ORIGIN_INDEX", buf)) return false;
  p->originIndex = static_cast<uint16_t>(std::atoi(buf.data()));
  if (!Read(f, "COS_LAT_TABLE_INFO", "TABLE_SIZE", buf)) return false;
  p->cosTableSize = static_cast<uint16_t>(std::atoi(buf.data()));
  p->cosTable = new (std::nothrow) uint16_t[p->cosTableSize ? p->cosTableSize : 1]();
  if (!p->cosTable) return false;
  // Set before the loop because the loop condition tests it; one missing entry clears it again and
  // rejects the whole table.
  p->tableValid = 1;
  char key[16];
  for (uint32_t i = 0; p->tableValid && i < p->cosTableSize; ++i) {
    std::snprintf(key, sizeof key, "%u", i);
    int32_t n = i == 0 ? f->GetString("COS_LAT_TABLE", key, "", buf.data(), kValueBytes)
                       : f->GetStringFromLastKey("COS_LAT_TABLE", key, "", buf.data(), kValueBytes);
    if (n <= 0) {
      p->tableValid = 0;
      break;
    }
    p->cosTable[i] = static_cast<uint16_t>(std::atoi(buf.data()));
  }
  return p->tableValid != 0;
}

bool kxReadRoutingCfg(kxRoutingParams_t* p, ConfigFile* f) {
  if (!p || !f || !kxReadCosLatTable(p, f)) return false;
  std::vector<char> buf(kValueBytes);
  if (!Read(f, "ROUTING", "ROUTING_SETS", buf)) return false;
  int32_t sets = std::atoi(buf.data());
  // A negative count would wrap to thousands of routing sets.
  if (sets < 0 || sets > 10) return false;
  p->routingSets = static_cast<uint16_t>(sets);
  kxSetRoutingDefaults(p);
  p->lengthEstimateKind = 0;

  if (Read(f, "COST_MODIFICATION_RULES", "STR_LEN_CALC_TYPE", buf)) {
    if (std::strcmp(buf.data(), "ADV_ABS_SUM") == 0)
      p->lengthEstimateKind = 2;
    else if (std::strcmp(buf.data(), "SQRT") == 0)
      p->lengthEstimateKind = 1;
  }
  if (Read(f, "ROUTING", "VERSION", buf)) p->version = static_cast<float>(ce_atof(buf.data()));
  // Only a value starting with a capital N turns this off; a missing key leaves it on.
  p->rdsAsGate = Read(f, "ROUTING", "TRACT_RDS_AS_GATE", buf) && buf[0] == 'N' ? 0 : 1;
  p->notPenalisedSearchSets = static_cast<int16_t>(f->GetInt("ROUTING", "NOT_PEN_SEARCH_SETS", 1));
  p->useStateBoundary = Read(f, "ROUTING", "USE_STATE_BND_ARC_FIELD", buf) && buf[0] == 'Y';
  if (Read(f, "ROUTING", "NON_ROUTABLE", buf)) {
    kxCTokenizer t(buf.data());
    for (int i = 0; i < 10; ++i) {
      char* tok = kxrt::NextToken(t);
      // A short list leaves the remaining entries as they were.
      if (!tok) break;
      p->nonRoutable[i] = static_cast<int16_t>(std::atoi(tok));
    }
  }
  bool result = true;
  if (Read(f, "SPEED", "CATEGORIES_QTY", buf)) {
    p->categoryCount = static_cast<uint16_t>(std::atoi(buf.data()));
    // The speeds array has ten entries, so a larger count must not reach the loop.
    if (p->categoryCount > 10) result = false;
    char key[16];
    for (uint32_t i = 0; result && i < p->categoryCount; ++i) {
      std::snprintf(key, sizeof key, "V_CAT_%u", i);
      // Each announced category needs its own key, V_CAT_0 upwards; a gap fails the read.
      if (!Read(f, "SPEED", key, buf)) {
        result = false;
        break;
      }
      p->speeds[i] = static_cast<uint16_t>(std::atoi(buf.data()));
    }
  }
  if (Read(f, "SPEED", "PROMOTE_SPEED_CAT", buf)) {
    kxCTokenizer t(buf.data());
    for (int i = 0; i < 2; ++i) {
      char* tok = kxrt::NextToken(t);
      if (!tok) break;
      p->promotedSpeedCats[i] = static_cast<int16_t>(std::atoi(tok));
    }
  }
  return result;
}

uint32_t kxRoutingDistanceEstimate(const kxRoutingParams_t& p, const kxPosition_t& a,
                                   const kxPosition_t& b) {
  if (!p.tableValid || !p.cosTable || p.cosTableSize == 0) return 0;
  int64_t ay = a.y >> 1, by = b.y >> 1, ax = a.x >> 1, bx = b.x >> 1;
  int64_t mean = (ay + by) / 2;
  // The index falls as the mean y rises: with origin 90 and step 100, a mean of 250 gives 88 and
  // -250 gives 92. A step of 0 uses the origin itself, and the result is clamped to the table.
  int64_t index = p.latStep ? int64_t{p.originIndex} - mean / p.latStep : p.originIndex;
  if (index < 0) index = 0;
  if (index >= p.cosTableSize) index = p.cosTableSize - 1;
  int64_t dx = bx > ax ? bx - ax : ax - bx;
  int64_t dy = by > ay ? by - ay : ay - by;
  // The table factor scales dx and latScale scales dy, in 64 bits so the products do not overflow.
  // With factor 512, scale 1024, dx 300 and dy 100 the sum is 256000 and e becomes 170666.
  int64_t e = (2 * (int64_t{p.cosTable[index]} * dx + int64_t{p.latScale} * dy)) / 3;
  if (p.costInMillisec) e = (2 * e) / 5;
  // Adds half again when one axis is under two fifths of the other. In the example above 500 is
  // less than 600, so without the millisecond step 170666 becomes 255999.
  if (p.lengthEstimateKind != 0 && (dx * 5 < dy * 2 || dy * 5 < dx * 2)) e = (e * 3) >> 1;
  // Larger results are capped at the 32-bit maximum instead of wrapping to a small cost.
  return e > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(e);
}
