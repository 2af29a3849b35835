#!/usr/bin/env python3
"""Writes docs/levels.md: the eleven levels with their gallery pictures
(docs/levels/level<N>.png, made by level_gallery), titles, lengths, end
rules, enemy kinds and waves from the shipped data, and the test pilots'
figures from what level_odds prints: per level the mortal pilot's finish
share and the collecting pilot's share and median score, and the
invulnerable collector's score through whole games.

    levels_doc.py [-o OUT] ODDS_FILE...

The files may each hold part of the figures (level_odds run level by level
in parallel, and once for the whole games only); their rows are merged.
"""
import argparse
import os
import re
import statistics
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "gamedata"))
import tables  # noqa: E402  (names of the ship types)

BEHAVIOURS = [
    "straight", "dash", "path", "aim", "straight firing", "dash firing", "aim firing", "path firing",
    "roam firing in line", "seek", "straight firing in line", "dash firing in line",
    "dash and aim firing in line", "path firing in line", "hold right firing in line", "homing",
    "to a random point", "roam firing", "none",
]
NEXT_FORM = {22: 23, 23: 24, 25: 26, 26: 27, 28: 29, 29: 30, 31: 32, 40: 41, 41: 42}


def values(path):
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("//") and ":" in line:
                yield line.split(":", 1)[1].strip()


def read_level(index):
    v = values(os.path.join(ROOT, "data", "levels", "level%d.txt" % index))
    level = {"length": float(next(v)), "end": int(next(v))}
    for _ in range(int(next(v))):
        next(v), next(v)
    next(v), next(v)
    for _ in range(int(next(v))):
        next(v), next(v)
    level["waves"] = [(float(next(v)), int(next(v)), int(next(v)), float(next(v)), int(next(v)))
                      for _ in range(int(next(v)))]
    return level


def wave_behaviours():
    v = values(os.path.join(ROOT, "data", "waves.txt"))
    found = {}
    for _ in range(int(next(v))):
        wid, behaviour = int(next(v)), int(next(v))
        for _ in range(6):
            next(v)
        found[wid] = behaviour
    return found


def titles():
    found = {}
    with open(os.path.join(ROOT, "data", "quillmar.str")) as f:
        for line in f:
            m = re.match(r"clevel(\d+) \^ (.*)", line.strip())
            if m:
                found[int(m.group(1))] = m.group(2)
    return found


LEVEL_HEADER = "| level |"
GAME_HEADER = "| seed |"


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def read_odds(paths):
    """The per-level table's header and rows by level, and the whole-game
    table's header and rows by seed, from every file."""
    level_header, levels, game_header, games = None, {}, None, {}
    for path in paths:
        table = None
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line.startswith(LEVEL_HEADER):
                    table, level_header = "level", line
                elif line.startswith(GAME_HEADER):
                    table, game_header = "game", line
                elif not line.startswith("|") or line.startswith("|---"):
                    continue
                elif table == "level":
                    levels[int(cells(line)[0])] = line
                elif table == "game":
                    games[int(cells(line)[0])] = line
    return level_header, levels, game_header, games


def table(header, rows):
    return [header, "|" + "---|" * len(cells(header))] + [rows[k] for k in sorted(rows)]


