#!/usr/bin/env python3
"""Draws the three large pictures: background.svg (main window, 640 x 456), welcome.svg (640 x 480)
and credits.svg (640 x 456). The small pictures are drawn by hand.

The swirl, the digit rows and the QOB lettering are many small shapes, so they are computed here rather
than drawn by hand; the background's regions are drawn at the exact pixel ranges the window's layout
uses (they must agree with BackgroundRegions() in art.cpp). Run it from this folder after changing the art:
    python3 draw_art.py
Qt SVG reads SVG Tiny 1.2 only, so this uses nothing but paths (no arcs), gradients, opacity and plain
solid-coloured text; lettering that needs a gradient or an outline is drawn as paths.
"""
import math
import random

FONT = 'font-family="DejaVu Sans" font-weight="bold"'
LEAN = 12  # degrees: captions lean like italics without needing an oblique face the machine may lack
ITALIC = math.tan(math.radians(LEAN))


def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


class Doc:
    def __init__(self, width, height):
        self.out = [
            '<?xml version="1.0" encoding="UTF-8"?>',
            '<!-- Drawn by draw_art.py; edit that and run it again. -->',
            f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">',
        ]

    def __call__(self, s):
        self.out.append(s)

    def save(self, name):
        self.out.append('</svg>')
        with open(name, "w", encoding="utf-8") as file:
            file.write("\n".join(self.out) + "\n")


# --- shapes ---------------------------------------------------------------------------------------------
def ribbon(points, widths):
    """A filled brush stroke along points, widths[i] thick at points[i]."""
    left, right = [], []
    for i, (x, y) in enumerate(points):
        x0, y0 = points[max(i - 1, 0)]
        x1, y1 = points[min(i + 1, len(points) - 1)]
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / n, dx / n
        h = widths[i] / 2
        left.append((x + nx * h, y + ny * h))
        right.append((x - nx * h, y - ny * h))
    pts = left + right[::-1]
    return "M" + " L".join(f(x) + " " + f(y) for x, y in pts) + " Z"


def rounded(vertices):
    """Closed outline through (x, y, radius) vertices, corners rounded with quadratic curves."""
    n = len(vertices)
    d = []
    for i, (x, y, r) in enumerate(vertices):
        px, py, _ = vertices[i - 1]
        nx, ny, _ = vertices[(i + 1) % n]
        if r == 0:
            d.append(f"{'M' if i == 0 else 'L'}{f(x)} {f(y)}")
            continue
        li = math.hypot(px - x, py - y)
        lo = math.hypot(nx - x, ny - y)
        ax, ay = x + (px - x) / li * r, y + (py - y) / li * r
        bx, by = x + (nx - x) / lo * r, y + (ny - y) / lo * r
        d.append(f"{'M' if i == 0 else 'L'}{f(ax)} {f(ay)} Q{f(x)} {f(y)} {f(bx)} {f(by)}")
    return " ".join(d) + " Z"


def box(x0, y0, x1, y1, r):
    return rounded([(x0, y0, r), (x1, y0, r), (x1, y1, r), (x0, y1, r)])


# The menu's own lettering: chunky capitals Q, O, B on a 44-unit cap height, drawn as outlines.
LETTERS = [
    # Q: a ring and a tail that cuts through its lower right
    [box(0, 0, 40, 44, 18) + " " + box(11, 10, 29, 34, 7),
     rounded([(21, 29, 0), (32, 29, 0), (47, 48, 2), (35, 48, 2)])],
    # O
    [box(44, 0, 84, 44, 18) + " " + box(55, 10, 73, 34, 7)],
    # B: stem and two bowls, the lower one fuller
    [rounded([(88, 0, 0), (119, 0, 12), (122, 18, 6), (117, 22, 0), (126, 26, 6), (124, 44, 12), (88, 44, 0)])
     + " " + box(99, 9, 109, 17, 3) + " " + box(99, 27, 112, 35, 3)],
]
LOGO_WIDTH, LOGO_HEIGHT = 126, 48


