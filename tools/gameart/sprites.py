"""Every sprite template of ships.int, drawn from the game tables and added
to the two sprite sheets: solid objects at full resolution, soft effects at
half resolution."""

import fx
import ships
import tables

ALPHA, ADD = "window.fx", "additive.fx"

# Engine sprite looks: (maker, sheet "solid"/"soft", effect).
PLAYER_FLAME = ((0.85, 0.95, 1.0), (0.25, 0.55, 1.0))
ENEMY_FLAME = ((1.0, 0.9, 0.6), (1.0, 0.35, 0.08))
ALIEN_FLAME = ((0.9, 1.0, 0.6), (0.4, 0.9, 0.1))


def engine_frames(look, frames, size):
    w, h = size
    if look == "flame_player":
        return fx.flame(w, h, frames, *PLAYER_FLAME, seed=1), "soft", ADD
    if look == "flame_player_big":
        return fx.flame(w, h, frames, (1.0, 0.95, 0.8), (0.7, 0.45, 1.0), seed=2), "soft", ADD
    if look == "flame_enemy":
        return fx.flame(w, h, frames, *ENEMY_FLAME, seed=3, direction=1), "soft", ADD
    if look == "flame_enemy_big":
        return fx.flame(w, h, frames, *ENEMY_FLAME, seed=4, direction=1), "soft", ADD
    if look == "flame_alien":
        return fx.flame(w, h, frames, *ALIEN_FLAME, seed=5, direction=1), "soft", ADD
    if look == "flash_player":
        return fx.flash(w, h, frames, (1.0, 0.85, 0.4)), "soft", ADD
    if look == "flash_enemy":
        return fx.flash(w, h, frames, (1.0, 0.35, 0.2)), "soft", ADD
    if look == "warp_trail":
        return fx.streak(w, h, frames, (0.4, 0.7, 1.0)), "soft", ADD
    if look == "landing_burst":
        return fx.burst(w, frames, (0.5, 0.8, 1.0)), "soft", ADD
    if look == "transform_glow":
        return fx.burst(w, frames, (0.8, 0.55, 1.0), rings=2, seed=6), "soft", ADD
    if look == "wingman_core":
        return fx.pulse(w, frames, (0.4, 1.0, 0.55)), "soft", ADD
    if look == "wingman_core_b":
        return fx.pulse(w, frames, (0.4, 0.7, 1.0)), "soft", ADD
    if look == "boss_eye":
        return fx.pulse(w, frames, (1.0, 0.25, 0.1)), "soft", ADD
    if look in ("missile", "torpedo", "dart"):
        return fx.projectile(w, h, frames, look), "solid", ALPHA
    if look == "rotor":
        return fx.rotor(w, frames, (1.0, 0.6, 0.2)), "solid", ALPHA
    if look == "launch_smoke":
        return fx.smoke_puff(w, h, frames), "soft", ALPHA
    raise ValueError("no engine look " + look)


BOOM_LOOKS = {
    "fire_big": lambda s, n: fx.explosion(s, n, 21, sparks=16),
    "fire": lambda s, n: fx.explosion(s, n, 22, sparks=10),
    "fire_small": lambda s, n: fx.explosion(s, n, 23, sparks=6, shock=False),
    "boss": lambda s, n: fx.explosion(s, n, 24, sparks=24),
    "spark_gold": lambda s, n: fx.spark(s, n, (1.0, 0.8, 0.35)),
    "spark_red": lambda s, n: fx.spark(s, n, (1.0, 0.35, 0.25)),
    "puff": lambda s, n: fx.smoke_puff(s, s, n),
    "ring": lambda s, n: fx.burst(s, n, (1.0, 0.9, 0.5), seed=8),
    "sparkle": lambda s, n: fx.spark(s, n, (1.0, 0.9, 0.4)),
    "plasma": lambda s, n: fx.explosion(s, n, 25, ramp=fx.PLASMA, sparks=12),
}

SHIELD_COLOURS = {"blue": (0.35, 0.7, 1.0), "green": (0.4, 1.0, 0.6), "gold": (1.0, 0.8, 0.3)}


def corpse_frames(cid, look, frames, size):
    if look == "debris_small":
        return fx.debris(size, frames, 40 + cid)
    if look == "debris_mid":
        return fx.debris(size, frames, 40 + cid, hot=True)
    if look == "debris_big":
        return fx.debris(size, frames, 40 + cid, hot=True, colours=((0.55, 0.52, 0.5), (0.15, 0.13, 0.14)))
    if look == "hulk":
        return fx.hulk(size, frames, 40 + cid)
    if look == "fragment":
        return fx.fragment(size, frames)
    hulls = {"burning_heron": ((0.9, 0.88, 0.82), (0.35, 0.35, 0.4)),
             "burning_hull": ((0.45, 0.45, 0.5), (0.12, 0.12, 0.16)),
             "burning_wreck": ((0.4, 0.38, 0.42), (0.1, 0.08, 0.1)),
             "burning_shard": ((0.6, 0.55, 0.45), (0.2, 0.16, 0.12))}
    return fx.burning(size, frames, 40 + cid, hulls[look])


def build(solid, soft):
    """Adds every template to the sheets; returns {template name: (sheet,
    effect)}."""
    out = {}
    sheets = {"solid": solid, "soft": soft}

    def put(name, arr, sheet, effect):
        sheets[sheet].add(name, arr)
        out[name] = (sheets[sheet], effect)

    for sid, s in sorted(tables.SHIPS.items()):
        put("ship%d" % sid, ships.body(s["look"], s["size"], seed=sid), "solid",
            ADD if s["look"] == "glow_small" else ALPHA)
    for spr, (frames, _t, size, look) in sorted(tables.SPRITES.items()):
        arrs, sheet, effect = engine_frames(look, frames, size)
        for f, a in enumerate(arrs):
            put("engine%d_%d" % (spr, f), a, sheet, effect)
    for state, (size, look) in sorted(tables.SHIELDS.items()):
        for f, a in enumerate(fx.shield(size, tables.SHIELD_FRAMES, SHIELD_COLOURS[look])):
            put("shield%d_%d" % (state, f), a, "soft", ADD)
    for bid, b in sorted(tables.BONUSES.items()):
        for f, a in enumerate(fx.bonus(tables.BONUS_SIZE, b[0], b[5])):
            put("bonus%d_%d" % (bid, f), a, "solid", ALPHA)
    for wid, w in sorted(tables.WEAPONS.items()):
        bw, bh = w["size"]
        enemy = wid >= 10
        arr = fx.bullet_for_enemy(bw, bh, w["look"]) if enemy else fx.bullet(bw, bh, w["look"])
        put("bullet%d" % wid, arr, "solid", ADD)
    for bid, (frames, _t, _pool, size, look) in sorted(tables.BOOMS.items()):
        for f, a in enumerate(BOOM_LOOKS[look](size, frames)):
            put("boom%d_%d" % (bid, f), a, "soft", ALPHA if look == "puff" else ADD)
    for cid, c in sorted(tables.CORPSES.items()):
        frames, size, look = c[0], c[7], c[8]
        for f, a in enumerate(corpse_frames(cid, look, frames, size)):
            put("corpse%d_%d" % (cid, f), a, "solid", ALPHA)
    put("grav", fx.grav(64), "soft", ADD)
    return out
