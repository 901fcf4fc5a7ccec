#pragma once
// Growable arrays of the graphics library. Elements are trivially copyable
// (pointers or vectors) and are moved with a plain memory copy. A failed
// allocation leaves the array empty (data null, capacity and count 0), and
// later insertions into such an array store nothing.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Copy policy of GLArray: raw memory copies.
template <class T> struct GLArrayMemCopy {
    static_assert(std::is_trivially_copyable_v<T>);
    static void copy(T* dst, const T* src, std::uint32_t n) {
        if (n)
            std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T) * n);
    }
    static void move(T* dst, const T* src, std::uint32_t n) {
        if (n)
            std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T) * n);
    }
    // New slots are zero (null pointers, zero vectors).
    static void zero(T* dst, std::uint32_t n) {
        if (n)
            std::memset(static_cast<void*>(dst), 0, sizeof(T) * n);
    }
};

template <class T, class Policy = GLArrayMemCopy<T>> class GLArray {
  public:
    explicit GLArray(std::uint32_t capacity = 0, std::uint32_t growth = 10) : growth_(growth) {
        if (capacity)
            allocate(capacity);
    }
    GLArray(const GLArray& o) : growth_(o.growth_) { *this = o; }
    virtual ~GLArray() { std::free(data_); }

    // Copies the other's elements; the block is replaced by one of exactly
    // the other's count when it is too small.
    GLArray& operator=(const GLArray& o) {
        if (this == &o)
            return *this;
        if (capacity_ < o.count_) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = count_ = 0;
            if (!allocate(o.count_))
                return *this;
        }
        count_ = o.count_;
        Policy::copy(data_, o.data_, o.count_);
        return *this;
    }

    std::uint32_t count() const { return count_; }
    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t growth() const { return growth_; }
    void setGrowth(std::uint32_t g) { growth_ = g; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::uint32_t i) { return data_[i]; }
    const T& operator[](std::uint32_t i) const { return data_[i]; }

    // Inserts a copy of value at index (0..count); false when the array could not grow.
    bool insertAt(std::uint32_t index, const T& value) {
        T copy = value; // value may live in this array's block
        if (count_ >= capacity_) {
            resize(count_ + growth_);
            if (!data_ || count_ >= capacity_)
                return false;
        }
        Policy::move(data_ + index + 1, data_ + index, count_ - index);
        data_[index] = copy;
        ++count_;
        return true;
    }
    bool add(const T& value) { return insertAt(count_, value); }

    // Appends all of the other's elements (exactly enough room is made).
    bool append(const GLArray& o) {
        std::uint32_t n = o.count_;
        if (count_ + n > capacity_) {
            if (this == &o) {
                GLArray tmp(o);
                return append(tmp);
            }
            resize(count_ + n);
            if (!data_ || count_ + n > capacity_)
                return false;
        }
        Policy::copy(data_ + count_, o.data_, n);
        count_ += n;
        return true;
    }

    // count := n; a grown block gets zero slots, slots that already existed keep their contents.
    bool setCount(std::uint32_t n) {
        if (capacity_ < n) {
            resize(std::max(n, capacity_ + growth_));
            if (capacity_ < n)
                return false;
        }
        count_ = n;
        return true;
    }

    // Reallocates to exactly n elements (0 frees the block).
    void resize(std::uint32_t n) {
        if (n == capacity_)
            return;
        if (n == 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = count_ = 0;
            return;
        }
        T* block = static_cast<T*>(std::malloc(sizeof(T) * std::size_t(n)));
        if (!block) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = count_ = 0;
            return;
        }
        Policy::zero(block, n);
        std::uint32_t keep = std::min(n, count_);
        Policy::copy(block, data_, keep);
        std::free(data_);
        data_ = block;
        capacity_ = n;
        count_ = keep;
    }

  private:
    bool allocate(std::uint32_t n) {
        data_ = static_cast<T*>(std::malloc(sizeof(T) * std::size_t(n)));
        if (!data_)
            return false;
        Policy::zero(data_, n);
        capacity_ = n;
        return true;
    }

    T* data_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t growth_;
};

// Reallocation policy of VxArray: memory copy bounded by the new block.
struct VxArrayMemCopyReallocator {
    template <class T> static T* reallocate(T* old, std::int32_t oldCount, std::int32_t n) {
        T* block = static_cast<T*>(std::calloc(std::size_t(n), sizeof(T)));
        if (block && old)
            std::memcpy(block, old, sizeof(T) * std::size_t(std::min(oldCount, n)));
        std::free(old);
        return block;
    }
};

// Pointer array whose growth step doubles the array up to 8192 entries and
// then grows by 8192 at a time. Owns the block, not the pointees.
template <class P, class Reallocator = VxArrayMemCopyReallocator> class VxArray {
    static_assert(std::is_pointer_v<P>);

  public:
    VxArray() = default;
    VxArray(const VxArray&) = delete;
    VxArray& operator=(const VxArray&) = delete;
    ~VxArray() { std::free(data_); }

    std::int32_t count() const { return count_; }
    std::int32_t capacity() const { return capacity_; }
    std::int32_t growth() const { return growth_; }
    P* data() { return data_; }
    P& operator[](std::int32_t i) { return data_[i]; }
    P operator[](std::int32_t i) const { return data_[i]; }

    bool insertAt(std::int32_t index, P value) {
        if (count_ >= capacity_) {
            std::int32_t step = std::max(std::min(count_, std::int32_t(8192)), growth_);
            reallocate(count_ + step);
            if (!data_ || count_ >= capacity_)
                return false;
        }
        std::memmove(data_ + index + 1, data_ + index, sizeof(P) * std::size_t(count_ - index));
        data_[index] = value;
        ++count_;
        return true;
    }
    bool add(P value) { return insertAt(count_, value); }

    void reallocate(std::int32_t n) {
        if (n == capacity_)
            return;
        if (n <= 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = count_ = 0;
            return;
        }
        data_ = Reallocator::reallocate(data_, count_, n);
        if (!data_) {
            capacity_ = count_ = 0;
            return;
        }
        capacity_ = n;
        count_ = std::min(count_, n);
    }

  private:
    P* data_ = nullptr;
    std::int32_t capacity_ = 0;
    std::int32_t count_ = 0;
    std::int32_t growth_ = 8;
};
