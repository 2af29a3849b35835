"""Astral Heron's game definitions: ships, weapons, bonuses, explosions,
wrecks, waves and background layer sets, as plain Python tables.

Every table is read by gamedata.py, which writes the data files, and by the
art generator (tools/gameart), which draws one picture per name the tables
imply. Change a table, then run gamedata.py and gameart.py.

Coordinates are screen pixels of the 640 x 480 playfield: x right, y down.
Players fly to the right, enemies enter from the right and fly left.
"""

# ------------------------------------------------------------------ sprites
# Animated sprite templates ("engine%d_%d" in ships.int): engine flames,
# decorations and muzzle flashes. id -> (frame count, seconds per frame,
# size (w, h), look). A sprite id always has the same frame count, so the
# ships and weapons that use it take the count and time from here.
SPRITES = {
    0: (4, 0.05, (34, 16), "flame_player"),      # the Heron's main engine
    1: (3, 0.04, (24, 20), "flash_player"),      # player muzzle flash
    2: (3, 0.05, (22, 18), "flash_enemy"),       # enemy muzzle flash
    3: (4, 0.05, (120, 30), "warp_trail"),       # fly-in afterburner streak
    4: (8, 0.06, (96, 96), "landing_burst"),     # arrival: plays once
    5: (10, 0.08, (112, 112), "transform_glow"),  # transformation: plays once
    6: (4, 0.05, (26, 12), "flame_enemy"),       # small enemy engine (points right)
    7: (4, 0.06, (48, 22), "flame_enemy_big"),   # big enemy engine
    8: (4, 0.08, (20, 20), "wingman_core"),      # wingman A pulse
    9: (2, 0.06, (30, 12), "missile"),           # missile 21 (turns with its course)
    10: (2, 0.06, (40, 16), "torpedo"),          # torpedo 35
    11: (2, 0.05, (26, 10), "dart"),             # homing dart 38
    12: (6, 0.06, (44, 44), "rotor"),            # spinner blades
    13: (6, 0.1, (30, 30), "boss_eye"),          # boss core pulse
    14: (4, 0.06, (30, 26), "launch_smoke"),     # missile launcher flash
    15: (4, 0.05, (44, 20), "flame_player_big"),  # upgraded forms' engine
    16: (4, 0.08, (22, 22), "wingman_core_b"),   # wingman B pulse
    17: (4, 0.05, (26, 12), "flame_alien"),      # swarm engines (green)
}

# ------------------------------------------------------------------ weapons
# id -> dict. Player weapons fire bullets only (a launched ship always joins
# the enemy side). hit: explosion type where a bullet hits. flash: muzzle
# sprite id. launch: ship type launched (-1: bullets); homing only then.
# look/size: how the bullet is drawn ("bullet%d").
def _w(damage, interval, speed, hit, flash, look, size, launch=-1, homing=0, offset=(0, 0)):
    return dict(damage=damage, interval=interval, speed=speed, hit=hit, flash=flash, offset=offset,
                launch=launch, homing=homing, look=look, size=size)


WEAPONS = {
    # Player side.
    0: _w(10.0, 0.15, 900.0, 4, 1, "bolt_gold", (22, 8)),
    1: _w(14.0, 0.15, 950.0, 4, 1, "bolt_cyan", (26, 8)),
    2: _w(8.0, 0.2, 850.0, 4, 1, "pellet_gold", (12, 10)),
    3: _w(20.0, 0.13, 1050.0, 4, 1, "plasma_violet", (32, 10)),
    4: _w(26.0, 0.12, 1100.0, 4, 1, "lance_white", (40, 12)),
    5: _w(6.0, 0.25, 800.0, 4, 1, "pellet_green", (10, 8)),
    6: _w(9.0, 0.22, 900.0, 4, 1, "needle_blue", (20, 6)),
    # Enemy side.
    10: _w(10.0, 1.4, 220.0, 5, 2, "orb_red", (14, 14)),
    11: _w(12.0, 1.0, 300.0, 5, 2, "bolt_orange", (22, 10)),
    12: _w(8.0, 0.8, 420.0, 5, 2, "needle_cyan", (24, 8)),
    13: _w(20.0, 1.6, 180.0, 5, 2, "orb_violet", (20, 20)),
    14: _w(7.0, 0.9, 300.0, 5, 2, "orb_green", (14, 14)),
    15: _w(25.0, 1.2, 240.0, 5, 2, "plasma_orange", (32, 20)),
    20: _w(0.0, 2.6, 0.0, 5, 14, "none", (4, 4), launch=21, homing=0),
    21: _w(0.0, 7.0, 0.0, 5, 14, "none", (4, 4), launch=38, homing=1),
    22: _w(0.0, 3.6, 0.0, 5, 14, "none", (4, 4), launch=35, homing=1),
    23: _w(0.0, 3.4, 0.0, 5, 14, "none", (4, 4), launch=21, homing=1),
}

