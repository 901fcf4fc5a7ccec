#pragma once
// The combined leader ("Sdružený odkaz"): one MTEXT, a LEADER from the
// described object to the text, a main LINE along the rows and one row LINE
// per paragraph, all tied by association data. CSd1Data holds what the
// combined leader dialog (sd1_dlg.h) gathers and what the command reads
// into it, lays the text and lines out beside the leader's end (Layout) and
// writes the entities (WriteMText, WriteLeader, WriteLines).
//
// The layout never fails: an attachment outside 1-9 or a text without rows
// leaves the records as they are. A writer answers false when its list
// cannot be built, when the arrow block is missing (the user is told) or
// when the host answers anything but 5100; what was handed over before
// stays with the host. Single-threaded, one command at a time.

#include "modules/zovov/descriptions/leader.h"
#include "modules/zovov/descriptions/text_rows.h"
#include "modules/zovov/descriptions/zovov_text.h"

#include <cstdint>
#include <memory>

namespace zovov {

class CSd1Data {
  public:
    static constexpr size_t arrowBlockNameSize = 40;
    static constexpr size_t initialLayerSize = 56;
    static constexpr size_t initialLayerMaxChars = 49;

    CSd1Data();
    virtual ~CSd1Data();
    CSd1Data(const CSd1Data&) = delete;
    CSd1Data& operator=(const CSd1Data&) = delete;

    // What the command hands over before showing the dialog (or, for the
    // edit of an existing combined leader, before Layout).
    void SetUnits(int code) { units = code; }
    void SetScale(double value) { scale = value; }
    void SetSizeClass(int value) { sizeClass = value; }
    void SetLeaderShape(int shape) { leaderShape = shape; }
    void SetLengthByText(int flag) { lengthByText = flag; }
    void SetFirstSpacing(double value) { firstSpacing = value; }
    void SetSecondSpacing(double value) { secondSpacing = value; }
    void SetColour(std::int16_t value) { colour = value; }
    // Copies at most 49 characters; null leaves the layer empty.
    void SetInitialLayer(const char* layer);

    CZovovText& Text() { return text; }
    CZovovLeader& Leader() { return leader; }
    // Null when the list could not be allocated.
    CTextRowList* TextRows() { return textRows.get(); }

    // Moves the text beside the leader's end, lays one line per row and
    // computes the main line.
    void Layout();
    // Each builds its lists, hands them to the host and frees them.
    bool WriteMText();
    bool WriteLeader(std::uint64_t owner, const char* dimensionStyle);
    bool WriteLines();

    int pickedColour = 256;
    int units = 1; // 1: drawing in metres, the millimetre values are divided by 1000
    int leaderShape = 1;
    int sizeClass = 0;
    std::int16_t colour = 0;
    char arrowBlockName[arrowBlockNameSize] = {};
    char initialLayer[initialLayerSize] = {};
    double secondSpacing = 0.0;
    double firstSpacing = 0.0;
    double scale = 1.0;
    double arrowSize = 0.0; // drawing units
    std::unique_ptr<CTextRowList> textRows;
    CZovovLeader leader;
    CZovovText text;
    int sketchSelector = 0;
    int lengthByText = 0;
};

} // namespace zovov
