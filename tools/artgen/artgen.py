#!/usr/bin/python3
"""Astral Heron's front-end art generator.

Makes every texture the front-end screens use (start-up and final pictures,
backgrounds, the widget and panel atlases, the cursor, the fade and dim
overlays) and writes the screens' interface files from the rectangles it
packed, so that pictures and layouts always agree. Deterministic: the same
run gives the same files.

    /usr/bin/python3 tools/artgen/artgen.py [--preview DIR]

Needs Debian's python3-numpy and python3-pil and the DejaVu fonts
(fonts-dejavu-core). Reads the baked bitmap fonts in data/interface/fonts
(tools/fontbake) and the strings file data/quillmar.str to check that
every text fits its box. --preview also composes a picture of each screen
into DIR.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import layout    # noqa: E402
import pictures  # noqa: E402
import preview   # noqa: E402
import ui        # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DATA = os.path.join(ROOT, "data")
TEXTURES = os.path.join(DATA, "textures")
INTERFACE = os.path.join(DATA, "interface", "640x480")
FONTS = os.path.join(DATA, "interface", "fonts")


def make_textures():
    os.makedirs(TEXTURES, exist_ok=True)
    pictures.save_tga(pictures.developer(), os.path.join(TEXTURES, "developer.tga"))
    pictures.save_tga(pictures.publisher(), os.path.join(TEXTURES, "publisher.tga"))
    pictures.save_tga(pictures.final(), os.path.join(TEXTURES, "final.tga"))
    pictures.save_png(pictures.background_main(), os.path.join(TEXTURES, "bg_main.png"))
    pictures.save_png(pictures.background_space(), os.path.join(TEXTURES, "bg_space.png"))
    pictures.save_png(pictures.background_loading(), os.path.join(TEXTURES, "bg_loading.png"))
    ui.solid_texture(os.path.join(TEXTURES, "fade.png"), (0.0, 0.0, 0.0), 1.0)
    ui.solid_texture(os.path.join(TEXTURES, "dim.png"), (0.0, 0.01, 0.04), 0.62)
    widgets = ui.build_ui()
    widgets.save(os.path.join(TEXTURES, widgets.file_name))
    panels = ui.build_panels(layout.SCORE_ROW0, layout.SCORE_STEP)
    panels.save(os.path.join(TEXTURES, panels.file_name))
    loading = ui.cut_loading(TEXTURES, widgets, panels)
    return widgets, panels, loading


def make_previews(folder, strings):
    os.makedirs(folder, exist_ok=True)
    r = preview.Renderer(DATA)
    r.strings = strings

    def load(name):
        elements, problems = preview.read_interface(os.path.join(INTERFACE, name))
        for p in problems:
            print("problem:", p)
        return elements

    player = strings.get("player", "")
    records = {}
    for i in range(1, 11):
        records["save%d" % i] = "%02d. %s" % (i, player)
        records["rec%d" % i] = "%05d" % (1100 - 100 * i)
    records["save3"] = "03. Heron_"
    records["rec3"] = "%05d" % 850
    locked = {"save%d" % n: "derby3" for n in range(3, 12)}
    shots = [
        ("main", "main.int", dict(hover="new_game", mouse=(150, 196))),
        ("credits", "credits.int", dict(texts=records, hover="menu", mouse=(300, 440))),
        ("options", "options.int", dict(hover="max_music", mouse=(538, 170))),
        ("load", "load.int", dict(fonts_override=locked, hover="save2", mouse=(150, 140))),
        ("select", "select.int", dict(hover="experienced", pressed=None, mouse=(300, 186))),
        ("authors", "authors.int", dict(hover="menu", mouse=(330, 441))),
        ("loading", "loading.int", dict(texts={"text": strings.get("clevel5", "")})),
        ("splash", "splash.int", dict()),
        ("final", "splash.int", dict(show=["text"], pictures={"splash": "final.tga"})),
        ("publisher", "splash.int", dict(pictures={"splash": "publisher.tga"})),
    ]
    for out, name, kw in shots:
        r.render(load(name), **kw).save(os.path.join(folder, out + ".png"))
    # The pause dialog over a level (the main menu's backdrop stands in).
    base = r.render([e for e in load("main.int") if e.name == "background"])
    base = np.asarray(base, np.float32) / 255.0
    r.render(load("sure.int"), hover="no", mouse=(396, 236), base=base).save(os.path.join(folder, "sure.png"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--preview", help="folder for pictures of the composed screens")
    args = ap.parse_args()
    strings = preview.read_strings(os.path.join(DATA, "quillmar.str"))
    widgets, panels, loading = make_textures()
    os.makedirs(INTERFACE, exist_ok=True)
    for screen in layout.build(widgets, panels, loading, strings, FONTS):
        screen.save(INTERFACE)
    if args.preview:
        make_previews(args.preview, strings)


if __name__ == "__main__":
    main()
