#!/usr/bin/env bash
# The main job, run by ./setup.sh run with the optimised build's folder: the
# companion starts the stand-in CAD on a sample drawing in a fresh runtime
# root, the CAD's scripted user works a little, draws two descriptions with
# the description module (its dialogs played by a dialog script) and closes
# the CAD; the companion ends. Prints where the CAD's journal, the companion's
# event log, the dialogs' pictures and the resulting drawing are, and what an
# independent reader sees in that drawing. Then three more sessions, each in
# a runtime root of its own: the drainage riser section, the ts2d270 module
# (multi-row descriptions, chevrons, steel sections) and the water-supply
# calculation.
set -uo pipefail
build=$(readlink -f "${1:?build folder}")
src=$(readlink -f "$(dirname "$(readlink -f "$0")")/..")
root="$build/mainjob"
bin="$build/bin"
me=main_job
source "$src/tools/session_lib.sh"

for program in vornexlt vxcad vxregsign Zovov.vrx Zovov.vxr Drenix.vrx Drenix.vxr WIZARD.DLL varnadb.dll \
  Ts2D270.vrx Ts2D270.vxr; do
  if [ ! -e "$bin/$program" ]; then
    echo "main_job: $bin/$program is missing (build it first)" >&2
    exit 1
  fi
done

rm -rf "$root"
mkdir -p "$root/drawings"
chmod 700 "$root"
drawing="$root/drawings/plan 1.dxf"
cp "$src/data/drawings/plan.dxf" "$drawing"

install_session "$root" "$src/tools/main_session.txt" description || exit 1
journal=$session_journal
# The description module beside the companion, which loads it on the first
# description command; the drawings the user inserts to describe on C:.
cp "$bin/Zovov.vrx" "$program_folder/ZOVOV.VRX"
cp "$bin/Zovov.vxr" "$program_folder/ZOVOV.vxr"
details="$root/drives/c/Detaily"
mkdir -p "$details"
cp "$src/data/drawings/popis_sloupu.dxf" "$src/data/drawings/popis_podlahy.dxf" "$details/"
# The user of the module's dialogs, and where their pictures go.
export VORNEX_DIALOG_SCRIPT="$src/tools/main_dialogs.txt"
export VORNEX_PICTURE_DIR="$root/pictures"
mkdir -p "$VORNEX_PICTURE_DIR"
# The companion's event log records everything up to severity 4 (its profile
# folder is the common data folder, C:\ProgramData\Tessaro\Vornex LT).
printf '[LOG]\r\nSEVERITY=4\r\n' >"$profile/DAT/VORNEXLT.DAT"

# The command registry: a key pair made now (the private half stays in this
# run's folder), its public half as config.ini's RegCmdsKey, and regCmds.dat
# signed with it in the common data folder. Its one command runs menu strings
# through the companion's own export; the session picks it from a menu.
if ! sign_registry "$root" $'; příkazy registru hlavní úlohy\r\nVORNEXLT.EXE\r\n:Ukázka registru:VXDEMO:obrys místnosti:acltRunMenuString:_setenv;VXLT_REG;1;:_line;1000,1000;3000,1000;3000,2500;1000,2500;1000,1000;;\r\n'; then
  echo "main_job: signing the command registry failed" >&2
  exit 1
fi

echo "main_job: starting $companion with \"$drawing\""
# Only a hung session is stopped: an ASan build on a busy machine needs minutes.
timeout 600 "$companion" "$drawing"
rc=$?
eventlog=$(find "$root" -name eventlog.bin -print -quit)
report_session "$rc" "$journal" --record "companion log" "${eventlog:-(none written)}" \
  --record "message boxes" "$root/msgbox.log" --record "dialogs shown" "$root/dialogs.log" \
  --record "resulting drawing" "$drawing" --pictures "$root/pictures" \
  --journal 'start|window|dde-client|link|cmd|user|menu|unknown|error|save|exit' \
  --view "the resulting drawing as an independent reader (ezdxf) sees it" \
  "$drawing" "$root/pictures/mainjob_drawing.png" <<'PY'
import collections, sys, ezdxf
from ezdxf_render import audit_and_render
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
count = collections.Counter((e.dxftype(), e.dxf.layer) for e in msp)
print(doc.dxfversion, ", ".join(f"{n} {t} on {l}" for (t, l), n in sorted(count.items())))
# The descriptions: the entities one association id ties together.
groups = collections.defaultdict(list)
for e in msp:
    if e.has_xdata("VX_ASSOCDESC"):
        data = e.get_xdata("VX_ASSOCDESC")
        groups[next(v for c, v in data if c == 1000)].append((e, data))
