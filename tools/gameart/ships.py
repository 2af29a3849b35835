"""Ship bodies: every player form, wingman, enemy and boss, drawn from
vector parts and lit as bevelled metal.

A design is a list of parts in normalised coordinates: x from -1 (tail) to
+1 (nose), y from -1 (top) to +1 (bottom), in units of half the sprite's
width and height. Designs face right; enemies are mirrored to face left
before they are lit, so the light always comes from the upper left.
"""

import numpy as np

import paint as P

# Hull colour families: (top, bottom, accent, glass, light, rim).
FAMILIES = {
    "heron": ((0.95, 0.93, 0.88), (0.52, 0.55, 0.62), (1.0, 0.68, 0.16), (0.3, 0.75, 1.0), (0.55, 0.85, 1.0),
              (0.6, 0.8, 1.0)),
    "storm": ((0.72, 0.8, 0.95), (0.26, 0.3, 0.48), (0.72, 0.42, 1.0), (0.55, 0.9, 1.0), (0.8, 0.6, 1.0),
              (0.7, 0.6, 1.0)),
    "astral": ((1.0, 0.96, 0.84), (0.7, 0.58, 0.38), (0.3, 0.9, 1.0), (1.0, 0.85, 0.4), (0.5, 1.0, 1.0),
               (1.0, 0.85, 0.5)),
    "kestrel": ((0.9, 0.92, 0.9), (0.45, 0.5, 0.48), (0.35, 1.0, 0.5), (0.4, 1.0, 0.6), (0.4, 1.0, 0.6),
                (0.6, 1.0, 0.7)),
    "falcon": ((0.75, 0.82, 0.92), (0.3, 0.36, 0.48), (0.35, 0.65, 1.0), (0.5, 0.8, 1.0), (0.4, 0.7, 1.0),
               (0.5, 0.7, 1.0)),
    "raider": ((0.55, 0.5, 0.52), (0.18, 0.14, 0.17), (0.9, 0.18, 0.12), (1.0, 0.3, 0.2), (1.0, 0.3, 0.15),
               (1.0, 0.45, 0.3)),
    "hunter": ((0.62, 0.56, 0.45), (0.22, 0.18, 0.14), (1.0, 0.55, 0.1), (1.0, 0.7, 0.2), (1.0, 0.6, 0.1),
               (1.0, 0.6, 0.3)),
    "fleet": ((0.45, 0.48, 0.55), (0.13, 0.14, 0.19), (0.95, 0.25, 0.2), (1.0, 0.35, 0.25), (1.0, 0.25, 0.2),
              (0.9, 0.4, 0.4)),
    "swarm": ((0.42, 0.55, 0.22), (0.14, 0.16, 0.08), (0.8, 0.2, 0.75), (0.9, 1.0, 0.3), (0.85, 1.0, 0.2),
              (0.8, 1.0, 0.4)),
    "rock": ((0.75, 0.85, 0.92), (0.3, 0.38, 0.48), (0.6, 0.9, 1.0), (0.7, 0.95, 1.0), (0.6, 0.9, 1.0),
             (0.7, 0.9, 1.0)),
    "eclipse": ((0.3, 0.26, 0.36), (0.07, 0.05, 0.1), (1.0, 0.35, 0.1), (1.0, 0.6, 0.2), (1.0, 0.4, 0.1),
                (1.0, 0.5, 0.2)),
}


def _to_px(pts, w, h, flip):
    sx = -1 if flip else 1
    return [(sx * x * w / 2, y * h / 2) for x, y in pts]


