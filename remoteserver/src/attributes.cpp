// Device attribute sentences: the PC asks which attributes hold (the device
// understands the request, a password is active, the given text is the
// password); any other sentence is acknowledged. Giving the password this
// way is what opens the device's requests to the link (server.cpp).
#include <ce/codepage.h>
#include <ce/sysinfo.h>

#include <cstdio>
#include <cstring>

#include "server.h"

namespace farhand {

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
    if (std::strlen(password) < 260 &&
        MultiByteToWideChar(CP_ACP, 0, password, -1, wide, 260) > 0 && CheckPassword(wide))
      answer |= 4;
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
