#!/usr/bin/env bash
# Renders the application logo (frontend/public/ent/logo-korvane.svg, the one drawing of the logo) into:
#   - frontend/public/ent/logo-korvane-512.png, 512 × 512 RGBA;
#   - the icon set of the packages here: 32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico;
#   - icon-32x32.rgba: the default window icon's raw pixels, 32 × 32 × 8-bit RGBA (straight alpha), rows from
#     the top, 4,096 bytes, which the build turns into constant data.
# Run by hand after changing the drawing; the outputs are committed. Needs librsvg2-bin, imagemagick and icnsutils.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
logo="$root/frontend/public/ent/logo-korvane.svg"

for tool in rsvg-convert convert png2icns; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install librsvg2-bin imagemagick icnsutils" >&2; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# rsvg-convert writes 8-bit RGBA PNGs without time stamps, so a re-render of an unchanged drawing changes no byte.
render() { rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio --output "$2" "$logo"; }

render 512 "$root/frontend/public/ent/logo-korvane-512.png"
render 32 "$here/32x32.png"
render 128 "$here/128x128.png"
render 256 "$here/128x128@2x.png"

# The raw window icon comes from the very PNG of the icon set, so the window, the tray and the packages agree.
convert "$here/32x32.png" -depth 8 "rgba:$scratch/icon.rgba"
size="$(stat -c %s "$scratch/icon.rgba")"
[[ "$size" == 4096 ]] || { echo "icon-32x32.rgba came out at $size bytes instead of 4096" >&2; exit 1; }
mv "$scratch/icon.rgba" "$here/icon-32x32.rgba"

for px in 16 24 48 64 512; do render "$px" "$scratch/$px.png"; done
png2icns "$here/icon.icns" "$scratch/16.png" "$here/32x32.png" "$here/128x128.png" "$here/128x128@2x.png" \
  "$scratch/512.png" >/dev/null
convert "$scratch/16.png" "$scratch/24.png" "$here/32x32.png" "$scratch/48.png" "$scratch/64.png" \
  "$here/128x128@2x.png" "$here/icon.ico"

ls -l "$root/frontend/public/ent/logo-korvane-512.png" "$here"/32x32.png "$here"/128x128*.png "$here"/icon.*
