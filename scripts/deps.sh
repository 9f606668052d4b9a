#!/usr/bin/env bash
# Installs the Debian packages the build needs, when run as root and
# something is missing. Sourced by the other scripts.
set -euo pipefail
TREK_PACKAGES=(cmake ninja-build g++ clang ccache mold pkg-config perl clang-format git
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libsqlite3-dev
  libopencore-amrnb-dev libiniparser-dev libfreetype-dev fonts-dejavu-core
  libsdl2-dev xvfb xdotool netpbm
  libgtest-dev libgmock-dev googletest libbenchmark-dev libavformat-dev
  proj-bin geographiclib-tools libproj-dev liblapack-dev sqlite3 tzdata libxml2-utils
  binutils-mingw-w64-x86-64 gpsbabel libtcd-dev xtide-data imagemagick ffmpeg
  libunicorn-dev libjpeg-turbo-progs exiv2 libexiv2-dev libimage-exiftool-perl librsvg2-bin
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

# Reference files some tests compare against, kept outside the tree (one
# fetch per machine and user): TREK_REFDATA_DIR, by default the user's
# cache. A test whose files are missing skips and names them.
trek_refdata_dir() {
  if [ -n "${TREK_REFDATA_DIR:-}" ]; then
    echo "$TREK_REFDATA_DIR"
  elif [ -n "${XDG_CACHE_HOME:-}" ]; then
    echo "$XDG_CACHE_HOME/trek-refdata"
  elif [ -n "${HOME:-}" ]; then
    echo "$HOME/.cache/trek-refdata"
  else
    echo "$PWD/build/refdata"
  fi
}

# libjpeg-turbo's published test images (testimages/*.jpg of its Debian
# source package) into $(trek_refdata_dir)/libjpeg-turbo. apt fetches the
# package through a private list (the system's archives as deb-src lines,
# its apt configuration untouched) and checks it against the signed index;
# the tarball is checked again against the .dsc. Never fails the caller: a
# missing network or package only leaves the folder absent.
trek_fetch_refdata() {
  local root dest work
  root=$(trek_refdata_dir)
  dest="$root/libjpeg-turbo"
  [ -f "$dest/source" ] && return 0
  command -v apt-get > /dev/null || return 0
  mkdir -p "$root" 2> /dev/null || return 0
  work=$(mktemp -d "$root/fetch.XXXXXX") || return 0
  if _trek_fetch_testimages "$work" "$dest" > "$root/libjpeg-turbo.log" 2>&1; then
    echo "reference images: $(cat "$dest/source") in $dest"
  else
    echo "reference images not fetched (tests that need them skip): see $root/libjpeg-turbo.log" >&2
  fi
  rm -rf "$work"
  return 0
}

# Called where -e does not hold: every step is checked.
_trek_fetch_testimages() {
  local work=$1 dest=$2 f tarball dsc
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts" "$work/src" || return 1
  : > "$work/empty.list"
  # The system's Debian archives, as source lines.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f"
  done > "$work/parts/system.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$work/parts/${f##*/}"
  done
  local apt=(-qq -o "Dir::Etc::SourceList=$work/empty.list" -o "Dir::Etc::SourceParts=$work/parts"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
    -o Acquire::Retries=1 -o Acquire::http::Timeout=30 -o Acquire::https::Timeout=30)
  # A repository without sources fails its part of the update, not the rest.
  timeout 300 apt-get "${apt[@]}" update || true
  (cd "$work/src" && timeout 300 apt-get "${apt[@]}" source --download-only libjpeg-turbo) ||
    return 1
  local dscs=("$work"/src/libjpeg-turbo_*.dsc) tarballs=("$work"/src/libjpeg-turbo_*.orig.tar.*)
  dsc=${dscs[0]}
  tarball=${tarballs[0]}
  [ -f "$dsc" ] && [ -f "$tarball" ] || return 1
  grep -q " $(sha256sum < "$tarball" | cut -d' ' -f1) [0-9]* ${tarball##*/}\$" "$dsc" || {
    echo "${tarball##*/} does not match ${dsc##*/}"
    return 1
  }
  mkdir -p "$work/out" || return 1
  tar -xf "$tarball" -C "$work/out" --wildcards --no-anchored --strip-components=2 \
    '*/testimages/*.jpg' || return 1
  local images=("$work"/out/*.jpg)
  [ -f "${images[0]}" ] || return 1
  echo "${dsc##*/}" > "$work/out/source"
  # Another run may have finished first: its folder stands.
  { rm -rf "$dest" && mv -T "$work/out" "$dest"; } || [ -f "$dest/source" ]
}
