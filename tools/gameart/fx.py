"""Animated effects of the game: engine flames, muzzle flashes, warp and
transformation glows, explosions, shields, bullets, bonuses, wrecks and
fragments. Each maker returns a list of RGBA frames of one size."""

import math

import numpy as np
from PIL import Image, ImageDraw

import paint as P


def _noise(size, seed, base=3):
    return P.tileable_noise(size, size, seed, octaves=5, base=base)


# ------------------------------------------------------------------ engines and flashes

def flame(w, h, frames, inner, outer, seed, direction=-1):
    """A jet flame attached at its nozzle end, pointing along direction (-1:
    the flame streams to the left, for ships facing right)."""
    out = []
    rng = np.random.default_rng(seed)
    x, y = P.coords(w, h)
    # u: 0 at the nozzle, 1 at the tip.
    u = (w / 2 - x) / w if direction < 0 else (x + w / 2) / w
    for f in range(frames):
        length = 0.78 + 0.22 * rng.random()
        width = (h / 2) * np.clip(1 - u / length, 0, 1) ** 0.7
        core = np.clip(1 - np.abs(y) / np.maximum(width * 0.45, 0.3), 0, 1) * (u < length * 0.7)
        body = np.clip(1 - np.abs(y) / np.maximum(width, 0.3), 0, 1) * np.clip(1 - u / length, 0, 1)
        flick = 0.85 + 0.15 * np.sin(u * 20 + f * 2.1)
        a = np.clip(body * 1.2 * flick, 0, 1)
        col = np.asarray(outer, np.float32) * (1 - core[..., None]) + np.asarray(inner, np.float32) * core[..., None]
        fr = P.rgba(col, a)
        fr = P.add_glow(fr, (1, 1, 1), core ** 2 * 0.8)
        out.append(fr)
    return out


def flash(w, h, frames, colour):
    out = []
    x, y = P.coords(w, h)
    ang = np.arctan2(y, x)
    d = P.radial(w, h, 0, 0, w / 2, h / 2)
    for f in range(frames):
        t = f / max(1, frames - 1)
        size = 1.0 - 0.45 * t
        star = (0.55 + 0.45 * np.cos(ang * 4 + f)) ** 3
        a = np.clip(1 - d / size, 0, 1) ** 1.5 * (0.5 + 0.8 * star) * (1 - 0.6 * t)
        fr = P.rgba(colour, a)
        fr = P.add_glow(fr, (1, 1, 1), np.clip(1 - d / (0.35 * size), 0, 1) * (1 - t))
        out.append(fr)
    return out


def streak(w, h, frames, colour):
    """The afterburner streak of a ship flying in: fades to the left."""
    out = []
    x, y = P.coords(w, h)
    u = (x + w / 2) / w
    rng = np.random.default_rng(3)
    for f in range(frames):
        wob = 0.8 + 0.2 * rng.random()
        a = u ** 1.6 * np.exp(-(y / (h * 0.22 * wob)) ** 2)
        lines = np.exp(-((y - h * 0.25) / 1.2) ** 2) + np.exp(-((y + h * 0.25) / 1.2) ** 2)
        a = a + lines * u ** 3 * 0.5
        fr = P.rgba(colour, np.clip(a, 0, 1))
        out.append(P.add_glow(fr, (1, 1, 1), np.clip(a - 0.6, 0, 1)))
    return out


def burst(size, frames, colour, rings=1, seed=4):
    """An expanding ring of light (landing, transformation, pickups)."""
    out = []
    d = P.radial(size, size, 0, 0, size / 2, size / 2)
    ang = P.angle_field(size, size)
    rng = np.random.default_rng(seed)
    rays = rng.random(24)
    for f in range(frames):
        t = (f + 0.5) / frames
        a = np.zeros((size, size), np.float32)
        for k in range(rings):
            r = min(0.95, t * 0.95 + k * 0.18)
            a += np.exp(-((d - r) / (0.06 + 0.05 * t)) ** 2) * (1 - t) ** 0.8
        ray = rays[((ang / (2 * math.pi) + 0.5) * 24).astype(int) % 24]
        a += np.clip(1 - d / (0.2 + 0.8 * t), 0, 1) * ray ** 6 * (1 - t) * 0.8
        a += np.clip(1 - d / 0.35, 0, 1) ** 2 * (1 - t) ** 2
        fr = P.rgba(colour, np.clip(a, 0, 1))
        out.append(P.add_glow(fr, (1, 1, 1), np.clip(a - 0.7, 0, 1)))
    return out


