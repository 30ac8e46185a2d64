#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace orvane
{
// Owned, zero-initialised sample storage on a cache-line boundary (the spectral loops need 16-byte alignment).
template <typename T> class Buffer
{
public:
    static constexpr std::size_t kAlignmentBytes = 64;

    Buffer() = default;
    virtual ~Buffer() { release(); }

    Buffer(Buffer&& other) noexcept { swap(other); }
    Buffer& operator=(Buffer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            swap(other);
        }
        return *this;
    }

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Reuses the storage when the size is unchanged; either way all n values end up zero.
    void resize(std::uint64_t n)
    {
        resizeUninitialised(n);
        clear();
    }

    // For scratch that is always written before it is read: the values are left as they are, and storage nothing
    // writes to is never touched (its pages need not become resident).
    void resizeUninitialised(std::uint64_t n)
    {
        if (n == size)
            return;

        release();

        if (n > 0)
        {
            const auto bytes =
                (static_cast<std::size_t>(n) * sizeof(T) + kAlignmentBytes - 1) / kAlignmentBytes * kAlignmentBytes;
            data = static_cast<T*>(std::aligned_alloc(kAlignmentBytes, bytes));
            size = data != nullptr ? n : 0;
        }
    }

    void clear() noexcept
    {
        if (data != nullptr && size > 0)
            std::memset(data, 0, static_cast<std::size_t>(size) * sizeof(T));
    }

    void swap(Buffer& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(size, other.size);
    }

    bool hasStorage() const noexcept { return data != nullptr && size > 0; }

    T* data = nullptr;
    std::uint64_t size = 0;

private:
    void release() noexcept
    {
        std::free(data);
        data = nullptr;
        size = 0;
    }
};
} // namespace orvane
