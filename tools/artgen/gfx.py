"""Drawing primitives of the art generator: noise, stars, nebulae, planets,
glows, vector shapes and text, all deterministic (seeded)."""

import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
SANS_BOLD = FONT_DIR + "DejaVuSans-Bold.ttf"
SANS = FONT_DIR + "DejaVuSans.ttf"
COND_BOLD = FONT_DIR + "DejaVuSansCondensed-Bold.ttf"
SERIF_BOLD = FONT_DIR + "DejaVuSerif-Bold.ttf"


def font(path, size):
    return ImageFont.truetype(path, size)


# ---------------------------------------------------------------- arrays

def to_image(rgba):
    """Float RGBA array (h, w, 4) in 0..1 to an 8-bit PIL image."""
    a = np.clip(rgba * 255.0 + 0.5, 0, 255).astype(np.uint8)
    return Image.fromarray(a, "RGBA")


def palette(img, dither=False):
    """Reduces a picture to 256 colours (alpha kept) so that its PNG stays
    small; libimagequant when Pillow has it, else Pillow's own quantiser."""
    method = Image.Quantize.LIBIMAGEQUANT if Image.core.HAVE_LIBIMAGEQUANT else (
        Image.Quantize.FASTOCTREE if img.mode == "RGBA" else Image.Quantize.MEDIANCUT)
    return img.quantize(256, method=method, dither=Image.Dither.FLOYDSTEINBERG if dither else Image.Dither.NONE)


def to_array(img):
    return np.asarray(img.convert("RGBA"), dtype=np.float32) / 255.0


def over(dst, src):
    """Porter-Duff 'over' of two straight-alpha float RGBA arrays."""
    sa = src[..., 3:4]
    da = dst[..., 3:4]
    oa = sa + da * (1.0 - sa)
    rgb = (src[..., :3] * sa + dst[..., :3] * da * (1.0 - sa)) / np.maximum(oa, 1e-6)
    return np.concatenate([rgb, oa], axis=-1)


def add_light(dst, rgb, amount):
    """Adds light (rgb times amount, both arrays or scalars) to an opaque
    float RGB(A) array in place."""
    dst[..., :3] += np.asarray(rgb, np.float32) * amount[..., None]


def solid(w, h, colour):
    a = np.zeros((h, w, 4), np.float32)
    a[...] = colour
    return a


# ---------------------------------------------------------------- noise

def fbm(w, h, seed, octaves=6, base=3, persistence=0.55):
    """Fractal value noise in 0..1, shape (h, w)."""
    rng = np.random.default_rng(seed)
    out = np.zeros((h, w), np.float32)
    amp, total = 1.0, 0.0
    for o in range(octaves):
        n = base * (2 ** o)
        gw = max(2, int(n * w / max(w, h)) + 2)
        gh = max(2, int(n * h / max(w, h)) + 2)
        grid = rng.random((gh, gw)).astype(np.float32)
        layer = np.asarray(Image.fromarray(grid, "F").resize((w, h), Image.BICUBIC))
        out += amp * layer
        total += amp
        amp *= persistence
    out /= total
    lo, hi = np.percentile(out, 1), np.percentile(out, 99)
    return np.clip((out - lo) / max(hi - lo, 1e-6), 0.0, 1.0)


def gradient_map(values, stops):
    """Maps values 0..1 through colour stops [(pos, (r, g, b)), ...]."""
    pos = np.array([s[0] for s in stops], np.float32)
    cols = np.array([s[1] for s in stops], np.float32)
    out = np.zeros(values.shape + (3,), np.float32)
    for c in range(3):
        out[..., c] = np.interp(values, pos, cols[:, c])
    return out


# ---------------------------------------------------------------- space

def space_gradient(w, h, top, bottom):
    t = np.linspace(0.0, 1.0, h, dtype=np.float32)[:, None, None]
    rgb = np.asarray(top, np.float32) * (1 - t) + np.asarray(bottom, np.float32) * t
    a = np.ones((h, w, 1), np.float32)
    return np.concatenate([np.broadcast_to(rgb, (h, w, 3)).copy(), a], axis=-1)