def build(w, h, family, parts, flip=False, seed=1, bevel=None, panel=0.25):
    """Draws a design. parts: list of (kind, args). Kinds: "hull" (polygon,
    mirrored), "hull1" (polygon, not mirrored), "blob" (ellipse cx, cy, rx,
    ry, part of the hull), "accent" (polygon mirrored, accent colour),
    "accent1", "glass" (ellipse), "light" (cx, cy, r, colour key),
    "nozzle" (cx, cy, rx, ry: dark engine mouth with a glow), "dark"
    (polygon mirrored, shadowed plating)."""
    top, bottom, accent, glass, light, rim = FAMILIES[family]
    hull_polys, hull1, blobs = [], [], []
    for kind, a in parts:
        if kind == "hull":
            hull_polys.append(_to_px(a, w, h, flip))
        elif kind == "hull1":
            hull1.append(_to_px(a, w, h, flip))
        elif kind == "blob":
            blobs.append(a)
    m = P.poly_mask(w, h, hull_polys) if hull_polys else np.zeros((h, w), np.float32)
    if hull1:
        m = np.maximum(m, P.poly_mask(w, h, hull1, mirror=False))
    for cx, cy, rx, ry in blobs:
        cx = -cx if flip else cx
        m = np.maximum(m, P.ellipse_mask(w, h, cx * w / 2, cy * h / 2, rx * w / 2, ry * h / 2))
    out = P.shade_hull(m, top, bottom, rim=rim, bevel=bevel or max(1.5, min(w, h) / 14.0), noise_seed=seed,
                       panel_lines=panel)
    for kind, a in parts:
        if kind in ("accent", "accent1", "dark"):
            pm = P.poly_mask(w, h, [_to_px(a, w, h, flip)], mirror=kind != "accent1") * m
            if kind == "dark":
                out = P.paint(out, pm, (0.06, 0.07, 0.1), 0.55)
            else:
                shade = P.blur(pm, 1.0)
                col = np.asarray(accent, np.float32)
                layer = P.rgba(col, pm * 0.92)
                layer[..., :3] *= (0.7 + 0.45 * (1 - np.linspace(0, 1, h)[:, None, None]))
                out = P.over(out, layer)
                del shade
        elif kind == "glass":
            cx, cy, rx, ry = a
            cx = -cx if flip else cx
            gm = P.ellipse_mask(w, h, cx * w / 2, cy * h / 2, rx * w / 2, ry * h / 2)
            x, y = P.coords(w, h)
            t = np.clip((y - (cy - ry) * h / 2) / max(1e-3, ry * h), 0, 1)
            col = np.asarray(glass, np.float32) * (0.35 + 0.65 * (1 - t))[..., None] * 0.9
            layer = P.rgba(col, gm)
            out = P.over(out, layer)
            hl = P.ellipse_mask(w, h, (cx - 0.25 * rx * (-1 if flip else 1)) * w / 2, (cy - 0.35 * ry) * h / 2,
                                rx * w / 5, ry * h / 6)
            out = P.add_glow(out, (1, 1, 1), hl * 0.7)
        elif kind == "light":
            cx, cy, r = a[:3]
            cx = -cx if flip else cx
            d = P.radial(w, h, cx * w / 2, cy * h / 2, r, r)
            out = P.add_glow(out, light, np.exp(-d * d * 1.5) * 0.95)
            out = P.add_glow(out, (1, 1, 1), np.exp(-d * d * 6) * 0.8)
        elif kind == "nozzle":
            cx, cy, rx, ry = a
            cx = -cx if flip else cx
            for sy in ((1, -1) if cy else (1,)):
                nm = P.ellipse_mask(w, h, cx * w / 2, sy * cy * h / 2, rx * w / 2, ry * h / 2)
                out = P.paint(out, nm, (0.05, 0.05, 0.08), 0.9)
                d = P.radial(w, h, cx * w / 2, sy * cy * h / 2, rx * w / 2 + 0.5, ry * h / 2 + 0.5)
                out = P.add_glow(out, light, np.exp(-d * d * 2.0) * 0.8 * nm)
    return out


# ------------------------------------------------------------------ designs

