#!/usr/bin/env python3
"""Writes Astral Heron's game definitions from the tables in tables.py and
levels.py: data/ships.txt, weapons.txt, bonus.txt, boom.txt, corpse.txt,
waves.txt, layers.txt and data/levels/level0.txt .. level10.txt.

    python3 tools/gamedata/gamedata.py            # write the files
    python3 tools/gamedata/gamedata.py --check    # compare, and check templates

Standard library only. The same tables always give the same bytes. --check
writes nothing: it fails when a committed file differs from what the tables
give, or when a template window that the data files imply (ships, engines,
muzzle flashes, bullets, bonuses, shields, explosions, wrecks, background
layers, the wall and the display) is missing from the interface files.

What each file holds, in the order the game reads it, is described once in
deffiles.py; this tool checks the tables and writes or compares the files.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import deffiles  # noqa: E402
import levels  # noqa: E402
import tables  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DATA = os.path.join(ROOT, "data")
LEVEL_COUNT = deffiles.LEVEL_COUNT
SCREEN_W = 640
# The behaviour numbers the waves fly: every one of ShipBehaviour
# (game/play/KShip.h) but 9, seeking a target point, which no wave uses.
BEHAVIOURS_USED = set(range(19)) - {9}


def outputs():
    """{path relative to data/: text}."""
    return deffiles.outputs()


# ------------------------------------------------------------------ consistency of the tables

def validate():
    """Faults in the tables that the game would not survive or that the
    design rules forbid; returns a list of messages."""
    bad = []
    ships, weapons = tables.SHIPS, tables.WEAPONS
    need = [0] + list(range(3, 19)) + [21, 35, 38, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 40, 41, 42]
    bad += ["ship type %d missing" % t for t in need if t not in ships]
    for t in (3, 4, 5):
        if t in ships and len(ships[t]["sprites"]) < 2:
            bad.append("ship type %d needs two sprites" % t)
    for t in [0] + list(range(3, 19)):
        if t in ships and ships[t]["contact"] <= 0:
            bad.append("player-side ship %d needs a positive collision damage" % t)
    for t, s in ships.items():
        bad += ["ship %d: weapon %d undefined" % (t, g[0]) for g in s["guns"] if g[0] not in weapons]
        bad += ["ship %d: sprite %d undefined" % (t, p[0]) for p in s["sprites"] if p[0] not in tables.SPRITES]
        if s["boom"] != -1 and s["boom"] not in tables.BOOMS:
            bad.append("ship %d: explosion %d undefined" % (t, s["boom"]))
        if s["wreck"] != -1 and s["wreck"] not in tables.CORPSES:
            bad.append("ship %d: wreck %d undefined" % (t, s["wreck"]))
        if t not in range(19) and t not in (21, 35, 38):
            bad += ["enemy %d fires forward" % t for g in s["guns"] if g[2][0] >= 0]
    for wid, w in weapons.items():
        if w["flash"] not in tables.SPRITES:
            bad.append("weapon %d: muzzle sprite undefined" % wid)
        if w["hit"] not in tables.BOOMS:
            bad.append("weapon %d: hit explosion undefined" % wid)
        if w["launch"] != -1 and w["launch"] not in ships:
            bad.append("weapon %d launches an undefined ship" % wid)
    for t in range(19):
        for g in ships.get(t, {"guns": []})["guns"]:
            if weapons[g[0]]["launch"] != -1:
                bad.append("player-side ship %d launches ships, which would join the enemies" % t)
    for cid, c in tables.CORPSES.items():
        if c[4] not in tables.BOOMS:
            bad.append("wreck %d: explosion undefined" % cid)
    for bid, b in tables.BONUSES.items():
        if b[4] not in tables.BOOMS:
            bad.append("bonus %d: effect undefined" % bid)
    used = set()
    for wid, wv in tables.WAVES.items():
        used.add(wv[0])
        if wv[1] != "none" and not os.path.exists(os.path.join(DATA, "splines", wv[1])):
            bad.append("wave %d: path %s missing" % (wid, wv[1]))
    if used != BEHAVIOURS_USED:
        bad.append("waves use behaviours %s, not %s" % (sorted(used), sorted(BEHAVIOURS_USED)))
    if len(levels.LEVELS) != LEVEL_COUNT:
        bad.append("%d levels instead of %d" % (len(levels.LEVELS), LEVEL_COUNT))
    flown = {e[4] for lv in levels.LEVELS for e in lv["schedule"]}
    wrecks = {ships[t]["wreck"] for t in flown if t in ships}
    trail = set(range(6, 17)) | {3}
    classes = {"drifting": 2 in wrecks, "trail": bool(wrecks & trail),
               "debris": any(tables.CORPSES.get(c, (0,) * 4)[3] != -1 for c in wrecks)}
    bad += ["no ship in the levels leaves a %s wreck" % k for k, v in sorted(classes.items()) if not v]
    sets = tables.layer_sets(LEVEL_COUNT)
    for i, lv in enumerate(levels.LEVELS):
        tag = "level %d" % i
        if lv["end"] != (0 if i % 2 else 1):
            bad.append(tag + ": ends alternate, kill-all first")
        bad += ["%s: layer set %d undefined" % (tag, s) for s, _ in lv["layers"] if s not in sets]
        bad += ["%s: bonus %d undefined" % (tag, b) for b, _ in lv["weights"] if b not in tables.BONUSES]
        for t, wave, count, interval, ship in lv["schedule"]:
            if wave not in tables.WAVES or ship not in ships:
                bad.append("%s: wave %d of ship %d at %s undefined" % (tag, wave, ship, t))
            elif lv["end"] != 0 and tables.WAVES[wave][1] != "none":
                bad.append("%s: a kill-all level follows a path (wave %d)" % (tag, wave))
            elif not tables.WAVES[wave][6] and min(tables.WAVES[wave][4][0], tables.WAVES[wave][5][0]) < \
                    SCREEN_W + 2 * ships[ship]["radius"]:
                # Every point of the area must already lie off the screen.
                bad.append("%s: wave %d can place ship %d on the screen" % (tag, wave, ship))
        last = max(e[0] for e in lv["schedule"])
        if not 90 <= max(lv["length"], last) <= 240:
            bad.append(tag + ": not 1.5 to 4 minutes long")
    return bad


def write_all(data=DATA, files=None):
    """Writes every definition file into the data folder."""
    files = outputs() if files is None else files
    for rel, text in sorted(files.items()):
        path = os.path.join(data, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode("ascii"))
    print("wrote %d files into %s" % (len(files), data))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the committed files and check templates")
    ap.add_argument("--data", default=DATA, help="the data folder (default: data/ of this tree)")
    args = ap.parse_args()
    problems = validate()
    files = outputs()
    if args.check:
        import checks
        for rel, text in sorted(files.items()):
            path = os.path.join(args.data, rel)
            try:
                with open(path, "rb") as f:
                    same = f.read() == text.encode("ascii")
            except OSError:
                same = False
            if not same:
                problems.append("%s differs from what the tables give (run tools/gamedata/gamedata.py)" % rel)
        problems += checks.check_templates(args.data)
    else:
        for p in problems:
            print("problem:", p)
        if problems:
            return 1
        write_all(args.data, files)
        return 0
    for p in problems:
        print("problem:", p)
    print("%d problem(s)" % len(problems) if problems else "game data consistent")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
