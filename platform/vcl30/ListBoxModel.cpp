// The rows of a list box: the entries' bytes in one block, each entry a place in it.

#include "ListBoxModel.hpp"

#include "Classes.hpp"

#include <QFontMetricsF>

#include <cmath>
#include <limits>

// Only the invisible root has rows; any valid parent has none, so the model stays a flat list.
int TListBoxModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : Count();
}

QVariant TListBoxModel::data(const QModelIndex& Index, int Role) const
{
    // A row at or past Count gives an empty variant instead of indexing FSpans.
    if (!Index.isValid() || Index.row() >= Count())
        return {};
    const int Row = Index.row();
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // The stored bytes are decoded as UTF-8 only here, each time a view asks for the text.
        const std::string_view Bytes = Entry(Row);
        return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    }
    case Qt::DecorationRole:
        if (HasImage(Row))
            return FLooks[static_cast<std::size_t>(Row)].Image;
        return {};
    case IndentRole:
        return Indent(Row);
    default:
        return {};
    }
}

std::string_view TListBoxModel::Entry(int Row) const
{
    // The view points into FBytes, so it lasts only until FBytes is next appended to, compacted or
    // replaced.
    const TSpan Span = FSpans[static_cast<std::size_t>(Row)];
    return std::string_view(FBytes).substr(Span.Offset, Span.Length);
}

std::uint32_t TListBoxModel::Store(std::string_view Bytes)
{
    constexpr std::size_t Limit = std::numeric_limits<std::uint32_t>::max();
    // Offsets and lengths are 32-bit, so the block must stay below that limit; dead bytes are
    // reclaimed first, and the call throws only if the live bytes plus the new entry still exceed
    // it.
    if (FBytes.size() + Bytes.size() > Limit)
        Compact();
    if (FBytes.size() + Bytes.size() > Limit)
        throw EListError("A list box cannot hold more than 4 GB of text");
    // The offset is taken before the append, so it marks where the new bytes begin.
    const auto Offset = static_cast<std::uint32_t>(FBytes.size());
    FBytes.append(Bytes);
    return Offset;
}

void TListBoxModel::Compact()
{
    std::string Bytes;
    Bytes.reserve(FBytes.size() - FDeadBytes);
    // Copies only the bytes that spans still use, in row order, and moves each offset to its new
    // place: spans (0,3) and (10,2) become (0,3) and (3,2).
    for (TSpan& Span : FSpans) {
        const std::string_view Old = std::string_view(FBytes).substr(Span.Offset, Span.Length);
        Span.Offset = static_cast<std::uint32_t>(Bytes.size());
        Bytes.append(Old);
    }
    FBytes = std::move(Bytes);
    FDeadBytes = 0;
}

void TListBoxModel::Insert(int Row, std::string_view Entry)
{
    // The bytes are stored before beginInsertRows, so a throw from Store leaves the rows and the
    // views unchanged.
    const TSpan Span{Store(Entry), static_cast<std::uint32_t>(Entry.size())};
    beginInsertRows(QModelIndex(), Row, Row);
    FSpans.insert(FSpans.begin() + Row, Span);
    // FLooks stays empty until a row gets a look; once it is filled it must keep one entry per
    // span, so it grows and shrinks with the spans.
    if (!FLooks.empty())
        FLooks.insert(FLooks.begin() + Row, TLook());
    ++FGeneration;
    endInsertRows();
}

void TListBoxModel::Delete(int Row)
{
    beginRemoveRows(QModelIndex(), Row, Row);
    // The entry's bytes stay in FBytes and are only counted as dead until a compaction.
    FDeadBytes += FSpans[static_cast<std::size_t>(Row)].Length;
    FSpans.erase(FSpans.begin() + Row);
    if (!FLooks.empty())
        FLooks.erase(FLooks.begin() + Row);
    ++FGeneration;
    endRemoveRows();
    // Compacts only when the dead bytes pass 4096 and half the block: 5000 dead of 9000 bytes
    // compacts, 5000 of 12000 does not.
    if (FDeadBytes > 4096 && FDeadBytes > FBytes.size() / 2)
        Compact();
}

