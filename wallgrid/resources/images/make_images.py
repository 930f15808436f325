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


# ---- main window, workspace, split pop-up and common controls ----

GREEN = (40, 190, 90, 255)
GREY = (150, 150, 150, 255)
TRANSPARENT = (0, 0, 0, 0)


def dimmed(image, opacity=0.35):
    """The disabled look of an image: grey and faint, so that it reads as not available."""
    grey = image.convert("LA").convert("RGBA")
    grey.putalpha(image.getchannel("A").point(lambda a: int(a * opacity)))
    return grey


def button_states(name, paint, size, folder, states=("normal", "hover", "pressed")):
    """One image per state; paint(draw, k, state) draws at SUPERSAMPLE scale k."""
    for state in states:
        save(smooth(size, lambda d, k, state=state: paint(d, k, state)), os.path.join(folder, "%s_%s.png" % (name, state)))


def state_fill(state, base=(255, 255, 255, 60)):
    return {"normal": TRANSPARENT, "hover": base, "pressed": (255, 255, 255, 110)}.get(state, TRANSPARENT)


def window_button(kind):
    def paint(draw, k, state):
        s = 18 * k
        fill = state_fill(state) if kind != "closeBt" or state == "normal" else (215, 45, 45, 255 if state == "pressed" else 200)
        draw.rounded_rectangle((0, 0, s - 1, s - 1), radius=3 * k, fill=fill)
        w = int(1.6 * k)
        if kind == "minimizeBt":
            draw.line((5 * k, 12 * k, 13 * k, 12 * k), fill=WHITE, width=w)
        elif kind == "maximizeBt":
            draw.rectangle((5 * k, 5 * k, 13 * k, 13 * k), outline=WHITE, width=w)
        elif kind == "maximizeBt_checked":
            draw.rectangle((7 * k, 4 * k, 14 * k, 11 * k), outline=WHITE, width=w)
            draw.rectangle((4 * k, 7 * k, 11 * k, 14 * k), fill=DARK_BLUE, outline=WHITE, width=w)
        else:
            draw.line((5 * k, 5 * k, 13 * k, 13 * k), fill=WHITE, width=w)
            draw.line((5 * k, 13 * k, 13 * k, 5 * k), fill=WHITE, width=w)
    return paint


def gradient(size, top, bottom):
    image = Image.new("RGBA", size, top)
    draw = ImageDraw.Draw(image)
    for y in range(size[1]):
        t = y / max(1, size[1] - 1)
        draw.line((0, y, size[0] - 1, y), fill=tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,))
    return image


def make_main_window_images():
    folder = "mainWnd"
    save(gradient((64, 35), (0, 109, 204, 255), (6, 81, 147, 255)), os.path.join(folder, "titleWt.png"))
    for kind in ("minimizeBt", "maximizeBt", "maximizeBt_checked", "closeBt"):
        button_states(kind, window_button(kind), (18, 18), folder)

    def led(colour):
        def paint(draw, k):
            draw.ellipse((3 * k, 3 * k, 21 * k, 21 * k), fill=colour, outline=WHITE, width=2 * k)
        return smooth((24, 24), paint)
    save(led(GREEN), os.path.join(folder, "serverConnect_ok.png"))
    save(led(GREY), os.path.join(folder, "serverConnect_fail.png"))


def icon_button(name, folder, size, paint_icon, states=("normal", "hover")):
    def paint(draw, k, state):
        draw.rounded_rectangle((0, 0, size[0] * k - 1, size[1] * k - 1), radius=4 * k, fill=state_fill(state))
        paint_icon(draw, k)
    button_states(name, paint, size, folder, states)
    save(dimmed(smooth(size, lambda d, k: paint(d, k, "normal"))), os.path.join(folder, "%s_disabled.png" % name))


def make_workspace_images():
    folder = "wallgridWt"
    save(gradient((64, 39), (10, 60, 110, 255), (4, 36, 70, 255)), os.path.join(folder, "bottomPanel.png"))
    for state, colour in (("normal", BLUE), ("hover", (0, 119, 224, 255)), ("pressed", (0, 149, 255, 255)),
                          ("disabled", (70, 90, 110, 255))):
        image = Image.new("RGBA", (16, 16), colour)
        ImageDraw.Draw(image).rectangle((0, 0, 15, 15), outline=LIGHT_BLUE)
        save(image, os.path.join(folder, "serverSelBt_%s.png" % state))

    def plug(colour):
        def paint_icon(draw, k):
            draw.ellipse((8 * k, 6 * k, 23 * k, 21 * k), outline=colour, width=2 * k)
            draw.line((15.5 * k, 3 * k, 15.5 * k, 12 * k), fill=colour, width=2 * k)
        return paint_icon
    icon_button("serverConnectBt", folder, (31, 26), plug(GREEN))
    icon_button("serverDisconnectBt", folder, (31, 26), plug(WHITE))

    def pencil(draw, k):
        draw.line((10 * k, 19 * k, 21 * k, 8 * k), fill=WHITE, width=3 * k)
        draw.polygon([(8 * k, 21 * k), (9 * k, 17 * k), (12 * k, 20 * k)], fill=WHITE)
    icon_button("serverEditBt", folder, (31, 26), pencil)

    def bin_(draw, k):
        draw.rectangle((11 * k, 9 * k, 20 * k, 21 * k), outline=WHITE, width=2 * k)
        draw.line((9 * k, 8 * k, 22 * k, 8 * k), fill=WHITE, width=2 * k)
        draw.line((14 * k, 6 * k, 17 * k, 6 * k), fill=WHITE, width=2 * k)
    icon_button("serverDeleteBt", folder, (31, 26), bin_)

    def plus(draw, k):
        draw.line((8 * k, 16 * k, 24 * k, 16 * k), fill=WHITE, width=3 * k)
        draw.line((16 * k, 8 * k, 16 * k, 24 * k), fill=WHITE, width=3 * k)
    save(smooth((32, 32), plus), os.path.join(folder, "serverAddBt_icon.png"))
    save(Image.new("RGBA", (73, 39), (255, 255, 255, 40)), os.path.join(folder, "matrixOperBt_hover.png"))
    save(Image.new("RGBA", (73, 39), (255, 255, 255, 80)), os.path.join(folder, "matrixOperBt_pressed.png"))
    separator = Image.new("RGBA", (2, 39), (0, 0, 0, 0))
    draw = ImageDraw.Draw(separator)
    draw.line((0, 8, 0, 30), fill=(0, 20, 40, 255))
    draw.line((1, 8, 1, 30), fill=(60, 120, 180, 255))
    save(separator, os.path.join(folder, "matrixOperBtSplitWt.png"))


