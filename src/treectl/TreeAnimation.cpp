// SPDX-License-Identifier: GPL-3.0-or-later
// The animation engine and the expand/collapse animation. The tree's state
// changes at once, exactly as without animation; only the picture lags: the
// window's last picture is kept, and for the animation's length its bands
// slide by the distances the toggle opened or closed, after which the real
// rows are painted again.
#include "TreeControl.h"
#include "TreeHeaderWidget.h"

#include <QPainter>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vq {

namespace treegeom {

namespace {

int clampInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
}

TToggleRegion region(int left, int top, int right, int bottom, TToggleScrollMode mode, int64_t steps)
{
    return TToggleRegion{left, top, right, bottom, mode, clampInt(steps)};
}

TTogglePlan planCollapse(const TToggleGeometry &g)
{
    const int64_t T = g.Top, NH = g.NodeHeight, CH = g.ClientHeight, OY = g.OffsetY, RY = g.RangeY,
                  HD = g.HeightDelta;
    TTogglePlan plan;
    TToggleRegion &r1 = plan.R1;
    if (g.ChildrenAbove) {
        if (T >= CH)
            return plan;
        if (g.Advanced && g.TotalHeight - NH + OY > 0)
            r1 = region(g.Left, int(std::max<int64_t>(0, T + HD)), g.Right, int(CH), tmUp, OY - HD);
        else
            r1 = region(g.Left, 0, g.Right, int(T), tmDown, std::min(T + 1, -HD));
    } else if (RY + OY + HD < CH && CH < RY && OY != 0 && g.Advanced) {
        // The tree gets shorter than the window below it: what lies above
        // the children slides down over them. Nothing below the node's row
        // belongs to the band.
        r1 = region(g.Left, 0, g.Right, int(std::min<int64_t>(CH, g.Bottom)), tmDown,
                    std::min(-OY, CH - RY - OY - HD));
    } else {
        r1 = region(g.Left, int(T + NH), g.Right, int(CH), tmUp, std::min(CH - (T + NH) + 1, -HD));
    }
    if (r1.Top >= CH)
        r1.Mode = tmNone;
    return plan;
}

TTogglePlan planExpansion(const TToggleGeometry &g)
{
    const int64_t T = g.Top, NH = g.NodeHeight, CH = g.ClientHeight, OY = g.OffsetY, RY = g.RangeY,
                  HD = g.HeightDelta;
    TTogglePlan plan;
    if (T >= CH)
        return plan;
    TToggleRegion &r1 = plan.R1;
    TToggleRegion &r2 = plan.R2;
    const TToggleFlags flags = ExpansionFlags(g);
    const bool childrenInView = flags.ChildrenInView;
    const bool posHoldable = flags.PosHoldable;
    const bool nodeInView = flags.NodeInView;
    const bool bottomInView = flags.BottomInView;
    const bool autoScroll = g.AutoScrollOnExpand;
    if (!g.ChildrenAbove) {
        if (g.Advanced && autoScroll && !(posHoldable && nodeInView) && T > 0) {
            r1 = region(g.Left, 0, g.Right, int(T + NH + 1), tmUp,
                        std::min(HD - (CH - (T + NH + 1)), T + 1));
            r2 = region(g.Left, int(T + NH + 1), g.Right, int(CH), tmDown, CH - (T + NH + 1));
        } else {
            r1 = region(g.Left, int(T + NH), g.Right, int(CH), tmDown, std::min(CH - (T + NH), HD));
        }
    } else {
        if (g.Advanced && (!posHoldable || (!nodeInView && autoScroll))) {
            int64_t steps1 = 0, steps2 = 0;
            bool r2Moves = true;
            const int64_t overflow = RY + HD - CH;
            if (!autoScroll) {
                steps1 = HD - OY - std::max<int64_t>(overflow, 0);
                if (overflow > 0)
                    steps2 = std::min(overflow, T);
                else
                    r2Moves = false;
            } else {
                bool r1Moves = true;
                if (childrenInView && bottomInView && CH < RY + HD)
                    steps1 = HD < T ? CH - RY : std::abs(T - HD);
                else if (CH >= RY + HD) {
                    r2Moves = false;
                    steps1 = HD;
                } else {
                    steps1 = CH - T - NH;
                }
                if (r2Moves) {
                    if (steps1 > 0) {
                        steps2 = std::min(HD - steps1, T);
                    } else {
                        r1Moves = false;
                        steps2 = std::min(HD, CH);
                    }
                }
                if (!r1Moves)
                    steps1 = 0;
            }
            r1 = region(g.Left, int(T), g.Right, int(CH), steps1 > 0 ? tmDown : tmNone, steps1);
            r2 = region(g.Left, 0, g.Right, int(T), r2Moves ? tmUp : tmNone, steps2);
        } else {
            r1 = region(g.Left, 0, g.Right, int(T), tmUp, std::min(HD, T));
        }
    }
    if (r1.Top > CH)
        r1.Mode = r2.Mode = tmNone;
    return plan;
}

} // namespace

