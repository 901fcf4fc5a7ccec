#!/usr/bin/python3
"""Writes the empty template drawings of the resource module (BINARY 195, 197,
204, 206): one per DXF format level, with the tables, blocks and objects a CAD
needs to open or insert them. Run with Debian's python3-ezdxf:
    /usr/bin/python3 dxf/templates/make_templates.py resources/vornexlt.vxr/binary
"""
import os
import sys

import ezdxf
from ezdxf.document import Drawing

# Our drawings carry no marks of the tool that wrote them, and the same bytes
# on every run (fixed dates and GUIDs).
Drawing._create_ezdxf_metadata = lambda self: None
Drawing._update_ezdxf_metadata = lambda self: None
Drawing._create_appids = lambda self: self._create_appid_if_not_exist("HATCHBACKGROUNDCOLOR", 0)
ezdxf.options.write_fixed_meta_data_for_testing = True

# resource id -> DXF release: 195 is the old-format text template, the others
# the templates of the CAD releases up to 2006, 2007-2009 and 2010 on.
TEMPLATES = {195: "R12", 197: "R2004", 204: "R2007", 206: "R2010"}


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for rid, release in TEMPLATES.items():
        doc = ezdxf.new(release, setup=False)
        doc.encoding = "cp1250"  # written as $DWGCODEPAGE ANSI_1250
        doc.header["$INSUNITS"] = 4  # millimetres
        doc.header["$MEASUREMENT"] = 1
        doc.header["$LUNITS"] = 2
        doc.header["$LTSCALE"] = 1.0
        doc.header["$LASTSAVEDBY"] = "vornexlt"
        path = os.path.join(folder, "%d.dxf" % rid)
        doc.saveas(path)
        print(path, os.path.getsize(path))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/vornexlt.vxr/binary")