def pulse(size, frames, colour):
    out = []
    d = P.radial(size, size, 0, 0, size / 2, size / 2)
    for f in range(frames):
        k = 0.75 + 0.25 * math.sin(f / frames * 2 * math.pi)
        a = np.clip(1 - d / k, 0, 1) ** 2
        fr = P.rgba(colour, a)
        out.append(P.add_glow(fr, (1, 1, 1), np.clip(1 - d / (0.3 * k), 0, 1)))
    return out


def rotor(size, frames, colour):
    out = []
    d = P.radial(size, size, 0, 0, size / 2, size / 2)
    ang = P.angle_field(size, size)
    for f in range(frames):
        phase = f / frames * (2 * math.pi / 3)
        blades = np.clip(np.cos((ang - phase) * 3) * 3 - 2, 0, 1) * (d < 0.95) * (d > 0.35)
        m = np.clip(blades * (1 - d ** 4), 0, 1)
        body = P.shade_hull(m, (0.75, 0.65, 0.5), (0.3, 0.24, 0.18), bevel=1.2)
        tip = np.exp(-((d - 0.85) / 0.08) ** 2) * blades
        out.append(P.add_glow(body, colour, tip * 0.9))
    return out


def projectile(w, h, frames, look):
    """Missile, torpedo and dart pictures (nose to the left), with a
    flickering exhaust on the right."""
    out = []
    x, y = P.coords(w, h)
    body_len = {"missile": 0.62, "torpedo": 0.7, "dart": 0.55}[look]
    bw = w * body_len
    x0 = -w / 2 + 1
    pts_top = [(x0, 0), (x0 + bw * 0.2, -h * 0.22), (x0 + bw, -h * 0.22), (x0 + bw, 0)]
    fins = [(x0 + bw * 0.75, -h * 0.2), (x0 + bw * 1.0, -h * 0.48), (x0 + bw, -h * 0.15)]
    m = P.poly_mask(w, h, [pts_top, fins])
    cols = {"missile": ((0.8, 0.8, 0.82), (0.35, 0.35, 0.4)), "torpedo": ((0.55, 0.5, 0.45), (0.2, 0.16, 0.12)),
            "dart": ((0.8, 0.3, 0.25), (0.3, 0.08, 0.06))}[look]
    body = P.shade_hull(m, cols[0], cols[1], bevel=1.0)
    tipm = P.poly_mask(w, h, [[(x0, 0), (x0 + bw * 0.2, -h * 0.22), (x0 + bw * 0.24, -h * 0.22),
                              (x0 + bw * 0.24, 0)]])
    body = P.paint(body, tipm, (0.95, 0.2, 0.1) if look != "dart" else (1.0, 0.8, 0.3), 0.85)
    for f in range(frames):
        u = (x - (x0 + bw)) / max(1.0, w - bw)
        ln = 0.8 if f == 0 else 1.0
        a = np.clip(1 - u / ln, 0, 1) * (u > 0) * np.exp(-(y / (h * 0.16)) ** 2)
        fl = P.rgba((1.0, 0.6, 0.2), np.clip(a * 1.3, 0, 1))
        fl = P.add_glow(fl, (1, 1, 0.8), np.clip(a - 0.5, 0, 1))
        out.append(P.over(fl, body))
    return out


def smoke_puff(w, h, frames):
    out = []
    n = P.tileable_noise(w, h, 11, octaves=4, base=2)
    x, y = P.coords(w, h)
    for f in range(frames):
        t = f / max(1, frames - 1)
        d = np.sqrt((x + t * w * 0.2) ** 2 + y ** 2) / (min(w, h) / 2 * (0.5 + 0.5 * t))
        a = np.clip(1 - d, 0, 1) ** 1.2 * (0.6 + 0.4 * n) * (1 - t) * 0.9
        col = np.asarray((0.75, 0.72, 0.7), np.float32) * (0.7 + 0.3 * n)[..., None]
        fr = P.rgba(col, a)
        out.append(P.add_glow(fr, (1.0, 0.8, 0.4), np.clip(1 - d / 0.4, 0, 1) * (1 - t) ** 3))
    return out


# ------------------------------------------------------------------ explosions

FIRE = [(0.0, (0.05, 0.02, 0.02)), (0.25, (0.45, 0.08, 0.02)), (0.5, (0.95, 0.35, 0.05)),
        (0.75, (1.0, 0.75, 0.25)), (1.0, (1.0, 1.0, 0.9))]
