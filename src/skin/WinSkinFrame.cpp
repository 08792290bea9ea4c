// SPDX-License-Identifier: GPL-3.0-or-later
// The frame: its widths from the skin, the window's size, position and
// shape around it, the borders painted, and the hit test.
#include "WinSkinForm.h"

#include "SkinDraw.h"
#include "WinSkinDraw.h"

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {

// How wide (vertical: how high) one frame of border part i is; 0 without one.
int BorderAcross(const TSkinData &data, int i, bool vertical)
{
    const TDataSkinBorder *b = data.border[size_t(i)].get();
    if (!b || b->Map.isNull())
        return 0;
    return (vertical ? b->Map.height() : b->Map.width()) / FrameOf(*b);
}

} // namespace

int FrameHitTest(const TFrameGeometry &g, QPoint p)
{
    const int w = g.size.width(), h = g.size.height();
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h)
        return HTNOWHERE;
    // The system's own answer first.
    int code = HTNOWHERE;
    const QRect client(g.bw.left(), g.bw.top() + g.MenuHeight, w - g.bw.left() - g.bw.right(),
                       h - g.bw.top() - g.MenuHeight - g.bw.bottom());
    if (client.contains(p)) {
        code = HTCLIENT;
    } else if (g.sizeable && !g.maximized) {
        const bool left = p.x() < ResizeEdge, right = p.x() >= w - ResizeEdge;
        const bool top = p.y() < ResizeEdge, bottom = p.y() >= h - ResizeEdge;
        const bool nearLeft = p.x() < ResizeCorner, nearRight = p.x() >= w - ResizeCorner;
        const bool nearTop = p.y() < ResizeCorner, nearBottom = p.y() >= h - ResizeCorner;
        if ((top && nearLeft) || (left && nearTop))
            code = HTTOPLEFT;
        else if ((top && nearRight) || (right && nearTop))
            code = HTTOPRIGHT;
        else if ((bottom && nearLeft) || (left && nearBottom))
            code = HTBOTTOMLEFT;
        else if ((bottom && nearRight) || (right && nearBottom))
            code = HTBOTTOMRIGHT;
        else if (left)
            code = HTLEFT;
        else if (right)
            code = HTRIGHT;
        else if (top)
            code = HTTOP;
        else if (bottom)
            code = HTBOTTOM;
    }
    if (code == HTNOWHERE && p.y() >= g.bw.top() + g.MenuHeight)
        code = HTBORDER; // side and bottom borders below the title
    if (code != HTNOWHERE && code != HTCAPTION)
        return code;
    if (p.y() > 3)
        code = HTCAPTION;
    if (p.y() >= g.bw.top() && g.MenuHeight > 0)
        code = HTMENU;
    return code;
}

bool FrameUsable(const TSkinData &data)
{
    if (data.Empty)
        return false;
    auto across = [&](int i, bool vertical) {
        const TDataSkinBorder *b = data.border[size_t(i)].get();
        return b && b->frame < 0 ? 0 : BorderAcross(data, i, vertical);
    };
    const int caption = across(3, true);
    if (caption < MinCaptionHeight || caption > MaxCaptionHeight)
        return false;
    if (across(1, false) > MaxBorderWidth || across(2, false) > MaxBorderWidth || across(4, true) > MaxBorderWidth)
        return false;
    for (const auto &b : data.SysBtn) {
        if (b->Action != 0 || b->Map.isNull() || b->frame < 0 || b->Visibility == -1 || b->Visibility == 5)
            continue;
        const int w = b->Map.width() / FrameOf(*b), h = b->Map.height();
        const bool inside = b->Align == 1 ? b->XCoord >= w : b->XCoord >= 0;
        if (w >= 4 && h >= 4 && b->YCoord >= 0 && b->YCoord + h <= caption && inside)
            return true;
    }
    return false;
}

namespace {
int g_frameSupport = -1;
} // namespace

void SetPlatformFrameSupport(int support) { g_frameSupport = support; }

bool PlatformCanSkinFrames()
{
    if (g_frameSupport >= 0)
        return g_frameSupport != 0;
    static const QStringList able = {u"xcb"_s, u"offscreen"_s, u"wayland"_s, u"windows"_s, u"cocoa"_s};
    return able.contains(QGuiApplication::platformName());
}

// Frame widths, then the caption buttons.
void TSkinForm::InitSkinData()
{
    if (!fsd || fsd->Empty)
        return;
    if (FormBorder == sbsNone)
        bw = {};
    else
        bw = QMargins(BorderAcross(*fsd, 1, false), BorderAcross(*fsd, 3, true), BorderAcross(*fsd, 2, false),
                      BorderAcross(*fsd, 4, true));
    InitSysButtons();
}