def make_split_images():
    folder = "splitScreen"
    # A dark panel like the bar it opens from, so that its white labels read.
    panel = Image.new("RGBA", (119, 75), DARK_BLUE)
    ImageDraw.Draw(panel).rectangle((0, 0, 118, 74), outline=LIGHT_BLUE)
    save(panel, os.path.join(folder, "splitScreenWt.png"))
    for count in (1, 4, 9, 16, 25, 36):
        n = int(count ** 0.5)
        for suffix, colour in (("", BLUE), ("_hover", (0, 149, 255, 255))):
            image = Image.new("RGBA", (23, 17), colour)
            draw = ImageDraw.Draw(image)
            for i in range(1, n):
                x = round(i * 23 / n)
                y = round(i * 17 / n)
                draw.line((x, 0, x, 16), fill=WHITE)
                draw.line((0, y, 22, y), fill=WHITE)
            draw.rectangle((0, 0, 22, 16), outline=DARK_BLUE)
            save(image, os.path.join(folder, "splitScreen_%d%s.png" % (count, suffix)))


def make_control_images():
    folder = "controls"
    for state, colour in (("normal", GREY), ("hover", BLUE), ("pressed", DARK_BLUE)):
        def paint(draw, k, colour=colour):
            draw.ellipse((5 * k, 5 * k, 17 * k, 17 * k), outline=colour, width=2 * k)
            draw.line((15 * k, 15 * k, 22 * k, 22 * k), fill=colour, width=3 * k)
        save(smooth((26, 26), paint), os.path.join(folder, "search_%s.png" % state))

    def box(checked):
        def paint(draw, k):
            draw.rounded_rectangle((1 * k, 1 * k, 15 * k, 15 * k), radius=2 * k,
                                   fill=BLUE if checked else WHITE, outline=BLUE if checked else GREY, width=k)
            if checked:
                draw.line([(4 * k, 8 * k), (7 * k, 11 * k), (12 * k, 5 * k)], fill=WHITE, width=2 * k, joint="curve")
        return smooth((16, 16), paint)
    save(box(False), os.path.join(folder, "checkBox_uncheck.png"))
    save(box(True), os.path.join(folder, "chekBox_check.png"))

    background = Image.new("RGBA", (40, 24), WHITE)
    ImageDraw.Draw(background).rectangle((0, 0, 39, 23), outline=BORDER_GREY)
    save(background, os.path.join(folder, "comBx_background.png"))
    def arrow(colour):
        return lambda draw, k: draw.polygon([(6 * k, 7 * k), (14 * k, 7 * k), (10 * k, 12 * k)], fill=colour)
    for state, colour in (("normal", GREY), ("hover", BLUE), ("pressed", DARK_BLUE)):
        save(smooth((20, 18), arrow(colour)), os.path.join(folder, "comBx_%s.png" % state))
    # Disabled: the light grey of disabled line edits.
    background = Image.new("RGBA", (40, 24), (232, 232, 232, 255))
    ImageDraw.Draw(background).rectangle((0, 0, 39, 23), outline=BORDER_GREY)
    save(background, os.path.join(folder, "comBx_background_disabled.png"))
    save(dimmed(smooth((20, 18), arrow(GREY))), os.path.join(folder, "comBx_disabled.png"))
    for direction in ("up", "down"):
        for state, colour in (("normal", (110, 110, 110, 255)), ("hover", BLUE)):
            def tri(draw, k, colour=colour, direction=direction):
                points = [(2 * k, 10 * k), (8 * k, 10 * k), (5 * k, 5 * k)] if direction == "up" else \
                         [(2 * k, 5 * k), (8 * k, 5 * k), (5 * k, 10 * k)]
                draw.rectangle((0, 0, 10 * k, 15 * k), fill=(182, 182, 184, 255))
                draw.polygon(points, fill=colour)
            save(smooth((10, 15), tri), os.path.join(folder, "scrollbar_%s_%s.png" % (direction, state)))
    item = Image.new("RGBA", (32, 24), WHITE)
    ImageDraw.Draw(item).line((0, 23, 31, 23), fill=STRIP_GREY)
    save(item, os.path.join(folder, "menuitem.png"))


if __name__ == "__main__":
    make_logo()
    make_dialog_images()
    make_main_window_images()
    make_workspace_images()
    make_split_images()
    make_control_images()
