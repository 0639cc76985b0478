#!/usr/bin/env python3
"""Draws the 256x256 image of the program icon into res/kvupdate.ico.txt.

    python3 tools/icon256.py res/kvupdate.ico.txt

The 16, 32 and 48 pixel images in that file are drawn by hand. The 256 pixel one is the same
drawing, made here from shapes rather than by enlarging the 48 pixel one, so that its edges are
smooth:

  - The ball is a disc with a dark rim. Inside, every point is taken as a point on a sphere and
    coloured by the face of a truncated icosahedron (the classic football: 12 dark pentagons, 20
    white hexagons, grey seams between the hexagons) it lies on, found by projecting from the
    centre onto the solid's faces. The solid is turned so that, as in the small images, one
    pentagon sits a little left of and below the middle and another near the top. The shading
    is light from the upper left: white over most of the ball, falling to the light and mid
    greys of the small images at the lower right.
  - The arrow is a polygon with the proportions of the 48 pixel arrow: a dark green outline, a
    light green highlight along the edges that face up and left, green inside. It lies over the
    ball.

Each pixel is the average of 4x4 samples (alpha-weighted), so edges get partial alpha. The
picture format holds one palette of single characters for all the images, so the colours are
then fitted to a palette made for this drawing: the existing colours of the small images, a
ramp of greys for the shading, and the few blends that only occur along edges (the rim and the
arrow's outline against the transparent background and against the ball, the greens against
each other). Every pixel takes the nearest palette colour.

The script rewrites the palette entries between the "256-pixel" comment lines and the 256
pixel image at the end of the file; everything else is kept as it is. It uses only the Python
standard library and gives the same output on every run.
"""

import math
import sys

SIZE = 256
SUB = 4  # samples per pixel along each axis

# The colours of the hand-drawn images this drawing uses, by their palette characters in the
# picture file; make() reads them from there into COLOUR (red, green, blue, alpha).
HAND = {"clear": ".", "rim": "o", "white": "W", "seam": "s", "patch_dark": "p", "patch_lit": "P",
        "green": "G", "green_light": "H", "green_dark": "d"}
COLOUR = {}

# The ball: its disc and dark rim, in pixels.
BALL_X, BALL_Y, BALL_R = 107.0, 109.0, 105.0
RIM = 4.0
SEAM_HALF = 1.1  # half the width of a seam on the sphere, in pixels at the front

# The arrow, drawn clockwise (y down): shaft, then the head's right wing, tip and left wing.
ARROW = [(165.0, 95.0), (224.0, 95.0), (224.0, 167.0), (251.0, 167.0), (195.0, 252.0),
         (139.0, 167.0), (165.0, 167.0)]
ARROW_OUTLINE = 5.0
ARROW_HIGHLIGHT = 5.0

MARK_PALETTE = "# 256-pixel image: shades made by tools/icon256.py (run it again rather than edit them)"
MARK_PALETTE_END = "# (end of the 256-pixel shades)"
MARK_IMAGE = "# 256-pixel image: made by tools/icon256.py (run it again rather than edit it)"


# ---- Vectors ---------------------------------------------------------------------------------

def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, k):
    return (a[0] * k, a[1] * k, a[2] * k)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    return scale(a, 1.0 / math.sqrt(dot(a, a)))


# ---- The football ----------------------------------------------------------------------------

def football_faces():
    """The faces of a truncated icosahedron of edge 1: (outward unit normal, distance from the
    centre, is a pentagon). Pentagons face the icosahedron's vertices, hexagons its faces
    (the dodecahedron's vertices)."""
    phi = (1 + math.sqrt(5)) / 2
    radius = math.sqrt(58 + 18 * math.sqrt(5)) / 4  # through the vertices
    pent = math.sqrt(radius ** 2 - (1 / (2 * math.sin(math.pi / 5))) ** 2)
    hexa = math.sqrt(radius ** 2 - 1)
    faces = []
    for s1 in (1, -1):
        for s2 in (1, -1):
            for v in ((0, s1, s2 * phi), (s1, s2 * phi, 0), (s2 * phi, 0, s1)):
                faces.append((unit(v), pent, True))
    for sx in (1, -1):
        for sy in (1, -1):
            for sz in (1, -1):
                faces.append((unit((sx, sy, sz)), hexa, False))
    for s1 in (1, -1):
        for s2 in (1, -1):
            for v in ((s1 / phi, 0, s2 * phi), (0, s2 * phi, s1 / phi), (s2 * phi, s1 / phi, 0)):
                faces.append((unit(v), hexa, False))
    return faces