def nebula(img, seed, colours, strength=1.0, threshold=0.45, sharp=1.6, scale=3):
    """Adds coloured nebula clouds (light) to an opaque float image."""
    h, w = img.shape[:2]
    base = fbm(w, h, seed, octaves=7, base=scale)
    detail = fbm(w, h, seed + 1, octaves=6, base=scale * 2)
    dens = np.clip((base - threshold) / (1.0 - threshold), 0.0, 1.0) ** sharp
    dens *= 0.55 + 0.45 * detail
    hue = fbm(w, h, seed + 2, octaves=3, base=2)
    stops = [(i / (len(colours) - 1), c) for i, c in enumerate(colours)]
    col = gradient_map(hue, stops)
    img[..., :3] += col * (dens * strength)[..., None]
    # Dark dust lanes cut through the bright gas.
    dust = fbm(w, h, seed + 3, octaves=6, base=scale * 2)
    lanes = np.clip((dust - 0.62) / 0.38, 0, 1) * dens
    img[..., :3] *= (1.0 - 0.6 * lanes)[..., None]
    return img


def stars(img, seed, count, max_size=2.6, tint=True, spikes=6):
    """Scatters stars (additive) over an opaque float image."""
    h, w = img.shape[:2]
    rng = np.random.default_rng(seed)
    xs = rng.random(count) * w
    ys = rng.random(count) * h
    mag = rng.random(count) ** 3.5
    palette = np.array([(1.0, 1.0, 1.0), (0.75, 0.85, 1.0), (1.0, 0.92, 0.78),
                        (0.8, 0.9, 1.0), (1.0, 0.8, 0.7)], np.float32)
    cols = palette[rng.integers(0, len(palette), count)] if tint else np.ones((count, 3), np.float32)
    order = np.argsort(mag)
    for i in order:
        x, y, m = xs[i], ys[i], mag[i]
        sigma = 0.45 + m * max_size * 0.5
        r = int(math.ceil(sigma * 3 + 1))
        x0, x1 = max(0, int(x) - r), min(w, int(x) + r + 2)
        y0, y1 = max(0, int(y) - r), min(h, int(y) + r + 2)
        if x0 >= x1 or y0 >= y1:
            continue
        gx = np.arange(x0, x1, dtype=np.float32) + 0.5 - x
        gy = np.arange(y0, y1, dtype=np.float32) + 0.5 - y
        d2 = gy[:, None] ** 2 + gx[None, :] ** 2
        k = np.exp(-d2 / (2 * sigma * sigma)) * (0.25 + 0.95 * m)
        img[y0:y1, x0:x1, :3] += cols[i] * k[..., None]
    # A few bright stars with diffraction spikes.
    for j in range(spikes):
        i = order[-1 - j]
        flare(img, xs[i], ys[i], 10 + 14 * mag[i], cols[i], 0.55)
    return img


def flare(img, x, y, length, colour, strength=1.0):
    """A star with a soft halo and four thin spikes (additive)."""
    h, w = img.shape[:2]
    r = int(length) + 2
    x0, x1 = max(0, int(x) - r), min(w, int(x) + r + 1)
    y0, y1 = max(0, int(y) - r), min(h, int(y) + r + 1)
    if x0 >= x1 or y0 >= y1:
        return img
    gx = np.arange(x0, x1, dtype=np.float32) + 0.5 - x
    gy = np.arange(y0, y1, dtype=np.float32) + 0.5 - y
    ax, ay = np.abs(gx)[None, :], np.abs(gy)[:, None]
    d2 = ax ** 2 + ay ** 2
    halo = np.exp(-d2 / (2 * (length * 0.12) ** 2)) * 1.2 + np.exp(-np.sqrt(d2) / (length * 0.25)) * 0.25
    spike = (np.exp(-ay ** 2 / 0.6) * np.clip(1 - ax / length, 0, 1) ** 2 +
             np.exp(-ax ** 2 / 0.6) * np.clip(1 - ay / length, 0, 1) ** 2)
    k = (halo + spike * 0.9) * strength
    img[y0:y1, x0:x1, :3] += np.asarray(colour, np.float32) * k[..., None]
    return img


