/*
 * Byte sources with bounds checks, reusable large buffers and whole-file reads. Read and Copy
 * check the range with Has, then call the virtual Fetch and CopyOut. TFileSource implements Fetch
 * as a window over one buffer filled by pread, so a span from Read stays valid only until a later
 * fetch misses the window. TBlockStore keeps one spare large block. A TBytes of LargeBlockSize or
 * more takes that block, and its deleter hands the block back through a weak pointer, or deletes
 * it once the store is gone.
 */
#include "ByteSources.hpp"

#include "ByteFields.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// Sources

TByteSpan TByteSource::Read(std::size_t Offset, std::size_t Count, const char* What)
{
    // Fetch implementations can assume the range lies inside the source.
    if (!Has(Offset, Count))
        Fail(FName, std::string("truncated ") + What);
    return Fetch(Offset, Count);
}

TBytes TByteSource::Copy(std::size_t Offset, std::size_t Count, const char* What)
{
    if (!Has(Offset, Count))
        Fail(FName, std::string("truncated ") + What);
    // The copy owns its bytes, so later reads cannot invalidate it.
    TBytes Bytes(Count, FStore);
    CopyOut(Offset, Count, Bytes.Data());
    return Bytes;
}

void TByteSource::CopyOut(std::size_t Offset, std::size_t Count, std::uint8_t* Target)
{
    const TByteSpan Bytes = Fetch(Offset, Count);
    std::copy(Bytes.begin(), Bytes.end(), Target);
}

// Large blocks

TBlockStore::~TBlockStore()
{
    delete[] FBlock;
}

std::uint8_t* TBlockStore::Take(std::size_t Size, std::size_t& Capacity)
{
    if (FBlock != nullptr && FCapacity >= Size) {
        // The block is handed over and the store empties, so the block has one owner.
        Capacity = std::exchange(FCapacity, 0);
        return std::exchange(FBlock, nullptr);
    }
    // Too small for this file: freed before the new block is made, not kept beside it.
    delete[] std::exchange(FBlock, nullptr);
    FCapacity = 0;
    Capacity = Size;
    return new std::uint8_t[Size];
}

void TBlockStore::Keep(std::uint8_t* Block, std::size_t Capacity) noexcept
{
    // The store keeps whichever block is larger and deletes the other.
    if (Capacity < FCapacity) {
        delete[] Block;
        return;
    }
    delete[] FBlock;
    FBlock = Block;
    FCapacity = Capacity;
}

void TBytes::TGiveBack::operator()(std::uint8_t* Block) const noexcept
{
    // The lock fails once the store is destroyed; the block is then simply deleted.
    if (const std::shared_ptr<TBlockStore> Kept = Store.lock())
        Kept->Keep(Block, Capacity);
    else
        delete[] Block;
}

TBytes::TBytes(std::size_t Size, const std::shared_ptr<TBlockStore>& Store) : FSize(Size)
{
    // Small sizes, or no store, get a plain allocation whose deleter holds an empty weak pointer
    // and only deletes.
    if (Size >= LargeBlockSize && Store) {
        std::size_t Capacity = 0;
        std::uint8_t* Block = Store->Take(Size, Capacity);
        FData = std::unique_ptr<std::uint8_t[], TGiveBack>(Block, TGiveBack{Store, Capacity});
    } else {
        FData = std::unique_ptr<std::uint8_t[], TGiveBack>(new std::uint8_t[Size], TGiveBack{{}, Size});
    }
}

void TReadBuffer::Reserve(std::size_t Size)
{
    if (Size <= FSize)
        return;
    // The old buffer goes first, so two are never held. FSize drops to 0, so an allocation that
    // throws leaves no stale size.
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
        // errno is saved before close can change it.
        const int Error = errno;
        ::close(Fd);
        throw EFOpenError(FileFailure(FileName, "open", Error));
    }
    // Directories get the EISDIR message; FIFOs, devices and other non-regular files get plain
    // text.
    if (!S_ISREG(Status.st_mode)) {
        ::close(Fd);
        throw EFOpenError("Cannot open file \"" + FileName + "\": " +
                          (S_ISDIR(Status.st_mode) ? std::generic_category().message(EISDIR)
                                                   : std::string("not a regular file")));
    }
    // The size is fixed at open time; a file that shrinks afterwards fails in ReadAt.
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
        // A read interrupted by a signal is retried.
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw EInOutError(FileFailure(Name, "read", errno));
        // pread returns 0 at end of file, naming the byte reached against the size seen at open.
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
    // A miss is any request not wholly inside [FStart, FEnd).
    if (Offset < FStart || Offset + Count > FEnd) {
        // The window covers the request, usually a whole block, cut at file end: block 65536, file
        // 100000, offset 90000 gives 10000 bytes.
        const std::size_t Length = std::min(std::max(Count, FBlockSize), FSize - Offset);
        // The window is cleared first, so a throw from Reserve or ReadAt leaves no window over
        // stale bytes.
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
    // A miss reads straight into Target and leaves the current window untouched.
    ReadAt(FFd, Name(), Offset, Target, Count, FSize);
}

std::vector<std::uint8_t> ReadRegularFile(const std::string& FileName, std::size_t MaxSize)
{
    std::size_t Size = 0;
    const int Fd = OpenRegularFile(FileName, Size);
    // Closes the descriptor on every exit, thrown ones included.
    struct TCloser
    {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } Closer{Fd};
    // The size cap is checked before any allocation.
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
