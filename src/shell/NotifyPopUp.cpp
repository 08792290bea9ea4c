// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotifyPopUp.h"

#include "Operate.h"
#include "ProgramFolder.h"
#include "ut_Vorqline.h"

#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vq::popup {

// Places, draws and slides notification windows beside the task bar. The geometry and colour
// helpers in vq::popup work only on their arguments, while the window and its component hold the
// state. ShowPopUp finds the task bar's edge, checks for room, copies its fields into a new window
// and calls PopUp, which takes the next stack position from the component and moves it on. Three
// timers then run in turn: one grows the window, one waits, one shrinks it until it closes.
// Closing reports back through PopupClosed, whose count tells ShowPopUp when the stack may start
// again from the corner.
int TaskBarEdge(const QRect &screen, const QRect &workArea)
{
    const int gaps[4] = {
        workArea.left() - screen.left(),     // Left
        workArea.top() - screen.top(),       // Top
        screen.right() - workArea.right(),   // Right
        screen.bottom() - workArea.bottom(), // Bottom
    };
    // The strict comparison below lets the first edge win a tie, in the order left, top, right,
    // bottom, and leaves None when no gap is positive. A 1920 x 1080 screen with a 1920 x 1040
    // work area at its top left has gaps 0, 0, 0 and 40, which gives Bottom.
    int edge = None;
    int widest = 0;
    for (int e = Left; e <= Bottom; ++e) {
        if (gaps[e] > widest) {
            widest = gaps[e];
            edge = e;
        }
    }
    return edge;
}

// With a 1920 x 1040 work area at 0,0, a 200 x 130 window, start 16,2 and the bottom edge, offset
// 0 gives x = 1920 - 200 - 16 = 1704 and y = 1040 - 2 - 130 = 908. Offset 132 puts the next window
// at y = 776, 2 pixels above the first.
QRect PopupRect(int edge, const QRect &workArea, int offset, QSize size, QPoint start)
{
    // Edges as the work area's outer lines: right and bottom are exclusive.
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    switch (edge) {
    case Left:
        return {QPoint(workArea.x() + start.x(), bottom - start.y() - size.height() - offset), size};
    case Top:
        return {QPoint(right - size.width() - start.x(), workArea.y() + start.y() + offset), size};
    default:
        return {QPoint(right - size.width() - start.x(), bottom - start.y() - size.height() - offset), size};
    }
}

QRect CollapsedRect(int edge, const QRect &full)
{
    switch (edge) {
    case Left:
        return {full.topLeft(), QSize(1, full.height())};
    case Top:
        return {full.topLeft(), QSize(full.width(), 1)};
    case Right:
        return {QPoint(full.x() + full.width() - 1, full.y()), QSize(1, full.height())};
    default:
        // Counted from the far side, so the strip shares its last row with the full rectangle: y
        // 908 and height 130 give a strip at y 1037.
        return {QPoint(full.x(), full.y() + full.height() - 1), QSize(full.width(), 1)};
    }
}

// Moves only the side facing away from the task bar, so the side next to it stays put. From 1
// pixel towards 130 at speed 9 the height goes 10, 19 and so on to 127; the next step would reach
// 136, so the full rectangle is returned and the size never overshoots.
QRect GrowStep(int edge, const QRect &current, const QRect &full, int speed)
{
    const bool horizontal = edge == Left || edge == Right;
    const int now = horizontal ? current.width() : current.height();
    const int target = horizontal ? full.width() : full.height();
    if (now + speed >= target)
        return full;
    switch (edge) {
    case Left:
        return current.adjusted(0, 0, speed, 0);
    case Top:
        return current.adjusted(0, 0, 0, speed);
    case Right:
        return current.adjusted(-speed, 0, 0, 0);
    default:
        return current.adjusted(0, -speed, 0, 0);
    }
}

// Reverses GrowStep without needing the full rectangle. From 130 pixels at speed 9, fourteen steps
// leave 4, and the fifteenth returns the empty rectangle that tells the caller to close.
QRect ShrinkStep(int edge, const QRect &current, int speed)
{
    const bool horizontal = edge == Left || edge == Right;
    if ((horizontal ? current.width() : current.height()) - speed <= 0)
        return {};
    switch (edge) {
    case Left:
        return current.adjusted(0, 0, -speed, 0);
    case Top:
        return current.adjusted(0, 0, 0, -speed);
    case Right:
        return current.adjusted(speed, 0, 0, 0);
    default:
        return current.adjusted(0, speed, 0, 0);
    }
}

