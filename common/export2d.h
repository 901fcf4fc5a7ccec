#pragma once
// The module API table `Export2D`: the one binary contract between the
// companion and every module. `GetExport2D` returns a fixed array of
// 1158 pointer-sized slots; modules compiled against it index it by
// position, so slot numbers never change. Slot n lies at n times the pointer
// size (a 32-bit host keeps the same order with 4-byte slots).
//
// Slot 0 holds no function: its first byte is 1 (the host is the companion
// "VORNEXLT.EXE"; the other host program leaves it 0) and the slot's other
// bytes are 0. Slots 1 to 130 hold the services named below or null; slots
// 131 to 1157 stay null. A null slot is a service this host does not offer:
// callers test every slot before they call it, which `export2d::slot`
// makes the natural way to call one:
//
//     void** api = vxmodule::hostTable(); // common/module_host.h
//     if (auto getPoint = export2d::slot<export2d::slotGetPoint>(api))
//         getPoint(nullptr, "Bod:", point);
//
// This header holds the layout only (slot numbers, the C types of the
// services, the typed accessors); the companion fills its table once at
// start-up. Plain C types throughout, so that modules and the library
// compiled into them can include it: texts are CP1250 `char*` (wide ones
// UTF-16 `char16_t*`), group-code lists are `resbuf_16` (common/resbuf.h),
// windows are the platform's 64-bit window handles, handles of services
// are opaque struct pointers. Results are the result codes of resbuf.h
// unless a slot says otherwise. Nothing behind a slot throws.
//
// Ownership: records returned by `alt_entnext`, `alt_blknext` and
// `FindTableRecord` belong to the input database (read, never free); wide
// ("W") results are heap copies that belong to the caller; `alt_layerfind`,
// `GetTextStyles`, `GetCurrentTextStyle`, `GetVar`, `GetAcadEnv`,
// `FindLinPatFile`, `GetStoredSetting` and `GetPickedPoints` return data the
// companion keeps until the next call of the same service.

#include "common/resbuf.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Handles that services give out and take back; modules never look inside.
struct dictEntry;          // cursor over the objects a named dictionary owns
class linFile;             // an opened linetype definition file
struct linetypeShapeEntry; // one shape element of a linetype
struct hatchPattern;       // one pattern of a hatch pattern file
namespace tzbDatabase {
class Database; // a building-services database of the database library
}

