#pragma once
// The leader side of a description: what was read from a picked LEADER or
// LINE, and the writers of the single-leader description's MTEXT, LEADER and
// underline LINE as group-code lists handed to the host.

#include <cstdint>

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

} // namespace zovov