PLASMA = [(0.0, (0.02, 0.02, 0.1)), (0.3, (0.15, 0.25, 0.8)), (0.6, (0.35, 0.7, 1.0)), (1.0, (1.0, 1.0, 1.0))]
TOXIC = [(0.0, (0.02, 0.05, 0.02)), (0.4, (0.5, 0.2, 0.6)), (0.7, (1.0, 0.5, 0.3)), (1.0, (1.0, 1.0, 0.9))]


def explosion(size, frames, seed, ramp=FIRE, sparks=12, shock=True):
    out = []
    n1 = _noise(size, seed, base=3)
    n2 = _noise(size, seed + 1, base=6)
    d = P.radial(size, size, 0, 0, size / 2, size / 2)
    ang = P.angle_field(size, size)
    rng = np.random.default_rng(seed)
    spark_ang = rng.uniform(0, 2 * math.pi, sparks)
    spark_len = rng.uniform(0.6, 1.0, sparks)
    for f in range(frames):
        t = f / max(1, frames - 1)
        r = 0.32 + 0.62 * math.sqrt(t)
        dn = d / r
        turb = 0.6 * n1 + 0.4 * n2
        dens = np.clip(1.3 - dn - 0.55 * (turb - 0.5), 0, 1) ** 0.8
        dens *= np.clip(1.0 - t * 0.75, 0.05, 1)
        heat = np.clip(dens * (1.35 - 1.1 * t) + (0.3 - dn * 0.3) * (1 - t), 0, 1)
        col = P.gradient_map(heat, ramp)
        a = np.clip(dens * 1.8, 0, 1) * (1 - t ** 2.5)
        fr = P.rgba(col, a)
        if shock and t < 0.6:
            ring = np.exp(-((d - (0.2 + t * 1.3)) / 0.05) ** 2) * (1 - t / 0.6) * 0.6
            fr = P.add_glow(fr, P.gradient_map(np.full((1,), 0.85), ramp)[0], ring)
        if sparks and t < 0.8:
            sp = np.zeros_like(d)
            for a0, ln in zip(spark_ang, spark_len):
                da = np.abs(((ang - a0) + math.pi) % (2 * math.pi) - math.pi)
                reach = (0.3 + 0.7 * t) * ln
                sp += np.exp(-(da * d * size / 2 / 1.2) ** 2) * (np.abs(d - reach) < 0.08 + 0.1 * t)
            fr = P.add_glow(fr, (1.0, 0.9, 0.6), np.clip(sp, 0, 1) * (1 - t))
        out.append(fr)
    return out


def spark(size, frames, colour):
    out = []
    d = P.radial(size, size, 0, 0, size / 2, size / 2)
    ang = P.angle_field(size, size)
    for f in range(frames):
        t = f / max(1, frames - 1)
        star = np.clip(np.cos(ang * 4 + t) * 0.5 + 0.5, 0, 1) ** 6
        a = np.clip(1 - d / (0.4 + 0.6 * t), 0, 1) * (0.4 + star) * (1 - t)
        fr = P.rgba(colour, np.clip(a, 0, 1))
        out.append(P.add_glow(fr, (1, 1, 1), np.clip(1 - d / 0.3, 0, 1) * (1 - t)))
    return out


# ------------------------------------------------------------------ shields

def shield(size, frames, colour):
    out = []
    d = P.radial(size, size, 0, 0, size / 2 - 1, size / 2 - 1)
    ang = P.angle_field(size, size)
    x, y = P.coords(size, size)
    for f in range(frames):
        ph = f / frames * 2 * math.pi
        rim = np.exp(-((d - 0.9) / 0.07) ** 2)
        inner = np.clip(d, 0, 1) ** 4 * 0.35 * (d < 1)
        hexes = (np.cos(x * 0.55 + ph) * np.cos((x * 0.5 + y * 0.87) * 0.55 - ph) *
                 np.cos((x * 0.5 - y * 0.87) * 0.55 + ph))
        cells = np.clip(hexes * 1.5, 0, 1) * 0.25 * (d < 0.95) * d ** 2
        sweep = np.clip(np.cos(ang - ph), 0, 1) ** 8 * rim * 0.8
        a = np.clip(rim * 0.75 + inner + cells + sweep, 0, 1)
        fr = P.rgba(colour, a)
        out.append(P.add_glow(fr, (1, 1, 1), sweep * 0.6))
    return out


