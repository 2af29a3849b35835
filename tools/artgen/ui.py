"""Widgets of the front end: buttons in their three looks, slider parts,
check boxes, the mouse cursor, screen headings, level and rank icons, the
title logo and the panel frames."""

import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

import gfx
from atlas import Atlas

BUTTON_W, BUTTON_H = 240, 40
SMALL_W = 120
ICON = 36

# Looks of a plate button: (fill top, fill bottom, fill alpha, edge, edge glow,
# text top, text bottom, text glow, text offset).
LOOKS = {
    "n": ((0.07, 0.14, 0.26), (0.02, 0.05, 0.11), 0.88, (0.28, 0.55, 0.85), 0.0,
          (0.88, 0.95, 1.0), (0.55, 0.74, 0.95), 0.0, 0),
    "l": ((0.12, 0.32, 0.52), (0.04, 0.12, 0.26), 0.94, (0.65, 0.95, 1.0), 0.9,
          (1.0, 1.0, 1.0), (1.0, 0.88, 0.55), 0.7, 0),
    "p": ((0.02, 0.06, 0.12), (0.06, 0.18, 0.32), 0.96, (1.0, 0.78, 0.32), 0.6,
          (1.0, 0.9, 0.55), (0.95, 0.65, 0.2), 0.4, 1),
}


def _mask_img(m):
    return Image.fromarray((np.clip(m, 0, 1) * 255).astype(np.uint8))


def _blur(m, r):
    return np.asarray(_mask_img(m).filter(ImageFilter.GaussianBlur(r)), np.float32) / 255.0


def _layer(colour, alpha):
    h, w = alpha.shape
    out = np.zeros((h, w, 4), np.float32)
    out[..., :3] = colour
    out[..., 3] = np.clip(alpha, 0, 1)
    return out