# ------------------------------------------------------------------ ships
# Each ship: name, look (how gameart draws its body) and body size, health,
# speed (px/s; a wingman's is its orbit speed in rad/s), radius, collision
# damage, explosion type, wreck type, weapon mounts [(weapon, (x, y),
# (dx, dy))], sprites [(sprite id, (x, y))] and collision circles
# [((x, y), r)].
FWD = (1, 0)
BACK = (-1, 0)


def _s(name, look, size, health, speed, radius, contact, boom, wreck, guns=(), sprites=(), circles=()):
    return dict(name=name, look=look, size=size, health=health, speed=speed, radius=radius, contact=contact,
                boom=boom, wreck=wreck, guns=list(guns), sprites=list(sprites), circles=list(circles))


def _player(name, look, size, guns, engine=0, extra=()):
    flame_x = -size[0] // 2 - (8 if engine == 0 else 12)
    return _s(name, look, size, 100.0, 300.0, PLAYER_RADIUS, 40.0, 9, 3, guns, [(engine, (flame_x, 2))] + list(extra))


# The players' hit circle; wingmen orbit at 1.8 times it, clear of the hull.
PLAYER_RADIUS = 20.0
UP = (1, -0.18)
DOWN = (1, 0.18)
SHIPS = {
    # The players' forms. 0 plays; 3 flies in from the left, 4 lands (its
    # sprite 1 plays once), 5 transforms (sprite 1 plays once).
    0: _player("Heron", "heron1", (60, 34), [(0, (30, 3), FWD)]),
    3: _s("Heron arriving", "heron1", (60, 34), 100.0, 420.0, PLAYER_RADIUS, 40.0, 9, 3, [],
          [(0, (-38, 2)), (3, (-88, 2))]),
    4: _s("Heron landing", "heron1", (60, 34), 100.0, 300.0, PLAYER_RADIUS, 40.0, 9, 3, [],
          [(0, (-38, 2)), (4, (0, 0))]),
    5: _s("Heron transforming", "heron1", (60, 34), 100.0, 300.0, PLAYER_RADIUS, 40.0, 9, 3, [(0, (30, 3), FWD)],
          [(0, (-38, 2)), (5, (0, 0))]),
    7: _player("Heron II", "heron2", (66, 38), [(1, (30, -6), FWD), (1, (30, 8), FWD)]),
    8: _player("Heron III", "heron3", (72, 42),
               [(1, (32, -7), FWD), (1, (32, 9), FWD), (2, (10, -14), UP), (2, (10, 18), DOWN)], 15),
    6: _player("Storm Heron", "storm1", (68, 40), [(3, (34, 2), FWD)], 15),
    9: _player("Storm Heron II", "storm2", (74, 44), [(3, (34, -7), FWD), (3, (34, 9), FWD)], 15),
    10: _player("Storm Heron III", "storm3", (80, 46),
                [(3, (36, -8), FWD), (3, (36, 10), FWD), (2, (12, -16), UP), (2, (12, 20), DOWN)], 15),
    11: _player("Astral Heron", "astral1", (76, 46), [(4, (38, 2), FWD), (2, (12, -16), UP), (2, (12, 20), DOWN)],
                15),
    12: _player("Astral Heron II", "astral2", (82, 48),
                [(4, (38, -8), FWD), (4, (38, 10), FWD), (2, (12, -18), UP), (2, (12, 22), DOWN)], 15),
    13: _player("Astral Heron III", "astral3", (88, 52),
                [(4, (40, -8), FWD), (4, (40, 10), FWD), (3, (14, -20), UP), (3, (14, 24), DOWN)], 15),
    # Wingmen: A line by bonus 0 (14 -> 15 -> 16), B line by bonus 1 (17 -> 18).
    14: _s("Kestrel drone", "wing_a1", (26, 18), 40.0, 2.4, 10.0, 20.0, 2, -1, [(5, (12, 0), FWD)], [(8, (-4, 0))]),
    15: _s("Kestrel drone II", "wing_a2", (30, 20), 55.0, 2.6, 11.0, 25.0, 2, -1,
           [(5, (13, -4), FWD), (5, (13, 4), FWD)], [(8, (-5, 0))]),
    16: _s("Kestrel drone III", "wing_a3", (34, 22), 70.0, 2.8, 12.0, 30.0, 2, -1,
           [(6, (15, -4), FWD), (6, (15, 4), FWD)], [(8, (-6, 0))]),
    17: _s("Falcon pod", "wing_b1", (30, 22), 60.0, -2.0, 11.0, 30.0, 2, -1, [(6, (14, 0), FWD)], [(16, (-3, 0))]),
    18: _s("Falcon pod II", "wing_b2", (34, 26), 80.0, -2.2, 12.0, 35.0, 2, -1,
           [(6, (16, -5), FWD), (6, (16, 5), FWD), (5, (4, -10), UP), (5, (4, 10), DOWN)], [(16, (-4, 0))]),
    # Missiles (launched by weapons; their first sprite turns with the course).
    21: _s("Missile", "glow_small", (10, 10), 5.0, 170.0, 7.0, 12.0, 2, -1, [], [(9, (0, 0))]),
    35: _s("Torpedo", "glow_small", (10, 10), 30.0, 110.0, 9.0, 20.0, 1, 5, [], [(10, (0, 0))]),
    38: _s("Seeker dart", "glow_small", (10, 10), 5.0, 90.0, 6.0, 9.0, 2, -1, [], [(11, (0, 0))]),
    # Enemies.
    1: _s("Dart", "dart", (38, 22), 20.0, 230.0, 13.0, 18.0, 2, 0, [], [(6, (24, 0))]),
    2: _s("Scout", "scout", (42, 28), 30.0, 150.0, 15.0, 18.0, 2, 1, [(10, (-20, 2), BACK)], [(6, (26, 0))]),
    19: _s("Raider", "raider", (56, 34), 50.0, 130.0, 18.0, 22.0, 1, 1, [(11, (-26, 4), BACK)],
           [(6, (32, -6)), (6, (32, 8))]),
    20: _s("Bomber", "bomber", (84, 50), 160.0, 70.0, 26.0, 30.0, 0, 1,
           [(20, (-30, 12), BACK), (10, (-40, -4), BACK)], [(7, (50, 0))],
           [((-14, 0), 20.0), ((18, 0), 18.0)]),
    33: _s("Spinner", "spinner_hub", (24, 24), 40.0, 90.0, 18.0, 20.0, 2, 1, [(12, (-14, 0), BACK)],
           [(12, (0, 0))]),
    34: _s("Interceptor", "interceptor", (58, 30), 60.0, 180.0, 17.0, 22.0, 1, 1,
           [(12, (-26, -7), BACK), (12, (-26, 7), BACK)], [(6, (32, 0))]),
    36: _s("Gunship", "gunship", (104, 60), 320.0, 60.0, 32.0, 35.0, 0, 7,
           [(13, (-50, 0), BACK), (11, (-40, -20), (-1, -0.25)), (11, (-40, 20), (-1, 0.25)),
            (21, (0, -26), (-1, -0.3))], [(7, (58, -10)), (7, (58, 12))],
           [((-24, 0), 22.0), ((20, 0), 24.0)]),
    37: _s("Torpedo boat", "torpboat", (78, 40), 120.0, 80.0, 22.0, 28.0, 1, 2, [(22, (-36, 8), BACK)],
           [(7, (44, 0))], [((-12, 0), 18.0), ((18, 0), 16.0)]),
    39: _s("Ice rock", "rock", (54, 50), 90.0, 60.0, 24.0, 30.0, 1, 1, []),
    43: _s("Swarmling", "swarmling", (30, 24), 12.0, 170.0, 11.0, 14.0, 2, 1, [], [(17, (18, 0))]),
    44: _s("Swarm warden", "warden", (64, 52), 110.0, 90.0, 22.0, 26.0, 1, 4, [(14, (-30, 0), BACK)],
           [(17, (34, -8)), (17, (34, 8))]),
    # Next-form chains: a dead ship is replaced by its next form in place.
    22: _s("Frigate", "frigate1", (132, 64), 240.0, 55.0, 40.0, 35.0, 1, 0,
           [(11, (-60, -12), BACK), (11, (-60, 14), BACK)], [(7, (70, -12)), (7, (70, 14))],
           [((-36, 0), 26.0), ((12, 0), 30.0), ((48, 0), 20.0)]),
    23: _s("Frigate, armour lost", "frigate2", (118, 58), 160.0, 60.0, 36.0, 35.0, 1, 4,
           [(13, (-54, 0), BACK), (11, (-40, 18), BACK)], [(7, (62, 0))],
           [((-30, 0), 24.0), ((16, 0), 28.0)]),
    24: _s("Frigate core", "frigate3", (78, 46), 100.0, 80.0, 26.0, 35.0, 0, 7, [(12, (-36, 0), BACK)],
           [(7, (42, 0))], [((0, 0), 26.0)]),
    25: _s("Warden", "boss_a1", (196, 132), 500.0, 45.0, 66.0, 40.0, 0, 1,
           [(14, (-90, -30), (-1, -0.3)), (14, (-90, 30), (-1, 0.3)), (15, (-70, 0), BACK),
            (23, (-20, -60), (-1, -0.4))],
           [(7, (100, -30)), (7, (100, 30)), (13, (-40, 0))],
           [((-50, 0), 40.0), ((20, 0), 52.0), ((72, 0), 34.0)]),
    26: _s("Warden, opened", "boss_a2", (180, 124), 400.0, 50.0, 62.0, 40.0, 0, 1,
           [(14, (-84, -26), (-1, -0.3)), (14, (-84, 26), (-1, 0.3)), (15, (-60, 0), BACK),
            (13, (-30, -50), (-1, -0.4)),
            (13, (-30, 50), (-1, 0.4))], [(7, (92, -26)), (7, (92, 26)), (13, (-30, 0))],
           [((-44, 0), 38.0), ((24, 0), 50.0)]),
    27: _s("Warden core", "boss_a3", (128, 104), 300.0, 70.0, 48.0, 40.0, 3, 7,
           [(15, (-50, 0), BACK), (12, (-40, -30), (-1, -0.2)), (12, (-40, 30), (-1, 0.2)),
            (23, (0, -50), (-1, -0.5))], [(7, (66, 0)), (13, (-10, 0))], [((0, 0), 48.0)]),
    28: _s("Hive carrier", "boss_b1", (220, 140), 1100.0, 40.0, 72.0, 40.0, 0, 1,
           [(21, (-60, -60), (-1, -0.3)), (21, (-60, 60), (-1, 0.3)), (14, (-100, 0), BACK),
            (13, (-80, -34), (-1, -0.2)), (13, (-80, 34), (-1, 0.2))],
           [(7, (112, -40)), (7, (112, 40)), (13, (-20, 0))],
           [((-60, 0), 44.0), ((16, 0), 58.0), ((84, 0), 38.0)]),
    29: _s("Hive carrier, burning", "boss_b2", (200, 128), 850.0, 45.0, 66.0, 40.0, 0, 1,
           [(22, (-50, -50), (-1, -0.3)), (14, (-92, -20), BACK), (14, (-92, 20), BACK),
            (15, (-70, 0), BACK)], [(7, (100, 0)), (13, (-20, 0))],
           [((-50, 0), 42.0), ((24, 0), 54.0)]),
    30: _s("Hive queen", "boss_b3", (140, 112), 600.0, 65.0, 52.0, 40.0, 3, 7,
           [(15, (-56, 0), BACK), (14, (-50, -30), (-1, -0.3)), (14, (-50, 30), (-1, 0.3)),
            (21, (0, -50), (-1, -0.5))], [(17, (70, -20)), (17, (70, 20)), (13, (-6, 0))], [((0, 0), 52.0)]),
    31: _s("Turret pod", "pod1", (76, 56), 150.0, 60.0, 26.0, 30.0, 1, 4,
           [(11, (-34, -12), BACK), (11, (-34, 12), BACK)], [(7, (40, 0))], [((0, 0), 26.0)]),
    32: _s("Escape pod", "pod2", (40, 30), 40.0, 160.0, 15.0, 20.0, 2, 0, [], [(6, (24, 0))]),
    40: _s("Eclipse", "boss_c1", (236, 164), 1500.0, 40.0, 78.0, 45.0, 0, 1,
           [(15, (-100, 0), BACK), (14, (-96, -40), (-1, -0.2)), (14, (-96, 40), (-1, 0.2)),
            (23, (-30, -70), (-1, -0.5)), (22, (-30, 70), (-1, 0.4)), (13, (-80, -60), (-1, -0.5)),
            (13, (-80, 60), (-1, 0.5))],
           [(7, (120, -50)), (7, (120, 50)), (7, (124, 0)), (13, (-30, 0))],
           [((-64, 0), 50.0), ((20, 0), 66.0), ((92, 0), 44.0)]),
    41: _s("Eclipse, cracked", "boss_c2", (216, 152), 1200.0, 45.0, 72.0, 45.0, 0, 1,
           [(15, (-90, -20), BACK), (15, (-90, 20), BACK), (14, (-80, -50), (-1, -0.3)),
            (14, (-80, 50), (-1, 0.3)), (21, (-20, -66), (-1, -0.5)), (21, (-20, 66), (-1, 0.5))],
           [(7, (110, -40)), (7, (110, 40)), (13, (-26, 0))],
           [((-56, 0), 48.0), ((26, 0), 62.0)]),
    42: _s("Eclipse heart", "boss_c3", (150, 150), 1000.0, 70.0, 60.0, 45.0, 3, 7,
           [(15, (-60, 0), BACK), (14, (-54, -40), (-1, -0.4)), (14, (-54, 40), (-1, 0.4)),
            (12, (-40, -60), (-1, -0.7)), (12, (-40, 60), (-1, 0.7)), (23, (0, -70), (-1, -0.6))],
           [(13, (0, 0)), (7, (74, 0))], [((0, 0), 60.0)]),
}

