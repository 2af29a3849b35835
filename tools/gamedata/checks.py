"""Checks the shipped game data the way the game reads it: every template
window that the data files imply must exist in the interface files, hidden,
and every texture they name must be a power-of-two picture of at most 2048
pixels a side. Standard library only (used by the tests on machines without
PIL)."""

import os
import re
import struct

INTERFACE = os.path.join("interface", "640x480")


class Values:
    """The values of a game data file in order, read as the game reads
    them: a line holding "//" is dropped, blank lines are skipped, the value
    is what follows the first colon, trimmed."""

    def __init__(self, path):
        with open(path, "rb") as f:
            text = f.read().decode("latin-1")
        self.values = []
        for line in text.split("\n"):
            if "//" in line:
                continue
            line = line.strip()
            if line:
                self.values.append(line.split(":", 1)[1].strip() if ":" in line else "")
        self.pos = 0

    def text(self):
        v = self.values[self.pos] if self.pos < len(self.values) else ""
        self.pos += 1
        return v

    def int(self):
        m = re.match(r"\s*[-+]?\d+", self.text())
        return int(m.group(0)) if m else 0

    def float(self):
        try:
            return float(self.text())
        except ValueError:
            return 0.0

    def point(self):
        parts = self.text().split()
        return tuple(float(p) for p in (parts + ["0", "0"])[:2])


def implied_templates(data):
    """{"ships.int": names, "backs.int": names} that the data files imply."""
    names = set()
    frames = {}          # engine template id -> highest frame count asked for

    def engine(sprite_id, count):
        frames[sprite_id] = max(frames.get(sprite_id, 0), count)

    v = Values(os.path.join(data, "ships.txt"))
    for _ in range(v.int()):
        sid = v.int()
        names.add("ship%d" % sid)
        for _ in range(v.int()):
            v.int(), v.point(), v.point()
        for _ in range(4):
            v.float()
        v.int(), v.int()
        for _ in range(v.int()):
            spr, count = v.int(), v.int()
            v.point(), v.float()
            engine(spr, count)
        for _ in range(v.int()):
            v.point(), v.float()
    v = Values(os.path.join(data, "weapons.txt"))
    for _ in range(v.int()):
        wid = v.int()
        names.add("bullet%d" % wid)
        v.float(), v.float(), v.float()
        _hit, spr, count = v.int(), v.int(), v.int()
        v.point(), v.float()
        engine(spr, count)
        if v.int() != -1:
            v.int()
    for spr, count in frames.items():
        names.update("engine%d_%d" % (spr, f) for f in range(count))
    names.update("shield%d_%d" % (s, f) for s in range(4) for f in range(6))
    v = Values(os.path.join(data, "bonus.txt"))
    for _ in range(v.int()):
        bid, count = v.int(), v.int()
        v.float(), v.float(), v.float(), v.float()
        names.update("bonus%d_%d" % (bid, f) for f in range(count))
    v = Values(os.path.join(data, "boom.txt"))
    for _ in range(v.int()):
        bid, count = v.int(), v.int()
        v.float(), v.int()
        names.update("boom%d_%d" % (bid, f) for f in range(count))
    v = Values(os.path.join(data, "corpse.txt"))
    for _ in range(v.int()):
        cid, count = v.int(), v.int()
        v.float(), v.float(), v.int(), v.int(), v.float(), v.int()
        names.update("corpse%d_%d" % (cid, f) for f in range(count))
    names.update(("grav", "info"))
    backs = set()
    v = Values(os.path.join(data, "layers.txt"))
    for _ in range(v.int()):
        v.int()
        for _ in range(v.int()):
            name = v.text()
            v.float()
            backs.update((name, name + "_1"))
    return {"ships.int": names, "backs.int": backs}


def read_interface(path):
    """[(tag, {key: value})] of an interface file (keys lower-cased)."""
    blocks, cur = [], None
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("//"):
            continue
        m = re.match(r"^\[(/?)(\w+)\]$", line)
        if m:
            if m.group(1):
                cur = None
            else:
                cur = {}
                blocks.append((m.group(2).lower(), cur))
            continue
        if cur is not None and "=" in line:
            k, val = line.split("=", 1)
            cur[k.strip().lower()] = val.strip()
    return blocks


def png_size(path):
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError:
        return None
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def check_templates(data):
    problems = []
    want = implied_templates(data)
    want["interface.int"] = {"%d_%d" % (d, p) for d in range(10) for p in range(5)}
    want["interface.int"] |= {"heart%d" % i for i in range(5)} | {"heart%d_2" % i for i in range(5)}
    want["interface.int"] |= {"lifebar", "lifebar2", "lifebard", "lifebard2", "menu", "text"}
    want["stenka.int"] = {"back00", "back01"}
    hidden = {"ships.int": None, "backs.int": None, "stenka.int": None,
              "interface.int": {"menu", "text"} | {"%d_%d" % (d, p) for d in range(10) for p in range(5)}}
    textures = set()
    for name, names in sorted(want.items()):
        path = os.path.join(data, INTERFACE, name)
        if not os.path.exists(path):
            problems.append("%s is missing" % name)
            continue
        blocks = read_interface(path)
        have = {}
        for tag, keys in blocks:
            have[keys.get("name", "")] = (tag, keys)
            if tag != "textbox" and keys.get("texture1"):
                textures.add(keys["texture1"])
                tw, th = keys.get("twidth", "0"), keys.get("theight", "0")
                if not (tw.isdigit() and th.isdigit() and int(tw) > 0 and int(th) > 0):
                    problems.append("%s: %s has no texture size" % (name, keys.get("name")))
        for n in sorted(names - set(have)):
            problems.append("%s lacks the window %s" % (name, n))
        must_hide = set(have) if hidden[name] is None else hidden[name]
        for n in sorted(must_hide & set(have)):
            if have[n][1].get("visible", "true").lower() != "false":
                problems.append("%s: %s must start hidden" % (name, n))
        for n, kind in (("info", "ships.int"), ("text", "interface.int")):
            if kind == name and n in have and have[n][0] != "textbox":
                problems.append("%s: %s must be a text box" % (name, n))
    for tex in sorted(textures):
        path = os.path.join(data, "textures", tex)
        size = png_size(path) if tex.endswith(".png") and os.path.exists(path) else None
        if size is None:
            problems.append("texture %s is missing or not a PNG" % tex)
        elif any(s > 2048 or s & (s - 1) for s in size):
            problems.append("texture %s is %dx%d, not a power of two up to 2048" % ((tex,) + size))
    if png_size(os.path.join(data, "textures", "white.png")) is None:
        problems.append("textures/white.png is missing")
    return problems