def logo(doc, x, y, scale, ident, depth=5):
    """QOB with a block extrusion down and right, a gold-to-red face and a dark outline; (x, y) is the
    top-left of the upright letters before they lean."""
    doc(f'<linearGradient id="{ident}" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="44">'
        '<stop offset="0" stop-color="#fff7b0"/><stop offset="0.4" stop-color="#ffd21a"/>'
        '<stop offset="0.52" stop-color="#f07000"/><stop offset="0.64" stop-color="#ffb000"/>'
        '<stop offset="1" stop-color="#d02000"/></linearGradient>')
    doc(f'<g transform="translate({f(x + ITALIC * 44 * scale)} {f(y)}) skewX(-{LEAN}) scale({f(scale)})">')
    shapes = [d for letter in LETTERS for d in letter]
    for step in range(depth, 0, -1):
        shade = "#300000" if step > 1 else "#7a1000"
        for d in shapes:
            doc(f'<path transform="translate({f(step * 0.8)} {f(step * 0.8)})" d="{d}" fill="{shade}" '
                'fill-rule="evenodd"/>')
    for d in shapes:
        doc(f'<path d="{d}" fill="none" stroke="#3a0000" stroke-width="{f(3.2)}" stroke-linejoin="round"/>')
    for d in shapes:
        doc(f'<path d="{d}" fill="url(#{ident})" fill-rule="evenodd"/>')
    for d in shapes:
        doc(f'<path d="{d}" fill="none" stroke="#fff8d0" stroke-width="0.6" stroke-opacity="0.7"/>')
    doc('</g>')


def disc(doc, cx, cy, r, ident):
    """A compact disc seen from above, with the rainbow sheen of its data side."""
    doc(f'<linearGradient id="{ident}" gradientUnits="userSpaceOnUse" x1="{f(cx - r)}" y1="{f(cy - r)}" '
        f'x2="{f(cx + r)}" y2="{f(cy + r)}">'
        '<stop offset="0" stop-color="#e8f0ff"/><stop offset="0.25" stop-color="#9fb4d8"/>'
        '<stop offset="0.5" stop-color="#f2f6ff"/><stop offset="0.75" stop-color="#8096c0"/>'
        '<stop offset="1" stop-color="#d8e2f8"/></linearGradient>')
    doc(f'<circle cx="{f(cx + r * 0.06)}" cy="{f(cy + r * 0.06)}" r="{f(r * 1.02)}" fill="#000000" '
        'fill-opacity="0.5"/>')
    doc(f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}" fill="url(#{ident})" stroke="#5a6a90" stroke-width="1"/>')
    for k, col in enumerate(["#ff4060", "#ffd040", "#40ff90", "#40a0ff", "#c060ff"]):
        for base, alpha in ((200, 0.3), (20, 0.22)):
            a0 = math.radians(base + k * 14)
            a1 = a0 + math.radians(12)
            doc(f'<path d="M{f(cx)} {f(cy)} L{f(cx + r * math.cos(a0))} {f(cy + r * math.sin(a0))} '
                f'L{f(cx + r * math.cos(a1))} {f(cy + r * math.sin(a1))} Z" fill="{col}" fill-opacity="{alpha}"/>')
    doc(f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r * 0.32)}" fill="#c8d2e8" stroke="#8090b0" stroke-width="1"/>')
    doc(f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r * 0.13)}" fill="#000000" stroke="#506080" stroke-width="1"/>')


PALETTE = [  # (body, core) of the red, yellow, blue and green streaks
    ("#ff1e1e", "#ff8a6a"),
    ("#ffd400", "#fff48a"),
    ("#1e50ff", "#7aa8ff"),
    ("#18c83c", "#8af59a"),
]


