"""The game's definition files as the game reads them: for each file, its
fields in the order the game's reader takes them (game/play/KDefReader.h
and the Read functions beside each definition), and where each value comes
from in tables.py and levels.py. One writer turns any of these descriptions
into the file's text, so a new field is one line here, in the same place as
the reader's new line.

Every value line is "key: value"; the game ignores the key and reads the
values in the order below. Int and Float are the reader's Int() and
Float(), Text its Text(), Point its Point() (written "x y"); List is a
count and then its entries (the reader's List()); a field with `when` is
read only when that holds for the record. Definitions files are a count and
then per record an id (its key is "id" unless said) and the fields; a
Single file is one record without id or count. Lines with "//" are
comments.

Standard library only; used by gamedata.py.
"""

import os
import re

import levels
import tables

LEVEL_COUNT = 11


def num(v):
    """A stable text for an int or a float (floats keep a decimal point)."""
    if isinstance(v, int):
        return str(v)
    text = "%.6g" % v
    return text if any(c in text for c in ".e") else text + ".0"


def point(p):
    return "%s %s" % (num(float(p[0])), num(float(p[1])))


class Values:
    """The values of a definition file in order, read as the game reads
    them: a line holding "//" is dropped, blank lines are skipped, the value
    is what follows the first colon, trimmed; past the end every value is
    empty, so a number reads as 0."""

    def __init__(self, text):
        self.values = []
        for line in text.split("\n"):
            if "//" in line:
                continue
            line = line.strip()
            if line:
                self.values.append(line.split(":", 1)[1].strip() if ":" in line else "")
        self.pos = 0

    def text(self):
        v = self.values[self.pos] if self.pos < len(self.values) else ""
        self.pos += 1
        return v

    def int(self):
        m = re.match(r"\s*[-+]?\d+", self.text())
        return int(m.group(0)) if m else 0

    def float(self):
        try:
            return float(self.text())
        except ValueError:
            return 0.0

    def point(self):
        parts = self.text().split()
        return tuple(float(p) for p in (parts + ["0", "0"])[:2])

    def more(self):
        return self.pos < len(self.values)


# ------------------------------------------------------------------ field kinds

class Field:
    """One value line. source: where the writer takes the value, the
    record's item of that name or index (default: the key) or a function of
    the record. when: a function of the values of the record so far (by
    key) that says whether the line is there at all."""

    def __init__(self, key, source=None, when=None):
        self.key = key
        self.source = key if source is None else source
        self.when = when

    def value(self, record):
        return self.source(record) if callable(self.source) else record[self.source]

    def write(self, lines, record, seen):
        if self.when is None or self.when(seen):
            seen[self.key] = self.value(record)
            lines.append("%s: %s" % (self.key, self.text(seen[self.key])))

    def read(self, values, seen):
        if self.when is None or self.when(seen):
            seen[self.key] = self.parse(values)


class Int(Field):
    def text(self, v):
        return num(v)

    def parse(self, values):
        return values.int()


class Float(Field):
    def text(self, v):
        return num(float(v))

    def parse(self, values):
        return values.float()


class Text(Field):
    def text(self, v):
        return v

    def parse(self, values):
        return values.text()


class Point(Field):
    def text(self, v):
        return point(v)

    def parse(self, values):
        return values.point()


class List(Field):
    """A count, then each entry's fields; read back as a list of {key:
    value}, stopping where the data ends as the game does."""

    def __init__(self, key, fields, source=None):
        super().__init__(key, source)
        self.fields = fields

    def write(self, lines, record, seen):
        entries = self.value(record)
        seen[self.key] = entries
        lines.append("%s: %s" % (self.key, num(len(entries))))
        for entry in entries:
            write_fields(self.fields, lines, entry)

    def read(self, values, seen):
        count = values.int()
        entries = []
        while len(entries) < count and values.more():
            entries.append(read_fields(self.fields, values))
        seen[self.key] = entries


class Note:
    """A comment line naming a Definitions record (the game skips it);
    text(id, record) gives it."""

    def __init__(self, text):
        self.text = text


# Where a Definitions record's id stands among its fields (first unless a
# note names the record before it).
ID = object()


def write_fields(fields, lines, record, rid=None, id_key="id"):
    seen = {}
    for field in fields:
        if field is ID:
            lines.append("%s: %s" % (id_key, num(rid)))
        elif isinstance(field, Note):
            lines.append("// " + field.text(rid, record))
        else:
            field.write(lines, record, seen)


def read_fields(fields, values):
    seen = {}
    for field in fields:
        if field is ID:
            seen["id"] = values.int()
        elif not isinstance(field, Note):
            field.read(values, seen)
    return seen


# ------------------------------------------------------------------ file kinds

def _head(comment):
    lines = ["// " + c if c else "//" for c in comment]
    lines.append("// Generated by tools/gamedata/gamedata.py; edit its tables, not this file.")
    return lines


class Definitions:
    """A count, then per record (in id order) the id and the fields.
    records: {id: record} as the tables hold them."""

    def __init__(self, comment, records, fields, id_key="id"):
        self.comment, self.records, self.fields, self.id_key = comment, records, fields, id_key

    def text(self):
        lines = _head(self.comment)
        lines.append("count: %s" % num(len(self.records)))
        for rid in sorted(self.records):
            write_fields(self.fields, lines, self.records[rid], rid, self.id_key)
        return "\n".join(lines) + "\n"

    def parse(self, text):
        """{id: {key: value}} as the game reads the text; a repeated id
        replaces the earlier record."""
        values = Values(text)
        count = values.int()
        out = {}
        for _ in range(count):
            if not values.more():
                break
            record = read_fields(self.fields, values)
            out[record.pop("id")] = record
        return out


