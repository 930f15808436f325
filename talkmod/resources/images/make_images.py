#!/usr/bin/python3
"""Draws Talkmod's images into this folder.

The images are committed; run this script again (Debian's python3-pil) after changing it:
    /usr/bin/python3 talkmod/resources/images/make_images.py
The palette follows the dark host: lamps 8 x 8, round image buttons 52 x 52 on a
transparent background (talk: a microphone; close: a handset, red; reconnect: two arrows).
"""
import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SUPERSAMPLE = 4
WHITE = (255, 255, 255, 255)
GREY_GLYPH = (150, 156, 168, 255)
SLATE = (59, 66, 82, 255)
SLATE_HOVER = (76, 106, 146, 255)
SLATE_PRESS = (46, 52, 64, 255)
SLATE_DISABLED = (67, 72, 82, 255)
RING = (94, 129, 172, 255)
RING_DISABLED = (90, 94, 104, 255)
TALK_GREEN = (46, 158, 91, 255)
RED = (191, 59, 59, 255)
RED_HOVER = (224, 72, 72, 255)
RED_PRESS = (150, 45, 45, 255)


def smooth(size, paint):
    """Draws at four times the size and scales down, for clean edges."""
    big = Image.new("RGBA", (size[0] * SUPERSAMPLE, size[1] * SUPERSAMPLE), (0, 0, 0, 0))
    paint(ImageDraw.Draw(big), SUPERSAMPLE)
    return big.resize(size, Image.LANCZOS)


def save(image, name):
    image.save(os.path.join(HERE, name))


# ---- lamps ----

def lamp(colour, glow):
    def paint(draw, k):
        draw.ellipse((0, 0, 8 * k - 1, 8 * k - 1), fill=colour)
        draw.ellipse((2 * k, 1.5 * k, 4.5 * k, 3.5 * k), fill=glow)
    return smooth((8, 8), paint)


# ---- round buttons ----

def button_face(draw, k, fill, ring):
    s = 52 * k
    draw.ellipse((2 * k, 2 * k, s - 2 * k, s - 2 * k), fill=fill, outline=ring, width=2 * k)


def microphone(draw, k, colour, waves=0):
    c = 26 * k
    draw.rounded_rectangle((c - 5 * k, 12 * k, c + 5 * k, 28 * k), radius=5 * k, fill=colour)
    draw.arc((c - 9 * k, 15 * k, c + 9 * k, 33 * k), 0, 180, fill=colour, width=int(2 * k))
    draw.line((c, 33 * k, c, 38 * k), fill=colour, width=int(2 * k))
    draw.line((c - 5 * k, 39 * k, c + 5 * k, 39 * k), fill=colour, width=int(2 * k))
    for i in range(waves):
        r = (13 + 4 * i) * k
        for side in (-1, 1):
            start, end = (-35, 35) if side > 0 else (145, 215)
            draw.arc((c - r, 20 * k - r, c + r, 20 * k + r), start, end, fill=colour, width=int(1.6 * k))


def talk_button(fill, ring, glyph, waves=0):
    def paint(draw, k):
        button_face(draw, k, fill, ring)
        microphone(draw, k, glyph, waves)
    return smooth((52, 52), paint)


def close_button(fill):
    def paint(draw, k):
        button_face(draw, k, fill, fill)
        c = 26 * k
        # a handset lying on its back: a thick arc with the two caps below its ends
        draw.arc((c - 15 * k, 19 * k, c + 15 * k, 41 * k), 200, 340, fill=WHITE, width=int(5 * k))
        for x in (c - 14 * k, c + 14 * k):
            draw.rounded_rectangle((x - 4 * k, 26 * k, x + 4 * k, 32 * k), radius=2 * k, fill=WHITE)
    return smooth((52, 52), paint)


def reconnect_button(fill, ring, glyph):
    def paint(draw, k):
        button_face(draw, k, fill, ring)
        c = 26 * k
        r = 12 * k
        for start in (20, 200):
            draw.arc((c - r, c - r, c + r, c + r), start, start + 140, fill=glyph, width=int(3 * k))
            # arrowhead at the arc's end, pointing along the turn
            a = math.radians(start + 140)
            tip = (c + r * math.cos(a), c + r * math.sin(a))
            tangent = (-math.sin(a), math.cos(a))
            normal = (math.cos(a), math.sin(a))
            h = 6 * k
            base = (tip[0] - tangent[0] * h, tip[1] - tangent[1] * h)
            draw.polygon([(tip[0] + tangent[0] * 2 * k, tip[1] + tangent[1] * 2 * k),
                          (base[0] + normal[0] * h * 0.8, base[1] + normal[1] * h * 0.8),
                          (base[0] - normal[0] * h * 0.8, base[1] - normal[1] * h * 0.8)], fill=glyph)
    return smooth((52, 52), paint)


def save_gif(frames, name, duration):
    """Frames with a one-colour transparent background (GIF keeps no partial alpha), all
    on one palette so the transparent index is the same in every frame."""
    key = (255, 0, 255)
    flats = []
    for frame in frames:
        flat = Image.new("RGB", frame.size, key)
        alpha = frame.getchannel("A").point(lambda a: 255 if a >= 100 else 0)
        flat.paste(frame.convert("RGB"), mask=alpha)
        flats.append(flat)
    strip = Image.new("RGB", (sum(f.width for f in flats), flats[0].height))
    for i, flat in enumerate(flats):
        strip.paste(flat, (i * flat.width, 0))
    shared = strip.quantize(colors=64, method=Image.Quantize.MEDIANCUT)
    palette = shared.getpalette()[:64 * 3]
    index = min(range(64), key=lambda i: sum(abs(palette[3 * i + j] - key[j]) for j in range(3)))
    paletted = [flat.quantize(palette=shared, dither=Image.Dither.NONE) for flat in flats]
    paletted[0].save(os.path.join(HERE, name), save_all=True, append_images=paletted[1:], duration=duration,
                     loop=0, disposal=2, transparency=index, optimize=False)


def main():
    save(lamp((76, 86, 106, 255), (110, 120, 140, 255)), "lamp_normal.png")
    save(lamp((63, 209, 107, 255), (170, 245, 190, 255)), "lamp_green.png")
    save(lamp((229, 72, 77, 255), (250, 170, 170, 255)), "lamp_red.png")

    save(talk_button(SLATE, RING, WHITE), "voiceCall_normal.png")
    save(talk_button(SLATE_HOVER, RING, WHITE), "voiceCall_hover.png")
    save(talk_button(SLATE_DISABLED, RING_DISABLED, GREY_GLYPH), "voiceCall_disabled.png")
    frames = [talk_button(TALK_GREEN, (120, 220, 150, 255), WHITE, waves) for waves in (0, 1, 2, 3)]
    save_gif(frames, "voiceCall_pressed.gif", 180)

    save(close_button(RED), "close_normal.png")
    save(close_button(RED_HOVER), "close_hover.png")
    save(close_button(RED_PRESS), "close_press.png")

    save(reconnect_button(SLATE, RING, WHITE), "reconnect_normal.png")
    save(reconnect_button(SLATE_HOVER, RING, WHITE), "reconnect_hover.png")
    save(reconnect_button(SLATE_PRESS, RING, WHITE), "reconnect_press.png")
    save(reconnect_button(SLATE_DISABLED, RING_DISABLED, GREY_GLYPH), "reconnect_disabled.png")


if __name__ == "__main__":
    main()