def heron(tier, family):
    """The player's fighter: a long beak-like nose, swept wings, twin tail;
    each tier adds wing pods and fins."""
    parts = [
        ("hull", [(1.0, 0.05), (0.62, -0.12), (0.2, -0.22), (-0.55, -0.26), (-0.92, -0.2), (-0.95, 0.0),
                  (1.0, 0.0)]),
        ("hull", [(0.3, -0.2), (-0.2, -0.62 - 0.1 * tier), (-0.48, -0.7 - 0.12 * tier), (-0.62, -0.66 - 0.12 * tier),
                  (-0.5, -0.22)]),
        ("hull", [(-0.52, -0.2), (-0.82, -0.5), (-0.98, -0.5), (-0.9, -0.18)]),
        ("accent", [(0.62, -0.1), (0.2, -0.2), (0.12, -0.14), (0.6, -0.06)]),
        ("accent", [(-0.22, -0.6 - 0.1 * tier), (-0.46, -0.68 - 0.12 * tier), (-0.42, -0.56 - 0.1 * tier),
                    (-0.2, -0.5 - 0.08 * tier)]),
        ("dark", [(-0.5, -0.14), (-0.9, -0.12), (-0.9, 0.0), (-0.5, 0.0)]),
        ("glass", (0.34, 0.0, 0.2, 0.14)),
        ("nozzle", (-0.93, 0.1, 0.05, 0.09)),
    ]
    if tier >= 1:
        parts.insert(3, ("hull", [(0.1, -0.42), (-0.05, -0.5), (-0.45, -0.52), (-0.45, -0.4), (0.05, -0.36)]))
        parts.append(("light", (0.08, -0.46, 2.2)))
        parts.append(("light", (0.08, 0.46, 2.2)))
    if tier >= 2:
        parts.insert(3, ("hull", [(0.5, -0.62), (0.35, -0.72), (-0.1, -0.74), (-0.1, -0.6)]))
        parts.append(("accent", [(0.45, -0.64), (0.3, -0.7), (0.0, -0.7), (0.0, -0.64)]))
    return parts


def storm(tier):
    """Transformed forms: wider, forward-swept blades and a plasma core."""
    parts = [
        ("hull", [(1.0, 0.04), (0.55, -0.16), (0.0, -0.24), (-0.6, -0.22), (-0.95, -0.14), (-0.95, 0), (1, 0)]),
        ("hull", [(-0.1, -0.2), (0.35, -0.72 - 0.08 * tier), (0.18, -0.8 - 0.08 * tier), (-0.45, -0.5),
                  (-0.6, -0.2)]),
        ("hull", [(-0.45, -0.2), (-0.85, -0.62), (-1.0, -0.6), (-0.85, -0.16)]),
        ("accent", [(0.3, -0.7 - 0.08 * tier), (0.2, -0.76 - 0.08 * tier), (-0.1, -0.52), (0.0, -0.46)]),
        ("accent", [(0.55, -0.12), (0.05, -0.2), (0.05, -0.14), (0.5, -0.07)]),
        ("dark", [(-0.55, -0.12), (-0.92, -0.1), (-0.92, 0.0), (-0.55, 0.0)]),
        ("glass", (0.3, 0.0, 0.18, 0.13)),
        ("light", (-0.15, 0.0, 3.0 + tier)),
        ("nozzle", (-0.93, 0.08, 0.05, 0.08)),
    ]
    if tier >= 1:
        parts.insert(3, ("hull", [(0.6, -0.44), (0.4, -0.52), (-0.2, -0.46), (-0.2, -0.36), (0.4, -0.36)]))
    if tier >= 2:
        parts.append(("light", (0.55, -0.48, 2.0)))
        parts.append(("light", (0.55, 0.48, 2.0)))
    return parts


def astral(tier):
    """The last forms: a heron with spread wings of light."""
    parts = [
        ("hull", [(1.0, 0.04), (0.6, -0.14), (0.1, -0.22), (-0.55, -0.24), (-0.95, -0.16), (-0.95, 0), (1, 0)]),
        ("hull", [(0.25, -0.2), (0.0, -0.55), (-0.3, -0.85 - 0.05 * tier), (-0.5, -0.95), (-0.62, -0.82),
                  (-0.55, -0.5), (-0.45, -0.2)]),
        ("hull", [(-0.5, -0.2), (-0.88, -0.46), (-1.0, -0.42), (-0.9, -0.14)]),
        ("accent", [(-0.05, -0.5), (-0.3, -0.8), (-0.45, -0.88), (-0.5, -0.76), (-0.3, -0.55)]),
        ("accent", [(0.6, -0.1), (0.1, -0.18), (0.1, -0.12), (0.55, -0.06)]),
        ("glass", (0.32, 0.0, 0.2, 0.13)),
        ("light", (-0.2, 0.0, 3.0 + tier)),
        ("light", (-0.35, -0.7, 1.6 + 0.3 * tier)),
        ("light", (-0.35, 0.7, 1.6 + 0.3 * tier)),
        ("nozzle", (-0.93, 0.08, 0.05, 0.08)),
    ]
    if tier >= 1:
        parts.insert(3, ("hull", [(0.55, -0.42), (0.3, -0.5), (-0.15, -0.42), (0.3, -0.34)]))
    if tier >= 2:
        parts.insert(3, ("hull", [(0.8, -0.3), (0.6, -0.36), (0.3, -0.3), (0.6, -0.24)]))
    return parts


