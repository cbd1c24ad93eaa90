#!/usr/bin/env bash
# Builds the application's packed assets from the pinned npm packages:
#   OUT/fonts/*.ttf    "Onest" and "Unbounded" (Latin and Cyrillic subsets) + licences
#   OUT/flags/<cc>.png one 4:3 picture per two-letter country code + licence
# Usage: build-assets.sh SOURCE_DIR WORK_DIR OUT_DIR
# npm runs in WORK_DIR (inside the build folder), never in the source tree.
set -euo pipefail
src=$1
work=$2
out=$3

mkdir -p "$work"
cp "$src/package.json" "$src/package-lock.json" "$work/"
(cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
modules="$work/node_modules"

# Build into a fresh folder and swap it in, so a failed run never leaves a
# half-filled assets folder behind.
stage="$out.new"
rm -rf "$stage"
mkdir -p "$stage/fonts" "$stage/flags"

weights="400 500 600 700 800 900"
subsets="latin latin-ext cyrillic cyrillic-ext"
for family in onest unbounded; do
  files="$modules/@fontsource/$family/files"
  for w in $weights; do
    for s in $subsets; do
      f="$files/$family-$s-$w-normal.woff2"
      [ -f "$f" ] || { echo "missing font file $f" >&2; exit 1; }
      # HarfBuzz (and so Pango) reads plain SFNT files only: unpack to .ttf.
      cp "$f" "$stage/fonts/"
      woff2_decompress "$stage/fonts/$(basename "$f")" >/dev/null
      rm "$stage/fonts/$(basename "$f")"
    done
  done
done
cp "$modules/@fontsource/onest/LICENSE" "$stage/fonts/Onest-LICENSE.txt"
cp "$modules/@fontsource/unbounded/LICENSE" "$stage/fonts/Unbounded-LICENSE.txt"

# Only plain country codes: FlagIcon never asks for region or union flags.
flags="$modules/flag-icons/flags/4x3"
find "$flags" -maxdepth 1 -name '??.svg' -printf '%f\n' | sort |
  xargs -P "$(nproc)" -I{} sh -c 'rsvg-convert -w 96 -h 72 -f png -o "$2/flags/$(basename "$1" .svg).png" "$3/$1"' _ {} "$stage" "$flags"
count=$(find "$stage/flags" -name '*.png' | wc -l)
[ "$count" -gt 200 ] || { echo "only $count flag pictures were made" >&2; exit 1; }
cp "$modules/flag-icons/LICENSE" "$stage/flags/flag-icons-LICENSE.txt"

rm -rf "$out"
mv "$stage" "$out"
