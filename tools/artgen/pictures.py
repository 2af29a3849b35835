"""Full-screen pictures: start-up logos, the final picture and the screen
backgrounds. Each is a 640 x 480 image placed 1:1 in the top-left corner
of a 1024 x 512 texture (a power of two; the unused part compresses to
almost nothing)."""

import math

import numpy as np
from PIL import Image

import gfx

SCREEN_W, SCREEN_H = 640, 480
TEX_W, TEX_H = 1024, 512


def _in_texture(arr, opaque=True):
    canvas = np.zeros((TEX_H, TEX_W, 4), np.float32)
    if opaque:
        canvas[..., 3] = 1.0
    canvas[:SCREEN_H, :SCREEN_W] = arr
    return canvas


def save_tga(arr, path):
    """Run-length encoded, colour-mapped TGA of 256 colours (the names of the
    start-up pictures are fixed as .tga; a palette keeps them small)."""
    img = gfx.to_image(_in_texture(arr)).convert("RGB")
    img = img.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    img.save(path, compression="tga_rle")


def save_png(arr, path):
    img = gfx.to_image(_in_texture(arr)).convert("RGB")
    gfx.palette(img, dither=True).save(path, optimize=True)


def _quantise(arr, levels=48):
    """Rounds colours so that flat and gradient areas form long runs."""
    out = arr.copy()
    out[..., :3] = np.round(np.clip(out[..., :3], 0, 1) * levels) / levels
    return out


