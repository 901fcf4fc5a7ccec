/*
 * Copies values, vectors, matrices and arrays between memory and a byte block the caller supplies.
 * Every transfer ends in readBlock or writeBlock, which check the bounds and move the position, so
 * the typed methods only chain calls and stop at the first failure. A failed compound call keeps
 * the parts already moved, and the position stays after them.
 */
#include "gl/glstream.h"

#include "gl/globject.h"

#include <cstdlib>
#include <cstring>

bool GLReadStream::readBlock(void* out, std::uint64_t n) {
    if (!data_)
        return false;
    // The position never passes the length, so the subtraction cannot wrap, whereas position_ + n
    // could for a huge n. A refused read leaves both out and the position as they were.
    if (n > length_ - position_)
        return false;
    if (n)
        std::memcpy(out, data_ + position_, n);
    position_ += n;
    return true;
}

bool GLReadStream::readU32(std::uint32_t& v) {
    return readBlock(&v, 4);
}
bool GLReadStream::readDouble(double& v) {
    return readBlock(&v, 8);
}
bool GLReadStream::readFloat(float& v) {
    return readBlock(&v, 4);
}
bool GLReadStream::readI32(std::int32_t& v) {
    return readBlock(&v, 4);
}
bool GLReadStream::readChar(unsigned char& v) {
    return readBlock(&v, 1);
}

bool GLReadStream::read(GLVector& v) {
    return readDouble(v.x) && readDouble(v.y) && readDouble(v.z);
}

bool GLReadStream::read(GLMatrix& m) {
    return readBlock(m.m, sizeof m.m);
}

bool GLReadStream::read(GLArray<GLVector>& a) {
    std::uint32_t count = 0, growth = 0;
    if (!readU32(count) || !readU32(growth))
        return false;
    // A count the block cannot hold is damage, not a reason to allocate.
    if (std::uint64_t(count) * 24 > remaining())
        return false;
    a.resize(0);
    a.setGrowth(growth);
    a.resize(count);
    // The capacity must be exactly count before setCount, so that the loop below stays inside the
    // storage.
    if (a.capacity() != count)
        return false;
    a.setCount(count);
    for (std::uint32_t i = 0; i < count; ++i)
        if (!read(a[i]))
            return false;
    return true;
}

bool GLReadStream::read(GLUIntArray& a) {
    // Growth comes before count here, the reverse of the vector array; the writer uses the same
    // order.
    std::uint32_t growth = 0, count = 0;
    if (!readU32(growth) || !readU32(count))
        return false;
    if (std::uint64_t(count) * 4 > remaining())
        return false;
    // Up to this point a failure leaves the array untouched; after it, a failure leaves the array
    // empty.
    std::free(a.data_);
    a.data_ = nullptr;
    a.growth_ = growth;
    a.count_ = a.capacity_ = 0;
    if (count == 0)
        return true;
    a.data_ = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * count));
    if (!a.data_)
        return false;
    a.capacity_ = count;
    if (!readBlock(a.data_, 4ull * count))
        return false;
    // Set only once the values are in, so that unfilled storage is never counted as elements.
    a.count_ = count;
    return true;
}

bool GLWriteStream::writeBlock(const void* data, std::uint64_t n) {
    if (!buffer_)
        return false;
    // The last byte of the buffer is never used.
    if (length_ + n >= capacity_)
        return false;
    // An empty array may pass a null pointer, which memcpy must not be given even for zero bytes.
    if (n)
        std::memcpy(buffer_ + length_, data, n);
    length_ += n;
    return true;
}

bool GLWriteStream::writeU32(std::uint32_t v) {
    return writeBlock(&v, 4);
}
bool GLWriteStream::writeDouble(double v) {
    return writeBlock(&v, 8);
}
bool GLWriteStream::writeFloat(float v) {
    return writeBlock(&v, 4);
}
bool GLWriteStream::writeI32(std::int32_t v) {
    return writeBlock(&v, 4);
}
bool GLWriteStream::writeChar(unsigned char v) {
    return writeBlock(&v, 1);
}

// With a capacity of 24 the first two doubles fit, but the third fails as 16 + 8 reaches the
// capacity, and the length stays at 16.
bool GLWriteStream::write(const GLVector& v) {
    return writeDouble(v.x) && writeDouble(v.y) && writeDouble(v.z);
}

bool GLWriteStream::write(const GLMatrix& m) {
    return writeBlock(m.m, sizeof m.m);
}

// Takes 8 + 24 * count bytes, so four vectors need 104.
bool GLWriteStream::write(const GLArray<GLVector>& a) {
    if (!writeU32(a.count()) || !writeU32(a.growth()))
        return false;
    for (std::uint32_t i = 0; i < a.count(); ++i)
        if (!write(a[i]))
            return false;
    return true;
}

bool GLWriteStream::write(const GLUIntArray& a) {
    return writeU32(a.growth()) && writeU32(a.count()) && writeBlock(a.data(), 4ull * a.count());
}
