"""Reads the game's bitmap fonts (.fnt and their texture) the way the engine
does, to measure and wrap texts and to draw them in previews."""

import math
import os

import numpy as np
from PIL import Image

_cache = {}


class Font:
    def __init__(self, folder, name):
        with open(os.path.join(folder, name + ".fnt"), "rb") as f:
            lines = [ln.rstrip(b"\r\n") for ln in f.read().split(b"\n")]
        lines = [ln for ln in lines if ln.strip()]
        head = [ln.split(b"\t") for ln in lines[:4]]
        self.tex_w = int(head[0][1])
        self.tex_h = int(head[1][1])
        self.cell_w = float(head[2][1])
        self.cell_h = float(head[3][1])
        self.widths = [0.0] * 160
        for i, ln in enumerate(lines[4:164]):
            parts = ln.split(b"\t")
            if len(parts) > 1:
                self.widths[i] = float(parts[1]) + 2.0
        self.texture = None
        self.folder = folder
        self.name = name

    @staticmethod
    def cell(c):
        c = ord(c) if isinstance(c, str) else c
        if 32 <= c <= 127:
            return c - 32
        if c >= 192:
            return c - 96
        if c >= 128:
            return c - 96
        return 0

    def text_width(self, text):
        return sum(self.widths[self.cell(ch)] for ch in text)

    def wrap(self, text, box_w):
        """The text box's word wrap: paragraphs at '#', words at blanks."""
        lines = []
        for para in text.split("#"):
            p = para.strip()
            if not p:
                lines.append("")
                continue
            gap = int(self.text_width(" "))
            line, lw = "", 0
            for word in para.split(" "):
                ww = int(self.text_width(word))
                if lw + ww >= box_w:
                    lines.append(line.strip())
                    line, lw = word + " ", gap + ww
                else:
                    line, lw = line + word + " ", lw + ww + gap
            lines.append(line.strip())
        return lines

    def load_texture(self, texture_folder):
        if self.texture is None:
            for folder in (texture_folder, self.folder):
                p = os.path.join(folder, self.name + ".tga")
                if os.path.exists(p):
                    self.texture = np.asarray(Image.open(p).convert("RGBA"), np.float32) / 255.0
                    break
        return self.texture

    def draw(self, canvas, x, y, text, texture_folder, texture=None):
        """Draws a line as CKFont::DrawText does: quads of the glyph width,
        advancing by 0.9 of it."""
        tex = texture if texture is not None else self.load_texture(texture_folder)
        if tex is None:
            return
        adv = 0.0
        for ch in text:
            i = self.cell(ch)
            col, row = i % 16, i // 16
            w = self.widths[i]
            u = int(self.cell_w) * col + 2
            v = int(self.cell_h) * row
            gw, gh = int(math.ceil(w)), int(self.cell_h)
            left, top = int(math.ceil(x + adv)), int(math.ceil(y))
            glyph = tex[v:v + gh, u:u + gw]
            _blend(canvas, glyph, left, top)
            adv += w * 0.9
        return adv


def _blend(dst, src, x, y):
    h, w = src.shape[:2]
    H, W = dst.shape[:2]
    x0, y0, x1, y1 = max(0, x), max(0, y), min(W, x + w), min(H, y + h)
    if x0 >= x1 or y0 >= y1:
        return
    s = src[y0 - y:y1 - y, x0 - x:x1 - x]
    a = s[..., 3:4]
    dst[y0:y1, x0:x1, :3] = s[..., :3] * a + dst[y0:y1, x0:x1, :3] * (1 - a)


def get(folder, name):
    key = (folder, name)
    if key not in _cache:
        _cache[key] = Font(folder, name)
    return _cache[key]


def cell_height(folder, name):
    return int(get(folder, name).cell_h)


def check_fits(folder, name, text, box_w):
    lines = get(folder, name).wrap(text, box_w)
    if len(lines) != 1 or not lines[0]:
        raise ValueError("%r does not fit on one line of %d pixels in %s: %r" % (text, box_w, name, lines))


def check_box(folder, name, text, box_w, box_h, linespace):
    f = get(folder, name)
    lines = f.wrap(text, box_w)
    step = int(f.cell_h) + linespace
    if len(lines) * step > box_h:
        raise ValueError("%d lines of %s do not fit %d pixels: %r" % (len(lines), name, box_h, lines))
    return lines