def wing_a(tier):
    parts = [
        ("hull", [(1.0, 0.0), (0.4, -0.4), (-0.5, -0.5), (-0.9, -0.3), (-0.9, 0.0)]),
        ("hull", [(0.0, -0.4), (-0.4, -0.95), (-0.75, -0.95), (-0.6, -0.4)]),
        ("accent", [(0.6, -0.1), (0.0, -0.3), (-0.5, -0.3), (-0.5, -0.15)]),
        ("glass", (0.25, 0.0, 0.28, 0.22)),
    ]
    if tier >= 1:
        parts.append(("light", (-0.55, -0.8, 1.5)))
        parts.append(("light", (-0.55, 0.8, 1.5)))
    if tier >= 2:
        parts.insert(2, ("hull", [(0.7, -0.5), (0.4, -0.65), (0.0, -0.6), (0.2, -0.45)]))
    return parts


def wing_b(tier):
    parts = [
        ("blob", (0.05, 0.0, 0.75, 0.55)),
        ("hull", [(0.9, -0.12), (0.3, -0.7), (-0.2, -0.95), (-0.6, -0.7), (-0.9, -0.2), (-0.9, 0.0), (0.9, 0.0)]),
        ("accent", [(0.3, -0.62), (-0.2, -0.86), (-0.4, -0.74), (0.0, -0.55)]),
        ("glass", (0.2, 0.0, 0.3, 0.3)),
    ]
    if tier >= 1:
        parts.append(("hull", [(0.6, -0.8), (0.2, -1.0), (-0.3, -1.0), (0.1, -0.75)]))
        parts.append(("light", (0.3, -0.85, 1.6)))
        parts.append(("light", (0.3, 0.85, 1.6)))
    return parts


def dart():
    return [("hull", [(1.0, 0.0), (0.2, -0.25), (-0.4, -0.95), (-0.75, -0.95), (-0.55, -0.3), (-0.9, -0.2),
                      (-0.9, 0.0)]),
            ("accent", [(-0.3, -0.8), (-0.65, -0.85), (-0.5, -0.5)]),
            ("light", (0.35, 0.0, 2.0))]


def scout():
    return [("blob", (0.1, 0.0, 0.6, 0.42)),
            ("hull", [(1.0, 0.0), (0.5, -0.3), (-0.3, -0.35), (-0.55, -0.95), (-0.85, -0.95), (-0.8, -0.25),
                      (-0.95, 0.0)]),
            ("accent", [(-0.5, -0.85), (-0.8, -0.88), (-0.75, -0.55), (-0.45, -0.6)]),
            ("light", (0.45, 0.0, 2.4)),
            ("nozzle", (-0.9, 0.0, 0.06, 0.12))]


def raider():
    return [("hull", [(1.0, 0.0), (0.7, -0.22), (0.2, -0.3), (-0.1, -0.95), (-0.5, -0.95), (-0.45, -0.35),
                      (-0.95, -0.4), (-0.95, 0.0)]),
            ("accent", [(0.0, -0.85), (-0.4, -0.88), (-0.38, -0.55), (-0.05, -0.5)]),
            ("dark", [(0.6, -0.08), (-0.7, -0.12), (-0.7, 0.0), (0.6, 0.0)]),
            ("light", (0.55, 0.0, 2.2)), ("light", (-0.25, -0.7, 1.6)), ("light", (-0.25, 0.7, 1.6)),
            ("nozzle", (-0.93, 0.36, 0.05, 0.12))]


