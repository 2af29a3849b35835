#!/bin/sh
# Bakes the game's bitmap fonts into data/interface/fonts.
# Needs: fonts-dejavu-core (DejaVu Sans), FreeType (libfreetype-dev), cmake, g++.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fontbake-tool"
cmake -S "$root/tools/fontbake" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null
out="$root/data/interface/fonts"
textures="$root/data/textures"
mkdir -p "$out" "$textures"
# Font files in Data\Interface\Fonts, their textures with every other
# texture in Data\Textures.
bake="$build/fontbake --texture-dir $textures"
sans=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# Menu and level names: gold; derby2 is its lit look, derby3 the locked one.
# The three share every metric, so a text box may swap their textures.
derby="--font $bold --size 20 --outline 2 --shadow 2 --tracking -1"
$bake $derby --out "$out/derby"  --top FFF6B0 --bottom E08A10 --outline-colour 3A1E00
$bake $derby --out "$out/derby2" --top FFFFFF --bottom 8FE6FF --outline-colour 00305A
$bake $derby --out "$out/derby3" --top 9A9AA4 --bottom 5C5C66 --outline-colour 18181C --opacity 0.75

# Screen titles.
$bake --font $bold --size 32 --outline 2 --shadow 3 --out "$out/title" \
      --top E8F4FF --bottom 5A8EE6 --outline-colour 0A1430
# Help texts, records and body text.
$bake --font $sans --size 15 --outline 1 --shadow 1 --tracking -1 --out "$out/text" \
      --top FFFFFF --bottom D2DCE6 --outline-colour 000000
# Lit and pressed looks of the body text for clickable text boxes.
$bake --font $sans --size 15 --outline 1 --shadow 1 --tracking -1 --out "$out/text2" \
      --top FFF6B0 --bottom FFC040 --outline-colour 000000
# Small print (debug line, hints).
$bake --font $bold --size 11 --outline 1 --out "$out/small" \
      --top FFFFFF --bottom C8D2DC --outline-colour 000000

# The tests' sample screen: plain white letters without outline or shadow,
# so that a test can tell text pixels from the background by colour.
tests="$root/tests/engine/ui/data"
mkdir -p "$tests/interface/fonts" "$tests/textures"
$build/fontbake --texture-dir "$tests/textures" --font $bold --size 16 --outline 0 --out "$tests/interface/fonts/sample" --top FFFFFF --bottom FFFFFF
