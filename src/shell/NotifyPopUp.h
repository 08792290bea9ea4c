// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Slide-in notifications in the corner of the desktop beside the task bar.
// TNotifyPopUp holds the look and text of the next notification and the
// stacking state; every ShowPopUp makes a TfrmNotifyPopUp window that slides
// out of the task bar's side, stays for its time-out, slides back and frees
// itself. The windows never take the focus; several stack next to each other
// and all of them stay inside the work area.

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QDate;
class QFrame;
class QLabel;
class QTimer;

namespace vq::popup {

// Task-bar edges; None when the platform tells nothing.
enum Edge { None = -1, Left = 0, Top = 1, Right = 2, Bottom = 3 };

// The edge of the task bar: the side of the screen the work area leaves out
// the most. None when the work area is the whole screen.
int TaskBarEdge(const QRect &screen, const QRect &workArea);

// Where a window of `size` goes at `offset` along the stack, in the work
// area beside the task bar `edge`: left: bottom-left corner, stacking upwards;
// top: top-right corner, stacking downwards; right, bottom (and None): the
// bottom-right corner, stacking upwards. `start` is the distance from the
// work area's side (x) and its top or bottom (y).
QRect PopupRect(int edge, const QRect &workArea, int offset, QSize size, QPoint start);

// The first step of sliding in: the one line of the full rectangle on the
// side of the task bar (left: its left column; top: its top row; right: its
// right column; bottom: its bottom row), so that it never leaves the place it
// slides into.
QRect CollapsedRect(int edge, const QRect &full);
// One step of sliding in by `speed` pixels; the full rectangle once the
// step would reach it.
QRect GrowStep(int edge, const QRect &current, const QRect &full, int speed);
// One step of sliding away towards the task bar; an empty rectangle when
// nothing would be left.
QRect ShrinkStep(int edge, const QRect &current, int speed);

// The vertical gradient's colour of row y of h rows, each channel
// c1 + (y * (c2 - c1)) / h with halves rounded away from zero.
QColor GradientColor(const QColor &c1, const QColor &c2, int y, int h);

} // namespace vq::popup

class TNotifyPopUp;

// One notification window; it frees itself when closed.
class TfrmNotifyPopUp : public QWidget
{
public:
    explicit TfrmNotifyPopUp(TNotifyPopUp *parent);

    // Places, paints and shows the window and starts its timers.
    void PopUp();

    QString Text, Title;
    int TimeOut = 10;
    int sWidth = 200, sHeight = 100;
    bool bScroll = true;
    int ScrollSpeed = 9;
    QColor Color1, Color2;
    Qt::Orientation Orientation = Qt::Vertical;
    QFont Font, HoverFont, TitleFont;
    QCursor Cursor;
    Qt::Alignment TextAlignment = Qt::AlignHCenter;
    QPixmap Background;

    QPointer<TNotifyPopUp> ParentNotifyPopup;
    int StoredBorder = vq::popup::Bottom;
    int PopupPos = 0;
    bool CanClose = false;

    QFrame *pnlBorder = nullptr;
    QLabel *imgGradient = nullptr;
    QLabel *lblText = nullptr;
    QLabel *lblTitle = nullptr;
    QTimer *tmrExit = nullptr;
    QTimer *tmrScroll = nullptr;
    QTimer *tmrScrollDown = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void tmrScrollTimer();
    void tmrExitTimer();
    void tmrscrollDownTimer();
    void ArrangeText(const QFont &font);
    QPixmap PaintBackground() const;

    QRect FFull;     // the window's rectangle once slid in
    QRect FWorkArea; // at the time it was placed
};

// The notification component of the main window.
class TNotifyPopUp : public QObject
{
public:
    // Option flags of FOptions.
    static constexpr int StackPopups = 2;
    static constexpr int ScrollPopups = 4;

    explicit TNotifyPopUp(QObject *owner = nullptr);
    ~TNotifyPopUp() override;

    // Shows one notification with the current fields; false, with nothing
    // shown, when the stack has no room left in the work area.
    bool ShowPopUp();

    QString FText = QStringLiteral("text");
    QString FTitle = QStringLiteral("title");
    int FWidth = 200;
    int FHeight = 100;
    int FTimeOut = 10;
    int FScrollSpeed = 9;
    QColor FColor1 = QColor(153, 204, 255);
    QColor FColor2 = Qt::white;
    Qt::Orientation FGradientOrientation = Qt::Vertical;
    QFont FFont;
    QFont FHoverFont;
    QFont FTitleFont;
    QCursor FCursor;
    int FOptions = StackPopups | ScrollPopups;
    Qt::Alignment FTextAlignment = Qt::AlignHCenter;
    QPixmap FBackground; // drawn at its size at the top left; none: the gradient
    int FPopupMarge = 2;
    int FPopupStartX = 16;
    int FPopupStartY = 2;

    int PopupCount = 0;
    int NextPopupPos = 0;
    int LastBorder = 0;

    // The windows shown now (oldest first).
    QList<TfrmNotifyPopUp *> Windows() const;

    struct Desktop
    {
        QRect screen;
        QRect workArea;
    };

protected:
    // The primary screen and its work area (QScreen::availableGeometry).
    virtual Desktop CurrentDesktop() const;

private:
    friend class TfrmNotifyPopUp;
    void PopupClosed(TfrmNotifyPopUp *window);

    QList<QPointer<TfrmNotifyPopUp>> FWindows;
};

// The main window's notice: `title`, and as text the date of `today` as
// "yyyy年MM月dd日 [lunar date] " + CR LF + `text`, left-aligned, hand cursor,
// the blue-to-white gradient, 200 x 130, ten seconds, the background picture
// "images/Msn.bmp" of the program folder when there is one.
bool ShowPopUpInfo(TNotifyPopUp *notifier, const QString &title, const QString &text, const QDate &today);
