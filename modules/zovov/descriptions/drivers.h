#pragma once
// What the description exports do behind their thin C entries: the combined
// leader, the single leader and the description edit read the picked objects
// (the host's alt_entnext), show their dialog or run the edit engine, and
// hand the new entities to the host; the IntelliCAD entries first test their
// host, ask the support module beside it and gather their arguments from the
// module API table.
//
// Results as the exports give them: 1 output written (or handed back), 0
// nothing done (also on Cancel and on every refusal), -1 a dialog that could
// not be created (combined leader) or a support module that refused. Nothing
// throws. One export at a time, on the host's calling thread; the bound host
// functions and `entityColour` are module-wide.

#include <cstdint>

namespace zovov {

// The owner window as the host hands it (the CAD's main window, or 0).
using OwnerWindow = std::uint64_t;

// The layer key of a text size class ("VXTEXTY_MALE", "VXTEXTY_STREDNI",
// "VXTEXTY_VELKE"), null for any other class.
const char* SizeClassLayerKey(int sizeClass);
// Writes the key into the caller's layer buffer (at least 16 bytes); any
// other class leaves the buffer unchanged.
void WriteSizeClassLayer(char* layer, int sizeClass);

// The create drivers read the first picked MTEXT as the text, the first LINE
// as the leader line and the text's rows; in the companion, whose round trip
// may take every picked object out of the drawing, everything else picked
// goes back unchanged once the description is written (the other texts' rows
// excepted: pieces of their exploded copies), as the very lists the host
// handed over: by those the companion tells them from what the output
// replaces, and leaves them in the drawing where it can.
//
// The combined leader (dialog "Sdružený odkaz"): 1, 0 or -1. `bracket` wraps
// the output in the binary exchange of the module API (IntelliCAD).
int ZovovDriver(OwnerWindow owner, int units, double scale, int colour, const char* layer,
                const char* dimStyle, int sizeClass, bool bracket);
// The single leader (dialog "Odkaz"): 1 or 0 (a dialog that could not be
// created gives 0).
int ZovovOdkazDriver(OwnerWindow owner, int units, double scale, int colour, const char* layer,
                     const char* dimStyle, int sizeClass, bool bracket);
// The description edit after the start: rebuilds the picked description or
// refuses with "Nesprávný výběr.", in the companion handing the description's
// kept objects back (1). Objects of other descriptions go back at once. In
// the companion an object the host refuses to take back ends the edit with 0.
int ZovovEditDriver(int units, double scale, int colour);
// The IntelliCAD edit of a combined leader: laid out again without its
// dialog, MTEXT and LINEs written (no LEADER); 1 or 0.
int ZovovEditICDriver(OwnerWindow owner, int units, double scale, int colour, const char* layer,
                      const char* associationId, int leaderShape, int lengthByText, double dimension1,
                      double dimension2);

// The IntelliCAD entries after the module-state switch. Each tests its host
// first (the host program, its module API table, host kind 3) and gives 0
// without one.
int ZovovICEntry(char** argv, bool singleLeader);
int ZovovEditICEntry();
int SetParamTextICEntry(char** argv);
int SetLeaderValICEntry(int type);
// No host test and no InitModule: the text settings file's default layer of
// class 1-4 into `buffer`; the number of characters copied, 0 for another
// class (buffer unchanged).
int GetDefLayerICEntry(char* buffer, int size, int type);

// The support module of the IntelliCAD commands, loaded beside the host.
inline constexpr const char* icadSupportModule = "vx2dsupp_3.02_9.irx";

} // namespace zovov
