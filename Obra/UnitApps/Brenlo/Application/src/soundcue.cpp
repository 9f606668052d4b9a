// Sound cues through the system's sound call; the fix sounds change the
// shell's volume for their length and put the old one back.
#include "brenlo/soundcue.h"

#include "ce/kernel.h"
#include "ce/mmsystem.h"
#include "deckapp/deckapp.h"
#include "navcommon/usersettings.h"

namespace {

const ProfileRecord* ActiveProfile() { return CProfileSettings::Instance()->Active(); }

}  // namespace

// The division comes before the doubling, so nothing overflows even at the top of the 32-bit
// range, and the remainder stays with the result: a volume of 100 gives 34 at level 1, 67 at level
// 2 and 100 at level 3. Any other level gives silence.
uint32_t ScaleCueVolume(int32_t level, uint32_t volume) {
  switch (level) {
    case 1: return volume - 2 * (volume / 3);
    case 2: return volume - volume / 3;
    case 3: return volume;
    default: return 0;
  }
}

int32_t PlaySoundCue(int32_t cue) {
  if (cue == kCueKeyClick) {
    const ProfileRecord* profile = ActiveProfile();
    // Only the key click can be switched off here; the fix cues go straight on. Without an active
    // profile the click goes on too, but ends below at level 0.
    if (profile != nullptr && profile->KeySoundOff() == 1) return 0;
  }
  return PlaySoundCueNow(cue);
}

int32_t PlaySoundCueNow(int32_t cue) {
  const ProfileRecord* profile = ActiveProfile();
  if (cue == kCueFixAcquired || cue == kCueFixLost) {
    const DWORD pid = GetCurrentProcessId();
    DWORD previous = 0;
    BrenloShell::ovnSHVolume(pid, BrenloShell::kVolumeGet, &previous);
    // Without a profile the level is 0, so the sound is still played, at volume 0.
    DWORD scaled = ScaleCueVolume(profile != nullptr ? profile->FixSoundLevel() : 0, previous);
    BrenloShell::ovnSHVolume(pid, BrenloShell::kVolumeSet, &scaled);
    const BOOL played =
        sndPlaySoundW(cue == kCueFixAcquired ? u"\\HDD\\APP\\Trekmoor\\AUDIO\\Get_FIX.wav"
                                             : u"\\HDD\\APP\\Trekmoor\\AUDIO\\Lost_FIX.wav",
                      SND_SYNC);
    // The synchronous play above has ended by now; with SND_ASYNC the old volume would return
    // while the sound was still running.
    BrenloShell::ovnSHVolume(pid, BrenloShell::kVolumeSet, &previous);
    return played;
  }
  if (cue == kCueKeyClick) {
    static const char16_t* const kClicks[] = {u"\\HDD\\APP\\Trekmoor\\AUDIO\\Keys_low.wav",
                                              u"\\HDD\\APP\\Trekmoor\\AUDIO\\Keys_medium.wav",
                                              u"\\HDD\\APP\\Trekmoor\\AUDIO\\Keys.wav"};
    const int32_t level = profile != nullptr ? profile->KeySoundLevel() : 0;
    // Keeps the index below within 0 to 2.
    if (level < 1 || level > 3) return 0;
    return sndPlaySoundW(kClicks[level - 1], SND_ASYNC);
  }
  return 0;
}