# ------------------------------------------------------------------ bullets

def bullet(w, h, look):
    x, y = P.coords(w, h)
    cols = {"gold": (1.0, 0.8, 0.3), "cyan": (0.3, 0.9, 1.0), "violet": (0.8, 0.45, 1.0), "white": (0.7, 0.95, 1.0),
            "green": (0.4, 1.0, 0.45), "blue": (0.4, 0.6, 1.0), "red": (1.0, 0.25, 0.2), "orange": (1.0, 0.55, 0.15)}
    kind, colour = look.split("_") if "_" in look else ("orb", "red")
    col = cols.get(colour, (1, 1, 1))
    if kind in ("orb", "pellet"):
        d = P.radial(w, h, 0, 0, w / 2, h / 2)
        core = np.clip(1 - d / 0.45, 0, 1)
        a = np.clip(1 - d, 0, 1) ** 1.4
        fr = P.rgba(col, a)
        return P.add_glow(fr, (1, 1, 1), core)
    # Elongated bolts: bright head on the right, tail fading left.
    u = (x + w / 2) / w
    thick = {"bolt": 0.32, "needle": 0.22, "plasma": 0.42, "lance": 0.3}.get(kind, 0.3)
    prof = np.exp(-(y / (h * thick)) ** 2)
    a = prof * np.clip(u * 1.3, 0, 1) ** 1.2
    core = np.exp(-(y / (h * thick * 0.35)) ** 2) * np.clip((u - 0.35) * 2, 0, 1)
    fr = P.rgba(col, np.clip(a * 1.2, 0, 1))
    return P.add_glow(fr, (1, 1, 1), core)


def bullet_for_enemy(w, h, look):
    """Enemy bolts fly left: their head is on the left."""
    return P.hflip(bullet(w, h, look))


# ------------------------------------------------------------------ bonuses

def _icon(kind, s):
    m = Image.new("L", (s * 4, s * 4), 0)
    d = ImageDraw.Draw(m)
    k = 4

    def poly(pts):
        d.polygon([(px * k, py * k) for px, py in pts], fill=255)
    c = s / 2
    if kind == "upgrade":
        poly([(c, c - 7), (c + 7, c), (c + 3, c), (c + 3, c + 7), (c - 3, c + 7), (c - 3, c), (c - 7, c)])
    elif kind == "transform":
        pts = []
        for i in range(10):
            r = 8 if i % 2 == 0 else 3.5
            a = -math.pi / 2 + i * math.pi / 5
            pts.append((c + r * math.cos(a), c + r * math.sin(a)))
        poly(pts)
    elif kind == "life":
        d.ellipse([(c - 7) * k, (c - 5) * k, (c) * k, (c + 2) * k], fill=255)
        d.ellipse([(c) * k, (c - 5) * k, (c + 7) * k, (c + 2) * k], fill=255)
        poly([(c - 6.7, c), (c + 6.7, c), (c, c + 7)])
    else:
        poly([(c - 6, c - 6), (c + 6, c - 6), (c + 6, c + 0), (c, c + 7), (c - 6, c)])
    return np.asarray(m.resize((s, s), Image.LANCZOS), np.float32) / 255.0


BONUS_COLOURS = {"upgrade": (1.0, 0.72, 0.2), "transform": (0.75, 0.45, 1.0), "life": (1.0, 0.3, 0.4),
                 "shield": (0.35, 0.75, 1.0), "shield_strong": (1.0, 0.85, 0.3)}


def bonus(size, frames, kind):
    col = BONUS_COLOURS[kind]
    d = P.radial(size, size, 0, 0, size / 2, size / 2)
    ang = P.angle_field(size, size)
    icon = _icon("shield" if kind == "shield_strong" else kind, size)
    out = []
    for f in range(frames):
        ph = f / frames * 2 * math.pi
        glow = np.clip(1 - d, 0, 1) ** 2 * (0.55 + 0.2 * math.sin(ph))
        fr = P.rgba(col, glow)
        orb_m = np.clip((0.72 - d) * size / 2, 0, 1)
        orb = P.shade_hull(orb_m, (0.22, 0.25, 0.35), (0.04, 0.05, 0.1), bevel=2.0)
        fr = P.over(fr, orb)
        ring = np.exp(-((d - 0.72) / 0.06) ** 2) * (0.5 + 0.5 * np.cos(ang * 2 - ph * 2) ** 2)
        fr = P.add_glow(fr, col, ring)
        fr = P.over(fr, P.rgba(np.asarray(col) * 0.6 + 0.4, icon))
        if kind == "shield_strong":
            fr = P.add_glow(fr, (1, 1, 1), icon * 0.3)
        hl = np.exp(-(((d - 0.5) / 0.07) ** 2)) * np.clip(np.cos(ang + 2.3), 0, 1) ** 4
        out.append(P.add_glow(fr, (1, 1, 1), hl * 0.7))
    return out


