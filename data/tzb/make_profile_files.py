#!/usr/bin/python3
"""Writes the building-services settings files of a user's profile that the
drainage module reads and never writes: TZB_LIN.DAT (product lines and
materials of the riser section), TZB_SET.DAT (text heights and widths) and
TZB.INI (description fallbacks), in code page 1250 with CRLF line ends.
TZB_LIN.DAT also gives the water-supply calculation its pipe materials and
their nominal sizes (MJn, DIMr).

Usage: make_profile_files.py <output folder>
"""
import os
import sys

# The water-supply calculation's pipe materials with their sizes (mm): key MJn
# names material n, and field n of every row DIMr is its r-th size. The
# calculation compares a size's bore with the required inside diameter: a
# plain number is a bore already (galvanised steel's nominal sizes DN), "DxS"
# is the outside diameter and the wall (stainless steel and copper press
# pipes, plastic PPR PN 16), bore D - 2S, and is written into the drawing as
# it stands.
WATER_SIZES = [
    ("Ocelové pozinkové potrubí", ["15", "20", "25", "32", "40", "50", "65", "80", "100"]),
    ("Potrubí z nerezavějící oceli", ["15x1", "18x1", "22x1.2", "28x1.2", "35x1.5", "42x1.5", "54x1.5",
                                      "76.1x2", "88.9x2"]),
    ("Měděné potrubí", ["12x1", "15x1", "18x1", "22x1", "28x1.5", "35x1.5", "42x1.5", "54x2", "64x2",
                        "76.1x2"]),
    ("Plastové potrubí", ["16x2.2", "20x2.8", "25x3.5", "32x4.4", "40x5.5", "50x6.9", "63x8.6", "75x10.3",
                          "90x12.3", "110x15.1"]),
]

FILES = {
    "TZB_LIN.DAT": [
        "[MODULE_Z]",
        "0=Z-HT-TR-110;HT Systém;HT",
        "1=Z-KG-TR-110;KG Systém;KG",
        "MAT0=PP",
        "MAT1=PVC",
    ] + [f"MJ{n}={name}" for n, (name, _) in enumerate(WATER_SIZES)]
      + [f"DIM{r}=" + ";".join(sizes[r] if r < len(sizes) else "" for _, sizes in WATER_SIZES)
         for r in range(max(len(sizes) for _, sizes in WATER_SIZES))],
    "TZB_SET.DAT": [
        "[TEXT_HEIGHTS]",
        "0=1.8", "1=2.5", "2=3.5", "3=5.0",
        "[TEXT_WIDTHS]",
        "0=0.8", "1=0.9", "2=1.0",
    ],
    "TZB.INI": [
        "[DESC]",
        "TEXT_STYLE=STANDARD", "HEIGHT=2.5", "SCFACTOR=0.8", "LAYER=ZTI-Zovov1", "READLAYFROMENT=1",
        "TEXT_BEHIND_COLOR=256", "RISER_STYLE=STANDARD", "RISER_TEXT_HEIGHT=3.5", "RISER_WIDTH=0.8",
        "RISER_LAYER=ZTI-st_zovov", "RISER_BUBBLE_LAYER=ZTI-bubliny", "RISER_BUBBLE=1", "RISER_BUBBLE_DIA=10.0",
        "TITLE_STYLE=STANDARD", "HEIGHT_TITLE=5.0", "SCFACTOR_TITLE=0.8", "TITLE_LAYER=ZTI-Zovov4",
        "[TEXT_BEHIND]",
        "HISTORY0=Zovov", "HISTORY1=_popis",
    ],
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, lines in FILES.items():
        path = os.path.join(folder, name)
        with open(path + ".tmp", "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("cp1250"))
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
