#!/usr/bin/env python3
"""Static TrueType faces for the Windows build, cut from Inter's variable
fonts: GDI+ loads TrueType outlines from memory, not the CFF ones of the
static Inter files. Each face is named with only the name records GDI+
files it under: a typographic family name would put "Inter Semi Bold"
under "Inter", and Wine finds a memory font's family by its full name, so
a regular face's full name is its family name. A bold face's full name is
"<family> Bold": with the regular face's full name, Wine takes the regular
face for it and thickens that, and GDI+ reports no bold style.

usage: cut_fonts.py OUT_DIR INTER_VARIABLE_TTF INTER_DISPLAY_VARIABLE_TTF
"""

import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

# file, source (0 text, 1 display), weight, family, subfamily
FACES = [
    ("Inter-Regular.ttf", 0, 400, "Inter", "Regular"),
    ("Inter-Bold.ttf", 0, 700, "Inter", "Bold"),
    ("Inter-SemiBold.ttf", 0, 600, "Inter Semi Bold", "Regular"),
    ("InterDisplay-Regular.ttf", 1, 400, "Inter Display", "Regular"),
    ("InterDisplay-Bold.ttf", 1, 700, "Inter Display", "Bold"),
]


def cut(source: Path, weight: int, family: str, subfamily: str, out: Path) -> None:
    font = TTFont(source)
    # Every other axis (slant, an optical size) pinned at its default: the
    # face must come out static.
    location = {axis.axisTag: axis.defaultValue for axis in font["fvar"].axes}
    location["wght"] = weight
    font = instancer.instantiateVariableFont(font, location)
    bold = subfamily == "Bold"
    full = family if subfamily == "Regular" else f"{family} {subfamily}"
    postscript = f"{family.replace(' ', '')}-{subfamily}"
    names = font["name"]
    names.names = []
    for name_id, text in ((1, family), (2, subfamily), (3, postscript), (4, full), (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (0b100000 if bold else 0b1000000)
    font["head"].macStyle = 1 if bold else 0
    font.save(out)


def main() -> int:
    out_dir = Path(sys.argv[1])
    sources = [Path(sys.argv[2]), Path(sys.argv[3])]
    out_dir.mkdir(parents=True, exist_ok=True)
    # One process a face: each cut takes seconds of one core, and the
    # Windows build's first compiles wait for the fonts.
    with ProcessPoolExecutor(max_workers=len(FACES)) as pool:
        cuts = [
            pool.submit(cut, sources[source], weight, family, subfamily, out_dir / file)
            for file, source, weight, family, subfamily in FACES
        ]
        for done in cuts:
            done.result()
    return 0


if __name__ == "__main__":
    sys.exit(main())
