// SPDX-License-Identifier: GPL-3.0-or-later
// The header: height and its limits, distributed resizing, auto size and
// springs, the header stream.
#include "TreeHeader.h"

#include "TreeControl.h"
#include "TreeStreamIO.h"
#include "TreeView.h"

#include <QMenu>
#include <QScopeGuard>
#include <algorithm>

namespace vq {

using namespace streamio;

namespace {
// Colours in streams: 0x00BBGGRR, -1 for the palette's.
QColor colorOf(int32_t v)
{
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. Any negative value
    // gives a null QColor.
    return v < 0 ? QColor() : QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}
} // namespace

// ---- TVTHeader ---------------------------------------------------------------------------

TVTHeader::TVTHeader(TBaseTree *tree) : FTree(tree), FColumns(this), FDragImage(std::make_unique<TNtDragImage>())
{
    // The dragged button shows evenly see-through and a little darker.
    FDragImage->SetFade(false);
    FDragImage->SetPreBlendBias(206);
    FDragImage->SetPostBlendBias(0);
    FDragImage->SetTransparency(140);
}

// The callback registered in SetImages captures this header, so the image list is given up before
// the header goes.
TVTHeader::~TVTHeader()
{
    AttachImageList(FImages, nullptr, {});
}

TColumnIndex TVTHeader::DetermineSplitterIndex(int x) const
{
    // Only visible columns are asked. Every x in here, the edges included, is a client coordinate.
    const std::vector<TColumnIndex> visible = FColumns.GetVisibleColumns();
    const int fixedWidth = FColumns.GetVisibleFixedWidth();
    // Left to right the splitter is a column's right edge and the last
    // column is asked first; right to left it is the left edge, the first
    // column first, and the zone leans the other way.
    const bool rtl = FTree->UseRightToLeftReading();
    int fixedLeft = 0, fixedRight = 0;
    FColumns.GetFixedArea(fixedLeft, fixedRight);
    // A scrolling column's splitter is covered over the fixed columns.
    const bool fixedAtRight = FColumns.FixedAtRight();
    // With the fixed columns at the right, everything from their left edge on is covered;
    // otherwise everything up to their right edge. Without fixed columns the limit is 0, so edges
    // at or left of the window's border do not count.
    auto covered = [&](int at) {
        return fixedAtRight ? at >= fixedLeft : at <= (fixedWidth > 0 ? fixedRight : 0);
    };
    const std::size_t n = visible.size();
    for (std::size_t k = 0; k < n; ++k) {
        // The order decides where zones overlap: with right edges at 100 and 104, x = 102 lies in
        // both zones and the later column wins, so a very narrow column can still be grabbed and
        // widened.
        const TColumnIndex index = rtl ? visible[k] : visible[n - 1 - k];
        const TTreeColumn &c = FColumns[index];
        const int split = rtl ? c.Left() : c.Left() + c.Width();
        // Both bounds are exclusive: for an edge at 100 the hits are 98 to 104 left to right, and
        // 96 to 102 right to left.
        const bool inZone = rtl ? x > split - 5 && x < split + 3 : x > split - 3 && x < split + 5;
        if (!inZone || (!c.Options().contains(coFixed) && covered(x)))
            continue;
        // The handler is asked only about resizable columns and can only refuse. A refusal does
        // not end the search: a neighbour whose zone also holds x still gets its turn.
        bool allowed = c.Options().contains(coResizable);
        if (allowed && FTree->OnCanSplitterResizeColumn)
            FTree->OnCanSplitterResizeColumn(const_cast<TVTHeader *>(this), index, allowed);
        if (allowed)
            return index;
    }
    return NoColumn;
}

int TVTHeader::TreeClientHeight() const
{
    return FTree->Host()->ClientHeight();
}

int TVTHeader::TreeClientWidth() const
{
    return FTree->Host()->ClientWidth();
}

// Every change of the height comes through here, so this is where the pixel limits and the
// percentages are brought together. The other setters call it with the current height just to
// apply new limits.
void TVTHeader::SetHeight(int value)
{
    if (FTree->HandleAllocated()) {
        // The percentages refer to the client area and the header taken together.
        const int total = TreeClientHeight() + FHeight;
        // A percentage may widen the pixel limits: a maximum percentage can lower the minimum, a
        // minimum percentage can raise the maximum. With a total of 400, FMaxHeight 100 and a
        // minimum of 50 percent, the upper limit becomes 200 and a value of 30 ends up as 200.
        int lo = FMinHeight, hi = FMaxHeight;
        if (FMaxHeightPercent)
            lo = std::min(total * FMaxHeightPercent / 100, FMinHeight);
        if (FMinHeightPercent)
            hi = std::max(FMaxHeight, total * FMinHeightPercent / 100);
        value = std::min(std::max(value, lo), hi);
        if (FMinHeightPercent)
            value = std::max(value, total * FMinHeightPercent / 100);
        // Applied last, so the maximum percentage has the final word.
        if (FMaxHeightPercent)
            value = std::min(value, total * FMaxHeightPercent / 100);
    } else {
        // Without a window the limits still hold; the percentages wait for one.
        value = std::min(std::max(value, FMinHeight), FMaxHeight);
        // The mark stays until RescaleHeader runs with a window and clears it.
        FStates.include(hsNeedScaling);
    }
    // Stopping here keeps the many calls with an unchanged height from notifying the tree.
    if (value == FHeight)
        return;
    FHeight = value;
    FTree->HeaderChanged();
}

void TVTHeader::SetDefaultHeight(int value)
{
    value = std::clamp(value, FMinHeight, FMaxHeight);
    // The height follows the default only while the two are equal, so this compares with the old
    // default before it is overwritten. With both at 17, a new default of 25 moves both; a height
    // of 40 stays.
    if (FHeight == FDefaultHeight)
        SetHeight(value);
    FDefaultHeight = value;
}

void TVTHeader::SetMinHeight(int value)
{
    // The minimum cannot pass the current maximum, so to raise both, set the maximum first.
    FMinHeight = std::min(std::max(value, 0), FMaxHeight);
    SetHeight(FHeight);
}

void TVTHeader::SetMaxHeight(int value)
{
    // A maximum below the minimum is raised to it; the minimum itself never moves here.
    FMaxHeight = std::max(value, FMinHeight);
    SetHeight(FHeight);
}

void TVTHeader::SetImages(TImageList *images)
{
    // The callback clears the list through this same setter, so the tree is notified then too.
    AttachImageList(FImages, images, [this] { SetImages(nullptr); });
    FTree->HeaderChanged();
}

void TVTHeader::SetOptions(TNtHeaderOptions value)
{
    const TNtHeaderOptions old = FOptions;
    // The new options must be in place before AdjustAutoSize, which reads hoAutoResize from
    // FOptions and returns at once when it has just been switched off.
    FOptions = value;
    if (old.contains(hoAutoResize) != value.contains(hoAutoResize) && UseColumns())
        AdjustAutoSize();
    FTree->HeaderChanged();
}

QFont TVTHeader::Font() const
{
    return FParentFont ? FTree->font() : FFont;
}

void TVTHeader::SetFont(const QFont &font)
{
    FFont = font;
    FParentFont = false;
    FTree->HeaderChanged();
}

void TVTHeader::SetParentFont(bool value)
{
    if (value == FParentFont)
        return;
    // Switching on copies the tree's font into FFont. After switching off again the header
    // therefore keeps that copy until SetFont replaces it.
    FParentFont = value;
    if (value)
        FFont = FTree->font();
    FTree->HeaderChanged();
}

void TVTHeader::SetFontColor(const QColor &c)
{
    FFontColor = c;
    FTree->HeaderChanged();
}

void TVTHeader::SetStyle(TNtHeaderStyle value)
{
    if (value != FStyle) {
        FStyle = value;
        FTree->HeaderChanged();
    }
}

void TVTHeader::SetBackground(const QColor &c)
{
    if (c != FBackground) {
        FBackground = c;
        FTree->HeaderChanged();
    }
}

// The order matters: the percentages come before SetHeight, which reads them, and the columns
// before the sort column, which is clamped to their count. The height is fitted to this header's
// own pixel limits.
void TVTHeader::Assign(const TVTHeader &other)
{
    if (&other == this)
        return;
    FAutoSizeIndex = other.FAutoSizeIndex;
    FBackground = other.FBackground;
    FColumns.Assign(other.FColumns);
    FFont = other.FFont;
    FFontColor = other.FFontColor;
    FMaxHeightPercent = other.FMaxHeightPercent;
    FMinHeightPercent = other.FMinHeightPercent;
    FMaxWidthPercent = other.FMaxWidthPercent;
    FMinWidthPercent = other.FMinWidthPercent;
    SetHeight(other.FHeight);
    SetImages(other.FImages);
    FTree->SetMainColumn(other.FTree->MainColumn());
    SetOptions(other.FOptions);
    FParentFont = other.FParentFont;
    FPopupMenu = other.FPopupMenu;
    // With automatic sorting this call and the next can each sort the tree, as each goes through
    // AutoSort when its value changes.
    SetSortColumn(other.SortColumn());
    SetSortDirection(other.SortDirection());
    FStyle = other.FStyle;
    RescaleHeader();
    FTree->HeaderChanged();
}

void TVTHeader::SetAutoSizeIndex(TColumnIndex v)
{
    if (v == FAutoSizeIndex)
        return;
    // The index is stored unchecked; AdjustAutoSize ignores one that names no column.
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
    // While loading, the value goes to the tree as it is: no clamping, no notification, no sort.
    if (FStates.contains(hsLoading)) {
        FTree->SetSortColumn(value);
        return;
    }
    // An index past the end selects the last column: with 3 columns, 7 becomes 2.
    value = std::clamp(value, NoColumn, FColumns.Count() - 1);
    if (value == FTree->SortColumn())
        return;
    FTree->SetSortColumn(value);
    FTree->HeaderChanged();
    // Comes after the tree holds the new column, because AutoSort reads column and direction back
    // from the tree.
    AutoSort();
}

void TVTHeader::AutoSort()
{
    // Inside an update of the tree this does nothing.
    if (FTree->AutoOptions().contains(toAutoSort) && FTree->UpdateCount() == 0)
        FTree->SortTree(FTree->SortColumn(), FTree->SortDirection(), true);
}

TSortDirection TVTHeader::SortDirection() const
{
    return FTree->SortDirection();
}

void TVTHeader::SetSortDirection(TSortDirection value)
{
    if (value == FTree->SortDirection())
        return;
    FTree->SetSortDirection(value);
    FTree->HeaderChanged();
    AutoSort();
}

void TVTHeader::SetMaxHeightPercent(int v)
{
    // The percentage set last wins and pulls the other along: with a minimum of 40, a maximum of
    // 30 lowers the minimum to 30. A maximum of 0 means no limit and leaves the minimum alone.
    FMaxHeightPercent = std::clamp(v, 0, 100);
    if (FMaxHeightPercent && FMaxHeightPercent < FMinHeightPercent)
        FMinHeightPercent = FMaxHeightPercent;
    RescaleHeader();
}

void TVTHeader::SetMinHeightPercent(int v)
{
    // The same rule from the other side: with a maximum of 30, a minimum of 40 raises the maximum
    // to 40, while a maximum of 0 stays 0.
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

// Spreads changeBy pixels over those columns of the range that have all the given options. The
// sharing is worked out on copies of the widths and written to the columns only at the end.
// Returns the change really reached, which is smaller than asked when the limits leave too little
// room.
int TVTHeader::ResizeColumns(int changeBy, TColumnIndex rangeStart, TColumnIndex rangeEnd,
                             TNtColumnOptions options)
{
    if (changeBy == 0 || !UseColumns())
        return 0;
    rangeStart = std::max(rangeStart, 0);
    rangeEnd = std::min(rangeEnd, FColumns.Count() - 1);
    const bool growing = changeBy > 0;
    const int sign = growing ? 1 : -1;
    // Growing hands out single pixels from the start of the range upwards, shrinking takes them
    // from its end downwards; sign serves as the loop step too.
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
    // What a column can still take or give. It is negative for a width already beyond its limit,
    // so users of it test for more than 0.
    auto room = [&](TColumnIndex i) {
        const auto k = std::size_t(i);
        return takes[k] ? (growing ? limits[k] - widths[k] : widths[k] - limits[k]) : 0;
    };
    for (;;) {
        int capacity = 0, n = 0;
        // Counts the columns with room and their total. Only when shrinking during RescaleHeader
        // can this repeat, each time with a lower limit for one column.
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
            // Only the local copy shrinks, not the column's MinWidth: 50 becomes 45, then 41. The
            // limit is above 10 here, so at least one pixel goes each time and the loop ends.
            limits[std::size_t(widest)] -= limits[std::size_t(widest)] / 10;
        }
        if (n == 0)
            break;
        // Never more than the columns can take, or the outer loop could not finish.
        toGo = std::min(toGo, capacity);
        // Ten pixels over three columns make 3 each and 1 left over. If one column has room for
        // only 1, the shares add up to 7, the leftover pixel makes 8, and the outer loop shares
        // the last 2 among the columns that still have room.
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
        // FBonusPixel outlives the call and makes the odd pixels go round. Growing three equal
        // columns by 1 pixel, four times over, widens the first, second, third and then the first
        // again. Shrinking takes the pixel from a column that has the mark, so a small change back
        // undoes the one before.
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
                        // Pixels are left but no column with the right mark: all marks of columns
                        // with room are turned over and the round is repeated.
                        FColumns[i].FBonusPixel = !FColumns[i].FBonusPixel;
                        flipped = true;
                    }
                // Without a column left that has room, another round would change nothing.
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
        // Counts the width read back from the column, not the one asked for.
        result += c.Width() - old;
    }
    FStates.exclude(hsResizing);
    return result;
}

