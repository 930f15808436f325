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


if __name__ == "__main__":
    make_logo()