def glow_spot(img, cx, cy, radius, colour, strength=1.0, power=2.0):
    """Radial additive glow."""
    h, w = img.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.sqrt((xx - cx) ** 2 + (yy - cy) ** 2) / radius
    k = np.clip(1.0 - d, 0, 1) ** power * strength
    img[..., :3] += np.asarray(colour, np.float32) * k[..., None]
    return img


def planet(size, seed, stops, light=(-0.6, -0.45, 0.65), atmosphere=(0.35, 0.6, 1.0),
           bands=0.0, craters=0, rim=0.09, ring=None):
    """A lit planet with surface noise, atmosphere rim and optional ring,
    as a straight-alpha float RGBA array of size x size (the disk has
    radius size * (0.5 - rim))."""
    n = size
    r = n * (0.5 - rim)
    c = n / 2.0
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float32)
    x = (xx + 0.5 - c) / r
    y = (yy + 0.5 - c) / r
    d2 = x * x + y * y
    z = np.sqrt(np.clip(1.0 - d2, 0, 1))
    L = np.asarray(light, np.float32)
    L = L / np.linalg.norm(L)
    lam = x * L[0] + y * L[1] + z * L[2]
    # Surface: noise looked up through a sphere-like distortion.
    tex = fbm(n, n, seed, octaves=7, base=4)
    if bands:
        band = np.sin((y * 7.0 + (tex - 0.5) * bands) * math.pi) * 0.5 + 0.5
        tex = tex * 0.45 + band * 0.55
    warp_x = np.clip((np.arcsin(np.clip(x / np.maximum(np.sqrt(1 - np.clip(y * y, 0, 0.999)), 1e-3), -1, 1))
                      / math.pi + 0.5) * (n - 1), 0, n - 1).astype(np.int32)
    warp_y = np.clip((np.arcsin(np.clip(y, -1, 1)) / math.pi + 0.5) * (n - 1), 0, n - 1).astype(np.int32)
    surf = tex[warp_y, warp_x]
    col = gradient_map(surf, stops)
    rng = np.random.default_rng(seed + 7)
    for _ in range(craters):
        cx, cy = rng.uniform(-0.8, 0.8, 2)
        cr = rng.uniform(0.04, 0.16)
        dd = np.sqrt((x - cx) ** 2 + (y - cy) ** 2) / cr
        col *= (1.0 - 0.25 * np.exp(-((dd - 1.0) ** 2) * 18) * 0.0 - 0.22 * (dd < 0.9))[..., None]
        col += 0.10 * np.exp(-((dd - 1.0) ** 2) * 25)[..., None]
    shade = np.clip(lam, 0, 1) ** 0.9
    ambient = 0.035
    lit = col * (ambient + shade * 1.05)[..., None]
    # Atmosphere: scattering at the limb on the lit side.
    limb = np.clip(1.0 - z, 0, 1) ** 3
    lit += np.asarray(atmosphere, np.float32) * (limb * np.clip(lam + 0.25, 0, 1) * 0.9)[..., None]
    out = np.zeros((n, n, 4), np.float32)
    out[..., :3] = lit
    # Edge anti-aliasing.
    dist = np.sqrt(d2)
    aa = np.clip((1.0 - dist) * r + 0.5, 0, 1)
    out[..., 3] = aa
    # Outer halo.
    halo = np.exp(-np.clip(dist - 1.0, 0, None) * r / (n * rim * 0.35)) * (dist > 1.0)
    sun = np.clip((x * L[0] + y * L[1]) / np.maximum(dist, 1e-3) + 0.35, 0, 1)
    edge = (n / 2.0) / r
    fade = np.clip(1.0 - (dist - 1.0) / max(edge - 1.0, 1e-3), 0, 1) ** 2
    halo_a = halo * fade * (0.25 + 0.75 * sun) * 0.85
    # The disk (with its anti-aliased rim) goes over the halo: the pixels
    # the rim only partly covers keep the limb's colour, not the halo's.
    halo_layer = np.zeros_like(out)
    halo_layer[..., :3] = np.asarray(atmosphere, np.float32)
    halo_layer[..., 3] = halo_a * (dist > 1.0)
    out = over(halo_layer, out)
    if ring is not None:
        out = planet_ring(out, r, ring, L)
    return out