def swirl(doc, cx, cy, arms, seed, reach=(40, 160), width=(5, 17), squash=(0.62, 0.82), opacity=(0.72, 0.95)):
    """Spiral brush strokes in the four colours, with a paler core that makes each look glossy."""
    rng = random.Random(seed)
    doc('<g>')
    for arm in range(arms):
        body, core = PALETTE[arm % 4]
        theta0 = rng.uniform(0, 2 * math.pi)
        span = rng.uniform(1.6, 3.4)
        r0 = rng.uniform(*reach)
        growth = rng.uniform(0.18, 0.34)
        sq = rng.uniform(*squash)
        wmax = rng.uniform(*width)
        steps = 70
        pts, widths = [], []
        for i in range(steps + 1):
            t = i / steps
            th = theta0 + span * t
            r = r0 * math.exp(growth * span * t * 1.9)
            pts.append((cx + r * math.cos(th), cy + r * math.sin(th) * sq))
            widths.append(0.6 + wmax * math.sin(math.pi * t) ** 0.75)
        doc(f'<path d="{ribbon(pts, widths)}" fill="{body}" fill-opacity="{f(rng.uniform(*opacity))}"/>')
        doc(f'<path d="{ribbon(pts, [w * 0.3 for w in widths])}" fill="{core}" fill-opacity="0.7"/>')
    doc('</g>')


def shade(doc, left, top, right, bottom, opacity=0.78, soft=4):
    """A dark pad with soft edges that keeps lettering legible over the swirl."""
    for i in range(soft, 0, -1):
        a = opacity * (1 - i / (soft + 1))
        doc(f'<rect x="{left - i}" y="{top - i}" width="{right - left + 1 + 2 * i}" '
            f'height="{bottom - top + 1 + 2 * i}" rx="{3 + i}" fill="#000000" fill-opacity="{f(a / soft * 2.2)}"/>')
    doc(f'<rect x="{left}" y="{top}" width="{right - left + 1}" height="{bottom - top + 1}" rx="3" '
        f'fill="#000000" fill-opacity="{f(opacity)}"/>')


def letter(doc, text, left, right, baseline, size, colour, advance, lean=True, shadow=True):
    """Text whose advance at `size` px is `advance` (measured with Qt), stretched to span left..right."""
    slant = ITALIC * size * 0.76 if lean else 0
    sx = (right - left + 1 - slant) / advance
    skew = f' skewX(-{LEAN})' if lean else ''
    t = f'<text x="0" y="0" {FONT} font-size="{f(size)}">{text}</text>'
    doc(f'<g transform="translate({left} {baseline}){skew} scale({f(sx)} 1)">')
    if shadow:
        doc(f'<g transform="translate(1 1)" fill="#000000">{t}</g>')
    doc(f'<g fill="{colour}">{t}</g>')
    doc('</g>')


def centred(doc, text, y, size, colour, shadow=None):
    t = f'<text x="320" y="{y}" text-anchor="middle" {FONT} font-size="{size}"'
    if shadow:
        doc(f'{t} fill="{shadow}" transform="translate(2 2)">{text}</text>')
    doc(f'{t} fill="{colour}">{text}</text>')


