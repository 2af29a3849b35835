"""Checks the shipped game data the way the game reads it: every template
window that the data files imply must exist in the interface files, hidden,
and every texture they name must be a power-of-two picture of at most 2048
pixels a side. Standard library only (used by the tests on machines without
PIL)."""

import os
import re
import struct

import deffiles

INTERFACE = os.path.join("interface", "640x480")


def implied_templates(data):
    """{"ships.int": names, "backs.int": names} that the data files imply,
    read from the files as the game reads them."""
    names = set()
    frames = {}          # engine template id -> highest frame count asked for

    def engine(sprite_id, count):
        frames[sprite_id] = max(frames.get(sprite_id, 0), count)

    for sid, ship in deffiles.read(data, "ships.txt").items():
        names.add("ship%d" % sid)
        for sprite in ship["sprites"]:
            engine(sprite["sprite"], sprite["frames"])
    for wid, weapon in deffiles.read(data, "weapons.txt").items():
        names.add("bullet%d" % wid)
        engine(weapon["sprite"], weapon["frames"])
    for spr, count in frames.items():
        names.update("engine%d_%d" % (spr, f) for f in range(count))
    names.update("shield%d_%d" % (s, f) for s in range(4) for f in range(6))
    for prefix, rel in (("bonus", "bonus.txt"), ("boom", "boom.txt"), ("corpse", "corpse.txt")):
        for rid, record in deffiles.read(data, rel).items():
            names.update("%s%d_%d" % (prefix, rid, f) for f in range(record["frames"]))
    names.update(("grav", "info"))
    backs = set()
    for layers in deffiles.read(data, "layers.txt").values():
        for layer in layers["layers"]:
            backs.update((layer["window"], layer["window"] + "_1"))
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
