/*
 * Turns the text chunks of an MTEXT into paragraphs and matches laid-out rows against them by
 * length. AddChunk stores the raw text, SplitParagraphs then strips the format codes and builds
 * the paragraph nodes, and only after that can MatchRowLength or CountRows find anything. Both
 * matchers share one cursor made of chunkIndex, paragraphIndex and matchedLength. AppendGroups
 * works from the raw text, so it doesn't depend on the splitting.
 */
#include "modules/zovov/descriptions/value_lists.h"

#include "common/resbuf.h"

#include <cstring>
#include <new>
#include <string>

namespace zovov {

namespace {

// The caller owns the result and frees it with delete[]; null means the allocation failed. The
// source needs no terminator within `length`.
char* copyText(const char* text, size_t length) {
    char* out = new (std::nothrow) char[length + 1];
    if (!out)
        return nullptr;
    std::memcpy(out, text, length);
    out[length] = 0;
    return out;
}

} // namespace

CStrWord::~CStrWord() {
    delete[] text;
}

// The old text is freed before `t` is read, so `t` must not point into this word's own text. Null
// counts as empty. On failure the word is left with null text and length 0.
bool CStrWord::SetText(const char* t) {
    delete[] text;
    text = nullptr;
    length = 0;
    if (!t)
        t = "";
    size_t n = std::strlen(t);
    if (n > static_cast<size_t>(maxLength))
        n = maxLength;
    text = copyText(t, n);
    if (!text)
        return false;
    length = static_cast<int>(n);
    return true;
}

CStrData::~CStrData() {
    delete[] raw;
    delete[] clean;
}

// `clean` gets the size of `raw` because stripping never lengthens the text. It stays empty until
// Split runs, and paragraphs of an earlier text stay listed until then too.
bool CStrData::SetText(int c, const char* text) {
    delete[] raw;
    delete[] clean;
    raw = clean = nullptr;
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    raw = copyText(text, n);
    clean = new (std::nothrow) char[n + 1];
    if (!raw || !clean)
        return false;
    clean[0] = 0;
    code = c;
    return true;
}

bool CStrData::AddParagraph(const char* text) {
    auto* word = new (std::nothrow) CStrWord;
    if (!word)
        return false;
    // Linked before the text is set, so a failed copy still leaves the node in the list, with null
    // text.
    Append(word);
    return word->SetText(text);
}

// Works in two passes: the first copies `raw` to `clean` without format codes, the second cuts
// `clean` at the breaks. In `clean` a backslash occurs only as the start of a pair, either a break
// or an escaped backslash, and the second pass relies on that.
bool CStrData::Split(bool& carry) {
    if (!raw || !clean)
        return false;
    // A second split (a record that reads a second MTEXT splits again)
    // must not list the paragraphs twice.
    Clear();
    const char* s = raw;
    // After a chunk ending in "\H2", the chunk "5x;Y" still starts inside that code: the text up
    // to and including the semicolon is dropped and "Y" remains.
    if (carry) {
        while (*s && *s != ';' && *s != '\\')
            ++s;
        if (*s)
            ++s;
        carry = false;
    }
    // Format codes out; a paragraph break stays as the pair '\' 'P'. `clean`
    // has the size of `raw` and never grows past it.
    char* out = clean;
    while (*s) {
        char ch = *s;
        if (ch == '{' || ch == '}') {
            ++s;
        } else if (ch != '\\') {
            *out++ = ch;
            ++s;
        } else {
            // Reading one ahead stays in bounds: at worst this is the terminator.
            char code = s[1];
            if (code == 'L' || code == 'l') {
                s += 2;
            } else if (code == 'P' || code == 'p') {
                *out++ = '\\';
                *out++ = 'P';
                s += 2;
            } else if (code == '\\') {
                *out++ = '\\';
                *out++ = '\\';
                s += 2;
            } else {
                // A code with a parameter runs to its semicolon: "\H2.5;X" leaves "X".
                ++s;
                while (*s && *s != ';' && *s != '\\')
                    ++s;
                // A '\' here starts the next code; only a code cut by the
                // end of the chunk runs on into the next chunk.
                if (*s == ';')
                    ++s;
                // A chunk ending exactly on the semicolon has completed its code, so nothing is
                // carried over.
                carry = *s == 0 && s[-1] != ';';
            }
        }
    }
    *out = 0;

    std::string paragraph;
    auto flush = [&]() {
        // Empty paragraphs are not listed: "\PA\P\PB" gives just "A" and "B".
        bool ok = paragraph.empty() || AddParagraph(paragraph.c_str());
        paragraph.clear();
        return ok;
    };
    for (const char* p = clean; *p;) {
        if (p[0] == '\\' && p[1] == 'P') {
            if (!flush())
                return false;
            p += 2;
        } else if (p[0] == '\\' && p[1] == '\\') {
            paragraph += '\\';
            p += 2;
        } else {
            paragraph += *p++;
        }
    }
    // The end of a chunk also ends its paragraph, so no paragraph spans two chunks.
    return flush();
}

bool CSezString::AddChunk(int code, const char* text) {
    auto* chunk = new (std::nothrow) CStrData;
    if (!chunk)
        return false;
    Append(chunk);
    return chunk->SetText(code, text);
}

// Chunks must be split in list order, because `carry` hands an unfinished format code from one to
// the next.
bool CSezString::SplitParagraphs() {
    bool carry = false;
    for (CSeznam* e = First(); e; e = e->Next())
        if (!static_cast<CStrData*>(e)->Split(carry))
            return false;
    return true;
}

// Moves the shared cursor as it searches: used-up chunks are passed for good, and chunkIndex ends
// at the chunk count when nothing is left.
CSeznam* CSezString::CurrentParagraph() {
    for (;;) {
        CSeznam* chunk = At(chunkIndex);
        if (!chunk)
            return nullptr;
        if (CSeznam* paragraph = chunk->At(paragraphIndex))
            return paragraph;
        ++chunkIndex;
        paragraphIndex = 0;
    }
}

// For a paragraph of 7, rows of 3 and 4 give 1 and then 0, and the cursor moves on. A sum beyond
// the paragraph's length also gives 0 but leaves the cursor where it is.
int CSezString::MatchRowLength(int length) {
    CSeznam* paragraph = CurrentParagraph();
    if (!paragraph)
        return 0;
    matchedLength += length;
    int whole = static_cast<CStrWord*>(paragraph)->length;
    if (matchedLength == whole) {
        ++paragraphIndex;
        matchedLength = 0;
        return 0;
    }
    return matchedLength < whole ? 1 : 0;
}

// Counts from the start of the text on the shared cursor, so the three saved values must be put
// back on leaving.
int CSezString::CountRows(const std::vector<int>& lengths) {
    const int saved[] = {paragraphIndex, chunkIndex, matchedLength};
    paragraphIndex = chunkIndex = matchedLength = 0;
    int rows = 0;
    for (int length : lengths) {
        if (!CurrentParagraph())
            break;
        MatchRowLength(length);
        ++rows;
    }
    paragraphIndex = saved[0];
    chunkIndex = saved[1];
    matchedLength = saved[2];
    return rows;
}

// The new nodes belong to the list that *tail is part of. A chunk without text, or whose node
// can't be built, is left out.
bool CSezString::AppendGroups(resbuf_16** tail) {
    for (CSeznam* e = First(); e; e = e->Next()) {
        auto* chunk = static_cast<CStrData*>(e);
        if (!chunk->raw)
            continue;
        resbuf_16* node = buildList(chunk->code, static_cast<const char*>(chunk->raw), LIST_END);
        if (!node)
            continue;
        if (*tail)
            (*tail)->next = node;
        *tail = node;
    }
    return true;
}

} // namespace zovov