# --- background: the main window ------------------------------------------------------------------------
def background():
    doc = Doc(640, 456)
    doc('<defs>')
    doc('<radialGradient id="ground" gradientUnits="userSpaceOnUse" cx="330" cy="250" r="420">'
        '<stop offset="0" stop-color="#1c0f30"/><stop offset="0.55" stop-color="#0d0719"/>'
        '<stop offset="1" stop-color="#030206"/></radialGradient>')
    doc('<radialGradient id="sphere" gradientUnits="userSpaceOnUse" cx="302" cy="78" r="40" fx="300" fy="74">'
        '<stop offset="0" stop-color="#7a7f96"/><stop offset="0.35" stop-color="#2c2f44"/>'
        '<stop offset="0.8" stop-color="#0b0b14"/><stop offset="1" stop-color="#000000"/></radialGradient>')
    doc('<linearGradient id="gloss" gradientUnits="userSpaceOnUse" x1="0" y1="64" x2="0" y2="90">'
        '<stop offset="0" stop-color="#ffffff" stop-opacity="0.55"/>'
        '<stop offset="1" stop-color="#ffffff" stop-opacity="0"/></linearGradient>')
    doc('</defs>')
    doc('<rect x="0" y="0" width="640" height="456" fill="url(#ground)"/>')
    swirl(doc, 318, 262, 44, 1998)

    shade(doc, 390, 50, 557, 66)  # systems caption
    shade(doc, 364, 78, 592, 112, 0.55, 6)  # the eight system labels
    shade(doc, 9, 95, 127, 110)  # search caption
    shade(doc, 4, 404, 252, 443, 0.62)  # message line
    shade(doc, 262, 392, 446, 405, 0.7)  # counter under the description box
    shade(doc, 365, 406, 534, 423)  # destination caption
    shade(doc, 262, 425, 358, 443)  # install indicator and caption
    shade(doc, 554, 425, 622, 443)  # exit indicator and caption
    shade(doc, 1, 443, 218, 455, 0.85, 2)  # key hint

    # Digit rows: ones and zeros fading in from the left.
    doc('<g font-family="DejaVu Sans Mono" font-weight="bold" font-size="15">')
    rng = random.Random(640)
    for row, base in enumerate((15, 33, 51)):
        x = 207 + row * 3
        while x < 632:
            digit = rng.choice("01")
            colour = "#ffffff" if rng.random() < 0.45 else "#8c8ca0"
            fade = min(1.0, 0.15 + (x - 207) / 160)
            doc(f'<text x="{x}" y="{base}" fill="{colour}" fill-opacity="{f(fade)}">{digit}</text>')
            x += 10
    doc('</g>')

    # Title art: the disc, the lettering and the product line.
    disc(doc, 38, 38, 34, "disc")
    logo(doc, 86, 5, 1.2, "gold")
    sub = f'<text x="0" y="0" {FONT} font-size="15">CD Shareware</text>'
    doc(f'<g transform="translate(84 76) skewX(-{LEAN}) scale(1.16 1)">')
    doc(f'<g transform="translate(1.2 1.2)" fill="#000000">{sub}</g>')
    doc(f'<g fill="#5fe8ff">{sub}</g>')
    doc('</g>')

    # Issue badge: a dark sphere with the issue number.
    doc('<circle cx="312" cy="91" r="28.5" fill="#000000" fill-opacity="0.6"/>')
    doc('<circle cx="311" cy="89" r="28.5" fill="url(#sphere)"/>')
    doc('<circle cx="311" cy="89" r="27.8" fill="none" stroke="#5a6080" stroke-width="1" stroke-opacity="0.7"/>')
    num = f'<text x="0" y="0" {FONT} font-size="33" letter-spacing="-1" text-anchor="middle">27</text>'
    doc(f'<g transform="translate(311 102) scale(1.05 1)">')
    doc(f'<g transform="translate(1.5 1.5)" fill="#002800">{num}</g>')
    doc(f'<g fill="#00ff00">{num}</g>')
    doc('</g>')
    doc('<ellipse cx="306" cy="72" rx="17" ry="8" fill="url(#gloss)"/>')

    # Frames and fields at their exact pixel ranges; one-pixel lines sit on pixel centres.
    def frame(left, top, right, bottom, opacity):
        doc(f'<rect x="{left}" y="{top}" width="{right - left + 1}" height="{bottom - top + 1}" '
            f'fill="#000000" fill-opacity="{opacity}"/>')
        doc(f'<rect x="{left + 0.5}" y="{top + 0.5}" width="{right - left}" height="{bottom - top}" '
            'fill="none" stroke="#ff0000" stroke-width="1"/>')

    frame(14, 143, 250, 402, "0.86")  # title list
    frame(260, 124, 622, 391, "1")  # description box

    def field(left, top, right, bottom):
        h = bottom - top + 1
        doc(f'<rect x="{left + 1}" y="{top + 2}" width="{right - left + 1}" height="{h}" rx="{f(h / 2)}" '
            'fill="#000000" fill-opacity="0.6"/>')
        doc(f'<rect x="{left}" y="{top}" width="{right - left + 1}" height="{h}" rx="{f(h / 2)}" fill="#ffffff"/>')

    field(12, 113, 208, 132)  # search
    field(367, 424, 536, 443)  # destination

    # Captions; advances measured with Qt for DejaVu Sans Bold at 13 px (13.7 px capitals, 9 px key hint).
    letter(doc, "Sistemas seleccionados", 394, 553, 63, 13, "#ffffff", 173.7)
    letter(doc, "Cadena a buscar", 13, 123, 108, 13, "#ffffff", 121.4)
    letter(doc, "Unidad y ruta de destino", 369, 530, 419, 13, "#ffffff", 181.5)
    letter(doc, "INSTALAR", 286, 354, 440, 13.7, "#ff1010", 75.2)
    letter(doc, "SALIR", 577, 616, 440, 13.7, "#ff1010", 44.8)
    letter(doc, "F1: Ayuda - F2: Palabras clave (Categorías)", 3, 215, 451, 9, "#ffff00", 218.9, lean=False,
           shadow=False)
    doc.save("background.svg")