def turned_faces():
    """The faces turned so that one pentagon faces slightly left and down and a neighbouring
    one sits near the top of the ball, as in the hand-drawn images (view space: x right, y
    down, z towards the viewer)."""
    faces = football_faces()
    pentagons = [f[0] for f in faces if f[2]]
    a = pentagons[0]
    b = max((p for p in pentagons if p != a), key=lambda p: dot(p, a))  # a neighbour
    e1 = a
    e2 = unit(sub(b, scale(a, dot(a, b))))
    e3 = cross(e1, e2)
    t1 = unit((-0.22, 0.14, 0.96))
    want = unit((-0.12, -0.80, 0.58))
    t2 = unit(sub(want, scale(t1, dot(t1, want))))
    t3 = cross(t1, t2)
    turned = []
    for n, dist, pentagon in faces:
        c = (dot(n, e1), dot(n, e2), dot(n, e3))
        v = (c[0] * t1[0] + c[1] * t2[0] + c[2] * t3[0],
             c[0] * t1[1] + c[1] * t2[1] + c[2] * t3[1],
             c[0] * t1[2] + c[1] * t2[2] + c[2] * t3[2])
        turned.append((scale(v, 1.0 / dist), pentagon))
    return turned


FACES = turned_faces()
LIGHT = unit((-0.45, -0.55, 0.70))


def ball_sample(x, y):
    """RGBA of the ball at (x, y), or None outside it."""
    dx, dy = x - BALL_X, y - BALL_Y
    r = math.hypot(dx, dy)
    if r > BALL_R:
        return None
    if r > BALL_R - RIM:
        return COLOUR["rim"]
    nx, ny = dx / BALL_R, dy / BALL_R
    p = (nx, ny, math.sqrt(max(0.0, 1 - nx * nx - ny * ny)))
    # The face a ray from the centre through p meets first is the one with the largest
    # n.p / distance; a seam lies where the best two are (nearly) level.
    best = second = -1e9
    best_face = second_face = None
    for k, (n, pentagon) in enumerate(FACES):
        v = dot(n, p)
        if v > best:
            second, second_face = best, best_face
            best, best_face = v, k
        elif v > second:
            second, second_face = v, k
    n1, pent1 = FACES[best_face]
    n2, pent2 = FACES[second_face]
    g = sub(n1, n2)
    along = sub(g, scale(p, dot(g, p)))  # the gradient on the sphere
    gap = (best - second) / max(1e-9, math.sqrt(dot(along, along))) * BALL_R
    shade = min(1.0, max(0.62, 0.86 + 0.36 * dot(p, LIGHT)))
    if pent1:
        # Lit patches are the lighter dark grey, shaded ones the darker.
        return mix(COLOUR["patch_dark"], COLOUR["patch_lit"], (shade - 0.62) / 0.38)
    if not pent2 and gap < SEAM_HALF:
        return mix(COLOUR["seam"], COLOUR["white"], (1 - shade) * 0.25)
    return mix((0, 0, 0, 255), COLOUR["white"], shade)


# ---- The arrow -------------------------------------------------------------------------------

def segment_distance(px, py, ax, ay, bx, by):
    ex, ey = bx - ax, by - ay
    t = ((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey)
    t = min(1.0, max(0.0, t))
    return math.hypot(px - ax - t * ex, py - ay - t * ey)


def band_distance(px, py, ax, ay, bx, by, extra):
    """The distance from the line through a and b, for points beside the segment lengthened
    by extra at both ends; None for the others. The highlight is such a band: square at its
    ends, so that it meets the outline at the head's inner corners as in the small images."""
    ex, ey = bx - ax, by - ay
    length = math.hypot(ex, ey)
    t = ((px - ax) * ex + (py - ay) * ey) / length
    if t < -extra or t > length + extra:
        return None
    return abs((px - ax) * ey - (py - ay) * ex) / length


def inside(px, py, poly):
    result = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


EDGES = []
for i, (ax, ay) in enumerate(ARROW):
    bx, by = ARROW[(i + 1) % len(ARROW)]
    # Clockwise with y down: the outward normal of a->b is (ey, -ex).
    ex, ey = bx - ax, by - ay
    facing_light = (ey * -1 + -ex * -1) > 0  # outward normal towards the upper left
    EDGES.append((ax, ay, bx, by, facing_light))


def arrow_sample(x, y):
    if not inside(x, y, ARROW):
        return None
    nearest = min(segment_distance(x, y, e[0], e[1], e[2], e[3]) for e in EDGES)
    if nearest < ARROW_OUTLINE:
        return COLOUR["green_dark"]
    for e in EDGES:
        if e[4]:
            d = band_distance(x, y, e[0], e[1], e[2], e[3], ARROW_OUTLINE)
            if d is not None and d < ARROW_OUTLINE + ARROW_HIGHLIGHT:
                return COLOUR["green_light"]
    return COLOUR["green"]


# ---- The picture -----------------------------------------------------------------------------

def render():
    """SIZE x SIZE pixels of (r, g, b, a), each 0..255 as floats."""
    pixels = []
    step = 1.0 / SUB
    for py in range(SIZE):
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) * step
                    y = py + (sy + 0.5) * step
                    c = arrow_sample(x, y) or ball_sample(x, y)
                    if c is None:
                        continue
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
                    acc[3] += 1  # every shape is opaque
            n = acc[3]
            if n == 0:
                pixels.append((0.0, 0.0, 0.0, 0.0))
            else:
                pixels.append((acc[0] / n, acc[1] / n, acc[2] / n, 255.0 * n / (SUB * SUB)))
    return pixels


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def palette_colours(hand):
    """The colours the 256 pixel image may use besides those of the hand-drawn images."""
    dark, green, light = COLOUR["green_dark"], COLOUR["green"], COLOUR["green_light"]
    colours = []
    # Greys for the shading of the ball, its patches and seams.
    for v in range(0x20, 0xFC, 5):
        colours.append((v, v, v, 255))
    # The rim and the arrow's outline fading out at their outer edges.
    for k in range(1, 8):
        a = round(255 * k / 8)
        colours.append(COLOUR["rim"][:3] + (a,))
        colours.append(dark[:3] + (a,))
    # The greens into each other.
    for a, b in ((dark, green), (green, light), (dark, light)):
        for t in (0.25, 0.5, 0.75):
            colours.append(tuple(round(c) for c in mix(a, b, t)))
    # The arrow's outline against the ball's greys.
    for v in (0xF0, 0xC8, 0xA0):
        for t in (0.25, 0.5, 0.75):
            colours.append(tuple(round(c) for c in mix(dark, (v, v, v, 255), t)))
    # Drop any that repeat a colour of the hand-drawn images.
    unique = []
    for c in colours:
        if c not in hand.values() and c not in unique:
            unique.append(c)
    return unique