TToggleFlags ExpansionFlags(const TToggleGeometry &g)
{
    const int64_t HD = g.HeightDelta, CH = g.ClientHeight;
    TToggleFlags f;
    f.ChildrenInView = g.NodeHeight + HD <= CH;
    if (!g.ChildrenAbove) {
        f.PosHoldable = f.ChildrenInView;
        f.NodeInView = g.Bottom + HD <= CH;
        f.BottomInView = g.Bottom <= CH;
    } else {
        f.PosHoldable = f.ChildrenInView && g.RangeY >= CH;
        f.BottomInView = g.Bottom <= CH;
        f.NodeInView = g.Top - HD >= 0 && f.BottomInView;
    }
    return f;
}

TTogglePlan PlanToggleAnimation(const TToggleGeometry &g)
{
    TTogglePlan plan = g.Collapse ? planCollapse(g) : planExpansion(g);
    // A band with nothing to move (or a negative distance) stays.
    for (TToggleRegion *r : {&plan.R1, &plan.R2}) {
        if (r->Steps <= 0 || r->Bottom <= r->Top)
            r->Mode = tmNone;
        if (r->Mode == tmNone)
            r->Steps = 0;
    }
    if (plan.R1.Mode != tmNone && plan.R2.Mode != tmNone) {
        // The first band moves the farther; the second follows it scaled.
        if (plan.R1.Steps < plan.R2.Steps)
            std::swap(plan.R1, plan.R2);
        plan.ScaleFactor = double(plan.R2.Steps) / double(plan.R1.Steps);
    } else if (plan.R1.Mode == tmNone && plan.R2.Mode != tmNone) {
        std::swap(plan.R1, plan.R2);
    }
    plan.Steps = plan.R1.Steps;
    return plan;
}

int ScaledStep(int stepSize, double scale, double &missed)
{
    if (scale <= 0)
        return 0;
    const double exact = stepSize * scale + missed;
    const int n = RoundEven(exact);
    missed = exact - n;
    return n;
}

} // namespace treegeom

// ---- the engine ------------------------------------------------------------------

namespace {
// Frames about every 10 ms; the step size follows the clock, not the ticks.
constexpr int AnimationTickMs = 10;
} // namespace

qint64 TBaseTree::AnimationNow() const
{
    if (AnimationClock)
        return AnimationClock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TBaseTree::Animate(int steps, int duration, std::function<bool(int, int)> callback,
                        std::function<void()> finished)
{
    if (FStates.contains(tsInAnimation) || duration <= 0 || steps <= 0 || FDestroying)
        return false;
    DoStateChange({tsInAnimation});
    FAnimationStart = AnimationNow();
    FAnimationSteps = steps;
    FAnimationLength = duration;
    FAnimationDone = 0;
    FAnimationCallback = std::move(callback);
    FAnimationFinished = std::move(finished);
    FAnimationTimer.start(AnimationTickMs, Qt::PreciseTimer, this);
    return true;
}

void TBaseTree::AnimationTick()
{
    if (!FStates.contains(tsInAnimation)) {
        FAnimationTimer.stop();
        return;
    }
    const qint64 elapsed = std::clamp<qint64>(AnimationNow() - FAnimationStart, 0, FAnimationLength);
    const int target = int(qint64(FAnimationSteps) * elapsed / FAnimationLength);
    if (target > FAnimationDone) {
        const int step = FAnimationDone;
        FAnimationDone = target;
        if (FAnimationCallback && !FAnimationCallback(step, target - step)) {
            StopAnimation();
            return;
        }
    }
    if (elapsed >= FAnimationLength)
        StopAnimation();
}

void TBaseTree::StopAnimation()
{
    if (!FStates.contains(tsInAnimation))
        return;
    FAnimationTimer.stop();
    // Taken out first: what finished() does may start the next animation.
    auto callback = std::move(FAnimationCallback);
    auto finished = std::move(FAnimationFinished);
    FAnimationCallback = nullptr;
    FAnimationFinished = nullptr;
    DoStateChange({}, {tsInAnimation});
    if (callback)
        callback(0, 0);
    if (finished)
        finished();
}

// ---- expand/collapse animation -----------------------------------------------------

void TBaseTree::EndToggleAnimation()
{
    if (!FToggleCanvas.isNull() || !FResizeCanvas.isNull())
        StopAnimation();
}

void TBaseTree::FitToggleCanvas()
{
    if (FToggleCanvas.isNull())
        return;
    const qreal dpr = FToggleCanvas.devicePixelRatio();
    const QSize size = viewport()->size() * dpr;
    if (size == FToggleCanvas.size())
        return;
    QImage canvas(size, FToggleCanvas.format());
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Color());
    QPainter(&canvas).drawImage(0, 0, FToggleCanvas);
    FToggleCanvas = std::move(canvas);
}

