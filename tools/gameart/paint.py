"""Drawing helpers of the game art: anti-aliased masks, blurs, bevelled
hull shading, glows and tileable noise. Arrays are float RGBA (h, w, 4) in
0..1 with straight alpha, as in tools/artgen/gfx.py."""

import math

import numpy as np
from PIL import Image, ImageDraw

from gfx import gradient_map, over  # noqa: F401  (re-exported for the art modules)

SS = 4  # supersampling of vector masks


def blur(a, r):
    """Gaussian-like blur (three box passes) of a 2-D array; r in pixels."""
    if r <= 0:
        return a
    k = max(1, int(round(r * 0.9)))
    out = a.astype(np.float32)
    for axis in (0, 1):
        for _ in range(3):
            pad = [(0, 0), (0, 0)]
            pad[axis] = (k, k)
            p = np.pad(out, pad, mode="edge")
            c = np.cumsum(p, axis=axis, dtype=np.float64)
            c = np.concatenate([np.zeros_like(np.take(c, [0], axis=axis)), c], axis=axis)
            n = out.shape[axis]
            hi = np.take(c, np.arange(2 * k + 1, 2 * k + 1 + n), axis=axis)
            lo = np.take(c, np.arange(0, n), axis=axis)
            out = ((hi - lo) / (2 * k + 1)).astype(np.float32)
    return out


def blur_wrap_x(a, r):
    """Blur that wraps around horizontally (for tiles)."""
    pad = int(r * 4) + 2
    p = np.concatenate([a[:, -pad:], a, a[:, :pad]], axis=1)
    return blur(p, r)[:, pad:-pad]


def mask(w, h, draw):
    """A w x h anti-aliased mask; draw(d, s) paints with ImageDraw d in
    coordinates scaled by s."""
    m = Image.new("L", (w * SS, h * SS), 0)
    draw(ImageDraw.Draw(m), SS)
    return np.asarray(m.resize((w, h), Image.LANCZOS), np.float32) / 255.0


def poly_mask(w, h, polys, mirror=True):
    """Polygons in centred coordinates (x right, y down, origin at the
    centre); mirror repeats each one across the horizontal axis."""
    def draw(d, s):
        for p in polys:
            for sign in ((1, -1) if mirror else (1,)):
                d.polygon([((x + w / 2) * s, (sign * y + h / 2) * s) for x, y in p], fill=255)
    return mask(w, h, draw)


def ellipse_mask(w, h, cx, cy, rx, ry):
    return mask(w, h, lambda d, s: d.ellipse([(cx - rx + w / 2) * s, (cy - ry + h / 2) * s,
                                              (cx + rx + w / 2) * s, (cy + ry + h / 2) * s], fill=255))


def rgba(rgb, alpha):
    out = np.zeros(alpha.shape + (4,), np.float32)
    out[..., :3] = rgb
    out[..., 3] = np.clip(alpha, 0, 1)
    return out


def add_glow(dst, rgb, amount):
    """Light added to a sprite: raises colour and alpha (for additive
    looking glows inside alpha-blended sprites)."""
    amount = np.clip(amount, 0, None)
    a = dst[..., 3]
    na = np.clip(a + amount * (1 - a), 0, 1)
    col = (dst[..., :3] * a[..., None] + np.asarray(rgb, np.float32) * amount[..., None]) / np.maximum(na, 1e-6)[..., None]
    dst[..., :3] = np.clip(col, 0, 1)
    dst[..., 3] = na
    return dst