# ------------------------------------------------------------------ wrecks

def debris(size, frames, seed, hot=False, colours=((0.5, 0.5, 0.56), (0.16, 0.15, 0.2))):
    rng = np.random.default_rng(seed)
    n = 9
    pts = []
    for i in range(n):
        a = i / n * 2 * math.pi
        r = size * (0.22 + 0.2 * rng.random())
        pts.append((a, r))
    out = []
    for f in range(frames):
        rot = f / frames * 2 * math.pi
        poly = [(math.cos(a + rot) * r * 1.2, math.sin(a + rot) * r * 0.85) for a, r in pts]
        m = P.poly_mask(size, size, [poly], mirror=False)
        fr = P.shade_hull(m, colours[0], colours[1], bevel=1.5, noise_seed=seed + f, panel_lines=0.3)
        if hot:
            edge = np.clip(m - P.blur(m, 1.5), 0, 1) * 2
            fr = P.add_glow(fr, (1.0, 0.5, 0.1), np.clip(edge, 0, 1) * (0.6 + 0.4 * (f % 2)))
        out.append(fr)
    return out


def burning(size, frames, seed, hull_look):
    """A falling, burning wreck: a dark broken hull with flames."""
    base = debris(size, 1, seed, colours=hull_look)[0]
    out = []
    n = _noise(size, seed + 3, base=4)
    x, y = P.coords(size, size)
    for f in range(frames):
        d = np.sqrt((x - size * 0.1) ** 2 + (y + size * 0.05) ** 2) / (size * 0.42)
        fire = np.clip(1 - d - 0.3 * (np.roll(n, f * 3, axis=0) - 0.5), 0, 1)
        fr = P.add_glow(base.copy(), (1.0, 0.45, 0.1), fire * base[..., 3] * 0.9)
        fr = P.add_glow(fr, (1.0, 0.9, 0.5), np.clip(fire - 0.5, 0, 1) * base[..., 3])
        out.append(fr)
    return out


def hulk(size, frames, seed):
    """A drifting, smoking hulk of a dead ship."""
    base = debris(size, 1, seed, colours=((0.4, 0.42, 0.5), (0.1, 0.1, 0.14)))[0]
    out = []
    for f in range(frames):
        fr = base.copy()
        d = P.radial(size, size, size * 0.1, -size * 0.1, 3.0, 3.0)
        fr = P.add_glow(fr, (1.0, 0.4, 0.1), np.exp(-d * d) * (0.5 + 0.5 * (f % 2)) * fr[..., 3])
        out.append(fr)
    return out


def fragment(size, frames):
    """The scoring shard: a spinning gold crystal with a glint."""
    out = []
    for f in range(frames):
        rot = f / frames * math.pi
        wid = abs(math.cos(rot)) * 0.35 + 0.12
        poly = [(0, -size * 0.45), (size * wid, 0), (0, size * 0.45), (-size * wid, 0)]
        m = P.poly_mask(size, size, [poly], mirror=False)
        fr = P.shade_hull(m, (1.0, 0.9, 0.5), (0.8, 0.45, 0.1), bevel=0.8, outline=(0.25, 0.12, 0.0))
        d = P.radial(size, size, 0, 0, size / 2, size / 2)
        fr = P.add_glow(fr, (1.0, 0.8, 0.3), np.clip(1 - d, 0, 1) ** 2 * 0.6)
        if f == 0:
            fr = P.add_glow(fr, (1, 1, 1), np.clip(1 - d / 0.3, 0, 1))
        out.append(fr)
    return out


def grav(size):
    d = P.radial(size, size, 0, 0, size / 2, size / 2)
    ang = P.angle_field(size, size)
    a = np.clip(1 - d, 0, 1) * (0.4 + 0.6 * np.clip(np.cos(ang * 3 + d * 6), 0, 1)) * 0.8
    return P.rgba((0.5, 0.8, 1.0), a)
