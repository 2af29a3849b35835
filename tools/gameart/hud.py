"""The in-game display's pictures: score digits, hearts, life bars, their
panels and the help panel, in the front end's glass-and-gold style.

The display lies along the screen's edges, where a player's ship can be held,
so it is slim and see-through: the panels are faint glass, and only the
digits, the hearts, the labels and the bars' fills are solid, none of them
as tall as half a ship."""

import numpy as np

import gfx
import paint as P

DIGIT = (10, 14)
HEART = (16, 14)
BAR_FRAME = (152, 16)     # label, then the bar's slot
BAR_FILL = (117, 8)       # 117 pixels at full health
BAR_FILL_AT = (30, 4)     # the fill's place inside the frame
PANEL_ALPHA = 0.3         # the glass behind the display's pieces


def digits():
    fnt = gfx.font(gfx.SANS_BOLD, 13)
    out = []
    for d in range(10):
        t = gfx.styled_text(str(d), fnt, (1.0, 0.97, 0.85), (1.0, 0.68, 0.2), outline=1,
                            outline_col=(0.02, 0.03, 0.08))
        t = gfx.crop_alpha(t, 0.02)
        out.append(gfx.centred(t, *DIGIT))
    return out


def heart(colour):
    w, h = HEART

    def draw(d, s):
        d.ellipse([1 * s, 1 * s, 8.4 * s, 8.4 * s], fill=255)
        d.ellipse([7.6 * s, 1 * s, 15 * s, 8.4 * s], fill=255)
        d.polygon([(1.3 * s, 6 * s), (14.7 * s, 6 * s), (8 * s, 13.4 * s)], fill=255)
    m = P.mask(w, h, draw)
    top = np.asarray(colour, np.float32)
    return P.shade_hull(m, np.clip(top * 1.2, 0, 1), top * 0.5, bevel=1.2, spec=0.8, outline=(0.05, 0.0, 0.02))


def bar_frame(label, edge):
    w, h = BAR_FRAME
    out = gfx.panel(w, h, cut=5, fill_top=(0.04, 0.08, 0.16), fill_bottom=(0.01, 0.03, 0.07),
                    fill_alpha=PANEL_ALPHA, edge=edge, edge_alpha=0.5)
    fnt = gfx.font(gfx.SANS_BOLD, 11)
    t = gfx.crop_alpha(gfx.styled_text(label, fnt, (1, 1, 1), edge, outline=1, outline_col=(0, 0, 0.05)), 0.02)
    gfx.paste(out, t, 6 + (20 - t.shape[1]) // 2, (h - t.shape[0]) // 2)
    # The empty slot the fill runs in.
    sx, sy = BAR_FILL_AT
    slot = np.zeros((h, w), np.float32)
    slot[sy:sy + BAR_FILL[1], sx:sx + BAR_FILL[0]] = 1
    return P.paint(out, slot, (0.0, 0.0, 0.02), 0.4)


def bar_fill(left, right):
    w, h = BAR_FILL
    t = np.linspace(0, 1, h, dtype=np.float32)[:, None]
    lit = 1.25 - 0.6 * np.abs(t - 0.3) * 2
    col = np.zeros((h, w, 4), np.float32)
    u = np.linspace(0, 1, w, dtype=np.float32)[None, :, None]
    col[..., :3] = (np.asarray(left, np.float32) * (1 - u) + np.asarray(right, np.float32) * u) * lit[..., None]
    col[..., 3] = 1.0
    col[..., :3] = np.clip(col[..., :3], 0, 1)
    # Segment notches every 13 pixels.
    col[:, 12::13, :3] *= 0.55
    return col


def score_panel(w, h, edge=(0.35, 0.75, 1.0)):
    """Faint glass with a crisp edge and nothing else: no glow, grid or
    accent reaches the digits, so each digit looks the same in every cell."""
    outer = gfx.cut_corner_mask(w, h, 5)
    inner = gfx.cut_corner_mask(w, h, 5, inset=1.0)
    t = np.linspace(0, 1, h, dtype=np.float32)[:, None, None]
    out = np.zeros((h, w, 4), np.float32)
    out[..., :3] = np.asarray((0.05, 0.10, 0.2), np.float32) * (1 - t) + np.asarray((0.02, 0.04, 0.09), np.float32) * t
    out[..., 3] = inner * PANEL_ALPHA
    rim = np.zeros((h, w, 4), np.float32)
    rim[..., :3] = edge
    rim[..., 3] = np.clip(outer - inner, 0, 1) * 0.9
    return gfx.over(out, rim)



def help_panel(w, h):
    return gfx.panel(w, h, cut=16, fill_alpha=0.88, title_bar=0)
