#!/usr/bin/env python3
"""Writes the program's private fonts, derived from Debian's DejaVu fonts.

The interface draws its unit texts with two stand-in characters: the grave accent "`"
shows as the degree sign and the at sign "@" as the ohm sign, while texts and files keep
the plain characters. So the program carries fonts of its own in which those two
characters take the glyphs of U+00B0 and U+03A9; nothing else is remapped. Two digits
are redrawn so that they cannot be taken for letters at the program's small unsmoothed
sizes: "0" has a slash in its counter (not "O") and "3" a flat top (not the Cyrillic "З");
in Kvezo Tahoma, which draws the soft keys and their values ("S11"), the "S" also has open
hooks and the "5" a bar as wide as its bowl (not one another).

    Kvezo Tahoma   regular, bold  from DejaVu Sans Condensed, drawn narrower still and
                                  fitted by FreeType's autohinter (soft keys keep their
                                  captions; see narrow())
    Kvezo Lucida   regular, bold  from DejaVu Sans Mono (graph texts are measured as
                                  fixed-pitch)
    Kvezo Symbol   regular        from DejaVu Sans (the string grids)

Each font is cut down to Latin, Latin-1, Greek, Cyrillic, the super- and subscripts
U+2070-U+209F (coefficient captions such as "C0·10⁻¹⁵ F"), the middle dot and the few
symbols below. The Bitstream Vera licence lets modified fonts be shipped only under other
names, so every name record except the notices (copyright, licence and its address) is
rewritten to the Kvezo names; the notices and Debian's copyright file go along unchanged.
Timestamps are the source font's, so a rerun gives the same bytes.

Regenerate the committed fonts from the repository root with

    /usr/bin/python3 tools/make_fonts.py resources

and check that the committed ones are what this script makes from the installed DejaVu
fonts (packages fonts-dejavu-core, fonts-dejavu-extra, python3-fonttools) with

    /usr/bin/python3 tools/make_fonts.py --check resources
"""

import argparse
import collections
import io
import os
import sys

from fontTools import subset
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

DEJAVU = "/usr/share/fonts/truetype/dejavu"
LICENCE = "/usr/share/doc/fonts-dejavu-core/copyright"
LICENCE_OUT = "KvezoFonts-COPYRIGHT.txt"

# How the soft-key face differs from DejaVu Sans Condensed: outlines, advances and kerning
# scaled by factor and tracking font units taken off every advance (see narrow()), and the
# terminals of its "S" drawn out by hook, a share of the cap height (see
# distinguish_s_and_five()). The bold face keeps its side bearings, where its thicker
# strokes would touch, and needs the longer hook to keep the pixel of its upper terminal.
Narrowing = collections.namedtuple("Narrowing", "factor tracking hook")
NARROW_REGULAR = Narrowing(0.85, 50, 0.25)
NARROW_BOLD = Narrowing(0.85, 0, 0.3)

# (output file, family, source file, bold, narrowing or None)
FONTS = [
    ("KvezoTahoma.ttf", "Kvezo Tahoma", "DejaVuSansCondensed.ttf", False, NARROW_REGULAR),
    ("KvezoTahomaBold.ttf", "Kvezo Tahoma", "DejaVuSansCondensed-Bold.ttf", True, NARROW_BOLD),
    ("KvezoLucida.ttf", "Kvezo Lucida", "DejaVuSansMono.ttf", False, None),
    ("KvezoLucidaBold.ttf", "Kvezo Lucida", "DejaVuSansMono-Bold.ttf", True, None),
    ("KvezoSymbol.ttf", "Kvezo Symbol", "DejaVuSans.ttf", False, None),
]

# The stand-ins: character -> the character whose glyph it takes.
REMAP = {ord("`"): 0x00B0, ord("@"): 0x03A9}

# Symbols the program's texts use beyond the blocks.
SYMBOLS = [
    0x00B7,  # middle dot of "·10⁻¹⁵"
    0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026,  # dashes, quotes
    0x2116,  # numero sign of Russian texts
    0x2126,  # ohm sign
    0x2190, 0x2191, 0x2192, 0x2193,  # arrows
    0x2212, 0x221E, 0x2248, 0x2264, 0x2265,  # minus, infinity, approx, less/greater-equal
]

