#pragma once
// The one rule every floor value is held to, wherever it comes from: a
// level, slab or soffit cell of the floor page, its top-height combo, a
// value stored in Drenix.DAT (FLOOR_INFO, the FLOOR_PAGE defaults and
// remembered heights). A value is a number; a slab and a soffit are not
// negative and together stay under their storey; a storey (a floor's level
// to the next floor's, the top floor's own height) is 1.5 to 20 m. Two
// floors closer than that are one floor typed twice; a taller storey is a
// slip of a digit (no building storey reaches it).
//
// Each check gives the reason in Czech ("" when the value keeps the rule):
// the page puts it after its head ("... nebyla přijata, platí dál ..."),
// the load after the stored key and text. Numbers in a reason are written
// so that they never read as the limit they break ("jen 1499,5 mm,
// nejméně 1500 mm", never "jen 1500 mm, nejméně 1500 mm"). Lengths are in
// drawing units unless named millimetres. Main thread; module texts current.

#include <string>

namespace drenix {

struct PCutFloor;

namespace floor_rule {

constexpr double leastStoreyMm = 1500, tallestStoreyMm = 20000;

// A millimetre value as the limit beside it needs it: no more decimals than
// keep it on its own side of the limit; a decimal comma.
std::string boundText(double millimetres, double limitMillimetres);
// A length in millimetres with its decimals kept (none for a whole
// millimetre, at most six), with `point` as the decimal mark.
std::string keptText(double units, char point);

// A slab or soffit typed or stored as `text`, read as `units`: not negative.
std::string thicknessRefusal(const std::string& text, double units);
// A storey of the named floor, `storey` from its level to the next floor's
// (or its own height at the top), holding its slab and soffit.
std::string storeyRefusal(const std::string& floor, double storey, double slab, double soffit);
// Two floors whose levels lie `apart` from each other.
std::string levelsRefusal(const std::string& lower, const std::string& upper, double apart);

} // namespace floor_rule

} // namespace drenix