print(f"{len(groups)} descriptions (entities tied by their VX_ASSOCDESC data):")
names = {40: "DIMSCALE", 41: "DIMASZ", 45: "DIMRND", 73: "DIMTIH", 74: "DIMTOH", 172: "DIMTOFL",
         173: "DIMSAH", 174: "DIMTIX", 176: "DIMCLRD", 341: "DIMLDRBLK", 342: "DIMBLK"}
for ident, members in groups.items():
    kinds = collections.Counter(f"{e.dxftype()} on {e.dxf.layer}" for e, _ in members)
    print(f"  {ident}: " + ", ".join(f"{n} {k}" for k, n in sorted(kinds.items())))
    for e, data in members:
        if e.dxftype() == "MTEXT":
            print(f"    MTEXT {e.text!r} at {tuple(round(v) for v in e.dxf.insert)[:2]}")
        if e.dxftype() in ("MTEXT", "LEADER"):
            print(f"    {e.dxftype()} data {' '.join(str(v) for c, v in data)}")
        if e.dxftype() == "LEADER":
            points = " -> ".join(str(tuple(round(v) for v in p)[:2]) for p in e.vertices)
            print(f"    LEADER {points}, dimension style {e.dxf.dimstyle}")
            acad = e.get_xdata("ACAD") if e.has_xdata("ACAD") else []
            values = [v for c, v in acad if c in (1070, 1040, 1005)]
            pairs = [f"{names.get(k, k)}={v!r}" for k, v in zip(values[0::2], values[1::2])]
            if any(c == 1000 and v == "DSTYLE" for c, v in acad):
                print(f"    LEADER overrides {' '.join(pairs)}")
audit_and_render(doc, msp, sys.argv[2])
PY

# The riser section: the three-floor sample plan in a runtime root of its own
# (build/.../mainjob/riser), the drainage module beside the companion with
# the element-properties stand-in and the database library, the sample
# databases on C:\TZB, the profile's building-services settings files, and a
# registry whose one command runs the module's export Drenix. The property
# sheet is played by the same dialog script (a picture of it, and OK).
riser="$root/riser"
mkdir -p "$riser/drawings"
chmod 700 "$riser"
riser_drawing="$riser/drawings/rez.dxf"
python3 "$src/data/drawings/make_riser_plans.py" "$riser/plans" &&
  cp "$riser/plans/riser_stack.dxf" "$riser_drawing"
install_session "$riser" "$src/tools/main_riser_session.txt" riser-section || exit 1
riser_journal=$session_journal
for file in Drenix.vrx Drenix.vxr WIZARD.DLL varnadb.dll; do
  cp "$bin/$file" "$program_folder/$file"
done
mkdir -p "$riser/drives/c/TZB"
cp "$build"/data/tzb/{Z,E,T,V}.sqlite "$riser/drives/c/TZB/"
cp "$build"/data/tzb/DAT/{TZB_LIN.DAT,TZB_SET.DAT,TZB.INI} "$profile/DAT/"
printf '[LOG]\r\nSEVERITY=4\r\n[TZBDBPATH]\r\nDBPATH=C:\\TZB\r\n' >"$profile/DAT/VORNEXLT.DAT"
if ! sign_registry "$riser" $'; modul Drenix\r\nDrenix.vrx\r\n:Řez kanalizací:VXDRENIX::Drenix:\r\n'; then
  echo "main_job: signing the riser section's command registry failed" >&2
  exit 1
fi
echo "main_job: starting $companion with \"$riser_drawing\" (the riser section)"
timeout 600 "$companion" "$riser_drawing"
riser_rc=$?
report_session "$riser_rc" "$riser_journal" --record "message boxes" "$riser/msgbox.log" \
  --record "resulting drawing" "$riser_drawing" \
  --view "the riser section as an independent reader (ezdxf) sees it" "$riser_drawing" \
  "$root/pictures/mainjob_riser_section.png" "$riser/plans/riser_stack.dxf" \
  "$root/pictures/mainjob_riser_drawing.png" <<'PY'