def planet_ring(pl, r, colour, L, tilt=0.28, inner=1.35, outer=2.1):
    """Draws an elliptic ring around a planet array (behind and in front)."""
    n = pl.shape[0]
    c = n / 2.0
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float32)
    x = (xx + 0.5 - c) / r
    y = (yy + 0.5 - c) / r
    # Rotate slightly.
    ang = -0.35
    xr = x * math.cos(ang) - y * math.sin(ang)
    yr = x * math.sin(ang) + y * math.cos(ang)
    e = np.sqrt(xr * xr + (yr / tilt) ** 2)
    band = (e > inner) & (e < outer)
    t = np.clip((e - inner) / (outer - inner), 0, 1)
    stripes = 0.55 + 0.45 * np.sin(t * 40.0) * np.sin(t * 11.0 + 1.0)
    alpha = band * stripes * 0.75 * np.clip(np.minimum(t, 1 - t) * 12, 0, 1)
    front = yr > 0
    disk = (x * x + y * y) <= 1.0
    alpha = np.where(disk & ~front, 0.0, alpha)
    ring = np.zeros_like(pl)
    ring[..., :3] = np.asarray(colour, np.float32)
    ring[..., 3] = alpha
    return over(pl, ring)


def paste(dst, src, x, y):
    """Alpha-composites a float RGBA array onto another at (x, y), clipped."""
    h, w = src.shape[:2]
    H, W = dst.shape[:2]
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(W, x + w), min(H, y + h)
    if x0 >= x1 or y0 >= y1:
        return dst
    dst[y0:y1, x0:x1] = over(dst[y0:y1, x0:x1], src[y0 - y:y1 - y, x0 - x:x1 - x])
    return dst


def resize(arr, w, h):
    return to_array(to_image(arr).resize((w, h), Image.LANCZOS))


# ---------------------------------------------------------------- shapes

def bezier(p0, p1, p2, p3, steps=24):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        pts.append((u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0],
                    u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]))
    return pts


def path(segments):
    """Joins straight points and cubic segments [(p0,p1,p2,p3)] into a polygon."""
    pts = []
    for s in segments:
        if len(s) == 4 and isinstance(s[0], tuple):
            pts.extend(bezier(*s))
        else:
            pts.append(s)
    return pts


def heron_shapes():
    """The heron emblem: head and S-neck in profile, facing right, with a
    crest plume, in unit coordinates. Returns (body polygon, plume polygons,
    eye centre and radius)."""
    body = path([
        ((0.985, 0.352), (0.86, 0.322), (0.74, 0.292), (0.665, 0.272)),   # upper beak
        ((0.665, 0.272), (0.63, 0.205), (0.52, 0.195), (0.485, 0.275)),   # crown
        ((0.485, 0.275), (0.455, 0.36), (0.40, 0.45), (0.43, 0.54)),      # nape
        ((0.43, 0.54), (0.46, 0.62), (0.54, 0.67), (0.50, 0.77)),         # back of neck S
        ((0.50, 0.77), (0.47, 0.85), (0.37, 0.91), (0.24, 0.965)),        # into the body
        (0.68, 0.965),
        ((0.68, 0.965), (0.74, 0.86), (0.75, 0.73), (0.70, 0.62)),        # breast
        ((0.70, 0.62), (0.65, 0.52), (0.585, 0.47), (0.61, 0.40)),        # front of neck
        ((0.61, 0.40), (0.625, 0.365), (0.65, 0.352), (0.675, 0.345)),    # throat
        ((0.675, 0.345), (0.77, 0.348), (0.88, 0.352), (0.985, 0.352)),   # lower beak
    ])
    plume1 = path([
        ((0.52, 0.225), (0.43, 0.18), (0.32, 0.19), (0.18, 0.24)),
        ((0.18, 0.24), (0.31, 0.225), (0.42, 0.225), (0.50, 0.265)),
    ])
    plume2 = path([
        ((0.50, 0.25), (0.42, 0.245), (0.33, 0.27), (0.23, 0.315)),
        ((0.23, 0.315), (0.34, 0.285), (0.42, 0.28), (0.495, 0.285)),
    ])
    return body, [plume1, plume2], ((0.585, 0.272), 0.019)


