/*
 * Translates a key on a flow screen into the next screen and its transition, with support for
 * two-key sequences. TranslateSequence() looks the key up in the current screen's list, and a hit
 * arms m_selector, so that the next call tries the sequence table first. That state outlives the
 * call, so a result depends on the keys before it. The tables are kept by pointer and have to
 * outlive the mapper; a marker of -1 ends each.
 */
#include "shell/shellkeymapper.h"

namespace {

constexpr uint16_t kMainScreen = 16;

const FlowKeyEntry kNoKeys[] = {{-1, 0, 0, 0}};
const FlowScreenEntry kScreens[] = {{0, kMainScreen, kNoKeys}, {-1, 0, nullptr}};
const FlowScreenEntry kNoScreens[] = {{-1, 0, nullptr}};
const FlowHotKey kStarts[] = {{0, kMainScreen}, {13, 0}};
const FlowSequenceEntry kNoSequences[] = {{-1, 0, 0}};

bool Armable(int32_t kind) { return kind == 1 || kind == 2 || kind == 4 || kind == 6; }

// As the flow map's transitions, except that kind 5 is a plain step here.
int32_t SequenceTransition(int32_t kind) {
  switch (kind) {
    case 1: return 0;
    case 4: return 1;
    case 6: return 3;
    case 7: return 4;
    default: return 2;
  }
}

const FlowScreenEntry* Screen(const FlowScreenEntry* table, int32_t id) {
  for (const FlowScreenEntry* e = table; e && e->marker != -1; ++e)
    if (e->screen == static_cast<uint16_t>(id)) return e;
  return nullptr;
}

}  // namespace

ShellKeyMapper::ShellKeyMapper(const FlowScreenEntry* screens, const FlowHotKey* starts,
                               const FlowSequenceEntry* sequences,
                               const FlowScreenEntry* sequenceScreens)
    : sequences_(sequences ? sequences : kNoSequences) {
  m_tableA = screens ? screens : kScreens;
  m_hotKeys = starts ? starts : kStarts;
  m_tableB = sequenceScreens ? sequenceScreens : kNoScreens;
  m_selector = 0;
}

int ShellKeyMapper::TranslateSequence(FlowRequest* request) {
  FlowRequest& r = *request;
  r.result = -1;
  bool retry = false, passed = false, sequenceTried = false, stop = false;
  do {
    // A first key armed the sequence table: the second key is looked up there.
    if (m_selector == 1 || retry) {
      for (const FlowSequenceEntry* s = sequences_; s->marker != -1; ++s) {
        if (s->key != static_cast<int16_t>(r.key)) continue;
        r.result = s->target;
        r.transition = 3;
        m_selector = 0;
        m_current = nullptr;
        return r.result;
      }
      retry = false;
      // When an armed mapper misses here on its first pass, stop lets it fall through to the
      // screen tables. After a kind 6 entry it is not set, and the call ends with -1 and the
      // selector still armed.
      stop = r.result == -1 && !passed;
      sequenceTried = true;
    }
    if (m_selector != 0 && !stop) break;
    bool listEnded = true;
    for (const FlowScreenEntry* e = m_tableB; e->marker != -1 && !retry; ++e) {
      if (e->screen != r.current) continue;
      listEnded = false;
      if (!e->keys) return r.result;
      const FlowKeyEntry* hit = nullptr;
      for (const FlowKeyEntry* k = e->keys; k->marker != -1; ++k) {
        if (k->key == static_cast<uint16_t>(r.key) && Armable(k->kind)) {
          hit = k;
          break;
        }
      }
      if (!hit) return r.result;
      // Step by the caller's offset, never past the end of the table.
      for (uint16_t i = 0; i < r.offset; ++i) {
        ++hit;
        if (hit->marker == -1) return r.result;
      }
      r.result = static_cast<int16_t>(hit->target & 0xFFFF);
      r.transition = SequenceTransition(hit->kind);
      m_selector = 1;
      const FlowScreenEntry* next = Screen(m_tableB, r.result);
      m_current = next ? next->keys : nullptr;
      // Kind 6 does not return its target: the result is cleared and the same key is tried at once
      // in the sequence table.
      if (hit->kind != 6) return r.result;
      r.result = -1;
      retry = true;
    }
    // A screen without an entry gives the sequence table one try; sequenceTried keeps this from
    // looping.
    if (listEnded && r.result == -1 && !sequenceTried) retry = true;
    passed = true;
  } while (retry);
  return r.result;
}
