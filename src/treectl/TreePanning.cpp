// SPDX-License-Identifier: GPL-3.0-or-later
// Wheel panning: the indicator window at the point where the middle button
// went down, the cursors that show where the tree scrolls, starting and
// stopping. The scrolling itself is the scroll timer's (DoTimerScroll).
#include "TreeControl.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>
#include <cstdlib>

namespace vq {

namespace {

// Transparent pixels of the indicator pictures.
const QColor Transparent(0xFF, 0x00, 0xFF);

// An arrow head at distance `reach` from the centre of a 32-pixel square,
// pointing away from it in direction (dx, dy).
void drawArrow(QPainter &p, int dx, int dy, int reach)
{
    const double length = std::hypot(double(dx), double(dy));
    const QPointF dir(dx / length, dy / length), across(-dir.y(), dir.x());
    const QPointF centre(15.5, 15.5);
    const QPointF tip = centre + dir * reach;
    const QPointF base = centre + dir * (reach - 5);
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(base + across * 4.5);
    arrow.lineTo(base - across * 4.5);
    arrow.closeSubpath();
    p.drawPath(arrow);
}

// The pictures by their resource names: the three indicators ("NT_MOVEALL",
// "NT_MOVEEW", "NT_MOVENS") show the directions the tree can scroll in, the
// eight direction cursors ("NT_MOVEN" … "NT_MOVENW") the one it scrolls in.
QPixmap panningPicture(const QString &name, const QColor &background)
{
    QPixmap picture(32, 32);
    picture.fill(background);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(4.5, 4.5, 22, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(13.5, 13.5, 4, 4));
    const QString direction = name.mid(int(qstrlen("NT_MOVE")));
    struct Arrow
    {
        const char *name;
        int dx, dy;
    };
    static const Arrow arrows[] = {{"N", 0, -1}, {"NE", 1, -1}, {"E", 1, 0},  {"SE", 1, 1},
                                   {"S", 0, 1},  {"SW", -1, 1}, {"W", -1, 0}, {"NW", -1, -1}};
    auto has = [&](const char *arrow) {
        const QString a = QString::fromLatin1(arrow);
        if (direction == QLatin1String("ALL"))
            return a.size() == 1;
        if (direction == QLatin1String("EW"))
            return a == QLatin1String("E") || a == QLatin1String("W");
        if (direction == QLatin1String("NS"))
            return a == QLatin1String("N") || a == QLatin1String("S");
        return a == direction;
    };
    for (const Arrow &a : arrows)
        if (has(a.name))
            drawArrow(p, a.dx, a.dy, 10);
    return picture;
}

// The small tool window that marks the start point; only the picture's
// pixels that are not fuchsia belong to it.
class TPanningWindow : public QWidget
{
public:
    TPanningWindow(QWidget *owner, const QString &image)
        // A tool tip's kind of window: on top, never active, no frame.
        : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
          FPicture(panningPicture(image, Transparent))
    {
        setObjectName(QStringLiteral("TreePanningWindow"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(FPicture.size());
        setMask(FPicture.createMaskFromColor(Transparent, Qt::MaskInColor));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, FPicture);
    }

private:
    QPixmap FPicture;
};

} // namespace

void TBaseTree::StartWheelPanning(const QPoint &position)
{
    StopTimerFor(ScrollTimer);
    DoStateChange({tsWheelPanning, tsWheelScrolling});
    const bool horizontal = ClientW() < FRangeX, vertical = ClientH() < FRangeY;
    FPanningImage = horizontal && vertical ? QStringLiteral("NT_MOVEALL")
                    : horizontal           ? QStringLiteral("NT_MOVEEW")
                                           : QStringLiteral("NT_MOVENS");
    FPanningWindow = new TPanningWindow(this, FPanningImage);
    FPanningWindow->move(viewport()->mapToGlobal(position) - QPoint(16, 16));
    FPanningWindow->show();
    setFocus(Qt::MouseFocusReason);
    AdjustPanningCursor(position.x(), position.y());
    viewport()->grabMouse();
    StartTimerFor(ScrollTimer, 20);
}

void TBaseTree::StopWheelPanning()
{
    if (!FStates.contains(tsWheelPanning) && !FStates.contains(tsWheelScrolling))
        return;
    StopTimerFor(ScrollTimer);
    viewport()->releaseMouse();
    DoStateChange({}, {tsWheelPanning, tsWheelScrolling});
    if (FPanningWindow) {
        // Later, so that no window event still on its way finds it gone.
        FPanningWindow->hide();
        FPanningWindow->setObjectName(QString());
        FPanningWindow->deleteLater();
        FPanningWindow = nullptr;
    }
    FPanningImage.clear();
    FPanningCursor.clear();
    viewport()->unsetCursor();
}

void TBaseTree::AdjustPanningCursor(int x, int y)
{
    const int dx = x - FLastClickPos.x(), dy = y - FLastClickPos.y();
    const bool horizontal = ClientW() < FRangeX, vertical = ClientH() < FRangeY;
    QString name;
    if (std::abs(dx) > 7 || std::abs(dy) > 7) {
        if (horizontal && vertical) {
            const QString row = dy < -8 ? QStringLiteral("N") : dy > 8 ? QStringLiteral("S") : QString();
            if (dx < -8)
                name = row + QLatin1Char('W');
            else if (dx > 8)
                name = row + QLatin1Char('E');
            else
                name = dy < 0 ? QStringLiteral("N") : QStringLiteral("S");
        } else if (horizontal) {
            name = dx < 0 ? QStringLiteral("W") : QStringLiteral("E");
        } else {
            name = dy < 0 ? QStringLiteral("N") : QStringLiteral("S");
        }
    } else {
        name = !horizontal ? QStringLiteral("NS") : vertical ? QStringLiteral("ALL") : QStringLiteral("EW");
    }
    name.prepend(QStringLiteral("NT_MOVE"));
    // The cursor in use stays.
    if (name == FPanningCursor)
        return;
    FPanningCursor = name;
    viewport()->setCursor(QCursor(panningPicture(name, Qt::transparent), 16, 16));
}

} // namespace vq