import sys, ezdxf
from ezdxf_render import audit_and_render, new_entities, render
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
BASE_X = 40000.0
# Part kinds by the element code's third field, with their type codes (the order at one level).
TYPES = {"TR": (387, "pipe piece"), "KO45": (899, "bend"), "KO87": (899, "bend"), "OD45": (1411, "branch"),
         "OD87": (1411, "branch"), "DO": (3459, "three-way branch"), "DO67": (3459, "three-way branch"),
         "RE": (4483, "reducer"), "CT": (65825, "cleaning piece")}
def data(e):
    if not e.has_xdata("TZB_DATA"):
        return None, {}
    v = [t[1] for t in e.get_xdata("TZB_DATA")]
    return v[0], dict(zip(v[1::2], v[2::2]))
floors, parts, flows, capacities, plan_labels, plan_pipes = set(), {}, [], [], 0, []
for e in msp:
    t = e.dxftype()
    code, pairs = data(e)
    if e.has_xdata("DRENIX"):
        plan_labels += 1
    if t == "LINE" and e.dxf.layer == "VXREZPODLAZI":
        floors.add(round(e.dxf.start.y))
    elif t == "TEXT" and e.dxf.text.startswith("Q = "):
        flows.append((e.dxf.insert.x, e.dxf.text))
    elif t == "TEXT" and e.dxf.text.startswith("Qmax = "):
        capacities.append((e.dxf.insert.x, e.dxf.text))
    elif t == "INSERT" and code and code.startswith("Z-HT-") and e.dxf.insert.x > BASE_X - 20000:
        fields = code.split("-")
        number, kind = TYPES.get(fields[2], (0, fields[2]))
        dn = pairs.get("DN") or (fields[3] if len(fields) > 3 else "?")
        parts.setdefault(round(e.dxf.insert.x), []).append((e.dxf.insert.y, number, kind, dn))
    elif t in ("LINE", "LWPOLYLINE") and code and "DN" in pairs and e.dxf.layer == "ZTI_KANALIZACE":
        plan_pipes.append(pairs["DN"])
print(f"floor lines at levels {', '.join(str(f) for f in sorted(floors))} (mm over the base point)")
for x, items in sorted(parts.items()):
    if sum(1 for i in items if i[1] == 387) < 2:
        continue
    items.sort()
    flow = min(flows, key=lambda f: abs(f[0] - x))[1] if flows else "no flow"
    capacity = min(capacities, key=lambda f: abs(f[0] - x))[1] if capacities else "no capacity"
    print(f"stack at x {x - BASE_X:.0f}: {len(items)} parts, DN from foot to top "
          f"{' '.join(i[3] for i in items)}; {flow}, {capacity}")
    print("  " + ", ".join(f"{i[2]} DN {i[3]}" for i in items))
print(f"{plan_labels} stand labels in the plan (DRENIX data); the plan's pipes with DN: {' '.join(sorted(plan_pipes))}")
# The whole drawing (the plan and the section 40 m apart), then the section
# alone: what the session drew right of the plan.
audit_and_render(doc, msp, sys.argv[4])
section = [e for e in new_entities(sys.argv[3], msp) if e.dxftype() != "INSERT" or e.dxf.insert.x > BASE_X - 20000]
section = [e for e in section if e.dxftype() == "INSERT" or
           any(getattr(e.dxf, a).x > BASE_X - 20000 for a in ("start", "insert", "center") if e.dxf.hasattr(a)) or
           (e.dxftype() == "LWPOLYLINE" and any(x > BASE_X - 20000 for x, y in e.get_points("xy")))]
print(f"the section: {len(section)} new entities right of the plan")
render(doc, msp, sys.argv[2], section)
PY

# The ts2d270 session: the sample plan in a runtime root of its own
# (build/.../mainjob/ts2d270), the module beside the companion, the
# steel-profile catalogue where the library settings say (C:\Profily), and a
# registry whose three commands run the module's plain exports: the
# multi-row description, the chevrons and the steel-profile browser. The
# dialogs are played by their own script (a picture of each as filled).
ts="$root/ts2d270"
mkdir -p "$ts/drawings" "$ts/drives/c/Profily"
chmod 700 "$ts"
ts_drawing="$ts/drawings/pudorys.dxf"
cp "$src/data/drawings/plan.dxf" "$ts_drawing"
install_session "$ts" "$src/tools/main_ts2d270_session.txt" ts2d270 || exit 1
ts_journal=$session_journal
cp "$bin/Ts2D270.vrx" "$bin/Ts2D270.vxr" "$program_folder/"
cp "$build/data/profiles/KalvorProfiles2012.sqlite" "$ts/drives/c/Profily/"
printf '[LOG]\r\nSEVERITY=4\r\n' >"$profile/DAT/VORNEXLT.DAT"
printf '[LIBRARY_PATHS]\r\nS_LIBRARY=C:\\Profily\r\n' >"$profile/DAT/Library.ini"
if ! sign_registry "$ts" $'; modul Ts2D270\r\nTs2D270.vrx\r\n:Víceřádkový popis:VXPOPIS::desc270:\r\n:Šipky:VXSIPKY::chevronPlacing:\r\n:Ocelové profily:VXPROFILY::insertS:\r\n'; then
  echo "main_job: signing the ts2d270 session's command registry failed" >&2
  exit 1