void TVTHeader::RestoreColumns()
{
    const auto &positions = FColumns.PositionToIndex();
    // Goes from the last position to the first; hidden and non-resizable columns keep their width.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        TTreeColumn &c = FColumns[*it];
        if (c.Options().contains(coResizable) && c.Visible())
            c.RestoreLastWidth();
    }
}

void TVTHeader::AdjustAutoSize()
{
    if (!FOptions.contains(hoAutoResize) || !FColumns.IsValidColumn(FAutoSizeIndex))
        return;
    TTreeColumn &c = FColumns[FAutoSizeIndex];
    // The column's own width is taken out of the total first: a client width of 500, a total of
    // 420 and an own width of 100 leave 180. A hidden column adds nothing to the total, so nothing
    // is taken out for it.
    const int rest = TreeClientWidth() - (FColumns.TotalWidth() - (c.Visible() ? c.Width() : 0));
    FStates.include(hsAutoSizing);
    // When the others leave less than the minimum, the columns together become wider than the
    // window.
    c.SetWidth(std::max(rest, c.MinWidth()));
    FStates.exclude(hsAutoSizing);
}

void TVTHeader::AutoFitColumns(bool animated, TSmartAutoFitType smartAutoFitType, int rangeStartCol,
                               int rangeEndCol)
{
    const int start = std::max(rangeStartCol, 0);
    const int end = rangeEndCol < 0 ? FColumns.Count() - 1 : std::min(rangeEndCol, FColumns.Count() - 1);
    if (end < start)
        return;
    FTree->StartOperation(okAutoFitColumns);
    // The guard ends the operation however the function is left.
    const auto endOperation = qScopeGuard([this] { FTree->EndOperation(okAutoFitColumns); });
    if (FTree->OnBeforeAutoFitColumns)
        FTree->OnBeforeAutoFitColumns(this, smartAutoFitType);
    // Columns are taken by where they stand, not by their index.
    for (int position = start; position <= end; ++position) {
        // A handler may have removed columns meanwhile.
        if (position >= FColumns.Count())
            break;
        // The cast picks the overload for positions; a plain int would choose the one that takes
        // an x coordinate.
        const TColumnIndex column = FColumns.ColumnFromPosition(TColumnPosition(position));
        if (!FColumns.IsValidColumn(column))
            continue;
        if (!FColumns[column].Options().contains(coResizable) || !FColumns[column].Visible())
            continue;
        if (!DoBeforeAutoFitColumn(column, smartAutoFitType) || FTree->OperationCanceled())
            continue;
        // The handler may have removed the column; what stands at its index now is read afresh.
        if (!FColumns.IsValidColumn(column))
            continue;
        // This reference serves only the choice of smart. The width is set later through a new
        // lookup by index.
        const TTreeColumn &c = FColumns[column];
        bool smart = false;
        switch (smartAutoFitType) {
        case smaAllColumns:
            smart = true;
            break;
        case smaNoColumn:
            smart = false;
            break;
        case smaUseColumnOption:
            smart = c.Options().contains(coSmartResize);
            break;
        }
        const int width = FTree->GetMaxColumnWidth(column, smart);
        if (animated)
            FColumns.AnimatedResize(column, width);
        else if (FColumns.IsValidColumn(column))
            FColumns[column].SetWidth(width);
        DoAfterAutoFitColumn(column);
    }
    if (FTree->OnAfterAutoFitColumns)
        FTree->OnAfterAutoFitColumns(this);
}

