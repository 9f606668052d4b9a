#!/usr/bin/env bash
# Makes the demo card's media under OUT: tagged songs from tones (sox,
# lame), an audiobook of spoken sections (espeak-ng, sox, the book writer),
# photos with their places (ImageMagick, exiftool) and a video (ffmpeg).
#   make_card.sh BOOKWRITER OUT
set -euo pipefail
book=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in sox lame espeak-ng convert exiftool ffmpeg; do
  command -v "$tool" > /dev/null || {
    echo "make_card.sh: $tool is missing (scripts/deps.sh installs it)" >&2
    exit 1
  }
done
rm -rf "$out"
mkdir -p "$out/My Music/Audiobooks" "$out/My Pictures" "$out/My Video"

# A tune: plucked notes of half a second each, in stereo at 44.1 kHz.
tune() {
  local wav=$1 n=0 parts=()
  shift
  for f in "$@"; do
    n=$((n + 1))
    sox -q -n -r 44100 -c 2 -b 16 "$work/note$n.wav" synth 0.5 pluck "$f" gain -8
    parts+=("$work/note$n.wav")
  done
  sox -q "${parts[@]}" "$wav"
  rm -f "${parts[@]}"
}
# title, artist, album, genre, track, year, then the notes.
song() {
  local title=$1 artist=$2 album=$3 genre=$4 track=$5 year=$6
  shift 6
  tune "$work/song.wav" "$@"
  lame --quiet -b 128 --add-id3v2 --tt "$title" --ta "$artist" --tl "$album" --tg "$genre" \
    --tn "$track" --ty "$year" "$work/song.wav" "$out/My Music/$title.mp3"
}
song "Harbour Lights" "The Tidewaters" "Low Water" Folk 1 2019 \
  C4 E4 G4 C5 G4 E4 C4 E4 G4 C5 E5 C5 G4 E4 D4 C4
song "Morning Fog" "The Tidewaters" "Low Water" Folk 2 2019 \
  A3 C4 E4 A4 E4 C4 A3 C4 D4 F4 A4 F4 D4 C4 B3 A3
song "Switchback" "Ridge Runners" "High Trails" Rock 1 2021 \
  E3 G3 A3 B3 D4 B3 A3 G3 E3 G3 A3 B3 E4 D4 B3 E3

# The audiobook: three spoken sections at 16 kHz.
n=0
sections=()
for text in "Chapter one. The keeper climbed the stairs of the old lighthouse at dusk." \
  "Chapter two. A storm rolled in from the west, and the lamp had to burn all night." \
  "Chapter three. By morning the sea was calm, and a small boat came into the harbour."; do
  n=$((n + 1))
  espeak-ng -w "$work/speech$n.wav" "$text"
  sox -q "$work/speech$n.wav" -r 16000 -c 1 -b 16 "$work/section$n.wav" pad 0 0.5
  sections+=("$work/section$n.wav")
done
"$book" "$out/My Music/Audiobooks/The Lighthouse Keeper.aa" "The Lighthouse Keeper" \
  "Ann Harbour" "Ned Reader" "${sections[@]}"

# Photos about the demo town, with their places and dates.
photo() {
  local name=$1 seed=$2 colours=$3 lat=$4 lon=$5 date=$6
  convert -seed "$seed" -size 640x480 "plasma:$colours" -quality 85 "$out/My Pictures/$name.jpg"
  exiftool -q -overwrite_original -n -GPSLatitude="$lat" -GPSLatitudeRef=N \
    -GPSLongitude="$lon" -GPSLongitudeRef=E -DateTimeOriginal="$date" \
    "$out/My Pictures/$name.jpg"
}
photo "Harbour" 11 "steelblue-white" 47.0030 8.0040 "2024:06:01 09:30:00"
photo "Old Mill" 23 "olivedrab-khaki" 47.0061 8.0102 "2024:06:01 11:15:00"
photo "Ridge" 37 "sienna-lightblue" 46.9985 7.9950 "2024:06:02 16:45:00"

# A video: MPEG-4 at 320 x 240 with a tone.
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc=size=320x240:rate=15:duration=6" \
  -f lavfi -i "sine=frequency=523:sample_rate=16000:duration=6" -c:v mpeg4 -q:v 6 \
  -c:a aac -b:a 48k -ac 1 -map_metadata -1 -fflags +bitexact "$out/My Video/Harbour Walk.mp4"
touch "$out/.made"