def whole_game_section(header, games):
    if not games:
        return []
    scores = [[int(c) for c in cells(games[seed])[1:]] for seed in sorted(games)]
    median = ["%d" % statistics.median(column) for column in zip(*scores)]
    rows = dict(games)
    rows[max(games) + 1] = "| median | " + " | ".join(median) + " |"
    return ["## The collecting pilot, a whole game", "",
            "The invulnerable test pilot, collecting, plays the eleven levels one after",
            "another from a new game (%d seeds); the score after each level. Finishing" % len(games),
            "the game earned %s points on the median." % median[-1], ""] + table(header, rows) + [""]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-o", "--out", default=os.path.join(ROOT, "docs", "levels.md"))
    parser.add_argument("odds", nargs="+")
    args = parser.parse_args()
    level_header, odds_rows, game_header, games = read_odds(args.odds)
    odds = {n: cells(line) for n, line in odds_rows.items()}
    behaviours = wave_behaviours()
    names = titles()
    text = ["# The eleven levels", "",
            "Each picture is the busiest moment of the level (most enemies and bullets on",
            "the screen after its first ten seconds) while the invulnerable test pilot",
            "plays the whole game on the real window and OpenGL device under Xvfb. The",
            "mortal pilot's figures come from 20 runs per level, each level started on",
            "its own with a fresh ship and three spare lives; the collecting pilot is the",
            "same mortal pilot on the same seeds, except that it also shoots wrecks and",
            "flies into the fragments they throw when that is safe (each fragment caught",
            "is a point). All figures here are measured, not required: they show where",
            "the tuning stands. How to make all of this again is at the end.", ""]
    for index in range(11):
        level = read_level(index)
        n = index + 1
        kinds = []
        for _, _, _, _, ship in level["waves"]:
            chain = [ship]
            while chain[-1] in NEXT_FORM:
                chain.append(NEXT_FORM[chain[-1]])
            name = " → ".join(tables.SHIPS[t]["name"] for t in chain)
            if name not in kinds:
                kinds.append(name)
        ships = sum(w[2] for w in level["waves"])
        used = sorted({behaviours[w[1]] for w in level["waves"]})
        end = "timed (ends at %.0f s)" % level["length"] if level["end"] == 0 else \
            "kill-all (ends 3 s after the last enemy; the schedule runs %.0f s)" % level["length"]
        row = odds.get(n)
        text += ["## %d. %s" % (n, names.get(n, "")), "",
                 "![Level %d: %s](levels/level%d.png)" % (n, names.get(n, ""), n), "",
                 "- Length and end: %s" % end,
                 "- Waves: %d, %d ships; flight rules: %s" % (len(level["waves"]), ships,
                                                               "; ".join(BEHAVIOURS[b] for b in used)),
                 "- Enemy kinds: %s" % ", ".join(kinds)]
        if row:
            line = "- Mortal pilot: finished %s of %s runs (%s)" % (row[3], row[2], row[4])
            if row[3] != "0":
                line += ", %s spare lives left on average" % row[5]
            if row[6] != "-":
                line += "; the games lost ended after %s s on average" % row[6]
            text.append(line)
            if len(row) > 9:
                text.append("- Collecting pilot: finished %s of the same %s runs; median score in the level %s" %
                            (row[8], row[2], row[9]))
        text.append("")
    text += ["## The mortal and the collecting pilot, all levels", ""] + table(level_header, odds_rows) + ["",
             "\"Lost at\" is the mean level time of the runs that ended in a game over;",
             "\"not finished in time\" counts kill-all runs still running long after the",
             "level's schedule, with enemies the pilot never got. Twenty seeds leave",
             "about ten points of noise in a share, so neighbouring levels of equal",
             "share are within it. The collector's score in a level is what it held",
             "when the level ended, won or lost: the first level's should pass 150,",
             "well into the records table (whose lowest default entry is 100), and",
             "every later level's should be at least the first level's, so that the",
             "score grows level on level.", ""]
    text += whole_game_section(game_header, games)
    text += ["## Making it again", "",
             "    cmake --build build/rel --target level_gallery level_odds",
             "    xvfb-run -a -s \"-screen 0 1280x1024x24\" build/rel/tests/tools/level_gallery docs/levels",
             "    build/rel/tests/tools/level_odds 20 1 11 3 > odds.md",
             "    /usr/bin/python3 tests/tools/levels/levels_doc.py odds.md", "",
             "level_odds takes [seeds] [first level] [last level] [whole-game seeds];",
             "one level of 20 seeds takes about a minute, so the levels can run side by",
             "side, each into its own file, with one run for the whole games alone:",
             "",
             "    for n in $(seq 1 11); do build/rel/tests/tools/level_odds 20 $n $n 0 > odds$n.md & done",
             "    build/rel/tests/tools/level_odds 0 1 0 3 > game.md; wait",
             "    /usr/bin/python3 tests/tools/levels/levels_doc.py odds*.md game.md", "",
             "With LEVEL_ODDS_DATA set to a data tree, level_odds plays that tree, so a",
             "candidate tuning can be measured before it is made by tools/gamedata.",
             "",
             "Both tools are test tools built beside the tests; the game never contains",
             "the test pilot. The gallery's pictures are reduced to 256 colours with",
             "Python's imaging library (`levels_doc.py --shrink docs/levels`).", ""]
    with open(args.out, "w") as f:
        f.write("\n".join(text))


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--shrink":
        from PIL import Image, features
        # libimagequant keeps the display's colours and the soft gradients;
        # the built-in median cut bands them.
        method = Image.Quantize.LIBIMAGEQUANT if features.check_feature("libimagequant") \
            else Image.Quantize.MEDIANCUT
        folder = sys.argv[2]
        for name in sorted(os.listdir(folder)):
            if name.endswith(".png"):
                path = os.path.join(folder, name)
                picture = Image.open(path).convert("RGB")
                picture.quantize(256, method=method, dither=Image.Dither.FLOYDSTEINBERG).save(path, optimize=True)
        sys.exit(0)
    main()