def bomber():
    return [("blob", (0.0, 0.0, 0.9, 0.5)),
            ("hull", [(0.95, -0.1), (0.6, -0.45), (-0.3, -0.5), (-0.5, -0.95), (-0.85, -0.95), (-0.95, -0.4),
                      (-0.95, 0.0), (0.95, 0.0)]),
            ("accent", [(0.5, -0.42), (-0.2, -0.45), (-0.2, -0.35), (0.5, -0.32)]),
            ("dark", [(0.3, -0.15), (-0.6, -0.18), (-0.6, 0.0), (0.3, 0.0)]),
            ("light", (0.7, 0.0, 2.6)), ("light", (-0.65, -0.85, 1.8)), ("light", (-0.65, 0.85, 1.8)),
            ("nozzle", (-0.95, 0.22, 0.05, 0.14))]


def spinner_hub():
    return [("blob", (0.0, 0.0, 0.95, 0.95)), ("light", (0.0, 0.0, 3.0))]


def interceptor():
    return [("hull", [(1.0, 0.0), (0.5, -0.12), (0.1, -0.3), (0.3, -0.95), (-0.1, -0.95), (-0.5, -0.35),
                      (-0.95, -0.3), (-0.95, 0.0)]),
            ("accent", [(0.25, -0.85), (0.0, -0.88), (-0.1, -0.6), (0.1, -0.55)]),
            ("light", (0.5, 0.0, 1.8)), ("nozzle", (-0.93, 0.0, 0.05, 0.16))]


def gunship():
    return [("blob", (0.05, 0.0, 0.85, 0.45)),
            ("hull", [(1.0, -0.08), (0.7, -0.35), (0.1, -0.45), (-0.1, -0.9), (-0.55, -0.95), (-0.6, -0.45),
                      (-0.98, -0.38), (-0.98, 0.0), (1.0, 0.0)]),
            ("hull", [(0.55, -0.45), (0.35, -0.75), (0.0, -0.75), (0.1, -0.45)]),
            ("accent", [(0.4, -0.72), (0.05, -0.72), (0.12, -0.58), (0.45, -0.58)]),
            ("dark", [(0.6, -0.12), (-0.75, -0.18), (-0.75, 0.0), (0.6, 0.0)]),
            ("light", (0.8, 0.0, 2.8)), ("light", (-0.35, -0.75, 2.2)), ("light", (-0.35, 0.75, 2.2)),
            ("nozzle", (-0.96, 0.2, 0.04, 0.13))]


def torpboat():
    return [("hull", [(1.0, 0.0), (0.75, -0.35), (-0.2, -0.45), (-0.4, -0.85), (-0.8, -0.85), (-0.98, -0.35),
                      (-0.98, 0.0)]),
            ("accent", [(0.7, -0.3), (-0.1, -0.38), (-0.1, -0.28), (0.7, -0.22)]),
            ("dark", [(0.2, -0.6), (-0.35, -0.6), (-0.35, -0.35), (0.2, -0.35)]),
            ("light", (0.6, 0.0, 2.0)), ("nozzle", (-0.96, 0.15, 0.04, 0.12))]


def rock(seed):
    rng = np.random.default_rng(seed)
    pts = []
    for i in range(14):
        a = i / 14 * 2 * np.pi
        r = 0.78 + 0.2 * rng.random()
        pts.append((float(np.cos(a) * r), float(np.sin(a) * r)))
    return [("hull1", pts), ("light", (-0.2, -0.3, 1.0))]


def swarmling():
    return [("blob", (0.1, 0.0, 0.7, 0.5)),
            ("hull", [(0.5, -0.3), (0.0, -0.95), (-0.5, -0.85), (-0.2, -0.35)]),
            ("hull", [(-0.3, -0.2), (-0.95, -0.55), (-0.8, -0.1)]),
            ("accent", [(0.2, -0.4), (-0.1, -0.85), (-0.35, -0.75), (-0.1, -0.35)]),
            ("light", (0.55, -0.15, 1.6)), ("light", (0.55, 0.15, 1.6))]


def warden():
    return [("blob", (0.0, 0.0, 0.8, 0.6)),
            ("hull", [(0.8, -0.3), (0.5, -0.95), (-0.1, -0.7), (-0.5, -0.95), (-0.95, -0.45), (-0.6, -0.2)]),
            ("accent", [(0.5, -0.8), (0.1, -0.62), (0.3, -0.5), (0.6, -0.6)]),
            ("accent", [(-0.45, -0.85), (-0.85, -0.48), (-0.65, -0.4), (-0.35, -0.62)]),
            ("light", (0.45, 0.0, 3.2))]