def radial(w, h, cx=0.0, cy=0.0, sx=1.0, sy=1.0):
    """Distance from (cx, cy) in centred pixel coordinates, scaled by
    (sx, sy)."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    x = (xx + 0.5 - w / 2 - cx) / sx
    y = (yy + 0.5 - h / 2 - cy) / sy
    return np.sqrt(x * x + y * y)


def coords(w, h):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    return xx + 0.5 - w / 2, yy + 0.5 - h / 2


def shade_hull(m, base_top, base_bottom, rim=(0.6, 0.8, 1.0), bevel=2.5, light=(-0.55, -0.7, 0.6),
               spec=0.55, noise_seed=None, panel_lines=0.0, outline=(0.02, 0.03, 0.06)):
    """A bevelled, lit metal body from a mask: a height field from the
    blurred mask, its normals lit from the upper left, base colours graded
    from top to bottom, a dark outline for contrast on any background."""
    h, w = m.shape
    height = blur(m, bevel)
    gy, gx = np.gradient(height)
    nz = np.full_like(height, 0.35)
    n = np.sqrt(gx * gx + gy * gy + nz * nz)
    nx, ny, nz = -gx / n, -gy / n, nz / n
    L = np.asarray(light, np.float32)
    L /= np.linalg.norm(L)
    lam = np.clip(nx * L[0] + ny * L[1] + nz * L[2], 0, 1)
    t = np.linspace(0, 1, h, dtype=np.float32)[:, None, None]
    base = np.asarray(base_top, np.float32) * (1 - t) + np.asarray(base_bottom, np.float32) * t
    base = np.broadcast_to(base, (h, w, 3)).copy()
    if noise_seed is not None:
        rng = np.random.default_rng(noise_seed)
        grain = blur(rng.random((h, w)).astype(np.float32), 1.2)
        base *= (0.9 + 0.2 * grain)[..., None]
    if panel_lines:
        rng = np.random.default_rng(7 if noise_seed is None else noise_seed + 1)
        lines = np.zeros((h, w), np.float32)
        for _ in range(max(2, w // 14)):
            x = rng.integers(2, max(3, w - 2))
            lines[:, x] = 1
        for _ in range(max(1, h // 12)):
            y = rng.integers(2, max(3, h - 2))
            lines[y, :] = 1
        lines *= blur(m, 2.0) > 0.9
        base *= (1 - panel_lines * lines)[..., None]
    # Half-Lambert with a little ambient so the dark side keeps its form.
    lit = base * (0.28 + 0.95 * lam)[..., None]
    r = np.asarray(L, np.float32)
    hv = r + np.asarray((0, 0, 1), np.float32)
    hv /= np.linalg.norm(hv)
    sp = np.clip(nx * hv[0] + ny * hv[1] + nz * hv[2], 0, 1) ** 24 * spec
    lit += sp[..., None]
    # Rim light on the lower right edge.
    edge = np.clip(m - blur(m, 1.2) * 1.0, 0, 1)
    rim_amt = np.clip(nx * 0.5 + ny * 0.7, 0, 1) * np.clip((1 - nz) * 2, 0, 1) * 0.5
    lit += np.asarray(rim, np.float32) * rim_amt[..., None]
    out = rgba(np.clip(lit, 0, 1), m)
    # Dark outline one pixel outside the silhouette.
    grown = np.clip(blur(m, 1.0) * 2.2, 0, 1)
    ring = np.clip(grown - m, 0, 1) * 0.85
    out = over(rgba(outline, ring), out)
    del edge
    return out


def paint(dst, m, rgb, alpha=1.0):
    """Paints colour rgb through mask m over dst."""
    return over(dst, rgba(rgb, m * alpha))


def tileable_noise(w, h, seed, octaves=6, base=3, persistence=0.55):
    """Fractal value noise in 0..1 that wraps around horizontally: noise a
    little wider than asked, its extra columns cross-faded into the first
    ones, so the last column runs on into the first."""
    extra = max(8, w // 8)
    W = w + extra
    rng = np.random.default_rng(seed)
    out = np.zeros((h, W), np.float32)
    amp, total = 1.0, 0.0
    for o in range(octaves):
        n = base * (2 ** o)
        gw = max(2, int(n * W / max(W, h)) + 2)
        gh = max(2, int(n * h / max(W, h)) + 2)
        grid = rng.random((gh, gw)).astype(np.float32)
        out += amp * np.asarray(Image.fromarray(grid, "F").resize((W, h), Image.BICUBIC))
        total += amp
        amp *= persistence
    out /= total
    t = (np.arange(extra, dtype=np.float32) / extra)[None, :]
    out[:, :extra] = out[:, w:] * (1 - t) + out[:, :extra] * t
    out = out[:, :w]
    lo, hi = np.percentile(out, 1), np.percentile(out, 99)
    return np.clip((out - lo) / max(hi - lo, 1e-6), 0.0, 1.0)


def down2(arr):
    """Halves an RGBA array (premultiplied box filter)."""
    h, w = arr.shape[:2]
    a = arr[:h // 2 * 2, :w // 2 * 2]
    pm = a[..., :3] * a[..., 3:4]
    pm = pm.reshape(h // 2, 2, w // 2, 2, 3).mean(axis=(1, 3))
    al = a[..., 3].reshape(h // 2, 2, w // 2, 2).mean(axis=(1, 3))
    rgb = pm / np.maximum(al, 1e-6)[..., None]
    return np.concatenate([rgb, al[..., None]], axis=-1).astype(np.float32)


def rotate(arr, degrees):
    """Rotates an RGBA array about its centre (same size)."""
    img = Image.fromarray((np.clip(arr, 0, 1) * 255 + 0.5).astype(np.uint8), "RGBA")
    img = img.rotate(degrees, resample=Image.BICUBIC)
    return np.asarray(img, np.float32) / 255.0


def hflip(arr):
    return arr[:, ::-1].copy()


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


def angle_field(w, h):
    x, y = coords(w, h)
    return np.arctan2(y, x)


def hsv_shift(rgb, amount):
    """Rotates hue a little by mixing channels (cheap tint variation)."""
    c, s = math.cos(amount), math.sin(amount)
    k = 1 / 3.0
    sq = math.sqrt(k)
    m = np.array([[c + (1 - c) * k, k * (1 - c) - sq * s, k * (1 - c) + sq * s],
                  [k * (1 - c) + sq * s, c + k * (1 - c), k * (1 - c) - sq * s],
                  [k * (1 - c) - sq * s, k * (1 - c) + sq * s, c + k * (1 - c)]], np.float32)
    return np.clip(rgb @ m.T, 0, 1)