def plate(w, h, look, cut=10, margin=3):
    """The body of a button: a cut-corner glass plate with an edge."""
    ft, fb, fa, edge, eglow = LOOKS[look][:5]
    full = np.zeros((h, w), np.float32)
    inner = gfx.cut_corner_mask(w - 2 * margin, h - 2 * margin, cut)
    body = gfx.cut_corner_mask(w - 2 * margin, h - 2 * margin, cut, inset=1.5)
    out = np.zeros((h, w, 4), np.float32)
    m = margin
    if eglow:
        full[m:h - m, m:w - m] = inner
        out = gfx.over(out, _layer(edge, _blur(full, 2.2) * eglow))
    t = np.linspace(0, 1, h - 2 * m, dtype=np.float32)[:, None, None]
    col = np.asarray(ft, np.float32) * (1 - t) + np.asarray(fb, np.float32) * t
    fill = np.zeros((h, w, 4), np.float32)
    fill[m:h - m, m:w - m, :3] = col
    fill[m:h - m, m:w - m, 3] = body * fa
    # Glassy highlight on the upper half.
    hl = np.zeros((h, w), np.float32)
    hl[m:h // 2, m:w - m] = body[:h // 2 - m] * 0.10
    fill[..., :3] += hl[..., None]
    out = gfx.over(out, fill)
    border = np.zeros((h, w), np.float32)
    border[m:h - m, m:w - m] = np.clip(inner - body, 0, 1)
    out = gfx.over(out, _layer(edge, border))
    return out


def label(text, w, h, look, size=17, offset=0, fnt=gfx.SANS_BOLD, tracking=2, align="centre", pad=0):
    """Button text in the colours of a look, placed on a w x h canvas."""
    tt, tb, glow = LOOKS[look][5:8]
    t = gfx.styled_text(text, gfx.font(fnt, size), tt, tb, tracking=tracking, outline=1,
                        outline_col=(0.0, 0.02, 0.06), glow=3 if glow else 0,
                        glow_col=(0.35, 0.8, 1.0) if look != "p" else (1.0, 0.6, 0.1),
                        glow_strength=glow)
    t = gfx.crop_alpha(t, 0.02)
    out = np.zeros((h, w, 4), np.float32)
    th, tw = t.shape[:2]
    y = (h - th) // 2 + offset
    x = (w - tw) // 2 + offset if align == "centre" else pad + offset
    gfx.paste(out, t, x, y)
    return out


def chevron(w, h, colour, alpha=1.0):
    """A small '>' marker drawn at the left of a lit button."""
    s = 4
    m = Image.new("L", (w * s, h * s), 0)
    d = ImageDraw.Draw(m)
    cy = h * s / 2
    d.polygon([(0, cy - 7 * s), (6 * s, cy), (0, cy + 7 * s), (2.5 * s, cy)], fill=255)
    a = np.asarray(m.resize((w, h), Image.LANCZOS), np.float32) / 255.0
    return _layer(colour, a * alpha)


def button(text, w=BUTTON_W, h=BUTTON_H, size=17):
    looks = {}
    for look in "nlp":
        img = plate(w, h, look)
        off = LOOKS[look][8]
        img = gfx.over(img, label(text, w, h, look, size=size, offset=off))
        if look == "l":
            ch = chevron(12, h, (1.0, 0.85, 0.45))
            gfx.paste(img, ch, 12, 0)
            gfx.paste(img, chevron(12, h, (1.0, 0.85, 0.45))[:, ::-1], w - 24, 0)
        looks[look] = img
    return looks


def text_button(text, w, h, size=16):
    """A button that is only its text (option names)."""
    looks = {}
    for look in "nlp":
        img = label(text, w, h, look, size=size, offset=LOOKS[look][8], align="left", pad=14)
        if look != "n":
            gfx.paste(img, chevron(12, h, (1.0, 0.85, 0.45) if look == "l" else (1.0, 0.65, 0.2)), 0, 0)
        looks[look] = img
    return looks


def arrow_button(direction):
    """Square slider buttons with a triangle pointing left or right."""
    looks = {}
    s = 4
    for look in "nlp":
        img = plate(ICON, ICON, look, cut=7, margin=2)
        m = Image.new("L", (ICON * s, ICON * s), 0)
        d = ImageDraw.Draw(m)
        c = ICON * s / 2
        k = 8 * s
        if direction < 0:
            pts = [(c + k * 0.55, c - k), (c + k * 0.55, c + k), (c - k * 0.75, c)]
        else:
            pts = [(c - k * 0.55, c - k), (c - k * 0.55, c + k), (c + k * 0.75, c)]
        off = LOOKS[look][8] * s
        d.polygon([(x + off, y + off) for x, y in pts], fill=255)
        a = np.asarray(m.resize((ICON, ICON), Image.LANCZOS), np.float32) / 255.0
        col = LOOKS[look][5]
        img = gfx.over(img, _layer((0, 0.02, 0.06), _blur(a, 1.0) * 0.9))
        img = gfx.over(img, _layer(col, a))
        looks[look] = img
    return looks


def checkbox():
    looks = {}
    for look in "nlp":
        img = plate(ICON, ICON, look, cut=6, margin=2)
        inner = np.zeros((ICON, ICON), np.float32)
        inner[10:26, 10:26] = 1
        inner[12:24, 12:24] = 0
        img = gfx.over(img, _layer(LOOKS[look][3], inner * 0.6))
        looks[look] = img
    return looks


def check_mark():
    s = 4
    m = Image.new("L", (ICON * s, ICON * s), 0)
    d = ImageDraw.Draw(m)
    d.line([(9 * s, 18 * s), (15 * s, 25 * s), (28 * s, 9 * s)], fill=255, width=4 * s, joint="curve")
    a = np.asarray(m.resize((ICON, ICON), Image.LANCZOS), np.float32) / 255.0
    out = _layer((0.3, 0.9, 1.0), _blur(a, 2.0) * 1.2)
    out = gfx.over(out, _layer((0.85, 1.0, 1.0), a))
    return out


SEG_W, SEG_H, SEG_STEP = 22, 32, 26


def segment(k, lit):
    """Slider segment k (1..6): bars grow from left to right like a meter."""
    h = int(8 + k * 3.5)  # 11 .. 29 of the 32-pixel cell
    out = np.zeros((SEG_H, SEG_W, 4), np.float32)
    m = np.zeros((SEG_H, SEG_W), np.float32)
    m[SEG_H - 2 - h:SEG_H - 2, 3:SEG_W - 3] = 1
    t = (k - 1) / 5.0
    colour = np.array((0.2, 0.85, 1.0)) * (1 - t) + np.array((1.0, 0.8, 0.3)) * t
    if lit:
        out = gfx.over(out, _layer(colour, _blur(m, 2.0) * 0.9))
        body = _layer(colour, m)
        body[..., :3] += (np.linspace(0.35, 0.0, SEG_H)[:, None] * m)[..., None]
        out = gfx.over(out, body)
    else:
        inner = np.zeros_like(m)
        inner[SEG_H - 1 - h:SEG_H - 3, 4:SEG_W - 4] = 1
        out = gfx.over(out, _layer((0.02, 0.05, 0.1), m * 0.8))
        out = gfx.over(out, _layer((0.25, 0.45, 0.65), np.clip(m - inner, 0, 1) * 0.8))
    return out


def track():
    out = np.zeros((SEG_H, SEG_STEP * 5 + SEG_W, 4), np.float32)
    for k in range(1, 7):
        gfx.paste(out, segment(k, False), (k - 1) * SEG_STEP, 0)
    return out


def cursor():
    s = 4
    n = 32
    m = Image.new("L", (n * s, n * s), 0)
    d = ImageDraw.Draw(m)
    pts = [(1, 1), (1, 22), (6.5, 17), (10.5, 26), (14, 24.5), (10, 16), (17.5, 16)]
    d.polygon([(x * s, y * s) for x, y in pts], fill=255)
    a = np.asarray(m.resize((n, n), Image.LANCZOS), np.float32) / 255.0
    outline = np.asarray(_mask_img(a).filter(ImageFilter.MaxFilter(3)), np.float32) / 255.0
    out = _layer((0.3, 0.8, 1.0), _blur(outline, 2.0) * 0.8)
    out = gfx.over(out, _layer((0.0, 0.03, 0.08), outline))
    t = np.linspace(0, 1, n, dtype=np.float32)[:, None, None]
    col = np.asarray((1.0, 1.0, 1.0), np.float32) * (1 - t) + np.asarray((0.45, 0.85, 1.0), np.float32) * t
    body = np.concatenate([np.broadcast_to(col, (n, n, 3)), a[..., None]], -1)
    return gfx.over(out, body)


def heading(text, w=500, h=56, size=30):
    """A screen title with rule lines fading out to both sides."""
    t = gfx.crop_alpha(gfx.styled_text(text, gfx.font(gfx.SANS_BOLD, size), (1.0, 1.0, 1.0), (0.55, 0.78, 1.0),
                                       tracking=5, outline=2, outline_col=(0.0, 0.03, 0.1), glow=5,
                                       glow_col=(0.2, 0.55, 1.0), glow_strength=0.55), 0.02)
    out = np.zeros((h, w, 4), np.float32)
    th, tw = t.shape[:2]
    gap = 18
    lw = (w - tw) // 2 - gap
    if lw > 20:
        y = h // 2
        for side in (0, 1):
            x0 = 0 if side == 0 else (w + tw) // 2 + gap
            ramp = np.linspace(0, 1, lw) if side == 0 else np.linspace(1, 0, lw)
            line = np.zeros((5, lw, 4), np.float32)
            line[..., :3] = (0.4, 0.75, 1.0)
            line[..., 3] = ramp[None, :] ** 1.5 * np.array([0.15, 0.5, 1.0, 0.5, 0.15])[:, None]
            gfx.paste(out, line, x0, y - 2)
            dia = np.zeros((9, 9, 4), np.float32)
            yy, xx = np.mgrid[0:9, 0:9]
            dia[..., :3] = (1.0, 0.85, 0.45)
            dia[..., 3] = np.clip(4.5 - (np.abs(yy - 4) + np.abs(xx - 4)), 0, 1)
            gfx.paste(out, dia, x0 + lw - 5 if side == 0 else x0 - 4, y - 4)
    gfx.paste(out, t, (w - tw) // 2, (h - th) // 2)
    return out


def small_text(text, w, h, size=13, colour=(0.6, 0.75, 0.9), align="centre", fnt=gfx.SANS_BOLD, tracking=2):
    t = gfx.crop_alpha(gfx.styled_text(text, gfx.font(fnt, size), colour,
                                       tuple(c * 0.8 for c in colour), tracking=tracking, outline=1,
                                       outline_col=(0, 0.02, 0.05)), 0.02)
    out = np.zeros((h, w, 4), np.float32)
    th, tw = t.shape[:2]
    x = (w - tw) // 2 if align == "centre" else (0 if align == "left" else w - tw)
    gfx.paste(out, t, x, (h - th) // 2)
    return out


def title_logo():
    """'ASTRAL HERON' with the heron badge, for the main menu."""
    w, h = 620, 150
    out = np.zeros((h, w, 4), np.float32)
    em = gfx.emblem(132)
    word = gfx.crop_alpha(gfx.styled_text("ASTRAL HERON", gfx.font(gfx.SANS_BOLD, 46), (1.0, 1.0, 1.0),
                                          (0.45, 0.7, 1.0), tracking=4, outline=2, outline_col=(0.0, 0.03, 0.12),
                                          glow=6, glow_col=(0.2, 0.5, 1.0), glow_strength=0.6, shadow=3), 0.02)
    sub = gfx.crop_alpha(gfx.styled_text("DEFENDERS OF THE OUTER RIM", gfx.font(gfx.SANS_BOLD, 13),
                                         (1.0, 0.88, 0.55), (0.95, 0.65, 0.25), tracking=4, outline=1), 0.02)
    total = 132 + 6 + word.shape[1]
    if total > w:
        raise ValueError("title logo too wide: %d" % total)
    x0 = (w - total) // 2
    gfx.paste(out, em, x0, (h - 132) // 2)
    tx = x0 + 138
    gfx.paste(out, word, tx, 36)
    gfx.paste(out, sub, tx + (word.shape[1] - sub.shape[1]) // 2, 36 + word.shape[0] + 8)
    return out


# The planet of each level (surface colour stops and atmosphere), shared with
# the in-game backgrounds (tools/gameart).
LEVEL_PLANETS = [
    [(0, (0.05, 0.15, 0.4)), (0.5, (0.2, 0.5, 0.3)), (1, (0.9, 0.95, 1.0))],
    [(0, (0.3, 0.2, 0.15)), (0.6, (0.6, 0.45, 0.3)), (1, (0.95, 0.85, 0.7))],
    [(0, (0.4, 0.6, 0.8)), (0.6, (0.8, 0.9, 1.0)), (1, (1, 1, 1))],
    [(0, (0.3, 0.02, 0.0)), (0.6, (0.9, 0.35, 0.05)), (1, (1.0, 0.9, 0.4))],
    [(0, (0.15, 0.15, 0.17)), (1, (0.75, 0.75, 0.78))],
    [(0, (0.25, 0.05, 0.4)), (0.5, (0.6, 0.25, 0.8)), (1, (1.0, 0.8, 1.0))],
    [(0, (0.2, 0.1, 0.05)), (0.5, (0.7, 0.5, 0.2)), (1, (1.0, 0.9, 0.6))],
    [(0, (0.02, 0.1, 0.12)), (0.5, (0.1, 0.4, 0.45)), (1, (0.6, 0.95, 0.9))],
    [(0, (0.2, 0.25, 0.05)), (0.5, (0.5, 0.6, 0.1)), (1, (0.95, 1.0, 0.6))],
    [(0, (0.05, 0.0, 0.0)), (0.5, (0.4, 0.05, 0.1)), (1, (1.0, 0.5, 0.4))],
    [(0, (0.1, 0.2, 0.5)), (0.4, (0.35, 0.6, 0.95)), (0.8, (1.0, 0.85, 0.5)), (1, (1, 1, 1))],
]
LEVEL_ATMOSPHERES = [(0.4, 0.7, 1.0), (1.0, 0.8, 0.5), (0.7, 0.9, 1.0), (1.0, 0.5, 0.2), (0.6, 0.6, 0.7),
                     (0.8, 0.5, 1.0), (1.0, 0.8, 0.4), (0.4, 1.0, 0.9), (0.8, 1.0, 0.4), (1.0, 0.3, 0.3), (1.0, 0.9, 0.6)]


def level_icon(k):
    """A small planet for level k (1..11)."""
    p = gfx.planet(ICON, 100 + k, LEVEL_PLANETS[k - 1], atmosphere=LEVEL_ATMOSPHERES[k - 1], bands=2.0 if k in (2, 7, 11) else 0.0,
                   craters=4 if k == 5 else 0, rim=0.1, ring=(0.9, 0.85, 0.7) if k in (7, 11) else None)
    # The level number in the lower right corner.
    num = gfx.crop_alpha(gfx.styled_text(str(k), gfx.font(gfx.SANS_BOLD, 12), (1.0, 1.0, 1.0), (1.0, 0.85, 0.5),
                                         outline=1, outline_col=(0.0, 0.0, 0.05)), 0.02)
    gfx.paste(p, num, ICON - num.shape[1], ICON - num.shape[0])
    return p


def rank_icon(k):
    """Difficulty insignia: k gold chevrons."""
    n = 40
    s = 4
    m = Image.new("L", (n * s, n * s), 0)
    d = ImageDraw.Draw(m)
    step = 8
    top = (n - (k - 1) * step - 10) / 2
    for i in range(k):
        y = top + i * step
        pts = [(6, y), (20, y + 7), (34, y), (34, y + 5), (20, y + 12), (6, y + 5)]
        d.polygon([(x * s, yy * s) for x, yy in pts], fill=255)
    a = np.asarray(m.resize((n, n), Image.LANCZOS), np.float32) / 255.0
    out = _layer((1.0, 0.6, 0.1), _blur(a, 2.0) * 0.7)
    t = np.linspace(0, 1, n, dtype=np.float32)[:, None, None]
    col = np.asarray((1.0, 0.95, 0.7), np.float32) * (1 - t) + np.asarray((0.95, 0.6, 0.15), np.float32) * t
    return gfx.over(out, np.concatenate([np.broadcast_to(col, (n, n, 3)), a[..., None]], -1))


SLOT_W, SLOT_H = 296, 48


def slot_plate():
    return gfx.panel(SLOT_W, SLOT_H, cut=10, fill_top=(0.05, 0.1, 0.2), fill_bottom=(0.02, 0.04, 0.09),
                     fill_alpha=0.85, edge=(0.25, 0.5, 0.8), edge_alpha=0.7)


def solid_texture(path, colour, alpha):
    a = np.zeros((16, 16, 4), np.float32)
    a[..., :3] = colour
    a[..., 3] = alpha
    gfx.to_image(a).save(path, optimize=True)


BUTTON_TEXTS = {
    "new_game": "NEW GAME",
    "load_game": "SELECT LEVEL",
    "options": "OPTIONS",
    "credits": "HIGH SCORES",
    "authors": "CREDITS",
    "exit": "QUIT",
    "menu": "BACK",
    "novice": "NOVICE",
    "experienced": "EXPERIENCED",
    "professional": "PROFESSIONAL",
    "superman": "SUPERHUMAN",
    "sure_options": "OPTIONS",
}

HEADINGS = {
    "h_scores": "HALL OF FAME",
    "h_options": "OPTIONS",
    "h_levels": "SELECT LEVEL",
    "h_difficulty": "DIFFICULTY",
    "h_authors": "CREDITS",
    "h_paused": "PAUSED",
    "h_loading": "ENTERING SECTOR",
}


def build_ui():
    at = Atlas("ui.png", 1024, 1024)
    for key, text in BUTTON_TEXTS.items():
        if key == "sure_options":
            continue
        for look, img in button(text).items():
            at.add("b_%s_%s" % (key, look), img)
    for key, text in (("yes", "YES"), ("no", "NO")):
        for look, img in button(text, w=SMALL_W).items():
            at.add("b_%s_%s" % (key, look), img)
    for key, text in (("control", "MOUSE CONTROL"), ("invert_y", "TWO PLAYERS")):
        for look, img in text_button(text, 230, 36).items():
            at.add("t_%s_%s" % (key, look), img)
    for key, text in (("sound", "SOUND VOLUME"), ("music", "MUSIC VOLUME"), ("mouse", "MOUSE SPEED")):
        at.add("lbl_" + key, text_button(text, 230, 36)["n"])
    for look, img in arrow_button(-1).items():
        at.add("arrow_l_" + look, img)
    for look, img in arrow_button(1).items():
        at.add("arrow_r_" + look, img)
    for look, img in checkbox().items():
        at.add("check_" + look, img)
    at.add("check_mark", check_mark())
    for k in range(1, 7):
        at.add("seg%d" % k, segment(k, True))
    at.add("track", track())
    at.add("cursor", cursor())
    for key, text in HEADINGS.items():
        at.add(key, heading(text, w=320) if key == "h_paused" else heading(text))
    at.add("title", title_logo())
    for k in range(1, 12):
        at.add("icon%d" % k, level_icon(k))
    for k in range(1, 5):
        at.add("rank%d" % k, rank_icon(k))
    at.add("slot", slot_plate())
    at.add("question", small_text("ABANDON THIS MISSION?", 300, 26, size=15, colour=(0.9, 0.95, 1.0)))
    at.add("col_pilot", small_text("RANK   PILOT", 200, 20, size=12, align="left"))
    at.add("col_score", small_text("SCORE", 110, 20, size=12))
    at.add("footer", small_text("QUILLMAR ENGINE  v1.0", 220, 18, size=11, colour=(0.45, 0.6, 0.8), align="right"))
    return at


class Cut:
    """Pieces cut, texel for texel, out of atlases already saved, each with
    the ring of texels around it that filtered sampling at its edge reads,
    and set side by side in a texture of their own; rect() as Atlas.rect()."""

    def __init__(self, file_name, width, height):
        self.file_name = file_name
        self.width = width
        self.height = height
        self.rects = {}
        self.canvas = np.zeros((height, width, 4), np.uint8)
        self.x = 0

    def add(self, name, png_path, rect):
        x, y, w, h = rect
        block = np.asarray(Image.open(png_path).convert("RGBA"))[y - 1:y + h + 1, x - 1:x + w + 1]
        if self.x + w + 2 > self.width or h + 2 > self.height:
            raise ValueError("%s is full at %s" % (self.file_name, name))
        self.canvas[:h + 2, self.x:self.x + w + 2] = block
        self.rects[name] = (self.x + 1, 1, w, h)
        self.x += w + 2

    def save(self, path):
        Image.fromarray(self.canvas, "RGBA").save(path, optimize=True)

    def rect(self, name):
        return self.rects[name]


def cut_loading(textures, widgets, panels):
    """The loading screen's heading and panel in a texture of their own: the
    screen shows while a level's pictures are read, so it holds 0.5 MiB of
    pixels rather than the menus' two 4 MiB atlases. The pieces are the
    menus' atlases' own texels, so the screen looks as it did when it drew
    from those."""
    cut = Cut("loading.png", 1024, 128)
    cut.add("p_loading", os.path.join(textures, panels.file_name), panels.rect("p_loading"))
    cut.add("h_loading", os.path.join(textures, widgets.file_name), widgets.rect("h_loading"))
    cut.save(os.path.join(textures, cut.file_name))
    return cut


def build_panels(score_row0, score_step):
    at = Atlas("panels.png", 1024, 1024)
    scores = gfx.panel(500, 344, title_bar=36)
    # Alternate row stripes under the ten rows of the table.
    for i in range(10):
        if i % 2 == 0:
            y = score_row0 + i * score_step
            scores[y:y + score_step, 14:486, :3] += 0.05
    at.add("p_scores", scores)
    at.add("p_options", gfx.panel(510, 300))
    at.add("p_authors", gfx.panel(510, 322))
    at.add("p_difficulty", gfx.panel(360, 250))
    at.add("p_pause", gfx.panel(340, 236, title_bar=58))
    at.add("p_loading", gfx.panel(520, 70, cut=14, fill_alpha=0.6))
    return at
