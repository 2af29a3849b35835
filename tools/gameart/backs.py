"""Scrolling backgrounds: for every level a far sky (opaque, at half
resolution: nebula, glow and planet), two bands of middle-distance objects
(half resolution, one for each of the level's two layer sets), a near strip
of silhouettes (full resolution); one star layer shared by all levels and
the transition wall. Every picture wraps around horizontally, since the
game lays two copies side by side (1023 pixels apart)."""

import math

import numpy as np

import gfx
import paint as P
import ui

FAR = (512, 256)       # real size of the far sky (shown at 1024 x 512)
BAND = (512, 128)      # real size of a middle band (shown at 1024 x 256)
NEAR = (1024, 128)
STARS = (1024, 512)

# The level icons' planets (tools/artgen/ui.py).
PLANETS = ui.LEVEL_PLANETS
ATMOS = ui.LEVEL_ATMOSPHERES

# Per level: sky top and bottom, nebula colours, nebula strength, glow
# (x, y, radius, colour) in far pixels, planet (size, x, y, bands, ring),
# middle bands (A, B), near strip (kind, rock colour, rim colour).
THEMES = [
    # First Light: dawn of a blue-white star over the home world.
    dict(sky=((0.02, 0.04, 0.12), (0.12, 0.08, 0.14)), neb=[(0.2, 0.35, 0.8), (0.9, 0.5, 0.3), (1.0, 0.8, 0.5)],
         neb_k=0.55, glow=(380, 200, 260, (1.0, 0.7, 0.4)), planet=(150, 140, 150, 0, None),
         bands=("rocks", "station"), near=("rocks", (0.2, 0.2, 0.26), (1.0, 0.7, 0.4))),
    # Vesta Reach: warm dust and tumbling rocks.
    dict(sky=((0.03, 0.02, 0.05), (0.1, 0.06, 0.04)), neb=[(0.6, 0.35, 0.2), (0.9, 0.6, 0.35), (0.4, 0.3, 0.5)],
         neb_k=0.45, glow=(120, 60, 200, (1.0, 0.85, 0.6)), planet=(210, 330, 170, 2.0, None),
         bands=("rocks", "rocks_big"), near=("rocks", (0.26, 0.2, 0.16), (1.0, 0.75, 0.5))),
    # The Ice Belt: cold blue haze and ice.
    dict(sky=((0.01, 0.04, 0.09), (0.04, 0.1, 0.16)), neb=[(0.3, 0.6, 0.9), (0.6, 0.9, 1.0), (0.2, 0.3, 0.7)],
         neb_k=0.6, glow=(420, 40, 180, (0.6, 0.85, 1.0)), planet=(120, 100, 70, 0, None),
         bands=("ice", "ice_big"), near=("ice", (0.45, 0.6, 0.75), (0.8, 0.95, 1.0))),
    # Ember Fields: burning red gas.
    dict(sky=((0.06, 0.01, 0.01), (0.16, 0.04, 0.02)), neb=[(0.9, 0.25, 0.05), (1.0, 0.6, 0.1), (0.5, 0.05, 0.1)],
         neb_k=0.8, glow=(260, 230, 240, (1.0, 0.4, 0.1)), planet=(110, 430, 60, 0, None),
         bands=("embers", "rocks_hot"), near=("lava", (0.16, 0.06, 0.05), (1.0, 0.45, 0.1))),
    # Broken Moon: grey shards round a shattered moon.
    dict(sky=((0.02, 0.02, 0.03), (0.06, 0.06, 0.08)), neb=[(0.4, 0.45, 0.55), (0.7, 0.7, 0.8), (0.3, 0.3, 0.45)],
         neb_k=0.35, glow=(90, 40, 150, (0.9, 0.9, 1.0)), planet=(230, 300, 120, 0, "broken"),
         bands=("shards", "rocks_big"), near=("moon", (0.3, 0.3, 0.33), (0.85, 0.85, 0.95))),
    # Nebula Gate: violet clouds and the great ring gate.
    dict(sky=((0.03, 0.01, 0.07), (0.08, 0.03, 0.12)), neb=[(0.6, 0.2, 0.9), (0.2, 0.7, 0.8), (1.0, 0.5, 0.9)],
         neb_k=0.9, glow=(256, 128, 200, (0.7, 0.4, 1.0)), planet=(90, 440, 190, 0, None),
         bands=("gate", "spores"), near=("crystal", (0.18, 0.1, 0.26), (0.8, 0.5, 1.0))),
    # Kharon Siege: the fortress moon's orange gas giant.
    dict(sky=((0.03, 0.02, 0.02), (0.1, 0.06, 0.03)), neb=[(0.7, 0.45, 0.2), (0.4, 0.2, 0.1), (0.9, 0.7, 0.4)],
         neb_k=0.4, glow=(400, 60, 160, (1.0, 0.8, 0.5)), planet=(260, 150, 150, 2.0, (0.9, 0.85, 0.7)),
         bands=("station", "towers"), near=("fortress", (0.2, 0.18, 0.17), (1.0, 0.6, 0.3))),
    # Silent Fleet: teal dark and drifting battleships.
    dict(sky=((0.0, 0.03, 0.04), (0.02, 0.07, 0.08)), neb=[(0.1, 0.5, 0.5), (0.3, 0.8, 0.7), (0.1, 0.2, 0.4)],
         neb_k=0.5, glow=(300, 200, 200, (0.3, 0.9, 0.8)), planet=(140, 90, 180, 0, None),
         bands=("hulks", "hulks_big"), near=("fleet", (0.12, 0.16, 0.18), (0.4, 1.0, 0.9))),
    # Swarm Heart: sickly green hive light.
    dict(sky=((0.02, 0.04, 0.01), (0.08, 0.1, 0.02)), neb=[(0.5, 0.7, 0.1), (0.6, 0.2, 0.5), (0.9, 1.0, 0.4)],
         neb_k=0.8, glow=(256, 140, 230, (0.7, 1.0, 0.2)), planet=(170, 400, 140, 0, None),
         bands=("spores", "hive"), near=("hive", (0.16, 0.2, 0.06), (0.8, 1.0, 0.3))),
    # Dark Eclipse: a black sun ringed with fire.
    dict(sky=((0.02, 0.0, 0.01), (0.05, 0.01, 0.02)), neb=[(0.6, 0.05, 0.1), (1.0, 0.4, 0.2), (0.3, 0.0, 0.1)],
         neb_k=0.55, glow=(256, 120, 120, (1.0, 0.4, 0.2)), planet=(150, 256, 120, 0, "eclipse"),
         bands=("shards_red", "hulks"), near=("dark", (0.1, 0.05, 0.06), (1.0, 0.3, 0.15))),
    # Astral Heron: dawn again, gold and blue.
    dict(sky=((0.02, 0.04, 0.12), (0.1, 0.08, 0.06)), neb=[(0.3, 0.5, 1.0), (1.0, 0.8, 0.4), (0.5, 0.8, 1.0)],
         neb_k=0.85, glow=(300, 110, 260, (1.0, 0.85, 0.5)), planet=(200, 120, 170, 2.0, (1.0, 0.9, 0.6)),
         bands=("heron", "crystals"), near=("crystal", (0.14, 0.18, 0.3), (1.0, 0.85, 0.5))),
]


