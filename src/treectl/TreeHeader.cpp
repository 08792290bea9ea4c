// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeHeader.h"

#include "TreeControl.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <numeric>

namespace vq {

namespace {

void putInt(QIODevice &stream, int32_t value)
{
    const int32_t le = qToLittleEndian(value);
    stream.write(reinterpret_cast<const char *>(&le), sizeof(le));
}

int32_t getInt(QIODevice &stream)
{
    char buf[4];
    if (stream.read(buf, 4) != 4)
        throw EStreamReadError();
    return qFromLittleEndian<int32_t>(buf);
}

// A length read from a stream is trusted only as far as the bytes that remain.
QByteArray getBytes(QIODevice &stream, int64_t length)
{
    if (length < 0 || length > stream.bytesAvailable())
        throw EStreamReadError();
    QByteArray data = stream.read(length);
    if (data.size() != length)
        throw EStreamReadError();
    return data;
}

void putText(QIODevice &stream, const QString &text)
{
    putInt(stream, int32_t(text.size()));
    for (QChar c : text) {
        const uint16_t le = qToLittleEndian(c.unicode());
        stream.write(reinterpret_cast<const char *>(&le), 2);
    }
}

QString getText(QIODevice &stream)
{
    const int64_t length = getInt(stream);
    const QByteArray data = getBytes(stream, length * 2);
    QString text(qsizetype(length), Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QChar(qFromLittleEndian<uint16_t>(data.constData() + 2 * i));
    return text;
}

} // namespace

// ---- TTreeColumn ------------------------------------------------------------------------

TTreeColumn::TTreeColumn(TVTHeader *header, TColumnIndex index)
    : FHeader(header), FIndex(index), FWidth(header->Columns().DefaultWidth()),
      FLastWidth(header->Columns().DefaultWidth())
{
}

void TTreeColumn::Changed()
{
    FHeader->ColumnsChanged();
}

void TTreeColumn::SetText(const QString &v)
{
    if (v != FText) {
        FText = v;
        Changed();
    }
}

void TTreeColumn::SetWidth(int value)
{
    const TNtHeaderStates states = FHeader->States();
    if (!states.contains(hsScaling)) {
        if (FOptions.contains(coVisible) && FOptions.contains(coFixed)) {
            const TTreeColumns &columns = FHeader->Columns();
            int totalMin = 0, totalMax = 0;
            for (TColumnIndex c : columns.GetVisibleColumns()) {
                if (columns[c].Options().contains(coFixed)) {
                    totalMin += columns[c].MinWidth();
                    totalMax += columns[c].MaxWidth();
                }
            }
            const int client = FHeader->TreeClientWidth();
            if (FHeader->MaxWidthPercent())
                totalMin = std::min(client * FHeader->MaxWidthPercent() / 100, totalMin);
            if (FHeader->MinWidthPercent())
                totalMax = std::max(client * FHeader->MinWidthPercent() / 100, totalMax);
            const int others = columns.GetVisibleFixedWidth() - FWidth;
            const int effMax = std::min(totalMax - others, FMaxWidth);
            const int effMin = std::max(totalMin - others, FMinWidth);
            value = std::min(std::max(value, effMin), effMax);
            if (FHeader->MinWidthPercent())
                value = std::max(client * FHeader->MinWidthPercent() / 100 - others, value);
            if (FHeader->MaxWidthPercent())
                value = std::min(client * FHeader->MaxWidthPercent() / 100 - others, value);
        } else {
            value = std::min(std::max(value, FMinWidth), FMaxWidth);
        }
    }
    if (value == FWidth)
        return;
    FLastWidth = FWidth;
    if (!states.contains(hsResizing))
        FBonusPixel = false;
    const bool autoSized =
        FHeader->Options().contains(hoAutoResize) && FIndex == FHeader->AutoSizeIndex();
    if (!autoSized || states.contains(hsAutoSizing)) {
        FWidth = value;
        FHeader->Columns().UpdatePositions();
    }
    if (FHeader->Columns().FUpdateCount == 0) {
        if (FHeader->Options().contains(hoAutoResize) && !states.contains(hsAutoSizing))
            FHeader->AdjustAutoSize();
        FHeader->ColumnResized(FIndex);
    }
}

void TTreeColumn::SetMinWidth(int value)
{
    FMinWidth = std::min(std::max(value, 0), FMaxWidth);
    SetWidth(FWidth);
}

void TTreeColumn::SetMaxWidth(int value)
{
    FMaxWidth = std::max(value, FMinWidth);
    SetWidth(FWidth);
}

void TTreeColumn::SetPosition(TColumnPosition value)
{
    TTreeColumns &columns = FHeader->Columns();
    const auto last = TColumnPosition(columns.Count() - 1);
    value = std::min(value, last);
    if (value == FPosition)
        return;
    columns.InitializePositionArray();
    columns.AdjustPosition(*this, value);
    // Fixed-ness follows the neighbour the column now stands next to.
    TColumnIndex neighbour = NoColumn;
    if (FOptions.contains(coFixed) && value > 0)
        neighbour = columns.ColumnFromPosition(TColumnPosition(value - 1));
    else if (value + 1 <= last)
        neighbour = columns.ColumnFromPosition(TColumnPosition(value + 1));
    if (neighbour >= 0) {
        TNtColumnOptions o = FOptions;
        if (columns[neighbour].Options().contains(coFixed))
            o.include(coFixed);
        else
            o.exclude(coFixed);
        FOptions = o;
    }
    columns.UpdatePositions();
    Changed();
}

void TTreeColumn::SetOptions(TNtColumnOptions value)
{
    if (value == FOptions)
        return;
    const TNtColumnOptions toSet = value - FOptions;
    const bool visibleChanged = value.contains(coVisible) != FOptions.contains(coVisible);
    FOptions = value;
    if (toSet.contains(coAutoSpring))
        FSpringRest = 0;
    if (toSet.contains(coParentColor))
        FColor = QColor();
    if (visibleChanged)
        FHeader->Columns().UpdatePositions();
    Changed();
}

void TTreeColumn::SetColor(const QColor &c)
{
    FColor = c;
    FOptions.exclude(coParentColor);
    Changed();
}

void TTreeColumn::SaveToStream(QIODevice &stream) const
{
    putText(stream, FText);
    putText(stream, FHint);
    for (int v : {FWidth, FMinWidth, FMaxWidth, FStyle, FImageIndex, FLayout, FMargin, FSpacing,
                  int(FBiDiMode), int(FOptions.value()), FTag, int(FAlignment)})
        putInt(stream, v);
    putInt(stream, FColor.isValid() ? int32_t(FColor.rgb() & 0xFFFFFF) : -1);
    if (FOptions.contains(coUseCaptionAlignment))
        putInt(stream, FCaptionAlignment);
}

void TTreeColumn::LoadFromStream(QIODevice &stream, int version)
{
    FText = getText(stream);
    FHint = getText(stream);
    const int width = getInt(stream);
    FMinWidth = 0;
    FMaxWidth = 10000;
    const int minWidth = getInt(stream);
    const int maxWidth = getInt(stream);
    FMaxWidth = std::max(maxWidth, 0);
    FMinWidth = std::clamp(minWidth, 0, FMaxWidth);
    FStyle = getInt(stream) & 0xFF;
    FImageIndex = getInt(stream);
    FLayout = getInt(stream) & 0xFF;
    FMargin = getInt(stream);
    FSpacing = getInt(stream);
    FBiDiMode = TTreeBiDiMode((getInt(stream) & 0xFF) ? bdRightToLeft : bdLeftToRight);
    uint32_t options = uint32_t(getInt(stream));
    if (version > 2)
        options &= 0xFFFF;
    else if (version == 2)
        options &= 0xFF;
    else
        options = ((options & 0x0F) | ((options & ~0x0Fu) << 1)) & 0xFF;
    FOptions = TNtColumnOptions::fromValue(uint16_t(options));
    if (version > 0) {
        FTag = getInt(stream);
        FAlignment = TTreeAlignment(std::min(getInt(stream) & 0xFF, 2));
    }
    if (version > 1) {
        const int32_t color = getInt(stream);
        FColor = color < 0 || FOptions.contains(coParentColor) ? QColor() : QColor(QRgb(color));
    }
    if (version > 5 && FOptions.contains(coUseCaptionAlignment))
        FCaptionAlignment = TTreeAlignment(std::min(getInt(stream) & 0xFF, 2));
    FWidth = std::clamp(width, FMinWidth, FMaxWidth);
}

// ---- TTreeColumns -----------------------------------------------------------------------

TTreeColumn *TTreeColumns::Add()
{
    FItems.push_back(std::make_unique<TTreeColumn>(FHeader, TColumnIndex(FItems.size())));
    TTreeColumn *column = FItems.back().get();
    column->FPosition = TColumnPosition(FItems.size() - 1);
    InitializePositionArray();
    UpdatePositions(true);
    if (FHeader->Tree()->MainColumn() < 0)
        FHeader->SetMainColumn(0);
    FHeader->ColumnsChanged();
    return column;
}

void TTreeColumns::Delete(TColumnIndex index)
{
    if (!IsValidColumn(index))
        return;
    IndexChanged(index);
    FItems.erase(FItems.begin() + index);
    for (std::size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->FIndex = TColumnIndex(i);
    auto shift = [index](TColumnIndex &c) {
        if (c == index)
            c = NoColumn;
        else if (c > index)
            --c;
    };
    for (TColumnIndex *c : {&FHoverIndex, &FDownIndex, &FTrackIndex, &FClickIndex})
        shift(*c);
    TColumnIndex autoSize = FHeader->FAutoSizeIndex, sort = FHeader->SortColumn();
    shift(autoSize);
    shift(sort);
    FHeader->FAutoSizeIndex = autoSize;
    FHeader->SetSortColumn(sort);
    TBaseTree *tree = FHeader->Tree();
    if (tree->MainColumn() == index)
        FHeader->SetMainColumn(FItems.empty() ? NoColumn : 0);
    else if (tree->MainColumn() > index)
        FHeader->SetMainColumn(tree->MainColumn() - 1);
    if (tree->FocusedColumn() == index)
        tree->SetFocusedColumn(FItems.empty() ? NoColumn : tree->MainColumn());
    UpdatePositions(true);
    FHeader->ColumnsChanged();
}

void TTreeColumns::Clear()
{
    FHoverIndex = FDownIndex = FTrackIndex = FClickIndex = NoColumn;
    FItems.clear();
    FPositionToIndex.clear();
    if (!FHeader->States().contains(hsLoading)) {
        FHeader->FAutoSizeIndex = NoColumn;
        FHeader->SetMainColumn(NoColumn);
        FHeader->SetSortColumn(NoColumn);
    }
    FHeader->ColumnsChanged();
}

void TTreeColumns::InitializePositionArray()
{
    const auto count = FItems.size();
    if (FPositionToIndex.size() == count)
        return;
    if (FPositionToIndex.size() < count) {
        for (std::size_t p = FPositionToIndex.size(); p < count; ++p)
            FPositionToIndex.push_back(TColumnIndex(p));
    } else {
        FPositionToIndex.resize(count);
        bool changed = true;
        while (changed) {
            changed = false;
            for (TColumnIndex &i : FPositionToIndex) {
                if (i >= TColumnIndex(count)) {
                    --i;
                    changed = true;
                }
            }
        }
    }
}

void TTreeColumns::UpdatePositions(bool force)
{
    if (FUpdateCount > 0 && !force)
        return;
    int left = 0;
    for (std::size_t p = 0; p < FPositionToIndex.size(); ++p) {
        TTreeColumn &c = *FItems[std::size_t(FPositionToIndex[p])];
        c.FPosition = TColumnPosition(p);
        c.FLeft = left;
        if (c.FOptions.contains(coVisible))
            left += c.FWidth;
    }
}

void TTreeColumns::AdjustPosition(TTreeColumn &column, TColumnPosition position)
{
    const TColumnPosition old = column.FPosition;
    if (position > old)
        std::rotate(FPositionToIndex.begin() + old, FPositionToIndex.begin() + old + 1,
                    FPositionToIndex.begin() + position + 1);
    else if (position < old)
        std::rotate(FPositionToIndex.begin() + position, FPositionToIndex.begin() + old,
                    FPositionToIndex.begin() + old + 1);
    FPositionToIndex[position] = column.FIndex;
}

void TTreeColumns::IndexChanged(TColumnIndex oldIndex)
{
    FPositionToIndex.erase(std::remove(FPositionToIndex.begin(), FPositionToIndex.end(), oldIndex),
                           FPositionToIndex.end());
    for (TColumnIndex &i : FPositionToIndex)
        if (i > oldIndex)
            --i;
}

int TTreeColumns::TotalWidth() const
{
    for (auto it = FPositionToIndex.rbegin(); it != FPositionToIndex.rend(); ++it) {
        const TTreeColumn &c = *FItems[std::size_t(*it)];
        if (c.Visible())
            return c.FLeft + c.FWidth;
    }
    return 0;
}

int TTreeColumns::GetVisibleFixedWidth() const
{
    int width = 0;
    for (TColumnIndex i : FPositionToIndex) {
        const TTreeColumn &c = *FItems[std::size_t(i)];
        if (c.Visible() && c.FOptions.contains(coFixed))
            width += c.FWidth;
    }
    return width;
}

int TTreeColumns::GetScrollWidth() const
{
    if (FItems.empty())
        return FHeader->Tree()->Indent();
    int result = 10000;
    bool any = false;
    for (TColumnIndex i : FPositionToIndex) {
        const TTreeColumn &c = *FItems[std::size_t(i)];
        if (c.Visible() && !c.FOptions.contains(coFixed)) {
            result = std::min(result, c.FWidth);
            any = true;
        }
    }
    return any ? std::max(result, 16) : 16;
}

std::vector<TColumnIndex> TTreeColumns::GetVisibleColumns() const
{
    std::vector<TColumnIndex> out;
    for (TColumnIndex i : FPositionToIndex)
        if (FItems[std::size_t(i)]->Visible())
            out.push_back(i);
    return out;
}

void TTreeColumns::GetColumnBounds(TColumnIndex column, int &left, int &right) const
{
    if (!IsValidColumn(column)) {
        left = 0;
        right = FHeader->TreeClientWidth();
        return;
    }
    FItems[std::size_t(column)]->GetAbsoluteBounds(left, right);
}

TColumnIndex TTreeColumns::ColumnFromPosition(int x, bool relative) const
{
    if (x < 0)
        return InvalidColumn;
    int edge = 0;
    if (relative && x > GetVisibleFixedWidth())
        edge = -FHeader->Tree()->OffsetXEffective();
    for (TColumnIndex i : FPositionToIndex) {
        const TTreeColumn &c = *FItems[std::size_t(i)];
        if (!c.Visible())
            continue;
        edge += c.FWidth;
        if (x < edge)
            return i;
    }
    return InvalidColumn;
}

TColumnIndex TTreeColumns::ColumnFromPosition(TColumnPosition position) const
{
    return position < FPositionToIndex.size() ? FPositionToIndex[position] : NoColumn;
}

TColumnIndex TTreeColumns::GetFirstVisibleColumn(bool considerAllowFocus) const
{
    for (TColumnIndex i : FPositionToIndex) {
        const TTreeColumn &c = *FItems[std::size_t(i)];
        if (c.Visible() && (!considerAllowFocus || c.FOptions.contains(coAllowFocus)))
            return i;
    }
    return InvalidColumn;
}

TColumnIndex TTreeColumns::GetLastVisibleColumn(bool considerAllowFocus) const
{
    for (auto it = FPositionToIndex.rbegin(); it != FPositionToIndex.rend(); ++it) {
        const TTreeColumn &c = *FItems[std::size_t(*it)];
        if (c.Visible() && (!considerAllowFocus || c.FOptions.contains(coAllowFocus)))
            return *it;
    }
    return InvalidColumn;
}

TColumnIndex TTreeColumns::GetNextVisibleColumn(TColumnIndex column, bool considerAllowFocus) const
{
    if (!IsValidColumn(column))
        return InvalidColumn;
    for (std::size_t p = FItems[std::size_t(column)]->FPosition + 1; p < FPositionToIndex.size(); ++p) {
        const TTreeColumn &c = *FItems[std::size_t(FPositionToIndex[p])];
        if (c.Visible() && (!considerAllowFocus || c.FOptions.contains(coAllowFocus)))
            return c.FIndex;
    }
    return InvalidColumn;
}

TColumnIndex TTreeColumns::GetPreviousVisibleColumn(TColumnIndex column, bool considerAllowFocus) const
{
    if (!IsValidColumn(column))
        return InvalidColumn;
    for (int p = int(FItems[std::size_t(column)]->FPosition) - 1; p >= 0; --p) {
        const TTreeColumn &c = *FItems[std::size_t(FPositionToIndex[std::size_t(p)])];
        if (c.Visible() && (!considerAllowFocus || c.FOptions.contains(coAllowFocus)))
            return c.FIndex;
    }
    return InvalidColumn;
}

TColumnPosition TTreeColumns::DropPosition(TColumnIndex dragged, TColumnIndex target, bool before) const
{
    const TColumnPosition from = FItems[std::size_t(dragged)]->FPosition;
    TColumnPosition to = FItems[std::size_t(target)]->FPosition;
    // Taking the dragged column out shifts every later position one place left.
    if (before) {
        if (from < to)
            --to;
    } else if (from > to) {
        ++to;
    }
    return to;
}

void TTreeColumns::SaveToStream(QIODevice &stream) const
{
    putInt(stream, Count());
    if (Count() > 0) {
        for (const auto &c : FItems)
            c->SaveToStream(stream);
        for (TColumnIndex i : FPositionToIndex)
            putInt(stream, i);
    }
    putInt(stream, FDefaultWidth);
}

void TTreeColumns::LoadFromStream(QIODevice &stream, int version)
{
    Clear();
    const int count = getInt(stream);
    // Every column takes at least sixteen 32-bit values.
    if (count < 0 || int64_t(count) * 64 > stream.bytesAvailable())
        throw EStreamReadError();
    if (count > 0) {
        ++FUpdateCount;
        try {
            for (int i = 0; i < count; ++i) {
                FItems.push_back(std::make_unique<TTreeColumn>(FHeader, TColumnIndex(i)));
                FItems.back()->LoadFromStream(stream, version);
            }
            std::vector<TColumnIndex> positions(static_cast<std::size_t>(count));
            std::vector<bool> seen(static_cast<std::size_t>(count));
            for (TColumnIndex &p : positions) {
                p = getInt(stream);
                // A position array that is no permutation would index past the columns.
                if (p < 0 || p >= count || seen[std::size_t(p)])
                    throw EStreamReadError();
                seen[std::size_t(p)] = true;
            }
            FPositionToIndex = std::move(positions);
        } catch (...) {
            --FUpdateCount;
            FItems.clear();
            FPositionToIndex.clear();
            throw;
        }
        --FUpdateCount;
        UpdatePositions(true);
    }
    if (version > 4)
        FDefaultWidth = getInt(stream);
}

// ---- TVTHeader ---------------------------------------------------------------------------

TVTHeader::TVTHeader(TBaseTree *tree) : FTree(tree), FColumns(this) {}

int TVTHeader::TreeClientHeight() const
{
    return FTree->Host()->ClientHeight();
}

int TVTHeader::TreeClientWidth() const
{
    return FTree->Host()->ClientWidth();
}

void TVTHeader::SetHeight(int value)
{
    if (FTree->HandleAllocated()) {
        const int total = TreeClientHeight() + FHeight;
        int lo = FMinHeight, hi = FMaxHeight;
        if (FMaxHeightPercent)
            lo = std::min(total * FMaxHeightPercent / 100, FMinHeight);
        if (FMinHeightPercent)
            hi = std::max(FMaxHeight, total * FMinHeightPercent / 100);
        value = std::min(std::max(value, lo), hi);
        if (FMinHeightPercent)
            value = std::max(value, total * FMinHeightPercent / 100);
        if (FMaxHeightPercent)
            value = std::min(value, total * FMaxHeightPercent / 100);
    } else {
        // Without a window the limits still hold; the percentages wait for one.
        value = std::min(std::max(value, FMinHeight), FMaxHeight);
        FStates.include(hsNeedScaling);
    }
    if (value == FHeight)
        return;
    FHeight = value;
    FTree->HeaderChanged();
}

void TVTHeader::SetDefaultHeight(int value)
{
    value = std::clamp(value, FMinHeight, FMaxHeight);
    if (FHeight == FDefaultHeight)
        SetHeight(value);
    FDefaultHeight = value;
}

void TVTHeader::SetMinHeight(int value)
{
    FMinHeight = std::min(std::max(value, 0), FMaxHeight);
    SetHeight(FHeight);
}

void TVTHeader::SetMaxHeight(int value)
{
    FMaxHeight = std::max(value, FMinHeight);
    SetHeight(FHeight);
}

void TVTHeader::SetOptions(TNtHeaderOptions value)
{
    const TNtHeaderOptions old = FOptions;
    FOptions = value;
    if (old.contains(hoAutoResize) != value.contains(hoAutoResize) && UseColumns())
        AdjustAutoSize();
    FTree->HeaderChanged();
}

void TVTHeader::SetAutoSizeIndex(TColumnIndex v)
{
    if (v == FAutoSizeIndex)
        return;
    FAutoSizeIndex = v;
    if (FOptions.contains(hoAutoResize))
        AdjustAutoSize();
}

TColumnIndex TVTHeader::MainColumn() const
{
    return FTree->MainColumn();
}

void TVTHeader::SetMainColumn(TColumnIndex value)
{
    FTree->SetMainColumn(value);
}

TColumnIndex TVTHeader::SortColumn() const
{
    return FTree->SortColumn();
}

void TVTHeader::SetSortColumn(TColumnIndex value)
{
    FTree->SetSortColumn(value);
    FTree->HeaderChanged();
}

TSortDirection TVTHeader::SortDirection() const
{
    return FTree->SortDirection();
}

void TVTHeader::SetSortDirection(TSortDirection value)
{
    FTree->SetSortDirection(value);
    FTree->HeaderChanged();
}

void TVTHeader::SetMaxHeightPercent(int v)
{
    FMaxHeightPercent = std::clamp(v, 0, 100);
    if (FMaxHeightPercent && FMaxHeightPercent < FMinHeightPercent)
        FMinHeightPercent = FMaxHeightPercent;
    RescaleHeader();
}

void TVTHeader::SetMinHeightPercent(int v)
{
    FMinHeightPercent = std::clamp(v, 0, 100);
    if (FMaxHeightPercent && FMaxHeightPercent < FMinHeightPercent)
        FMaxHeightPercent = FMinHeightPercent;
    RescaleHeader();
}

void TVTHeader::SetMaxWidthPercent(int v)
{
    FMaxWidthPercent = std::clamp(v, 0, 100);
    if (FMaxWidthPercent && FMaxWidthPercent < FMinWidthPercent)
        FMinWidthPercent = FMaxWidthPercent;
    RescaleHeader();
}

void TVTHeader::SetMinWidthPercent(int v)
{
    FMinWidthPercent = std::clamp(v, 0, 100);
    if (FMaxWidthPercent && FMaxWidthPercent < FMinWidthPercent)
        FMaxWidthPercent = FMinWidthPercent;
    RescaleHeader();
}

int TVTHeader::ResizeColumns(int changeBy, TColumnIndex rangeStart, TColumnIndex rangeEnd,
                             TNtColumnOptions options)
{
    if (changeBy == 0 || !UseColumns())
        return 0;
    rangeStart = std::max(rangeStart, 0);
    rangeEnd = std::min(rangeEnd, FColumns.Count() - 1);
    const bool growing = changeBy > 0;
    const int sign = growing ? 1 : -1;
    const TColumnIndex bonusStart = growing ? rangeStart : rangeEnd;
    int toGo = std::abs(changeBy);
    std::vector<int> widths(std::size_t(FColumns.Count())), limits(widths.size());
    std::vector<bool> takes(widths.size());
    for (TColumnIndex i = rangeStart; i <= rangeEnd; ++i) {
        const TTreeColumn &c = FColumns[i];
        widths[std::size_t(i)] = c.Width();
        limits[std::size_t(i)] = growing ? c.MaxWidth() : c.MinWidth();
        takes[std::size_t(i)] = c.Options().containsAll(options);
    }
    auto room = [&](TColumnIndex i) {
        const auto k = std::size_t(i);
        return takes[k] ? (growing ? limits[k] - widths[k] : widths[k] - limits[k]) : 0;
    };
    for (;;) {
        int capacity = 0, n = 0;
        for (;;) {
            capacity = n = 0;
            for (TColumnIndex i = rangeStart; i <= rangeEnd; ++i)
                if (room(i) > 0) {
                    capacity += room(i);
                    ++n;
                }
            if (capacity >= toGo || !FStates.contains(hsScaling) || growing)
                break;
            // Scaling down may eat into the widest column's minimum.
            TColumnIndex widest = NoColumn;
            for (TColumnIndex i = rangeStart; i <= rangeEnd; ++i)
                if (takes[std::size_t(i)]
                    && (widest < 0 || widths[std::size_t(i)] > widths[std::size_t(widest)]))
                    widest = i;
            if (widest < 0 || limits[std::size_t(widest)] <= 10)
                break;
            limits[std::size_t(widest)] -= limits[std::size_t(widest)] / 10;
        }
        if (n == 0)
            break;
        toGo = std::min(toGo, capacity);
        const int each = toGo / n;
        int rest = toGo % n;
        if (each > 0) {
            for (TColumnIndex i = rangeStart; i <= rangeEnd; ++i) {
                const int step = std::min(each, room(i));
                if (step > 0) {
                    widths[std::size_t(i)] += sign * step;
                    toGo -= step;
                }
            }
        }
        while (rest > 0) {
            bool any = false;
            for (TColumnIndex i = bonusStart; i >= rangeStart && i <= rangeEnd && rest > 0; i += sign) {
                TTreeColumn &c = FColumns[i];
                if (room(i) > 0 && c.FBonusPixel != growing) {
                    widths[std::size_t(i)] += sign;
                    --rest;
                    --toGo;
                    c.FBonusPixel = growing;
                    any = true;
                }
            }
            if (rest > 0) {
                bool flipped = false;
                for (TColumnIndex i = rangeStart; i <= rangeEnd; ++i)
                    if (room(i) > 0) {
                        FColumns[i].FBonusPixel = !FColumns[i].FBonusPixel;
                        flipped = true;
                    }
                if (!flipped && !any)
                    break;
            }
        }
        if (toGo <= 0)
            break;
    }
    int result = 0;
    FStates.include(hsResizing);
    for (TColumnIndex i = rangeStart; i <= rangeEnd; ++i) {
        if (!takes[std::size_t(i)])
            continue;
        TTreeColumn &c = FColumns[i];
        const int old = c.Width();
        c.SetWidth(widths[std::size_t(i)]);
        result += c.Width() - old;
    }
    FStates.exclude(hsResizing);
    return result;
}

void TVTHeader::RestoreColumns()
{
    const auto &positions = FColumns.PositionToIndex();
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        TTreeColumn &c = FColumns[*it];
        if (c.Options().contains(coResizable) && c.Visible())
            c.SetWidth(c.LastWidth());
    }
}

void TVTHeader::AdjustAutoSize()
{
    if (!FOptions.contains(hoAutoResize) || !FColumns.IsValidColumn(FAutoSizeIndex))
        return;
    TTreeColumn &c = FColumns[FAutoSizeIndex];
    const int rest = TreeClientWidth() - (FColumns.TotalWidth() - (c.Visible() ? c.Width() : 0));
    FStates.include(hsAutoSizing);
    c.SetWidth(std::max(rest, c.MinWidth()));
    FStates.exclude(hsAutoSizing);
}

void TVTHeader::AutoFitColumns(TColumnIndex rangeStart, TColumnIndex rangeEnd)
{
    if (rangeEnd < 0)
        rangeEnd = FColumns.Count() - 1;
    for (TColumnIndex i = std::max(0, rangeStart); i <= rangeEnd && i < FColumns.Count(); ++i) {
        TTreeColumn &c = FColumns[i];
        if (c.Visible() && c.Options().contains(coResizable))
            c.SetWidth(FTree->GetMaxColumnWidth(i));
    }
}

void TVTHeader::RescaleHeader()
{
    if (!FTree->HandleAllocated() || FStates.contains(hsLoading))
        return;
    FStates.include(hsScaling);
    SetHeight(FHeight);
    // Width percentages count as soon as either of them is set.
    if (FMinWidthPercent || FMaxWidthPercent) {
        for (TColumnIndex i : FColumns.GetVisibleColumns()) {
            TTreeColumn &c = FColumns[i];
            if (c.Options().contains(coFixed) && c.Width() < c.MinWidth()) {
                c.FWidth = c.MinWidth();
            }
        }
        FColumns.UpdatePositions();
        const int fixed = FColumns.GetVisibleFixedWidth();
        const int client = TreeClientWidth();
        const int minFixed = client * FMinWidthPercent / 100;
        const int maxFixed = client * FMaxWidthPercent / 100;
        if (FMaxWidthPercent && fixed > maxFixed)
            ResizeColumns(maxFixed - fixed, 0, FColumns.Count() - 1, {coVisible, coFixed});
        else if (FMinWidthPercent && fixed < minFixed)
            ResizeColumns(minFixed - fixed, 0, FColumns.Count() - 1, {coVisible, coFixed});
        FColumns.UpdatePositions();
    }
    FStates.exclude(hsScaling);
    FStates.exclude(hsNeedScaling);
}

void TVTHeader::UpdateSpringColumns()
{
    const int width = TreeClientWidth();
    if (FOptions.contains(hoAutoSpring) && FLastWidth != 0) {
        double difference = width - FLastWidth;
        const int sign = difference >= 0 ? 1 : -1;
        std::vector<TColumnIndex> springs;
        for (TColumnIndex i = 0; i < FColumns.Count(); ++i)
            if (FColumns[i].Visible() && FColumns[i].Options().contains(coAutoSpring))
                springs.push_back(i);
        if (difference != 0 && !springs.empty()) {
            const double part = std::abs(difference) / double(springs.size());
            difference = std::abs(difference);
            for (TColumnIndex i : springs) {
                TTreeColumn &c = FColumns[i];
                const double v = c.FSpringRest + part;
                if (v >= 1)
                    c.SetWidth(c.Width() + sign * int(v));
                c.FSpringRest = float(v - int(v));
                difference -= part;
                if (difference < 0)
                    break;
            }
        }
    }
    FLastWidth = width;
}

void TVTHeader::ColumnsChanged()
{
    FColumns.InitializePositionArray();
    FColumns.UpdatePositions();
    FTree->HeaderChanged();
}

void TVTHeader::ColumnResized(TColumnIndex column)
{
    FTree->DoColumnResize(column);
}

void TVTHeader::SaveToStream(QIODevice &stream) const
{
    putInt(stream, -1);
    putInt(stream, 6);
    FColumns.SaveToStream(stream);
    putInt(stream, FAutoSizeIndex);
    putInt(stream, 0); // background
    putInt(stream, FHeight);
    putInt(stream, int32_t(FOptions.value()));
    putInt(stream, 0); // style
    const QFont font = FTree->font();
    putInt(stream, 0); // font colour: the palette's
    putInt(stream, font.pointSize());
    const QByteArray name = font.family().toUtf8();
    putInt(stream, int32_t(name.size()));
    stream.write(name);
    putInt(stream, 0); // pitch
    putInt(stream, (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0));
    putInt(stream, MainColumn());
    putInt(stream, SortColumn());
    putInt(stream, SortDirection());
    putInt(stream, 1); // parent font
    for (int v : {FMaxHeight, FMinHeight, FDefaultHeight, FMaxHeightPercent, FMaxWidthPercent,
                  FMinHeightPercent, FMinWidthPercent})
        putInt(stream, v);
}

void TVTHeader::LoadFromStream(QIODevice &stream)
{
    FStates.include(hsLoading);
    const TNtHeaderOptions oldOptions = FOptions;
    FOptions = {};
    struct Leave
    {
        TVTHeader *h;
        ~Leave()
        {
            h->FStates.exclude(hsLoading);
            h->FTree->DoColumnResize(NoColumn);
        }
    } leave{this};
    int version = getInt(stream);
    if (version >= 0) {
        stream.seek(stream.pos() - 4);
        version = -1;
    } else {
        version = getInt(stream);
    }
    FColumns.LoadFromStream(stream, version);
    FAutoSizeIndex = getInt(stream);
    getInt(stream); // background
    const int height = getInt(stream);
    FOptions = oldOptions;
    const uint32_t options = uint32_t(getInt(stream));
    getInt(stream); // style
    getInt(stream); // font colour
    getInt(stream); // font height
    const int nameLength = getInt(stream);
    getBytes(stream, nameLength);
    getInt(stream); // pitch
    getInt(stream); // font style
    if (version > 0) {
        const TColumnIndex main = getInt(stream);
        const TColumnIndex sort = getInt(stream);
        const int direction = getInt(stream) & 0xFF;
        SetMainColumn(FColumns.Count() ? std::clamp(main, 0, FColumns.Count() - 1) : NoColumn);
        FTree->SetSortColumn(FColumns.IsValidColumn(sort) ? sort : NoColumn);
        FTree->SetSortDirection(direction ? sdDescending : sdAscending);
    }
    if (version > 4) {
        getInt(stream); // parent font
        FMaxHeight = std::max(getInt(stream), 0);
        FMinHeight = std::clamp(getInt(stream), 0, FMaxHeight);
        FDefaultHeight = std::clamp(getInt(stream), FMinHeight, FMaxHeight);
        FMaxHeightPercent = std::clamp(getInt(stream) & 0xFF, 0, 100);
        FMaxWidthPercent = std::clamp(getInt(stream) & 0xFF, 0, 100);
        FMinHeightPercent = std::clamp(getInt(stream) & 0xFF, 0, 100);
        FMinWidthPercent = std::clamp(getInt(stream) & 0xFF, 0, 100);
    }
    if (!FColumns.IsValidColumn(FAutoSizeIndex))
        FAutoSizeIndex = FColumns.Count() ? 0 : NoColumn;
    SetHeight(height);
    SetOptions(TNtHeaderOptions::fromValue(options & 0x1FFFF));
}

} // namespace vq
