#!/usr/bin/python3
"""Draws the host's title-bar button images (close, maximise, restore) into this folder.

Module dialogs mark their title-bar buttons with the dynamic properties Tern_maintitle_closebt
and Tern_Main_MaxBt; the host's style sheet gives them these images. The images are
committed; run this script again (Debian's python3-pil) after changing it:
    /usr/bin/python3 platform/host/alarmhost/resources/images/make_titlebar_images.py
"""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 31
SCALE = 4  # drawn large, then scaled down for smooth edges
GLYPH = (216, 222, 233, 255)
HOVER = (76, 86, 106, 255)
CLOSE_HOVER = (191, 97, 106, 255)


def button(background, draw_glyph):
    big = SIZE * SCALE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    if background:
        draw.rounded_rectangle((0, 0, big - 1, big - 1), radius=4 * SCALE, fill=background)
    draw_glyph(draw, big)
    return image.resize((SIZE, SIZE), Image.LANCZOS)


def cross(draw, big):
    a, b = big * 0.34, big * 0.66
    width = int(1.6 * SCALE)
    draw.line((a, a, b, b), fill=GLYPH, width=width)
    draw.line((a, b, b, a), fill=GLYPH, width=width)


def square(draw, big):
    a, b = big * 0.33, big * 0.67
    draw.rectangle((a, a, b, b), outline=GLYPH, width=int(1.4 * SCALE))


def two_squares(draw, big):
    width = int(1.4 * SCALE)
    a, b, shift = big * 0.30, big * 0.60, big * 0.10
    # The back window shows only its top and right edges.
    draw.line((a + shift, a, b + shift, a), fill=GLYPH, width=width)
    draw.line((b + shift, a, b + shift, b - shift), fill=GLYPH, width=width)
    draw.rectangle((a, a + shift, b, b + shift), outline=GLYPH, width=width)


def main():
    images = {
        "titlebar_close_normal.png": button(None, cross),
        "titlebar_close_hover.png": button(CLOSE_HOVER, cross),
        "titlebar_max_normal.png": button(None, square),
        "titlebar_max_hover.png": button(HOVER, square),
        "titlebar_restore_normal.png": button(None, two_squares),
        "titlebar_restore_hover.png": button(HOVER, two_squares),
    }
    for name, image in images.items():
        image.save(os.path.join(HERE, name))


if __name__ == "__main__":
    main()