namespace {

// Follows a window that left the maximised state until the window system
// gives it back its old normal size, and corrects that size once; it lives
// on the window, so it goes with it whatever becomes of the skinner.
class TNormalSizeFix : public QObject
{
public:
    // The frame went from margins was to margins now while the normal size
    // the window system keeps is stale.
    TNormalSizeFix(QWidget *window, QSize stale, QMargins was, QMargins now) : QObject(window), stale(stale)
    {
        QSize base = stale;
        for (QObject *o : window->children())
            if (auto *other = dynamic_cast<TNormalSizeFix *>(o); other && other != this && !other->done) {
                // another change while still maximised: this one follows it
                base = other->wanted;
                other->done = true;
                other->deleteLater();
            }
        wanted = base.shrunkBy(was).grownBy(now);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(parent());
        if (done || watched != w || event->type() != QEvent::Resize)
            return false;
        if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
            return false;
        done = true;
        deleteLater();
        if (static_cast<QResizeEvent *>(event)->size() == stale && stale != wanted) {
            if (w->minimumSize() == w->maximumSize() && w->minimumWidth() > 0)
                w->setFixedSize(wanted);
            else
                w->resize(wanted);
        }
        return false;
    }

private:
    QSize stale, wanted;
    bool done = false;
};

} // namespace

