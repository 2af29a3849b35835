"""Reads interface files and the strings file with the engine's rules and
composes a picture of each screen from its textures and fonts, so that a
layout can be looked at without running the game."""

import os

import numpy as np
from PIL import Image

import fonts


# ---------------------------------------------------------------- text files

def meaningful_lines(text):
    """The line reader's rules: '//' drops a whole line, '/*' .. '*/' drop
    whole lines, lines are trimmed, empty lines skipped. Yields (line,
    is_section)."""
    block = False
    for raw in text.replace("\0", "\n").split("\n"):
        line = raw
        if "//" in line:
            line = ""
        if "/*" in line:
            block = True
        if "*/" in line:
            block = False
            line = ""
        if block:
            line = ""
        line = line.strip(" \t\r\n")
        if not line:
            continue
        if len(line) >= 2 and line[0] == "[" and line[-1] == "]":
            yield line[1:-1], True
        else:
            yield line, False


def split(text, sep, quotes):
    """The tokenizer: tokens trimmed, quotes honoured when asked."""
    text = text.strip(" \t\r\n")
    out, tok, i, inq = [], "", 0, False
    if not text:
        return out
    while i < len(text):
        c = text[i]
        if quotes and c == '"':
            if inq and i + 1 < len(text) and text[i + 1] == '"':
                tok += '"'
                i += 2
                continue
            inq = not inq
        elif c == sep and not inq:
            out.append(tok if tok == " " else tok.strip(" \t\r\n"))
            tok = ""
        else:
            tok += c
        i += 1
    if tok or (text and text[-1] != sep):
        out.append(tok if tok == " " else tok.strip(" \t\r\n"))
    return out


def read_strings(path):
    table = {}
    with open(path, "rb") as f:
        text = f.read().decode("cp1252")
    for line, _ in meaningful_lines(text):
        parts = split(line, "^", True)
        if len(parts) >= 2:
            table[parts[0]] = parts[1]
    return table


class Element:
    def __init__(self, tag, params):
        self.tag = tag
        self.p = params

    def s(self, key):
        v = self.p.get(key, [])
        return v[0] if v else ""

    def i(self, key):
        try:
            return int(self.s(key) or 0)
        except ValueError:
            return 0

    @property
    def name(self):
        return self.s("name")

    @property
    def visible(self):
        return self.s("visible") != "false"

    @property
    def active(self):
        return self.s("active") != "false"


def read_interface(path):
    """Returns (elements, problems): the blocks of an interface file as the
    loader reads them, and the messages it would log."""
    with open(path, "rb") as f:
        text = f.read().decode("cp1252")
    elements, problems = [], []
    lines = list(meaningful_lines(text))
    i = 0
    while i < len(lines):
        line, section = lines[i]
        if not section:
            problems.append("%s: data outside a block: %s" % (path, line))
            break
        tag = line.lower()
        if "/" in tag:
            problems.append("%s: closing tag without an opening one: %s" % (path, line))
            break
        params = {}
        i += 1
        closed = False
        while i < len(lines):
            l2, sec2 = lines[i]
            i += 1
            if not sec2:
                parts = l2.split("=")
                if len(parts) < 2 or not parts[0].strip() or not parts[1].strip():
                    problems.append("%s: bad parameter line: %s" % (path, l2))
                    break
                key = parts[0].strip().lower()
                params[key] = [v.strip() for v in split(parts[1].lower(), ",", False)]
                continue
            low = l2.lower()
            if "/" not in low:
                continue
            if low.split("/", 1)[1] == tag:
                if tag in ("window", "button", "textbox", "cursor"):
                    elements.append(Element(tag, params))
                else:
                    problems.append("%s: unknown tag %s" % (path, tag))
                closed = True
            else:
                problems.append("%s: closing tag %s does not match %s" % (path, low, tag))
            break
        if not closed and i >= len(lines):
            if params:
                problems.append("%s: block %s not closed" % (path, tag))
    return elements, problems


# ---------------------------------------------------------------- composing