def heron_mask(size, scale=4):
    """Anti-aliased heron silhouette mask (0..1) of size x size."""
    s = size * scale
    m = Image.new("L", (s, s), 0)
    d = ImageDraw.Draw(m)
    body, plumes, (eye, er) = heron_shapes()
    d.polygon([(x * s, y * s) for x, y in body], fill=255)
    for p in plumes:
        d.polygon([(x * s, y * s) for x, y in p], fill=255)
    d.ellipse([(eye[0] - er) * s, (eye[1] - er) * s, (eye[0] + er) * s, (eye[1] + er) * s], fill=0)
    # The beak's seam.
    d.line([(0.70 * s, 0.312 * s), (0.93 * s, 0.346 * s)], fill=0, width=max(1, int(0.006 * s)))
    return np.asarray(m.resize((size, size), Image.LANCZOS), np.float32) / 255.0


def emblem(size, ring_col=(0.45, 0.8, 1.0), bird_top=(1.0, 0.96, 0.8), bird_bottom=(0.95, 0.62, 0.2),
           disc=(0.02, 0.05, 0.12), with_star=True):
    """Round badge: dark disc, glowing ring, gold heron, a star at the beak."""
    n = size
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float32)
    c = n / 2.0
    d = np.sqrt((xx + 0.5 - c) ** 2 + (yy + 0.5 - c) ** 2) / (n / 2.0)
    out = np.zeros((n, n, 4), np.float32)
    R = 0.86
    disc_a = np.clip((R - d) * n * 0.5 + 0.5, 0, 1)
    shade = 1.0 - 0.5 * d
    out[..., :3] = np.asarray(disc, np.float32) * (0.6 + shade)[..., None]
    out[..., 3] = disc_a * 0.96
    # Inner subtle starfield inside the disc.
    inner = np.zeros((n, n, 4), np.float32)
    inner[..., 3] = 1
    stars(inner, 99, int(n * n / 300) + 8, max_size=1.4, spikes=0)
    out[..., :3] += inner[..., :3] * (disc_a * 0.7)[..., None]
    # Ring with glow.
    ring = np.exp(-((d - R) * n / 2.0 / max(1.2, n / 110.0)) ** 2)
    glow = np.exp(-np.abs(d - R) * n / 2.0 / max(2.0, n / 28.0)) * 0.6
    ra = np.clip(ring + glow, 0, 1)
    ring_rgb = np.asarray(ring_col, np.float32)
    out = over(out, np.concatenate([np.broadcast_to(ring_rgb * (0.8 + ring[..., None] * 0.6), (n, n, 3)),
                                    ra[..., None]], axis=-1))
    # Heron, scaled into the disc.
    bs = int(n * 0.78)
    m = heron_mask(bs)
    t = np.linspace(0, 1, bs, dtype=np.float32)[:, None, None]
    col = np.asarray(bird_top, np.float32) * (1 - t) + np.asarray(bird_bottom, np.float32) * t
    bird = np.concatenate([np.broadcast_to(col, (bs, bs, 3)), m[..., None]], axis=-1)
    # Keep the bird inside the disc.
    off = (n - bs) // 2
    sub = d[off:off + bs, off:off + bs]
    bird[..., 3] *= np.clip((R - 0.035 - sub) * n * 0.5 + 0.5, 0, 1)
    # Dark outline under the bird for contrast.
    sh = Image.fromarray((bird[..., 3] * 255).astype(np.uint8)).filter(ImageFilter.GaussianBlur(n / 90.0))
    sha = np.asarray(sh, np.float32) / 255.0
    shadow = np.zeros((bs, bs, 4), np.float32)
    shadow[..., 3] = np.clip(sha * 1.3, 0, 1) * 0.8
    big = np.zeros((n, n, 4), np.float32)
    paste(big, shadow, off + max(1, n // 120), off + max(1, n // 90))
    paste(big, bird, off, off)
    out = over(out, big)
    if with_star:
        bx, by = off + 0.985 * bs, off + 0.352 * bs
        flare(out, bx + n * 0.015, by, n * 0.12, (1.0, 0.95, 0.8), 0.9)
        out[..., 3] = np.maximum(out[..., 3], np.clip(out[..., :3].max(-1) - 0.2, 0, 1) * (d < 0.98))
    return out


# ---------------------------------------------------------------- text

def text_mask(text, fnt, tracking=0):
    """Returns (mask array 0..1, width, height, baseline offset) of a
    line of text with extra letter spacing."""
    asc, desc = fnt.getmetrics()
    widths = [fnt.getlength(ch) for ch in text]
    w = int(math.ceil(sum(widths) + tracking * max(0, len(text) - 1))) + 4
    h = asc + desc + 4
    m = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(m)
    x = 2.0
    for ch, cw in zip(text, widths):
        d.text((x, 2), ch, font=fnt, fill=255)
        x += cw + tracking
    return np.asarray(m, np.float32) / 255.0


def styled_text(text, fnt, top, bottom, tracking=0, outline=0, outline_col=(0, 0, 0),
                glow=0, glow_col=(0.3, 0.7, 1.0), glow_strength=0.8, shadow=0):
    """Text with a vertical colour gradient, optional outline, shadow and
    glow, as a straight-alpha float RGBA array (padded for the effects)."""
    m = text_mask(text, fnt, tracking)
    pad = int(outline + glow * 2 + shadow + 2)
    h, w = m.shape
    H, W = h + 2 * pad, w + 2 * pad
    mask = np.zeros((H, W), np.float32)
    mask[pad:pad + h, pad:pad + w] = m
    out = np.zeros((H, W, 4), np.float32)
    mimg = Image.fromarray((mask * 255).astype(np.uint8))
    if glow:
        g = np.asarray(mimg.filter(ImageFilter.GaussianBlur(glow)), np.float32) / 255.0
        g = np.clip(g * 2.2, 0, 1) * glow_strength
        layer = np.zeros_like(out)
        layer[..., :3] = glow_col
        layer[..., 3] = g
        out = over(out, layer)
    if shadow:
        s = np.roll(np.roll(mask, shadow, 0), shadow, 1)
        s = np.asarray(Image.fromarray((s * 255).astype(np.uint8)).filter(ImageFilter.GaussianBlur(1.0)),
                       np.float32) / 255.0
        layer = np.zeros_like(out)
        layer[..., 3] = s * 0.85
        out = over(out, layer)
    if outline:
        o = np.asarray(mimg.filter(ImageFilter.MaxFilter(outline * 2 + 1)), np.float32) / 255.0
        layer = np.zeros_like(out)
        layer[..., :3] = outline_col
        layer[..., 3] = o
        out = over(out, layer)
    ys = np.nonzero(mask.max(1) > 0.05)[0]
    y0, y1 = (ys[0], ys[-1]) if len(ys) else (0, H - 1)
    t = np.clip((np.arange(H, dtype=np.float32) - y0) / max(1, y1 - y0), 0, 1)[:, None, None]
    col = np.asarray(top, np.float32) * (1 - t) + np.asarray(bottom, np.float32) * t
    layer = np.concatenate([np.broadcast_to(col, (H, W, 3)), mask[..., None]], axis=-1)
    out = over(out, layer)
    return out


def crop_alpha(arr, threshold=0.01):
    ys, xs = np.nonzero(arr[..., 3] > threshold)
    if len(ys) == 0:
        return arr
    return arr[ys.min():ys.max() + 1, xs.min():xs.max() + 1]


def centred(arr, w, h):
    """Places an array in the centre of a transparent w x h canvas."""
    out = np.zeros((h, w, 4), np.float32)
    ah, aw = arr.shape[:2]
    paste(out, arr, (w - aw) // 2, (h - ah) // 2)
    return out


# ---------------------------------------------------------------- panels

def rounded_mask(w, h, radius, inset=0.0, scale=4):
    m = Image.new("L", (w * scale, h * scale), 0)
    d = ImageDraw.Draw(m)
    i = inset * scale
    d.rounded_rectangle([i, i, w * scale - 1 - i, h * scale - 1 - i], radius=radius * scale, fill=255)
    return np.asarray(m.resize((w, h), Image.LANCZOS), np.float32) / 255.0


def cut_corner_mask(w, h, cut, inset=0.0, scale=4):
    """A rectangle with two opposite corners cut at 45 degrees."""
    s = scale
    i = inset * s
    W, H, c = w * s - 1 - i, h * s - 1 - i, cut * s
    m = Image.new("L", (w * s, h * s), 0)
    d = ImageDraw.Draw(m)
    d.polygon([(i + c, i), (W, i), (W, H - c), (W - c, H), (i, H), (i, i + c)], fill=255)
    return np.asarray(m.resize((w, h), Image.LANCZOS), np.float32) / 255.0


def panel(w, h, cut=18, fill_top=(0.05, 0.10, 0.2), fill_bottom=(0.02, 0.04, 0.09), fill_alpha=0.82,
          edge=(0.35, 0.75, 1.0), edge_alpha=0.95, title_bar=0, seed=5):
    """A glass panel with cut corners, a glowing edge and a faint grid."""
    outer = cut_corner_mask(w, h, cut)
    inner = cut_corner_mask(w, h, cut, inset=2.0)
    t = np.linspace(0, 1, h, dtype=np.float32)[:, None, None]
    col = np.asarray(fill_top, np.float32) * (1 - t) + np.asarray(fill_bottom, np.float32) * t
    out = np.zeros((h, w, 4), np.float32)
    out[..., :3] = col
    out[..., 3] = inner * fill_alpha
    # Scan lines and grid.
    yy, xx = np.mgrid[0:h, 0:w]
    grid = ((yy % 24 == 0) | (xx % 24 == 0)).astype(np.float32) * 0.035
    out[..., :3] += grid[..., None] * np.asarray(edge, np.float32)
    if title_bar:
        bar = (yy < title_bar).astype(np.float32) * inner
        out[..., :3] += bar[..., None] * np.asarray(edge, np.float32) * 0.10
        line = (np.abs(yy - title_bar) < 1).astype(np.float32) * inner * 0.6
        out = over(out, np.concatenate([np.broadcast_to(np.asarray(edge, np.float32), (h, w, 3)),
                                        line[..., None]], -1))
    border = np.clip(outer - inner, 0, 1)
    bimg = Image.fromarray((border * 255).astype(np.uint8))
    gl = np.asarray(bimg.filter(ImageFilter.GaussianBlur(2.5)), np.float32) / 255.0 * 0.8
    e = np.zeros((h, w, 4), np.float32)
    e[..., :3] = edge
    e[..., 3] = np.clip(border * edge_alpha + gl, 0, 1)
    out = over(out, e)
    # Bright corner accents.
    acc = np.zeros((h, w), np.float32)
    L = min(60, w // 4)
    acc[0:3, cut:cut + L] = 1
    acc[h - 3:h, w - cut - L:w - cut] = 1
    ai = Image.fromarray((acc * 255).astype(np.uint8)).filter(ImageFilter.GaussianBlur(1.2))
    acc = np.asarray(ai, np.float32) / 255.0
    e[..., :3] = (0.85, 0.97, 1.0)
    e[..., 3] = np.clip(acc * 1.6, 0, 1)
    out = over(out, e)
    return out
