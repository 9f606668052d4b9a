/*
 * Decides which depth lines and areas are shown and in which shading class, and unpacks the bytes
 * of light attributes and light sectors. One settings object behind one mutex serves the whole
 * process. The setters change the object they are given, and kxMarineSettingsReplace makes it the
 * shared one. The functions ending in "Now" apply the rules to the shared settings under the lock,
 * while the others work on the settings passed in.
 */
#include "kx/mapconfig/marine_display.h"

#include <cmath>
#include <mutex>

#include "ce/bytes.h"

namespace {

// Not recursive: code that holds it must use the functions that take settings, since calling
// kxMarineSettingsCopy there would block.
std::mutex g_settingsLock;
kxMarineDisplaySettings_t g_settings;

constexpr uint32_t kLightAttrBytes = 5;
constexpr uint32_t kSectorBytes = 5;
constexpr uint8_t kRepeatSector = 255;
constexpr int32_t kMaxSectors = 50;

}  // namespace

// Mode 0 shows all lines and mode 2 none. Other modes clear both flags, which leaves the choice to
// maxLineDepth under line rule 0.
void kxMarineSetContourMode(kxMarineDisplaySettings_t& s, int32_t mode) {
  s.allDepthLines = mode == 0 ? 1 : 0;
  s.noDepthLines = mode == 2 ? 1 : 0;
}

void kxMarineSetMaxLineDepth(kxMarineDisplaySettings_t& s, double metres) {
  s.maxLineDepth = std::fabs(metres);
}

// The old limit moves to previousDeepLimit first: setting 10 and then 20 leaves 10 and 20. The
// sign is dropped, so -20 means 20.
void kxMarineSetDeepLimit(kxMarineDisplaySettings_t& s, double metres) {
  s.previousDeepLimit = s.deepLimit;
  s.deepLimit = std::fabs(metres);
}

void kxMarineSetSafetyDepth(kxMarineDisplaySettings_t& s, double metres) {
  s.safetyDepth = std::fabs(metres);
}

void kxMarineSetShallowLimit(kxMarineDisplaySettings_t& s, double metres) {
  s.previousShallowLimit = s.shallowLimit;
  s.shallowLimit = std::fabs(metres);
}

kxMarineDisplaySettings_t kxMarineSettingsCopy() {
  std::lock_guard<std::mutex> g(g_settingsLock);
  return g_settings;
}

void kxMarineSettingsReplace(const kxMarineDisplaySettings_t& settings) {
  std::lock_guard<std::mutex> g(g_settingsLock);
  g_settings = settings;
}

void kxMarineSettingsReset() {
  std::lock_guard<std::mutex> g(g_settingsLock);
  g_settings.Reset();
}

bool kxDepthLineVisible(const kxMarineDisplaySettings_t& s, double depth) {
  if (s.lineRule == 0)
    return s.allDepthLines != 0 || (s.noDepthLines == 0 && depth <= s.maxLineDepth);
  // With a deep limit set, lines exactly at zero, the safety depth or the shallow limit are left
  // out.
  if (s.deepLimit > 0.0 && (depth == 0.0 || depth == s.safetyDepth || depth == s.shallowLimit))
    return false;
  // A maximum of 0 hides all lines and a negative one hides none here. With 20, a line at 20 is
  // shown and one at 20.1 is not.
  return s.maxLineDepth != 0.0 && (s.maxLineDepth < 0.0 || s.maxLineDepth >= depth);
}

namespace {

// Limits of 5 and 20 give class 1 for an area of 3 to 5, class 2 for 5 to 10 and no shading for 20
// to 30. Unknown depths are tested before the deep limit, so that they get class 1 and are not
// taken for deep water.
bool AreaRuleA(const kxMarineDisplaySettings_t& s, double minDepth, double maxDepth, int16_t* cls) {
  if (s.noAreaShading != 0) return false;
  if (maxDepth <= 0.0) {
    *cls = 0;
  } else if (minDepth >= kxMarineUnknownDepth) {
    *cls = 1;
  } else if (minDepth >= s.deepLimit) {
    return false;
  } else {
    *cls = minDepth >= s.shallowLimit ? 2 : 1;
  }
  return true;
}

// With limits of 5 and 20, a flat area at 8 gets class 1, because twice 8 is below 20, and one at
// 12 gets class 2.
bool AreaRuleB(kxMarineDisplaySettings_t& s, double minDepth, double maxDepth, int16_t* cls) {
  if (s.deepLimit <= 0.0) return false;
  if (maxDepth > 0.0 && minDepth >= s.deepLimit && minDepth < kxMarineUnknownDepth) return false;
  if (maxDepth <= 0.0) {
    *cls = 0;
  } else if (minDepth >= kxMarineUnknownDepth) {
    *cls = 1;
  } else if (minDepth == maxDepth) {
    *cls = (2.0 * minDepth < s.deepLimit || minDepth < s.shallowLimit) ? 1 : 2;
  } else if (minDepth > maxDepth) {
    return false;
  } else if (minDepth < s.deepLimit && maxDepth >= s.deepLimit) {
    *cls = 2;
    // An area across the deep limit tightens the settings for later calls. With safety depth 30
    // and limits 5 and 20, an area of 10 to 25 leaves safety depth 25 and shallow limit 10, so the
    // order of areas matters.
    s.safetyDepth = std::fmin(s.safetyDepth, maxDepth);
    s.shallowLimit = std::fmax(s.shallowLimit, minDepth);
  } else {
    *cls = 1;
  }
  return true;
}

}  // namespace

