#!/usr/bin/python3
"""Astral Heron's intro film, drawn frame by frame and encoded with ffmpeg.

A slow pan over a nebula and a ringed planet; the Heron, a long-necked
silver ship with beating fin-wings, glides in from the left, the title rises
behind it, and the ship boosts away in a flash before the picture fades out.

    tools/filmgen/filmgen.py [output file]   (default: data/video/intro.avi)
    tools/filmgen/filmgen.py --flashes [output file]
                                  (default: tests/platform/data/flashes.avi)

--flashes makes the small film with a sound track that the player's tests
play: 64 x 32, 25 frames per second, 1.2 s; dark grey, but white from 0.4 to
0.6 s and from 0.8 to 1.0 s, and exactly while it is white a 441 Hz sine at
half scale on both channels (16-bit PCM, stereo, 22050 Hz), silence
otherwise. The picture is MPEG-4 Part 2; the sound is stored as it is, so
that the tests can hear its level and its onsets to the sample.

The picture is composed at 480 x 240 (2:1), letterboxed into the 640 x 480
screen and stored anamorphically at 510 x 254: the player puts it into a
512 x 256 texture and the intro screen's window stretches that texture over
the whole 640 x 480 screen, so the film fills the screen with the right
proportions. 25 frames per second, 6.4 s, MPEG-4 Part 2 in an AVI. Needs python3-numpy, python3-pil,
ffmpeg and the DejaVu fonts (fonts-dejavu-core).
"""
import math
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

W, H = 480, 240
SCREEN_W, SCREEN_H = 640, 480
OUT_W, OUT_H = 510, 254
FPS = 25
SECONDS = 6.4
FRAMES = int(SECONDS * FPS)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_LIGHT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
rng = np.random.default_rng(4242)