def _wrap_paste(dst, src, x, y):
    w = dst.shape[1]
    for dx in (-w, 0, w):
        gfx.paste(dst, src, int(x + dx), int(y))


def _add_wrapped(img, add_fn):
    """add_fn(canvas) paints additive light on a wider canvas; the overflow
    is folded back so the picture wraps."""
    h, w = img.shape[:2]
    pad = 48
    c = np.zeros((h, w + 2 * pad, 4), np.float32)
    c[..., 3] = 1
    add_fn(c)
    mid = c[:, pad:pad + w, :3]
    mid[:, :pad] += c[:, pad + w:, :3]
    mid[:, w - pad:] += c[:, :pad, :3]
    img[..., :3] += mid
    return img


def _wrap_glow(img, x, y, radius, colour, strength, power):
    """A glow laid down once per tile copy, so that however wide it is the
    picture still wraps without a straight edge."""
    w = img.shape[1]
    for dx in (-w, 0, w):
        if x + dx - radius < w and x + dx + radius > 0:
            gfx.glow_spot(img, x + dx, y, radius, colour, strength, power)


def _soften(a):
    """A light binomial blur (1-2-1 both ways) that wraps horizontally."""
    a = (np.roll(a, 1, axis=1) + 2 * a + np.roll(a, -1, axis=1)) / 4
    up = np.concatenate([a[:1], a[:-1]], 0)
    down = np.concatenate([a[1:], a[-1:]], 0)
    return (up + 2 * a + down) / 4


