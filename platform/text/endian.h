#pragma once
#pragma GCC visibility push(default)
// Little-endian integers in byte buffers (file formats, registry values,
// wire frames), independent of the machine's own order and of alignment.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace plat::text {

// The unsigned integer T from the first sizeof(T) bytes at p.
template <class T> constexpr T loadLe(const unsigned char* p) {
    static_assert(std::is_unsigned_v<T>);
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
    return v;
}
template <class T> T loadLe(const std::byte* p) {
    return loadLe<T>(reinterpret_cast<const unsigned char*>(p));
}

// Stores the unsigned integer v into sizeof(T) bytes at p.
template <class T> constexpr void storeLe(unsigned char* p, T v) {
    static_assert(std::is_unsigned_v<T>);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
template <class T> void storeLe(std::byte* p, T v) {
    storeLe<T>(reinterpret_cast<unsigned char*>(p), v);
}

// Up to sizeof(T) bytes read into a zeroed T (a shorter run is zero-extended,
// as the registry reads a short value into a DWORD); false when there are more.
template <class T> constexpr bool loadLeShort(std::span<const std::byte> bytes, T& v) {
    static_assert(std::is_unsigned_v<T>);
    if (bytes.size() > sizeof(T))
        return false;
    v = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        v |= static_cast<T>(std::to_integer<T>(bytes[i]) << (8 * i));
    return true;
}

inline std::uint16_t loadLe16(const unsigned char* p) {
    return loadLe<std::uint16_t>(p);
}
inline std::uint32_t loadLe32(const unsigned char* p) {
    return loadLe<std::uint32_t>(p);
}
inline std::uint64_t loadLe64(const unsigned char* p) {
    return loadLe<std::uint64_t>(p);
}
inline void storeLe16(unsigned char* p, std::uint16_t v) {
    storeLe(p, v);
}
inline void storeLe32(unsigned char* p, std::uint32_t v) {
    storeLe(p, v);
}
inline void storeLe64(unsigned char* p, std::uint64_t v) {
    storeLe(p, v);
}

} // namespace plat::text

#pragma GCC visibility pop