void TListBoxModel::Clear()
{
    beginResetModel();
    // Assigning new empty containers releases their capacity as well as their contents.
    FBytes = std::string();
    FSpans = std::vector<TSpan>();
    FLooks = std::vector<TLook>();
    FDeadBytes = 0;
    ++FGeneration;
    endResetModel();
}

// Rebuilds every span in one model reset and drops all looks; callers make sure that Bytes fits in
// 32 bits.
template <class TEntryAt> void TListBoxModel::Refill(std::size_t Count, std::size_t Bytes, TEntryAt EntryAt)
{
    beginResetModel();
    FBytes = std::string();
    FBytes.reserve(Bytes);
    FSpans = std::vector<TSpan>();
    FSpans.reserve(Count);
    for (std::size_t Row = 0; Row < Count; ++Row) {
        const std::string_view Entry = EntryAt(Row);
        FSpans.push_back(
            {static_cast<std::uint32_t>(FBytes.size()), static_cast<std::uint32_t>(Entry.size())});
        FBytes.append(Entry);
    }
    FLooks = std::vector<TLook>();
    FDeadBytes = 0;
    ++FGeneration;
    endResetModel();
}

void TListBoxModel::Assign(const TListBoxModel& Other)
{
    // Refill empties FBytes before it reads Other, so assigning a model to itself must return
    // early.
    if (&Other == this)
        return;
    Refill(Other.FSpans.size(), Other.FBytes.size() - Other.FDeadBytes,
           [&Other](std::size_t Row) { return Other.Entry(static_cast<int>(Row)); });
}

void TListBoxModel::Assign(std::span<const std::string_view> Entries)
{
    std::size_t Total = 0;
    for (const std::string_view Entry : Entries)
        Total += Entry.size();
    // The limit is checked before the reset, so a throw leaves the model as it was.
    if (Total > std::numeric_limits<std::uint32_t>::max())
        throw EListError("A list box cannot hold more than 4 GB of text");
    Refill(Entries.size(), Total, [Entries](std::size_t Row) { return Entries[Row]; });
}

void TListBoxModel::SetLook(int Row, const QIcon& Image, int Indent)
{
    // A plain look on a model without looks adds nothing; the first real look gives every row an
    // entry.
    if (FLooks.empty()) {
        if (Image.isNull() && Indent == 0)
            return;
        FLooks.resize(FSpans.size());
    }
    TLook& Look = FLooks[static_cast<std::size_t>(Row)];
    Look.Image = Image;
    Look.Indent = Indent;
    ++FGeneration;
    const QModelIndex Changed = index(Row);
    emit dataChanged(Changed, Changed, {Qt::DecorationRole, IndentRole});
}

int TListBoxModel::Indent(int Row) const
{
    return FLooks.empty() ? 0 : FLooks[static_cast<std::size_t>(Row)].Indent;
}

bool TListBoxModel::HasImage(int Row) const
{
    return !FLooks.empty() && !FLooks[static_cast<std::size_t>(Row)].Image.isNull();
}

int TTextWidths::Width(std::string_view Text, const QFont& Font)
{
    // Cached advances belong to one font, so a new font clears them all.
    if (!FMeasured || Font != FFont) {
        FFont = Font;
        FAdvances.fill(-1);
        FMeasured = true;
    }
    double Sum = 0;
    for (const char C : Text) {
        const auto Code = static_cast<unsigned char>(C);
        // A byte beyond the table makes Qt measure the whole text at once.
        if (Code >= FAdvances.size())
            return QFontMetrics(Font).horizontalAdvance(
                QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
        double& Advance = FAdvances[Code];
        if (Advance < 0)
            Advance = QFontMetricsF(Font).horizontalAdvance(QChar(Code));
        Sum += Advance;
    }
    // The sum is rounded up, plus one pixel: 12.2 gives 14.
    return static_cast<int>(std::ceil(Sum)) + 1;
}