bool kxDepthAreaClass(kxMarineDisplaySettings_t& s, double minDepth, double maxDepth,
                      int16_t* cls) {
  int16_t c = -1;
  bool shaded =
      s.areaRule == 0 ? AreaRuleA(s, minDepth, maxDepth, &c) : AreaRuleB(s, minDepth, maxDepth, &c);
  if (cls) *cls = shaded ? c : -1;
  return shaded;
}

bool kxDepthLineVisibleNow(double depth) {
  std::lock_guard<std::mutex> g(g_settingsLock);
  return kxDepthLineVisible(g_settings, depth);
}

bool kxDepthAreaClassNow(double minDepth, double maxDepth, int16_t* cls) {
  // Held for the whole call, because area rule B may write to g_settings.
  std::lock_guard<std::mutex> g(g_settingsLock);
  return kxDepthAreaClass(g_settings, minDepth, maxDepth, cls);
}

int32_t kxDecodeLightAttributes(const kxMarineDisplaySettings_t& s, const kxMarineObject_t& obj,
                                kxLightAttributes_t* out) {
  *out = kxLightAttributes_t{};
  if (s.lightAttributesOn == 0 || obj.objectKind != kxMarineLightKind || !obj.styleComplete ||
      obj.attrLength != kLightAttrBytes || !obj.attr)
    return 0;
  out->code = obj.attr[0];
  out->first = obj.attr[1] * 256.0;
  out->second = obj.attr[3] * 256.0;
  out->value = obj.value;
  return 1;
}

int32_t kxDecodeLightSectors(const kxMarineDisplaySettings_t& s, const kxMarineObject_t& obj,
                             kxLightSectors_t* out) {
  *out = kxLightSectors_t{};
  if (s.lightSectorsOn == 0 || !obj.sectorHeader || obj.objectKind != kxMarineLightKind ||
      !obj.styleComplete || !obj.objectIdFound)
    return 0;
  const uint8_t first = obj.sectorHeader[0], last = obj.sectorHeader[1];
  // Both ends count, so 1 and 4 announce four sectors.
  if (last < first || last - first >= kMaxSectors) return 0;
  const int32_t expected = last - first + 1;
  // Filled apart from `out`, which stays empty if the list turns out wrong.
  kxLightSectors_t r;
  r.firstSector = first;
  r.lastSector = last;
  r.header[0] = obj.sectorHeader[2];
  r.header[1] = obj.sectorHeader[3];
  r.value = obj.value;
  r.objectId = obj.objectId;
  // A repeat marker takes one byte, so a list may end in one.
  uint32_t pos = 0;
  // Lets one sector more than expected in, so that a list that is too long fails the count check
  // at the end.
  while (obj.attr && pos < obj.attrLength && static_cast<int32_t>(r.sectors.size()) <= expected) {
    const uint8_t* p = obj.attr + pos;
    kxLightSector_t sec;
    if (p[0] == kRepeatSector) {
      if (r.sectors.empty()) return 0;
      sec = r.sectors.back();
      pos += 1;
    } else {
      // An incomplete record ends the list. Leftover bytes do no harm if the count is already
      // right.
      if (pos + kSectorBytes > obj.attrLength) break;
      sec.flagA = (p[0] & 0x80) != 0;
      sec.twoBits = static_cast<uint8_t>((p[0] >> 5) & 3);
      sec.flagB = (p[0] & 0x08) != 0;
      sec.threeBits = static_cast<uint8_t>(p[0] & 7);
      const uint16_t word = ce::get_be16(p + 1);
      sec.flagC = (word & 0x200) != 0;
      sec.nineBits = static_cast<uint16_t>(word & 0x1FF);
      sec.signedA = static_cast<int8_t>(p[3]);
      sec.signedB = static_cast<int8_t>(p[4]);
      pos += kSectorBytes;
    }
    // Set after the copy, so a repeated sector gets its own number.
    sec.number = static_cast<int32_t>(r.sectors.size()) + 1;
    r.sectors.push_back(sec);
  }
  if (static_cast<int32_t>(r.sectors.size()) != expected) return 0;
  *out = std::move(r);
  return 1;
}
