#!/usr/bin/python3
"""Astral Heron's in-game art generator (and, first, the game definitions).

Draws every sprite the game data implies (ship forms, wingmen, enemies,
bosses, missiles, engine flames and muzzle flashes, shields, bonuses,
bullets, explosions, wrecks and fragments), the head-up display, the
per-level parallax backgrounds and the transition wall; packs them into
atlases and writes the interface files that name them:
data/interface/640x480/ships.int, interface.int, backs.int and stenka.int,
plus data/textures/white.png for the level's white flash. It writes the
definition files of tools/gamedata first, so this one command regenerates
all the game's data.

    /usr/bin/python3 tools/gameart/gameart.py [--preview DIR]

Needs Debian's python3-numpy and python3-pil and the DejaVu fonts
(apt-get install python3-numpy python3-pil fonts-dejavu-core), and reuses
tools/artgen (drawing primitives, atlas packer, interface writer) and the
tables of tools/gamedata. Deterministic: the same run gives the same files.
--preview composes in-game pictures of every level into DIR.

Effects: sprites that are solid objects use window.fx (alpha blended);
flames, glows, bullets, shields and fire use additive.fx. Soft effects and
the far backgrounds are stored at half resolution and drawn at twice their
size (the windows declare a texture twice as large as the file), which keeps
texture memory down.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TOOLS, "artgen"))
sys.path.insert(0, os.path.join(TOOLS, "gamedata"))

import numpy as np  # noqa: E402

import atlas as atlas_mod  # noqa: E402
import backs  # noqa: E402
import gamedata  # noqa: E402
import gfx  # noqa: E402
import paint as P  # noqa: E402
import screens  # noqa: E402
import sprites  # noqa: E402

ROOT = os.path.normpath(os.path.join(TOOLS, ".."))
DATA = os.path.join(ROOT, "data")
TEXTURES = os.path.join(DATA, "textures")
INTERFACE = os.path.join(DATA, "interface", "640x480")


class Sheet:
    """An atlas whose file may be stored at half the size the windows use
    (scale 2): entries are added at full size and halved here."""

    def __init__(self, file_name, width, height, scale=1, palette=False):
        self.atlas = atlas_mod.Atlas(file_name, width, height)
        self.file_name = file_name
        self.scale = scale
        self.palette = palette
        self.sizes = {}

    def add(self, name, arr):
        h, w = arr.shape[:2]
        if self.scale == 2:
            if w % 2 or h % 2:
                arr = np.pad(arr, ((0, h % 2), (0, w % 2), (0, 0)))
                h, w = arr.shape[:2]
            arr = P.down2(arr)
        self.sizes[name] = (w, h)
        self.atlas.add(name, arr)

    def rect(self, name):
        x, y, w, h = self.atlas.rect(name)
        fw, fh = self.sizes[name]
        return (x * self.scale, y * self.scale, fw, fh)

    @property
    def tsize(self):
        return (self.atlas.width * self.scale, self.atlas.height * self.scale)

    def save(self, folder):
        canvas = self.atlas.pack()
        img = gfx.to_image(canvas)
        if self.palette:
            img = gfx.palette(img, dither=True)
        img.save(os.path.join(folder, self.file_name), optimize=True)
        return max((r[1] + r[3] for r in self.atlas.rects.values()), default=0)


def save_png(arr, path, palette=False):
    img = gfx.to_image(arr)
    if palette:
        img = gfx.palette(img, dither=True)
    img.save(path, optimize=True)


def build_backgrounds(levels):
    """Writes the background pictures; returns {level: file names}."""
    files = {}
    for k in range(levels):
        # The sky's 240 rows (shown as 480), a gap, then the two bands; the
        # gaps keep filtering at a band's edge from picking up the sky.
        far = np.zeros((512, 512, 4), np.float32)
        far[:256] = backs.far(k)
        far[240:248] = 0
        far[248:376] = backs.band(k, 0)
        far[384:] = backs.band(k, 1)
        fn, nn = "back_far%d.png" % k, "back_near%d.png" % k
        save_png(far, os.path.join(TEXTURES, fn))
        save_png(backs.near(k), os.path.join(TEXTURES, nn))
        files[k] = (fn, nn)
        print("background", k, "done")
    save_png(backs.stars(), os.path.join(TEXTURES, "back_stars.png"))
    save_png(backs.wall(), os.path.join(TEXTURES, "back_wall.png"))
    return files


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--preview", help="folder for pictures of levels in play")
    ap.add_argument("--skip-backs", action="store_true", help="keep the background pictures as they are")
    args = ap.parse_args()
    problems = gamedata.validate()
    if problems:
        for p in problems:
            print("problem:", p)
        return 1
    gamedata.write_all(DATA)
    os.makedirs(TEXTURES, exist_ok=True)
    os.makedirs(INTERFACE, exist_ok=True)
    solid = Sheet("game_ships.png", 1024, 1024, palette=True)
    soft = Sheet("game_fx.png", 1024, 512, scale=2)
    hud = Sheet("game_hud.png", 512, 256)
    entries = sprites.build(solid, soft)
    screens_hud = screens.hud_entries(hud)
    for sheet in (solid, soft, hud):
        used = sheet.save(TEXTURES)
        print("%s: %d of %d rows used" % (sheet.file_name, used, sheet.atlas.height))
    white = np.ones((8, 8, 4), np.float32)
    gfx.to_image(white).save(os.path.join(TEXTURES, "white.png"), optimize=True)
    if args.skip_backs:
        back_files = {k: ("back_far%d.png" % k, "back_near%d.png" % k) for k in range(gamedata.LEVEL_COUNT)}
    else:
        back_files = build_backgrounds(gamedata.LEVEL_COUNT)
    for s in screens.build(entries, screens_hud, hud, back_files):
        s.save(INTERFACE)
    if args.preview:
        import preview_game
        preview_game.render_all(args.preview, DATA)
    return 0


if __name__ == "__main__":
    sys.exit(main())
