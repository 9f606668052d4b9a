// Device attribute sentences: the PC asks which attributes hold (the device
// understands the request, a password is active, the given text is the
// password); any other sentence is acknowledged. Giving the password this
// way is what opens the device's requests to the link (server.cpp).
// Wrong passwords make the next check wait: a few are free, then each
// doubles the wait, across links, until a right one or a restart.
#include <ce/clock.h>
#include <ce/codepage.h>
#include <ce/sysinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "server.h"

namespace farhand {

namespace {

struct PasswordTries {
  std::mutex lock;
  uint32_t wrong = 0;
  uint64_t nextCheckMs = 0;  // on the platform clock
};

PasswordTries& Tries() {
  static PasswordTries* tries = new PasswordTries;
  return *tries;
}

// Whether a check may run now; a try before the wait is over is not
// checked, so it neither gives the password nor counts.
bool MayCheck() {
  PasswordTries& t = Tries();
  std::lock_guard<std::mutex> hold(t.lock);
  return ce::clock_now_ms() >= t.nextCheckMs;
}

void NoteCheck(bool right) {
  PasswordTries& t = Tries();
  std::lock_guard<std::mutex> hold(t.lock);
  if (right) {
    t.wrong = 0;
    t.nextCheckMs = 0;
    return;
  }
  if (t.wrong < UINT32_MAX) ++t.wrong;
  t.nextCheckMs = ce::clock_now_ms() + PasswordWaitMs(t.wrong);
}

}  // namespace

uint64_t PasswordWaitMs(uint32_t wrong) {
  if (wrong < kFreePasswordTries) return 0;
  const uint32_t doublings = std::min<uint32_t>(wrong - kFreePasswordTries, 16);
  return std::min<uint64_t>(kFirstPasswordWaitMs << doublings, kLongestPasswordWaitMs);
}

void ForgetPasswordTries() { NoteCheck(true); }

std::string AnswerSentence(const char* text, DWORD length, bool* checked, bool* given) {
  char sentence[512];
  DWORD n = length < sizeof sentence - 1 ? length : sizeof sentence - 1;
  std::memcpy(sentence, text, n);
  sentence[n] = 0;
  unsigned short mask = 0;
  // The password is taken up to the first white space, at most 259 bytes; a
  // 260th byte makes it a longer text, which is no password (cut to 259 it
  // could match the device's).
  char password[261] = {};
  int fields = std::sscanf(sentence, "$POVLN,GET,DEVICE,ATTRIBUTES,%hu,%260s", &mask, password);
  if (fields < 1) return "$POVN,ACK\r\n";
  if (fields == 1) password[0] = 0;
  // "%hu,%s" also matches the form without a text: the line end is no password.
  char* end = std::strpbrk(password, "\r\n");
  if (end) *end = 0;
  unsigned short answer = 0;
  if (mask & 1) answer |= 1;
  if ((mask & 2) && GetPasswordActive()) answer |= 2;
  if (mask & 4) {
    WCHAR wide[260] = {};
    // Without a device password nothing can be guessed: no wait then.
    const bool active = GetPasswordActive() != FALSE;
    if (!active || MayCheck()) {
      const bool right = std::strlen(password) < 260 &&
                         MultiByteToWideChar(CP_ACP, 0, password, -1, wide, 260) > 0 &&
                         CheckPassword(wide);
      if (active) NoteCheck(right);
      if (right) answer |= 4;
    }
    if (checked) *checked = true;
    if (given) *given = (answer & 4) != 0;
    // The text is a secret: none of it stays in this frame.
    std::memset(password, 0, sizeof password);
    std::memset(wide, 0, sizeof wide);
  }
  std::memset(sentence, 0, sizeof sentence);
  char reply[64];
  std::snprintf(reply, sizeof reply, "$POVLN,DEVICE,ATTRIBUTES,%hu\r\n", answer);
  return reply;
}

}  // namespace farhand
