#!/usr/bin/env bash
# Installs the Debian packages the build needs, when run as root and
# something is missing. Sourced by the other scripts.
set -euo pipefail
TREK_PACKAGES=(cmake ninja-build g++ ccache mold pkg-config perl clang-format git
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libsqlite3-dev
  libopencore-amrnb-dev libiniparser-dev libfreetype-dev fonts-dejavu-core
  libsdl2-dev xvfb xdotool netpbm
  libgtest-dev libgmock-dev googletest libbenchmark-dev libavformat-dev
  proj-bin geographiclib-tools libproj-dev liblapack-dev sqlite3 tzdata libxml2-utils
  binutils-mingw-w64-x86-64 gpsbabel libtcd-dev xtide-data imagemagick ffmpeg
  libunicorn-dev libjpeg-turbo-progs exiv2 libimage-exiftool-perl librsvg2-bin
  fonts-dejavu-extra golang-github-rwcarlsen-goexif-dev python3-mutagen lame sox vorbis-tools
  mediainfo atomicparsley libxvidcore-dev espeak-ng faad libvo-aacenc-dev libavcodec-dev libswresample-dev libswscale-dev
  binutils-arm-linux-gnueabi)

trek_install_deps() {
  local missing=()
  for p in "${TREK_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages (run as root to install): ${missing[*]}" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
