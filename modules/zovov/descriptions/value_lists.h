#pragma once
// The text of an MTEXT in its chunks (one per group 1 or 3 value), each chunk
// stripped of its format codes and split into paragraphs, and the matching of
// the rows the CAD laid out against those paragraphs by their lengths.

#include "Library16/controls/seznam.h"

#include <vector>

struct resbuf_16;

namespace zovov {

using lib16::CSeznam;

// One paragraph of a chunk (at most maxLength characters; longer ones are cut).
class CStrWord : public CSeznam {
  public:
    static constexpr int maxLength = 1023;
    ~CStrWord() override;
    bool SetText(const char* text);

    int length = 0;
    char* text = nullptr;
};

// One text chunk as read, its text without format codes, and its paragraphs.
class CStrData : public CSeznam {
  public:
    ~CStrData() override;
    bool SetText(int code, const char* text);
    const char* Text() const { return raw; }
    // Strips `raw` into `clean` and appends the paragraphs. `carry` says that
    // a format code of the previous chunk runs on into this one.
    bool Split(bool& carry);
    bool AddParagraph(const char* text);

    int code = 1;
    char* raw = nullptr;
    char* clean = nullptr;
};

// The text of one MTEXT.
class CSezString : public CSeznam {
  public:
    bool AddChunk(int code, const char* text);
    bool SplitParagraphs();
    // 1 when a row of `length` characters continues the current paragraph,
    // 0 when it ends it or no paragraph is left.
    int MatchRowLength(int length);
    // How many of the rows of `lengths`, in order, are this text's as
    // MatchRowLength matches them: a row is the text's while a paragraph of
    // it is left. The matching of MatchRowLength stays where it was.
    int CountRows(const std::vector<int>& lengths);
    // Links one group per chunk (its own code, its text as read) after *tail
    // and moves *tail to the last one.
    bool AppendGroups(resbuf_16** tail);

    int paragraphIndex = 0;
    int chunkIndex = 0;
    int matchedLength = 0;

  private:
    // The paragraph the next row is matched against, past empty chunks; null when none is left.
    CSeznam* CurrentParagraph();
};

} // namespace zovov
