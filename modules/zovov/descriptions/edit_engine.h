#pragma once
// The description edit engine: rebuilds a combined leader around its MTEXT
// after the user edited or moved the text. The command feeds it every picked
// entity (Classify), it finds the entities of one description by their
// association id, reads the settings used to draw it from its LEADER, lays
// the row lines and the main line out again from the text's current rows
// (Recompute), moves the LEADER's second vertex onto the main line, and
// writes MTEXT, LEADER and LINEs anew.
//
// In the companion the work runs inside a small wait box (dialog 131) driven
// by a timer, shown modally with DoModal; under the CAD-resident host the
// command calls RunDirect.
//
// Single-threaded: one engine lives on the command's stack for one command.

#include "modules/zovov/descriptions/leader.h"
#include "modules/zovov/descriptions/text_rows.h"
#include "modules/zovov/descriptions/zovov_text.h"
#include "platform/dialog/afxwin.h"

#include <string>

struct resbuf_16;

namespace zovov {

class CTestDlg : public plat::CDialog {
  public:
    static constexpr plat::UINT IDD = 131;
    static constexpr plat::UINT_PTR timerId = 1;
    // What the wait box ends with; the command ignores it.
    static constexpr int waitBoxResult = 255;

    // Classify's answers.
    enum : int {
        classNoList = -1,
        classOther = 0,
        classRow = 1,
        classMtext = 2,
        classLeader = 3,
        classLine = 4,
    };

    explicit CTestDlg(plat::CWnd* parent = nullptr);
    ~CTestDlg() override;

    // The command's values: drawing units code (1 divides by 1000), drawing
    // scale, the colour the LEADER and LINEs get when the LEADER has none.
    void SetUnits(int unitsCode) { units = unitsCode; }
    void SetScale(double drawingScale) { scale = drawingScale; }
    void SetColour(int colour) { leader.colour = static_cast<short>(colour); }
    // Takes ownership of the (empty) text-row list the command fills.
    void SetTextRows(CTextRowList* rows);
    CTextRowList* TextRows() const { return textRows; }

    // Sorts one picked entity: -1 no list, 0 not part of the edited
    // description, 1 a TEXT row, 2 the MTEXT, 3 the LEADER, 4 a LINE.
    int Classify(const resbuf_16* list);
    // Text, LEADER and a row of the description were all seen.
    bool CanEdit() const { return rowSeen && textSeen && leaderSeen; }
    // Whether the layout ran (the wait box may never have shown).
    bool LaidOut() const { return laidOut_; }
    // Marks the paragraph rows and recomputes (the CAD-resident host's way).
    void RunDirect();
    // The layout of the row lines, the main line and the LEADER's end; 1.
    int Recompute();
    // Each builds its lists, hands them to the host and frees them; true when
    // every host call answered 5100. Called in this order, stopping at the
    // first that fails.
    bool WriteMText();
    bool WriteLeader();
    bool WriteLines();

    // The wait box.
    plat::BOOL OnInitDialog() override;
    void OnTimer(plat::UINT_PTR id) override;
    void OnDestroy() override;
    // Return or Escape in the box end it only after the layout ran: the
    // command writes what the box leaves, whatever the box's result.
    void OnOK() override;
    void OnCancel() override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    int rowSeen = 0;
    int lengthByText = 0;
    int leaderSeen = 0;
    int textSeen = 0;
    double scale = 0;
    double secondSpacing = 0;
    double firstSpacing = 0;
    int units = 1;
    int leaderShape = 0;
    CTextRowList* textRows = nullptr;
    CZovovLeader leader;
    CZovovText text;
    std::string editId;

  private:
    void finishWaitBox();
    bool laidOut_ = false;
};

} // namespace zovov
