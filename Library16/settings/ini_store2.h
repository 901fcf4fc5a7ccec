#pragma once
// The modules' typed settings store: ints, reals, strings, byte blocks and
// arrays of each under a key of one section of an INI-style file (through
// the private-profile layer), each operation reporting how it went.
//
// Stored text forms (after "key="):
// - escaped text: "\" as "\\", control and space bytes as "\" and two
//   upper-case hex digits (high first), everything else as it is;
// - byte block: four upper-case hex digits giving the total length of the
//   text, least significant digit first, then each byte as two digits, low
//   digit first ("C00010000000" is the int 1).
// With textMode (every user sets it) values are escaped text, numbers "%i"
// or "%.16g", arrays joined by a separator that no element holds (the first
// character). Without it numbers and arrays are byte blocks.
//
// Unlike the design's store, in text mode a value is read in its text form
// first, so a text such as "4000" that happens to look like a byte block
// is not taken for one, and a block too long for its 16-bit length field
// (more than 32765 bytes) is refused at write instead of written unreadable.
//
// Every call reads or writes the file at once; nothing is cached. No call
// throws; single-threaded per object.

#include "platform/dialog/afxwin.h"

#include <string>
#include <vector>

// The framework's file-error details, as the store fills them.
struct CFileException {
    enum {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        hardIO = 10,
        diskFull = 13
    };
    int m_cause = none;
    long m_lOsError = 0;
    plat::CString m_strFileName;
    // The cause for an operating-system error code (errno here).
    static int OsErrorToException(long osError);
};

// Status of every operation.
enum : int {
    storeFound = 0,
    storeTrailing = 1,
    storeMissing = 2,
    storeNoAccess = 3,
    storeNoSeparator = 4,
    storeBadForm = 5,
};

class ini_store2 {
  public:
    virtual int GetRaw(const char* key, plat::CString& text, plat::CByteArray& bytes,
                       CFileException* err = nullptr) = 0;
    virtual int GetInt(const char* key, int& value, CFileException* err = nullptr) = 0;
    virtual int PutInt(const char* key, int value, CFileException* err = nullptr) = 0;
    virtual int GetDouble(const char* key, double& value, CFileException* err = nullptr) = 0;
    virtual int PutDouble(const char* key, const double& value, CFileException* err = nullptr) = 0;
    virtual int GetStringArray(const char* key, plat::CStringArray& values,
                               CFileException* err = nullptr) = 0;
    virtual int PutStringArray(const char* key, const plat::CStringArray& values,
                               CFileException* err = nullptr) = 0;
    virtual int GetIntArray(const char* key, plat::CArray<int>& values, CFileException* err = nullptr) = 0;
    virtual int PutIntArray(const char* key, const plat::CArray<int>& values,
                            CFileException* err = nullptr) = 0;
    virtual int GetDoubleArray(const char* key, plat::CArray<double>& values,
                               CFileException* err = nullptr) = 0;
    virtual int PutDoubleArray(const char* key, const plat::CArray<double>& values,
                               CFileException* err = nullptr) = 0;
    virtual int GetString(const char* key, plat::CString& value, CFileException* err = nullptr) = 0;
    virtual int PutString(const char* key, const plat::CString& value, CFileException* err = nullptr) = 0;
    virtual int GetBytes(const char* key, plat::CByteArray& value, CFileException* err = nullptr) = 0;
    virtual int PutBytes(const char* key, const plat::CByteArray& value, CFileException* err = nullptr) = 0;

  protected:
    ~ini_store2() = default;
};

class prf_store2 : public ini_store2 {
  public:
    prf_store2(int textMode, const char* fileName, const char* section)
        : textMode(textMode), fileName_(fileName ? fileName : ""), section_(section ? section : "") {}

    int GetRaw(const char* key, plat::CString& text, plat::CByteArray& bytes,
               CFileException* err = nullptr) override;
    int GetInt(const char* key, int& value, CFileException* err = nullptr) override;
    int PutInt(const char* key, int value, CFileException* err = nullptr) override;
    int GetDouble(const char* key, double& value, CFileException* err = nullptr) override;
    int PutDouble(const char* key, const double& value, CFileException* err = nullptr) override;
    int GetStringArray(const char* key, plat::CStringArray& values, CFileException* err = nullptr) override;
    int PutStringArray(const char* key, const plat::CStringArray& values,
                       CFileException* err = nullptr) override;
    int GetIntArray(const char* key, plat::CArray<int>& values, CFileException* err = nullptr) override;
    int PutIntArray(const char* key, const plat::CArray<int>& values, CFileException* err = nullptr) override;
    int GetDoubleArray(const char* key, plat::CArray<double>& values, CFileException* err = nullptr) override;
    int PutDoubleArray(const char* key, const plat::CArray<double>& values,
                       CFileException* err = nullptr) override;
    int GetString(const char* key, plat::CString& value, CFileException* err = nullptr) override;
    int PutString(const char* key, const plat::CString& value, CFileException* err = nullptr) override;
    int GetBytes(const char* key, plat::CByteArray& value, CFileException* err = nullptr) override;
    int PutBytes(const char* key, const plat::CByteArray& value, CFileException* err = nullptr) override;

    int textMode; // bit 0: readable text

  private:
    bool usable(CFileException* err) const;
    int readRaw(const char* key, plat::CString& text, CFileException* err) const;
    int writeRaw(const char* key, const plat::CString& text, CFileException* err) const;
    bool text() const { return textMode & 1; }

    plat::CString fileName_;
    plat::CString section_;
};

// The store's text codecs (also for tests).
namespace store2 {
// Largest byte block the 16-bit length field can describe.
constexpr size_t maxBlockBytes = 32765;
plat::CString escape(const plat::CString& value);
plat::CString unescape(const plat::CString& text);
plat::CString encodeBlock(const plat::CByteArray& bytes);
// False unless the text is a well-formed block whose length field matches.
bool decodeBlock(const plat::CString& text, plat::CByteArray& bytes);
// The separator PutStringArray picks in text mode; 0 when none exists.
char pickSeparator(const plat::CStringArray& values);
} // namespace store2