fi
export VORNEX_DIALOG_SCRIPT="$src/tools/main_ts2d270_dialogs.txt"
echo "main_job: starting $companion with \"$ts_drawing\" (ts2d270)"
timeout 600 "$companion" "$ts_drawing"
ts_rc=$?
report_session "$ts_rc" "$ts_journal" --record "message boxes" "$ts/msgbox.log" \
  --record "dialogs shown" "$ts/dialogs.log" --record "resulting drawing" "$ts_drawing" \
  --journal 'menu|error|unknown|script-timeout|save|exit' \
  --view "the ts2d270 drawing as an independent reader (ezdxf) sees it" \
  "$ts_drawing" "$src/data/drawings/plan.dxf" "$root/pictures" <<'PY'
import collections, math, sys, ezdxf, ezdxf.path
from ezdxf_render import audit_and_render, new_entities, render
from shapely.geometry import LineString
from shapely.ops import polygonize, unary_union
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
pictures = sys.argv[3]
count = collections.Counter((e.dxftype(), e.dxf.layer) for e in msp)
print(doc.dxfversion, ", ".join(f"{n} {t} on {l}" for (t, l), n in sorted(count.items())))
new = new_entities(sys.argv[2], msp)
print(f"{len(new)} new entities")
# The steel sections: the profile browser's inserts (its block and its data), with the axis lines
# through their insertion points.
sections = [e for e in new if e.dxftype() == "INSERT" and e.dxf.name.startswith("VX_S_")]
chevrons = [e for e in new if e.dxftype() == "LINE" and e.dxf.layer == "SIPKY"]
def near(e, p, r=400.0):
    points = [e.dxf.start, e.dxf.end] if e.dxftype() == "LINE" else []
    return points and all(math.hypot(q.x - p.x, q.y - p.y) < r for q in points)
def outline(insert):
    """The section's outline as shapely polygons of its exploded lines and arcs."""
    lines, todo = [], [insert]
    while todo:
        for v in todo.pop().virtual_entities():
            if v.dxftype() == "INSERT":
                todo.append(v)
            elif v.dxftype() in ("LINE", "ARC", "LWPOLYLINE", "POLYLINE", "CIRCLE"):
                # To the micrometre, so that the pieces meet where they end.
                points = [(round(p.x, 3), round(p.y, 3)) for p in ezdxf.path.make_path(v).flattening(0.01)]
                if len(points) > 1:
                    lines.append(LineString(points))
    return unary_union(list(polygonize(unary_union(lines))))
section_parts = []
for e in sections:
    data = [v for c, v in e.get_xdata("VX2D_S")] if e.has_xdata("VX2D_S") else []
    name = data[3] if len(data) > 3 else "?"
    area = outline(e).area / 100.0
    axes = [a for a in new if a.dxftype() == "LINE" and a.dxf.layer != "SIPKY" and near(a, e.dxf.insert)]
    section_parts.append((name, [e] + axes))
    print(f"section {name}: block {e.dxf.name!r} on {e.dxf.layer} at "
          f"({e.dxf.insert.x:.0f}, {e.dxf.insert.y:.0f}) turned {e.dxf.rotation:.1f} deg, "
          f"outline area {area:.2f} cm2, {len(axes)} axes on {sorted({a.dxf.layer for a in axes})}")