bool TVTHeader::DoBeforeAutoFitColumn(TColumnIndex column, TSmartAutoFitType smartAutoFitType)
{
    // Without a handler every column may be fitted.
    bool allowed = true;
    if (FTree->OnBeforeAutoFitColumn)
        FTree->OnBeforeAutoFitColumn(this, column, smartAutoFitType, allowed);
    return allowed;
}

void TVTHeader::DoAfterAutoFitColumn(TColumnIndex column)
{
    if (FTree->OnAfterAutoFitColumn)
        FTree->OnAfterAutoFitColumn(this, column);
}

void TVTHeader::RescaleHeader()
{
    // Without a window or during loading nothing is scaled, and a pending hsNeedScaling stays set.
    if (!FTree->HandleAllocated() || FStates.contains(hsLoading))
        return;
    // hsScaling permits ResizeColumns to go below the columns' minimum widths in its calculation.
    FStates.include(hsScaling);
    // The height itself stays the request; SetHeight fits it to the limits and percentages as they
    // are now.
    SetHeight(FHeight);
    // Width percentages count as soon as either of them is set.
    if (FMinWidthPercent || FMaxWidthPercent) {
        for (TColumnIndex i : FColumns.GetVisibleColumns()) {
            TTreeColumn &c = FColumns[i];
            if (c.Options().contains(coFixed) && c.Width() < c.MinWidth()) {
                // Written past SetWidth, so the positions have to be brought up to date before the
                // fixed width is measured.
                c.FWidth = c.MinWidth();
            }
        }
        FColumns.UpdatePositions();
        const int fixed = FColumns.GetVisibleFixedWidth();
        const int client = TreeClientWidth();
        // With a client width of 400 and percentages of 25 and 50, the fixed columns must take 100
        // to 200 pixels. At 260 they are shrunk by 60. Only columns both visible and fixed take
        // part.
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

// Shares a change of the client width since the last call equally among the visible coAutoSpring
// columns.
void TVTHeader::UpdateSpringColumns()
{
    const int width = TreeClientWidth();
    // A last width of 0 means none is known yet: the first call just records it.
    if (FOptions.contains(hoAutoSpring) && FLastWidth != 0) {
        double difference = width - FLastWidth;
        const int sign = difference >= 0 ? 1 : -1;
        std::vector<TColumnIndex> springs;
        for (TColumnIndex i = 0; i < FColumns.Count(); ++i)
            if (FColumns[i].Visible() && FColumns[i].Options().contains(coAutoSpring))
                springs.push_back(i);
        if (difference != 0 && !springs.empty()) {
            // The share is fractional, and FSpringRest carries what does not make a whole pixel.
            // Ten pixels over four columns are 2.5 each: every column grows by 2 and keeps 0.5,
            // and the next ten pixels give each 3.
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
    // Recorded even without hoAutoSpring, so that switching it on later does not make up for older
    // changes.
    FLastWidth = width;
}

void TVTHeader::ColumnsChanged()
{
    // The order is rebuilt first, then the positions are updated from it.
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
    // A negative first number announces that a version follows; LoadFromStream relies on it. The
    // order of all that is written here has to match the reading there.
    putInt(stream, -1);
    putInt(stream, 6);
    FColumns.SaveToStream(stream);
    putInt(stream, FAutoSizeIndex);
    putInt(stream, treegeom::ToRGBColor(FBackground));
    putInt(stream, FHeight);
    putInt(stream, int32_t(FOptions.value()));
    putInt(stream, FStyle);
    const QFont font = Font();
    putInt(stream, treegeom::ToRGBColor(FFontColor));
    // A point size as it is, a pixel size negated (as the platform's own
    // font heights count pixels).
    putInt(stream, font.pixelSize() > 0 ? -font.pixelSize() : font.pointSize());
    const QByteArray name = font.family().toUtf8();
    // The length counts UTF-8 bytes, not characters.
    putInt(stream, int32_t(name.size()));
    stream.write(name);
    putInt(stream, 0); // pitch
    putInt(stream, (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0));
    putInt(stream, MainColumn());
    putInt(stream, SortColumn());
    putInt(stream, SortDirection());
    putInt(stream, FParentFont ? 1 : 0);
    // The maximum percentages stand before the minimum ones, each as height, then width;
    // LoadFromStream reads them in just this order.
    for (int v : {FMaxHeight, FMinHeight, FDefaultHeight, FMaxHeightPercent, FMaxWidthPercent,
                  FMinHeightPercent, FMinWidthPercent})
        putInt(stream, v);
}

void TVTHeader::LoadFromStream(QIODevice &stream)
{
    FStates.include(hsLoading);
    // The options are empty while the columns load, so hoAutoResize and the others have no effect
    // then. The old ones return before the end, so that SetOptions can compare them with the
    // loaded ones.
    const TNtHeaderOptions oldOptions = FOptions;
    FOptions = {};
    struct Leave
    {
        // Runs on every way out: ends the loading state, then reports a resize for no particular
        // column.
        TVTHeader *h;
        ~Leave()
        {
            h->FStates.exclude(hsLoading);
            h->FTree->DoColumnResize(NoColumn);
        }
    } leave{this};
    int version = getInt(stream);
    // A stream without a version starts directly with the columns' data, so the four bytes go
    // back. This needs a stream that can seek. Version -1 then skips both optional blocks below.
    if (version >= 0) {
        stream.seek(stream.pos() - 4);
        version = -1;
    } else {
        version = getInt(stream);
    }
    FColumns.LoadFromStream(stream, version);
    FAutoSizeIndex = getInt(stream);
    FBackground = colorOf(getInt(stream));
    const int height = getInt(stream);
    FOptions = oldOptions;
    // Only kept for now; the options are applied last, when columns and limits are in place.
    const uint32_t options = uint32_t(getInt(stream));
    // Values beyond the last style become hsPlates.
    FStyle = TNtHeaderStyle(std::min(getInt(stream) & 0xFF, int(hsPlates)));
    FFontColor = colorOf(getInt(stream));
    const int fontHeight = getInt(stream);
    const int nameLength = getInt(stream);
    const QByteArray name = getBytes(stream, nameLength);
    getInt(stream); // pitch
    const int fontStyle = getInt(stream);
    QFont font(QString::fromUtf8(name));
    // -1 is what a pixel-sized font was written as before its size was
    // kept: it reads as the default size.
    if (fontHeight > 0 && fontHeight < 1000)
        font.setPointSize(fontHeight);
    else if (fontHeight < -1 && fontHeight > -1000)
        font.setPixelSize(-fontHeight);
    font.setBold(fontStyle & 1);
    font.setItalic(fontStyle & 2);
    font.setUnderline(fontStyle & 4);
    FFont = font;
    if (version > 0) {
        const TColumnIndex main = getInt(stream);
        const TColumnIndex sort = getInt(stream);
        const int direction = getInt(stream) & 0xFF;
        SetMainColumn(FColumns.Count() ? std::clamp(main, 0, FColumns.Count() - 1) : NoColumn);
        // Goes straight to the tree, without a sort; an index that names no column becomes
        // NoColumn.
        FTree->SetSortColumn(FColumns.IsValidColumn(sort) ? sort : NoColumn);
        FTree->SetSortDirection(direction ? sdDescending : sdAscending);
    }
    if (version > 4) {
        FParentFont = getInt(stream) & 0xFF;
        // Each limit is checked against those before it: a maximum of 50 turns a minimum of 80
        // into 50 and a default of 20 into 50 as well. The percentages are stored directly, so
        // none of them adjusts another.
        FMaxHeight = std::max(getInt(stream), 0);
        FMinHeight = std::clamp(getInt(stream), 0, FMaxHeight);
        FDefaultHeight = std::clamp(getInt(stream), FMinHeight, FMaxHeight);
        FMaxHeightPercent = std::clamp(getInt(stream) & 0xFF, 0, 100);
        FMaxWidthPercent = std::clamp(getInt(stream) & 0xFF, 0, 100);
        FMinHeightPercent = std::clamp(getInt(stream) & 0xFF, 0, 100);
        FMinWidthPercent = std::clamp(getInt(stream) & 0xFF, 0, 100);
    }
    // A stored index without a column falls back to the first column.
    if (!FColumns.IsValidColumn(FAutoSizeIndex))
        FAutoSizeIndex = FColumns.Count() ? 0 : NoColumn;
    // Has to wait for the limits read above, as SetHeight applies them.
    SetHeight(height);
    // The mask keeps 17 bits, one for each option from hoAutoResize to hoHeaderClickAutoSort.
    SetOptions(TNtHeaderOptions::fromValue(options & 0x1FFFF));
}

} // namespace vq
