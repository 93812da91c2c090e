#include "ByteSources.hpp"

#include "ByteFields.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// Sources

TByteSpan TByteSource::Read(std::size_t Offset, std::size_t Count, const char* What)
{
    if (!Has(Offset, Count))
        Fail(FName, std::string("truncated ") + What);
    return Fetch(Offset, Count);
}

TBytes TByteSource::Copy(std::size_t Offset, std::size_t Count, const char* What)
{
    if (!Has(Offset, Count))
        Fail(FName, std::string("truncated ") + What);
    TBytes Bytes(Count);
    CopyOut(Offset, Count, Bytes.data());
    return Bytes;
}

void TByteSource::CopyOut(std::size_t Offset, std::size_t Count, std::uint8_t* Target)
{
    const TByteSpan Bytes = Fetch(Offset, Count);
    std::copy(Bytes.begin(), Bytes.end(), Target);
}

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

std::size_t LargeBlockCapacity(std::size_t Size)
{
    return (Size + HugePage - 1) / HugePage * HugePage;
}

// The block freed last and its capacity. Under AddressSanitizer blocks are not kept, so that a use
// after free is still found. Never destroyed: a large graphic held by a static object may be freed
// after every function-local static is gone.
struct TKeptBlock
{
    std::mutex Lock;
    void* Block = nullptr;
    std::size_t Capacity = 0;
};

TKeptBlock& KeptBlock()
{
    static TKeptBlock* const Kept = new TKeptBlock;
    return *Kept;
}

constexpr bool KeepBlocks = !AddressSanitizer;

} // namespace

void* AllocateLargeBlock(std::size_t Size)
{
    const std::size_t Capacity = LargeBlockCapacity(Size);
    if (KeepBlocks) {
        TKeptBlock& Kept = KeptBlock();
        const std::lock_guard<std::mutex> Guard(Kept.Lock);
        // Taken when it fits without wasting more than half of itself.
        if (Kept.Block != nullptr && Kept.Capacity >= Capacity && Kept.Capacity <= 2 * Capacity)
            return std::exchange(Kept.Block, nullptr);
    }
    void* Block = std::aligned_alloc(HugePage, Capacity);
    if (Block == nullptr)
        throw std::bad_alloc();
    ::madvise(Block, Capacity, MADV_HUGEPAGE);
    return Block;
}

void FreeLargeBlock(void* Block, std::size_t Size) noexcept
{
    if (KeepBlocks) {
        TKeptBlock& Kept = KeptBlock();
        const std::lock_guard<std::mutex> Guard(Kept.Lock);
        std::free(Kept.Block);
        Kept.Block = Block;
        Kept.Capacity = LargeBlockCapacity(Size);
        return;
    }
    std::free(Block);
}

void TReadBuffer::Reserve(std::size_t Size)
{
    if (Size <= FSize)
        return;
    FBytes.reset();
    FSize = 0;
    FBytes = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
    FSize = Size;
}

namespace {

std::string FileFailure(const std::string& Name, const char* Action, int Error)
{
    return "Cannot " + std::string(Action) + " file \"" + Name +
           "\": " + std::generic_category().message(Error);
}

// Opens FileName for reading if it is a regular file; returns the descriptor and sets Size.
int OpenRegularFile(const std::string& FileName, std::size_t& Size)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below as no regular file.
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Fd < 0)
        throw EFOpenError(FileFailure(FileName, "open", errno));
    struct stat Status = {};
    if (::fstat(Fd, &Status) != 0) {
        const int Error = errno;
        ::close(Fd);
        throw EFOpenError(FileFailure(FileName, "open", Error));
    }
    if (!S_ISREG(Status.st_mode)) {
        ::close(Fd);
        throw EFOpenError("Cannot open file \"" + FileName + "\": " +
                          (S_ISDIR(Status.st_mode) ? std::generic_category().message(EISDIR)
                                                   : std::string("not a regular file")));
    }
    Size = static_cast<std::size_t>(Status.st_size);
    return Fd;
}

// Reads exactly Count bytes at Offset; a file that ends before them raises EInOutError.
void ReadAt(int Fd, const std::string& Name, std::size_t Offset, std::uint8_t* Buffer, std::size_t Count,
            std::size_t FileSize)
{
    std::size_t Done = 0;
    while (Done < Count) {
        const ssize_t Got = ::pread(Fd, Buffer + Done, Count - Done, static_cast<off_t>(Offset + Done));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw EInOutError(FileFailure(Name, "read", errno));
        if (Got == 0)
            throw EInOutError("Cannot read file \"" + Name + "\": it ends at byte " +
                              IntToStr(static_cast<std::int64_t>(Offset + Done)) + " of " +
                              IntToStr(static_cast<std::int64_t>(FileSize)));
        Done += static_cast<std::size_t>(Got);
    }
}

} // namespace

TFileSource::TFileSource(const std::string& FileName, std::size_t BlockSize, TReadBuffer* Buffer)
    : TByteSource(FileName), FBlockSize(std::max<std::size_t>(BlockSize, 1)),
      FBuffer(Buffer ? Buffer : &FOwnBuffer)
{
    FFd = OpenRegularFile(FileName, FSize);
}

TFileSource::~TFileSource()
{
    if (FFd >= 0)
        ::close(FFd);
}

TByteSpan TFileSource::Fetch(std::size_t Offset, std::size_t Count)
{
    if (Offset < FStart || Offset + Count > FEnd) {
        const std::size_t Length = std::min(std::max(Count, FBlockSize), FSize - Offset);
        FStart = FEnd = 0;
        FBuffer->Reserve(Length);
        ReadAt(FFd, Name(), Offset, FBuffer->Data(), Length, FSize);
        FStart = Offset;
        FEnd = Offset + Length;
    }
    return {FBuffer->Data() + (Offset - FStart), Count};
}

void TFileSource::CopyOut(std::size_t Offset, std::size_t Count, std::uint8_t* Target)
{
    if (Offset >= FStart && Offset + Count <= FEnd) {
        TByteSource::CopyOut(Offset, Count, Target);
        return;
    }
    ReadAt(FFd, Name(), Offset, Target, Count, FSize);
}

std::vector<std::uint8_t> ReadRegularFile(const std::string& FileName, std::size_t MaxSize)
{
    std::size_t Size = 0;
    const int Fd = OpenRegularFile(FileName, Size);
    struct TCloser
    {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } Closer{Fd};
    if (Size > MaxSize)
        throw EInOutError("Cannot read file \"" + FileName + "\": it holds " +
                          IntToStr(static_cast<std::int64_t>(Size)) + " bytes, more than the " +
                          IntToStr(static_cast<std::int64_t>(MaxSize)) + " it may");
    return GuardMemory(FileName, [&] {
        std::vector<std::uint8_t> Bytes(Size);
        ReadAt(Fd, FileName, 0, Bytes.data(), Size, Size);
        return Bytes;
    });
}