namespace {
// a * b / c rounded half away from zero.
int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    // The product is taken in 64 bits so that it cannot overflow before the division. Rounding
    // works on absolute values and the sign is put back last: 5 * 1 / 2 gives 3 and -5 * 1 / 2
    // gives -3.
    const qint64 p = qint64(a) * b;
    const qint64 half = qAbs(qint64(c)) / 2;
    const bool negative = (p < 0) != (c < 0);
    const qint64 q = (qAbs(p) + half) / qAbs(qint64(c));
    return int(negative ? -q : q);
}
} // namespace

// Row 0 is exactly c1, but the last row, h - 1, stops just short of c2: red from 153 to 255 over
// 128 rows ends at 153 + 101 = 254. With h = 0 the result is c1.
QColor GradientColor(const QColor &c1, const QColor &c2, int y, int h)
{
    return QColor(c1.red() + mulDiv(y, c2.red() - c1.red(), h), c1.green() + mulDiv(y, c2.green() - c1.green(), h),
                  c1.blue() + mulDiv(y, c2.blue() - c1.blue(), h));
}

} // namespace vq::popup

// ---------------------------------------------------------------------------
// The window

TfrmNotifyPopUp::TfrmNotifyPopUp(TNotifyPopUp *parent)
    // A tool-tip window: the window system never activates it, keeps it
    // above the others and gives it no frame or task-bar button.
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus),
      ParentNotifyPopup(parent)
{
    setObjectName(u"frmNotifyPopUp"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The component keeps only guarded pointers and the window has no parent, so an accepted close
    // is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);

    pnlBorder = new QFrame(this);
    pnlBorder->setObjectName(u"pnlBorder"_s);
    pnlBorder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlBorder->setLineWidth(1);
    imgGradient = new QLabel(pnlBorder);
    imgGradient->setObjectName(u"imgGradient"_s);
    lblText = new QLabel(pnlBorder);
    lblText->setObjectName(u"lblText"_s);
    lblText->setWordWrap(true);
    lblText->setAttribute(Qt::WA_TranslucentBackground);
    lblTitle = new QLabel(pnlBorder);
    lblTitle->setObjectName(u"lblTitle"_s);
    lblTitle->setAttribute(Qt::WA_TranslucentBackground);
    lblTitle->move(8, 8);
    // The labels lie over the panel and receive the clicks themselves, so the window watches them
    // through eventFilter.
    for (QWidget *w : {static_cast<QWidget *>(imgGradient), static_cast<QWidget *>(lblText),
                       static_cast<QWidget *>(lblTitle)})
        w->installEventFilter(this);

    tmrExit = new QTimer(this);
    tmrExit->setObjectName(u"tmrExit"_s);
    tmrExit->setInterval(10000);
    tmrScroll = new QTimer(this);
    tmrScroll->setObjectName(u"tmrScroll"_s);
    tmrScroll->setInterval(25);
    tmrScrollDown = new QTimer(this);
    tmrScrollDown->setObjectName(u"tmrScrollDown"_s);
    tmrScrollDown->setInterval(25);
    // Connecting by member pointer works although the class has no Q_OBJECT macro; string-based
    // slots would need it.
    connect(tmrExit, &QTimer::timeout, this, &TfrmNotifyPopUp::tmrExitTimer);
    connect(tmrScroll, &QTimer::timeout, this, &TfrmNotifyPopUp::tmrScrollTimer);
    connect(tmrScrollDown, &QTimer::timeout, this, &TfrmNotifyPopUp::tmrscrollDownTimer);
}

// Expects the content fields to be filled in and the component's LastBorder and NextPopupPos to be
// current, as ShowPopUp leaves them.
void TfrmNotifyPopUp::PopUp()
{
    TNotifyPopUp *owner = ParentNotifyPopup;
    if (!owner)
        return;
    const TNotifyPopUp::Desktop desktop = owner->CurrentDesktop();
    FWorkArea = desktop.workArea;
    StoredBorder = owner->LastBorder;
    // From here a close is a real one; before this closeEvent only hides the window.
    CanClose = true;
    FFull = vq::popup::PopupRect(StoredBorder, FWorkArea, owner->NextPopupPos, QSize(sWidth, sHeight),
                                 QPoint(owner->FPopupStartX, owner->FPopupStartY));
    PopupPos = owner->NextPopupPos;
    // Reserves the place for the next window: with height 130 and a margin of 2 the positions run
    // 0, 132, 264. Without stacking, each window takes the same place.
    if (owner->FOptions & TNotifyPopUp::StackPopups)
        owner->NextPopupPos += sHeight + owner->FPopupMarge;
    else
        owner->NextPopupPos = 0;

    // The content has the full size from the start; sliding shows more of it.
    pnlBorder->setGeometry(0, 0, sWidth, sHeight);
    // Must come before PaintBackground, which sizes its pixmap from this label.
    imgGradient->setGeometry(pnlBorder->contentsRect());
    imgGradient->setPixmap(PaintBackground());
    lblTitle->setFont(TitleFont);
    lblTitle->setText(Title);
    lblTitle->adjustSize();
    lblText->setCursor(Cursor);
    lblText->setAlignment(TextAlignment | Qt::AlignVCenter);

    // Seconds to milliseconds; a negative time-out counts as 0.
    tmrExit->setInterval(std::max(0, TimeOut) * 1000);
    // When sliding, tmrExit is started by tmrScrollTimer at full size, so the slide does not use
    // up the time-out.
    if (bScroll) {
        setGeometry(vq::popup::CollapsedRect(StoredBorder, FFull));
        tmrScroll->start();
    } else {
        setGeometry(FFull);
        tmrExit->start();
    }
    show();
    raise();
    ArrangeText(HoverFont);
    ArrangeText(Font);
}

void TfrmNotifyPopUp::ArrangeText(const QFont &font)
{
    lblText->setFont(font);
    lblText->setText(Text);
    // Leaves 15 pixels of the panel's width free: a 200-pixel panel gives text 185 wide at x = 8
    // (7.5 rounded). The height is what the wrapped text needs, capped at the panel's, and the
    // label is centred.
    const int width = std::max(1, pnlBorder->width() - 15);
    const int height = std::min(lblText->heightForWidth(width), pnlBorder->height());
    lblText->setGeometry(qRound((pnlBorder->width() - width) / 2.0), qRound((pnlBorder->height() - height) / 2.0),
                         width, height);
}

QPixmap TfrmNotifyPopUp::PaintBackground() const
{
    const QSize size = imgGradient->size();
    QPixmap pixmap(size);
    // Color2 stays visible wherever a background picture is smaller than the label.
    pixmap.fill(Color2);
    QPainter painter(&pixmap);
    if (Background.isNull()) {
        const bool vertical = Orientation == Qt::Vertical;
        const int lines = vertical ? size.height() : size.width();
        for (int i = 0; i < lines; ++i) {
            painter.setPen(vq::popup::GradientColor(Color1, Color2, i, lines));
            if (vertical)
                painter.drawLine(0, i, size.width() - 1, i);
            else
                painter.drawLine(i, 0, i, size.height() - 1);
        }
    } else {
        painter.drawPixmap(0, 0, Background);
    }
    return pixmap;
}

void TfrmNotifyPopUp::tmrScrollTimer()
{
    // The window's own geometry is the progress of the slide; no separate counter exists.
    const QRect next = vq::popup::GrowStep(StoredBorder, geometry(), FFull, ScrollSpeed);
    setGeometry(next);
    if (next == FFull) {
        tmrScroll->stop();
        tmrExit->start();
    }
}

void TfrmNotifyPopUp::tmrExitTimer()
{
    // QTimer repeats by default, so it is stopped here to start the slide away just once.
    tmrExit->stop();
    tmrScrollDown->start();
}

void TfrmNotifyPopUp::tmrscrollDownTimer()
{
    const QRect next = vq::popup::ShrinkStep(StoredBorder, geometry(), ScrollSpeed);
    if (next.isEmpty()) {
        tmrScrollDown->stop();
        close();
        // The empty rectangle must not reach setGeometry.
        return;
    }
    setGeometry(next);
}

bool TfrmNotifyPopUp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        // The text closes only on the right button, the title and the background on any button.
        // Deletion after close is deferred, so the watched label still exists when this returns.
        if ((watched == lblText && button == Qt::RightButton) || watched == lblTitle || watched == imgGradient) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmNotifyPopUp::closeEvent(QCloseEvent *event)
{
    // Reached before PopUp has run or after the window was already closed; ignoring the event
    // keeps PopupClosed from being called again.
    if (!CanClose) {
        event->ignore();
        hide();
        return;
    }
    for (QTimer *t : {tmrExit, tmrScroll, tmrScrollDown})
        t->stop();
    if (ParentNotifyPopup)
        ParentNotifyPopup->PopupClosed(this);
    CanClose = false; // counted once
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------
// The component

TNotifyPopUp::TNotifyPopUp(QObject *owner)
    : QObject(owner)
{
    FHoverFont.setUnderline(true);
    FTitleFont.setBold(true);
}

TNotifyPopUp::~TNotifyPopUp()
{
    // Windows still showing belong to nobody now; they free themselves.
    for (const auto &w : std::as_const(FWindows)) {
        if (w)
            w->ParentNotifyPopup = nullptr;
    }
}

TNotifyPopUp::Desktop TNotifyPopUp::CurrentDesktop() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Empty rectangles make the room check in ShowPopUp fail, so nothing is shown without a
    // screen.
    if (!screen)
        return {};
    return {screen->geometry(), screen->availableGeometry()};
}

QList<TfrmNotifyPopUp *> TNotifyPopUp::Windows() const
{
    QList<TfrmNotifyPopUp *> out;
    for (const auto &w : FWindows) {
        if (w)
            out << w.data();
    }
    return out;
}

bool TNotifyPopUp::ShowPopUp()
{
    const Desktop desktop = CurrentDesktop();
    // Without a task bar the windows take the usual corner, above the bottom.
    int edge = vq::popup::TaskBarEdge(desktop.screen, desktop.workArea);
    if (edge == vq::popup::None)
        edge = vq::popup::Bottom;
    // Positions along one edge mean nothing along another, so a moved task bar starts a new stack.
    if (edge != LastBorder) {
        LastBorder = edge;
        PopupCount = 0;
    }
    // The position goes back to the corner only once the count is down to zero; a window closing
    // in the middle of the stack does not free its place for the next.
    if (PopupCount <= 0)
        NextPopupPos = 0;
    // Room: the whole window inside the work area, whichever side the task
    // bar is on.
    const QRect rect = vq::popup::PopupRect(edge, desktop.workArea, NextPopupPos, QSize(FWidth, FHeight),
                                            QPoint(FPopupStartX, FPopupStartY));
    // Refusing here leaves the count and the position unchanged. In a work area 1040 high with
    // 130-pixel windows, offsets 0 to 792 fit; the eighth window, at 924, would start at y = -16.
    if (!desktop.workArea.contains(rect))
        return false;

    ++PopupCount;
    auto *window = new TfrmNotifyPopUp(this);
    window->Text = FText;
    window->Title = FTitle;
    window->TimeOut = FTimeOut;
    window->sWidth = FWidth;
    window->sHeight = FHeight;
    window->bScroll = FOptions & ScrollPopups;
    // A step of 0 or less would keep the slide timers from ever finishing.
    window->ScrollSpeed = std::max(1, FScrollSpeed);
    window->Color1 = FColor1;
    window->Color2 = FColor2;
    window->Orientation = FGradientOrientation;
    window->Font = FFont;
    window->HoverFont = FHoverFont;
    window->TitleFont = FTitleFont;
    window->Cursor = FCursor;
    window->TextAlignment = FTextAlignment;
    window->Background = FBackground;
    // Drops the entries of windows destroyed without reporting through PopupClosed.
    FWindows.removeAll(nullptr);
    FWindows << window;
    window->PopUp();
    return true;
}

void TNotifyPopUp::PopupClosed(TfrmNotifyPopUp *window)
{
    // Windows shown before ShowPopUp reset the count still report their closing, so it is kept
    // from going below zero.
    PopupCount = std::max(0, PopupCount - 1);
    FWindows.removeAll(window);
}

// The values set here stay in the notifier and also apply to later direct calls of ShowPopUp.
bool ShowPopUpInfo(TNotifyPopUp *notifier, const QString &title, const QString &text, const QDate &today)
{
    if (!notifier)
        return false;
    const QStringList lunar = vq::GetLunarDateStrings(today);
    notifier->FTitle = title;
    // value(1) gives an empty string when the list has no second entry, where indexing would be
    // out of range.
    notifier->FText = today.toString(u"yyyy年MM月dd日"_s) + u" ["_s + lunar.value(1) + u"] "_s + u"\r\n"_s + text;
    notifier->FTimeOut = 10;
    notifier->FTextAlignment = Qt::AlignLeft;
    notifier->FCursor = QCursor(Qt::PointingHandCursor);
    notifier->FColor1 = QColor(0x99, 0xCC, 0xFF); // 16764057 as a Windows colour value (BGR)
    notifier->FColor2 = QColor(0xFF, 0xFF, 0xFF);
    notifier->FHeight = 130;
    notifier->FWidth = 200;
    const QString picture = vq::platform::nativePath(AppPath + u"images/Msn.bmp"_s);
    // A null pixmap makes PaintBackground draw the gradient; setting it each time also clears a
    // picture from an earlier notice.
    notifier->FBackground = QFileInfo::exists(picture) ? QPixmap(picture) : QPixmap();
    return notifier->ShowPopUp();
}
