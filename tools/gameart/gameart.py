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


def _up2(img):
    """Twice the size, filtered as the window that used to stretch the
    half-size sky filtered it: bilinear, texel centres, clamped edges."""
    def axis(n):
        t = np.clip((np.arange(2 * n) + 0.5) / 2 - 0.5, 0, n - 1)
        i0 = np.floor(t).astype(int)
        return i0, np.minimum(i0 + 1, n - 1), (t - i0).astype(np.float32)
    y0, y1, fy = axis(img.shape[0])
    x0, x1, fx = axis(img.shape[1])
    rows = img[y0] * (1 - fy)[:, None, None] + img[y1] * fy[:, None, None]
    return rows[:, x0] * (1 - fx)[None, :, None] + rows[:, x1] * fx[None, :, None]


def _quantized(img):
    """The picture as its 8-bit PNG stores it."""
    return np.round(np.clip(img, 0, 1) * 255.0) / 255.0


def far_picture(k, stars):
    """The far sky at full size with the star layer laid over it, as the
    two used to be composed on screen: opaque, so it draws without
    blending, and one full-screen pass instead of two."""
    sky = np.zeros((256, 512, 4), np.float32)
    sky[:240] = _quantized(backs.far(k))[:240]
    pm = _up2(np.concatenate([sky[..., :3] * sky[..., 3:4], sky[..., 3:4]], -1))
    st = _quantized(stars)[:512]
    a = st[..., 3:4]
    rgb = st[..., :3] * a + pm[..., :3] * (1 - a)
    rgb[480:] = rgb[479]
    return rgb


def near_top(near):
    """The first row of a near strip that holds any pixel (as stored)."""
    rows = np.nonzero((np.round(np.clip(near[..., 3], 0, 1) * 255) > 0).any(1))[0]
    return int(rows[0]) if len(rows) else 0


def build_backgrounds(levels):
    """Writes the background pictures; returns {level: (far, mid, near, near's first row)}.
    The far sky (with the stars) is opaque and has a file of its own; the two
    middle bands share one, each with the clear rows the stretched band
    filtered with at its edges; the near strip is stored from its first
    row that holds pixels (at the file's top)."""
    from PIL import Image
    files = {}
    stars = backs.stars()
    for k in range(levels):
        far = far_picture(k, stars)
        fn, mn, nn = "back_far%d.png" % k, "back_mid%d.png" % k, "back_near%d.png" % k
        Image.fromarray(np.clip(far * 255.0 + 0.5, 0, 255).astype(np.uint8), "RGB").save(
            os.path.join(TEXTURES, fn), optimize=True)
        mid = np.zeros((256, 512, 4), np.float32)
        mid[:128] = backs.band(k, 0)
        mid[128:] = backs.band(k, 1)
        save_png(mid, os.path.join(TEXTURES, mn))
        near = backs.near(k)
        top = near_top(near)
        # Moved up to the file's top; the clear rows left below are not drawn.
        save_png(np.concatenate([near[top:], np.zeros_like(near[:top])], 0), os.path.join(TEXTURES, nn))
        files[k] = (fn, mn, nn, top)
        print("background", k, "done")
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
        back_files = {k: ("back_far%d.png" % k, "back_mid%d.png" % k, "back_near%d.png" % k,
                          near_top(backs.near(k))) for k in range(gamedata.LEVEL_COUNT)}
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
