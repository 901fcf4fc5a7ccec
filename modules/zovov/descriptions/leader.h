#pragma once
// The leader side of a description: what was read from a picked LEADER or
// LINE, and the writers of the single-leader description's MTEXT, LEADER and
// underline LINE as group-code lists handed to the host.

#include <cstdint>
#include <initializer_list>

struct resbuf_16;

namespace zovov {

class CZovovText;
class CTextRowList;

struct CZovovLeader {
    const resbuf_16* sourceList;
    double arrowSize;
    char layer[100];
    char handle[100];
    char dimensionStyle[100];
    char arrowBlockHandle[20];
    short colour;
    short arrowFlag;
    short pathType;
    short hookLineFlag;
    double firstVertex[3];
    double secondVertex[3];
    double mainLineStart[3];
    double mainLineEnd[3];
    double mainLineMidpoint[2];

    CZovovLeader& Init();
    // Walks a LEADER list (kept as sourceList, not owned).
    void ReadLeader(const resbuf_16* list);
    // Walks a LINE list; a list of another type leaves the record.
    void ReadLine(const resbuf_16* list);
};

// The colour the last read LEADER carried in group 77.
extern std::int32_t leaderByBlockColour;

// What the single-leader writers take from their dialog besides the records.
struct SingleLeaderOutput {
    const CZovovText* text;
    const CZovovLeader* leader;
    int colour;       // the colour chosen in the dialog
    int shape;        // leader shape 1-8
    double arrowSize; // after the drawing scale
    const CTextRowList* rows;
};

// Each builds one list, hands it to the host and frees it; true when the
// host answered 5100.
bool WriteMText(const SingleLeaderOutput& out);
bool WriteLeader(const SingleLeaderOutput& out, std::uint64_t owner, const char* arrowBlockName,
                 const char* dimensionStyle);
bool WriteUnderline(const SingleLeaderOutput& out);

// The pieces every leader description's writers (single, combined, the edit)
// build their lists from.
//
// The last node of `list` (not null).
resbuf_16* ListTail(resbuf_16* list);
// Links `node` (one or more nodes) after *tail; false when it could not be built.
bool LinkList(resbuf_16** tail, resbuf_16* node);
// Hands a built list to the host through `make` and frees it; true on 5100.
bool HandList(int (*make)(const resbuf_16*), resbuf_16* list);
// Appends the association block of description `id` to `list`: the list, or
// null (the list freed) when it is null or the block could not be built.
resbuf_16* WithAssociation(resbuf_16* list, const char* id, std::initializer_list<short> values,
                           std::initializer_list<double> reals = {});
// The MTEXT of `text` on `layer` with its association block, handed to the
// binary output.
bool WriteDescriptionMText(const CZovovText& text, const char* layer,
                           std::initializer_list<short> association);
// The LEADER of `leader` up to its association block: its vertices, the
// dimension style (null: none) and the overrides of the arrowhead.
struct LeaderListValues {
    const char* dimensionStyle;
    short colour;
    short arrowFlag;
    short pathType;
    short hookLineFlag;
    double arrowSize;
    const char* arrowHandle;
};
resbuf_16* BuildLeaderList(const CZovovLeader& leader, const LeaderListValues& values);
// The arrowhead of block `arrowBlockName` for a LEADER: "_NONE" is none
// (flag 0), a name starting with '.' the CAD's own; any other needs its
// block's handle, false when it cannot be had (the user is told).
bool ArrowOfBlock(std::uint64_t owner, const char* arrowBlockName, short& arrowFlag,
                  char (&arrowHandle)[100]);
// A LINE from `start` to `end` on `layer` up to its association block.
resbuf_16* BuildLineList(const char* layer, short colour, const double* start, const double* end);

} // namespace zovov