UNICODES = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + list(range(0x370, 0x400)) +
            list(range(0x400, 0x500)) + list(range(0x2070, 0x20A0)) + SYMBOLS)

# Name records kept as they are: copyright, licence description, licence address.
NOTICES = {0, 13, 14}


def redraw(font, name, draw):
    """Replaces a glyph's outline by what draw(pen, glyph set) draws, without its hints:
    the source's instructions number the old points and would pull the new ones astray."""
    glyf = font["glyf"]
    pen = TTGlyphPen(font.getGlyphSet())
    draw(pen, font.getGlyphSet())
    glyph = pen.glyph()
    glyph.recalcBounds(glyf)
    glyf[name] = glyph
    advance, _ = font["hmtx"][name]
    font["hmtx"][name] = (advance, glyph.xMin)


def decomposed(glyphs, name):
    recording = DecomposingRecordingPen(glyphs)
    glyphs[name].draw(recording)
    return recording


# The slash of the zero: its lean, half its width (shares of the digit's width) and half
# its height (a share of the digit's height). The narrowed face gets a bolder one: under
# the autohinter a thinner slash drops out of its two-pixel counter at 10-11 pixels.
SLASH = (0.12, 0.07, 0.18)
NARROW_SLASH = (0.14, 0.10, 0.20)