# The chevrons: lines across the band from wall to wall, their spacing along it.
xs = sorted((e.dxf.start.x + e.dxf.end.x) / 2 for e in chevrons)
spacing = " ".join(f"{b - a:.0f}" for a, b in zip(xs, xs[1:]))
ends = sorted({(round(min(e.dxf.start.y, e.dxf.end.y)), round(max(e.dxf.start.y, e.dxf.end.y))) for e in chevrons})
print(f"{len(chevrons)} chevrons at x {' '.join(f'{x:.0f}' for x in xs)}, spacing {spacing}, from/to y {ends}")
# The description: the rest the session drew; its rows and where they stand.
taken = {id(e) for e in chevrons} | {id(p) for _, parts in section_parts for p in parts}
description = [e for e in new if id(e) not in taken]
kinds = collections.Counter(f"{e.dxftype()} on {e.dxf.layer}" for e in description)
print("description: " + ", ".join(f"{n} {k}" for k, n in sorted(kinds.items())))
for e in description:
    if e.dxftype() in ("TEXT", "MTEXT"):
        text = e.dxf.text if e.dxftype() == "TEXT" else e.text
        print(f"  row {text!r} at ({e.dxf.insert.x:.0f}, {e.dxf.insert.y:.0f})")
    elif e.dxftype() == "INSERT":
        texts = [a.dxf.text for a in e.attribs] if e.attribs else []
        print(f"  INSERT {e.dxf.name} at ({e.dxf.insert.x:.0f}, {e.dxf.insert.y:.0f}) {texts}")
audit_and_render(doc, msp, f"{pictures}/mainjob_ts2d270_drawing.png")
render(doc, msp, f"{pictures}/mainjob_ts2d270_popis.png", description)
render(doc, msp, f"{pictures}/mainjob_ts2d270_sipky.png", chevrons)
for name, parts in section_parts:
    render(doc, msp, f"{pictures}/mainjob_ts2d270_{name.replace(' ', '').lower()}.png", parts)
PY

# The water-supply calculation: the sample house in a runtime root of its own
# (build/.../mainjob/water), the drainage module with the element-properties
# stand-in and the database library beside the companion, the sample
# databases, the profile's building-services settings files, and a registry
# whose one command runs the module's export TzbPlumbingCalc.
water="$root/water"
mkdir -p "$water/drawings" "$water/drives/c/TZB"
chmod 700 "$water"
water_drawing="$water/drawings/dum.dxf"
cp "$src/data/drawings/water_house.dxf" "$water_drawing"
install_session "$water" "$src/tools/main_water_session.txt" water-supply || exit 1
water_journal=$session_journal
for file in Drenix.vrx Drenix.vxr WIZARD.DLL varnadb.dll; do
  cp "$bin/$file" "$program_folder/$file"
done
cp "$build"/data/tzb/{Z,E,T,V}.sqlite "$water/drives/c/TZB/"
cp "$build"/data/tzb/DAT/{TZB_LIN.DAT,TZB_SET.DAT,TZB.INI} "$profile/DAT/"
printf '[LOG]\r\nSEVERITY=4\r\n[TZBDBPATH]\r\nDBPATH=C:\\TZB\r\n' >"$profile/DAT/VORNEXLT.DAT"
if ! sign_registry "$water" $'; modul Drenix\r\nDrenix.vrx\r\n:Výpočet vodovodu:VXVODA::TzbPlumbingCalc:\r\n'; then
  echo "main_job: signing the water-supply session's command registry failed" >&2
  exit 1
fi
export VORNEX_DIALOG_SCRIPT="$src/tools/main_water_dialogs.txt"
echo "main_job: starting $companion with \"$water_drawing\" (the water supply)"
timeout 600 "$companion" "$water_drawing"
water_rc=$?
report_session "$water_rc" "$water_journal" --record "message boxes" "$water/msgbox.log" \
  --record "resulting drawing" "$water_drawing" \
  --view "the water-supply network as an independent reader (ezdxf) sees it" \
  "$water_drawing" "$src/data/drawings/water_house.dxf" "$root/pictures" <<'PY'
import collections, math, sys, ezdxf
from ezdxf_render import audit_and_render, new_entities, render
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
count = collections.Counter((e.dxftype(), e.dxf.layer) for e in msp)
print(doc.dxfversion, ", ".join(f"{n} {t} on {l}" for (t, l), n in sorted(count.items())))
def tzb(e):
    if not e.has_xdata("TZB_DATA"):
        return None, {}
    v = [t[1] for t in e.get_xdata("TZB_DATA")]
    return v[0], dict(zip(v[1::2], v[2::2]))
def key(p):
    return (round(p[0], 1), round(p[1], 1))
