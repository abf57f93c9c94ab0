#!/usr/bin/env python3
"""Draws the logos of the built-in platform list into frontend/public/ent/platforms/.

Every logo is an emblem of ours: a coloured shape, a small motif that hints at the place the platform serves, and
the platform's initials. The SVG logos are written as they are; the PNG and WebP ones are rendered from the same
kind of SVG with rsvg-convert (and cwebp for the WebP). One platform ships the engine's default artwork under its
own file name, so its file is a byte copy of vardel.svg, which is drawn by hand and never touched here.

Run by hand after changing a design (needs librsvg2-bin and webp); the outputs are committed:
    python3 tools/logos/platform_logos.py
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "frontend" / "public" / "ent" / "platforms"
DEFAULT_LOGO = OUT / "vardel.svg"

# The platform whose own logo is the engine's default artwork, byte for byte.
DEFAULT_ARTWORK_COPY = "essonnia.svg"

FONT = "DejaVu Sans, Verdana, Arial, sans-serif"

# Outlines in a 64 × 64 box; each also serves as the clip of the motif.
SHAPES = {
    "circle": '<circle cx="32" cy="32" r="30"/>',
    "square": '<rect x="3" y="3" width="58" height="58" rx="13" ry="13"/>',
    "shield": '<path d="M32 2.5 L58 10.5 V30 C58 46 47 56 32 61.5 C17 56 6 46 6 30 V10.5 Z"/>',
    "hexagon": '<path d="M32 2 L58 17 V47 L32 62 L6 47 V17 Z"/>',
    "diamond": '<path d="M32 1.5 Q34 1.5 36 3.5 L60.5 28 Q62.5 32 60.5 36 L36 60.5 Q32 62.5 28 60.5 L3.5 36 '
               'Q1.5 32 3.5 28 L28 3.5 Q30 1.5 32 1.5 Z"/>',
    "octagon": '<path d="M21 3 H43 L61 21 V43 L43 61 H21 L3 43 V21 Z"/>',
    "leaf": '<path d="M4 60 V30 C4 14 14 4 30 4 H60 V34 C60 50 50 60 34 60 Z"/>',
    "tab": '<path d="M3 13 Q3 3 13 3 H47 L61 17 V51 Q61 61 51 61 H13 Q3 61 3 51 Z"/>',
}

# Decorations drawn behind the initials, in the accent colour, clipped to the shape.
MOTIFS = {
    "waves": '<path d="M0 45 Q8 40 16 45 T32 45 T48 45 T64 45 V64 H0 Z" fill="{a}" opacity="0.55"/>'
             '<path d="M0 52 Q8 47 16 52 T32 52 T48 52 T64 52 V64 H0 Z" fill="{a}"/>',
    "peaks": '<path d="M0 64 V50 L13 38 L22 46 L36 30 L50 44 L64 34 V64 Z" fill="{a}"/>'
             '<path d="M36 30 L31 35.5 L35 34 L37.5 37 L41 35 Z" fill="#ffffff" opacity="0.85"/>',
    "sun": '<circle cx="49" cy="15" r="7" fill="{a}"/>'
           '<path d="M49 3 V5.5 M49 24.5 V27 M37 15 H39.5 M58.5 15 H61 M40.5 6.5 L42.3 8.3 M55.7 21.7 L57.5 23.5 '
           'M57.5 6.5 L55.7 8.3 M42.3 21.7 L40.5 23.5" stroke="{a}" stroke-width="2" stroke-linecap="round"/>',
    "band": '<path d="M-2 46 L66 18 V30 L-2 58 Z" fill="{a}" opacity="0.8"/>',
    "dots": '<circle cx="20" cy="52" r="3.2" fill="{a}"/><circle cx="32" cy="54" r="3.2" fill="{a}"/>'
            '<circle cx="44" cy="52" r="3.2" fill="{a}"/>',
    "arch": '<path d="M12 66 V46 A20 20 0 0 1 52 46 V66" fill="none" stroke="{a}" stroke-width="5"/>',
    "ring": '<circle cx="32" cy="32" r="25" fill="none" stroke="{a}" stroke-width="2.5" stroke-dasharray="5 3"/>',
    "tiles": '<path d="M0 50 H64 M0 57 H64 M8 50 V57 M24 50 V57 M40 50 V57 M56 50 V57 M16 57 V64 M32 57 V64 '
             'M48 57 V64" stroke="{a}" stroke-width="1.6"/>'
             '<path d="M0 43 H64 M16 43 V50 M32 43 V50 M48 43 V50" stroke="{a}" stroke-width="1.6" opacity="0.6"/>',
    "compass": '<path d="M32 4 L36 28 L60 32 L36 36 L32 60 L28 36 L4 32 L28 28 Z" fill="{a}" opacity="0.45"/>',
    "rivers": '<path d="M-2 14 C16 18 22 34 32 40 C42 34 48 18 66 14" fill="none" stroke="{a}" stroke-width="4" '
              'stroke-linecap="round"/><path d="M32 40 V66" stroke="{a}" stroke-width="6"/>',
    "moon": '<path d="M52 7 A11 11 0 1 0 58 25 A8.5 8.5 0 1 1 52 7 Z" fill="{a}"/>'
            '<path d="M6 64 C6 48 18 42 32 42 C46 42 58 48 58 64 Z" fill="{a}" opacity="0.5"/>',
    "river": '<path d="M-2 50 C14 42 22 58 34 50 S54 44 66 50 V66 H-2 Z" fill="{a}"/>',
    "cliffs": '<path d="M-2 64 V36 L10 34 L14 44 L26 42 L30 54 L66 54 V66 Z" fill="{a}"/>'
              '<path d="M30 58 Q40 55 50 58 T66 58" fill="none" stroke="#ffffff" stroke-width="1.5" opacity="0.8"/>',
    "flower": '<g fill="{a}" transform="translate(50 14)"><circle cx="0" cy="-6" r="4.2"/><circle cx="5.7" cy="-1.9" '
              'r="4.2"/><circle cx="3.5" cy="4.9" r="4.2"/><circle cx="-3.5" cy="4.9" r="4.2"/><circle cx="-5.7" '
              'cy="-1.9" r="4.2"/></g><circle cx="50" cy="14" r="2.8" fill="#fff3b0"/>',
    "firs": '<path d="M10 60 L18 42 L26 60 Z M20 60 L30 36 L40 60 Z M34 60 L44 44 L54 60 Z" fill="{a}"/>',
    "sprig": '<path d="M8 56 C20 48 34 44 56 40" fill="none" stroke="{a}" stroke-width="2" stroke-linecap="round"/>'
             '<g fill="{a}"><ellipse cx="18" cy="48" rx="5" ry="2.2" transform="rotate(-40 18 48)"/>'
             '<ellipse cx="28" cy="51" rx="5" ry="2.2" transform="rotate(20 28 51)"/>'
             '<ellipse cx="34" cy="42" rx="5" ry="2.2" transform="rotate(-35 34 42)"/>'
             '<ellipse cx="45" cy="46" rx="5" ry="2.2" transform="rotate(15 45 46)"/></g>',
    "plums": '<circle cx="46" cy="50" r="7" fill="{a}"/><circle cx="56" cy="46" r="6" fill="{a}" opacity="0.75"/>'
             '<path d="M47 43 C47 39 49 37 52 36" fill="none" stroke="#3c6e1e" stroke-width="1.8"/>',
    "tower": '<path d="M-2 66 V50 H6 V46 H12 V50 H20 V46 H26 V50 H38 V46 H44 V50 H52 V46 H58 V50 H66 V66 Z" '
             'fill="{a}"/>',
    "roots": '<path d="M32 40 C30 48 22 54 12 62 M32 40 C33 48 33 56 32 66 M32 40 C35 48 44 54 54 62" fill="none" '
             'stroke="{a}" stroke-width="3" stroke-linecap="round"/><ellipse cx="32" cy="16" rx="22" ry="11" '
             'fill="{a}" opacity="0.45"/>',
    "star": '<path d="M32 4 L34.6 10.4 L41.5 10.9 L36.2 15.3 L37.9 22 L32 18.3 L26.1 22 L27.8 15.3 L22.5 10.9 '
            'L29.4 10.4 Z" fill="{a}"/>',
    "sail": '<path d="M44 8 V42 H26 Z" fill="{a}" opacity="0.6"/><path d="M10 48 H56 L50 56 H16 Z" fill="{a}"/>',
    "bridge": '<path d="M-2 38 H66 V44 H58 A10 10 0 0 0 38 44 A10 10 0 0 0 26 44 A10 10 0 0 0 6 44 H-2 Z" '
              'fill="{a}"/><path d="M-2 58 Q16 54 32 58 T66 58" fill="none" stroke="{a}" stroke-width="2"/>',
    "swirl": '<path d="M8 14 C22 6 40 6 46 12 C50 16 44 20 40 16 M10 50 C26 44 44 46 56 52 C60 56 54 60 50 56" '
             'fill="none" stroke="{a}" stroke-width="3" stroke-linecap="round"/>',
    "rose": '<circle cx="32" cy="32" r="26" fill="none" stroke="{a}" stroke-width="1.5"/>'
            '<circle cx="32" cy="32" r="21" fill="none" stroke="{a}" stroke-width="1"/>'
            '<path d="M32 6 V11 M32 53 V58 M6 32 H11 M53 32 H58" stroke="{a}" stroke-width="2"/>',
    "pine": '<path d="M32 4 C22 4 13 8 13 12 C17 15 47 15 51 12 C51 8 42 4 32 4 Z" fill="{a}"/>'
            '<path d="M32 13 V21 M32 16 L27 13 M32 16 L37 13" stroke="{a}" stroke-width="2.2" stroke-linecap="round"/>'
            '<path d="M14 56 Q32 50 50 56 L32 62 Z" fill="{a}" opacity="0.6"/>',
    "dunes": '<path d="M-2 52 C12 40 24 40 36 50 C44 44 54 42 66 48 V66 H-2 Z" fill="{a}"/>'
             '<path d="M-2 58 C14 52 30 54 66 60 V66 H-2 Z" fill="#ffffff" opacity="0.35"/>',
    "grapes": '<g fill="{a}"><circle cx="27" cy="48" r="3.4"/><circle cx="34" cy="48" r="3.4"/><circle cx="30.5" '
              'cy="54" r="3.4"/><circle cx="37.5" cy="54" r="3.4" opacity="0.7"/><circle cx="34" cy="59.5" r="3"/></g>'
              '<path d="M31 10 C33 6 37 5 40 6 C38 9 35 11 31 10 Z M29 13 C27 9 24 8 22 9" fill="{a}" stroke="{a}" '
              'stroke-width="1.4" stroke-linecap="round"/>',
    "volcano": '<path d="M4 64 L24 36 H40 L60 64 Z" fill="{a}"/><path d="M24 36 H40 L36 31 H28 Z" fill="#ff7a3d"/>'
               '<path d="M30 28 C28 22 34 20 32 14 M36 27 C38 22 34 18 38 12" fill="none" stroke="#ffffff" '
               'stroke-width="1.6" opacity="0.7" stroke-linecap="round"/>',
    "canopy": '<path d="M-2 26 C4 14 14 14 18 20 C22 10 34 10 36 18 C42 10 54 12 56 20 C60 16 66 18 66 22 V-2 H-2 Z" '
              'fill="{a}" opacity="0.8"/><path d="M-2 58 C20 50 44 62 66 54 V66 H-2 Z" fill="{a}" opacity="0.55"/>',
    "ermine": '<path d="M32 44 C30 48 28 52 26 58 C30 56 31 56 32 60 C33 56 34 56 38 58 C36 52 34 48 32 44 Z" '
              'fill="{a}"/><circle cx="32" cy="44" r="2.4" fill="{a}"/><circle cx="26.5" cy="46.5" r="2" '
              'fill="{a}"/><circle cx="37.5" cy="46.5" r="2" fill="{a}"/>',
    "cathedral": '<path d="M22 66 V40 L32 26 L42 40 V66 Z" fill="{a}" opacity="0.6"/>'
                 '<circle cx="32" cy="44" r="4" fill="none" stroke="#ffffff" stroke-width="1.5" opacity="0.8"/>',
}

# file name, size in pixels for the raster kinds (None for SVG), shape, gradient from, gradient to, accent,
# colour of the initials, initials, motif, what the emblem shows.
LOGOS = [
    ("amazonelle.png", 128, "circle", "#1e8a45", "#0d5628", "#7fd18f", "#ffffff", "Am", "canopy",
     "rainforest canopy over a river"),
    ("ardoisine.svg", None, "square", "#4a5a70", "#2c3646", "#8796ad", "#ffffff", "Ar", "tiles",
     "slate roof tiles"),
    ("azurae.svg", None, "circle", "#1976d2", "#0d47a1", "#ffd54f", "#ffffff", "Az", "sun",
     "sun over the sea"),
    ("bastidou.png", 128, "tab", "#c0603a", "#8e3e20", "#f3c9a4", "#ffffff", "BN", "arch",
     "the arcades of a bastide square"),
    ("boussolia.svg", None, "octagon", "#00897b", "#00574f", "#b2dfdb", "#ffffff", "Bo", "compass",
     "a compass rose"),
    ("calypsa.png", 128, "hexagon", "#0097a7", "#006064", "#80deea", "#ffffff", "CC", "waves",
     "Atlantic waves"),
    ("cartable-hermine.svg", None, "shield", "#f5f5f5", "#dcdcdc", "#1b1b1b", "#1b1b1b", "CH", "ermine",
     "an ermine spot on a white shield"),
    ("causselia.png", 96, "square", "#8d6e63", "#5d4037", "#d7ccc8", "#ffffff", "Ca", "band",
     "a limestone plateau"),
    ("cigognelle.png", 128, "circle", "#e53935", "#b71c1c", "#ffcdd2", "#ffffff", "Ci", "ring",
     "a nest ring"),
    ("cimalpe.svg", None, "hexagon", "#3949ab", "#1a237e", "#c5cae9", "#ffffff", "Cp", "peaks",
     "snowy peaks"),
    ("comtoisia.png", 128, "octagon", "#6a1b9a", "#4a148c", "#e1bee7", "#ffffff", "Co", "rose",
     "a clock face"),
    ("confluvia.svg", None, "circle", "#c62828", "#7f0000", "#ffab91", "#ffffff", "Cf", "rivers",
     "two rivers meeting"),
    ("domelune.png", 128, "square", "#283593", "#121858", "#fff59d", "#ffffff", "DL", "moon",
     "a moon over a volcanic dome"),
    ("garonnelle.png", 128, "leaf", "#ec407a", "#ad1457", "#f8bbd0", "#ffffff", "EG", "river",
     "a river through a pink brick city"),
    ("estuvia.png", 128, "shield", "#00695c", "#003d33", "#80cbc4", "#ffffff", "EL", "waves",
     "the tides of an estuary"),
    ("falaisio.svg", None, "square", "#0288d1", "#01579b", "#eceff1", "#ffffff", "Fa", "cliffs",
     "white cliffs over the sea"),
    ("flamboya.webp", 128, "circle", "#f57c00", "#bf360c", "#ffe082", "#ffffff", "Fl", "flower",
     "a flame tree flower"),
    ("foretine.png", 128, "shield", "#2e7d32", "#1b5e20", "#a5d6a7", "#ffffff", "Fo", "firs",
     "a fir forest"),
    ("garrigua.svg", None, "leaf", "#827717", "#524c00", "#e6ee9c", "#ffffff", "Ga", "sprig",
     "an olive sprig"),
    ("mirabelline.png", 128, "circle", "#f9a825", "#c17900", "#fff176", "#ffffff", "KM", "plums",
     "golden plums"),
    ("ligerine.svg", None, "tab", "#5c6bc0", "#303f9f", "#e8eaf6", "#ffffff", "Li", "tower",
     "the battlements of a castle on the river"),
    ("mangrovia.png", 128, "hexagon", "#33691e", "#1b3a0c", "#aed581", "#ffffff", "Mg", "roots",
     "mangrove roots"),
    ("maquisia.svg", None, "shield", "#37474f", "#1c262b", "#ffca28", "#ffffff", "Mq", "star",
     "a star over the scrub"),
    ("marelia.png", 128, "square", "#1565c0", "#0a3d7a", "#bbdefb", "#ffffff", "MC", "sail",
     "a sailing boat"),
    ("marnelle.png", 96, "octagon", "#455a64", "#263238", "#b0bec5", "#ffffff", "Mn", "bridge",
     "a bridge over the river"),
    ("mistraline.svg", None, "circle", "#7e57c2", "#4527a0", "#d1c4e9", "#ffffff", "Mi", "swirl",
     "a gust of wind"),
    ("picardine.png", 128, "tab", "#ad1457", "#6a0f3a", "#f48fb1", "#ffffff", "Pi", "cathedral",
     "a cathedral front"),
    ("pinedo.svg", None, "diamond", "#558b2f", "#33691e", "#dcedc8", "#ffffff", "Pn", "pine",
     "an umbrella pine"),
    ("sablevent.png", 128, "circle", "#fbc02d", "#e69b00", "#fff8e1", "#5d4037", "Sv", "dunes",
     "dunes by the sea"),
    ("seinea.svg", None, "square", "#283593", "#0d1659", "#90caf9", "#ffffff", "SL", "bridge",
     "bridges over the river"),
    ("vignolis.png", 160, "diamond", "#7b1fa2", "#4a0072", "#ce93d8", "#ffffff", "Vg", "grapes",
     "a bunch of grapes"),
    ("volcanelle.svg", None, "hexagon", "#4e342e", "#2b1b17", "#8d6e63", "#ffffff", "Vo", "volcano",
     "a sleeping volcano"),
]


def emblem_svg(name: str, shape: str, top: str, bottom: str, accent: str, ink: str, initials: str, motif: str,
               what: str, pixels: int) -> str:
    stem = name.rsplit(".", 1)[0]
    size = 25 if len(initials) == 2 else 34
    # DejaVu's capitals stand about 0.73 em high: this puts their middle on the emblem's middle.
    baseline = 32 + 0.365 * size
    outline = SHAPES[shape]
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{pixels}" height="{pixels}" viewBox="0 0 64 64">\n'
        f'  <title>{stem}</title>\n'
        f'  <desc>Emblem of the platform drawn for the school workspace list, with the initials {initials}: '
        f'{what}.</desc>\n'
        f'  <defs>\n'
        f'    <linearGradient id="{stem}-fill" x1="0" y1="0" x2="0.35" y2="1">\n'
        f'      <stop offset="0" stop-color="{top}"/>\n'
        f'      <stop offset="1" stop-color="{bottom}"/>\n'
        f'    </linearGradient>\n'
        f'    <clipPath id="{stem}-shape">{outline}</clipPath>\n'
        f'  </defs>\n'
        f'  <g fill="url(#{stem}-fill)">{outline}</g>\n'
        f'  <g clip-path="url(#{stem}-shape)">{MOTIFS[motif].format(a=accent)}</g>\n'
        f'  <g fill="none" stroke="#000000" stroke-opacity="0.18" stroke-width="1.2">{outline}</g>\n'
        f'  <text x="32" y="{baseline:.1f}" text-anchor="middle" font-family="{FONT}" font-weight="bold" '
        f'font-size="{size}" fill="{ink}" stroke="{bottom}" stroke-width="0.6" paint-order="stroke">'
        f'{initials}</text>\n'
        f'</svg>\n'
    )


def run(*command: str) -> None:
    subprocess.run(command, check=True)


def main() -> int:
    for tool in ("rsvg-convert", "cwebp"):
        if shutil.which(tool) is None:
            print(f"missing {tool}: apt-get install librsvg2-bin webp", file=sys.stderr)
            return 1
    OUT.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch_dir:
        scratch = pathlib.Path(scratch_dir)
        for name, pixels, shape, top, bottom, accent, ink, initials, motif, what in LOGOS:
            kind = name.rsplit(".", 1)[1]
            svg = emblem_svg(name, shape, top, bottom, accent, ink, initials, motif, what, pixels or 128)
            target = OUT / name
            if kind == "svg":
                target.write_text(svg, encoding="utf-8")
                continue
            source = scratch / (name + ".svg")
            source.write_text(svg, encoding="utf-8")
            if kind == "png":
                run("rsvg-convert", "-w", str(pixels), "-h", str(pixels), "-o", str(target), str(source))
            else:
                png = scratch / (name + ".png")
                run("rsvg-convert", "-w", str(pixels), "-h", str(pixels), "-o", str(png), str(source))
                run("cwebp", "-quiet", "-lossless", "-metadata", "none", str(png), "-o", str(target))
    shutil.copyfile(DEFAULT_LOGO, OUT / DEFAULT_ARTWORK_COPY)

    drawn = {name for name, *_ in LOGOS} | {DEFAULT_ARTWORK_COPY, DEFAULT_LOGO.name}
    stray = sorted(p.name for p in OUT.iterdir() if p.name not in drawn)
    for path in sorted(OUT.iterdir()):
        print(f"{path.stat().st_size:7d}  {path.name}")
    if stray:
        print("files that no design names: " + ", ".join(stray), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
