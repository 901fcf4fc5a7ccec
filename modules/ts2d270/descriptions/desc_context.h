#pragma once
// The state of one run of the description command (`DescContext`) and the
// appearance of one description (`DescStyle`), with the settings file
// CC270.DAT (DAT folder of the per-user profile) that keeps the command's
// common choices, one style, layer, angle and rows per pair of mask and
// description type, and the main dialog's histories.
//
// The file is an INI file in CP1250, read and written through the private
// profile functions. Without the host's GetProfilePath there is no path and
// nothing is read or written. Everything runs on the command's thread.

#include "platform/gege/gege.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ts2d270 {

// A fixed-width, zero-terminated text and 32-bit integer record; the field
// name is the key under which it is stored.
struct DescStyle {
    char SPACEBY_TEXT[2];
    char BOLD_TEXT[2];
    char SPACE_TEXT_SC[10];
    char HEIGHT_TEXT_SC[10];
    char WIDTH_TEXT[10];
    char TEXT_STYLE[33];
    char POS_TEXT[33];
    int COLOR_TEXT;
    char BOLD_DIVLINE[2];
    int COLOR_DIVLINE;
    char X_REFLINE[2];
    char BOLD_REFLINE[2];
    char LTYPE_REFLINE[33];
    int COLOR_REFLINE;
    char TYPE_REFLINE[10];
    char ALONG_TEXTLINE[2];
    char BOLD_TEXTLINE[2];
    int COLOR_TEXTLINE;
    char LEN_TEXTLINE_SC[10];
    char ALONG_MARK[2];
    char BOLD_MARK[2];
    int COLOR_MARK;
    char SIZE_MARK_SC[10];
    int MARK_0;
    int MARK_1;
    int MARK_2;
    char ATTLINE[2];
    char PERP_ATTLINE[2];
    char LEN_ATTLINE_SC[10];
    char LENTYPE_TEXTLINE[20];
    char WIDTHBYTEXT_ITEM[2];
    char HEIGHTMULTTEXT_ITEM[2];
    char BOLD_ITEM[2];
    char WIDTH_ITEM_SC[10];
    char HEIGHTMULT_ITEM[10];
    char HEIGHT_ITEM_SC[10];
    int POS_ITEM;
    int COLOR_ITEM;
    char TYPE_NUMROW[10];
    char HEIGHTTYPE_BUBLE[10];
    char MULT_BUBLE[10];
    char CIRC_BUBLE_SC[10];
    char BOLD_BUBLE[2];
    int COLOR_BUBLE;
    char ALONG_REFLINE[2];

    DescStyle() { SetDefaults(); }
    void SetDefaults();
    void CopyFrom(const DescStyle& other) { *this = other; }
    // Every key in table order (integers in decimal).
    void Save(const char* section, const char* file) const;
    // Every key with the current value as default, except ALONG_MARK, which
    // is not read and becomes "0".
    void Load(const char* section, const char* file);

    // Choices stored as texts.
    int RefLineType() const; // 0 "simple", 1 anything else
    void SetRefLineType(int type);
    int NumRowType() const; // 0 "row1", 1 "row2", 0 otherwise
    void SetNumRowType(int type);
    int BubbleHeightType() const; // 0 "hgt_mul", 1 "dmt_crc", 0 otherwise
    void SetBubbleHeightType(int type);
    // The text-line length rule in the style dialog's order: 0 "lenght_text",
    // 1 "lenght_long_text", 2 "lenght_user".
    int TextLineLengthChoice() const;
    void SetTextLineLengthChoice(int choice);
    // The same rule as the drawing numbers it: 0 user, 1 text, 2 long text.
    int TextLineLengthMode() const;
};

// Flag fields hold "1" or "0": read as their integer value, written "1" for any non-zero value.
int readFlag(const char* field);
template <std::size_t N> void writeFlag(char (&field)[N], int value) {
    static_assert(N >= 2);
    field[0] = value ? '1' : '0';
    field[1] = 0;
}
// Copies at most width - 1 bytes and a terminator (a null text: empty).
void copyField(char* field, std::size_t width, const char* text);
template <std::size_t N> void writeText(char (&field)[N], const char* text) {
    copyField(field, N, text);
}