# ------------------------------------------------------------------ bonuses
# id -> (frame count, seconds per frame, drift speed px/s, radius, pickup
# explosion, look). 0 ship upgrade or wingman, 1 transformation or wingman,
# 2 extra life, 3 shield, 4 strong shield.
BONUSES = {
    0: (8, 0.08, 60.0, 14.0, 7, "upgrade"),
    1: (8, 0.08, 60.0, 14.0, 7, "transform"),
    2: (8, 0.08, 55.0, 14.0, 7, "life"),
    3: (8, 0.08, 60.0, 14.0, 7, "shield"),
    4: (8, 0.08, 65.0, 14.0, 7, "shield_strong"),
}
BONUS_SIZE = 34

# Shield overlays ("shield%d_%d"): state -> (size, look); six frames each.
SHIELDS = {0: (100, "blue"), 1: (46, "green"), 2: (108, "gold"), 3: (50, "gold")}
SHIELD_FRAMES = 6

# ------------------------------------------------------------------ explosions
# type -> (frame count, seconds per frame, pool size, size, look).
BOOMS = {
    0: (12, 0.05, 8, 128, "fire_big"),
    1: (10, 0.05, 12, 96, "fire"),
    2: (8, 0.045, 20, 64, "fire_small"),
    3: (14, 0.07, 4, 200, "boss"),
    4: (5, 0.03, 40, 24, "spark_gold"),
    5: (5, 0.03, 30, 24, "spark_red"),
    6: (6, 0.06, 40, 40, "puff"),
    7: (8, 0.04, 6, 72, "ring"),
    8: (6, 0.04, 16, 28, "sparkle"),
    9: (12, 0.05, 4, 112, "plasma"),
}