class Single:
    """One record: its fields, without count or id."""

    def __init__(self, comment, record, fields):
        self.comment, self.record, self.fields = comment, record, fields

    def text(self):
        lines = _head(self.comment)
        write_fields(self.fields, lines, self.record)
        return "\n".join(lines) + "\n"

    def parse(self, text):
        return read_fields(self.fields, Values(text))


def _frames(sprite_id):
    """A sprite's frame count and frame time: the sprite table keeps them
    for every ship and weapon that shows the sprite."""
    return tables.SPRITES[sprite_id][:2]


# ------------------------------------------------------------------ the files

def _ship_fields():
    return [
        Note(lambda sid, s: "%d: %s" % (sid, s["name"])),
        ID,
        List("weapons", [Int("weapon", 0), Point("mount", 1), Point("direction", 2)], "guns"),
        Float("health"),
        Float("speed"),
        Float("radius"),
        Float("collision", "contact"),
        Int("explosion", "boom"),
        Int("wreck"),
        List("sprites", [Int("sprite", 0), Int("frames", lambda e: _frames(e[0])[0]), Point("offset", 1),
                         Float("frametime", lambda e: _frames(e[0])[1])]),
        List("circles", [Point("centre", 0), Float("radius", 1)]),
    ]


def files():
    """{path relative to data/: file description}."""
    out = {
        "ships.txt": Definitions(
            ("Ships: id; weapons (id, mount, direction); health, speed, radius, collision damage;",
             "explosion and wreck types; sprites (id, frames, offset, frame time); collision circles."),
            tables.SHIPS, _ship_fields()),
        "weapons.txt": Definitions(
            ("Weapons: id; damage, interval, bullet speed; hit explosion, muzzle sprite, its frames;",
             "muzzle offset; frame time; launched ship type (-1: bullets), then homing when it launches."),
            tables.WEAPONS, [
                ID,
                Float("damage"),
                Float("interval"),
                Float("speed"),
                Int("hit"),
                Int("sprite", "flash"),
                Int("frames", lambda w: _frames(w["flash"])[0]),
                Point("offset", "offset"),
                Float("frametime", lambda w: _frames(w["flash"])[1]),
                Int("launch"),
                Int("homing", "homing", when=lambda seen: seen["launch"] != -1),
            ]),
        "bonus.txt": Definitions(
            ("Bonuses: id; frames; frame time, drift speed, radius; pickup explosion.",
             "0 upgrade or wingman, 1 transformation or wingman, 2 life, 3 shield, 4 strong shield."),
            tables.BONUSES, [
                ID,
                Int("frames", 0),
                Float("frametime", 1),
                Float("drift", 2),
                Float("radius", 3),
                Float("effect", 4),
            ]),
        "boom.txt": Definitions(
            ("Explosions: id, frames, frame time, pool size.",),
            tables.BOOMS, [
                ID,
                Int("frames", 0),
                Float("frametime", 1),
                Int("pool", 2),
            ]),
        "corpse.txt": Definitions(
            ("Wrecks: id, frames, frame time, radius, hit points (-1: cannot be shot), explosion, mass,",
             "pool size. 5 fragment, 2 drifting, 3 and 6..16 falling with a trail, others debris."),
            tables.CORPSES, [
                ID,
                Int("frames", 0),
                Float("frametime", 1),
                Float("radius", 2),
                Int("hitpoints", 3),
                Int("explosion", 4),
                Float("mass", 5),
                Int("pool", 6),
            ]),
        "waves.txt": Definitions(
            ("Waves: id, behaviour, path file (none: no path), acceleration, threshold,",
             "spawn area corners, fixed position (1: exactly the first corner)."),
            tables.WAVES, [
                ID,
                Int("behaviour", 0),
                Text("path", 1),
                Float("acceleration", 2),
                Float("threshold", 3),
                Point("corner1", 4),
                Point("corner2", 5),
                Int("fixed", 6),
            ]),
        "layers.txt": Definitions(
            ("Background layer sets: id, layer count, then window name and speed (px/s) per layer.",),
            tables.layer_sets(LEVEL_COUNT), [
                ID,
                List("layers", [Text("window", 0), Float("speed", 1)], lambda layers: layers),
            ], id_key="set"),
    }
    for i in range(LEVEL_COUNT):
        out["levels/level%d.txt" % i] = Single(
            ("Level %d: length, end mode (0 timed, 1 kill-all), layer sets, bonus drops, waves" % (i + 1),
             "(time, wave, ship count, interval, ship type)."),
            levels.LEVELS[i], [
                Float("length"),
                Int("end"),
                List("layers", [Int("set", 0), Float("start", 1)]),
                Float("dropchance", "drop"),
                Int("maxdrops", "max_drops"),
                List("bonuses", [Int("bonus", 0), Float("weight", 1)], "weights"),
                List("waves", [Float("time", 0), Int("wave", 1), Int("ships", 2), Float("interval", 3),
                               Int("type", 4)], "schedule"),
            ])
    return out


def outputs():
    """{path relative to data/: text}."""
    return {rel: f.text() for rel, f in files().items()}


def read(data, rel):
    """The definition file data/<rel> as the game reads it (see parse)."""
    with open(os.path.join(data, rel), "rb") as f:
        return files()[rel].parse(f.read().decode("latin-1"))