std::optional<TBaseTree::TToggleStart> TBaseTree::CaptureToggleStart(PNode node, bool nested)
{
    // Full expand and collapse, update brackets and painting neither scroll
    // after a toggle nor animate it.
    if (FUpdateCount != 0 || FDestroying || node == FRoot || !HandleAllocated()
        || FStates.intersects(TTreeStates{tsExpanding, tsCollapsing, tsPainting}))
        return std::nullopt;
    const QRect r = GetDisplayRect(node, NoColumn, false);
    if (!r.isValid())
        return std::nullopt;
    const bool collapse = node->States.contains(vsExpanded);
    TToggleStart start;
    start.WasExpanded = collapse;
    treegeom::TToggleGeometry &g = start.Geometry;
    g.Collapse = collapse;
    g.ChildrenAbove = PaintOptions().contains(toChildrenAbove);
    g.Advanced = FOptions->AnimationOptions().contains(toAdvancedAnimatedToggle);
    g.AutoScrollOnExpand = AutoOptions().contains(toAutoScrollOnExpand);
    g.Left = r.left();
    g.Top = r.top();
    g.Right = r.right() + 1;
    g.Bottom = r.bottom() + 1;
    g.NodeHeight = int(node->NodeHeight);
    g.TotalHeight = node->TotalHeight;
    g.ClientHeight = ClientH();
    g.OffsetY = FOffsetY;
    g.RangeY = FRangeY;
    const bool animate = !nested && FOptions->AnimationOptions().contains(toAnimatedToggle)
                         && FAnimationDuration > 0 && isVisible() && !FStates.contains(tsInAnimation)
                         && r.top() < g.ClientHeight && ClientW() > 0
                         && (collapse || node->States.contains(vsHasChildren) || node->ChildCount > 0);
    if (animate) {
        // A hint over the rows would stand still while they move.
        QToolTip::hideText();
        // What the user sees now is what starts to move.
        const qreal dpr = viewport()->devicePixelRatioF();
        start.Picture = QImage(viewport()->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        start.Picture.setDevicePixelRatio(dpr);
        start.Picture.fill(Color());
        viewport()->render(&start.Picture);
    }
    return start;
}

void TBaseTree::ScrollAfterToggle(PNode node, const treegeom::TToggleGeometry &g)
{
    const bool expanded = node->States.contains(vsExpanded);
    const int64_t heightDelta = g.HeightDelta;
    bool whole = true;
    if (!expanded || (!g.AutoScrollOnExpand && !g.ChildrenAbove)) {
        // Children above: the node keeps its place on the screen.
        if (g.ChildrenAbove)
            SetOffsetY(int(FOffsetY - heightDelta));
    } else {
        const treegeom::TToggleFlags flags = treegeom::ExpansionFlags(g);
        PNode first = node->FirstChild;
        while (first && !first->States.contains(vsVisible))
            first = first->NextSibling;
        PNode last = node->LastChild;
        while (last && !last->States.contains(vsVisible))
            last = last->PrevSibling;
        if (g.ChildrenAbove) {
            if ((flags.PosHoldable && flags.NodeInView) || !g.AutoScrollOnExpand)
                SetOffsetY(int(FOffsetY - heightDelta));
            else if (flags.ChildrenInView && flags.BottomInView && first)
                SetTopNode(first);
            else
                SetBottomNode(node);
        } else if (flags.ChildrenInView) {
            // The node and its children fit: show the last child.
            const int before = FOffsetY;
            if (last)
                ScrollIntoView(last, false, false);
            whole = FOffsetY != before;
        } else {
            SetTopNode(node);
        }
    }
    UpdateScrollBars(true);
    if (whole)
        Invalidate();
    else
        InvalidateToBottom(node);
}

void TBaseTree::StartToggleAnimation(PNode node, TToggleStart start)
{
    if (FDestroying || start.Picture.isNull() || node->States.contains(vsExpanded) == start.WasExpanded
        || (!start.WasExpanded && node->ChildCount == 0))
        return;
    const treegeom::TTogglePlan plan = treegeom::PlanToggleAnimation(start.Geometry);
    if (plan.Steps <= 0)
        return;
    FToggleCanvas = std::move(start.Picture);
    FTogglePlan = plan;
    FToggleMissedSteps = 0;
    const bool started = Animate(
        plan.Steps, FAnimationDuration,
        [this](int step, int stepSize) {
            ToggleAnimationStep(step, stepSize);
            return true;
        },
        [this] {
            FToggleCanvas = QImage();
            viewport()->update();
        });
    if (!started)
        FToggleCanvas = QImage();
    viewport()->update();
}

namespace {

// Moves the band's pixels n rows up or down within the band (device pixels).
void scrollBand(QImage &image, int left, int top, int right, int bottom, int n, bool up)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width());
    bottom = std::min(bottom, image.height());
    if (n <= 0 || left >= right || bottom - top <= n)
        return;
    const std::size_t bytes = std::size_t(right - left) * 4;
    if (up) {
        for (int y = top; y < bottom - n; ++y)
            std::memmove(image.scanLine(y) + std::size_t(left) * 4, image.constScanLine(y + n) + std::size_t(left) * 4,
                         bytes);
    } else {
        for (int y = bottom - 1; y >= top + n; --y)
            std::memmove(image.scanLine(y) + std::size_t(left) * 4, image.constScanLine(y - n) + std::size_t(left) * 4,
                         bytes);
    }
}

} // namespace