# ------------------------------------------------------------------ wrecks
# type -> (frame count, seconds per frame, radius, hit points (-1: cannot be
# shot), explosion type, mass, pool size, size, look). 5 is the fragment, 2
# drifts, 3 and 6..16 fall with a trail, the others are debris to shoot.
# Fragments are the only score: every hit on debris throws one, so the hit
# points set how much a wreck can give (hit points + 1), and the fragment's
# radius how easily it is caught: it is a pick-up reach, wider than the
# fragment is drawn, so that a ship passing by takes it. The debris radius
# is a target wider than the piece, too: a pilot busy with the enemies
# hits debris crossing its line of fire, and the debris takes those
# bullets, which is danger as well as score. Big debris (1) is thrown at
# half speed, so it hangs near the line of fire where it was shot and is
# hit again and again; most small enemies leave it. Debris that is hit
# stays on the screen longer and more of it flies at once, hence the
# larger pools; a busy level throws a few hundred fragments. Tuned with
# the collecting test pilot (docs/levels.md, levels.py).
CORPSES = {
    0: (8, 0.08, 32.0, 14, 2, 1.0, 40, 30, "debris_small"),
    1: (8, 0.1, 40.0, 14, 1, 3.0, 48, 48, "debris_big"),
    2: (4, 0.12, 20.0, -1, 1, 2.0, 4, 56, "hulk"),
    3: (4, 0.06, 16.0, -1, 6, 2.0, 3, 44, "burning_heron"),
    4: (8, 0.09, 32.0, 10, 2, 2.0, 24, 38, "debris_mid"),
    5: (6, 0.06, 36.0, -1, 8, 0.5, 120, 16, "fragment"),
    6: (4, 0.06, 22.0, -1, 6, 3.0, 4, 56, "burning_hull"),
    7: (4, 0.06, 30.0, -1, 6, 5.0, 3, 80, "burning_wreck"),
    16: (4, 0.06, 14.0, -1, 6, 1.0, 3, 36, "burning_shard"),
}

