#pragma once
// Inside the image room: what the format readers share to read fields of a file's bytes, every one
// checked against the bytes at hand, and to say what is wrong with them.

#include "ByteSources.hpp"
#include "SysUtils.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Raises EInvalidGraphic "<Source>: <Reason>".
[[noreturn]] inline void Fail(const std::string& Source, const std::string& Reason)
{
    throw EInvalidGraphic(Source + ": " + Reason);
}

inline std::string Hex(std::uint32_t Value)
{
    char Text[16];
    std::snprintf(Text, sizeof Text, "0x%X", static_cast<unsigned>(Value));
    return Text;
}

inline std::string Num(std::uint64_t Value)
{
    return std::to_string(Value);
}

inline std::uint16_t Le16(const std::uint8_t* P)
{
    return static_cast<std::uint16_t>(P[0] | P[1] << 8);
}

inline std::uint32_t Le32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 |
           std::uint32_t(P[3]) << 24;
}

inline std::uint32_t Be32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) << 24 | std::uint32_t(P[1]) << 16 | std::uint32_t(P[2]) << 8 |
           std::uint32_t(P[3]);
}

// A pixel 0xAARRGGBB from its channels.
inline std::uint32_t Argb(std::uint32_t A, std::uint32_t R, std::uint32_t G, std::uint32_t B)
{
    return A << 24 | R << 16 | G << 8 | B;
}

// Bounds-checked little-endian fields of a byte span; What names the part read, for the message.
class TFields
{
public:
    TFields(TByteSpan Data, const std::string& Source) : TFields(Data, Data.size(), Source) {}
    // Data holds the first bytes of a file of Extent bytes.
    TFields(TByteSpan Data, std::size_t Extent, const std::string& Source)
        : FData(Data), FExtent(Extent), FSource(Source)
    {
    }

    std::size_t Size() const { return FData.size(); }
    // The size of the whole file, of which the data may hold only the start.
    std::size_t Extent() const { return FExtent; }
    const std::string& Source() const { return FSource; }
    bool Has(std::size_t Offset, std::size_t Count) const
    {
        return Offset <= FData.size() && Count <= FData.size() - Offset;
    }
    const std::uint8_t* Need(std::size_t Offset, std::size_t Count, const char* What) const
    {
        if (!Has(Offset, Count))
            Fail(FSource, std::string("truncated ") + What);
        return FData.data() + Offset;
    }
    std::uint8_t U8(std::size_t Offset, const char* What) const { return *Need(Offset, 1, What); }
    std::uint16_t U16(std::size_t Offset, const char* What) const { return Le16(Need(Offset, 2, What)); }
    std::int16_t I16(std::size_t Offset, const char* What) const
    {
        return static_cast<std::int16_t>(U16(Offset, What));
    }
    std::uint32_t U32(std::size_t Offset, const char* What) const { return Le32(Need(Offset, 4, What)); }
    std::int32_t I32(std::size_t Offset, const char* What) const
    {
        return static_cast<std::int32_t>(U32(Offset, What));
    }

private:
    TByteSpan FData;
    std::size_t FExtent;
    const std::string& FSource;
};
