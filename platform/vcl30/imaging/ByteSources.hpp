#pragma once
// Inside the image room: where a reader takes a file's bytes from. A TByteSource is a file's bytes
// in memory or a regular file read in blocks; every read is checked against the source's size, and
// bytes past its end raise EInvalidGraphic naming the source.

#include "ImageLimits.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

using TByteSpan = std::span<const std::uint8_t>;

// Bytes from this size on are a large block: they come from a picture's TBlockStore when it has one.
constexpr std::size_t LargeBlockSize = std::size_t(4) << 20;

// Memory that a picture keeps for the bytes of the next large file it loads: the largest block that a
// graphic it loaded gave back once nothing held that graphic any more. Reading tens of megabytes into
// fresh memory costs the kernel's clearing of every new page, several times the read itself; into
// memory used before, the read alone. Keeping the largest block, not the last one, lets a picture
// moving between a large file and smaller ones read the large one again without fresh pages; what it
// holds is bounded by the largest file it read and goes with the store. Blocks are plain memory.
class TBlockStore
{
public:
    TBlockStore() = default;
    ~TBlockStore();
    TBlockStore(const TBlockStore&) = delete;
    TBlockStore& operator=(const TBlockStore&) = delete;

    // A block of at least Size bytes, uninitialised, and its capacity: the kept block when it is large
    // enough, else a new one (the kept block, too small, is freed).
    std::uint8_t* Take(std::size_t Size, std::size_t& Capacity);
    // Keeps Block of Capacity bytes for the next Take when it is larger than the one kept; the smaller
    // of the two is freed.
    void Keep(std::uint8_t* Block, std::size_t Capacity) noexcept;

private:
    std::uint8_t* FBlock = nullptr;
    std::size_t FCapacity = 0;
};

// Bytes of a file held in memory, left uninitialised when made: they are read into at once, and
// clearing tens of megabytes first would cost as much as reading them. A large block comes from Store
// when one is given and goes back to it when the bytes are destroyed, if it still exists.
class TBytes
{
public:
    TBytes() = default;
    explicit TBytes(std::size_t Size, const std::shared_ptr<TBlockStore>& Store = nullptr);

    std::uint8_t* Data() { return FData.get(); }
    const std::uint8_t* Data() const { return FData.get(); }
    std::size_t Size() const { return FSize; }
    TByteSpan Span() const { return {FData.get(), FSize}; }

private:
    struct TGiveBack
    {
        std::weak_ptr<TBlockStore> Store;
        std::size_t Capacity;
        void operator()(std::uint8_t* Block) const noexcept;
    };
    std::unique_ptr<std::uint8_t[], TGiveBack> FData;
    std::size_t FSize = 0;
};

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
    // A copy of Count bytes at Offset (a large one from the block store, if the source was given one).
    TBytes Copy(std::size_t Offset, std::size_t Count, const char* What);
    void SetBlockStore(std::shared_ptr<TBlockStore> Store) { FStore = std::move(Store); }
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
    std::shared_ptr<TBlockStore> FStore;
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
    std::size_t Size() const { return FSize; }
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
