#pragma once
// The exchange files of the work folder, by the names the CAD and the
// companion both use (the CAD's exports are written by command texts that
// name them; every reader, writer and sweeper of the folder takes them from here).

// The CAD's export of the picked objects, loaded as the input database.
inline constexpr const char* dxfInFileName = "DXFIN.DXF";
// The CAD's export that some round trips make before DXFIN.DXF (the last
// object or the previous selection).
inline constexpr const char* pointFileName = "POINT.DXF";
// A copy of DXFIN.DXF, or the CAD's export of a template drawing.
inline constexpr const char* dxfTmpFileName = "DXFTMP.DXF";
// The binary exchange's output.
inline constexpr const char* dxfOutBinFileName = "DXFOUTB.DXF";
// The text exchange's output.
inline constexpr const char* dxfOutTextFileName = "DXFOUTT.DXF";
// The layer, linetype and text style definitions inserted before the output.
inline constexpr const char* dxfOutDefFileName = "DXFOUTDEF.DXF";