void TBaseTree::EraseToggleStrip(int left, int top, int right, int bottom)
{
    QPainter painter(&FToggleCanvas);
    const QRect strip(QPoint(left, top), QPoint(right - 1, bottom - 1));
    painter.fillRect(strip, Color());
    if (!FHeader->UseColumns())
        return;
    // Each column keeps its own background in the uncovered strip.
    const TTreeColumns &columns = FHeader->Columns();
    for (TColumnIndex i = 0; i < columns.Count(); ++i) {
        const TTreeColumn &c = columns[i];
        if (!c.Visible() || !c.Color().isValid())
            continue;
        const QRect band(c.Left(), top, c.Width(), bottom - top);
        painter.fillRect(band.intersected(strip), c.Color());
    }
}

void TBaseTree::ToggleAnimationStep(int, int stepSize)
{
    if (stepSize <= 0 || FToggleCanvas.isNull())
        return;
    const qreal dpr = FToggleCanvas.devicePixelRatio();
    auto move = [&](const treegeom::TToggleRegion &r, int n) {
        if (n <= 0 || r.Mode == treegeom::tmNone)
            return;
        const bool up = r.Mode == treegeom::tmUp;
        const auto dev = [dpr](int v) { return int(std::lround(v * dpr)); };
        scrollBand(FToggleCanvas, dev(r.Left), dev(r.Top), dev(r.Right), dev(r.Bottom), dev(n), up);
        // Every step uncovers a strip: the steps follow the clock and may
        // grow, so one strip erased at the start would not cover them.
        if (up)
            EraseToggleStrip(r.Left, std::max(r.Top, r.Bottom - n - 1), r.Right, r.Bottom);
        else
            EraseToggleStrip(r.Left, r.Top, r.Right, std::min(r.Bottom, r.Top + n + 1));
    };
    move(FTogglePlan.R1, stepSize);
    if (FTogglePlan.R2.Mode != treegeom::tmNone)
        move(FTogglePlan.R2, treegeom::ScaledStep(stepSize, FTogglePlan.ScaleFactor, FToggleMissedSteps));
    viewport()->update();
}

} // namespace vq

