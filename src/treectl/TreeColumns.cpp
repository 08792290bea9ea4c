// SPDX-License-Identifier: GPL-3.0-or-later
// Columns: widths and their limits, the position permutation, horizontal
// hit tests and the column stream.
#include "TreeHeader.h"

#include "TreeControl.h"
#include "TreeStreamIO.h"

#include <algorithm>
#include <limits>

namespace vq {

using namespace streamio;

// ---- TTreeColumn ------------------------------------------------------------------------

TTreeColumn::TTreeColumn(TVTHeader *header, TColumnIndex index)
    : FHeader(header), FIndex(index), FWidth(header->Columns().DefaultWidth()),
      FLastWidth(header->Columns().DefaultWidth())
{
    // A new column reads in the tree's direction (coParentBidiMode is on).
    if (header->Tree())
        FBiDiMode = header->Tree()->BiDiMode();
}

// Gives the column's left edge in client coordinates. A visible fixed column ignores the scroll
// offset; any other column, a hidden fixed one included, moves with it: with FLeft 120, an
// effective offset of 50 and no right-to-left inset the result is 70.
int TTreeColumn::Left() const
{
    const TBaseTree *tree = FHeader->Tree();
    if (FOptions.contains(coVisible) && FOptions.contains(coFixed))
        return FLeft + tree->FixedOffset();
    return FLeft - tree->OffsetXEffective() + tree->RTLOffset();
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

// Limits the wanted width, stores it, renews the edges and then tells the header. Other setters
// call it with the current width just to have the limits applied again, so it must stay harmless
// when nothing changes.
void TTreeColumn::SetWidth(int value)
{
    const TNtHeaderStates states = FHeader->States();
    // While the header scales, the value is taken as passed, without the column's limits or the
    // percentage limits.
    if (!states.contains(hsScaling)) {
        // The percentages limit the fixed area as a whole, so this column gets what the other
        // fixed columns leave. With a client width of 400, a maximum of 50 percent and 150 taken
        // by the others, a request for 300 ends as 200 - 150 = 50.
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
            // The inner max and outer min let the upper limit win when the two limits cross;
            // std::clamp would be undefined in that case.
            value = std::min(std::max(value, effMin), effMax);
            if (FHeader->MinWidthPercent())
                value = std::max(client * FHeader->MinWidthPercent() / 100 - others, value);
            // The maximum share comes last, so it overrides both the minimum share and the
            // column's own FMinWidth.
            if (FHeader->MaxWidthPercent())
                value = std::min(client * FHeader->MaxWidthPercent() / 100 - others, value);
        } else {
            value = std::min(std::max(value, FMinWidth), FMaxWidth);
        }
    }
    // Compared after limiting, so a request that the limits bring back to the present width leaves
    // FLastWidth alone and sends no notification.
    if (value == FWidth)
        return;
    FLastWidth = FWidth;
    if (!states.contains(hsResizing))
        FBonusPixel = false;
    const bool autoSized =
        FHeader->Options().contains(hoAutoResize) && FIndex == FHeader->AutoSizeIndex();
    // With hoAutoResize the auto-size column takes its width from the automatic sizing. A width
    // set on it from elsewhere is not stored; the AdjustAutoSize call below settles it instead.
    if (!autoSized || states.contains(hsAutoSizing)) {
        FWidth = value;
        FHeader->Columns().UpdatePositions();
    }
    // Inside an update bracket nobody is told. The hsAutoSizing test keeps a width set by the
    // automatic sizing from starting another round of it.
    if (FHeader->Columns().FUpdateCount == 0) {
        if (FHeader->Options().contains(hoAutoResize) && !states.contains(hsAutoSizing))
            FHeader->AdjustAutoSize();
        FHeader->ColumnResized(FIndex);
    }
}

// Since SetWidth puts the width it replaces into FLastWidth, two calls in a row swap back and
// forth: after a change from 120 to 80 the first call gives 120 and the next 80 again, as far as
// the limits allow.
void TTreeColumn::RestoreLastWidth()
{
    FHeader->Columns().AnimatedResize(FIndex, FLastWidth);
}

// The minimum is held between 0 and the present maximum and does not push the maximum up, so to
// raise both, set the maximum first. The SetWidth call then widens a column that has become too
// narrow: width 40 with a new minimum of 60 becomes 60.
void TTreeColumn::SetMinWidth(int value)
{
    FMinWidth = std::min(std::max(value, 0), FMaxWidth);
    SetWidth(FWidth);
}

// Mirror of SetMinWidth: a maximum below the present minimum is raised to it, which keeps
// FMinWidth <= FMaxWidth.
void TTreeColumn::SetMaxWidth(int value)
{
    FMaxWidth = std::max(value, FMinWidth);
    SetWidth(FWidth);
}

// Moves the column within the order and lets it join or leave the fixed columns according to its
// new neighbour. A position past the end means the last one.
void TTreeColumn::SetPosition(TColumnPosition value)
{
    TTreeColumns &columns = FHeader->Columns();
    const auto last = TColumnPosition(columns.Count() - 1);
    value = std::min(value, last);
    if (value == FPosition)
        return;
    FHeader->Tree()->CancelEditNode();
    // Fixed columns at the right end of the order look the other way.
    const bool fixedAtRight = columns.FixedAtRight();
    // The array must have an entry for each column before AdjustPosition rotates a part of it.
    columns.InitializePositionArray();
    // AdjustPosition reads the old place from FPosition, so UpdatePositions, which overwrites that
    // field, has to come after it.
    columns.AdjustPosition(*this, value);
    // Fixed-ness follows the neighbour the column now stands next to.
    TColumnIndex neighbour = NoColumn;
    // A fixed column looks towards the fixed block, an unfixed one away from the edge where the
    // block stands. With A and B fixed in the order A B C D, moving D to 1 gives A D B C: D sees B
    // and becomes fixed. Moving A to 3 gives B C D A: A sees D and is released.
    if (fixedAtRight) {
        if (FOptions.contains(coFixed) && value < last)
            neighbour = columns.ColumnFromPosition(TColumnPosition(value + 1));
        else if (value > 0)
            neighbour = columns.ColumnFromPosition(TColumnPosition(value - 1));
    } else if (FOptions.contains(coFixed) && value > 0) {
        neighbour = columns.ColumnFromPosition(TColumnPosition(value - 1));
    } else if (value + 1 <= last) {
        neighbour = columns.ColumnFromPosition(TColumnPosition(value + 1));
    }
    columns.UpdatePositions();
    // An unfixed column that moves to the last place of the usual order finds no neighbour and
    // keeps its options.
    if (neighbour >= 0) {
        TNtColumnOptions o = FOptions;
        if (columns[neighbour].Options().contains(coFixed))
            o.include(coFixed);
        else
            o.exclude(coFixed);
        // Goes through SetOptions rather than writing FOptions, because a change of coFixed must
        // also rescale the header.
        SetOptions(o);
    }
    Changed();
}

// Applies the side effects of the options that change. The three coParent and spring cases act
// just when the option is newly switched on, so passing it again does not reset the field.
void TTreeColumn::SetOptions(TNtColumnOptions value)
{
    if (value == FOptions)
        return;
    const TNtColumnOptions toSet = value - FOptions;
    const bool visibleChanged = value.contains(coVisible) != FOptions.contains(coVisible);
    const bool fixedChanged = value.contains(coFixed) != FOptions.contains(coFixed);
    FOptions = value;
    if (toSet.contains(coParentBidiMode))
        FBiDiMode = FHeader->Tree()->BiDiMode();
    if (toSet.contains(coAutoSpring))
        FSpringRest = 0;
    if (toSet.contains(coParentColor))
        FColor = QColor();
    // Visibility shifts the edges of the columns that follow. A change of coFixed alone does not,
    // since FLeft counts fixed and scrolling columns alike.
    if (visibleChanged)
        FHeader->Columns().UpdatePositions();
    // The fixed area's limits now hold for another set of columns.
    if (fixedChanged && value.contains(coVisible) && FHeader->Columns().FUpdateCount == 0)
        FHeader->RescaleHeader();
    Changed();
}

void TTreeColumn::SetCaptionAlignment(TTreeAlignment v)
{
    // An equal value may be skipped just when the caption already has an alignment of its own;
    // otherwise the call must still switch coUseCaptionAlignment on.
    if (FOptions.contains(coUseCaptionAlignment) && v == FCaptionAlignment)
        return;
    FCaptionAlignment = v;
    FOptions.include(coUseCaptionAlignment);
    Changed();
}

void TTreeColumn::SetStyle(TTreeColumnStyle v)
{
    if (v != FStyle) {
        FStyle = v;
        Changed();
    }
}

void TTreeColumn::SetLayout(TNtHeaderColumnLayout v)
{
    if (v != FLayout) {
        FLayout = v;
        Changed();
    }
}

// Takes over the tree's mode and, unlike SetBiDiMode, leaves coParentBidiMode on. It does not test
// that option, so the caller picks the columns that follow.
void TTreeColumn::FollowTreeBiDiMode()
{
    const TTreeBiDiMode v = FHeader->Tree()->BiDiMode();
    if (v == FBiDiMode)
        return;
    FBiDiMode = v;
    Changed();
}

void TTreeColumn::SetBiDiMode(TTreeBiDiMode v)
{
    if (v != FBiDiMode) {
        FBiDiMode = v;
        FOptions.exclude(coParentBidiMode);
        Changed();
    }
}

// Returns the caption if all its characters fit in Latin-1, otherwise a substitute built from the
// zero-based index: a Cyrillic caption on index 2 gives "Column 2".
QString TTreeColumn::GetDisplayName() const
{
    for (QChar ch : FText)
        if (ch.unicode() > 0xFF)
            return QStringLiteral("Column %1").arg(FIndex);
    return FText;
}

void TTreeColumn::Assign(const TTreeColumn &other)
{
    // The options go last so that none of them (coFixed, coVisible) acts on
    // the values half copied.
    const TNtColumnOptions own = FOptions;
    FOptions = {};
    FBiDiMode = other.FBiDiMode;
    FImageIndex = other.FImageIndex;
    FLayout = other.FLayout;
    FMargin = other.FMargin;
    // Both limits are written directly and before SetWidth. The setters would hold each one
    // against the old value of the other, and SetWidth would cut the new width to the old limits.
    FMaxWidth = other.FMaxWidth;
    FMinWidth = other.FMinWidth;
    // May itself change coFixed in the emptied options, following the neighbour; restoring the
    // saved set further down discards that.
    SetPosition(other.FPosition);
    FSpacing = other.FSpacing;
    FStyle = other.FStyle;
    FText = other.FText;
    FHint = other.FHint;
    SetWidth(other.FWidth);
    FAlignment = other.FAlignment;
    FCaptionAlignment = other.CaptionAlignmentInUse();
    FColor = other.FColor;
    FTag = other.FTag;
    // SetOptions compares with FOptions, so the former set has to be back for it to see what
    // really changes. Newly set coParentBidiMode or coParentColor then replaces the copied mode or
    // colour, which is why those are copied earlier.
    FOptions = own;
    SetOptions(other.FOptions);
    Changed();
}

// Compares the settings and the position, not working values such as FIndex, FLeft or FLastWidth.
// Caption alignments count as they take effect, so an unset one can equal an explicit one.
bool TTreeColumn::Equals(const TTreeColumn &other) const
{
    return FBiDiMode == other.FBiDiMode && FImageIndex == other.FImageIndex && FLayout == other.FLayout
           && FMargin == other.FMargin && FMaxWidth == other.FMaxWidth && FMinWidth == other.FMinWidth
           && FPosition == other.FPosition && FSpacing == other.FSpacing && FStyle == other.FStyle
           && FText == other.FText && FHint == other.FHint && FWidth == other.FWidth
           && FAlignment == other.FAlignment && CaptionAlignmentInUse() == other.CaptionAlignmentInUse()
           && FColor == other.FColor && FTag == other.FTag && FOptions == other.FOptions;
}

void TTreeColumn::SetColor(const QColor &c)
{
    FColor = c;
    FOptions.exclude(coParentColor);
    Changed();
}

// Writes the newest layout. The order of the values is the format: LoadFromStream reads them back
// one by one with no tags between them.
void TTreeColumn::SaveToStream(QIODevice &stream) const
{
    putText(stream, FText);
    putText(stream, FHint);
    for (int v : {FWidth, FMinWidth, FMaxWidth, FStyle, FImageIndex, FLayout, FMargin, FSpacing,
                  int(FBiDiMode), int(FOptions.value()), FTag, int(FAlignment)})
        putInt(stream, v);
    // The colour goes out as 0xRRGGBB, which is never negative, so -1 is free to mean that there
    // is none.
    putInt(stream, FColor.isValid() ? int32_t(FColor.rgb() & 0xFFFFFF) : -1);
    // This last value is optional; the reader learns from the option bits, read earlier, whether
    // it follows.
    if (FOptions.contains(coUseCaptionAlignment))
        putInt(stream, FCaptionAlignment);
}

// Reads what SaveToStream wrote, or a shorter record of an earlier version: the tag and alignment
// need version 1, the colour version 2, the caption alignment version 6. Fields are set directly,
// without notifications; the edges are left to TTreeColumns::LoadFromStream.
void TTreeColumn::LoadFromStream(QIODevice &stream, int version)
{
    FText = getText(stream);
    FHint = getText(stream);
    const int width = getInt(stream);
    FMinWidth = 0;
    FMaxWidth = 10000;
    const int minWidth = getInt(stream);
    const int maxWidth = getInt(stream);
    // A stream's widths and margins are bounded so that the column edges and
    // the sums over them cannot overflow.
    constexpr int widthLimit = 1 << 16, marginLimit = 1000;
    // The maximum comes first because the minimum is clamped to it and the width to both. A stream
    // with minimum 500 and maximum 200 ends with 200 for both.
    FMaxWidth = std::clamp(maxWidth, 0, widthLimit);
    FMinWidth = std::clamp(minWidth, 0, FMaxWidth);
    FStyle = getInt(stream) & 0xFF;
    FImageIndex = getInt(stream);
    FLayout = getInt(stream) & 0xFF;
    const int margin = getInt(stream);
    FMargin = margin < 0 ? 4 : std::min(margin, marginLimit);
    FSpacing = std::clamp(getInt(stream), -marginLimit, marginLimit);
    FBiDiMode = TTreeBiDiMode((getInt(stream) & 0xFF) ? bdRightToLeft : bdLeftToRight);
    uint32_t options = uint32_t(getInt(stream));
    // Below version 2 the bits from 4 upwards sit one place lower than now, so they are shifted
    // and bit 4 comes out clear: 0x13 becomes 0x23. Version 2 uses eight bits, later ones sixteen.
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
        // Read even when coParentColor discards it, since the values after it would otherwise be
        // taken from the wrong place.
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
    // Appends the new index as the last position. Index and position agree here because the
    // earlier entries already use up all smaller indexes.
    InitializePositionArray();
    // Forced, so that the new column has its edge even inside an update bracket.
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
    TBaseTree *tree = FHeader->Tree();
    tree->CancelEditNode();
    // Read before anything is removed, because ColumnRemoved decides from the earlier focus
    // whether it has to move.
    const TColumnIndex focused = tree->FocusedColumn();
    // Must run with the old index, before the columns behind it are renumbered.
    IndexChanged(index);
    FItems.erase(FItems.begin() + index);
    for (std::size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->FIndex = TColumnIndex(i);
    // Carries a stored index over the removal: after deleting 2, an index of 2 becomes NoColumn, 5
    // becomes 4 and 1 stays.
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
    tree->SetSortColumn(sort);
    // The main column is treated apart from the others: when it is the one deleted, column 0 takes
    // over, and NoColumn is set just when no columns remain.
    if (tree->MainColumn() == index)
        FHeader->SetMainColumn(FItems.empty() ? NoColumn : 0);
    else if (tree->MainColumn() > index)
        FHeader->SetMainColumn(tree->MainColumn() - 1);
    tree->ColumnRemoved(index, focused);
    UpdatePositions(true);
    FHeader->ColumnsChanged();
}

void TTreeColumns::Clear()
{
    TBaseTree *tree = FHeader->Tree();
    tree->CancelEditNode();
    tree->ColumnRemoved(NoColumn, NoColumn);
    FHoverIndex = FDownIndex = FTrackIndex = FClickIndex = NoColumn;
    FItems.clear();
    // Emptied together with FItems, since the loops over this array use its entries as indexes
    // without checking them.
    FPositionToIndex.clear();
    // While the header is loading, the auto-size, main and sort columns keep their values.
    if (!FHeader->States().contains(hsLoading)) {
        FHeader->FAutoSizeIndex = NoColumn;
        FHeader->SetMainColumn(NoColumn);
        FHeader->Tree()->SetSortColumn(NoColumn);
    }
    FHeader->ColumnsChanged();
}

void TTreeColumns::InitializePositionArray()
{
    const auto count = FItems.size();
    if (FPositionToIndex.size() == count)
        return;
    // Existing entries keep their order and new columns go to the end by index: {1, 0} with four
    // columns becomes {1, 0, 2, 3}.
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

// Derives FPosition and FLeft of each column from FPositionToIndex, which holds the order. A
// hidden column gets an edge but adds no width: widths 100, 50 (hidden) and 70 give edges 0, 100
// and 100.
void TTreeColumns::UpdatePositions(bool force)
{
    // Within an update bracket the edges stay out of date until a later call; `force` is for
    // callers that need them at once.
    if (FUpdateCount > 0 && !force)
        return;
    // Edges stop growing where a further width could overflow them.
    constexpr int64_t edgeLimit = std::numeric_limits<int>::max() / 2;
    int64_t left = 0;
    for (std::size_t p = 0; p < FPositionToIndex.size(); ++p) {
        TTreeColumn &c = *FItems[std::size_t(FPositionToIndex[p])];
        c.FPosition = TColumnPosition(p);
        c.FLeft = int(left);
        if (c.FOptions.contains(coVisible))
            left = std::min(left + c.FWidth, edgeLimit);
    }
}

// Drops any arrangement made so far and orders the columns by index, or mirrored: three columns
// right to left give {2, 1, 0}.
void TTreeColumns::ReorderColumns(bool rightToLeft)
{
    const auto count = TColumnIndex(FItems.size());
    FPositionToIndex.resize(std::size_t(count));
    for (TColumnIndex p = 0; p < count; ++p)
        FPositionToIndex[std::size_t(p)] = rightToLeft ? count - 1 - p : p;
    UpdatePositions(true);
}

// Moves one entry and shifts those between by one place. In {0, 1, 2, 3}, moving column 1 to
// position 3 gives {0, 2, 3, 1}, and moving column 3 to position 1 gives {0, 3, 1, 2}. FPosition
// must be up to date on entry and is stale afterwards until UpdatePositions runs.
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

// Takes a deleted column out of the order and closes the gap in the numbering: {2, 0, 3, 1}
// without column 0 becomes {1, 2, 0}.
void TTreeColumns::IndexChanged(TColumnIndex oldIndex)
{
    FPositionToIndex.erase(std::remove(FPositionToIndex.begin(), FPositionToIndex.end(), oldIndex),
                           FPositionToIndex.end());
    for (TColumnIndex &i : FPositionToIndex)
        if (i > oldIndex)
            --i;
}

// The right edge of the last visible column is the sum of all visible widths, since FLeft already
// adds up those before it. The result is therefore as current as the last UpdatePositions.
int TTreeColumns::TotalWidth() const
{
    for (auto it = FPositionToIndex.rbegin(); it != FPositionToIndex.rend(); ++it) {
        const TTreeColumn &c = *FItems[std::size_t(*it)];
        if (c.Visible())
            return int(std::min<int64_t>(int64_t(c.FLeft) + c.FWidth, std::numeric_limits<int>::max() / 2));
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

// True just for a right-to-left tree whose first visible column scrolls and whose last visible one
// is fixed. With fixed columns at both ends, or no visible ones, the answer is false.
bool TTreeColumns::FixedAtRight() const
{
    if (!FHeader->Tree()->UseRightToLeftReading())
        return false;
    const TTreeColumn *first = nullptr, *last = nullptr;
    for (TColumnIndex i : FPositionToIndex) {
        const TTreeColumn &c = *FItems[std::size_t(i)];
        if (c.Visible()) {
            if (!first)
                first = &c;
            last = &c;
        }
    }
    return first && !first->FOptions.contains(coFixed) && last->FOptions.contains(coFixed);
}

// Takes the left edge from the first visible fixed column and the width from all of them, which
// presumes that they stand side by side. Without any, both edges are 0 and OverFixedArea is false
// for every x.
void TTreeColumns::GetFixedArea(int &left, int &right) const
{
    left = right = 0;
    for (TColumnIndex i : FPositionToIndex) {
        const TTreeColumn &c = *FItems[std::size_t(i)];
        if (c.Visible() && c.FOptions.contains(coFixed)) {
            left = c.FLeft + FHeader->Tree()->FixedOffset();
            right = left + GetVisibleFixedWidth();
            return;
        }
    }
}

bool TTreeColumns::OverFixedArea(int x) const
{
    int left = 0, right = 0;
    GetFixedArea(left, right);
    return x >= left && x < right;
}

int TTreeColumns::GetScrollWidth() const
{
    if (FItems.empty())
        return FHeader->Tree()->Indent();
    int64_t sum = 0;
    int count = 0;
    for (TColumnIndex i : FPositionToIndex) {
        const TTreeColumn &c = *FItems[std::size_t(i)];
        if (c.Visible() && !c.FOptions.contains(coFixed)) {
            sum += c.FWidth;
            ++count;
        }
    }
    // Mean width of the scrolling columns, rounded to nearest: 100 and 51 give (151 + 1) / 2 = 76.
    // The count test also prevents a division by zero when none scroll.
    return count ? int((sum + count / 2) / count) : FHeader->Tree()->Indent();
}

std::vector<TColumnIndex> TTreeColumns::GetVisibleColumns() const
{
    std::vector<TColumnIndex> out;
    for (TColumnIndex i : FPositionToIndex)
        if (FItems[std::size_t(i)]->Visible())
            out.push_back(i);
    return out;
}

// An invalid index, such as NoColumn in a tree without columns, stands for the whole client width.
void TTreeColumns::GetColumnBounds(TColumnIndex column, int &left, int &right) const
{
    if (!IsValidColumn(column)) {
        left = 0;
        right = FHeader->TreeClientWidth();
        return;
    }
    left = FItems[std::size_t(column)]->Left();
    right = left + FItems[std::size_t(column)]->Width();
}

TColumnIndex TTreeColumns::ColumnFromPosition(int x, bool relative) const
{
    if (x < 0)
        return InvalidColumn;
    int edge = 0;
    if (relative) {
        // Over the fixed columns nothing scrolls.
        const TBaseTree *tree = FHeader->Tree();
        // Where the scrolling columns run beneath the fixed ones, the fixed ones win. With a fixed
        // column of 100, two scrolling ones of 80 and an offset of 50, x = 90 starts from edge 0
        // and hits the first; x = 120 starts from -50, passes 50 and hits the second, which ends
        // at 130.
        edge = OverFixedArea(x) ? tree->FixedOffset() : tree->RTLOffset() - tree->OffsetXEffective();
    }
    if (x < edge) // left of a right-to-left tree's columns
        return InvalidColumn;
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
    // A position past the end gives NoColumn here, whereas the coordinate search above answers
    // InvalidColumn.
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

TColumnIndex TTreeColumns::GetNextColumn(TColumnIndex column) const
{
    if (!IsValidColumn(column))
        return InvalidColumn;
    const TColumnPosition p = FItems[std::size_t(column)]->FPosition + 1;
    return p < FPositionToIndex.size() ? FPositionToIndex[p] : InvalidColumn;
}

TColumnIndex TTreeColumns::GetPreviousColumn(TColumnIndex column) const
{
    if (!IsValidColumn(column))
        return InvalidColumn;
    const TColumnPosition p = FItems[std::size_t(column)]->FPosition;
    return p > 0 ? FPositionToIndex[p - 1] : InvalidColumn;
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
    // Counted in int so that the loop can end at -1; the first column starts there and gets
    // InvalidColumn.
    for (int p = int(FItems[std::size_t(column)]->FPosition) - 1; p >= 0; --p) {
        const TTreeColumn &c = *FItems[std::size_t(FPositionToIndex[std::size_t(p)])];
        if (c.Visible() && (!considerAllowFocus || c.FOptions.contains(coAllowFocus)))
            return c.FIndex;
    }
    return InvalidColumn;
}

void TTreeColumns::AnimatedResize(TColumnIndex column, int newWidth)
{
    if (!IsValidColumn(column))
        return;
    TTreeColumn &c = (*this)[column];
    // Limited here as well as in SetWidth, so that a request which comes out at the present width
    // starts no animation.
    newWidth = std::min(std::max(newWidth, c.MinWidth()), c.MaxWidth());
    if (newWidth == c.Width())
        return;
    if (FHeader->Options().contains(hoDisableAnimatedResize) || c.Options().contains(coDisableAnimatedResize))
        c.SetWidth(newWidth);
    else
        FHeader->Tree()->AnimateColumnResize(column, newWidth);
}

// Turns a drop before or after a target into the position that the dragged column ends at. In A B
// C D, dropping A before D gives 2 (B C A D), dropping A after D gives 3, and dropping D after A
// gives 1. Both indexes must be valid.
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

void TTreeColumns::Assign(const TTreeColumns &other)
{
    if (&other == this)
        return;
    Clear();
    // Keeps the header from reacting to widths and options while the set of columns is incomplete.
    ++FUpdateCount;
    for (const auto &source : other.FItems) {
        FItems.push_back(std::make_unique<TTreeColumn>(FHeader, TColumnIndex(FItems.size())));
        FItems.back()->FPosition = TColumnPosition(FItems.size() - 1);
        // The copy below calls SetPosition, which needs the new column's entry in the array.
        InitializePositionArray();
        FItems.back()->Assign(*source);
    }
    --FUpdateCount;
    // Replaces the order built up during the loop, where each position was limited to the columns
    // present at that moment.
    FPositionToIndex = other.FPositionToIndex;
    FDefaultWidth = other.FDefaultWidth;
    UpdatePositions(true);
    if (!FItems.empty() && FHeader->Tree()->MainColumn() < 0)
        FHeader->SetMainColumn(0);
    FHeader->ColumnsChanged();
}

bool TTreeColumns::Equals(const TTreeColumns &other) const
{
    if (Count() != other.Count() || FPositionToIndex != other.FPositionToIndex)
        return false;
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (!FItems[i]->Equals(*other.FItems[i]))
            return false;
    return true;
}

// Writes the count, the columns by index, then the order as one index per position, and last the
// default width. With no columns, just the count and the default width are written.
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
            // The order is taken over once it has been read in full and found to hold each index
            // exactly once.
            FPositionToIndex = std::move(positions);
        } catch (...) {
            // A failed load closes the update bracket and leaves no columns behind, rather than
            // some without a matching order, before the error goes on to the caller.
            --FUpdateCount;
            FItems.clear();
            FPositionToIndex.clear();
            throw;
        }
        --FUpdateCount;
        // Gives the loaded columns their FPosition and FLeft, which the stream does not hold per
        // column.
        UpdatePositions(true);
    }
    // Streams before version 5 do not have this value, so the present default width stays.
    if (version > 4)
        FDefaultWidth = getInt(stream);
}

} // namespace vq
