"""A small shelf packer: places named images into one power-of-two texture
and remembers their rectangles for the interface files."""

import numpy as np

import gfx


class Atlas:
    def __init__(self, file_name, width, height, pad=2):
        self.file_name = file_name
        self.width = width
        self.height = height
        self.pad = pad
        self.items = []          # (name, array)
        self.rects = {}          # name -> (x, y, w, h)

    def add(self, name, arr):
        if name in dict(self.items):
            raise ValueError("duplicate atlas entry " + name)
        self.items.append((name, arr))

    def pack(self):
        order = sorted(self.items, key=lambda it: (-it[1].shape[0], -it[1].shape[1], it[0]))
        x = y = shelf = 0
        p = self.pad
        for name, arr in order:
            h, w = arr.shape[:2]
            if x + w + p > self.width:
                x, y = 0, y + shelf
                shelf = 0
            if y + h + p > self.height or w + 2 * p > self.width:
                raise ValueError("atlas %s is full at %s" % (self.file_name, name))
            self.rects[name] = (x + p, y + p, w, h)
            x += w + p
            shelf = max(shelf, h + p)
        canvas = np.zeros((self.height, self.width, 4), np.float32)
        for name, arr in self.items:
            rx, ry, w, h = self.rects[name]
            canvas[ry:ry + h, rx:rx + w] = arr
            # Repeat the outermost texels into the padding so that filtered
            # sampling at the rectangle's edge does not pick up a neighbour.
            if ry > 0:
                canvas[ry - 1, rx:rx + w] = arr[0]
            if ry + h < self.height:
                canvas[ry + h, rx:rx + w] = arr[-1]
            if rx > 0:
                canvas[ry:ry + h, rx - 1] = arr[:, 0]
            if rx + w < self.width:
                canvas[ry:ry + h, rx + w] = arr[:, -1]
        return canvas

    def save(self, path):
        canvas = self.pack()
        gfx.palette(gfx.to_image(canvas)).save(path, optimize=True)
        used = max((r[1] + r[3] for r in self.rects.values()), default=0)
        return used

    def rect(self, name):
        return self.rects[name]