namespace vq {

// ---- column resize animation ----------------------------------------------------------
//
// The width changes at once, through the column's width writer, so that the
// model, the events (one OnColumnResize, with the final width) and the hit
// tests never see a width in between. Only the picture lags: the rows and the
// header bar as they were are kept, and for a short time the part right of
// the column's old right edge moves by (new - old) div 32 per step over 32
// steps, the strip it opens showing the tree's (the bar's) background. A
// timer of the tree drives it (Animate), the event loop runs in between;
// whatever changes what the window shows (a click, the wheel, a key, a
// scroll, another header change or resize) ends it and the real picture comes
// back. The tree's destructor stops it like any animation.

namespace {
constexpr int ResizeAnimationSteps = 32;
constexpr int ResizeAnimationMs = 120;

QImage grabPicture(QWidget *widget, const QColor &fill)
{
    const qreal dpr = widget->devicePixelRatioF();
    QImage picture(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(fill);
    widget->render(&picture);
    return picture;
}
} // namespace

void TBaseTree::AnimateColumnResize(TColumnIndex column, int newWidth)
{
    TTreeColumns &columns = FHeader->Columns();
    if (!columns.IsValidColumn(column))
        return;
    // A picture still moving shows the widths before this change.
    EndToggleAnimation();
    TTreeColumn &c = columns[column];
    const int oldWidth = c.Width();
    const int edge = c.Left() + oldWidth;
    const bool animate = HandleAllocated() && isVisible() && !FDestroying && FUpdateCount == 0 && c.Visible()
                         && !AnimationRunning() && edge <= viewport()->width()
                         && !FHeader->States().intersects(
                             TNtHeaderStates{hsColumnWidthTracking, hsDragging, hsLoading});
    QImage rows, bar;
    if (animate) {
        rows = grabPicture(viewport(), Color());
        if (FHeaderWidget && FHeaderWidget->isVisible())
            bar = grabPicture(FHeaderWidget, FHeaderWidget->palette().color(QPalette::Button));
    }
    const int count = columns.Count();
    c.SetWidth(newWidth);
    // A resize handler that added or removed columns leaves no picture to move
    // (and may have freed this one).
    if (columns.Count() != count || !columns.IsValidColumn(column))
        return;
    // The writer may have kept the width (the auto-size column) or limited it further.
    const int step = (columns[column].Width() - oldWidth) / ResizeAnimationSteps;
    if (rows.isNull() || step == 0 || FDestroying || AnimationRunning())
        return;
    FResizeCanvas = std::move(rows);
    FResizeHeaderCanvas = std::move(bar);
    FResizeEdge = edge;
    FResizeStep = step;
    FResizeStepsShown = 0;
    auto repaint = [this] {
        viewport()->update();
        if (FHeaderWidget)
            FHeaderWidget->update();
    };
    const bool started = Animate(
        ResizeAnimationSteps, ResizeAnimationMs,
        [this, repaint](int step, int stepSize) {
            if (stepSize > 0) {
                FResizeStepsShown = step + stepSize;
                repaint();
            }
            return true;
        },
        [this, repaint] {
            FResizeCanvas = QImage();
            FResizeHeaderCanvas = QImage();
            repaint();
        });
    if (!started) {
        FResizeCanvas = QImage();
        FResizeHeaderCanvas = QImage();
    }
    repaint();
}

void TBaseTree::PaintResizePicture(QPainter &painter, const QImage &picture, const QRect &target,
                                   const QColor &fill) const
{
    painter.fillRect(target, fill);
    const qreal dpr = picture.devicePixelRatio();
    const qreal width = picture.width() / dpr, height = picture.height() / dpr;
    const qreal edge = std::clamp<qreal>(FResizeEdge, 0, width);
    const qreal shift = qreal(FResizeStep) * FResizeStepsShown;
    painter.drawImage(QRectF(0, 0, edge, height), picture, QRectF(0, 0, edge * dpr, height * dpr));
    // Shrinking, the moving part covers the column's right end.
    painter.drawImage(QRectF(edge + shift, 0, width - edge, height), picture,
                      QRectF(edge * dpr, 0, (width - edge) * dpr, height * dpr));
}

} // namespace vq
