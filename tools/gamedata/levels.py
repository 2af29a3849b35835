"""The eleven level scripts of Astral Heron (data/levels/level0.txt ..
level10.txt), gentle first, hard last.

A level: length in seconds, end mode (TIMED: the level ends at its length;
KILL_ALL: three seconds after the last enemy of the last wave is gone), the
two background layer sets with the fraction of the length at which each
starts, the bonus drop chance, the most drops per life (a bonus that
leaves uncollected gives its drop back), the bonus weights, and the
schedule of waves: (time, wave id, ship count, seconds between ships,
ship type). Wave ids are tables.WAVES, ship types
tables.SHIPS.

Kill-all levels use no path-following waves: a ship at the end of its path
must not be able to hold the level open.

The difficulty is measured by the mortal test pilot (tests/tools/levels/
level_odds, docs/levels.md): its share of finished runs should fall level by
level, from above 90% on level 1 to a low but non-zero share on level 11.
The drop chance is the finest knob; the counts and the firing waves (aim
firing raiders above all) the coarse ones. Twenty seeds leave about ten
points of noise, so check a close call with more.

The score is measured by the same tool's collecting pilot, who also shoots
wrecks and flies into their fragments. Every level is also measured on its
own with a fresh ship (as the level choice starts it): finishing level 1
should earn more than 150 points on the median (the lowest entry of the
default records table is 100), and every later level at least as much as
level 1, so that the score grows level on level; a whole game by the
invulnerable collector about 5000. A single forward gun hits few wrecks:
most fragments come from the upgraded forms' upward and downward guns and
from wingmen, who shoot and catch too. So every level arms a fresh ship
first: its first kills drop bonuses, mostly upgrades and wingmen, until
its most drops are spent (counted again after every lost life). Its other
knobs are the wrecks in tables.py (hit points, radius, the fragment's
reach, the pools), the ships' wreck types, and the aim firing raiders,
whose big debris pays for the danger they bring. The interceptors of a
level's finale are a knob of difficulty that leaves the score alone: they
come when most of it is won.

Enemy types: 1 dart, 2 scout, 19 raider, 20 bomber, 33 spinner, 34
interceptor, 36 gunship, 37 torpedo boat, 39 ice rock, 43 swarmling, 44
swarm warden; chains 22 frigate, 25 Warden, 28 Hive carrier, 31 turret
pod, 40 Eclipse.
"""

TIMED, KILL_ALL = 0, 1


def level(length, end, b_start, drop, max_drops, weights, schedule, index):
    return dict(length=float(length), end=end, layers=[(2 * index, 0.0), (2 * index + 1, b_start)], drop=drop,
                max_drops=max_drops, weights=weights, schedule=sorted(schedule, key=lambda e: e[0]))


def rows(t0, step, entries):
    """Waves one after another: entries of (wave, count, interval, type),
    the first at t0, each next one step seconds later."""
    return [(t0 + i * step,) + tuple(e) for i, e in enumerate(entries)]


# The first level hands out upgrades and wingmen first and often: more guns
# hit wrecks more often and wingmen catch fragments too, so that finishing
# it earns a place in the records table. Its few bullets leave little need
# for shields or lives.
FIRST = [(0, 0.55), (1, 0.3), (2, 0.05), (3, 0.07), (4, 0.03)]
# The later levels arm a fresh ship the same way, with still fewer
# shields and lives: the danger is in the waves, the reward in the wrecks.
ARMS = [(0, 0.7), (1, 0.2), (2, 0.03), (3, 0.05), (4, 0.02)]


def raiders(times, count=5):
    """Waves of aim firing raiders at the given times: the coarse knob of
    danger, and of score, for their wrecks are big debris."""
    return [(t, 6, count, 0.8, 19) for t in times]


def finale(times, count):
    """Waves of interceptors that dash in and aim at the end of a level: they
    decide whether it is finished, when most of its score is already won."""
    return [(t, 12, count, 0.6, 34) for t in times]