def free_characters(hand):
    """The palette characters the hand-drawn images leave free, digits and letters first."""
    chars = sorted((chr(c) for c in range(0x21, 0x7F)), key=lambda c: (not c.isdigit(), not c.isupper(),
                                                                       not c.islower(), c))
    return [c for c in chars if c not in hand and c != "#"]


def colour_value(text):
    """A palette entry's colour: none, #RRGGBB or #RRGGBBAA."""
    if text == "none":
        return (0, 0, 0, 0)
    digits = text[1:] + ("FF" if len(text) == 7 else "")
    return tuple(int(digits[i:i + 2], 16) for i in range(0, 8, 2))


def hand_palette(lines):
    """The palette of the hand-drawn images: the entries before the first image."""
    palette = {}
    for line in lines:
        if line.startswith("image "):
            break
        words = line.split()
        if len(words) == 3 and len(words[0]) == 1 and words[1] == "=" and not line.startswith("#"):
            palette[words[0]] = colour_value(words[2])
    return palette


def premultiplied(c):
    a = c[3] / 255.0
    return (c[0] * a, c[1] * a, c[2] * a, c[3])


def nearest(c, entries):
    pc = premultiplied(c)
    best, best_d = None, 1e18
    for ch, pe in entries:
        d = ((pc[0] - pe[0]) ** 2 + (pc[1] - pe[1]) ** 2 + (pc[2] - pe[2]) ** 2 +
             2 * (pc[3] - pe[3]) ** 2)
        if d < best_d:
            best, best_d = ch, d
    return best


def make(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    while lines and lines[-1] == "":
        lines.pop()
    # Drop what an earlier run wrote.
    if MARK_IMAGE in lines:
        lines = lines[:lines.index(MARK_IMAGE)]
        while lines and lines[-1] == "":
            lines.pop()
    if MARK_PALETTE in lines:
        start = lines.index(MARK_PALETTE)
        end = lines.index(MARK_PALETTE_END)
        if start > 0 and lines[start - 1] == "":
            start -= 1
        del lines[start:end + 1]

    hand = hand_palette(lines)
    for name, ch in HAND.items():
        if ch not in hand:
            sys.exit("icon256: the picture's palette has no '%s' (the %s colour)" % (ch, name))
        COLOUR[name] = hand[ch]
    new = palette_colours(hand)
    chars = free_characters(hand)
    if len(new) > len(chars):
        sys.exit("icon256: %d colours but only %d free palette characters" % (len(new), len(chars)))
    palette = list(hand.items()) + list(zip(chars, new))
    entries = [(ch, premultiplied(c)) for ch, c in palette]

    pixels = render()
    cache = {}
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            c = tuple(round(v) for v in pixels[y * SIZE + x])
            if c[3] == 0:
                row.append(HAND["clear"])
                continue
            if c not in cache:
                cache[c] = nearest(c, entries)
            row.append(cache[c])
        rows.append("".join(row))
    used = set("".join(rows))

    block = [MARK_PALETTE]
    for ch, c in zip(chars, new):
        if ch not in used:
            continue
        if c[3] == 255:
            block.append("%s = #%02X%02X%02X" % (ch, c[0], c[1], c[2]))
        else:
            block.append("%s = #%02X%02X%02X%02X" % (ch, c[0], c[1], c[2], c[3]))
    block.append(MARK_PALETTE_END)
    first_image = next(i for i, line in enumerate(lines) if line.startswith("image "))
    while first_image > 0 and lines[first_image - 1] == "":
        first_image -= 1
    lines[first_image:first_image] = [""] + block
    lines += ["", MARK_IMAGE, "image 256x256"] + rows
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: icon256.py <kvupdate.ico.txt>")
    make(sys.argv[1])
