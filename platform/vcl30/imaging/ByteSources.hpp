#pragma once
// Inside the image room: where a reader takes a file's bytes from. A TByteSource is a file's bytes
// in memory or a regular file read in blocks; every read is checked against the source's size, and
// bytes past its end raise EInvalidGraphic naming the source.

#include "ImageLimits.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

using TByteSpan = std::span<const std::uint8_t>;

// Whether AddressSanitizer watches this build. Memory kept from one picture for the next is then
// given back instead, so that it sees every access past what a picture's own memory holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

// Memory for the bytes of large files: Size bytes in pages the kernel may back with huge pages, so
// that reading tens of megabytes into fresh memory does not take a page fault every 4 kB. The block
// freed last is kept for the next allocation it fits: a user clicking from one large file to the
// next would otherwise have the kernel clear tens of megabytes of fresh memory for every click.
void* AllocateLargeBlock(std::size_t Size);
void FreeLargeBlock(void* Block, std::size_t Size) noexcept;
// Blocks from this size on are large.
constexpr std::size_t LargeBlockSize = std::size_t(4) << 20;

// An allocator whose vectors leave new bytes uninitialised: they are read into at once, and clearing
// tens of megabytes first would cost as much as reading them.
template <class T> struct TUninitialisedAllocator : std::allocator<T>
{
    using value_type = T;
    T* allocate(std::size_t Count)
    {
        if (Count * sizeof(T) >= LargeBlockSize)
            return static_cast<T*>(AllocateLargeBlock(Count * sizeof(T)));
        return std::allocator<T>::allocate(Count);
    }
    void deallocate(T* P, std::size_t Count) noexcept
    {
        if (Count * sizeof(T) >= LargeBlockSize)
            FreeLargeBlock(P, Count * sizeof(T));
        else
            std::allocator<T>::deallocate(P, Count);
    }
    template <class U> struct rebind
    {
        using other = TUninitialisedAllocator<U>;
    };
    TUninitialisedAllocator() = default;
    template <class U> TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept {}
    template <class U> void construct(U* P) noexcept { ::new (static_cast<void*>(P)) U; }
    template <class U, class... TArgs> void construct(U* P, TArgs&&... Args)
    {
        ::new (static_cast<void*>(P)) U(std::forward<TArgs>(Args)...);
    }
};
using TBytes = std::vector<std::uint8_t, TUninitialisedAllocator<std::uint8_t>>;

// Bytes of one file, read at given offsets.
class TByteSource
{
public:
    explicit TByteSource(std::string Name) : FName(std::move(Name)) {}
    virtual ~TByteSource() = default;
    TByteSource(const TByteSource&) = delete;
    TByteSource& operator=(const TByteSource&) = delete;

    // The name errors give, usually the file's.
    const std::string& Name() const { return FName; }
    // The size of the whole file.
    virtual std::size_t Size() const = 0;
    bool Has(std::size_t Offset, std::size_t Count) const
    {
        return Offset <= Size() && Count <= Size() - Offset;
    }
    // Count bytes at Offset, valid until the next Read. Bytes past the end raise EInvalidGraphic
    // "truncated <What>".
    TByteSpan Read(std::size_t Offset, std::size_t Count, const char* What);
    // A copy of Count bytes at Offset.
    TBytes Copy(std::size_t Offset, std::size_t Count, const char* What);
    // How many bytes from Offset are at hand without reading the file again.
    virtual std::size_t Available(std::size_t Offset) const = 0;
    // The bytes one read of the file takes at least.
    virtual std::size_t BlockSize() const = 0;

protected:
    virtual TByteSpan Fetch(std::size_t Offset, std::size_t Count) = 0;
    // Copies Count bytes at Offset, which lie within the source, into Target.
    virtual void CopyOut(std::size_t Offset, std::size_t Count, std::uint8_t* Target);

private:
    std::string FName;
};

// Bytes held in memory; the source does not own them.
class TMemorySource final : public TByteSource
{
public:
    TMemorySource(TByteSpan Data, std::string Name) : TByteSource(std::move(Name)), FData(Data) {}
    std::size_t Size() const override { return FData.size(); }
    std::size_t Available(std::size_t Offset) const override
    {
        return Offset < FData.size() ? FData.size() - Offset : 0;
    }
    std::size_t BlockSize() const override { return FData.size(); }

protected:
    TByteSpan Fetch(std::size_t Offset, std::size_t Count) override { return FData.subspan(Offset, Count); }

private:
    TByteSpan FData;
};

// A buffer that file sources read into; one kept across files saves a page fault for every 4 kB read
// into a fresh one.
class TReadBuffer
{
public:
    std::uint8_t* Data() const { return FBytes.get(); }
    // Makes room for Size bytes; what the buffer held is lost.
    void Reserve(std::size_t Size);

private:
    std::unique_ptr<std::uint8_t[]> FBytes;
    std::size_t FSize = 0;
};

// A regular file, read BlockSize bytes at a time (more when one read asks for more). Anything else
// (a directory, a FIFO, a device) is refused when it is opened, with EFOpenError naming the file; a
// file that shrinks while it is read raises EInOutError.
class TFileSource final : public TByteSource
{
public:
    explicit TFileSource(const std::string& FileName, std::size_t BlockSize = DefaultBlockSize,
                         TReadBuffer* Buffer = nullptr);
    ~TFileSource() override;
    std::size_t Size() const override { return FSize; }
    std::size_t Available(std::size_t Offset) const override
    {
        return Offset >= FStart && Offset < FEnd ? FEnd - Offset : 0;
    }
    std::size_t BlockSize() const override { return FBlockSize; }

    static constexpr std::size_t DefaultBlockSize = 256 * 1024;

protected:
    TByteSpan Fetch(std::size_t Offset, std::size_t Count) override;
    // Straight from the file into the target, past the block buffer.
    void CopyOut(std::size_t Offset, std::size_t Count, std::uint8_t* Target) override;

private:
    int FFd = -1;
    std::size_t FSize = 0;
    std::size_t FBlockSize;
    TReadBuffer FOwnBuffer;
    TReadBuffer* FBuffer;
    std::size_t FStart = 0;
    std::size_t FEnd = 0;
};

// Reads a whole regular file: its bytes, at most MaxSize of them (EInOutError beyond). Raises
// EFOpenError naming the file and the reason when it cannot be read.
std::vector<std::uint8_t> ReadRegularFile(const std::string& FileName, std::size_t MaxSize);