# ------------------------------------------------------------------ waves
# Spline paths in data/splines (tools/splinegen): every path enters at
# x = 700 (right of the screen) and leaves at x = -80.
#  1 swoop high->middle->high   2 S-curve top->bottom    3 loop-the-loop
#  4 dive from above, pull out low   5 weave across the middle
#  6 endless circle (loops)   7 swoop low->middle->low   8 zigzag descent
#  9 wide turn top-right -> bottom-left   10 weave on top, loop low left
#
# id -> (behaviour, spline file or "none", acceleration, threshold,
# (x1, y1), (x2, y2), fixed). Random areas lie right of the screen, at
# least two radii beyond x = 640 for the ships they carry (x >= 700 for
# ships of radius up to 30, x >= 820 for the big ones).
RIGHT = ((700, 40), (760, 440))       # anywhere right of the screen
RIGHT_MID = ((700, 120), (760, 360))
RIGHT_TOP = ((700, 30), (740, 200))
RIGHT_LOW = ((700, 280), (740, 450))
BIG = ((830, 90), (880, 390))
WAVES = {
    # Plain flight.
    0: (0, "none", 0.0, 0.3, *RIGHT, 0),                  # straight through
    1: (1, "none", 320.0, 0.75, *RIGHT, 0),               # dash once past 3/4 of the width
    3: (3, "none", 0.0, 0.3, *RIGHT, 0),                  # turn toward the player
    4: (4, "none", 0.0, 0.3, *RIGHT, 0),                  # straight, guns on
    5: (5, "none", 260.0, 0.6, *RIGHT, 0),                # dash, guns on
    6: (6, "none", 0.0, 0.3, *RIGHT_MID, 0),              # aim, guns on
    8: (8, "none", 0.0, 0.55, *RIGHT, 0),                 # roam the right half, fire in line
    10: (10, "none", 0.0, 0.3, *RIGHT, 0),                # straight, fire in line
    11: (11, "none", 300.0, 0.55, *RIGHT, 0),             # dash, fire in line
    12: (12, "none", 280.0, 0.7, *RIGHT_MID, 0),          # dash and aim, fire in line
    14: (14, "none", 0.0, 0.3, *BIG, 0),                  # big ship holds the right side
    15: (15, "none", 220.0, 0.3, *RIGHT, 0),              # homing kamikaze
    16: (16, "none", 0.0, 0.5, *RIGHT, 0),                # toward a random point on the left half
    17: (17, "none", 0.0, 0.45, *RIGHT, 0),               # roam, guns on
    18: (18, "none", 0.0, 0.3, *RIGHT, 0),                # straight, fire in line (ship update)
    19: (14, "none", 0.0, 0.3, (840, 240), (840, 240), 1),  # boss entrance at the middle
    20: (8, "none", 0.0, 0.6, *BIG, 0),                   # big roamer
    21: (10, "none", 0.0, 0.3, *BIG, 0),                  # big ship straight, fire in line
    22: (0, "none", 0.0, 0.3, *RIGHT_TOP, 0),             # straight, upper half
    23: (0, "none", 0.0, 0.3, *RIGHT_LOW, 0),             # straight, lower half
    24: (17, "none", 0.0, 0.6, *BIG, 0),                  # big roamer, guns on
    # Paths.
    31: (2, "spline1.spl", 0.0, 0.3, *RIGHT, 0),
    32: (2, "spline2.spl", 0.0, 0.3, *RIGHT, 0),
    33: (2, "spline3.spl", 0.0, 0.3, *RIGHT, 0),
    34: (7, "spline4.spl", 0.0, 0.3, *RIGHT, 0),
    35: (7, "spline5.spl", 0.0, 0.3, *RIGHT, 0),
    36: (13, "spline6.spl", 0.0, 0.3, *RIGHT, 0),
    37: (13, "spline7.spl", 0.0, 0.3, *RIGHT, 0),
    38: (2, "spline8.spl", 0.0, 0.3, *RIGHT, 0),
    39: (7, "spline9.spl", 0.0, 0.3, *RIGHT, 0),
    40: (13, "spline10.spl", 0.0, 0.3, *RIGHT, 0),
    41: (18, "spline5.spl", 0.0, 0.3, *RIGHT, 0),          # the ship update's own path following
    42: (18, "spline3.spl", 0.0, 0.3, *RIGHT, 0),
}

# ------------------------------------------------------------------ layers
# Background layer sets ("layers.txt"): every level has two sets, A (id
# 2 * level) at its start and B (id 2 * level + 1) behind the transition wall
# later on. Each set has three layers, far to near (the stars are part of
# the far picture, so that it stays one opaque pass); windows are named
# "b<set>_<layer>" in backs.int. The wall moves at the set's fastest speed,
# so every layer of a set moves at least half as fast, or the new set
# would not have reached the screen when the wall has passed.
LAYER_SPEEDS = (("far", 46.0), ("mid", 66.0), ("near", 84.0))


def layer_sets(levels):
    sets = {}
    for k in range(levels):
        for part in (0, 1):
            sid = 2 * k + part
            sets[sid] = [("b%d_%s" % (sid, name), speed) for name, speed in LAYER_SPEEDS]
    return sets
