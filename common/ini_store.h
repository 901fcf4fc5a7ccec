#pragma once
// Settings stores: typed values (ints, reals, their arrays, strings, string
// arrays, byte blocks) mapped onto the two kinds of value a back end keeps,
// texts and binary values. prf_store keeps one section of an INI file,
// reg_store one open registry key. The encodings are a file format shared
// with the modules:
//
// - with textMode on (the default) ints and reals are texts ("%i", "%g"),
//   arrays texts joined with ";"; with it off they are binary values;
// - string arrays are always binary: each item (cut at 32767 bytes) and a NUL;
// - in an INI file a binary value is the text of 8 upper-case hexadecimal
//   digits giving the byte count, then two digits per byte ("00000002017F");
//   blocks of 32768 bytes or more cannot be read back and are refused.
//
// Everything a get... returns is allocated with new[] and belongs to the
// caller (delete[]); a string array is ONE char allocation holding the item
// pointers followed by the texts: free it with delete[] reinterpret_cast<char*>(items).
// Failures are false results with null/zero outputs, except getInt and
// getDouble, which store the parsed number even when text follows it.

#include "platform/ini/profile.h"
#include "platform/registry/registry.h"

#include <cstdint>
#include <memory>

class ini_store {
  public:
    ini_store() = default;
    virtual ~ini_store() = default;
    ini_store(const ini_store&) = delete;
    ini_store& operator=(const ini_store&) = delete;

    virtual void close() = 0;
    virtual bool getInt(const char* name, int& value);
    virtual bool setInt(const char* name, int value);
    virtual bool getIntArray(const char* name, int*& values, int& count);
    virtual bool setIntArray(const char* name, const int* values, int count);
    virtual bool getDouble(const char* name, double& value);
    virtual bool setDouble(const char* name, const double& value);
    virtual bool getDoubleArray(const char* name, double*& values, int& count);
    virtual bool setDoubleArray(const char* name, const double* values, int count);
    virtual bool getString(const char* name, char*& text) = 0;
    virtual bool setString(const char* name, const char* text) = 0;
    virtual bool getStringArray(const char* name, char**& items, int& count);
    virtual bool setStringArray(const char* name, const char* const* items, int count);
    virtual bool getBinary(const char* name, unsigned char*& data, int& size) = 0;
    virtual bool setBinary(const char* name, const unsigned char* data, int size) = 0;

    // Opens a set: the writes made until it is committed are one save where
    // the back end can make them so (an INI file: one replace, joining a set
    // the caller already has open on the file). Null where every write is a
    // save of its own.
    virtual std::unique_ptr<plat::ini::Batch> beginSet() { return nullptr; }

    // Switches textMode on.
    void setTextMode() { textMode = true; }
    // Switches it off: numbers and number arrays become binary values.
    void clearTextMode() { textMode = false; }

    // Largest block a store keeps (the INI encoding reads no more).
    static constexpr int maxBinarySize = 0x7FFF;

  protected:
    bool textMode = true;
};

// One section of a private-profile file (a Windows-style path). Every access
// reads or rewrites the file (atomically); nothing is kept open.
class prf_store : public ini_store {
  public:
    prf_store() = default;
    ~prf_store() override;
    bool open(const char* fileName, const char* sectionName);
    void close() override;
    std::unique_ptr<plat::ini::Batch> beginSet() override;

    bool getString(const char* name, char*& text) override;
    bool setString(const char* name, const char* text) override;
    bool getBinary(const char* name, unsigned char*& data, int& size) override;
    bool setBinary(const char* name, const unsigned char* data, int size) override;

  private:
    char* file_ = nullptr;
    char* section_ = nullptr;
};

// One open registry key.
class reg_store : public ini_store {
  public:
    reg_store() = default;
    ~reg_store() override;
    // Opens hive\subKey with `access` (rights and view flag) plus read access.
    bool open(plat::reg::Hive hive, const char* subKey, std::uint32_t access);
    void close() override;

    bool getInt(const char* name, int& value) override;
    bool setInt(const char* name, int value) override;
    bool getString(const char* name, char*& text) override;
    bool setString(const char* name, const char* text) override;
    bool getBinary(const char* name, unsigned char*& data, int& size) override;
    bool setBinary(const char* name, const unsigned char* data, int size) override;

  private:
    plat::reg::Key key_;
};