LEVELS = [
    # 1. First Light: dawn over the home system. Darts and scouts, a turret pod.
    level(105, KILL_ALL, 0.55, 0.8, 6, FIRST, (
        rows(2, 6, [(0, 5, 0.6, 1), (22, 4, 0.7, 1), (23, 4, 0.7, 1), (10, 4, 1.0, 2),
                    (0, 6, 0.5, 1), (3, 4, 0.9, 1), (4, 4, 1.2, 2), (22, 5, 0.6, 1),
                    (23, 5, 0.6, 1), (1, 5, 0.7, 1), (10, 5, 0.9, 2), (18, 4, 1.0, 2)]) +
        rows(75, 5, [(0, 6, 0.4, 1), (4, 5, 0.9, 2), (3, 6, 0.6, 1)]) +
        [(90, 14, 1, 1.0, 31), (96, 22, 4, 1.5, 1), (100, 23, 4, 1.5, 1)]), 0),
    # 2. Vesta Reach: the asteroid's orbit. Paths, scouts, raiders and rocks.
    level(130, TIMED, 0.5, 0.35, 3, ARMS, (
        rows(3, 7, [(31, 6, 0.45, 1), (32, 6, 0.45, 2), (0, 3, 2.0, 39), (37, 6, 0.45, 2),
                    (10, 6, 0.8, 19), (33, 5, 0.55, 2), (4, 7, 0.6, 2), (1, 6, 0.5, 1),
                    (38, 6, 0.5, 1), (0, 4, 1.6, 39), (34, 6, 0.5, 2), (6, 6, 0.8, 19),
                    (35, 6, 0.5, 2), (16, 6, 0.6, 2), (39, 8, 0.5, 2), (11, 6, 0.7, 19),
                    (31, 8, 0.4, 1)]) +
        rows(8, 19, [(0, 2, 3.0, 39)] * 6) + rows(6, 14, [(4, 6, 0.5, 19)] * 8) +
        rows(13, 28, [(6, 3, 0.9, 19)] * 4)), 1),
    # 3. The Ice Belt: rocks, spinners, raiders; a frigate at the end.
    level(150, KILL_ALL, 0.5, 0.3, 3, ARMS, (
        rows(2, 8, [(0, 4, 1.2, 39), (8, 3, 1.0, 33), (10, 8, 0.5, 2), (5, 7, 0.6, 19),
                    (22, 5, 0.5, 1), (23, 5, 0.5, 1), (0, 5, 1.0, 39), (17, 5, 0.9, 33),
                    (12, 7, 0.6, 19), (16, 6, 0.5, 2), (4, 8, 0.5, 2), (0, 6, 0.8, 39),
                    (11, 8, 0.5, 19), (8, 6, 0.6, 33), (3, 6, 0.5, 1), (10, 6, 0.6, 2)]) +
        rows(6, 16, [(6, 3, 0.9, 19)] * 8) + [(132, 21, 1, 1.0, 22), (140, 0, 4, 1.5, 39), (146, 10, 4, 1.0, 2)]), 2),
    # 4. Ember Fields: burning gas. Bombers with missiles, interceptors, homing darts.
    level(150, TIMED, 0.5, 0.8, 5, ARMS, (
        rows(3, 7, [(32, 6, 0.45, 2), (10, 3, 1.5, 20), (15, 5, 0.7, 1), (36, 6, 0.5, 19),
                    (11, 6, 0.7, 34), (33, 6, 0.5, 2), (18, 3, 1.6, 20), (34, 6, 0.5, 19),
                    (15, 6, 0.6, 1), (12, 7, 0.6, 34), (40, 6, 0.5, 2), (21, 2, 3.0, 20),
                    (39, 6, 0.5, 19), (1, 8, 0.4, 1), (36, 8, 0.45, 34), (41, 6, 0.5, 19),
                    (6, 7, 0.6, 34), (15, 8, 0.5, 1), (37, 8, 0.4, 2), (10, 4, 1.2, 20)]) +
        raiders((12, 40, 68, 97, 125), 4)), 3),
    # 5. Broken Moon: shards of a moon. Gunships and rocks; the Warden.
    level(165, KILL_ALL, 0.45, 0.8, 5, ARMS, (
        rows(2, 8, [(0, 5, 1.0, 39), (4, 5, 0.8, 19), (21, 1, 1.0, 36), (11, 5, 0.7, 34),
                    (0, 6, 0.9, 39), (8, 4, 0.8, 33), (16, 8, 0.4, 1), (12, 5, 0.7, 19),
                    (21, 2, 4.0, 20), (17, 4, 0.9, 33), (10, 6, 0.6, 2), (5, 6, 0.6, 34),
                    (24, 1, 1.0, 36), (0, 6, 0.7, 39), (15, 8, 0.4, 1)]) +
        [(128, 19, 1, 1.0, 25), (140, 22, 4, 2.0, 1), (150, 23, 4, 2.0, 1)] + raiders((12, 55, 97, 140))), 4),
    # 6. Nebula Gate: the great gate in the purple cloud. Spinners, paths, torpedoes.
    level(170, TIMED, 0.5, 0.8, 8, ARMS, (
        rows(3, 7, [(36, 8, 0.45, 33), (33, 6, 0.45, 19), (21, 3, 2.5, 37), (35, 8, 0.4, 2),
                    (40, 6, 0.5, 34), (8, 4, 0.8, 33), (38, 8, 0.4, 1), (14, 2, 2.0, 37),
                    (37, 6, 0.5, 19), (12, 8, 0.5, 34), (36, 8, 0.45, 33), (31, 8, 0.4, 2),
                    (17, 4, 0.8, 33), (42, 6, 0.5, 19), (15, 8, 0.5, 1), (39, 10, 0.35, 34),
                    (21, 3, 2.5, 37), (34, 8, 0.4, 2), (41, 8, 0.4, 19), (6, 8, 0.5, 34),
                    (32, 8, 0.4, 2), (40, 10, 0.35, 34), (11, 6, 0.6, 19)]) +
        raiders((12, 56, 101, 145)) + finale((125, 135, 148, 160), 5)), 5),
    # 7. Kharon Siege: the fortress moon. Frigates, gunships, turret pods.
    level(185, KILL_ALL, 0.5, 0.8, 7, ARMS, (
        rows(2, 8, [(10, 6, 0.6, 19), (21, 1, 1.0, 31), (5, 6, 0.6, 34), (21, 1, 1.0, 22),
                    (12, 6, 0.6, 19), (15, 8, 0.5, 1), (24, 1, 1.0, 36), (8, 5, 0.7, 33),
                    (11, 6, 0.6, 34), (21, 2, 3.0, 37), (21, 1, 1.0, 31), (4, 8, 0.5, 2),
                    (21, 1, 1.0, 22), (17, 5, 0.8, 33), (12, 6, 0.6, 34), (24, 2, 4.0, 36),
                    (16, 14, 0.3, 1), (20, 2, 3.0, 20), (10, 10, 0.45, 19)]) +
        [(160, 21, 2, 5.0, 22), (168, 21, 1, 1.0, 31), (174, 15, 8, 0.5, 1)] +
        raiders((12, 49, 86, 123, 160)) + finale((155, 165, 175), 4)), 6),
    # 8. Silent Fleet: drifting dead battleships. Interceptors, torpedo boats, bombers.
    level(190, TIMED, 0.5, 0.8, 10, ARMS, (
        rows(3, 6, [(40, 8, 0.4, 34), (21, 2, 3.0, 37), (33, 6, 0.5, 19), (12, 6, 0.6, 34),
                    (24, 1, 1.0, 20), (36, 8, 0.4, 33), (38, 8, 0.4, 34), (15, 8, 0.5, 1),
                    (21, 1, 1.0, 22), (37, 8, 0.4, 19), (11, 8, 0.5, 34), (35, 8, 0.4, 2),
                    (21, 2, 3.0, 37), (41, 8, 0.4, 19), (6, 6, 0.6, 34), (20, 2, 3.0, 20),
                    (39, 8, 0.4, 34), (42, 8, 0.4, 19), (15, 10, 0.4, 1), (21, 1, 1.0, 22),
                    (34, 8, 0.4, 34), (31, 10, 0.35, 2), (12, 8, 0.5, 19), (24, 2, 4.0, 20),
                    (32, 10, 0.35, 34), (36, 8, 0.4, 33), (40, 10, 0.35, 19), (21, 2, 2.0, 37),
                    (35, 10, 0.35, 34), (11, 8, 0.5, 19)]) +
        finale((150, 160, 170, 180), 6)), 7),
    # 9. Swarm Heart: the hive. Swarmlings, wardens; the Hive carrier.
    level(200, KILL_ALL, 0.45, 0.35, 5, ARMS, (
        rows(2, 7, [(0, 10, 0.3, 43), (8, 4, 0.8, 44), (15, 10, 0.35, 43), (3, 10, 0.3, 43),
                    (17, 4, 0.8, 44), (16, 12, 0.3, 43), (12, 6, 0.6, 34), (1, 12, 0.3, 43),
                    (20, 2, 3.0, 44), (22, 10, 0.3, 43), (23, 10, 0.3, 43), (24, 1, 1.0, 36),
                    (15, 12, 0.3, 43), (8, 6, 0.6, 44), (6, 8, 0.5, 43), (21, 2, 3.0, 37),
                    (16, 14, 0.25, 43), (17, 6, 0.6, 44), (0, 14, 0.25, 43)]) +
        [(150, 19, 1, 1.0, 28), (162, 15, 8, 0.6, 43), (175, 8, 3, 1.5, 44)]), 8),
    # 10. Dark Eclipse: a black sun. Everything the enemy has left.
    level(210, TIMED, 0.5, 0.8, 8, ARMS, (
        rows(3, 6, [(36, 8, 0.4, 33), (21, 1, 1.0, 22), (40, 10, 0.35, 34), (15, 6, 0.5, 1),
                    (24, 2, 4.0, 36), (33, 8, 0.4, 19), (14, 1, 1.0, 31), (38, 10, 0.35, 43),
                    (21, 2, 3.0, 37), (41, 10, 0.35, 34), (12, 8, 0.5, 19), (20, 2, 3.0, 20),
                    (37, 10, 0.35, 43), (15, 7, 0.5, 1), (21, 1, 1.0, 22), (39, 10, 0.35, 34),
                    (8, 6, 0.6, 44), (42, 10, 0.35, 19), (24, 2, 4.0, 36), (34, 12, 0.3, 43),
                    (11, 10, 0.4, 34), (21, 2, 2.0, 37), (31, 12, 0.3, 2), (14, 1, 1.0, 31),
                    (32, 12, 0.3, 34), (36, 10, 0.35, 33), (40, 12, 0.3, 19), (21, 1, 1.0, 22),
                    (35, 12, 0.3, 43), (15, 8, 0.45, 1), (41, 12, 0.3, 34), (12, 10, 0.4, 19)]) +
        raiders((12, 70, 127, 185))), 9),
    # 11. Astral Heron: the last stand. Frigates, gunships, then the Eclipse.
    level(235, KILL_ALL, 0.5, 0.8, 10, ARMS, (
        rows(2, 7, [(10, 8, 0.5, 34), (15, 6, 0.5, 1), (21, 1, 1.0, 22), (8, 6, 0.6, 44),
                    (12, 6, 0.6, 19), (24, 2, 4.0, 36), (16, 14, 0.3, 43), (21, 1, 1.0, 37),
                    (5, 8, 0.5, 34), (14, 1, 1.0, 31), (17, 6, 0.6, 33), (21, 1, 1.0, 22),
                    (11, 6, 0.6, 19), (20, 2, 3.0, 20), (15, 12, 0.35, 43), (24, 2, 4.0, 36),
                    (6, 8, 0.5, 34), (3, 8, 0.4, 1), (21, 1, 1.0, 22), (12, 7, 0.5, 19),
                    (16, 16, 0.25, 43), (8, 8, 0.5, 44), (21, 1, 1.0, 37), (18, 10, 0.4, 34)]) +
        [(175, 19, 1, 1.0, 40), (195, 15, 6, 0.6, 1), (210, 15, 6, 0.6, 43)] +
        raiders((12, 78, 144, 210))), 10),
]