void TSkinForm::ApplyFrame(bool skinned)
{
    if (FormStyle == sfsMDIChild) {
        ApplyMdiChildFrame(skinned);
        return;
    }
    if (FormStyle == sfsMDIform)
        ApplyMdiClient(skinned);
    QWidget *w = FForm;
    // The client area keeps its size: the window grows by the frame.
    const QMargins frame = skinned ? bw : oldMargins;
    const QMargins was = w->contentsMargins();
    const QSize client = w->size().shrunkBy(was);
    const bool resized = w->testAttribute(Qt::WA_Resized) || w->isVisible();
    const Qt::WindowStates states = w->windowState();
    Qt::WindowFlags flags = skinned ? (oldFlags | Qt::FramelessWindowHint) : oldFlags;
    w->overrideWindowFlags(flags);
    if (QWindow *handle = w->windowHandle())
        handle->setFlags(flags);
    w->setContentsMargins(frame);
    ShiftChildren(skinned ? QPoint(bw.left(), bw.top()) : QPoint());
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // The size to come back to was taken with the other frame: it is set
        // right when the window leaves the maximised state.
        const QSize stale = w->normalGeometry().size();
        if (stale.isValid())
            new TNormalSizeFix(w, stale, was, frame);
    }
    if (resized && !(states & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        SetWindowSize(client.grownBy(frame), skinned);
    if (!skinned) {
        Uncropwindow();
        w->unsetCursor();
    } else {
        crsize = {};
        Cropwindow();
    }
}

namespace {

// The work area of `w`'s screen its client area may take: the screen's less
// whatever frame the window system still draws around it (`system`).
// Invalid without a screen.
QRect ClientArea(const QWidget *w, QMargins *system)
{
    QScreen *screen = w->screen();
    *system = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
    return screen ? screen->availableGeometry().marginsRemoved(*system) : QRect();
}

// The size of `w` at most `area`'s, where the least its layout needs allows
// (`least`): a fixed size gives way too.
void FitSize(QWidget *w, QSize size, const QRect &area, const QSize &least)
{
    const bool fixed = w->minimumSize() == w->maximumSize() && w->minimumWidth() > 0;
    if (area.isValid() && (size.width() > area.width() || size.height() > area.height()))
        size = size.boundedTo(area.size()).expandedTo(least.boundedTo(area.size()));
    if (size != w->size()) {
        if (fixed)
            w->setFixedSize(size);
        else
            w->resize(size);
    }
}

// A window placed with its client area past an edge of `area` moves in.
void MoveInto(QWidget *w, const QRect &area, const QMargins &system)
{
    // a window's position is that of its frame
    QRect g(w->pos() + QPoint(system.left(), system.top()), w->size());
    if (g.right() > area.right())
        g.moveRight(area.right());
    if (g.bottom() > area.bottom())
        g.moveBottom(area.bottom());
    if (g.left() < area.left())
        g.moveLeft(area.left());
    if (g.top() < area.top())
        g.moveTop(area.top());
    const QPoint at = g.topLeft() - QPoint(system.left(), system.top());
    if (at != w->pos())
        w->move(at);
}

} // namespace

void TSkinForm::SetWindowSize(QSize size, bool onScreen)
{
    QWidget *w = FForm;
    const bool fixed = w->minimumSize() == w->maximumSize() && w->minimumWidth() > 0;
    QMargins system;
    const QRect area = onScreen ? ClientArea(w, &system) : QRect();
    // The frame comes out of the client area where the screen has no room
    // for both; a fixed size gives way too, down to the least its layout
    // needs.
    const QSize least = fixed ? w->minimumSizeHint().grownBy(w->contentsMargins() - oldMargins)
                              : w->minimumSize().expandedTo(w->minimumSizeHint());
    FitSize(w, size, area, least);
    if (area.isValid() && (w->isVisible() || w->testAttribute(Qt::WA_Moved)))
        MoveInto(w, area, system);
}

void KeepWindowOnScreen(QWidget *window)
{
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    QMargins system;
    const QRect area = ClientArea(window, &system);
    if (!area.isValid())
        return;
    FitSize(window, window->size(), area, window->minimumSize().expandedTo(window->minimumSizeHint()));
    MoveInto(window, area, system);
}

void TSkinForm::ShiftChildren(QPoint offset)
{
    if (!FForm || FForm->layout() || offset == shifted)
        return;
    const QPoint delta = offset - shifted;
    shifted = offset;
    for (QObject *o : FForm->children())
        if (o->isWidgetType() && !static_cast<QWidget *>(o)->isWindow())
            static_cast<QWidget *>(o)->move(static_cast<QWidget *>(o)->pos() + delta);
}

int TSkinForm::HitTest(QPoint p) const
{
    if (!FForm || !sMainMenu)
        return HTCLIENT;
    TFrameGeometry g;
    g.size = FForm->size();
    g.bw = bw;
    g.MenuHeight = MenuHeight;
    g.sizeable = FormBorder == sbsSizeable;
    g.maximized = Windowstate() == swsMax;
    return FrameHitTest(g, p);
}

// ---------------------------------------------------------------------------
// Region

void TSkinForm::Cropwindow()
{
    QWidget *w = FForm;
    if (!w || Skinstate == 6 || !sMainMenu)
        return;
    const QSize size = w->size();
    if (size.isEmpty() || (size == crsize && Skinstate != 3))
        return;
    crop = false;
    bool keyed = false;
    for (int i = 1; i <= 4; ++i)
        if (fsd->border[size_t(i)] && fsd->border[size_t(i)]->trans != 0)
            keyed = true;
    const int W = size.width(), H = size.height();
    if (!keyed || Windowstate() == swsMax) {
        w->clearMask();
        crsize = size;
        return;
    }
    crsize = size;
    QRegion region(bw.left(), bw.top(), W - bw.left() - bw.right(), H - bw.top() - bw.bottom());
    const QRect parts[5] = {{}, QRect(0, 0, bw.left(), H), QRect(W - bw.right(), 0, bw.right(), H),
                            QRect(bw.left(), 0, W - bw.left() - bw.right(), bw.top()),
                            QRect(bw.left(), H - bw.bottom(), W - bw.left() - bw.right(), bw.bottom())};
    for (int i = 1; i <= 4; ++i) {
        const QRect r = parts[i];
        if (r.isEmpty())
            continue;
        const TDataSkinBorder *b = fsd->border[size_t(i)].get();
        if (b && b->trans == 1 && !b->Map.isNull()) {
            QImage piece(r.size(), QImage::Format_RGB32);
            QPainter p(&piece);
            DrawBorderPart(p, i, QRect(QPoint(0, 0), r.size()));
            p.end();
            region += BitmapToRegion(piece, r.x(), r.y(), 1, 1, 1);
        } else {
            region += r;
        }
    }
    if (QGuiApplication::platformName() == u"wayland"_s) {
        // no shaped windows there: the key pixels are painted see-through
        w->setAttribute(Qt::WA_TranslucentBackground);
    } else {
        w->setMask(region);
    }
    crop = true;
}

void TSkinForm::Uncropwindow()
{
    if (!FForm)
        return;
    FForm->clearMask();
    if (QGuiApplication::platformName() == u"wayland"_s)
        FForm->setAttribute(Qt::WA_TranslucentBackground, false);
    crop = false;
    crsize = {};
}

void TSkinForm::PaintNC(QPainter &p)
{
    if ((Skinstate != 1 && Skinstate != 3) || FormBorder == sbsNone || !sMainMenu || !FForm)
        return;
    const int W = FForm->width(), H = FForm->height();
    if (Windowstate() == swsMin) {
        PaintCaption(p);
        return;
    }
    DrawBorderPart(p, 1, QRect(0, 0, bw.left(), H));
    DrawBorderPart(p, 2, QRect(W - bw.right(), 0, bw.right(), H));
    DrawBorderPart(p, 4, QRect(bw.left(), H - bw.bottom(), W - bw.left() - bw.right(), bw.bottom()));
    PaintCaption(p);
    if (MenuHeight > 0 && !MenuBar())
        p.fillRect(QRect(bw.left(), bw.top(), W - bw.left() - bw.right(), MenuHeight), fsd->BGBrush);
}

void TSkinForm::DrawBorderPart(QPainter &p, int part, const QRect &r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const TDataSkinBorder *b = fsd->border[size_t(part)].get();
    if (!b || b->Map.isNull()) {
        p.fillRect(r, SkinColor(*fsd, scButtonFace));
        return;
    }
    const int count = FrameOf(*b);
    const int frame = (FWindowActive || count == 1) ? 1 : 2;
    QImage img = BuildNineSlice(QRect(QPoint(0, 0), r.size()), b->Map, b->r, part >= 3, b->Tile != 1,
                                count, frame);
    if (FForm && FForm->testAttribute(Qt::WA_TranslucentBackground) && b->trans == 1) {
        // no window shapes on this platform: the key pixels are see-through
        img = img.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = qRgb(255, 0, 255);
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (line[x] == key)
                    line[x] = 0;
        }
        const QPainter::CompositionMode mode = p.compositionMode();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(r.topLeft(), img);
        p.setCompositionMode(mode);
        return;
    }
    p.drawImage(r.topLeft(), img);
}

} // namespace vq::skin