def _soft_edges(img):
    """A slight blur of a transparent picture, premultiplied, with the
    clear pixels around an object taking its colour: the stretched
    half-size texture then fades out at the edges instead of showing dark
    or stepped rims."""
    a = _soften(img[..., 3])
    pm = _soften(img[..., :3] * img[..., 3:4])
    # Colour for the clear pixels from a wider neighbourhood, so that the
    # filtering of the stretched texture blends toward the object's colour.
    wide_a = P.blur_wrap_x(a, 3.0)
    wide = np.stack([P.blur_wrap_x(pm[..., i], 3.0) for i in range(3)], -1) / np.maximum(wide_a, 1e-4)[..., None]
    rgb = np.where((a > 1e-3)[..., None], pm / np.maximum(a, 1e-6)[..., None], wide)
    return np.concatenate([np.clip(rgb, 0, 1), a[..., None]], -1).astype(np.float32)


def _recede(img, k):
    """Pushes a middle band back into the distance: desaturated, darkened
    and hazed toward the level's nebula, a little translucent and soft, so
    that nothing in it competes with ships, bullets and bonuses."""
    rgb = img[..., :3]
    lum = (rgb * np.asarray((0.3, 0.55, 0.15), np.float32)).sum(-1, keepdims=True)
    rgb = rgb * 0.35 + lum * 0.65
    haze = np.asarray(THEMES[k]["sky"][1], np.float32) * 0.6 + np.asarray(THEMES[k]["neb"][0], np.float32) * 0.1
    rgb = rgb * 0.42 + haze
    out = np.concatenate([np.clip(rgb, 0, 1), img[..., 3:] * 0.92], -1)
    return _soft_edges(out)