namespace export2d {

inline constexpr int slotCount = 1158;
// Slots 1 to lastServiceSlot may hold services; the rest stay null.
inline constexpr int lastServiceSlot = 130;

// A window handle as the platform keeps it (plat::HWND).
using Window = std::uint64_t;

// ---- the C type of every service, in slot order

// Library folders and their share locks.
using GetLibraryPathFn = bool (*)(int index, char* buffer, int size);
using LockLibraryFn = int (*)(int index, int flags); // 1 granted, 2 read lock instead, 3 failed

// Layer keys and the layer maps. Text buffers with sizes get at most size - 1
// bytes and a zero; int out-pointers may be null; `table` non-zero selects
// the drawing's map, zero the profile's.
using GetLayerKeyByIndexFn = bool (*)(int index, char* key, int keySize, char* layer, int layerSize,
                                      char* linetype, int linetypeSize, char* description,
                                      int descriptionSize, int* colour, int* flags, int* lineweight,
                                      int* plot, int* internal, int table);
using SetLayerKeyFn = bool (*)(const char* key, const char* layer, const char* linetype,
                               const char* description, int colour, int flags, int lineweight, int plot,
                               int internal, int table);
using StoreLayerKeysFn = bool (*)(int mode);
using ReloadLayerMapsFn = bool (*)(int withDrawing);
using GetLinetypeByIndexFn = bool (*)(int index, char* name, int nameSize, char* description,
                                      int descriptionSize);
using GetLayerFromKeyFn = bool (*)(const char* key, char* layer, int layerSize, int queue);
using GetKeyFromLayerFn = bool (*)(const char* layer, char* key, int keySize);
using CreatePendingLayersFn = bool (*)(int create);
using ResetLayerMapFn = void (*)(int mode);
using SetLayerMapFileFn = void (*)(const char* path); // null clears it
using SetLayerKeysTagFn = void (*)(const char* text, int number);
// Copies the tag text without a size limit; gives the number.
using GetLayerKeysTagFn = int (*)(char* text, int* number);
// The dash lengths of a linetype, kept by the companion until the next call.
using GetLinetypeDefFn = bool (*)(const char* linetype, double** dashes, unsigned* count);
using GetLayerKeyFn = bool (*)(const char* key, char* layer, int layerSize, char* linetype, int linetypeSize,
                               char* description, int descriptionSize, int* colour, int* flags,
                               int* lineweight, int* plot, int* internal, int table);
using SetLayerKeysEnabledFn = unsigned char (*)(int on); // the previous value

// Input from the user and commands sent to the CAD.
// `mode` as the CAD's selection modes; `first` and `second` are points
// (const double[3]) or a point list (resbuf_16 chain) as the mode needs.
using SsGetFn = int (*)(const char* mode, const void* first, const void* second, int erase);
using SendCommandFn = int (*)(const char* text);
// `base` null or three reals; `prompt` null, a text or a string id; `point` three reals.
using GetPointFn = int (*)(const double* base, const char* prompt, double* point);
using GetPointWFn = int (*)(const double* base, const char16_t* prompt, double* point);
using GetStringFn = int (*)(const char* prompt, const char* defaultText, char* buffer, int size);

// The picked objects (the input database).
using EntNextFn = resbuf_16* (*)(int restart);  // alt_entnext, alt_blknext
using EntNextWFn = resbuf_16* (*)(int restart); // alt_entnextW, alt_blknextW: UTF-16 copies
using GetDxfInCountFn = int (*)();
using FindTableRecordFn = resbuf_16* (*)(const char* table, const char* record);
using LayerFindFn = resbuf_16* (*)(const char* keyOrName);
using LayerFindWFn = resbuf_16* (*)(const char16_t* keyOrName);
// The buffer must hold 17 bytes (16 hexadecimal digits and the zero).
using FindBlockHandleFn = bool (*)(const char* block, char* buffer);
using GetInsertBlockNameFn = bool (*)(const char* handle, char* buffer, int size, int resolveDynamic);
using GetInsertBlockNameWFn = bool (*)(const char16_t* handle, char16_t* buffer, int size,
                                       int resolveDynamic);
using ResetDxfInFn = int (*)();
using EntMakeDxfInFn = int (*)(const resbuf_16* list); // null ends the input
using EntMakeDxfInWFn = int (*)(const resbuf_16* list);
// The points of the last fence selection (typePoint3d nodes) or null.
using GetPickedPointsFn = resbuf_16* (*)();

// The two exchanges (text and binary DXF written for the CAD to insert).
using EntMakeFn = int (*)(const resbuf_16* list); // alt_entmake_txt, alt_entmake_bin
using EntMakeBinWFn = int (*)(const resbuf_16* list, const char16_t* unused);
using DxfHeaderFn = void (*)(); // DXF_HEADER, DXF_HEADER_BIN
// DXF_EOF, DXF_EOF_BIN: 1 commits, -1 restores the picked objects. 5100 the
// file was written and inserted; 0 there was nothing to insert (nothing made,
// or nothing picked to restore: nothing is lost); -5001 the file could not be
// written and nothing was inserted; -5003 no exchange was open.
using DxfEofFn = int (*)(int mode);
// Finish without inserting; `path` (a full path's room) gets the file's path.
using CloseDxfFn = int (*)(char* path); // CloseDxfTxt, CloseDxfBin
using CloseUndoGroupFn = void (*)();
// Block makers: phase 0 (const char* name, int flags, double x, double y,
// double z), phase 1 (const resbuf_16* list), phase 2 (char* name buffer;
// BlkMakeBinHandle also: intptr_t selector, char* handle buffer). The wide
// maker takes a char16_t* name, UTF-16 lists and a char16_t* name buffer.
using BlkMakeFn = int (*)(int phase, ...);

// Named dictionaries of the binary exchange.
using FindDictEntryFn = dictEntry* (*)(const char* name);
using NextOwnedObjectFn = resbuf_16* (*)(dictEntry* entry, const char** name, int restart);
using FreeDictEntryFn = void (*)(dictEntry* entry);

// Layers, variables and the drawing.
using EnsureLayersFn = bool (*)(int count, const char* const* names);
using GetVarFn = resbuf_16* (*)(const char* name, int valueType);
using GetVarStrFn = const char* (*)(const char* name);
using SetVarFn = int (*)(const char* name, const resbuf_16* value);
using GetDrawingScaleFn = double (*)();
using GetDrawingUnitsFn = int (*)();
using GetCurrentColorFn = int (*)();
using GetCmdActiveFn = int (*)(); // 2, 1, 0 or -1
using SetCurrentLayerFn = int (*)(const char* layer);
using SetCurrentLayerWFn = int (*)(const char16_t* layer);
// `text` may be a string id of the resource module (up to 0xFFFF).
using SetCurrentLayerRemapFn = int (*)(const char* text);
using SetCurrentLayerRemapWFn = int (*)(const char16_t* text);
// Flags in pairs: bits 0-1 off/on, 2-3 freeze/thaw, 4-5 lock/unlock.
using SetLayerStateFn = void (*)(const char* layer, int flags);
using SetLayerStateWFn = void (*)(const char16_t* layer, int flags);
using SetLayersStateFn = void (*)(const char* const* layers, int count, int flags);
using SetLayersStateWFn = void (*)(const char16_t* const* layers, int count, int flags);

// Coordinates: three reals converted in place.
using UcsWcsFn = int (*)(double* point, int vector); // UcsToWcs, WcsToUcs
using GetDxfInCentreFn = bool (*)(double* point);
using TransformDxfInFn = bool (*)(const double* vector, int mode);

// Selection and the module's dialogs.
// `text` is a prompt, or for method 8 a point list (const resbuf_16*).
using SelectObjectsFn = int (*)(const void* text, int method, int mode, double* point);
using BeginModuleDialogFn = int (*)(Window dialog, int* flags);
using EndModuleDialogFn = void (*)(Window dialog, int flags, unsigned char show);
using GetAcadWindowFn = Window (*)();
// A prompt of (const char*)1 stands for its default text, null or "" skips the step.
using MoveRotateLastFn = bool (*)(const double* base, const char* movePrompt, const char* rotatePrompt);
// Slot 102 takes a fourth argument: null, or the address of the default
// rotation angle (radians) a module offers.
using MoveRotateLast2Fn = bool (*)(const double* base, const char* movePrompt, const char* rotatePrompt,
                                   const double* defaultAngle);
using SendCommandNoCancelFn = bool (*)(const char* text);

// The CAD's environment values and folders.
using GetAcadEnvFn = const char* (*)(const char* name);
using SetAcadEnvFn = void (*)(const char* name, const char* value);
using GetProfilePathFn = int (*)(int flag, char* buffer, int size); // size - 1
using GetProfilePathWFn = int (*)(int flag, char16_t* buffer, int size);

// Text styles.
using GetTextStylesFn = const char* const* (*)(int* count); // null-terminated
using GetCurrentTextStyleFn = const char* (*)();
using GetSuperscriptCodeFn = const char* (*)(const char* style, int which); // 0 two, 1 three

// Group codes.
using IsGroupKindFn = bool (*)(int code); // IsStringGroup, IsBinaryGroup

// The installation and the host.
using GetInstallFlagsFn = unsigned (*)();
using GetHostReleaseFn = int (*)();
using GetHostKindFn = int (*)();
using GetVersionFn = unsigned (*)(); // GetVersionTZB, GetVersion2D: packed versions
using GetAppTitleFn = const char* (*)();
using GetDatabaseFn = tzbDatabase::Database* (*)(int category); // 'Z', 'E', 'T', 'V'; 0 closes all

// Support files.
using LoadHatchPatternsFn = void (*)(const char* folder, hatchPattern** patterns, std::uint64_t* count,
                                     bool onlyOne, const char* fileName, const char* patternName);
using GetLinFileShapesFn = linetypeShapeEntry* (*)(const char* linetype, linFile* file, unsigned* count,
                                                   void* unused);
using GetLinFileEntryFn = const char* (*)(linFile* file, unsigned index, const char** description,
                                          const char** comment);
using CloseLinFileFn = void (*)(linFile* file);
using OpenLinFileFn = linFile* (*)(const char* fileName);  // null: the default linetype file
using GetLinPatFileNameFn = const char* (*)(int fileType); // 0..3
using FindLinPatFileFn = const char* (*)(const char* category, int fileType);
// `name` may be a string id; 1 supported, 0 not.
using IsDxfVersionSupportedFn = int (*)(const char* name);
using IsDxfVersionSupportedWFn = int (*)(const char16_t* name);

// Settings stored in the drawing (bytes kept by the store until it changes).
using GetStoredSettingFn = bool (*)(const char* key, const unsigned char** data, unsigned* length);
using SetStoredSettingFn = bool (*)(const char* key, const void* data, unsigned length);

// The event log: the arguments after `firstType` come as the module's own
// variable-argument list (type and value pairs ending with type 0).
using WriteEventLogFn = void (*)(unsigned severity, unsigned category, unsigned code, int firstType,
                                 std::va_list arguments);

// Ignores its arguments and gives 0.
using ReservedServiceFn = int (*)(...);

// ---- slot numbers

// X(slot, constant suffix, the service's name, its type)
#define VX_EXPORT2D_SLOTS(X)                                                                                 \
    X(1, GetLibraryPath, "GetLibraryPath", GetLibraryPathFn)                                                 \
    X(2, GetLayerKeyByIndex, "GetLayerKeyByIndex", GetLayerKeyByIndexFn)                                     \
    X(3, SetLayerKey, "SetLayerKey", SetLayerKeyFn)                                                          \
    X(4, StoreLayerKeys, "StoreLayerKeys", StoreLayerKeysFn)                                                 \
    X(5, ReloadLayerMaps, "reloadLayerMaps", ReloadLayerMapsFn)                                              \
    X(6, GetLinetypeByIndex, "GetLinetypeByIndex", GetLinetypeByIndexFn)                                     \
    X(7, GetLayerFromKey, "GetLayerFromKey", GetLayerFromKeyFn)                                              \
    X(8, GetKeyFromLayer, "GetKeyFromLayer", GetKeyFromLayerFn)                                              \
    X(9, CreatePendingLayers, "CreatePendingLayers", CreatePendingLayersFn)                                  \
    X(10, ResetLayerMap, "ResetLayerMap", ResetLayerMapFn)                                                   \
    X(11, SetLayerMapFile, "SetLayerMapFile", SetLayerMapFileFn)                                             \
    X(12, SsGet, "SsGet", SsGetFn)                                                                           \
    X(13, AltEntNext, "alt_entnext", EntNextFn)                                                              \
    X(14, AltEntMakeTxt, "alt_entmake_txt", EntMakeFn)                                                       \
    X(15, AltEntMakeBin, "alt_entmake_bin", EntMakeFn)                                                       \
    X(16, DxfHeader, "DXF_HEADER", DxfHeaderFn)                                                              \
    X(17, DxfHeaderBin, "DXF_HEADER_BIN", DxfHeaderFn)                                                       \
    X(18, DxfEof, "DXF_EOF", DxfEofFn)                                                                       \
    X(19, DxfEofBin, "DXF_EOF_BIN", DxfEofFn)                                                                \
    X(20, GetAcadWindow, "GetAcadWindow", GetAcadWindowFn)                                                   \
    X(21, SendCommand, "SendCommand", SendCommandFn)                                                         \
    X(22, AltBlkNext, "alt_blknext", EntNextFn)                                                              \
    X(23, AltBlkMake, "alt_blkmake", BlkMakeFn)                                                              \
    X(24, AltBlkMakeBin, "alt_blkmake_bin", BlkMakeFn)                                                       \
    X(25, GetDxfInEntityCount, "GetDxfInEntityCount", GetDxfInCountFn)                                       \
    X(26, GetDxfInBlockCount, "GetDxfInBlockCount", GetDxfInCountFn)                                         \
    X(27, EnsureLayers, "EnsureLayers", EnsureLayersFn)                                                      \
    X(28, GetVar, "GetVar", GetVarFn)                                                                        \
    X(29, GetVarStr, "GetVarStr", GetVarStrFn)                                                               \
    X(30, SetLayerKeysTag, "SetLayerKeysTag", SetLayerKeysTagFn)                                             \
    X(31, GetLayerKeysTag, "GetLayerKeysTag", GetLayerKeysTagFn)                                             \
    X(32, GetDrawingScale, "GetDrawingScale", GetDrawingScaleFn)                                             \
    X(33, GetDrawingUnits, "GetDrawingUnits", GetDrawingUnitsFn)                                             \
    X(34, GetPoint, "GetPoint", GetPointFn)                                                                  \
    X(35, UcsToWcs, "UcsToWcs", UcsWcsFn)                                                                    \
    X(36, WcsToUcs, "WcsToUcs", UcsWcsFn)                                                                    \
    X(37, SelectObjects, "SelectObjects", SelectObjectsFn)                                                   \
    X(38, BeginModuleDialog, "BeginModuleDialog", BeginModuleDialogFn)                                       \
    X(39, EndModuleDialog, "EndModuleDialog", EndModuleDialogFn)                                             \
    X(40, GetAcadEnv, "GetAcadEnv", GetAcadEnvFn)                                                            \
    X(41, SetAcadEnv, "SetAcadEnv", SetAcadEnvFn)                                                            \
    X(42, GetProfilePath, "GetProfilePath", GetProfilePathFn)                                                \
    X(43, FindTableRecord, "FindTableRecord", FindTableRecordFn)                                             \
    X(44, LockLibrary, "LockLibrary", LockLibraryFn)                                                         \
    X(45, AltLayerFind, "alt_layerfind", LayerFindFn)                                                        \
    X(46, GetCmdActive, "GetCmdActive", GetCmdActiveFn)                                                      \
    X(47, ResetDxfIn, "ResetDxfIn", ResetDxfInFn)                                                            \
    X(48, BlkMakeDxfIn, "BlkMakeDxfIn", BlkMakeFn)                                                           \
    X(49, EntMakeDxfIn, "EntMakeDxfIn", EntMakeDxfInFn)                                                      \
    X(50, GetPickedPoints, "GetPickedPoints", GetPickedPointsFn)                                             \
    X(51, GetDatabase, "GetDatabase", GetDatabaseFn)                                                         \
    X(52, GetLinetypeDef, "GetLinetypeDef", GetLinetypeDefFn)                                                \
    X(53, FindBlockHandle, "FindBlockHandle", FindBlockHandleFn)                                             \
    X(54, BlkMakeBinHandle, "BlkMakeBinHandle", BlkMakeFn)                                                   \
    X(55, FindDictEntry, "FindDictEntry", FindDictEntryFn)                                                   \
    X(56, NextOwnedObject, "NextOwnedObject", NextOwnedObjectFn)                                             \
    X(57, FreeDictEntry, "FreeDictEntry", FreeDictEntryFn)                                                   \
    X(58, CloseUndoGroup, "CloseUndoGroup", CloseUndoGroupFn)                                                \
    X(59, GetTextStyles, "GetTextStyles", GetTextStylesFn)                                                   \
    X(60, GetLayerKey, "GetLayerKey", GetLayerKeyFn)                                                         \
    X(61, GetCurrentColor, "GetCurrentColor", GetCurrentColorFn)                                             \
    X(62, GetCurrentTextStyle, "GetCurrentTextStyle", GetCurrentTextStyleFn)                                 \
    X(64, IsStringGroup, "IsStringGroup", IsGroupKindFn)                                                     \
    X(65, IsBinaryGroup, "IsBinaryGroup", IsGroupKindFn)                                                     \
    X(67, GetString, "GetString", GetStringFn)                                                               \
    X(68, CloseDxfTxt, "CloseDxfTxt", CloseDxfFn)                                                            \
    X(69, CloseDxfBin, "CloseDxfBin", CloseDxfFn)                                                            \
    X(72, GetInstallFlags, "GetInstallFlags", GetInstallFlagsFn)                                             \
    X(73, GetHostRelease, "GetHostRelease", GetHostReleaseFn)                                                \
    X(74, GetHostKind, "GetHostKind", GetHostKindFn)                                                         \
    X(75, GetVersionTZB, "GetVersionTZB", GetVersionFn)                                                      \
    X(76, GetVersion2D, "GetVersion2D", GetVersionFn)                                                        \
    X(77, LoadHatchPatterns, "LoadHatchPatterns", LoadHatchPatternsFn)                                       \
    X(78, ReservedService, "ReservedService", ReservedServiceFn)                                             \
    X(79, GetSuperscriptCode, "GetSuperscriptCode", GetSuperscriptCodeFn)                                    \
    X(81, GetStoredSetting, "GetStoredSetting", GetStoredSettingFn)                                          \
    X(82, SetStoredSetting, "SetStoredSetting", SetStoredSettingFn)                                          \
    X(83, GetLinFileShapes, "GetLinFileShapes", GetLinFileShapesFn)                                          \
    X(84, GetLinFileEntry, "GetLinFileEntry", GetLinFileEntryFn)                                             \
    X(85, CloseLinFile, "CloseLinFile", CloseLinFileFn)                                                      \
    X(86, OpenLinFile, "OpenLinFile", OpenLinFileFn)                                                         \
    X(87, WriteEventLog, "WriteEventLog", WriteEventLogFn)                                                   \
    X(88, SetLayerKeysEnabled, "SetLayerKeysEnabled", SetLayerKeysEnabledFn)                                 \
    X(89, GetDxfInCentre, "GetDxfInCentre", GetDxfInCentreFn)                                                \
    X(90, TransformDxfIn, "TransformDxfIn", TransformDxfInFn)                                                \
    X(92, MoveRotateLast, "MoveRotateLast", MoveRotateLastFn)                                                \
    X(93, SendCommandNoCancel, "SendCommandNoCancel", SendCommandNoCancelFn)                                 \
    X(94, GetAppTitle, "GetAppTitle", GetAppTitleFn)                                                         \
    X(95, SetCurrentLayer, "SetCurrentLayer", SetCurrentLayerFn)                                             \
    X(96, SetCurrentLayerW, "SetCurrentLayerW", SetCurrentLayerWFn)                                          \
    X(97, SetVar, "setVar", SetVarFn)                                                                        \
    X(98, SetLayerState, "SetLayerState", SetLayerStateFn)                                                   \
    X(99, SetLayerStateW, "SetLayerStateW", SetLayerStateWFn)                                                \
    X(100, SetLayersState, "SetLayersState", SetLayersStateFn)                                               \
    X(101, SetLayersStateW, "SetLayersStateW", SetLayersStateWFn)                                            \
    X(102, MoveRotateLastAgain, "MoveRotateLast", MoveRotateLast2Fn)                                         \
    X(103, SetCurrentLayerRemap, "SetCurrentLayerRemap", SetCurrentLayerRemapFn)                             \
    X(104, SetCurrentLayerRemapW, "SetCurrentLayerRemapW", SetCurrentLayerRemapWFn)                          \
    X(106, GetLinPatFileName, "GetLinPatFileName", GetLinPatFileNameFn)                                      \
    X(107, FindLinPatFile, "FindLinPatFile", FindLinPatFileFn)                                               \
    X(109, GetProfilePathW, "GetProfilePathW", GetProfilePathWFn)                                            \
    X(110, AltLayerFindW, "alt_layerfindW", LayerFindWFn)                                                    \
    X(111, AltBlkMakeBinW, "alt_blkmake_binW", BlkMakeFn)                                                    \
    X(112, AltEntNextW, "alt_entnextW", EntNextWFn)                                                          \
    X(113, AltBlkNextW, "alt_blknextW", EntNextWFn)                                                          \
    X(114, AltEntMakeBinW, "alt_entmake_binW", EntMakeBinWFn)                                                \
    X(118, GetPointW, "GetPointW", GetPointWFn)                                                              \
    X(124, IsDxfVersionSupportedW, "IsDxfVersionSupportedW", IsDxfVersionSupportedWFn)                       \
    X(125, IsDxfVersionSupported, "IsDxfVersionSupported", IsDxfVersionSupportedFn)                          \
    X(126, EntMakeDxfInW, "EntMakeDxfInW", EntMakeDxfInWFn)                                                  \
    X(129, GetInsertBlockNameW, "GetInsertBlockNameW", GetInsertBlockNameWFn)                                \
    X(130, GetInsertBlockName, "GetInsertBlockName", GetInsertBlockNameFn)

// Slot 0: the host marker byte.
inline constexpr int slotHostMarker = 0;
#define VX_EXPORT2D_CONSTANT(n, id, name, type) inline constexpr int slot##id = n;
VX_EXPORT2D_SLOTS(VX_EXPORT2D_CONSTANT)
#undef VX_EXPORT2D_CONSTANT

// The type (and the Part's name) of the service in slot N; only slots that
// hold a service have one, so asking for another slot does not compile.
template <int N> struct SlotTraits;
#define VX_EXPORT2D_TRAITS(n, id, serviceName, type)                                                         \
    template <> struct SlotTraits<n> {                                                                       \
        using Fn = type;                                                                                     \
        static constexpr const char* name = serviceName;                                                     \
    };
VX_EXPORT2D_SLOTS(VX_EXPORT2D_TRAITS)
#undef VX_EXPORT2D_TRAITS

// Every service slot with its name, in slot order (the layout as data, for
// the table's checks).
struct ServiceSlot {
    int slot;
    const char* name;
};
#define VX_EXPORT2D_ENTRY(n, id, name, type) {n, name},
inline constexpr ServiceSlot serviceSlots[] = {VX_EXPORT2D_SLOTS(VX_EXPORT2D_ENTRY)};
#undef VX_EXPORT2D_ENTRY

// The table as the companion keeps it.
struct Table {
    void* slots[slotCount];
};
static_assert(sizeof(Table) == slotCount * sizeof(void*));
static_assert(sizeof(void*) != 8 || sizeof(Table) == 9264);

// The service in slot N of `table` as its own type; null when the table or
// the slot is null.
template <int N> inline typename SlotTraits<N>::Fn slot(void* const* table) {
    if (!table)
        return nullptr;
    return reinterpret_cast<typename SlotTraits<N>::Fn>(table[N]);
}

// Puts a service into slot N; the type must be the slot's.
template <int N> inline void setSlot(void** table, typename SlotTraits<N>::Fn service) {
    table[N] = reinterpret_cast<void*>(service);
}

// True when the table's host is the companion (the first byte of slot 0 is set).
inline bool hostIsCompanion(void* const* table) {
    return table && *reinterpret_cast<const unsigned char*>(table) != 0;
}

} // namespace export2d
