"""The in-game interface files: ships.int (every sprite template, hidden,
and the debug line), interface.int (the head-up display), backs.int (the
background layer windows, each with its partner "_1") and stenka.int (the
transition wall)."""

import os

import fonts
import hud
import layout
import preview
import tables

GEN = "tools/gameart/gameart.py"
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FONTS = os.path.join(ROOT, "data", "interface", "fonts")

# Where the display sits on the 640 x 480 screen: player 1 along the top
# edge, player 2 along the bottom edge, the score at the top right; each
# piece no taller than a bar, so a ship held at an edge stays in sight.
EDGE = 2
P1_BAR = (4, EDGE)
P2_BAR = (4, 480 - EDGE - hud.BAR_FRAME[1])
HEART_STEP = 19
HEARTS_GAP = 6            # between a bar and its hearts
DIGIT_STEP = 11
SCORE_PANEL = (4 * DIGIT_STEP + hud.DIGIT[0] + 10, hud.DIGIT[1] + 4)
SCORE_AT = (640 - 4 - SCORE_PANEL[0], EDGE)
HELP = (110, 150, 420, 170)


def hud_entries(sheet):
    for d, arr in enumerate(hud.digits()):
        sheet.add("digit%d" % d, arr)
    sheet.add("heart", hud.heart((1.0, 0.3, 0.35)))
    sheet.add("heart_2", hud.heart((0.4, 0.75, 1.0)))
    sheet.add("bar1", hud.bar_frame("P1", (0.35, 0.75, 1.0)))
    sheet.add("bar2", hud.bar_frame("P2", (0.45, 0.9, 0.7)))
    sheet.add("fill1", hud.bar_fill((1.0, 0.35, 0.2), (0.45, 1.0, 0.45)))
    sheet.add("fill2", hud.bar_fill((1.0, 0.5, 0.2), (0.4, 0.8, 1.0)))
    sheet.add("score_panel", hud.score_panel(*SCORE_PANEL))
    sheet.add("help_panel", hud.help_panel(HELP[2], HELP[3]))
    return sheet


def template(s, name, sheet, effect):
    s.window(name, sheet.file_name, sheet.rect(name), 0, 0, sheet.tsize, visible=False, effect=effect)


def ships_int(entries):
    s = layout.Screen("ships.int", "Sprite templates of the level screen: ship bodies, engines and muzzle\n"
                                   "flashes, shields, bonuses, bullets, explosions, wrecks and the gravity\n"
                                   "glow. All hidden: the game shows clones. \"info\" is the debug line.", GEN)
    for name in sorted(entries, key=_order):
        sheet, effect = entries[name]
        template(s, name, sheet, effect)
    h = 2 * fonts.cell_height(FONTS, "small")
    fonts.check_box(FONTS, "small", "PlayerBullets: 999 EnemyBullets: 999 RenderWindowsCount: 9999 "
                                    "AllWindowsCount: 9999", 620, h, 0)
    s.textbox("info", 10, 420, 620, h, "small", "", "game_hud.png", visible=False)
    return s


def _order(name):
    """Templates grouped by kind, then by number and frame."""
    import re
    m = re.match(r"([a-z]+)(\d*)_?(\d*)", name)
    kind, a, b = m.group(1), m.group(2), m.group(3)
    return (kind, int(a or 0), int(b or 0))


def interface_int(sheet):
    s = layout.Screen("interface.int", "Head-up display: score digits (\"digit_position\", position 4 leftmost),\n"
                                       "lives, life bars of both players, the help panel and its text.", GEN)
    T, U = sheet.file_name, sheet.tsize

    def win(name, key, x, y, visible=True):
        s.window(name, T, sheet.rect(key), x, y, U, visible=visible)
    for n, (bx, by), suffix in (("1", P1_BAR, ""), ("2", P2_BAR, "_2")):
        bar, fill = ("lifebar", "lifebar2") if n == "1" else ("lifebard", "lifebard2")
        win(bar, "bar" + n, bx, by, visible=n == "1")
        win(fill, "fill" + n, bx + hud.BAR_FILL_AT[0], by + hud.BAR_FILL_AT[1], visible=n == "1")
        hy = by + (hud.BAR_FRAME[1] - hud.HEART[1]) // 2
        for i in range(5):
            win("heart%d%s" % (i, suffix), "heart" + suffix, bx + hud.BAR_FRAME[0] + HEARTS_GAP + i * HEART_STEP, hy,
                visible=False)
    win("score_panel", "score_panel", *SCORE_AT)
    for pos in range(4, -1, -1):
        for d in range(10):
            win("%d_%d" % (d, pos), "digit%d" % d, SCORE_AT[0] + 5 + (4 - pos) * DIGIT_STEP, SCORE_AT[1] + 2,
                visible=False)
    x, y, w, h = HELP
    win("menu", "help_panel", x, y, visible=False)
    strings = preview.read_strings(os.path.join(ROOT, "data", "quillmar.str"))
    for n in range(1, 5):
        fonts.check_box(FONTS, "text", strings.get("help%d" % n, ""), w - 40, h - 28, 2)
    s.textbox("text", x + 20, y + 14, w - 40, h - 28, "text", "", T, linespace=2, visible=False)
    return s


def backs_int(back_files):
    s = layout.Screen("backs.int", "Background layers, far to near, of every layer set in layers.txt: each\n"
                                   "window and its partner \"_1\" show the same 1024-pixel tile; the game\n"
                                   "scrolls and wraps them. The far picture holds the stars and is opaque; the\n"
                                   "middle bands are stored at half size; the near strip from its first row with pixels.",
                      GEN)
    sets = tables.layer_sets(len(back_files))
    for sid in sorted(sets):
        k, which = divmod(sid, 2)
        far, mid, near, top = back_files[k]
        rects = {"far": (far, (0, 0, 1024, 480), (1024, 512), 0),
                 "mid": (mid, (0, 256 * which, 1024, 256), (1024, 512), 40 if which == 0 else 170),
                 "near": (near, (0, 0, 1024, 128 - top), (1024, 128), 352 + top)}
        for name, _speed in sets[sid]:
            tex, rect, tsize, y = rects[name.split("_", 1)[1]]
            s.window(name, tex, rect, 0, y, tsize, visible=False)
            s.window(name + "_1", tex, rect, 1023, y, tsize, visible=False)
    return s


def stenka_int():
    s = layout.Screen("stenka.int", "The transition wall that passes in front of a change of background:\n"
                                    "two halves of one 2048-pixel bank of dust and rock (stored at half size).",
                      GEN)
    s.window("back00", "back_wall.png", (0, 0, 1024, 480), 1024, 0, (2048, 512), visible=False)
    s.window("back01", "back_wall.png", (1024, 0, 1024, 480), 2047, 0, (2048, 512), visible=False)
    return s


def build(entries, hud_sheet, _hud, back_files):
    return [ships_int(entries), interface_int(hud_sheet), backs_int(back_files), stenka_int()]
