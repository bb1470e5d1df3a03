#!/usr/bin/env python3
"""Writes the stand-in file server's sample lists and template documents into data/.

Everything here is made up: a few vehicles, their template outlines (HPGL in plotter units, 1016 per inch),
previews drawn from those outlines, and two calibration patterns. Run it again after changing the tables below;
the output is committed so the tests and the demo need nothing but the files.
"""
import base64
import json
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
# The file-server accounts whose custom folders hold the custom sample: the tests' and the demo's.
USERS = ("sorban_tst", "demo")
UNITS = 1016

# ModelID, Model, Type, Make, Year_Start, Year_Stop. One row per film type the vehicle has templates for.
VEHICLES = [
    ("HC2016", "Civic 4 Door Sedan, LX", "Tint", "Honda", "2016", "2021"),
    ("HC2016", "Civic 4 Door Sedan, LX", "Shield", "Honda", "2016", "2021"),
    ("FF150", "F-150 SuperCrew", "Tint", "Ford", "2015", "2020"),
    ("FF150", "F-150 SuperCrew", "Shield", "Ford", "2015", "2020"),
    ("KS714", "Soul 5 Door", "Tint", "Kia", "2014", "2019"),
    ("TM3", "Model 3 Driver's Side", "Shield", "Tesla", "2017", ""),
    ("TV001", "Universal Windshield Banner", "Tint", "Talvery", "1990", "2030"),
    ("TV002", "Universal Door Edge Guard", "Shield", "Talvery", "1990", "2030"),
    ("TV003", "Universal Headlight Film", "Custom", "Talvery", "1990", "2030"),
]


def rect(w, h, r=0.0):
    """A rectangle of w by h inches with corners rounded by r inches, as a closed point list in inches."""
    if r <= 0:
        return [(0, 0), (w, 0), (w, h), (0, h), (0, 0)]
    pts = []
    for cx, cy, a0 in ((w - r, r, -90), (w - r, h - r, 0), (r, h - r, 90), (r, r, 180)):
        for k in range(0, 91, 15):
            a = math.radians(a0 + k)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts + [pts[0]]


def window(w, h, slope):
    """A side window: straight bottom edge, slanted front and rounded rear."""
    pts = [(0, 0), (w, 0), (w - slope, h * 0.8), (w - slope - 1.5, h), (1.0, h)]
    for k in range(0, 91, 15):
        a = math.radians(90 + k)
        pts.append((1.0 + 1.0 * math.cos(a), h - 1.0 + 1.0 * math.sin(a)))
    return pts + [(0, 0)]


def strip(w, h):
    """A banner strip with a notch for the mirror mount."""
    m = w / 2
    return [(0, 0), (w, 0), (w, h), (m + 2, h), (m + 1.5, h - 1.2), (m - 1.5, h - 1.2), (m - 2, h), (0, h), (0, 0)]


def ellipse(w, h):
    return [(w / 2 + w / 2 * math.cos(math.radians(a)), h / 2 + h / 2 * math.sin(math.radians(a)))
            for a in range(0, 361, 10)]


# Per document: (ModelID, film type folder word, [(template name, description, outline paths in inches)]).
TEMPLATES = [
    ("HC2016", "tint", [
        ("HC2016_T_FrontDoorL", "Front Door Left", [window(32.5, 17.0, 4.0)]),
        ("HC2016_T_FrontDoorR", "Front Door Right", [window(32.5, 17.0, 4.0)]),
        ("HC2016_T_RearWindow", "Rear Window", [rect(46.0, 22.5, 2.5)]),
    ]),
    ("HC2016", "shield", [
        ("HC2016_S_Hood", "Hood Partial", [rect(60.0, 24.0, 3.0)]),
        ("HC2016_S_MirrorL", "Mirror Left", [ellipse(9.0, 5.5)]),
    ]),
    ("FF150", "tint", [
        ("FF150_T_Windshield", "Windshield Strip", [strip(58.0, 6.0)]),
        ("FF150_T_RearSlider", "Rear Slider", [rect(52.0, 18.0, 1.5), rect(20.0, 12.0, 1.0)]),
    ]),
    ("TV001", "tint", [
        ("TV001_T_Banner", "Banner 6 in", [strip(60.0, 6.0)]),
    ]),
    ("TV002", "shield", [
        ("TV002_S_DoorEdge", "Door Edge 36 in", [rect(36.0, 1.0, 0.25)]),
        ("TV002_S_Cup", "Door Cup", [ellipse(4.5, 3.5)]),
    ]),
]
CUSTOM = ("TV003", [
    ("TV003_C_Headlight", "Headlight Oval", [ellipse(14.0, 7.0)]),
])


def units(v):
    return int(round(v * UNITS))


def offset(paths, dx, dy):
    return [[(x + dx, y + dy) for x, y in p] for p in paths]


def layout(paths):
    """Inner paths (after the first) are centred in the outline."""
    if len(paths) < 2:
        return paths
    ow = max(x for x, _ in paths[0])
    oh = max(y for _, y in paths[0])
    out = [paths[0]]
    for p in paths[1:]:
        w = max(x for x, _ in p)
        h = max(y for _, y in p)
        out += offset([p], (ow - w) / 2, (oh - h) / 2)
    return out