class DescContext {
  public:
    DescContext();
    ~DescContext();
    DescContext(const DescContext&) = delete;
    DescContext& operator=(const DescContext&) = delete;

    int units = 1000;
    double scale = 50.0;
    std::string currentLayer = "0";
    std::vector<std::string> textStyles;
    std::vector<std::string> linetypes;
    GcGeVector2d ucsXDir{1, 0};
    char MASK[10] = "typ1";
    char BY_SCALE[2] = "1";
    char X_INSERT[2] = "0";
    char COLOR_BY_LAYER[2] = "1";
    int DESC_TYPE = 0;
    char ANGLE[16] = "0";
    std::string LAYER_KEY = "0";
    int USE_CUR_LAYER = 0;
    DescStyle style;
    std::vector<std::string> rows;
    // The command's work was taken back by the CAD's undo (a part of a
    // description not inserted, the bubble's line not taken): it draws
    // nothing more and ends.
    bool givenBack = false;
    // The command's undo group is the only one open (seen at its start): a U takes back the command alone.
    bool groupAlone = false;
    // The rows the picks of texts made: "Texty z výkresu" replaces them,
    // each "Přidat texty" appends to them.
    std::vector<std::string> pickedRows;
    // TEXTs "Přidat texty" took into the rows: they stay in the drawing
    // until a description draws their texts (desc_hand_over.h).
    struct TakenText {
        std::string handle; // upper case
        std::string text;
        double at[3] = {}; // the insertion point (world)
    };
    std::vector<TakenText> takenTexts;

    int MaskIndex() const;
    void SetMaskIndex(int index);
    // "1:" and the scale's integer part.
    std::string ScaleLabel() const;
    // A value on paper in drawing units: text * scale * units / 1000, written back with "%f".
    void ScaledValue(char* text, std::size_t size) const;
    double Scaled(const char* text) const;
    // The rotation used for drawing, in radians (see the description angle rule).
    double DrawAngle() const;
    void SetAngleValue(double degrees);
    // HEIGHT_TEXT_SC from a height in drawing units ("%.6f", 9 characters).
    void SetHeightTextReal(double value);
    void SetWidthTextReal(double value);

    // The settings file's path; empty without the host's profile folder.
    std::string SettingsPath() const;
    std::string TypeSection() const;
    void LoadCommonSettings();
    void SaveCommonSettings() const;
    void LoadTypeSettings();
    void SaveTypeSettings() const;
    // The first step of SaveTypeSettings alone: layer key, current-layer flag, angle.
    void SaveLayerAndAngle() const;

    // The layer a description is drawn on: the current layer, else the
    // layer of LAYER_KEY (queued for creation by the host), else the key itself.
    std::string DrawLayer() const;

    // What the command loop asks of the host (desc_picks.cpp); each answers
    // the host's result code and changes nothing when a pick or selection fails.
    // Scale, units, UCS X direction, current layer, text styles, linetypes.
    void InitFromHost();
    // ANGLE from the direction of two picked points: 5100, -5002 for two equal points.
    int PickAngle();
    // A distance between two picked points, on paper, into a style field.
    int PickStyleDistance(char* field, std::size_t width);
    int PickCurrentTextStyle();
    // Height, width factor, style, rotation and colour of the first selected TEXT.
    int MatchText();
    // The rows from the texts of selected TEXT entities, read without
    // erasing them: the rows become `pickedRows`, which "Texty z výkresu"
    // replaces (forgetting the TEXTs taken before) and "Přidat texty"
    // appends the texts of the TEXTs it has not taken yet to, keeping them
    // in `takenTexts` (objects on locked layers left out). Nothing picked:
    // resultCancel; the pick not loaded: resultFailed (told); the rows stay
    // then.
    int TakeTextRows();
    int AddTextRows();
    // Runs the pick that belongs to a style dialog's end code; false for another code.
    bool TypeDialogPick(int endCode);
};

// The built-in style values of a pair of mask (0..2) and type (0..8); the
// fields the pair does not name keep their values.
void ApplyTypeDefaults(DescStyle& style, int maskIndex, int type);

} // namespace ts2d270