def far(k):
    th = THEMES[k]
    w, h = FAR
    img = gfx.space_gradient(w, h, *th["sky"])
    base = P.tileable_noise(w, h, 100 + k, octaves=6, base=3)
    detail = P.tileable_noise(w, h, 200 + k, octaves=5, base=6)
    dens = np.clip((base - 0.35) / 0.65, 0, 1) ** 1.4 * (0.55 + 0.45 * detail)
    hue = P.tileable_noise(w, h, 300 + k, octaves=3, base=2)
    stops = [(i / (len(th["neb"]) - 1), c) for i, c in enumerate(th["neb"])]
    img[..., :3] += P.gradient_map(hue, stops) * (dens * th["neb_k"])[..., None]
    dust = P.tileable_noise(w, h, 400 + k, octaves=5, base=5)
    img[..., :3] *= (1 - 0.55 * np.clip((dust - 0.6) / 0.4, 0, 1) * dens)[..., None]
    gx, gy, gr, gc = th["glow"]
    _wrap_glow(img, gx, gy, gr, gc, 0.45, 2.2)
    _add_wrapped(img, lambda c: gfx.stars(c, 500 + k, 260, max_size=1.2, spikes=0))
    size, px, py, bands, ring = th["planet"]
    if ring == "eclipse":
        _eclipse(img, px, py, size)
    else:
        # Drawn at twice the size and halved, so that the limb, the ring
        # and the rift are smooth (the sky itself is shown stretched).
        if isinstance(ring, tuple):
            # A ringed planet needs room for its ring around the disk.
            size = size * 2
            pl = gfx.planet(2 * size, 600 + k, PLANETS[k], atmosphere=ATMOS[k], bands=bands, ring=ring, rim=0.3)
        else:
            pl = gfx.planet(2 * size, 600 + k, PLANETS[k], atmosphere=ATMOS[k], bands=bands,
                            craters=5 if ring == "broken" else 0)
        if ring == "broken":
            pl = _crack(pl, 700 + k)
        _wrap_paste(img, P.down2(pl), px - size // 2, py - size // 2)
    img[..., 3] = 1.0
    return np.clip(img, 0, 1)


def _eclipse(img, cx, cy, size):
    h, w = img.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.sqrt((xx - cx) ** 2 + (yy - cy) ** 2) / (size / 2)
    ang = np.arctan2(yy - cy, xx - cx)
    streaks = 0.6 + 0.4 * np.cos(ang * 13) * np.cos(ang * 7 + 1)
    corona = np.exp(-np.clip(d - 0.55, 0, None) * 5) * (d > 0.5) * streaks
    img[..., :3] += np.asarray((1.0, 0.45, 0.15), np.float32) * corona[..., None] * 1.2
    img[..., :3] += np.asarray((1.0, 0.9, 0.7), np.float32) * np.exp(-((d - 0.56) / 0.02) ** 2)[..., None]
    img[..., :3] *= np.clip((d - 0.55) * 40, 0, 1)[..., None]


def _crack(pl, seed):
    """A moon split by a dark rift with a few pieces drifting off."""
    n = pl.shape[0]
    x, y = P.coords(n, n)
    rng = np.random.default_rng(seed)
    wob = np.interp(y, np.linspace(-n / 2, n / 2, 9), rng.uniform(-n * 0.06, n * 0.06, 9))
    # Distance across the rift (its slope is 0.2), with a one-pixel ramp at
    # each side so that the edges stay smooth when the sky is stretched.
    across = (x - wob - 0.2 * y) / math.sqrt(1.04)
    rim = P.smoothstep(n * 0.033 - 0.75, n * 0.033 + 0.75, np.abs(across))
    # Only the disk splits: the halo around it stays whole.
    disk = P.smoothstep(1.0 + 1.5 / n, 1.0 - 1.5 / n, np.sqrt(x * x + y * y) / (n * 0.41))
    pl = pl.copy()
    inner = pl[..., 3] * disk
    pl[..., 3] *= 1.0 - (1.0 - rim) * disk
    glow = np.exp(-(across / (n * 0.05)) ** 2) * inner * rim
    return P.add_glow(pl, (1.0, 0.6, 0.3), glow * 0.5)


# ------------------------------------------------------------------ middle bands

def _rock(size, seed, top, bottom, hot=False):
    rng = np.random.default_rng(seed)
    pts = []
    for i in range(11):
        a = i / 11 * 2 * math.pi
        r = size * (0.32 + 0.14 * rng.random())
        pts.append((math.cos(a) * r, math.sin(a) * r * 0.85))
    m = P.poly_mask(size, size, [pts], mirror=False)
    out = P.shade_hull(m, top, bottom, bevel=max(1.0, size / 10), noise_seed=seed, panel_lines=0.0,
                       outline=(0, 0, 0))
    if hot:
        edge = np.clip(m - P.blur(m, 1.5), 0, 1)
        out = P.add_glow(out, (1.0, 0.45, 0.1), edge * 1.5)
    return out


def _structure(w, h, seed, colour, light):
    """A station: a lit hull module between two solar wings (or, when taller
    than wide, a tower with a beacon)."""
    rng = np.random.default_rng(seed)
    x, y = P.coords(w, h)
    if h > w:
        m = P.mask(w, h, lambda d, s: (d.rectangle([w * 0.3 * s, h * 0.1 * s, w * 0.7 * s, h * s], fill=255),
                                       d.rectangle([0, h * 0.55 * s, w * s, h * 0.7 * s], fill=255)))
        out = P.shade_hull(m, colour, np.asarray(colour) * 0.3, bevel=1.2, noise_seed=seed, panel_lines=0.3)
        beacon = np.exp(-((x ** 2 + (y + h * 0.4) ** 2) / 3.0))
        windows = (np.abs(x) < w * 0.12) * (np.sin(y * 1.1) > 0.7) * (y > -h * 0.3)
        out = P.add_glow(out, light, beacon * 1.5 + windows * m * 0.8)
        return out
    core_w = w * (0.3 + 0.15 * rng.random())
    m_core = P.mask(w, h, lambda d, s: d.rounded_rectangle(
        [(w - core_w) / 2 * s, h * 0.25 * s, (w + core_w) / 2 * s, h * 0.75 * s], radius=h * 0.2 * s, fill=255))
    m_arm = P.mask(w, h, lambda d, s: d.rectangle([1 * s, h * 0.46 * s, (w - 1) * s, h * 0.54 * s], fill=255))
    hull = P.shade_hull(np.maximum(m_core, m_arm), colour, np.asarray(colour) * 0.3, bevel=1.2, noise_seed=seed,
                        panel_lines=0.25)
    panels = P.mask(w, h, lambda d, s: [d.rectangle([(x0 + 1) * s, h * 0.08 * s, (x0 + w * 0.22) * s,
                                                     h * 0.92 * s], fill=255)
                                        for x0 in (w * 0.02, w * 0.76)])
    grid = ((np.abs(np.sin(x * 1.6)) < 0.25) | (np.abs(np.sin(y * 1.6)) < 0.25)).astype(np.float32)
    solar = P.rgba(np.stack([0.12 + 0.1 * grid, 0.2 + 0.15 * grid, 0.45 + 0.2 * grid], -1), panels * 0.95)
    out = P.over(solar, hull)
    windows = (np.abs(y) < 1.0) * (np.sin(x * 1.3) > 0.5) * m_core
    return P.add_glow(out, light, windows * 0.9)


def band(k, which):
    kind = THEMES[k]["bands"][which]
    w, h = BAND
    img = np.zeros((h, w, 4), np.float32)
    rng = np.random.default_rng(900 + 10 * k + which)
    near = THEMES[k]["near"]
    rock_top, rim = np.clip(np.asarray(near[1]) * 2.2, 0, 1), near[2]
    if kind.startswith("rocks") or kind.startswith("ice") or kind.startswith("shards") or kind == "crystals":
        big = kind.endswith("big")
        count = 7 if big else 16
        for i in range(count):
            s = int(rng.uniform(22, 46) if big else rng.uniform(8, 24))
            top = rock_top
            if kind.startswith("ice") or kind == "crystals":
                top = (0.75, 0.9, 1.0) if kind.startswith("ice") else (0.9, 0.85, 0.6)
            if kind == "shards_red":
                top = (0.5, 0.25, 0.25)
            r = _rock(s, 1000 + 37 * k + i, top, np.asarray(top) * 0.2, hot=kind == "rocks_hot")
            _wrap_paste(img, r, rng.uniform(0, w), rng.uniform(0, h - s))
    elif kind == "embers":
        def sparks(c):
            gfx.stars(c, 1200 + k, 120, max_size=1.6, tint=False, spikes=0)
        tmp = np.zeros((h, w, 4), np.float32)
        tmp[..., 3] = 1
        _add_wrapped(tmp, sparks)
        a = np.clip(tmp[..., :3].max(-1), 0, 1)
        img = P.rgba((1.0, 0.55, 0.15), a)
    elif kind in ("station", "towers"):
        for i in range(5 if kind == "station" else 7):
            sw, sh = int(rng.uniform(40, 90)), int(rng.uniform(18, 34))
            if kind == "towers":
                sw, sh = sh, int(rng.uniform(50, 100))
            st = _structure(sw, sh, 1300 + i, (0.45, 0.45, 0.5), rim)
            _wrap_paste(img, st, i * w / 5 + rng.uniform(0, 30), rng.uniform(0, h - sh))
    elif kind.startswith("hulks"):
        for i in range(3 if kind.endswith("big") else 5):
            sw = int(rng.uniform(90, 150) if kind.endswith("big") else rng.uniform(50, 90))
            sh = sw // 4
            poly = [(sw * 0.5, 0), (sw * 0.3, -sh * 0.5), (-sw * 0.45, -sh * 0.45), (-sw * 0.5, 0)]
            m = P.poly_mask(sw, sh + 2, [poly])
            hull = P.shade_hull(m, (0.35, 0.4, 0.45), (0.06, 0.08, 0.1), bevel=1.5, noise_seed=i, panel_lines=0.4)
            x, y = P.coords(sw, sh + 2)
            lights = (np.abs(y) < 0.8) * (np.sin(x * 0.9 + i) > 0.85)
            hull = P.add_glow(hull, rim, lights.astype(np.float32) * 0.6 * m)
            _wrap_paste(img, hull, i * w / 4 + rng.uniform(0, 40), rng.uniform(0, h - sh))
    elif kind in ("spores", "hive"):
        for i in range(14 if kind == "spores" else 8):
            s = int(rng.uniform(10, 26) if kind == "spores" else rng.uniform(24, 50))
            d = P.radial(s, s, 0, 0, s / 2, s / 2)
            m = np.clip((0.9 - d) * s / 2, 0, 1)
            sp = P.shade_hull(m, np.clip(np.asarray(rim) * 0.8, 0, 1), np.asarray(near[1]), bevel=s / 6)
            sp = P.add_glow(sp, rim, np.exp(-d * d * 8) * 0.7 * m)
            _wrap_paste(img, sp, rng.uniform(0, w), rng.uniform(0, h - s))
    elif kind == "gate":
        s = 120
        d = P.radial(s, s, 0, 0, s / 2, s / 2)
        ring = np.clip(1 - np.abs(d - 0.8) / 0.12, 0, 1)
        gate = P.shade_hull(ring, (0.6, 0.55, 0.7), (0.15, 0.1, 0.2), bevel=2.0)
        inner = np.exp(-((d - 0.66) / 0.05) ** 2)
        gate = P.add_glow(gate, (0.6, 0.9, 1.0), inner)
        _wrap_paste(img, gate, 250, 4)
    elif kind == "heron":
        em = gfx.emblem(110)
        em[..., 3] *= 0.3
        _wrap_paste(img, em, 300, 8)
        for i in range(8):
            s = int(rng.uniform(8, 18))
            r = _rock(s, 1400 + i, (0.95, 0.9, 0.7), (0.3, 0.25, 0.2))
            _wrap_paste(img, r, rng.uniform(0, 240), rng.uniform(0, h - s))
    # Distance: dim, grey and hazy, so that nothing in the background
    # passes for something the player can shoot.
    if kind != "embers":
        img = _recede(img, k)
    # Clear edge rows: the band shares its texture with other pictures.
    img[:2, :, 3] = 0
    img[-2:, :, 3] = 0
    return img


# ------------------------------------------------------------------ near strip

def near(k):
    kind, colour, rim = THEMES[k]["near"]
    w, h = NEAR
    rng = np.random.default_rng(1500 + k)
    # A wrapping height profile from a few sines.
    xs = np.arange(w, dtype=np.float32)
    prof = np.zeros(w, np.float32)
    for f in (1, 2, 3, 5, 8, 13):
        prof += rng.uniform(0.3, 1.0) / f * np.sin(2 * math.pi * f * xs / w + rng.uniform(0, 6.3))
    prof = (prof - prof.min()) / max(1e-6, prof.max() - prof.min())
    if kind in ("fortress", "fleet"):
        prof = np.round(prof * 5) / 5
    top = h - 18 - prof * (54 if kind != "dark" else 40)
    yy = np.arange(h, dtype=np.float32)[:, None]
    m = np.clip(yy - top[None, :] + 0.5, 0, 1)
    if kind in ("ice", "crystal"):
        # Shards of irregular width and height standing on the ridge.
        spikes = np.zeros(w + 40, np.float32)
        x = 0
        while x < w:
            sw = int(rng.uniform(8, 30))
            sh = rng.uniform(6, 30)
            t = np.abs(np.arange(sw) - sw / 2) / (sw / 2)
            spikes[x:x + sw] = np.maximum(spikes[x:x + sw], sh * (1 - t) ** 1.3)
            x += int(sw * rng.uniform(0.5, 1.0))
        # Shards past the end stand at the start, so the strip wraps.
        spikes[:40] = np.maximum(spikes[:40], spikes[w:])
        spikes = spikes[:w]
        m = np.clip(yy - (top - spikes)[None, :] + 0.5, 0, 1)
    tex = P.tileable_noise(w, h, 1600 + k, octaves=5, base=8)
    col = np.asarray(colour, np.float32)[None, None, :] * (0.6 + 0.6 * tex)[..., None]
    depth = np.clip((yy - top[None, :]) / 40.0, 0, 1)
    col *= (1.0 - 0.6 * depth)[..., None]
    out = P.rgba(col, m)
    edge = np.clip(m - np.roll(m, 3, axis=0), 0, 1)
    out = P.add_glow(out, rim, edge * 0.7)
    if kind == "lava":
        cracks = np.clip((tex - 0.72) / 0.1, 0, 1) * depth
        out = P.add_glow(out, (1.0, 0.45, 0.1), cracks * m)
    if kind in ("fortress", "fleet", "dark"):
        lights = (np.sin(xs * 0.7)[None, :] > 0.9) * (np.abs(yy - top[None, :] - 10) < 1.2)
        out = P.add_glow(out, rim, lights.astype(np.float32) * 0.9)
    if kind == "hive":
        for i in range(9):
            cx, s = rng.uniform(0, w), int(rng.uniform(14, 30))
            d = P.radial(s, s, 0, 0, s / 2, s / 2)
            pod = P.shade_hull(np.clip((0.9 - d) * s, 0, 1), np.clip(np.asarray(rim) * 0.7, 0, 1), colour,
                               bevel=s / 6)
            pod = P.add_glow(pod, rim, np.exp(-d * d * 10) * 0.8 * (d < 0.9))
            _wrap_paste(out, pod, cx - s / 2, top[int(cx) % w] - s * 0.6)
    # A faint haze so the strip sits in the scene.
    haze = np.exp(-np.clip(top[None, :] - yy, 0, None) / 10.0) * (yy < top[None, :]) * 0.25
    out = P.over(P.rgba(rim, haze), out)
    return np.clip(out, 0, 1)


def stars():
    w, h = STARS
    img = np.zeros((h, w, 4), np.float32)
    img[..., 3] = 1
    _add_wrapped(img, lambda c: gfx.stars(c, 77, 900, max_size=2.2, spikes=0))
    rng = np.random.default_rng(78)
    for _ in range(6):
        x, y = rng.uniform(60, w - 60), rng.uniform(20, h - 20)
        gfx.flare(img, x, y, 12, (0.85, 0.9, 1.0), 0.5)
    a = np.clip(img[..., :3].max(-1), 0, 1)
    rgb = np.clip(img[..., :3] / np.maximum(a, 1e-3)[..., None], 0, 1)
    return np.concatenate([rgb, a[..., None]], -1)


def wall():
    """The transition wall: a dense bank of dust and rock, 2048 pixels wide
    (stored at half resolution), opaque in the middle, its ends fraying into
    thinner dust with rocks drifting ahead of it."""
    w, h = 1024, 256
    n = P.tileable_noise(w, h, 1700, octaves=6, base=4)
    d2 = P.tileable_noise(w, h, 1701, octaves=5, base=9)
    hue = P.tileable_noise(w, h, 1703, octaves=3, base=2)
    v = n * 0.7 + d2 * 0.3
    col = P.gradient_map(v, [(0, (0.01, 0.012, 0.025)), (0.45, (0.035, 0.05, 0.09)), (0.75, (0.08, 0.1, 0.18)),
                             (1, (0.16, 0.2, 0.32))])
    col = col * (1 - 0.35 * hue[..., None]) + np.asarray((0.12, 0.06, 0.16), np.float32) * (0.35 * hue)[..., None]
    xs = np.arange(w, dtype=np.float32)[None, :]
    fray = 90 + 60 * n
    edge = np.clip(np.minimum(xs, w - 1 - xs) / fray, 0, 1)
    # Whole in the middle (it must hide the seam), thinning toward the ends.
    out = P.rgba(col, np.clip(edge * (1.4 + 0.8 * (v - 0.5)), 0, 1) ** 1.3)
    rng = np.random.default_rng(1702)
    # Glowing pockets of gas deep in the bank.
    glow = np.zeros((h, w), np.float32)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    for _ in range(7):
        cx, cy, r = rng.uniform(150, w - 150), rng.uniform(30, h - 30), rng.uniform(25, 60)
        glow += np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * r * r)) * rng.uniform(0.2, 0.45)
    out = P.add_glow(out, (0.35, 0.45, 0.9), glow * (0.4 + 0.6 * d2) * (edge > 0.95))
    # Rocks: small and dim deep inside, larger and lit at the front.
    for i in range(70):
        s = int(rng.uniform(6, 34))
        depth = np.clip((s - 6) / 28.0, 0, 1)
        top = np.asarray((0.1, 0.11, 0.16)) + depth * np.asarray((0.1, 0.1, 0.12))
        r = _rock(s, 1800 + i, top, np.asarray(top) * 0.2)
        x = rng.uniform(10, w - 10 - s)
        gfx.paste(out, r, int(x), int(rng.uniform(-s / 2, h - s / 2)))
    return np.clip(out, 0, 1)