def frigate(stage):
    parts = [("hull", [(1.0, -0.05), (0.8, -0.3), (0.2, -0.38), (-0.2, -0.55), (-0.8, -0.55), (-0.98, -0.3),
                       (-0.98, 0.0), (1.0, 0.0)]),
             ("dark", [(0.7, -0.1), (-0.8, -0.12), (-0.8, 0.0), (0.7, 0.0)]),
             ("light", (0.85, 0.0, 2.6)), ("nozzle", (-0.96, 0.25, 0.03, 0.12))]
    if stage == 0:
        parts += [("hull", [(0.6, -0.38), (0.45, -0.85), (-0.6, -0.95), (-0.75, -0.55)]),
                  ("accent", [(0.4, -0.8), (-0.55, -0.88), (-0.55, -0.75), (0.4, -0.68)]),
                  ("light", (-0.1, -0.7, 2.0)), ("light", (-0.1, 0.7, 2.0))]
    elif stage == 1:
        parts += [("hull", [(0.3, -0.38), (0.1, -0.7), (-0.5, -0.8), (-0.6, -0.55)]),
                  ("accent", [(0.5, -0.3), (-0.6, -0.45), (-0.6, -0.38), (0.5, -0.24)])]
    return parts


def frigate_core():
    return [("blob", (0.0, 0.0, 0.85, 0.75)),
            ("hull", [(0.9, -0.2), (0.2, -0.9), (-0.7, -0.8), (-0.95, -0.3), (-0.95, 0.0), (0.9, 0.0)]),
            ("accent", [(0.5, -0.45), (0.1, -0.75), (-0.1, -0.65), (0.3, -0.38)]),
            ("light", (0.2, 0.0, 4.5))]


def boss_a(stage):
    """The Warden: an armoured battleship with swept gun wings round a red
    eye; it sheds its wings, then its prow."""
    parts = [("hull", [(1.0, -0.04), (0.78, -0.2), (0.4, -0.3), (-0.2, -0.36), (-0.72, -0.32), (-0.97, -0.2),
                       (-0.97, 0.0)]),
             ("dark", [(0.55, -0.1), (-0.75, -0.14), (-0.75, 0.0), (0.55, 0.0)]),
             ("accent", [(0.7, -0.18), (0.42, -0.26), (0.4, -0.2), (0.66, -0.13)]),
             ("light", (0.2, 0.0, 7.0)), ("nozzle", (-0.96, 0.12, 0.03, 0.07))]
    if stage <= 1:
        parts += [("hull", [(0.42, -0.3), (0.12, -0.62), (-0.32, -0.97), (-0.78, -0.92), (-0.62, -0.56),
                            (-0.42, -0.33)]),
                  ("hull", [(0.22, -0.58), (0.8, -0.62), (0.8, -0.7), (0.12, -0.72)]),
                  ("accent", [(0.05, -0.64), (-0.3, -0.9), (-0.5, -0.88), (-0.2, -0.6)]),
                  ("dark", [(-0.35, -0.6), (-0.7, -0.86), (-0.6, -0.6)]),
                  ("light", (0.78, -0.66, 2.5)), ("light", (0.78, 0.66, 2.5)),
                  ("light", (-0.55, -0.8, 2.2)), ("light", (-0.55, 0.8, 2.2))]
    if stage == 0:
        parts += [("hull", [(1.0, -0.04), (0.92, -0.24), (0.62, -0.36), (0.5, -0.26), (0.7, -0.1)]),
                  ("accent", [(0.95, -0.08), (0.88, -0.2), (0.66, -0.28), (0.62, -0.22), (0.8, -0.08)])]
    if stage == 2:
        parts += [("blob", (0.1, 0.0, 0.45, 0.55)), ("light", (0.1, 0.0, 9.0))]
    return parts


