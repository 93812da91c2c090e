/*
 * Holds the platform's error base and its string helpers: ASCII-only case mapping and comparison,
 * identifier checks, integer text conversion, and a case-insensitive UTF-8 comparison.
 * AnsiSameText walks both strings together through NextFolded, one code point at a time, so
 * strings of different byte lengths can still match. SameText instead demands equal byte lengths.
 */
#include "SysUtils.hpp"

#include <QChar>

#include <charconv>

Exception::Exception(std::string Message) : FMessage(std::move(Message))
{
}

std::string UpperCase(std::string_view S)
{
    std::string Result(S);
    for (char& C : Result)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Result;
}

std::string LowerCase(std::string_view S)
{
    std::string Result(S);
    for (char& C : Result)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return Result;
}

bool IsValidIdent(std::string_view S)
{
    const auto Letter = [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; };
    if (S.empty() || !Letter(S.front()))
        return false;
    for (char C : S)
        if (!Letter(C) && !(C >= '0' && C <= '9'))
            return false;
    return true;
}

bool SameText(std::string_view A, std::string_view B)
{
    // Testing the sizes first spares two copies when they differ. Since the mapping changes only
    // ASCII letters, it keeps the length, so no match is lost.
    return A.size() == B.size() && UpperCase(A) == UpperCase(B);
}

namespace {

// The code point that starts at I, folded, with I moved past it; a byte that does not start a
// valid UTF-8 sequence stands for itself, offset beyond the code points so that it equals only
// the same byte.
char32_t NextFolded(std::string_view S, std::size_t& I)
{
    const auto Byte = [&](std::size_t K) { return static_cast<unsigned char>(S[K]); };
    const unsigned char Lead = Byte(I);
    int Length = 0;
    char32_t Code = 0;
    // Continuation bytes, 0xC0, 0xC1 and 0xF5 upwards leave Length at 0 and are treated as invalid
    // below.
    if (Lead < 0x80) {
        Length = 1;
        Code = Lead;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
        Code = Lead & 0x1Fu;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        Code = Lead & 0x0Fu;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        Code = Lead & 0x07u;
    }
    bool Valid = Length > 0 && I + static_cast<std::size_t>(Length) <= S.size();
    for (int K = 1; Valid && K < Length; ++K) {
        const unsigned char Next = Byte(I + static_cast<std::size_t>(K));
        Valid = (Next & 0xC0) == 0x80;
        Code = (Code << 6) | (Next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, E0 80 80 decodes to 0, which is below Smallest[3] = 0x800, so it is refused.
    Valid = Valid && Code >= Smallest[Length] && (Code < 0xD800 || Code > 0xDFFF) && Code <= 0x10FFFF;
    if (!Valid) {
        ++I;
        return 0x110000 + Lead;
    }
    I += static_cast<std::size_t>(Length);
    return QChar::toCaseFolded(Code);
}

} // namespace

bool AnsiSameText(std::string_view A, std::string_view B)
{
    std::size_t I = 0;
    std::size_t J = 0;
    while (I < A.size() && J < B.size())
        if (NextFolded(A, I) != NextFolded(B, J))
            return false;
    // If one string ends first, the code points left in the other make the strings unequal.
    return I == A.size() && J == B.size();
}

std::string IntToStr(std::int64_t Value)
{
    return std::to_string(Value);
}

std::int64_t StrToInt(std::string_view S)
{
    std::string_view Digits = S;
    // from_chars accepts a minus sign but not a plus, so the plus is stripped here.
    if (!Digits.empty() && Digits.front() == '+')
        Digits.remove_prefix(1);
    std::int64_t Value = 0;
    const char* End = Digits.data() + Digits.size();
    auto [Ptr, Error] = std::from_chars(Digits.data(), End, Value);
    // Ptr != End rejects trailing text such as "12a". A value outside int64 gives
    // result_out_of_range, and empty text or a lone "+" is refused.
    if (Digits.empty() || Error != std::errc() || Ptr != End)
        throw EConvertError("'" + std::string(S) + "' is not a valid integer value");
    return Value;
}
