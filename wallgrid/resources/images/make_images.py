#!/usr/bin/python3
"""Draws Wallgrid's images into this folder.

The images are committed; run this script again (Debian's python3-pil) after changing it:
    /usr/bin/python3 wallgrid/resources/images/make_images.py
Colours follow the style sheet: the blue rgb(0,109,204) of buttons and the dark blue
rgb(6,81,147) of panels.
"""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
BLUE = (0, 109, 204, 255)
DARK_BLUE = (6, 81, 147, 255)
WHITE = (255, 255, 255, 255)


def save(image, name):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path)


def logo(size):
    """A video wall: a rounded blue tile holding a 2 x 2 grid of screens."""
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    radius = max(2, size // 6)
    draw.rounded_rectangle((0, 0, size - 1, size - 1), radius=radius, fill=DARK_BLUE)
    margin = size * 0.18
    gap = max(1.0, size * 0.06)
    cell = (size - 2 * margin - gap) / 2
    for row in range(2):
        for col in range(2):
            x = margin + col * (cell + gap)
            y = margin + row * (cell + gap)
            draw.rectangle((x, y, x + cell, y + cell * 0.8), fill=WHITE if (row + col) % 2 == 0 else BLUE)
    return image


def make_logo():
    big = logo(256)
    big.save(os.path.join(HERE, "wallgrid.ico"), sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (256, 256)])
    save(big.resize((64, 64), Image.LANCZOS), "wallgrid.png")


# ---- dialogs: message box, wait dialog, dialog body, server strip ----

LIGHT_BLUE = (80, 160, 235, 255)
ORANGE = (240, 150, 20, 255)
RED = (215, 45, 45, 255)
BORDER_GREY = (200, 208, 216, 255)
STRIP_GREY = (242, 244, 247, 255)
SUPERSAMPLE = 4


def smooth(size, paint):
    """Draws at four times the size and scales down, for clean edges."""
    big = Image.new("RGBA", (size[0] * SUPERSAMPLE, size[1] * SUPERSAMPLE), (0, 0, 0, 0))
    paint(ImageDraw.Draw(big), SUPERSAMPLE)
    return big.resize(size, Image.LANCZOS)


def message_icon(kind):
    """50 x 50 icon of the message box: info (blue i), warning (orange !), error (red x)."""
    def paint(draw, k):
        s = 50 * k
        if kind == "warning":
            draw.polygon([(s / 2, 3 * k), (s - 2 * k, s - 5 * k), (2 * k, s - 5 * k)], fill=ORANGE)
            draw.rounded_rectangle((s / 2 - 2.5 * k, 16 * k, s / 2 + 2.5 * k, 33 * k), radius=2 * k, fill=WHITE)
            draw.ellipse((s / 2 - 3 * k, 36 * k, s / 2 + 3 * k, 42 * k), fill=WHITE)
        elif kind == "info":
            draw.ellipse((2 * k, 2 * k, s - 2 * k, s - 2 * k), fill=BLUE)
            draw.ellipse((s / 2 - 3.5 * k, 11 * k, s / 2 + 3.5 * k, 18 * k), fill=WHITE)
            draw.rounded_rectangle((s / 2 - 3 * k, 21 * k, s / 2 + 3 * k, 39 * k), radius=2 * k, fill=WHITE)
        else:
            draw.ellipse((2 * k, 2 * k, s - 2 * k, s - 2 * k), fill=RED)
            w = 5 * k
            a, b = 16 * k, s - 16 * k
            draw.line((a, a, b, b), fill=WHITE, width=int(w))
            draw.line((a, b, b, a), fill=WHITE, width=int(w))
    return smooth((50, 50), paint)


def dialog_body(width, height, title_height, strip_height=0):
    """A white dialog body under a blue title strip, with a thin dark-blue frame; an
    optional light strip at the bottom holds the buttons."""
    image = Image.new("RGBA", (width, height), WHITE)
    draw = ImageDraw.Draw(image)
    for y in range(title_height):
        # a slight gradient from the button blue down to the panel blue
        t = y / max(1, title_height - 1)
        colour = tuple(int(BLUE[i] + (DARK_BLUE[i] - BLUE[i]) * t * 0.5) for i in range(3)) + (255,)
        draw.line((0, y, width - 1, y), fill=colour)
    if strip_height:
        draw.rectangle((0, height - strip_height, width - 1, height - 1), fill=STRIP_GREY)
        draw.line((0, height - strip_height, width - 1, height - strip_height), fill=BORDER_GREY)
    draw.rectangle((0, 0, width - 1, height - 1), outline=DARK_BLUE)
    return image


def rolling_frames(size=36, count=12):
    """A blue arc turning on white, the busy indicator of the wait dialog."""
    frames = []
    for i in range(count):
        def paint(draw, k, i=i):
            s = size * k
            draw.rectangle((0, 0, s, s), fill=WHITE)
            box = (3 * k, 3 * k, s - 3 * k, s - 3 * k)
            draw.ellipse(box, outline=(220, 230, 242, 255), width=4 * k)
            start = i * 360 / count
            draw.arc(box, start, start + 100, fill=BLUE, width=4 * k)
        frames.append(smooth((size, size), paint).convert("RGB"))
    return frames


def make_dialog_images():
    for kind, name in (("info", "messagebox_info.png"), ("warning", "messagebox_warning.png"),
                       ("error", "messagebox_error.png")):
        save(message_icon(kind), name)
    save(dialog_body(320, 190, 35, 48), "messageBox.png")
    save(dialog_body(490, 460, 35), "490-460.png")
    save(Image.new("RGBA", (16, 1), LIGHT_BLUE), "splitWt.png")
    frames = rolling_frames()
    frames[0].save(os.path.join(HERE, "rolling.gif"), save_all=True, append_images=frames[1:],
                   duration=80, loop=0)


if __name__ == "__main__":
    make_logo()
    make_dialog_images()