def boss_b(stage):
    """The Hive carrier: swollen sacs and spines round a glowing heart."""
    parts = [("blob", (0.05, 0.0, 0.85, 0.5)), ("blob", (-0.35, -0.42, 0.5, 0.42)),
             ("blob", (-0.35, 0.42, 0.5, 0.42)),
             ("hull", [(0.9, -0.1), (0.55, -0.2), (0.7, -0.42), (0.35, -0.3)]),
             ("hull", [(-0.6, -0.6), (-0.75, -0.98), (-0.9, -0.92), (-0.8, -0.55)]),
             ("light", (0.05, 0.0, 9.0)), ("light", (-0.35, -0.42, 4.0)), ("light", (-0.35, 0.42, 4.0))]
    if stage <= 1:
        parts += [("blob", (0.42, -0.58, 0.3, 0.3)), ("blob", (0.42, 0.58, 0.3, 0.3)),
                  ("hull", [(0.5, -0.82), (0.95, -0.75), (0.6, -0.68)]),
                  ("light", (0.42, -0.58, 3.0)), ("light", (0.42, 0.58, 3.0))]
    if stage == 0:
        parts += [("hull", [(0.15, -0.75), (0.0, -1.0), (-0.45, -0.98), (-0.3, -0.72)]),
                  ("hull", [(0.98, -0.04), (0.8, -0.14), (0.6, -0.06)])]
    return parts


def boss_c(stage):
    """The Eclipse: a black disc with a burning rim."""
    parts = [("blob", (0.0, 0.0, 0.62 if stage < 2 else 0.9, 0.8 if stage < 2 else 0.9)),
             ("dark", [(0.4, -0.3), (-0.4, -0.3), (-0.4, 0.0), (0.4, 0.0)]),
             ("light", (0.0, 0.0, 9.0 if stage < 2 else 12.0))]
    if stage <= 1:
        parts += [("hull", [(1.0, -0.08), (0.6, -0.5), (0.1, -0.98), (-0.6, -0.9), (-0.98, -0.5), (-0.98, 0.0),
                            (1.0, 0.0)]),
                  ("accent", [(0.9, -0.1), (0.5, -0.45), (0.4, -0.38), (0.8, -0.05)]),
                  ("accent", [(0.0, -0.92), (-0.55, -0.85), (-0.5, -0.78), (0.0, -0.82)]),
                  ("light", (0.55, -0.55, 3.5)), ("light", (0.55, 0.55, 3.5)), ("light", (-0.7, 0.0, 4.0))]
    if stage == 0:
        parts += [("hull", [(0.3, -0.8), (0.2, -1.0), (-0.4, -1.0), (-0.3, -0.8)])]
    return parts


def pod(stage):
    if stage == 0:
        return [("blob", (0.0, 0.0, 0.85, 0.8)),
                ("hull", [(0.95, -0.15), (0.6, -0.35), (0.6, -0.1)]),
                ("accent", [(0.3, -0.75), (-0.4, -0.75), (-0.4, -0.6), (0.3, -0.6)]),
                ("light", (0.3, 0.0, 3.0)), ("nozzle", (-0.9, 0.0, 0.06, 0.18))]
    return [("blob", (0.0, 0.0, 0.9, 0.7)), ("glass", (0.3, 0.0, 0.3, 0.3)), ("nozzle", (-0.9, 0.0, 0.06, 0.2))]


def glow_small():
    return None


LOOKS = {
    "heron1": ("heron", lambda: heron(0, "heron")), "heron2": ("heron", lambda: heron(1, "heron")),
    "heron3": ("heron", lambda: heron(2, "heron")),
    "storm1": ("storm", lambda: storm(0)), "storm2": ("storm", lambda: storm(1)), "storm3": ("storm", lambda: storm(2)),
    "astral1": ("astral", lambda: astral(0)), "astral2": ("astral", lambda: astral(1)),
    "astral3": ("astral", lambda: astral(2)),
    "wing_a1": ("kestrel", lambda: wing_a(0)), "wing_a2": ("kestrel", lambda: wing_a(1)),
    "wing_a3": ("kestrel", lambda: wing_a(2)),
    "wing_b1": ("falcon", lambda: wing_b(0)), "wing_b2": ("falcon", lambda: wing_b(1)),
    "dart": ("raider", dart), "scout": ("raider", scout), "raider": ("raider", raider),
    "bomber": ("fleet", bomber), "spinner_hub": ("hunter", spinner_hub), "interceptor": ("hunter", interceptor),
    "gunship": ("fleet", gunship), "torpboat": ("fleet", torpboat), "rock": ("rock", lambda: rock(5)),
    "swarmling": ("swarm", swarmling), "warden": ("swarm", warden),
    "frigate1": ("fleet", lambda: frigate(0)), "frigate2": ("fleet", lambda: frigate(1)),
    "frigate3": ("fleet", frigate_core),
    "boss_a1": ("fleet", lambda: boss_a(0)), "boss_a2": ("fleet", lambda: boss_a(1)),
    "boss_a3": ("fleet", lambda: boss_a(2)),
    "boss_b1": ("swarm", lambda: boss_b(0)), "boss_b2": ("swarm", lambda: boss_b(1)),
    "boss_b3": ("swarm", lambda: boss_b(2)),
    "boss_c1": ("eclipse", lambda: boss_c(0)), "boss_c2": ("eclipse", lambda: boss_c(1)),
    "boss_c3": ("eclipse", lambda: boss_c(2)),
    "pod1": ("hunter", lambda: pod(0)), "pod2": ("hunter", lambda: pod(1)),
}
PLAYER_SIDE = ("heron", "storm", "astral", "kestrel", "falcon")