def developer():
    """The studio's start-up picture: Quillmar."""
    img = gfx.space_gradient(SCREEN_W, SCREEN_H, (0.0, 0.0, 0.0), (0.015, 0.025, 0.06))
    gfx.stars(img, 11, 90, max_size=1.2, spikes=0)
    cx = SCREEN_W // 2
    gfx.glow_spot(img, cx, 170, 190, (0.05, 0.12, 0.22), 1.0, 2.2)
    em = gfx.emblem(200)
    gfx.paste(img, em, cx - 100, 70)
    word = gfx.styled_text("QUILLMAR", gfx.font(gfx.SANS_BOLD, 58), (1.0, 1.0, 1.0), (0.62, 0.74, 0.9),
                           tracking=14, outline=0, glow=6, glow_col=(0.3, 0.6, 1.0), glow_strength=0.45,
                           shadow=2)
    word = gfx.crop_alpha(word)
    gfx.paste(img, word, cx - word.shape[1] // 2, 300)
    line = np.zeros((3, 360, 4), np.float32)
    line[..., :3] = (0.95, 0.7, 0.3)
    line[..., 3] = np.sin(np.linspace(0, math.pi, 360))[None, :] * np.array([0.4, 1.0, 0.4])[:, None]
    gfx.paste(img, line, cx - 180, 300 + word.shape[0] + 14)
    sub = gfx.styled_text("S T U D I O", gfx.font(gfx.SANS_BOLD, 18), (1.0, 0.85, 0.5), (0.9, 0.6, 0.2),
                          tracking=6)
    sub = gfx.crop_alpha(sub)
    gfx.paste(img, sub, cx - sub.shape[1] // 2, 300 + word.shape[0] + 30)
    return _quantise(img, 255)


def publisher():
    """The publisher's start-up picture: Lumen Gate."""
    img = gfx.space_gradient(SCREEN_W, SCREEN_H, (0.02, 0.0, 0.02), (0.0, 0.0, 0.0))
    cx, cy = SCREEN_W // 2, 180
    s = 4
    big = Image.new("L", (260 * s, 260 * s), 0)
    from PIL import ImageDraw
    d = ImageDraw.Draw(big)
    for i, r in enumerate((120, 96, 72)):
        w = (12 - i * 3) * s
        d.arc([(130 - r) * s, (130 - r) * s, (130 + r) * s, (130 + r) * s], 180, 360, fill=255, width=w)
        d.rectangle([(130 - r) * s, 130 * s, (130 - r) * s + w, 220 * s], fill=255)
        d.rectangle([(130 + r) * s - w, 130 * s, (130 + r) * s, 220 * s], fill=255)
    m = np.asarray(big.resize((260, 260), Image.LANCZOS), np.float32) / 255.0
    t = np.linspace(0, 1, 260, dtype=np.float32)[:, None, None]
    col = np.asarray((1.0, 0.8, 0.45), np.float32) * (1 - t) + np.asarray((0.85, 0.3, 0.15), np.float32) * t
    gate = np.concatenate([np.broadcast_to(col, (260, 260, 3)), m[..., None]], -1)
    gfx.glow_spot(img, cx, cy + 40, 110, (0.5, 0.3, 0.12), 0.6, 1.6)
    gfx.paste(img, gate, cx - 130, cy - 110)
    gfx.flare(img, cx, cy + 60, 40, (1.0, 0.9, 0.7), 1.0)
    word = gfx.crop_alpha(gfx.styled_text("LUMEN GATE", gfx.font(gfx.SERIF_BOLD, 46), (1.0, 0.95, 0.85),
                                          (0.85, 0.65, 0.4), tracking=8, shadow=2))
    gfx.paste(img, word, cx - word.shape[1] // 2, 330)
    sub = gfx.crop_alpha(gfx.styled_text("P U B L I S H I N G", gfx.font(gfx.SANS, 16), (0.8, 0.8, 0.85),
                                         (0.6, 0.6, 0.7), tracking=4))
    gfx.paste(img, sub, cx - sub.shape[1] // 2, 330 + word.shape[0] + 16)
    return _quantise(img, 255)


def horizon(img, cx, cy, r, seed, stops, atmosphere, light_y=-1.0):
    """A huge planet whose upper limb crosses the picture."""
    h, w = img.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    dx, dy = (xx - cx) / r, (yy - cy) / r
    d = np.sqrt(dx * dx + dy * dy)
    inside = np.clip((1.0 - d) * r + 0.5, 0, 1)
    z = np.sqrt(np.clip(1 - d * d, 0, 1))
    tex = gfx.fbm(w, h, seed, octaves=7, base=5)
    band = np.sin((dy * 30.0 + tex * 3.0)) * 0.5 + 0.5
    surf = gfx.gradient_map(tex * 0.6 + band * 0.4, stops)
    lam = np.clip(-dy * 0.9 * -light_y + z * 0.35, 0, 1)
    col = surf * (0.05 + lam * 0.9)[..., None]
    limb = np.clip(1 - z, 0, 1) ** 4
    col += np.asarray(atmosphere, np.float32) * (limb * 0.9)[..., None]
    img[..., :3] = img[..., :3] * (1 - inside[..., None]) + col * inside[..., None]
    # Atmosphere glow above the limb.
    out = np.clip(d - 1.0, 0, None) * r
    glow = np.exp(-out / 18.0) * (d > 1.0) * 0.9 + np.exp(-out / 70.0) * (d > 1.0) * 0.35
    img[..., :3] += np.asarray(atmosphere, np.float32) * glow[..., None]
    return img


def final():
    """The picture after the last level: dawn over a rescued world."""
    img = gfx.space_gradient(SCREEN_W, SCREEN_H, (0.0, 0.0, 0.02), (0.03, 0.02, 0.08))
    gfx.stars(img, 21, 160, max_size=1.6, spikes=3)
    horizon(img, 320, 1150, 820, 31, [(0, (0.05, 0.15, 0.35)), (0.5, (0.1, 0.35, 0.5)), (0.7, (0.7, 0.65, 0.5)),
                                      (1, (0.95, 0.95, 1.0))], (0.45, 0.7, 1.0))
    gfx.glow_spot(img, 500, 336, 240, (1.0, 0.6, 0.25), 0.6, 2.5)
    gfx.flare(img, 500, 338, 110, (1.0, 0.85, 0.6), 1.4)
    em = gfx.emblem(130)
    gfx.paste(img, em, SCREEN_W // 2 - 65, 28)
    word = gfx.crop_alpha(gfx.styled_text("THE  RIM  IS  SAFE", gfx.font(gfx.SANS_BOLD, 30), (1.0, 0.97, 0.85),
                                          (1.0, 0.72, 0.3), tracking=5, glow=5, glow_col=(1.0, 0.5, 0.1),
                                          glow_strength=0.5, shadow=2))
    gfx.paste(img, word, SCREEN_W // 2 - word.shape[1] // 2, 166)
    return _quantise(img, 255)


def background_main():
    img = gfx.space_gradient(SCREEN_W, SCREEN_H, (0.01, 0.012, 0.04), (0.025, 0.015, 0.06))
    gfx.nebula(img, 41, [(0.35, 0.12, 0.55), (0.15, 0.25, 0.6), (0.05, 0.45, 0.55), (0.55, 0.15, 0.35)],
               strength=0.75, threshold=0.38, scale=2)
    gfx.stars(img, 42, 700, max_size=2.4, spikes=7)
    pl = gfx.planet(360, 43, [(0, (0.12, 0.05, 0.2)), (0.35, (0.45, 0.2, 0.35)), (0.6, (0.85, 0.5, 0.35)),
                              (0.8, (0.95, 0.8, 0.55)), (1, (1.0, 0.95, 0.85))],
                    light=(-0.75, -0.5, 0.45), atmosphere=(1.0, 0.55, 0.35), bands=2.5, rim=0.22,
                    ring=(0.85, 0.75, 0.6))
    gfx.paste(img, pl, 330, 170)
    moon = gfx.planet(64, 44, [(0, (0.2, 0.2, 0.25)), (1, (0.8, 0.8, 0.85))], light=(-0.75, -0.5, 0.45),
                      atmosphere=(0.5, 0.6, 0.8), craters=6, rim=0.1)
    gfx.paste(img, moon, 330, 190)
    return img


def background_space():
    img = gfx.space_gradient(SCREEN_W, SCREEN_H, (0.008, 0.012, 0.035), (0.01, 0.02, 0.05))
    gfx.nebula(img, 51, [(0.05, 0.2, 0.45), (0.1, 0.35, 0.55), (0.3, 0.15, 0.5)], strength=0.55,
               threshold=0.42, scale=2)
    gfx.stars(img, 52, 650, max_size=2.0, spikes=5)
    pl = gfx.planet(150, 53, [(0, (0.05, 0.12, 0.3)), (0.5, (0.1, 0.4, 0.6)), (1, (0.7, 0.9, 1.0))],
                    light=(0.6, -0.6, 0.5), atmosphere=(0.4, 0.75, 1.0), rim=0.12)
    gfx.paste(img, pl, -40, 360)
    return img


def background_loading():
    img = gfx.space_gradient(SCREEN_W, SCREEN_H, (0.0, 0.0, 0.02), (0.01, 0.02, 0.06))
    gfx.nebula(img, 61, [(0.1, 0.3, 0.6), (0.4, 0.2, 0.6)], strength=0.4, threshold=0.5, scale=2)
    gfx.stars(img, 62, 500, max_size=2.0, spikes=4)
    horizon(img, 320, 1320, 960, 63, [(0, (0.05, 0.1, 0.2)), (0.5, (0.2, 0.35, 0.45)), (1, (0.6, 0.75, 0.8))],
            (0.3, 0.65, 1.0))
    return img
