// The navigation link as the music view ("Tuneshelf.dll"), audiobook view
// ("Talebook.dll") and recorder ("Voxdeck.dll") libraries take it: their
// calls go to the host's CNavLink, and the player control library's link
// (which the host keeps for its own life) is handed on to their player
// binding. One lives for the length of one library call. UI thread only.
#pragma once

#include <cstdint>

#include "audiobooks/talebook.h"
#include "musicview/tuneshelf.h"
#include "recorder/voxdeck.h"
#include "sonapix/navlink.h"

class CTuneshelfLink final : public TuneshelfNavLink {
 public:
  // Null link: nothing is sent (every request answers 0).
  CTuneshelfLink(CNavLink* link, PlayerNavLink* player) : m_link(link), m_player(player) {}
  ~CTuneshelfLink() = default;
  CTuneshelfLink(const CTuneshelfLink&) = delete;
  CTuneshelfLink& operator=(const CTuneshelfLink&) = delete;

  int32_t AddWindow(HWND window) override;
  int32_t RemoveWindow(HWND window) override;
  int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) override;
  int32_t LanguageIndex() override;
  int32_t MediaShown() override;
  void SetCurrentWindow(HWND window) override;
  PlayerNavLink* PlayerLink() override { return m_player; }

 private:
  CNavLink* m_link;
  PlayerNavLink* m_player;
};

class CTalebookLink final : public TalebookNavLink {
 public:
  CTalebookLink(CNavLink* link, PlayerNavLink* player) : m_link(link), m_player(player) {}
  ~CTalebookLink() = default;
  CTalebookLink(const CTalebookLink&) = delete;
  CTalebookLink& operator=(const CTalebookLink&) = delete;

  int32_t AddWindow(HWND window) override;
  int32_t RemoveWindow(HWND window) override;
  int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) override;
  int32_t MediaShown() override;
  void SetCurrentWindow(HWND window) override;
  PlayerNavLink* PlayerLink() override { return m_player; }

 private:
  CNavLink* m_link;
  PlayerNavLink* m_player;
};

class CVoxdeckLink final : public VoxdeckNavLink {
 public:
  CVoxdeckLink(CNavLink* link, PlayerNavLink* player) : m_link(link), m_playback(link, player) {}
  ~CVoxdeckLink() = default;
  CVoxdeckLink(const CVoxdeckLink&) = delete;
  CVoxdeckLink& operator=(const CVoxdeckLink&) = delete;

  int32_t AddWindow(HWND window) override;
  int32_t RemoveWindow(HWND window) override;
  int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) override;
  int32_t LanguageIndex() override;
  int32_t MediaShown() override;
  TuneshelfNavLink* PlaybackLink() override { return &m_playback; }

 private:
  CNavLink* m_link;
  CTuneshelfLink m_playback;
};