class Renderer:
    def __init__(self, data_dir):
        self.data = data_dir
        self.textures = {}
        self.font_dir = os.path.join(data_dir, "interface", "fonts")
        self.tex_dir = os.path.join(data_dir, "textures")

    def texture(self, name):
        if name not in self.textures:
            p = os.path.join(self.tex_dir, name)
            if name == "video" or not os.path.exists(p):
                self.textures[name] = None
            else:
                self.textures[name] = np.asarray(Image.open(p).convert("RGBA"), np.float32) / 255.0
        return self.textures[name]

    def draw_window(self, canvas, e, state=0, texture=None):
        tex = self.texture(texture or e.s("texture1"))
        w, h = e.i("width"), e.i("height")
        if tex is None or w <= 0 or h <= 0:
            return
        tw, th = max(1, e.i("twidth")), max(1, e.i("theight"))
        sx, sy = {0: (e.i("tx"), e.i("ty")), 1: (e.i("lx"), e.i("ly")), 2: (e.i("px"), e.i("py"))}[state]
        # Texture coordinates as the engine computes them, sampled at the
        # texel size of the real texture.
        H, W = tex.shape[:2]
        u0, v0 = sx / tw * W, sy / th * H
        u1, v1 = (sx + w) / tw * W, (sy + h) / th * H
        if abs((u1 - u0) - w) < 0.01 and abs((v1 - v0) - h) < 0.01:
            src = tex[int(round(v0)):int(round(v0)) + h, int(round(u0)):int(round(u0)) + w]
        else:
            img = Image.fromarray((tex * 255).astype(np.uint8), "RGBA")
            img = img.resize((w, h), Image.BILINEAR, box=(u0, v0, u1, v1))
            src = np.asarray(img, np.float32) / 255.0
        x, y = e.i("x"), e.i("y")
        additive = e.s("effect") == "additive.fx"
        _composite(canvas, src, x, y, additive)

    def draw_textbox(self, canvas, e, text, font_name=None):
        name = font_name or e.s("normal")
        try:
            f = fonts.get(self.font_dir, name)
        except OSError:
            return
        lines = f.wrap(text, e.i("width"))
        step = int(f.cell_h) + e.i("linespace")
        y = 0
        for line in lines:
            if y + step > e.i("height"):
                break
            xo = (e.i("width") - int(f.text_width(line))) // 2 if e.i("centered") else 0
            f.draw(canvas, e.i("x") + xo, e.i("y") + y, line, self.tex_dir)
            y += step

    def render(self, elements, texts=None, fonts_override=None, hover=None, pressed=None, mouse=None,
               show=None, hide=None, pictures=None, base=None):
        texts = texts or {}
        fonts_override = fonts_override or {}
        show, hide = set(show or ()), set(hide or ())
        pictures = pictures or {}
        canvas = np.zeros((480, 640, 3), np.float32) if base is None else base.copy()
        cursor = None
        for e in elements:
            if e.tag == "cursor":
                if e.name == "normal":
                    cursor = e
                continue
            visible = (e.visible or e.name in show) and e.name not in hide
            if not visible:
                continue
            if e.tag == "textbox":
                text = texts.get(e.name, self.strings.get(e.s("text"), ""))
                font = fonts_override.get(e.name)
                if e.name == hover and e.s("lit"):
                    font = e.s("lit")
                self.draw_textbox(canvas, e, text, font)
            else:
                state = 2 if e.name == pressed else 1 if e.name == hover else 0
                if e.tag != "button":
                    state = 0
                self.draw_window(canvas, e, state, pictures.get(e.name))
        if cursor is not None and mouse is not None:
            c = Element(cursor.tag, dict(cursor.p))
            c.p["x"], c.p["y"] = [str(mouse[0])], [str(mouse[1])]
            self.draw_window(canvas, c)
        return Image.fromarray((np.clip(canvas, 0, 1) * 255).astype(np.uint8), "RGB")


def _composite(dst, src, x, y, additive=False):
    h, w = src.shape[:2]
    H, W = dst.shape[:2]
    x0, y0, x1, y1 = max(0, x), max(0, y), min(W, x + w), min(H, y + h)
    if x0 >= x1 or y0 >= y1:
        return
    s = src[y0 - y:y1 - y, x0 - x:x1 - x]
    a = s[..., 3:4]
    if additive:
        dst[y0:y1, x0:x1] += s[..., :3] * a
    else:
        dst[y0:y1, x0:x1] = s[..., :3] * a + dst[y0:y1, x0:x1] * (1 - a)