# --- welcome: shown while the catalog loads --------------------------------------------------------------
def welcome():
    doc = Doc(640, 480)
    doc('<rect x="0" y="0" width="640" height="480" fill="#000000"/>')
    swirl(doc, 320, 130, 20, 7, reach=(150, 200), width=(2, 6), squash=(0.35, 0.45), opacity=(0.35, 0.55))
    # The streaks fade out below the logo, leaving the lines of text on plain black.
    doc('<linearGradient id="fade" gradientUnits="userSpaceOnUse" x1="0" y1="150" x2="0" y2="250">'
        '<stop offset="0" stop-color="#000000" stop-opacity="0"/>'
        '<stop offset="1" stop-color="#000000" stop-opacity="1"/></linearGradient>')
    doc('<rect x="0" y="150" width="640" height="330" fill="url(#fade)"/>')
    disc(doc, 150, 120, 62, "disc")
    logo(doc, 230, 58, 2.6, "gold", depth=7)
    centred(doc, "CD Shareware", 222, 30, "#5fe8ff", shadow="#00363c")
    centred(doc, "cargando base de datos", 330, 24, "#ffff00")
    centred(doc, "espere por favor ...", 364, 24, "#ffff00")
    doc.save("welcome.svg")


# --- credits: shown for the last six seconds ------------------------------------------------------------
def credits():
    doc = Doc(640, 456)
    doc('<rect x="0" y="0" width="640" height="456" fill="#000000"/>')
    logo(doc, 238, 30, 1.6, "gold", depth=6)
    centred(doc, "CD Shareware", 136, 20, "#5fe8ff")
    doc('<rect x="170" y="152" width="300" height="1" fill="#ff0000"/>')
    centred(doc, "Menú CD QOB Shareware - versión 1.0", 196, 17, "#ffffff")
    for i, line in enumerate(["Programación: equipo QOB", "Diseño gráfico: estudio QOB",
                              "Catálogo: redacción de la revista", "Ayuda y soporte: servicio técnico QOB"]):
        centred(doc, line, 236 + i * 28, 15, "#ffd400")
    disc(doc, 48, 408, 34, "disc_left")
    disc(doc, 592, 408, 34, "disc_right")
    logo(doc, 18, 392, 0.42, "gold_left", depth=3)
    logo(doc, 562, 392, 0.42, "gold_right", depth=3)
    doc.save("credits.svg")


background()
welcome()
credits()
