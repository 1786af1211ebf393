#!/usr/bin/env python3
"""Draws every skin picture of the program in a flat design (solid colours, rounded shapes,
captions in a CJK font) and lists their names.

  skins.py --out DIR           draw them all into DIR and write DIR/skins.txt (their file names)
  skins.py --list-cpp FILE     write the entry names as C++ string literals, one a line
  skins.py --contact-sheet PNG one picture of every skin with its name

Each picture has the size of the control that shows it; state pictures of a button follow the
digit convention 1 normal, 2 pressed or checked, 3 hover, 4 disabled."""
import argparse
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_FILE = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'
SCALE = 4   # drawn large, then reduced: smooth edges without an anti-aliasing renderer

WHITE = (255, 255, 255)
INK = (33, 33, 33)
GREY_TEXT = (117, 117, 117)
PAGE = (245, 245, 245)
LINE = (224, 224, 224)
BLUE = (30, 136, 229)
BLUE_DARK = (21, 101, 192)
BLUE_LIGHT = (100, 181, 246)
BLUE_PALE = (227, 242, 253)
HEADER = (25, 118, 210)
HEADER_DARK = (13, 71, 161)
HEADER_LIGHT = (41, 143, 235)
GREEN = (67, 160, 71)
GREEN_DARK = (46, 125, 50)
GREEN_LIGHT = (102, 187, 106)
ORANGE = (251, 140, 0)
RED = (229, 57, 53)
DISABLED = (207, 207, 207)
DISABLED_TEXT = (250, 250, 250)

_fonts = {}


def font(size):
    size = max(6, int(size))
    if size not in _fonts:
        _fonts[size] = ImageFont.truetype(FONT_FILE, size)
    return _fonts[size]