# The network: every pipe segment an edge; the items' connection points
# (TZB_INSPT, each with a point along x after it) its nodes.
pipes, items = [], []
for e in msp:
    code, pairs = tzb(e)
    if not code:
        continue
    if e.dxftype() in ("LINE", "LWPOLYLINE") and code[:3] in ("ZPS", "ZPT", "ZPC"):
        points = [e.dxf.start, e.dxf.end] if e.dxftype() == "LINE" else list(e.get_points("xy"))
        for a, b in zip(points, points[1:]):
            pipes.append((code[2], key(a), key(b), pairs))
    elif e.dxftype() == "INSERT":
        at = e.dxf.insert
        rel = [v for c, v in e.get_xdata("TZB_INSPT") if c == 1010][0::2] if e.has_xdata("TZB_INSPT") else [(0, 0)]
        items.append((code, pairs, [key((at.x + p[0], at.y + p[1])) for p in rel]))
# Risers of one label and water kind are one node over the floors; the
# heater's cold inlet feeds its hot outlet.
same = {}
def node(p):
    while p in same:
        p = same[p]
    return p
def join(a, b):
    a, b = node(a), node(b)
    if a != b:
        same[b] = a
risers = collections.defaultdict(list)
consumers = collections.defaultdict(list)
root = None
for code, pairs, points in items:
    if code == "ZST0000-0001":
        risers[(pairs.get("OZ"), pairs.get("TP"))].append(points[0])
    elif code == "ZZC0000-0009":
        join(points[0], points[1])
    elif code == "ZZC0000-0024":
        root = points[0]
    elif "Qa" in pairs:
        consumers[points[0]].append((code, float(pairs["Qa"])))
for points in risers.values():
    for p in points[1:]:
        join(points[0], p)
# Every supply pipe's consumers: those beyond it from the main supply (the
# circulation supplies none).
graph = collections.defaultdict(list)
for i, (kind, a, b, _) in enumerate(pipes):
    if kind in "ST":
        graph[node(a)].append((node(b), i))
        graph[node(b)].append((node(a), i))
load = collections.defaultdict(list)
for p, q in consumers.items():
    load[node(p)] += q
supplied = collections.defaultdict(list)
def walk(at, came):
    below = list(load.get(at, []))
    for nxt, i in graph[at]:
        if i != came:
            part = walk(nxt, i)
            supplied[i] = part
            below += part
    return below
if root:
    walk(node(root), None)
# d = 35.7 sqrt(Q / v) with Q = sqrt(sum qa^2) and v = 1.5 m/s, the first size of the drawing's material
# (outside diameter x wall) whose bore is not below d.
sizes = {"Plastové potrubí": ["16x2.2", "20x2.8", "25x3.5", "32x4.4", "40x5.5", "50x6.9", "63x8.6", "75x10.3"]}
def bore(size):
    outside, wall = (float(v) for v in size.split("x"))
    return outside - 2 * wall
material = next((pairs["Materiál"] for _, _, _, pairs in pipes if "Materiál" in pairs), "?")
as_computed = 0
for i, (kind, a, b, pairs) in sorted(enumerate(pipes), key=lambda t: (t[1][0], t[1][1], t[1][2])):
    feeds = supplied.get(i, [])
    q = math.sqrt(sum(qa * qa for _, qa in feeds))
    d = 35.7 * math.sqrt(q / 1.5)
    size = next((s for s in sizes.get(material, []) if bore(s) >= d), None)
    got = pairs.get("Dimenze", "<none>")
    as_computed += got == f"{size}"
    taps = sum(1 for code, _ in feeds if code == "ZVY0000-0001")
    print(f"pipe {kind} {a[0]:.0f},{a[1]:.0f}-{b[0]:.0f},{b[1]:.0f}: Dimenze {got}, Materiál {pairs.get('Materiál', '<none>')}; "
          f"feeds {taps} taps and {len(feeds) - taps} mixers, design flow Q = {q:.3f} l/s, d = {d:.1f} mm, "
          f"size {size}")
print(f"{len(pipes)} pipes, {as_computed} with the Dimenze computed over the network")
audit_and_render(doc, msp, f"{sys.argv[3]}/mainjob_water_drawing.png")
# The pipes the calculation wrote back: each as drawn, now with its size.
sized = [e for e in msp if e.dxftype() in ("LINE", "LWPOLYLINE") and (tzb(e)[0] or "")[:3] in ("ZPS", "ZPT", "ZPC")
         and "Dimenze" in tzb(e)[1]]
render(doc, msp, f"{sys.argv[3]}/mainjob_water_pipes.png", sized)
PY
for code in "$rc" "$riser_rc" "$ts_rc" "$water_rc"; do
  [ "$code" -eq 0 ] || exit "$code"
done
exit 0