def hpgl(paths):
    text = "IN;"
    for p in paths:
        x, y = p[0]
        text += "PU%d,%d;" % (units(x), units(y))
        for x, y in p[1:]:
            text += "PD%d,%d;" % (units(x), units(y))
    return text + "PU;"


def png(paths, size=(160, 90)):
    """A greyscale PNG of the outlines, scaled to fit, facing the way the nest canvas draws them: x along the roll
    to the right, y across it downwards, so a preview and its template on the nest look alike."""
    w, h = size
    pix = bytearray([255] * (w * h))
    xs = [x for p in paths for x, _ in p]
    ys = [y for p in paths for _, y in p]
    span = max(max(xs) - min(xs), 1e-9), max(max(ys) - min(ys), 1e-9)
    s = min((w - 8) / span[0], (h - 8) / span[1])
    ox = (w - span[0] * s) / 2 - min(xs) * s
    oy = (h - span[1] * s) / 2 - min(ys) * s

    def plot(x, y):
        for dx in (0, 1):
            for dy in (0, 1):
                px, py = int(x) + dx, int(y) + dy
                if 0 <= px < w and 0 <= py < h:
                    pix[py * w + px] = 40

    for p in paths:
        for (x0, y0), (x1, y1) in zip(p, p[1:]):
            n = int(max(abs(x1 - x0), abs(y1 - y0)) * s) + 1
            for i in range(n + 1):
                t = i / n
                plot(ox + (x0 + (x1 - x0) * t) * s, oy + (y0 + (y1 - y0) * t) * s)

    raw = b"".join(b"\x00" + bytes(pix[r * w:(r + 1) * w]) for r in range(h))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def b64(data, marked=False):
    text = base64.b64encode(data).decode("ascii")
    if not marked:
        return text
    # The form some documents use: markers around the text and a line break every 76 characters.
    lines = [text[i:i + 76] for i in range(0, len(text), 76)]
    return "<B64>" + "<C13><C10>".join(lines) + "</B64>"


def size(paths):
    return round(max(x for x, _ in paths[0]), 2), round(max(y for _, y in paths[0]), 2)


def write_json(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


def mer(header, rows, trailer):
    """The list form: header names, then rows of quoted values, CR between lines, then the trailer."""
    return ", ".join(header) + "\r" + "\r".join(",".join('"%s"' % v for v in r) for r in rows) + trailer


def calibration_job(width):
    """A test square of 2 by 2 inches with a cross, placed half an inch in from the roll's edge."""
    x0, y0 = units(1.0), units(0.5)
    d = units(2.0)
    return ("IN;PU%d,%d;PD%d,%d;PD%d,%d;PD%d,%d;PD%d,%d;PU%d,%d;PD%d,%d;PU%d,%d;PD%d,%d;PU;" %
            (x0, y0, x0 + d, y0, x0 + d, y0 + d, x0, y0 + d, x0, y0, x0, y0, x0 + d, y0 + d, x0 + d, y0, x0, y0 + d))


def main():
    for model, kind, templates in TEMPLATES:
        c1, c2 = model[0], model[1]
        marked = model == "TV001"
        lst, plt, prev = [], [], []
        for path, desc, paths in templates:
            paths = layout(paths)
            length, width = size(paths)
            lst.append({"Path": path, "Description": desc, "Length": length, "Width": width, "Preview": "",
                        "Cut": "Cut"})
            plt.append({"Path": path, "hpgl": hpgl(paths)})
            prev.append({"Path": path, "PreviewB64": b64(png(paths), marked)})
        short = "t" if kind == "tint" else "s"
        write_json(os.path.join(DATA, "Update50", "tmplt", short, c1, c2, model + ".json"), lst)
        write_json(os.path.join(DATA, "Update50", "plt", kind, c1, c2, model + ".json"), plt)
        write_json(os.path.join(DATA, "Update50", "preview", kind, c1, c2, model + ".json"), prev)

    # Custom documents: one file serves as template list, plotter data and previews alike.
    model, templates = CUSTOM
    doc = []
    for path, desc, paths in templates:
        paths = layout(paths)
        length, width = size(paths)
        doc.append({"Path": path, "Description": desc, "Length": length, "Width": width,
                    "PreviewB64": b64(png(paths)), "hpgl": hpgl(paths)})
    for user in USERS:
        write_json(os.path.join(DATA, "Client", user, model + ".json"), doc)

    sprt = os.path.join(DATA, "Update50", "sprt")
    os.makedirs(sprt, exist_ok=True)
    with open(os.path.join(sprt, "Vehicles.mer"), "w", encoding="utf-8", newline="") as f:
        f.write(mer(["ModelID", "Model", "Type", "Make", "Year_Start", "Year_Stop"], VEHICLES, "\r"))
    cal = []
    for width, length in (("15", "3"), ("24", "3"), ("36", "3"), ("60", "3")):
        code = base64.b64encode(calibration_job(width).encode("ascii")).decode("ascii")
        lines = [code[i:i + 76] for i in range(0, len(code), 76)]
        cal.append((width, length, "<C13><C10>".join(lines)))
    with open(os.path.join(sprt, "calibration.mer"), "w", encoding="utf-8", newline="") as f:
        f.write(mer(["Width", "Length", "CodeBuffer"], cal, "\r\n"))


if __name__ == "__main__":
    main()