class Canvas:
    """A picture drawn at SCALE times its size; coordinates are given in final pixels."""

    def __init__(self, width, height, background=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.image = Image.new('RGBA', (width * SCALE, height * SCALE), background)
        self.draw = ImageDraw.Draw(self.image)

    @staticmethod
    def _box(box):
        return [round(v * SCALE) for v in box]

    def rect(self, box, fill=None, outline=None, width=1, radius=0):
        self.draw.rounded_rectangle(self._box(box), radius=radius * SCALE, fill=fill,
                                    outline=outline, width=max(1, round(width * SCALE)) if outline else 0)

    def ellipse(self, box, fill=None, outline=None, width=1):
        self.draw.ellipse(self._box(box), fill=fill, outline=outline,
                          width=max(1, round(width * SCALE)) if outline else 0)

    def line(self, points, fill, width=1):
        self.draw.line([(x * SCALE, y * SCALE) for x, y in points], fill=fill,
                       width=max(1, round(width * SCALE)), joint='curve')

    def polygon(self, points, fill):
        self.draw.polygon([(x * SCALE, y * SCALE) for x, y in points], fill=fill)

    def arc(self, box, start, end, fill, width=1):
        self.draw.arc(self._box(box), start, end, fill=fill, width=max(1, round(width * SCALE)))

    def text(self, box, caption, colour, size, align='centre'):
        """Writes caption centred vertically in box, shrinking the font until it fits."""
        left, top, right, bottom = box
        size = min(size, (bottom - top) * 0.9)
        while True:
            face = font(size * SCALE)
            x0, y0, x1, y1 = self.draw.textbbox((0, 0), caption, font=face)
            if x1 - x0 <= (right - left) * SCALE or size <= 7:
                break
            size -= 1
        text_width, text_height = x1 - x0, y1 - y0
        if align == 'left':
            x = left * SCALE - x0
        else:
            x = (left + right) * SCALE / 2 - text_width / 2 - x0
        y = (top + bottom) * SCALE / 2 - text_height / 2 - y0
        self.draw.text((x, y), caption, font=face, fill=colour)

    def result(self):
        return self.image.resize((self.width, self.height), Image.LANCZOS)


# ---------------------------------------------------------------------------------------------
# Glyphs, drawn into a square box (left, top, size)

def glyph_check(c, x, y, s, colour, width=None):
    c.line([(x + s * 0.2, y + s * 0.52), (x + s * 0.42, y + s * 0.74), (x + s * 0.8, y + s * 0.3)],
           colour, width or max(1.5, s / 8))


def glyph_cross(c, x, y, s, colour, width=None):
    w = width or max(1.5, s / 8)
    c.line([(x + s * 0.25, y + s * 0.25), (x + s * 0.75, y + s * 0.75)], colour, w)
    c.line([(x + s * 0.75, y + s * 0.25), (x + s * 0.25, y + s * 0.75)], colour, w)


def glyph_monitor(c, x, y, s, colour):
    c.rect((x + s * 0.08, y + s * 0.12, x + s * 0.92, y + s * 0.7), outline=colour, width=s / 14, radius=s / 16)
    c.rect((x + s * 0.42, y + s * 0.7, x + s * 0.58, y + s * 0.84), fill=colour)
    c.rect((x + s * 0.28, y + s * 0.82, x + s * 0.72, y + s * 0.88), fill=colour, radius=s / 30)
    c.polygon([(x + s * 0.42, y + s * 0.3), (x + s * 0.42, y + s * 0.54), (x + s * 0.62, y + s * 0.42)], colour)


def glyph_usb(c, x, y, s, colour):
    c.rect((x + s * 0.3, y + s * 0.32, x + s * 0.7, y + s * 0.92), fill=colour, radius=s / 14)
    c.rect((x + s * 0.36, y + s * 0.08, x + s * 0.64, y + s * 0.34), outline=colour, width=s / 16)
    c.rect((x + s * 0.42, y + s * 0.16, x + s * 0.47, y + s * 0.22), fill=colour)
    c.rect((x + s * 0.53, y + s * 0.16, x + s * 0.58, y + s * 0.22), fill=colour)


def glyph_cycle(c, x, y, s, colour):
    w = s / 12
    c.arc((x + s * 0.16, y + s * 0.16, x + s * 0.84, y + s * 0.84), 200, 340, colour, w)
    c.arc((x + s * 0.16, y + s * 0.16, x + s * 0.84, y + s * 0.84), 20, 160, colour, w)
    c.polygon([(x + s * 0.78, y + s * 0.22), (x + s * 0.9, y + s * 0.46), (x + s * 0.64, y + s * 0.42)], colour)
    c.polygon([(x + s * 0.22, y + s * 0.78), (x + s * 0.1, y + s * 0.54), (x + s * 0.36, y + s * 0.58)], colour)


def glyph_book(c, x, y, s, colour):
    c.rect((x + s * 0.14, y + s * 0.16, x + s * 0.49, y + s * 0.84), outline=colour, width=s / 14, radius=s / 20)
    c.rect((x + s * 0.51, y + s * 0.16, x + s * 0.86, y + s * 0.84), outline=colour, width=s / 14, radius=s / 20)
    for k in range(3):
        yy = y + s * (0.34 + k * 0.15)
        c.line([(x + s * 0.22, yy), (x + s * 0.41, yy)], colour, s / 24)
        c.line([(x + s * 0.59, yy), (x + s * 0.78, yy)], colour, s / 24)


def glyph_home(c, x, y, s, colour):
    c.polygon([(x + s * 0.5, y + s * 0.1), (x + s * 0.92, y + s * 0.48), (x + s * 0.08, y + s * 0.48)], colour)
    c.rect((x + s * 0.2, y + s * 0.46, x + s * 0.8, y + s * 0.88), fill=colour)
    c.rect((x + s * 0.42, y + s * 0.62, x + s * 0.58, y + s * 0.88), fill=(255, 255, 255, 0))


def glyph_folder(c, x, y, s, colour):
    c.polygon([(x + s * 0.1, y + s * 0.22), (x + s * 0.4, y + s * 0.22), (x + s * 0.48, y + s * 0.32),
               (x + s * 0.9, y + s * 0.32), (x + s * 0.9, y + s * 0.8), (x + s * 0.1, y + s * 0.8)], colour)


def glyph_star(c, x, y, s, colour):
    points = []
    for k in range(10):
        radius = s * (0.45 if k % 2 == 0 else 0.19)
        angle = -math.pi / 2 + k * math.pi / 5
        points.append((x + s / 2 + radius * math.cos(angle), y + s * 0.53 + radius * math.sin(angle)))
    c.polygon(points, colour)


def glyph_document(c, x, y, s, colour):
    c.polygon([(x + s * 0.2, y + s * 0.08), (x + s * 0.62, y + s * 0.08), (x + s * 0.82, y + s * 0.28),
               (x + s * 0.82, y + s * 0.92), (x + s * 0.2, y + s * 0.92)], colour)
    for k in range(3):
        yy = y + s * (0.42 + k * 0.14)
        c.line([(x + s * 0.32, yy), (x + s * 0.7, yy)], WHITE, s / 18)


def glyph_desktop(c, x, y, s, colour):
    c.rect((x + s * 0.08, y + s * 0.14, x + s * 0.92, y + s * 0.72), fill=colour, radius=s / 16)
    c.rect((x + s * 0.14, y + s * 0.2, x + s * 0.86, y + s * 0.66), fill=WHITE)
    c.rect((x + s * 0.2, y + s * 0.26, x + s * 0.32, y + s * 0.36), fill=colour)
    c.rect((x + s * 0.2, y + s * 0.42, x + s * 0.32, y + s * 0.52), fill=colour)
    c.rect((x + s * 0.32, y + s * 0.8, x + s * 0.68, y + s * 0.86), fill=colour)


def glyph_magnifier(c, x, y, s, colour):
    c.ellipse((x + s * 0.14, y + s * 0.14, x + s * 0.62, y + s * 0.62), outline=colour, width=s / 10)
    c.line([(x + s * 0.56, y + s * 0.56), (x + s * 0.86, y + s * 0.86)], colour, s / 8)


def glyph_upgrade(c, x, y, s, colour):
    c.polygon([(x + s * 0.5, y + s * 0.1), (x + s * 0.86, y + s * 0.5), (x + s * 0.64, y + s * 0.5),
               (x + s * 0.64, y + s * 0.88), (x + s * 0.36, y + s * 0.88), (x + s * 0.36, y + s * 0.5),
               (x + s * 0.14, y + s * 0.5)], colour)


def glyph_disk(c, x, y, s, colour):
    c.rect((x + s * 0.1, y + s * 0.3, x + s * 0.9, y + s * 0.74), fill=colour, radius=s / 10)
    c.ellipse((x + s * 0.7, y + s * 0.46, x + s * 0.8, y + s * 0.56), fill=WHITE)
    c.line([(x + s * 0.2, y + s * 0.51), (x + s * 0.5, y + s * 0.51)], WHITE, s / 18)


def glyph_convert(c, x, y, s, colour):
    c.line([(x + s * 0.16, y + s * 0.36), (x + s * 0.8, y + s * 0.36)], colour, s / 12)
    c.polygon([(x + s * 0.86, y + s * 0.36), (x + s * 0.66, y + s * 0.2), (x + s * 0.66, y + s * 0.52)], colour)
    c.line([(x + s * 0.84, y + s * 0.66), (x + s * 0.2, y + s * 0.66)], colour, s / 12)
    c.polygon([(x + s * 0.14, y + s * 0.66), (x + s * 0.34, y + s * 0.5), (x + s * 0.34, y + s * 0.82)], colour)


def glyph_broom(c, x, y, s, colour):
    c.line([(x + s * 0.72, y + s * 0.1), (x + s * 0.48, y + s * 0.5)], colour, s / 10)
    c.polygon([(x + s * 0.3, y + s * 0.46), (x + s * 0.66, y + s * 0.6), (x + s * 0.5, y + s * 0.92),
               (x + s * 0.12, y + s * 0.76)], colour)


# ---------------------------------------------------------------------------------------------
# Picture kinds

def push_colours(state, primary=True):
    """Fill, text and border of a push button by state digit."""
    if primary:
        return {1: (BLUE, WHITE, None), 2: (BLUE_DARK, WHITE, None), 3: (BLUE_LIGHT, WHITE, None),
                4: (DISABLED, DISABLED_TEXT, None)}[state]
    return {1: (WHITE, BLUE, BLUE), 2: (BLUE_PALE, BLUE_DARK, BLUE_DARK), 3: ((240, 248, 255), BLUE, BLUE_LIGHT),
            4: (PAGE, DISABLED, DISABLED)}[state]


def push_button(width, height, caption, state, primary=True, icon=None, radius=None):
    c = Canvas(width, height)
    fill, text, border = push_colours(state, primary)
    r = radius if radius is not None else min(height / 2 - 1, 8)
    c.rect((0.5, 0.5, width - 0.5, height - 0.5), fill=fill, outline=border, width=1, radius=r)
    if state == 2:   # pressed: the face sinks a little
        c.rect((2, height - 3, width - 2, height - 1.5), fill=tuple(max(0, v - 30) for v in fill), radius=1)
    left = 0
    if icon:
        s = height * 0.55
        icon(c, width * 0.12, (height - s) / 2, s, text)
        left = width * 0.12 + s
    c.text((left + 4, 2, width - 4, height - 2), caption, text, height * 0.45)
    return c.result()


def tile_button(width, height, caption, state, icon):
    """The USB page's square tool buttons: an icon over a caption. 1 normal, 2 pressed."""
    c = Canvas(width, height)
    fill, border, ink = {1: (WHITE, LINE, BLUE), 2: (BLUE_PALE, BLUE, BLUE_DARK)}[state]
    c.rect((0.5, 0.5, width - 0.5, height - 0.5), fill=fill, outline=border, width=1, radius=8)
    s = min(width, height) * 0.5
    icon(c, (width - s) / 2, height * 0.1, s, ink)
    c.text((2, height * 0.66, width - 2, height - 4), caption, INK if state == 1 else BLUE_DARK, 14)
    return c.result()


def window_button(width, height, kind, state, background=HEADER_DARK):
    """Caption-bar buttons: close, minimise, help."""
    c = Canvas(width, height)
    if kind == 'close':
        fill = {1: background, 2: (183, 28, 28), 3: RED}[state]
    else:
        fill = {1: background, 2: (10, 50, 120), 3: HEADER}[state]
    c.rect((0, 0, width, height), fill=fill)
    s = min(width, height) * 0.6
    x, y = (width - s) / 2, (height - s) / 2
    if kind == 'close':
        glyph_cross(c, x, y, s, WHITE, 1.6)
    elif kind == 'min':
        c.line([(x + s * 0.2, y + s * 0.6), (x + s * 0.8, y + s * 0.6)], WHITE, 1.6)
    else:
        c.ellipse((4, (height - 16) / 2, 20, (height + 16) / 2), outline=WHITE, width=1.4)
        c.text((4, (height - 16) / 2, 20, (height + 16) / 2), '?', WHITE, 12)
        c.text((22, 0, width - 2, height), '帮助', WHITE, 13, align='left')
    return c.result()


def mode_tab(width, height, caption, state, icon):
    """The header's mode buttons: an icon over a caption on the header colour."""
    c = Canvas(width, height, HEADER + (255,))
    fill = {1: HEADER, 2: HEADER_DARK, 3: HEADER_LIGHT}[state]
    if state != 1:
        c.rect((4, 2, width - 4, height - 2), fill=fill, radius=8)
    if state == 2:
        c.rect((width / 2 - 18, height - 5, width / 2 + 18, height - 2), fill=WHITE, radius=1.5)
    s = height * 0.45
    icon(c, (width - s) / 2, height * 0.1, s, WHITE)
    c.text((4, height * 0.6, width - 4, height * 0.92), caption, WHITE, 16)
    return c.result()


def page_tab(width, height, caption, state):
    """Tabs that sit on a page: radio buttons that look like tabs (1 normal, 2 chosen, 3 hover)."""
    c = Canvas(width, height)
    if state == 2:
        c.rect((0.5, 0.5, width - 0.5, height - 0.5), fill=BLUE, radius=4)
        ink = WHITE
    else:
        c.rect((0.5, 0.5, width - 0.5, height - 0.5), fill=WHITE if state == 1 else BLUE_PALE,
               outline=LINE if state == 1 else BLUE_LIGHT, width=1, radius=4)
        ink = INK if state == 1 else BLUE
    c.text((4, 1, width - 4, height - 1), caption, ink, height * 0.55)
    return c.result()


def check_box(width, height, caption, state, kind='check', caption_size=None):
    """A check box or radio button with its caption: 1 unticked, 2 ticked, 3 hover."""
    c = Canvas(width, height)
    s = min(height - 4, 16)
    x, y = 2, (height - s) / 2
    ticked = state == 2
    border = BLUE if ticked or state == 3 else (158, 158, 158)
    if kind == 'radio':
        c.ellipse((x, y, x + s, y + s), fill=WHITE, outline=border, width=1.3)
        if ticked:
            c.ellipse((x + s * 0.25, y + s * 0.25, x + s * 0.75, y + s * 0.75), fill=BLUE)
    else:
        c.rect((x, y, x + s, y + s), fill=BLUE if ticked else WHITE, outline=border, width=1.3, radius=3)
        if ticked:
            glyph_check(c, x, y, s, WHITE, 1.8)
    c.text((x + s + 5, 0, width - 1, height), caption, BLUE if state == 3 else INK,
           caption_size or height * 0.6, align='left')
    return c.result()


def folder_box(width, height, caption, state, icon):
    """The user-folder boxes: a large icon and a caption; ticked shows a corner badge."""
    c = Canvas(width, height)
    c.rect((0.5, 0.5, width - 0.5, height - 0.5), fill=BLUE_PALE if state == 2 else WHITE,
           outline=BLUE if state == 2 else LINE, width=1.5 if state == 2 else 1, radius=8)
    s = height * 0.5
    icon(c, (width - s) / 2, height * 0.08, s, BLUE if state == 2 else (144, 164, 174))
    c.text((2, height * 0.64, width - 2, height - 4), caption, INK, 14)
    if state == 2:
        c.ellipse((width - 22, 4, width - 4, 22), fill=BLUE)
        glyph_check(c, width - 22, 4, 18, WHITE, 1.6)
    return c.result()


def small_square_button(size, glyph, state):
    c = Canvas(size, size)
    fill = {1: BLUE, 2: BLUE_DARK, 3: BLUE_LIGHT}[state]
    c.ellipse((0.5, 0.5, size - 0.5, size - 0.5), fill=fill)
    glyph(c, size)
    return c.result()


def pause_glyph(c, s):
    c.rect((s * 0.34, s * 0.28, s * 0.45, s * 0.72), fill=WHITE, radius=0.5)
    c.rect((s * 0.55, s * 0.28, s * 0.66, s * 0.72), fill=WHITE, radius=0.5)


def play_glyph(c, s):
    c.polygon([(s * 0.38, s * 0.26), (s * 0.38, s * 0.74), (s * 0.74, s * 0.5)], WHITE)


def browse_button(width, height, state):
    c = Canvas(width, height)
    fill = {1: WHITE, 2: BLUE_PALE, 3: (240, 248, 255)}[state]
    c.rect((0.5, 0.5, width - 0.5, height - 0.5), fill=fill, outline=BLUE if state != 1 else LINE, width=1, radius=3)
    s = min(width, height) * 0.8
    glyph_folder(c, (width - s) / 2, (height - s) / 2, s, ORANGE)
    return c.result()


def windows_logo(size, version):
    c = Canvas(size, size)
    g = size * 0.04
    half = size / 2
    if version == 'win10':
        colour = [(0, 120, 215)] * 4
    elif version == 'win8':
        colour = [(0, 173, 239)] * 4
    else:
        colour = [(242, 80, 34), (127, 186, 0), (0, 164, 239), (255, 185, 0)]
    boxes = [(0, 0), (1, 0), (0, 1), (1, 1)]
    for (i, j), col in zip(boxes, colour):
        x0, y0 = size * 0.08 + i * (half - size * 0.08), size * 0.08 + j * (half - size * 0.08)
        box = (x0 + g, y0 + g, x0 + half - size * 0.08 - g, y0 + half - size * 0.08 - g)
        if version == 'win7':
            c.rect(box, fill=col, radius=size * 0.08)
        elif version == 'xp':
            # XP's flag: panes that lean and bend, drawn as sheared quadrilaterals
            x0b, y0b, x1b, y1b = box
            lean = size * 0.05
            c.polygon([(x0b + lean, y0b), (x1b + lean, y0b + lean), (x1b - lean, y1b), (x0b - lean, y1b - lean)], col)
        else:
            c.rect(box, fill=col)
    return c.result()


def message_icon(kind):
    width, height = 46, 45
    c = Canvas(width, height)
    colour = {'error': RED, 'question': BLUE, 'exclamation': ORANGE, 'information': BLUE}[kind]
    if kind == 'exclamation':
        c.polygon([(23, 3), (44, 41), (2, 41)], colour)
        c.text((2, 14, 44, 41), '!', WHITE, 26)
    else:
        c.ellipse((3, 2.5, 43, 42.5), fill=colour)
        if kind == 'error':
            glyph_cross(c, 8, 7.5, 30, WHITE, 3.5)
        else:
            c.text((3, 2.5, 43, 42.5), '?' if kind == 'question' else 'i', WHITE, 28)
    return c.result()


def chevron(size, up):
    # "downmenu" (a closed header: it opens downwards) points down, "upmenu" points up
    down = not up
    c = Canvas(size, size)
    c.ellipse((0.5, 0.5, size - 0.5, size - 0.5), fill=BLUE_PALE)
    a, b = (0.3, 0.58) if down else (0.58, 0.3)
    c.line([(size * 0.28, size * a + (0 if down else -0.08 * size)), (size * 0.5, size * b - (0.04 * size if down else -0.04 * size)),
            (size * 0.72, size * a + (0 if down else -0.08 * size))], BLUE, 2)
    return c.result()


def banned(size):
    c = Canvas(size, size)
    c.ellipse((1, 1, size - 1, size - 1), outline=RED, width=2.2)
    c.line([(size * 0.25, size * 0.75), (size * 0.75, size * 0.25)], RED, 2.2)
    return c.result()


def suggest_badge():
    width, height = 49, 43
    c = Canvas(width, height)
    c.polygon([(0, 0), (width, 0), (0, height)], ORANGE)
    # the caption runs along the diagonal: drawn upright on its own layer, then turned
    label = Canvas(40, 14)
    label.text((0, 0, 40, 14), '推荐', WHITE, 12)
    turned = label.result().rotate(41, resample=Image.BICUBIC, expand=True)
    picture = c.result()
    picture.alpha_composite(turned, (2, 2))
    return picture


def os_choice_button(chosen):
    width, height = 113, 35
    c = Canvas(width, height)
    if chosen:
        c.rect((0.5, 0.5, width - 0.5, height - 0.5), fill=GREEN, radius=17)
        glyph_check(c, 14, 8.5, 18, WHITE, 2)
        c.text((34, 0, width - 10, height), '已选择', WHITE, 16)
    else:
        c.rect((0.5, 0.5, width - 0.5, height - 0.5), fill=WHITE, outline=BLUE, width=1.3, radius=17)
        c.text((0, 0, width, height), '选择此系统', BLUE, 16)
    return c.result()


def round_mark(size, selected, style):
    c = Canvas(size, size)
    if style == 'radio':
        c.ellipse((0.5, 0.5, size - 0.5, size - 0.5), fill=WHITE, outline=BLUE if selected else (158, 158, 158), width=1.2)
        if selected:
            c.ellipse((size * 0.27, size * 0.27, size * 0.73, size * 0.73), fill=BLUE)
    else:
        if selected:
            c.ellipse((0.5, 0.5, size - 0.5, size - 0.5), fill=GREEN)
            glyph_check(c, 0, 0, size, WHITE, 1.8)
        else:
            c.ellipse((0.5, 0.5, size - 0.5, size - 0.5), fill=WHITE, outline=(158, 158, 158), width=1.2)
    return c.result()


def step_label(number, done):
    width, height = 120, 30
    names = {1: '环境检测', 2: '备份资料', 3: '选择系统', 4: '下载系统', 5: '安装部署'}
    c = Canvas(width, height)
    colour = GREEN if done else (158, 158, 158)
    c.text((0, 0, 26, height), str(number), colour, 18)
    c.text((28, 0, width, height), names[number], INK if done else GREY_TEXT, 16, align='left')
    return c.result()


def step_point(done):
    c = Canvas(9, 9)
    c.ellipse((0.5, 0.5, 8.5, 8.5), fill=GREEN if done else (189, 189, 189))
    return c.result()


def step_connector(done):
    c = Canvas(9, 45)
    c.rect((3.5, 0, 5.5, 45), fill=GREEN if done else (224, 224, 224))
    return c.result()


def header_picture():
    width, height = 920, 120
    c = Canvas(width, height, HEADER + (255,))
    c.rect((0, 0, width, 26), fill=HEADER_DARK)
    c.text((12, 0, 400, 26), 'Varnix  系统安装与维护工具', WHITE, 14, align='left')
    c.rect((560, 42, 616, 98), fill=WHITE, radius=14)
    c.line([(574, 56), (588, 86), (602, 56)], HEADER, 6)
    c.text((626, 36, 900, 78), 'Varnix', WHITE, 34, align='left')
    c.text((626, 78, 900, 104), '一键装机 · U盘启动 · 备份还原', (187, 222, 251), 15, align='left')
    return c.result()


def manual_picture():
    width, height = 920, 460
    c = Canvas(width, height, WHITE + (255,))
    c.text((40, 20, 880, 60), '使用教程', INK, 24)
    steps = [('1', '环境检测', '自动检测电脑配置与磁盘'), ('2', '备份资料', '勾选需要保留的个人文件夹'),
             ('3', '选择系统', '按推荐选择要安装的系统'), ('4', '下载安装', '下载完成后自动重启安装')]
    for k, (number, title, text) in enumerate(steps):
        x = 40 + k * 215
        c.rect((x, 90, x + 195, 380), fill=PAGE, radius=12)
        c.ellipse((x + 70, 115, x + 125, 170), fill=BLUE)
        c.text((x + 70, 115, x + 125, 170), number, WHITE, 28)
        c.text((x + 10, 190, x + 185, 225), title, INK, 20)
        c.text((x + 10, 235, x + 185, 265), text, GREY_TEXT, 13)
        if k < 3:
            c.polygon([(x + 200, 230), (x + 210, 240), (x + 200, 250)], BLUE_LIGHT)
    c.text((40, 400, 880, 430), '全程无需光盘与U盘,安装前请确认重要数据已备份', GREY_TEXT, 14)
    return c.result()


def backup_picture():
    """The backup page's picture: two panels, one per action, behind the page's buttons."""
    width, height = 800, 300
    c = Canvas(width, height, WHITE + (255,))
    for k, (title, text, icon) in enumerate([('备份系统', '把当前系统分区备份成镜像文件', glyph_disk),
                                             ('还原系统', '用镜像文件把系统分区恢复原样', glyph_cycle)]):
        x = 20 + k * 400
        c.rect((x, 10, x + 360, 250), fill=PAGE, radius=12)
        icon(c, x + 30, 40, 80, BLUE)
        c.text((x + 130, 45, x + 350, 85), title, INK, 24, align='left')
        c.text((x + 130, 90, x + 350, 120), text, GREY_TEXT, 13, align='left')
        c.line([(x + 30, 150), (x + 330, 150)], LINE, 1)
        # Left of the page's path box, which starts 80 pixels into the panel.
        c.text((x + 10, 160, x + 60, 190), '镜像路径', GREY_TEXT, 12, align='left')
    return c.result()


def no_usb_picture():
    width, height = 448, 200
    c = Canvas(width, height, WHITE + (255,))
    c.rect((1, 1, width - 1, height - 1), outline=LINE, width=1, radius=10)
    glyph_usb(c, 40, 40, 120, (189, 189, 189))
    c.text((180, 60, 430, 100), '未检测到U盘', INK, 24, align='left')
    c.text((180, 105, 430, 135), '请插入U盘,程序会自动识别', GREY_TEXT, 15, align='left')
    return c.result()


def usb_prompt_picture():
    width, height = 420, 220
    c = Canvas(width, height, WHITE + (255,))
    c.rect((1, 1, width - 1, height - 1), fill=(255, 248, 225), radius=10)
    c.text((20, 14, 400, 44), '温馨提示', ORANGE, 18, align='left')
    lines = ['制作启动U盘会清除U盘上的全部数据,', '请先把U盘里的重要文件复制到别处。',
             '制作完成后,开机按启动热键选择U盘即可', '进入维护系统,热键可点击"热键查询"。']
    for k, line in enumerate(lines):
        c.text((20, 56 + k * 36, 400, 86 + k * 36), line, INK, 14, align='left')
    return c.result()


def tips_picture():
    width, height = 640, 78
    c = Canvas(width, height, WHITE + (255,))
    c.rect((1, 1, width - 1, height - 1), fill=BLUE_PALE, radius=8)
    c.text((16, 8, 620, 38), '下载期间请不要关闭程序,也不要让电脑进入睡眠。', INK, 15, align='left')
    c.text((16, 40, 620, 70), '全部文件下载并校验完成后,点击"立即安装"开始部署系统。', GREY_TEXT, 14, align='left')
    return c.result()


def hotkey_background():
    width, height = 720, 400
    c = Canvas(width, height, WHITE + (255,))
    c.rect((0, 0, width, 30), fill=HEADER)
    c.text((12, 0, 500, 30), '启动热键查询', WHITE, 15, align='left')
    c.text((14, 34, 706, 58), '开机时连续按下对应热键,在弹出的启动菜单中选择U盘', GREY_TEXT, 13, align='left')
    c.rect((0, 100, width, 101), fill=BLUE)
    c.rect((13, 112, 707, 387), outline=LINE, width=1)
    return c.result()


HOTKEYS = {
    1: ('主板品牌', [('华硕', 'F8'), ('技嘉', 'F12'), ('微星', 'F11'), ('华擎', 'F11'), ('映泰', 'F9'),
                   ('梅捷', 'ESC/F12'), ('七彩虹', 'ESC/F11'), ('昂达', 'F11'), ('双敏', 'ESC'),
                   ('翔升', 'F10'), ('精英', 'ESC/F11'), ('冠盟', 'F11/F12'), ('富士康', 'ESC/F12'),
                   ('顶星', 'F11/F12'), ('铭瑄', 'ESC'), ('盈通', 'F8'), ('捷波', 'ESC'), ('Intel', 'F12'),
                   ('杰微', 'ESC/F8'), ('致铭', 'F12'), ('磐英', 'ESC'), ('磐正', 'ESC'), ('冠铭', 'F9'),
                   ('斯巴达卡', 'ESC'), ('艾崴', 'F11'), ('索泰', 'F11')]),
    2: ('笔记本品牌', [('联想', 'F12'), ('宏碁', 'F12'), ('华硕', 'ESC'), ('惠普', 'F9'), ('戴尔', 'F12'),
                    ('神舟', 'F12'), ('东芝', 'F12'), ('三星', 'F12'), ('IBM', 'F12'), ('富士通', 'F12'),
                    ('海尔', 'F12'), ('方正', 'F12'), ('清华同方', 'F12'), ('微星', 'F11'), ('明基', 'F9'),
                    ('技嘉', 'F12'), ('Gateway', 'F12'), ('eMachines', 'F12'), ('索尼', 'ESC'),
                    ('苹果', '长按Option')]),
    3: ('电脑品牌', [('联想', 'F12'), ('惠普', 'F12'), ('宏碁', 'F12'), ('戴尔', 'ESC'), ('神舟', 'F12'),
                   ('华硕', 'F8'), ('方正', 'F12'), ('清华同方', 'F12'), ('海尔', 'F12'), ('明基', 'F8')]),
}


# Each table's heading band has a tint of its own, so the three tables tell themselves apart.
HOTKEY_TINTS = {1: (BLUE_PALE, BLUE_DARK), 2: ((220, 237, 200), GREEN_DARK), 3: ((255, 224, 178), (191, 54, 12))}


def hotkey_table(tab):
    width, height = 692, 273
    title, rows = HOTKEYS[tab]
    band, heading = HOTKEY_TINTS[tab]
    c = Canvas(width, height, WHITE + (255,))
    columns, row_height, head = 3, 27, 30
    column_width = width / columns
    for k in range(columns):
        x = k * column_width
        c.rect((x, 0, x + column_width, head), fill=band)
        c.text((x + 10, 0, x + column_width * 0.6, head), title, heading, 14, align='left')
        c.text((x + column_width * 0.6, 0, x + column_width - 10, head), '启动热键', heading, 14)
    per_column = (height - head) // row_height
    for index, (brand, key) in enumerate(rows):
        k, r = divmod(index, per_column)
        x, y = k * column_width, head + r * row_height
        if r % 2:
            c.rect((x, y, x + column_width, y + row_height), fill=(250, 250, 250))
        c.text((x + 10, y, x + column_width * 0.6, y + row_height), brand, INK, 13, align='left')
        c.text((x + column_width * 0.6, y, x + column_width - 10, y + row_height), key, RED, 13)
    for k in range(1, columns):
        c.rect((k * column_width, 0, k * column_width + 1, height), fill=LINE)
    return c.result()


def spinner_frames(size, colour, caption=None, frames=12):
    """A ring of dots with a bright head that walks round: the frames of an animation."""
    pictures = []
    for frame in range(frames):
        c = Canvas(size, size, WHITE + (255,))
        centre = size / 2
        ring = size * (0.36 if caption is None else 0.3)
        dot = size * 0.06
        cy = centre if caption is None else size * 0.4
        for k in range(frames):
            angle = 2 * math.pi * k / frames - math.pi / 2
            age = (frame - k) % frames
            fade = max(0.0, 1 - age / (frames * 0.75))
            col = tuple(round(255 - (255 - v) * (0.2 + 0.8 * fade)) for v in colour)
            r = dot * (0.7 + 0.5 * fade)
            x, y = centre + ring * math.cos(angle), cy + ring * math.sin(angle)
            c.ellipse((x - r, y - r, x + r, y + r), fill=col)
        if caption:
            c.text((0, size * 0.78, size, size * 0.95), caption, GREY_TEXT, size * 0.1)
        pictures.append(c.result().convert('RGB'))
    return pictures


# ---------------------------------------------------------------------------------------------
# The catalogue: every name the program loads, with what draws it

def states(prefix, digits, suffix, draw):
    return [(f'{prefix}{d}{suffix}', (lambda d=d: draw(d))) for d in digits]


def catalogue():
    items = []
    add = items.extend

    # main window caption bar and mode buttons
    add(states('Close_', (1, 2, 3), '.png', lambda s: window_button(30, 26, 'close', s)))
    add(states('Min_', (1, 2, 3), '.png', lambda s: window_button(30, 26, 'min', s)))
    add(states('help', (1, 2, 3), '.png', lambda s: window_button(78, 26, 'help', s)))
    for number, caption, icon in [(1, '一键装机', glyph_monitor), (2, 'U盘启动', glyph_usb),
                                  (3, '备份还原', glyph_cycle), (4, '使用教程', glyph_book)]:
        add(states(f'1_Mode{number}_', (1, 2, 3), '.png', lambda s, c=caption, i=icon: mode_tab(126, 76, c, s, i)))
    add(states('home', (1, 2), '.png', lambda s: mode_tab(126, 76, '官方网站', 3 if s == 2 else 1, glyph_home)))
    items.append(('header.png', header_picture))
    items.append(('manual.png', manual_picture))

    # wizard buttons
    add(states('next', (1, 2, 3, 4), '.png', lambda s: push_button(120, 40, '下一步', s)))
    add(states('install', (1, 2, 3, 4), '.png', lambda s: push_button(120, 40, '立即安装', s)))
    add(states('back', (1, 2, 3), '.png', lambda s: push_button(120, 40, '上一步', s, primary=False)))
    add(states('checkbtn', (1, 2), '.png', lambda s: push_button(80, 26, '重新检测', s, primary=False)))
    add(states('btnReSelect', (1, 2, 3), '.png', lambda s: push_button(80, 26, '重新选择', s, primary=False)))
    add(states('btnPause', (1, 2, 3), '.png', lambda s: small_square_button(23, pause_glyph, s)))
    add(states('btnDown', (1, 2, 3), '.png', lambda s: small_square_button(23, play_glyph, s)))
    add(states('autoreboot', (1, 2), '.png', lambda s: check_box(160, 30, '下载完成后自动重启', s)))
    items.append(('ghosttips.png', tips_picture))

    # step bar
    for number in range(1, 6):
        add([(f'sub{number}_{d}.png', (lambda n=number, d=d: step_label(n, d == 2))) for d in (1, 2)])
    items += [('Point-green.png', lambda: step_point(True)), ('Point-gray.png', lambda: step_point(False)),
              ('Pointm-green.png', lambda: step_connector(True)), ('Pointm-gray.png', lambda: step_connector(False))]

    # user folders and OS choice
    add(states('selectall', (1, 2), '.png', lambda s: check_box(50, 30, '全选', s)))
    for number, caption, icon in [(1, '桌面', glyph_desktop), (2, '我的文档', glyph_document), (3, '收藏夹', glyph_star)]:
        add(states(f'p{number}_', (1, 2), '.png', lambda s, c=caption, i=icon: folder_box(100, 80, c, s, i)))
    add(states('msdnos_', (1, 2, 3), '.png', lambda s: page_tab(160, 25, 'MSDN原版系统', s)))
    add(states('diyos_', (1, 2, 3), '.png', lambda s: page_tab(160, 25, '优化封装版', s)))
    items += [('mswin10.png', lambda: windows_logo(45, 'win10')), ('mswin8.png', lambda: windows_logo(45, 'win8')),
              ('mswin7.png', lambda: windows_logo(45, 'win7')), ('msxp.png', lambda: windows_logo(45, 'xp')),
              ('suggest.png', suggest_badge), ('baned.png', lambda: banned(20)),
              ('downmenu.png', lambda: chevron(20, False)), ('upmenu.png', lambda: chevron(20, True)),
              ('choosing.png', lambda: os_choice_button(False)), ('choosed.png', lambda: os_choice_button(True)),
              ('pselected.png', lambda: round_mark(13, True, 'radio')),
              ('pUnselected.png', lambda: round_mark(13, False, 'radio')),
              ('usbos_selected.png', lambda: round_mark(18, True, 'check')),
              ('usbos_unselected.png', lambda: round_mark(18, False, 'check'))]

    # message box icons
    items += [(f'{kind}.png', (lambda k=kind: message_icon(k)))
              for kind in ('error', 'question', 'exclamation', 'information')]

    # backup and restore page
    items.append(('footer.png', backup_picture))
    add(states('2_View1_', (1, 2, 3), '.png', lambda s: browse_button(25, 21, s)))
    add(states('2_View2_', (1, 2, 3), '.png', lambda s: browse_button(25, 21, s)))
    add(states('2_backup_', (1, 2, 3), '.png', lambda s: push_button(150, 40, '备份系统', s, icon=glyph_disk)))
    add(states('2_restore_', (1, 2, 3), '.png', lambda s: push_button(150, 40, '还原系统', s, icon=glyph_cycle)))

    # USB maker page
    items += [('NoneUsb-bg.png', no_usb_picture), ('usbPrompt.png', usb_prompt_picture)]
    add(states('showusbhdd', (1, 2), '.png', lambda s: check_box(90, 20, '支持移动硬盘', s, caption_size=12)))
    add(states('btnInit', (1, 2), '.png', lambda s: tile_button(90, 80, '初始化U盘', s, glyph_broom)))
    add(states('btnupdate', (1, 2), '.png', lambda s: tile_button(90, 80, '无损升级', s, glyph_upgrade)))
    add(states('btnFormat', (1, 2), '.png', lambda s: tile_button(90, 80, '格式转换', s, glyph_convert)))
    add(states('btnSearch', (1, 2), '.png', lambda s: tile_button(90, 80, '热键查询', s, glyph_magnifier)))
    for name, caption in [('usb_auto_', '智能模式'), ('usb_3p_', '兼容模式'), ('usb_2p_', '极速模式'), ('usb_iso_', 'ISO模式')]:
        add(states(name, (1, 2, 3), '.png', lambda s, c=caption: check_box(85, 27, c, s, kind='radio', caption_size=14)))
    add(states('usbbtnMake', (1, 2, 3, 4), '.png', lambda s: push_button(180, 50, '制作启动U盘', s, icon=glyph_usb)))
    add(states('usbonly_', (1, 2, 3), '.png', lambda s: push_button(180, 50, '仅制作U盘', s, primary=False)))
    add(states('usbwithos_', (1, 2, 3), '.png', lambda s: push_button(180, 50, '制作U盘带系统', s)))
    add(states('localpe_I_', (1, 2, 3), '.png', lambda s: push_button(140, 34, '安装本地PE', s, primary=False)))
    add(states('localpe_R_', (1, 2, 3), '.png', lambda s: push_button(140, 34, '卸载本地PE', s, primary=False)))
    add(states('virtualtest', (1, 2, 3, 4), '.png', lambda s: push_button(110, 34, '模拟启动', s, primary=False)))

    # boot-hotkey help dialog
    items.append(('3_bg.png', hotkey_background))
    add(states('4_Close_', (1, 2, 3), '.png', lambda s: window_button(33, 30, 'close', s, HEADER)))
    for number, caption in [(1, '组装机'), (2, '笔记本'), (3, '品牌电脑')]:
        add(states(f'3_btn{number}_', (1, 2, 3), '.png', lambda s, c=caption: page_tab(134, 40, c, s)))
        items.append((f'3_list{number}.png', (lambda n=number: hotkey_table(n))))

    # animations
    items += [('Checking.gif', lambda: spinner_frames(60, BLUE)),
              ('Loading.gif', lambda: spinner_frames(146, BLUE, '正在制作')),
              ('rebootloading.gif', lambda: spinner_frames(80, GREEN))]
    return items


def save(picture, path):
    if isinstance(picture, list):
        picture[0].save(path, save_all=True, append_images=picture[1:], duration=80, loop=0, optimize=True)
    else:
        picture.save(path, optimize=True)


def first_frame(picture):
    return picture[0] if isinstance(picture, list) else picture


def contact_sheet(items, path):
    cell_width, cell_height, label = 240, 150, 18
    columns = 6
    rows = (len(items) + columns - 1) // columns
    sheet = Image.new('RGB', (columns * cell_width, rows * (cell_height + label)), (200, 200, 200))
    draw = ImageDraw.Draw(sheet)
    for index, (name, make) in enumerate(items):
        picture = first_frame(make()).convert('RGBA')
        scale = min(1.0, (cell_width - 10) / picture.width, (cell_height - 10) / picture.height)
        if scale < 1:
            picture = picture.resize((max(1, round(picture.width * scale)), max(1, round(picture.height * scale))),
                                     Image.LANCZOS)
        x = (index % columns) * cell_width
        y = (index // columns) * (cell_height + label)
        draw.rectangle((x + 2, y + 2, x + cell_width - 3, y + cell_height - 3), fill=(255, 255, 255))
        sheet.paste(picture, (x + (cell_width - picture.width) // 2, y + (cell_height - picture.height) // 2), picture)
        draw.text((x + 4, y + cell_height), name, fill=(0, 0, 0), font=font(12))
    sheet.save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--out')
    parser.add_argument('--list-cpp')
    parser.add_argument('--contact-sheet')
    args = parser.parse_args()
    items = catalogue()
    names = [name for name, _ in items]
    duplicates = {name for name in names if names.count(name) > 1}
    if duplicates:
        sys.exit('skins listed twice: ' + ', '.join(sorted(duplicates)))

    if args.out:
        os.makedirs(args.out, exist_ok=True)
        for name, make in items:
            save(make(), os.path.join(args.out, name))
        with open(os.path.join(args.out, 'skins.txt'), 'w', encoding='utf-8', newline='\n') as manifest:
            manifest.write('\n'.join(names) + '\n')
    if args.list_cpp:
        with open(args.list_cpp + '.tmp', 'w', encoding='ascii', newline='\n') as listing:
            listing.write('// Generated by resources/pack/skins.py: every skin entry the program loads.\n')
            listing.writelines('L"res/%s",\n' % name for name in names)
        os.replace(args.list_cpp + '.tmp', args.list_cpp)
    if args.contact_sheet:
        contact_sheet(items, args.contact_sheet)
    return 0


if __name__ == '__main__':
    sys.exit(main())