def smooth_noise(w, h, scale, seed):
    r = np.random.default_rng(seed)
    small = r.random((h // scale + 2, w // scale + 2))
    img = Image.fromarray((small * 255).astype(np.uint8)).resize((w, h), Image.BICUBIC)
    return np.asarray(img.filter(ImageFilter.GaussianBlur(scale / 3)), dtype=np.float32) / 255.0


def make_backdrop():
    """A wide nebula strip the camera pans across."""
    bw = W * 2
    y = np.linspace(0, 1, H)[:, None]
    base = np.zeros((H, bw, 3), np.float32)
    base[..., 0] = 4 + 10 * y
    base[..., 1] = 6 + 8 * y
    base[..., 2] = 18 + 20 * (1 - y)
    n1 = smooth_noise(bw, H, 48, 1)
    n2 = smooth_noise(bw, H, 20, 2)
    n3 = smooth_noise(bw, H, 90, 3)
    cloud = np.clip((n1 * 0.6 + n2 * 0.4 - 0.45) * 2.2, 0, 1) * np.clip(n3 * 1.6 - 0.3, 0, 1)
    magenta = np.array([120, 40, 140], np.float32)
    teal = np.array([30, 110, 150], np.float32)
    mix = np.clip(n3[..., None] * 1.5 - 0.2, 0, 1)
    color = magenta * (1 - mix) + teal * mix
    base += cloud[..., None] * color
    return np.clip(base, 0, 255)


def make_planet(radius):
    size = radius * 2 + 40
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32)
    cx = cy = size / 2
    d = np.sqrt((xx - cx) ** 2 + (yy - cy) ** 2) / radius
    inside = d <= 1.0
    # Lit from the upper left; bands of cloud.
    nx, ny = (xx - cx) / radius, (yy - cy) / radius
    nz = np.sqrt(np.clip(1 - nx ** 2 - ny ** 2, 0, 1))
    light = np.clip(-0.55 * nx - 0.45 * ny + 0.7 * nz, 0, 1)
    bands = 0.5 + 0.5 * np.sin(ny * 14 + np.sin(nx * 3) * 1.5)
    base = np.stack([150 + 60 * bands, 90 + 50 * bands, 70 + 30 * bands], -1)
    rgb = base * (0.08 + 0.92 * light[..., None])
    rim = np.clip((d - 0.93) / 0.07, 0, 1) * inside
    rgb += rim[..., None] * np.array([60, 120, 200]) * 0.8
    alpha = np.where(inside, 255, np.clip((1.06 - d) / 0.06, 0, 1) * 90)
    glow = np.clip(1.0 - (d - 1.0) / 0.12, 0, 1) * (d > 1)
    rgb = np.where(inside[..., None], rgb, np.array([80, 140, 230]) * glow[..., None])
    arr = np.dstack([np.clip(rgb, 0, 255), alpha]).astype(np.uint8)
    return Image.fromarray(arr, "RGBA")


def draw_rings(draw, cx, cy, rx, ry, front):
    """The planet's rings: the back half before the planet, the front half after."""
    for k, (scale, col) in enumerate(((1.0, (200, 170, 140, 140)), (1.12, (170, 150, 130, 110)),
                                      (1.25, (140, 130, 120, 90)))):
        box = [cx - rx * scale, cy - ry * scale, cx + rx * scale, cy + ry * scale]
        if front:
            draw.arc(box, 0, 180, fill=col, width=2)
        else:
            draw.arc(box, 180, 360, fill=col, width=2)


def stars(count, speed, size, seed):
    r = np.random.default_rng(seed)
    return {"x": r.random(count) * W, "y": r.random(count) * H, "b": 0.4 + 0.6 * r.random(count),
            "tw": r.random(count) * 6.28, "speed": speed, "size": size}


LAYERS = [stars(160, 6, 1, 10), stars(70, 18, 1, 11), stars(30, 45, 2, 12)]


def draw_stars(draw, t):
    for layer in LAYERS:
        xs = (layer["x"] - layer["speed"] * t) % W
        for x, y, b, tw in zip(xs, layer["y"], layer["b"], layer["tw"]):
            level = b * (0.75 + 0.25 * math.sin(t * 5 + tw))
            c = int(255 * level)
            col = (c, c, min(255, c + 30))
            if layer["size"] == 1:
                draw.point((x, y), fill=col)
            else:
                draw.rectangle([x - 1, y - 1, x + 1, y + 1], fill=(c // 3, c // 3, c // 2))
                draw.point((x, y), fill=col)


def rotate(points, angle, cx, cy, scale):
    ca, sa = math.cos(angle), math.sin(angle)
    return [(cx + (x * ca - y * sa) * scale, cy + (x * sa + y * ca) * scale) for x, y in points]


def draw_heron(img, cx, cy, t, scale, bank, boost):
    """The Heron: a slim hull with a long neck and beak forward, swept
    wings that beat slowly, trailing legs that are its engine pods."""
    layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    flap = math.sin(t * 3.2) * 0.35
    # Engine flames first, behind the hull.
    flame_len = 16 + 5 * math.sin(t * 40) + boost * 60
    for dy in (-3.5, 3.5):
        base = rotate([(-30, dy)], bank, cx, cy, scale)[0]
        tip = rotate([(-30 - flame_len, dy)], bank, cx, cy, scale)[0]
        for wdt, col in ((7, (40, 120, 255, 90)), (4, (120, 200, 255, 180)), (2, (240, 250, 255, 255))):
            d.line([base, tip], fill=col, width=max(1, int(wdt * scale)))
    # Far wing (darker), hull, near wing.
    far_wing = [(-6, -2), (-26, -22 - 10 * flap), (-40, -26 - 14 * flap), (-20, -6)]
    d.polygon(rotate(far_wing, bank, cx, cy, scale), fill=(110, 120, 140, 255))
    hull = [(-32, -3), (-10, -6), (8, -5), (18, -9), (26, -16), (30, -17), (44, -15), (31, -13),
            (24, -6), (16, 0), (4, 5), (-16, 5), (-32, 3)]
    d.polygon(rotate(hull, bank, cx, cy, scale), fill=(215, 222, 235, 255), outline=(120, 130, 150, 255))
    # Legs / engine pods.
    for dy in (-3.5, 3.5):
        pod = [(-30, dy - 1.5), (-12, dy - 1.5), (-12, dy + 1.5), (-30, dy + 1.5)]
        d.polygon(rotate(pod, bank, cx, cy, scale), fill=(90, 100, 120, 255))
    near_wing = [(-4, 0), (-22, 20 + 12 * flap), (-44, 28 + 16 * flap), (-30, 10), (-16, 4)]
    d.polygon(rotate(near_wing, bank, cx, cy, scale), fill=(235, 240, 250, 255), outline=(140, 150, 170, 255))
    # Cockpit and the crest light.
    eye = rotate([(30, -15)], bank, cx, cy, scale)[0]
    d.ellipse([eye[0] - 1.6 * scale, eye[1] - 1.6 * scale, eye[0] + 1.6 * scale, eye[1] + 1.6 * scale],
              fill=(60, 230, 255, 255))
    crest = rotate([(22, -13)], bank, cx, cy, scale)[0]
    blink = 255 if (t * 2) % 1 < 0.5 else 90
    d.point(crest, fill=(255, 80, 60, blink))
    glow = layer.filter(ImageFilter.GaussianBlur(3))
    img.alpha_composite(glow)
    img.alpha_composite(layer)


def title_layer(text, size, tracking, fill, glow_color, blur):
    font = ImageFont.truetype(FONT, size)
    widths = [font.getlength(ch) for ch in text]
    total = sum(widths) + tracking * (len(text) - 1)
    layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    x = (W - total) / 2
    for ch, w in zip(text, widths):
        d.text((x, 0), ch, font=font, fill=fill)
        x += w + tracking
    glow = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    ImageDraw.Draw(glow).bitmap((0, 0), layer.split()[3], fill=glow_color)
    glow = glow.filter(ImageFilter.GaussianBlur(blur))
    out = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    out.alpha_composite(glow)
    out.alpha_composite(glow)
    out.alpha_composite(layer)
    return out


def ease(x):
    x = min(max(x, 0.0), 1.0)
    return x * x * (3 - 2 * x)


def with_alpha(img, a):
    if a >= 1.0:
        return img
    r, g, b, al = img.split()
    al = al.point(lambda v: int(v * a))
    return Image.merge("RGBA", (r, g, b, al))


FLASH_W, FLASH_H, FLASH_FPS, FLASH_FRAMES = 64, 32, 25, 30
FLASH_RATE = 22050
FLASHES = ((0.4, 0.6), (0.8, 1.0))


def make_flashes(out):
    """The test film with a sound track (see the docstring)."""
    import tempfile
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    lit = lambda t: any(a <= t + 1e-9 < b for a, b in FLASHES)
    frames = bytearray()
    for f in range(FLASH_FRAMES):
        level = 255 if lit(f / FLASH_FPS) else 40
        frames += bytes([level]) * (FLASH_W * FLASH_H * 3)
    n = np.arange(int(FLASH_FRAMES / FLASH_FPS * FLASH_RATE))
    tone = np.round(16384 * np.sin(2 * np.pi * 441 * n / FLASH_RATE))
    on = np.array([lit(i / FLASH_RATE) for i in n])
    mono = np.where(on, tone, 0).astype("<i2")
    with tempfile.TemporaryDirectory() as tmp:
        video, sound = os.path.join(tmp, "frames.raw"), os.path.join(tmp, "sound.raw")
        with open(video, "wb") as f:
            f.write(frames)
        with open(sound, "wb") as f:
            f.write(np.repeat(mono, 2).tobytes())
        cmd = ["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
               "-s", f"{FLASH_W}x{FLASH_H}", "-r", str(FLASH_FPS), "-i", video,
               "-f", "s16le", "-ar", str(FLASH_RATE), "-ac", "2", "-i", sound,
               "-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-pix_fmt", "yuv420p",
               "-c:a", "pcm_s16le", "-fflags", "+bitexact", "-flags:v", "+bitexact", out]
        if subprocess.call(cmd) != 0:
            sys.exit("ffmpeg failed")
    print(f"{out}: {FLASH_FRAMES} frames with sound, {os.path.getsize(out)} bytes")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--flashes":
        make_flashes(sys.argv[2] if len(sys.argv) > 2 else
                     os.path.join(os.path.dirname(__file__), "..", "..", "tests", "platform", "data", "flashes.avi"))
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "data", "video",
                                                              "intro.avi")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    backdrop = make_backdrop()
    planet = make_planet(56)
    title = title_layer("ASTRAL HERON", 40, 6, (235, 245, 255, 255), (70, 150, 255, 255), 6)
    subtitle = title_layer("a Quillmar game", 13, 3, (170, 190, 220, 255), (40, 80, 160, 255), 3)
    cmd = ["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{OUT_W}x{OUT_H}",
           "-r", str(FPS), "-i", "-", "-c:v", "mpeg4", "-vtag", "xvid", "-q:v", "5", "-g", "25",
           "-pix_fmt", "yuv420p", "-an", out]
    enc = subprocess.Popen(cmd, stdin=subprocess.PIPE)
    for f in range(FRAMES):
        t = f / FPS
        pan = t * 22
        x0 = int(pan) % (backdrop.shape[1] - W)
        frame = Image.fromarray(backdrop[:, x0:x0 + W].astype(np.uint8), "RGB").convert("RGBA")
        d = ImageDraw.Draw(frame)
        draw_stars(d, t)
        # The ringed planet drifts slowly through the lower right.
        px, py = 432 - t * 7, 196 - t * 2
        draw_rings(d, px, py, 95, 16, front=False)
        frame.alpha_composite(planet, (int(px - planet.width / 2), int(py - planet.height / 2)))
        draw_rings(ImageDraw.Draw(frame), px, py, 95, 16, front=True)
        # Title behind the ship: rises and brightens from 1.6 s.
        a = ease((t - 1.6) / 1.2)
        if a > 0:
            rise = int((1 - a) * 14)
            frame.alpha_composite(with_alpha(title, a), (0, 62 + rise))
            frame.alpha_composite(with_alpha(subtitle, ease((t - 2.6) / 1.0)), (0, 118))
        # The Heron glides in, hovers under the title, then boosts away.
        if t < 3.0:
            k = ease(t / 3.0)
            sx, sy = -60 + k * 230, 215 - k * 40
            bank = -0.25 * (1 - k)
            boost = 0.0
        elif t < 4.6:
            k = (t - 3.0) / 1.6
            sx, sy = 170 + k * 30, 175 + math.sin(k * 3.1) * 4
            bank = 0.03 * math.sin(t * 2)
            boost = 0.0
        else:
            k = (t - 4.6) / 0.8
            sx, sy = 200 + k * k * 440, 175 - k * 40
            bank = -0.12
            boost = min(1.0, k * 2)
        draw_heron(frame, sx, sy, t, 1.15, bank, boost)
        # The boost flash, then the fade to black.
        if 4.6 <= t < 5.2:
            flash = 1 - abs((t - 4.75) / 0.45)
            if flash > 0:
                white = Image.new("RGBA", (W, H), (200, 230, 255, int(90 * flash)))
                frame.alpha_composite(white)
        fade = ease((t - 5.6) / 0.8)
        rgb = frame.convert("RGB")
        if fade > 0:
            rgb = Image.blend(rgb, Image.new("RGB", (W, H), (0, 0, 0)), fade)
        screen = Image.new("RGB", (SCREEN_W, SCREEN_H), (0, 0, 0))
        band = SCREEN_W * H // W
        screen.paste(rgb.resize((SCREEN_W, band), Image.LANCZOS), (0, (SCREEN_H - band) // 2))
        enc.stdin.write(screen.resize((OUT_W, OUT_H), Image.LANCZOS).tobytes())
    enc.stdin.close()
    if enc.wait() != 0:
        sys.exit("ffmpeg failed")
    print(f"{out}: {FRAMES} frames, {os.path.getsize(out)} bytes")


if __name__ == "__main__":
    main()
