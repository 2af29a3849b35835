"""Pictures of the levels in play, composed from the shipped interface files
and textures the way the game places its windows (sprites centred on their
position), for judging the art without running the game."""

import os

import numpy as np
from PIL import Image

import levels
import preview
import tables


class Scene:
    def __init__(self, data):
        self.r = preview.Renderer(data)
        self.r.strings = preview.read_strings(os.path.join(data, "quillmar.str"))
        folder = os.path.join(data, "interface", "640x480")
        self.files = {}
        for name in ("ships.int", "interface.int", "backs.int", "stenka.int"):
            elements, problems = preview.read_interface(os.path.join(folder, name))
            for p in problems:
                print("problem:", p)
            self.files[name] = {e.name: e for e in elements}
        self.canvas = np.zeros((480, 640, 3), np.float32)

    def window(self, file, name, x=None, y=None, centre=None, width=None):
        e = self.files[file][name]
        c = preview.Element(e.tag, dict(e.p))
        if centre is not None:
            x = int(centre[0] - 0.5 * e.i("width"))
            y = int(centre[1] - 0.5 * e.i("height"))
        if x is not None:
            c.p["x"] = [str(x)]
        if y is not None:
            c.p["y"] = [str(y)]
        if width is not None:
            c.p["width"] = [str(width)]
        self.r.draw_window(self.canvas, c)

    def sprite(self, name, pos):
        self.window("ships.int", name, centre=pos)

    def ship(self, sid, pos, frame=0):
        s = tables.SHIPS[sid]
        self.sprite("ship%d" % sid, pos)
        for spr, (ox, oy) in s["sprites"]:
            n = tables.SPRITES[spr][0]
            if sid in (4, 5) and spr in (4, 5):
                continue
            self.sprite("engine%d_%d" % (spr, frame % n), (pos[0] + ox, pos[1] + oy))

    def backdrop(self, set_id, offset):
        for name, _speed in tables.layer_sets(11)[set_id]:
            e = self.files["backs.int"][name]
            # As the game places a tile: the partner on the right when the
            # first window's x is 0 or less, else on the left.
            self.window("backs.int", name, x=offset, y=e.i("y"))
            self.window("backs.int", name + "_1", x=offset + 1023 if offset <= 0 else offset - 1023, y=e.i("y"))

    def hud(self, score, lives, health, two=False):
        for n in ("score_panel", "lifebar"):
            self.window("interface.int", n)
        self.window("interface.int", "lifebar2", width=int(health * 117))
        for i in range(lives):
            self.window("interface.int", "heart%d" % i)
        if two:
            self.window("interface.int", "lifebard")
            self.window("interface.int", "lifebard2", width=int(0.5 * 117))
            for i in range(2):
                self.window("interface.int", "heart%d_2" % i)
        for i, ch in enumerate("%05d" % score):
            self.window("interface.int", "%s_%d" % (ch, 4 - i))

    def save(self, path):
        Image.fromarray((np.clip(self.canvas, 0, 1) * 255).astype(np.uint8), "RGB").save(path)


def level_scene(data, k):
    s = Scene(data)
    s.backdrop(2 * k, -(130 * k % 900) - 60)
    lv = levels.LEVELS[k]
    kinds = []
    for e in lv["schedule"]:
        if e[4] not in kinds:
            kinds.append(e[4])
    player = [0, 7, 8, 6, 9, 10, 11, 12, 13, 10, 13][k]
    s.ship(player, (150, 240), k)
    wing = [14, 15, 16, 17, 18][k % 5]
    s.ship(wing, (150 - 12, 240 - 34), k)
    s.ship(wing, (150 + 12, 240 + 34), k + 1)
    if k % 3 == 1:
        s.sprite("shield0_%d" % (k % 6), (150, 240))
    for i in range(6):
        s.sprite("bullet%d" % tables.SHIPS[player]["guns"][0][0], (230 + i * 60, 243))
    spots = [(470, 110), (540, 200), (430, 300), (560, 380), (360, 160), (600, 90)]
    for i, sid in enumerate(kinds[-6:]):
        x, y = spots[i]
        if tables.SHIPS[sid]["size"][0] > 150:
            x, y = 500, 250
        s.ship(sid, (x, y), i)
        for g in tables.SHIPS[sid]["guns"][:1]:
            if tables.WEAPONS[g[0]]["launch"] == -1:
                s.sprite("bullet%d" % g[0], (x + g[1][0] - 40, y + g[1][1]))
    s.sprite("boom1_3", (400, 220))
    s.sprite("boom4_1", (420, 245))
    s.sprite("bonus%d_%d" % (k % 5, k % 8), (300, 330))
    s.sprite("corpse0_%d" % (k % 8), (260, 120))
    s.sprite("corpse5_%d" % (k % 6), (240, 150))
    s.ship(21, (330, 400))
    s.hud(1234 + 111 * k, 3, 0.7, two=k == 4)
    return s


def render_all(folder, data):
    os.makedirs(folder, exist_ok=True)
    for k in range(11):
        level_scene(data, k).save(os.path.join(folder, "level%d.png" % k))
    # Every template on two sheets (ships, then the rest), each at its size.
    def sheet(out, pick):
        s = Scene(data)
        s.canvas[...] = (0.05, 0.06, 0.1)
        x, y, row = 4, 4, 0
        for name, e in sorted(s.files["ships.int"].items()):
            if e.tag != "window" or not pick(name):
                continue
            w, h = e.i("width"), e.i("height")
            if x + w > 636:
                x, y, row = 4, y + row + 4, 0
            if y + h > 476:
                break
            s.window("ships.int", name, x=x, y=y)
            x += w + 4
            row = max(row, h)
        s.save(os.path.join(folder, out))
    sheet("sheet.png", lambda n: n.startswith("ship"))
    sheet("sheet2.png", lambda n: not n.startswith(("ship", "boom")) and not n.endswith(("_1", "_2", "_4", "_5")))
    sheet("sheet3.png", lambda n: n.startswith("boom") and n.endswith(("_1", "_3", "_6")))
    # The transition wall half-way over a change of backgrounds.
    s = Scene(data)
    s.backdrop(0, -300)
    s.backdrop(1, 500)
    s.window("stenka.int", "back00", x=-700, y=0)
    s.window("stenka.int", "back01", x=323, y=0)
    s.save(os.path.join(folder, "wall.png"))
