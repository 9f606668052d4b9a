#!/usr/bin/env bash
# Writes the contact sheet of the whole art set (docs/art_contact_sheet.png)
# from a rendering: per pack, the small images (icons, marks, keys) at
# twice their size, then the large ones (faces, bands, backgrounds) as
# they are, each under its id or name, on a grey ground.
# Usage: art/contact-sheet.sh [RENDERED_DIR] [OUT]   (ImageMagick's montage)
set -euo pipefail
dir=${1:-build/test/bin/art}
out=${2:-docs/art_contact_sheet.png}
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
parts=()
for pack in app shell keys; do
  small=() large=()
  while IFS=$'\t' read -r p key w h set drawing; do
    [ "$p" = "$pack" ] || continue
    stem=${key%.*}
    if [ "$w" -le 48 ] && [ "$h" -le 48 ]; then
      small+=(-label "$stem" "$dir/$pack/$stem.png")
    else
      large+=(-label "$stem" "$dir/$pack/$stem.png")
    fi
  done < "$dir/index.tsv"
  common=(-background '#505860' -fill white -font "$font" -pointsize 10)
  if [ ${#small[@]} -gt 0 ]; then
    montage "${common[@]}" -geometry '48x48+4+4>' -tile 24x "${small[@]}" -title "$pack" \
      "$tmp/$pack-small.png"
    parts+=("$tmp/$pack-small.png")
  fi
  if [ ${#large[@]} -gt 0 ]; then
    montage "${common[@]}" -geometry '+4+4' -tile 8x "${large[@]}" "$tmp/$pack-large.png"
    parts+=("$tmp/$pack-large.png")
  fi
done
convert -background '#505860' "${parts[@]}" -append -depth 8 -strip "$out"