def _organic(out, seed):
    """Mottled skin with dark veins and a wet sheen."""
    h, w = out.shape[:2]
    n = P.tileable_noise(w, h, 3000 + seed, octaves=5, base=4)
    veins = np.exp(-((n - 0.5) / 0.035) ** 2)
    inside = P.blur(out[..., 3], 1.5) > 0.9
    out[..., :3] *= (0.8 + 0.35 * n)[..., None]
    out[..., :3] *= (1 - 0.7 * veins * inside)[..., None]
    return P.add_glow(out, (0.85, 1.0, 0.3), veins * inside * 0.12)


def _greebles(out, seed):
    """Plating: small panels a little lighter or darker than the hull, and
    a few running lights."""
    h, w = out.shape[:2]
    rng = np.random.default_rng(4000 + seed)
    inside = P.blur(out[..., 3], 1.5) > 0.95
    shade = np.ones((h, w), np.float32)
    for _ in range(max(4, w * h // 180)):
        pw, ph = rng.integers(2, max(3, w // 10)), rng.integers(2, max(3, h // 10))
        x, y = rng.integers(0, max(1, w - pw)), rng.integers(0, max(1, h - ph))
        shade[y:y + ph, x:x + pw] *= rng.choice((0.82, 0.9, 1.1, 1.18))
    out[..., :3] = np.clip(out[..., :3] * np.where(inside, shade, 1.0)[..., None], 0, 1)
    lights = np.zeros((h, w), np.float32)
    for _ in range(max(1, w // 30)):
        x, y = rng.integers(0, w), rng.integers(0, h)
        if inside[y, x]:
            lights[y, x] = 1
    return P.add_glow(out, (1.0, 0.85, 0.6), P.blur(lights, 0.8) * 3)


def body(look, size, seed):
    """The RGBA body of a ship look at size (w, h)."""
    w, h = size
    if look == "glow_small":
        d = P.radial(w, h, 0, 0, w / 2, h / 2)
        return P.rgba((1.0, 0.8, 0.5), np.clip(1 - d, 0, 1) ** 2 * 0.35)
    family, design = LOOKS[look]
    flip = family not in PLAYER_SIDE
    out = build(w, h, family, design(), flip=flip, seed=seed,
                panel=0.0 if family in ("swarm", "rock") else 0.28)
    if look == "rock":
        x, y = P.coords(w, h)
        rng = np.random.default_rng(seed)
        for _ in range(6):
            cx, cy = rng.uniform(-w * 0.3, w * 0.3), rng.uniform(-h * 0.3, h * 0.3)
            r = rng.uniform(3, 7)
            d = np.sqrt((x - cx) ** 2 + (y - cy) ** 2) / r
            out[..., :3] *= (1 - 0.25 * (d < 1))[..., None]
    if family == "swarm":
        out = _organic(out, seed)
    elif family in ("fleet", "raider", "hunter", "eclipse"):
        out = _greebles(out, seed)
    if family == "eclipse":
        d = P.radial(w, h, 0, 0, w / 2, h / 2)
        ring = np.exp(-((d - 0.62) ** 2) / 0.004) * (out[..., 3] > 0.5)
        out = P.add_glow(out, (1.0, 0.5, 0.15), ring * 0.8)
    return out
