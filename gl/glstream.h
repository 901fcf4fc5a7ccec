#pragma once
// Binary object streams: little-endian values without padding, no header.
// The reader knows the length of its block and fails a read past its end;
// the writer never uses the last byte of its buffer.

#include "gl/glarray.h"
#include "gl/glvector.h"

#include <cstddef>
#include <cstdint>

class GLUIntArray;

class GLReadStream {
  public:
    GLReadStream() = default;
    GLReadStream(const void* data, std::uint64_t length)
        : data_(static_cast<const unsigned char*>(data)), length_(data ? length : 0) {}

    bool readU32(std::uint32_t& v);
    bool readDouble(double& v);
    bool readFloat(float& v);
    bool readI32(std::int32_t& v);
    bool readChar(unsigned char& v);
    bool readBlock(void* out, std::uint64_t n);

    bool read(GLVector& v);
    bool read(GLMatrix& m);
    // Replaces the contents: exactly count zero vectors, then the vectors read.
    bool read(GLArray<GLVector>& a);
    bool read(GLUIntArray& a);

    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return length_ - position_; }

  private:
    const unsigned char* data_ = nullptr;
    std::uint64_t position_ = 0;
    std::uint64_t length_ = 0;
};

class GLWriteStream {
  public:
    GLWriteStream() = default;
    GLWriteStream(void* buffer, std::uint64_t capacity)
        : buffer_(static_cast<unsigned char*>(buffer)), capacity_(buffer ? capacity : 0) {}

    bool writeU32(std::uint32_t v);
    bool writeDouble(double v);
    bool writeFloat(float v);
    bool writeI32(std::int32_t v);
    bool writeChar(unsigned char v);
    bool writeBlock(const void* data, std::uint64_t n);

    bool write(const GLVector& v);
    bool write(const GLMatrix& m);
    bool write(const GLArray<GLVector>& a);
    bool write(const GLUIntArray& a);

    std::uint64_t length() const { return length_; }
    std::uint64_t capacity() const { return capacity_; }
    const unsigned char* buffer() const { return buffer_; }

  private:
    unsigned char* buffer_ = nullptr;
    std::uint64_t length_ = 0;
    std::uint64_t capacity_ = 0;
};