def distinguish_lookalikes(font, slash):
    """Draws "0" with a slash in its counter and "3" with a flat top (the outline of the Ezh
    "Ʒ" fitted to the digit's box): at the program's small unsmoothed sizes DejaVu's "0"
    is "O" give or take a pixel and its "3" is the Cyrillic "З", so "S21" or a "З" in a
    Russian caption could not be told from a number."""
    glyf = font["glyf"]
    cmap = font.getBestCmap()
    zero, three, ezh = cmap[ord("0")], cmap[ord("3")], cmap[0x01B7]
    box = glyf[zero]
    width, height = box.xMax - box.xMin, box.yMax - box.yMin
    centre_x, centre_y = (box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2

    def slashed_zero(pen, glyphs):
        glyphs[zero].draw(pen)
        # A short slash in the counter, not a bar: in the monospaced face at 10 pixels the
        # counter is two pixels wide and a bar cuts it into the two holes of an "8".
        lean, half_w, half_h = width * slash[0], width * slash[1], height * slash[2]
        bottom, top = round(centre_y - half_h), round(centre_y + half_h)
        # Clockwise, so it fills inside the counter.
        pen.moveTo((round(centre_x - lean - half_w), bottom))
        pen.lineTo((round(centre_x + lean - half_w), top))
        pen.lineTo((round(centre_x + lean + half_w), top))
        pen.lineTo((round(centre_x - lean + half_w), bottom))
        pen.closePath()

    digit, source = glyf[three], glyf[ezh]
    scale_x = (digit.xMax - digit.xMin) / (source.xMax - source.xMin)
    scale_y = (digit.yMax - digit.yMin) / (source.yMax - source.yMin)
    fit = (scale_x, 0, 0, scale_y,
           digit.xMin - source.xMin * scale_x, digit.yMin - source.yMin * scale_y)

    def flat_three(pen, glyphs):
        glyphs[ezh].draw(TransformPen(pen, fit))

    # Letters built from the digits' outlines (the Cyrillic "З" of the monospaced face is
    # the "3") keep the shape they had.
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if glyph.isComposite() and {c.glyphName for c in glyph.components} & {zero, three}:
            redraw(font, name, lambda pen, glyphs, name=name: decomposed(glyphs, name).replay(pen))
    redraw(font, zero, slashed_zero)
    redraw(font, three, flat_three)


def on_curve_points(glyph, glyf):
    coordinates, _, flags = glyph.getCoordinates(glyf)
    return [(i, coordinates[i]) for i in range(len(coordinates)) if flags[i] & 1]


def set_points(font, name, moves):
    """Moves points of a simple glyph: moves maps a point's index to its new (x, y)."""
    glyf = font["glyf"]
    glyph = glyf[name]
    coordinates = glyph.getCoordinates(glyf)[0]
    for index, point in moves.items():
        coordinates[index] = point
    glyph.recalcBounds(glyf)
    advance, _ = font["hmtx"][name]
    font["hmtx"][name] = (advance, glyph.xMin)


def distinguish_s_and_five(font, hook):
    """Gives "S" and "5" the features that tell them apart at a few pixels, which the soft
    keys' "S11" ... "S22" and the grids' "|S21|" depend on. DejaVu's "S" ends in terminals
    too short to leave a pixel at 10-13 pixels, so it rasterises as a "5" with a square
    shoulder; its upper terminal is drawn down and its lower one up, each by hook times
    the cap height, so the "S" shows an open hook at the top right and the bottom left.
    The "5" gets its top bar drawn out to the width of its bowl: a flat bar over a stem
    meeting at a right angle, which the "S" never has."""
    glyf = font["glyf"]
    cmap = font.getBestCmap()
    s, five = cmap[ord("S")], cmap[ord("5")]
    cap = glyf[s].yMax
    reach = round(cap * hook)

    # The terminals are the two vertical cuts of the outline: on-curve pairs at one x, the
    # upper at the right, the lower at the left.
    points = on_curve_points(glyf[s], glyf)
    cuts = [(a, b) for a, b in zip(points, points[1:]) if a[1][0] == b[1][0] and b[0] == a[0] + 1]
    upper = [c for c in cuts if min(c[0][1][1], c[1][1][1]) > cap / 2]
    lower = [c for c in cuts if max(c[0][1][1], c[1][1][1]) < cap / 2]
    if len(upper) != 1 or len(lower) != 1:
        raise SystemExit(f"the \"S\" of this DejaVu has no two terminal cuts: {cuts}")
    (top_end, bottom_end) = sorted(upper[0], key=lambda p: -p[1][1])
    (low_end, high_end) = sorted(lower[0], key=lambda p: p[1][1])
    moves = {
        bottom_end[0]: (bottom_end[1][0], min(bottom_end[1][1], top_end[1][1] - reach)),
        high_end[0]: (high_end[1][0], max(high_end[1][1], low_end[1][1] + reach)),
    }
    # Never past the spine: the hooks must stay open.
    if not (moves[bottom_end[0]][1] > cap / 2 and moves[high_end[0]][1] < cap / 2):
        raise SystemExit("the \"S\" terminals would reach its spine")
    set_points(font, s, moves)

    glyph = glyf[five]
    points = on_curve_points(glyph, glyf)
    bar_right = max(x for _, (x, y) in points if y == glyph.yMax)
    set_points(font, five, {i: (glyph.xMax, y) for i, (x, y) in points if x == bar_right})


def scale_positioning(font, factor, tracking):
    """Scales the horizontal kerning and mark positions of the GPOS table. A pair kerned
    closer gets the tracking back (up to no kerning at all): taken off twice, it ran the
    two letters into each other ("Av", "Te")."""
    seen = set()

    def walk(value, kerning):
        if id(value) in seen:
            return
        seen.add(id(value))
        if isinstance(value, (list, tuple)):
            for item in value:
                walk(item, kerning)
            return
        if not hasattr(value, "__dict__"):
            return
        for field in ("XPlacement", "XAdvance", "XCoordinate"):
            if isinstance(getattr(value, field, None), int):
                scaled = round(getattr(value, field) * factor)
                if kerning and field == "XAdvance" and scaled < 0:
                    scaled = min(0, scaled + tracking)
                setattr(value, field, scaled)
        for item in vars(value).values():
            walk(item, kerning)

    # The legacy kern table is left to the subsetter, which drops it.
    if "GPOS" in font:
        for lookup in font["GPOS"].table.LookupList.Lookup:
            walk(lookup, lookup.LookupType == 2)


def narrow(font, factor, tracking):
    """Draws the font narrower: outlines and advances scaled by factor, tracking font units
    taken off every advance (half from each side). DejaVu Sans Condensed carries no glyph
    instructions, only its font and control programs, so FreeType rasterised its glyphs
    unfitted at the keys' unsmoothed sizes: strokes one or two pixels by chance, and the
    condensed counters closed up. The narrowed font carries no TrueType hinting at all,
    which hands it to FreeType's autohinter: one-pixel stems, open counters and advances
    that add up to less than the unfitted ones did. Captions are 5-15 % narrower at the
    keys' 10-13 pixels. Word spaces keep their source width."""
    glyf, hmtx = font["glyf"], font["hmtx"]
    glyphs = font.getGlyphSet()
    simple, composite = {}, []
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if glyph.isComposite():
            composite.append(name)
        elif glyph.numberOfContours > 0:
            pen = TTGlyphPen(glyphs)
            glyphs[name].draw(TransformPen(pen, (factor, 0, 0, 1, -tracking / 2, 0)))
            simple[name] = pen.glyph()
    for name, glyph in simple.items():
        glyph.recalcBounds(glyf)
        glyf[name] = glyph
    for name in composite:
        glyph = glyf[name]
        for component in glyph.components:
            component.x = round(component.x * factor)
        glyph.recalcBounds(glyf)
    # The blanks keep the source's width: narrowed and tracked like the letters, a space
    # came out at one pixel or none between the letters' own bearings at 10-13 pixels, and
    # "Список задерж." read as one word.
    blanks = {name for code, name in font.getBestCmap().items()
              if chr(code).isspace() and not glyf[name].numberOfContours}
    for name in font.getGlyphOrder():
        advance, _ = hmtx[name]
        if name in blanks:
            hmtx[name] = (advance, 0)
            continue
        advance = round(advance * factor)
        # Combining marks keep their zero advance.
        if advance > 0:
            advance = max(advance - tracking, 1)
        glyph = glyf[name]
        hmtx[name] = (advance, glyph.xMin if glyph.numberOfContours else 0)
    scale_positioning(font, factor, tracking)


def build(family, source, bold, narrowing):
    """The bytes of one derived font."""
    font = TTFont(os.path.join(DEJAVU, source), recalcTimestamp=False)
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for code, target in REMAP.items():
            if target in table.cmap:
                table.cmap[code] = table.cmap[target]
    distinguish_lookalikes(font, NARROW_SLASH if narrowing else SLASH)
    if narrowing:
        distinguish_s_and_five(font, narrowing.hook)
        narrow(font, narrowing.factor, narrowing.tracking)

    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.hinting = not narrowing
    options.layout_features = ["*"]
    options.drop_tables += ["FFTM", "MATH"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=UNICODES)
    subsetter.subset(font)

    style = "Bold" if bold else "Regular"
    full = family + (" Bold" if bold else "")
    postscript = family.replace(" ", "") + ("-Bold" if bold else "")
    names = {
        1: family,
        2: style,
        3: "Kvezo: " + full,
        4: full,
        6: postscript,
        10: full + ": derived for the Kvezo program; \"`\" draws the degree sign and \"@\" the ohm sign.",
    }
    name = font["name"]
    version = name.getDebugName(5)
    name.names = [record for record in name.names if record.nameID in NOTICES]
    if version:
        names[5] = version
    for name_id, text in names.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    font["OS/2"].achVendID = "KVZO"

    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def outputs():
    """Every file the script makes, as (name, bytes)."""
    result = [(file, build(family, source, bold, narrowing)) for file, family, source, bold, narrowing in FONTS]
    with open(LICENCE, "rb") as licence:
        result.append((LICENCE_OUT, licence.read()))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", help="the folder the fonts go into (resources)")
    parser.add_argument("--check", action="store_true",
                        help="compare with the files in the folder instead of writing them")
    args = parser.parse_args()

    failed = False
    for file, data in outputs():
        path = os.path.join(args.folder, file)
        if args.check:
            try:
                with open(path, "rb") as committed:
                    same = committed.read() == data
            except OSError as error:
                print(f"{path}: {error.strerror}", file=sys.stderr)
                same = False
            if not same:
                print(f"{path}: differs from what the script makes from Debian's DejaVu", file=sys.stderr)
                failed = True
        else:
            with open(path + ".tmp", "wb") as out:
                out.write(data)
            os.replace(path + ".tmp", path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
