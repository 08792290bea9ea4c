// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinForm.h"

#include "SkinDraw.h"
#include "WinSkinAttach.h"
#include "WinSkinMenu.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {

QColor SkinColour(const TSkinData *d, int index) { return QColor::fromRgb(ToQRgb(d->Colors[size_t(index)])); }
constexpr int cTitleTextActive = 1, cTitleTextNoActive = 2, cButtonFace = 3;
constexpr int HoverInterval = 250;

QString HintOf(int action)
{
    switch (action) {
    case 0: case 9: case 62: return u"Close"_s;
    case 1: case 22: return u"Maximize"_s;
    case 2: case 7: case 23: case 60: return u"Minimize"_s;
    case 8: case 61: return u"Restore"_s;
    default: return {};
    }
}

// The caption's font: the skin's height, made smaller where its lines would
// be higher than the title bar (barHeight; 0: no bar to fit).
QFont CaptionFont(const TSkinData *d, int barHeight)
{
    QFont f = QApplication::font();
    int pixels = int(std::clamp<qint64>(d->Title ? qint64(d->Title->FontHeight) - 2 : 12, 9, 40));
    f.setPixelSize(pixels);
    f.setBold(true);
    for (int over = QFontMetrics(f).height() - barHeight; barHeight > 0 && over > 0 && pixels > 1;
         over = QFontMetrics(f).height() - barHeight) {
        pixels = std::max(1, pixels - over);
        f.setPixelSize(pixels);
    }
    return f;
}

int FrameOf(const TDataSkinObject &o) { return o.frame < 1 ? 1 : o.frame; }

} // namespace

// ---------------------------------------------------------------------------
// Frame buttons

void TNCObject::MouseDown()
{
    if (SF->ActiveBtn && SF->ActiveBtn != this)
        SF->ActiveBtn->MouseLeave();
    if (!visible)
        return;
    SF->ActiveBtn = this;
    state = 2;
    Draw();
}

void TNCObject::MouseUp()
{
    if (!visible)
        return;
    state = 3;
    Draw();
}

void TNCObject::MouseEnter()
{
    if (SF->ActiveBtn == this)
        return;
    if (SF->ActiveBtn)
        SF->ActiveBtn->MouseLeave();
    if (!visible)
        return;
    SF->ActiveBtn = this;
    state = 3;
    Draw();
}

void TNCObject::MouseLeave()
{
    if (!visible)
        return;
    SF->ActiveBtn = nullptr;
    state = 1;
    Draw();
    SF->HideHint();
}

void TWinSysButton::Draw() { SF->DrawSysButton(this, state); }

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
        if (!b || b->Map.isNull() || b->frame < 0)
            return 0;
        return (vertical ? b->Map.height() : b->Map.width()) / FrameOf(*b);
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

// ---------------------------------------------------------------------------
// Attaching

TSkinForm::TSkinForm(QWidget *window, TSkinData *data, bool frameSkinned)
    : fsd(data), FForm(window), frameable(frameSkinned)
{
    ismessagebox = qobject_cast<QMessageBox *>(window) != nullptr;
    window->installEventFilter(this);
}

TSkinForm::~TSkinForm()
{
    Controls.reset();
    if (sysmenu)
        delete sysmenu;
    if (FForm)
        FForm->removeEventFilter(this);
    if (barStyle) {
        if (QMenuBar *bar = MenuBar())
            bar->setStyle(nullptr);
        delete barStyle;
    }
}

QMenuBar *TSkinForm::MenuBar() const
{
    if (auto *mw = qobject_cast<QMainWindow *>(FForm.data()))
        return qobject_cast<QMenuBar *>(mw->menuWidget());
    return FForm ? FForm->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TSkinForm::InitSkinData()
{
    if (!fsd || fsd->Empty)
        return;
    if (FormBorder == sbsNone) {
        bw = {};
    } else {
        auto across = [&](int i, bool vertical) {
            const TDataSkinBorder *b = fsd->border[size_t(i)].get();
            if (!b || b->Map.isNull())
                return 0;
            return (vertical ? b->Map.height() : b->Map.width()) / FrameOf(*b);
        };
        bw = QMargins(across(1, false), across(3, true), across(2, false), across(4, true));
    }
    SysBtn.clear();
    ActiveBtn = nullptr;
    for (const auto &e : fsd->SysBtn) {
        auto b = std::make_unique<TWinSysButton>();
        b->SF = this;
        b->data = e.get();
        if ((e->Action == 3 || e->Action == 11) && e->Map.isNull()) {
            // the window icon stands in for the missing bitmap
            e->Map = fsd->SysIcon;
            e->frame = 1;
        }
        SysBtn.push_back(std::move(b));
    }
}

void TSkinForm::InitWindow()
{
    QWidget *w = FForm;
    if (!w || applied)
        return;
    const QString formclass = QString::fromLatin1(w->metaObject()->className());
    if (fsd->OnBeforeSkinForm)
        fsd->OnBeforeSkinForm(fsd, w, formclass);
    const Qt::WindowFlags f = w->windowFlags();
    oldFlags = f;
    oldMargins = w->contentsMargins();
    // Which caption icons the window has; no hint set means the system's defaults.
    const bool custom = f.testFlag(Qt::CustomizeWindowHint) ||
                        (f & (Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint));
    const bool dialog = (f & Qt::WindowType_Mask) == Qt::Dialog || qobject_cast<QDialog *>(w);
    FormIcons = 0;
    if (!custom) {
        FormIcons = sbisystem | (dialog ? 0 : sbiMin | sbiMax);
    } else {
        if (f & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint))
            FormIcons |= sbisystem;
        if (f & Qt::WindowMinimizeButtonHint)
            FormIcons |= sbiMin;
        if (f & Qt::WindowMaximizeButtonHint)
            FormIcons |= sbiMax;
        if (f & Qt::WindowContextHelpButtonHint)
            FormIcons |= sbiHelp;
    }
    const bool fixed = f.testFlag(Qt::MSWindowsFixedSizeDialogHint) ||
                       (w->minimumSize() == w->maximumSize() && w->minimumSize() != QSize(0, 0)) ||
                       (w->layout() && w->layout()->sizeConstraint() == QLayout::SetFixedSize);
    if (f.testFlag(Qt::FramelessWindowHint))
        FormBorder = sbsNone;
    else if (ismessagebox || (dialog && fixed))
        FormBorder = sbsDialog;
    else
        FormBorder = fixed ? sbsSingle : sbsSizeable;
    if (!custom && dialog && !fixed)
        FormIcons |= 0; // a sizeable dialog keeps only the close box, as the system gives it
    InitMdi();
    sMainMenu = frameable && InSet(fsd->SkinControls, xcMainMenu) && FormBorder != sbsNone && FrameUsable(*fsd);
    if (FormStyle == sfsMDIChild && InSet(fsd->Options, xoMDIChildBorder))
        sMainMenu = false; // the child keeps the system frame; its controls take the skin
    mdiSkinFrame = FormStyle == sfsMDIChild && sMainMenu;
    InitSkinData();
    SkinMenus(true);
    if (mdiSkinFrame)
        MenuHeight = MdiFiller();
    if (sMainMenu)
        ApplyFrame(true);
    applied = true;
    Skinstate = 1;
    SetFormColor(true);
    InitControls();
    FWindowActive = IsActive();
    w->setMouseTracking(true);
    w->update();
    if (fsd->OnAfterSkinForm)
        fsd->OnAfterSkinForm(fsd, w, formclass);
}

void TSkinForm::UpdateMainMenu()
{
    if (!applied || !FForm)
        return;
    if (QMenuBar *bar = MenuBar()) {
        SkinMenus(true);
        bar->updateGeometry();
        bar->update();
    }
    FForm->update();
}

void TSkinForm::SkinMenus(bool on)
{
    QMenuBar *bar = MenuBar();
    if (on && bar && sMainMenu && InSet(fsd->SkinControls, xcMainMenu)) {
        if (!barStyle) {
            barStyle = new TSkinMenuStyle(fsd);
            barStyle->setParent(this);
        }
        bar->setStyle(barStyle);
        bar->setNativeMenuBar(false);
    } else if (!on && bar && barStyle) {
        bar->setStyle(nullptr);
    }
    MenuHeight = (on && bar && bar->isVisible() == bar->isVisibleTo(FForm) && sMainMenu) ? bar->sizeHint().height()
                                                                                         : 0;
    if (bar && bar->isHidden())
        MenuHeight = 0;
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

void TSkinForm::SetWindowSize(QSize size, bool onScreen)
{
    QWidget *w = FForm;
    const bool fixed = w->minimumSize() == w->maximumSize() && w->minimumWidth() > 0;
    QScreen *screen = w->screen();
    // Whatever frame the window system still draws around it counts too.
    const QMargins system = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
    const QRect area = screen ? screen->availableGeometry().marginsRemoved(system) : QRect();
    if (onScreen && area.isValid() && (size.width() > area.width() || size.height() > area.height())) {
        // The frame comes out of the client area where the screen has no
        // room for both; a fixed size gives way too, down to the least
        // its layout needs.
        const QSize least = fixed ? w->minimumSizeHint().grownBy(w->contentsMargins() - oldMargins)
                                  : w->minimumSize().expandedTo(w->minimumSizeHint());
        size = size.boundedTo(area.size()).expandedTo(least.boundedTo(area.size()));
    }
    if (size != w->size()) {
        if (fixed)
            w->setFixedSize(size);
        else
            w->resize(size);
    }
    if (onScreen && area.isValid() && (w->isVisible() || w->testAttribute(Qt::WA_Moved))) {
        // a window's position is that of its frame
        QRect g(w->pos() + QPoint(system.left(), system.top()), size);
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

void TSkinForm::SetFormColor(bool on)
{
    QWidget *w = FForm;
    if (!w)
        return;
    if (on) {
        if (!formColored) {
            formHadPalette = w->testAttribute(Qt::WA_SetPalette);
            formPalette = w->palette();
            formColored = true;
        }
        QPalette p = formPalette;
        const QColor face = SkinColour(fsd, cButtonFace);
        p.setColor(QPalette::Window, face);
        p.setColor(QPalette::Button, face);
        w->setPalette(p);
    } else if (formColored) {
        formColored = false;
        w->setPalette(formHadPalette ? formPalette : QPalette());
    }
}

void TSkinForm::InitControls()
{
    if (!FForm || !fsd)
        return;
    if (!Controls) {
        Controls = std::make_unique<TSkinControlList>(fsd);
        Controls->StartSkinning();
    }
    Controls->InitControls(FForm);
}

void TSkinForm::FreeControls()
{
    Controls.reset();
}

void TSkinForm::ChildAdded(QWidget *child)
{
    if (!applied || walkQueued || !child || !FForm || child == FForm.data() || !FForm->isAncestorOf(child))
        return;
    walkQueued = true;
    QTimer::singleShot(0, this, [this] {
        walkQueued = false;
        if (applied)
            InitControls();
    });
}

void TSkinForm::SkinChange()
{
    if (!FForm)
        return;
    Skinstate = 3;
    SetFormColor(true);
    if (Controls)
        Controls->SkinChange();
    InitControls();
    if (auto *style = dynamic_cast<TSkinMenuStyle *>(barStyle.data()))
        style->Invalidate();
    const QMargins before = bw;
    InitSkinData();
    const bool framed = frameable && InSet(fsd->SkinControls, xcMainMenu) && FormBorder != sbsNone
                        && FrameUsable(*fsd)
                        && !(FormStyle == sfsMDIChild && InSet(fsd->Options, xoMDIChildBorder));
    if (mdiSkinFrame) {
        SkinMenus(true);
        MenuHeight = MdiFiller();
        if (mdiFramed)
            ApplyMdiChildFrame(true);
    } else if (framed != sMainMenu && FormStyle != sfsMDIChild) {
        // the new skin has a frame where the old had none, or none to offer
        if (!framed)
            SkinMenus(false);
        sMainMenu = framed;
        SkinMenus(true);
        ApplyFrame(framed);
    } else if (sMainMenu) {
        SkinMenus(true);
        QWidget *w = FForm;
        const QSize client = w->size().shrunkBy(before);
        w->setContentsMargins(bw);
        ShiftChildren(QPoint(bw.left(), bw.top()));
        if (!(w->windowState() & Qt::WindowMaximized))
            SetWindowSize(client.grownBy(bw), true);
        crsize = {};
        Cropwindow();
    }
    Skinstate = 1;
    FForm->update();
    if (QMenuBar *bar = MenuBar())
        bar->update();
    if (fsd->OnAfterSkinForm)
        fsd->OnAfterSkinForm(fsd, FForm, QString::fromLatin1(FForm->metaObject()->className()));
}

void TSkinForm::UnSubclass()
{
    timer.stop();
    HideHint();
    if (sysmenu)
        delete sysmenu;
    if (!FForm)
        return;
    Skinstate = 4;
    FreeControls();
    SetFormColor(false);
    SkinMenus(false);
    if (applied && sMainMenu)
        ApplyFrame(false);
    FForm->removeEventFilter(this);
    FForm->update();
    applied = false;
}

void TSkinForm::InitNestform(QWidget *nested)
{
    if (!nested || !FForm || !applied)
        return;
    if (!Controls)
        InitControls();
    Controls->InitNestform(nested);
}

TSkinWindowState TSkinForm::Windowstate() const
{
    if (!FForm)
        return swsNormal;
    const Qt::WindowStates s = FForm->windowState();
    if (s & Qt::WindowMinimized)
        return swsMin;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return swsMax;
    return swsNormal;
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

// ---------------------------------------------------------------------------
// Painting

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

void TSkinForm::PaintCaption(QPainter &p)
{
    const int W = FForm->width();
    QImage buf(W, bw.top(), QImage::Format_RGB32);
    buf.fill(SkinColour(fsd, cButtonFace));
    {
        QPainter b(&buf);
        // the top ends of the side borders stay in the title bar
        DrawBorderPart(b, 1, QRect(0, 0, bw.left(), FForm->height()));
        DrawBorderPart(b, 2, QRect(W - bw.right(), 0, bw.right(), FForm->height()));
        DrawBorderPart(b, 3, QRect(bw.left(), 0, W - bw.left() - bw.right(), bw.top()));
        DrawTitle(b, QRect(bw.left(), 0, W - bw.left() - bw.right(), bw.top()));
        LayoutSysButtons();
        DrawSysButtons(b);
    }
    p.drawImage(0, 0, buf);
}

void TSkinForm::DrawBorderPart(QPainter &p, int part, const QRect &r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const TDataSkinBorder *b = fsd->border[size_t(part)].get();
    if (!b || b->Map.isNull()) {
        p.fillRect(r, SkinColour(fsd, cButtonFace));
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

void TSkinForm::DrawTitle(QPainter &p, const QRect &R)
{
    const TDataSkinTitle *t = fsd->Title.get();
    QString title = FForm->windowTitle();
    title.remove(u"[*]"_s);
    const QString text = u"  "_s + title + u" "_s;
    RightBtn = RightButtonsReach();
    const QFont font = CaptionFont(fsd, R.height());
    p.setFont(font);
    p.setPen(SkinColour(fsd, FWindowActive ? cTitleTextActive : cTitleTextNoActive));
    const QFontMetrics fm(font);
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    const int backleft = t ? t->backleft : 0, backright = t ? t->backright : 0;
    const TSkinRect m = t ? t->r : TSkinRect{};
    const int wp = tw + backleft + backright, W = R.width();
    int x = m.Left;
    if (t && t->Aligment == 1)
        x = (W - wp) / 2;
    else if (t && t->Aligment == 2)
        x = W - m.Right - wp;
    const int top = (R.height() - th) / 2 + m.Top / 2;
    QRect T(R.left() + x, R.top() + top, wp, th);
    if (FForm->windowFlags().testFlag(Qt::Popup)) {
        if (RightBtn > 5 && R.right() + 1 - RightBtn - 5 < T.right() + 1)
            T.setRight(R.right() - RightBtn - 5);
    } else {
        T.setRight(qMin(T.right(), R.right() - m.Right));
        // never under the caption buttons
        if (RightBtn > 0)
            T.setRight(qMin(T.right(), FForm->width() - RightBtn - 5 - 1));
    }
    if (FormBorder == sbsDialog && (!t || t->Aligment == 0))
        T.translate(-16, 0);
    ctr = T;
    // Whatever the font and the shifts, the caption stays in the title bar.
    p.save();
    p.setClipRect(R, Qt::IntersectClip);
    if (t && !t->Map.isNull())
        DrawThreeSlice(p, QRect(T.left(), R.top(), T.width(), R.height()), t->Map, true, true, 2,
                       FWindowActive ? 1 : 2, TSkinRect{backleft, 0, backright, 0});
    const QRect textRect = T.adjusted(backleft, 0, -backright, 0);
    shownTitle.clear();
    if (textRect.width() > 0) {
        shownTitle = fm.elidedText(text, Qt::ElideRight, textRect.width());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle);
    }
    p.restore();
}

int TSkinForm::RightButtonsReach()
{
    // Asked afresh: the visibility kept from the last paint may be that of
    // another window state.
    int reach = 0;
    for (const auto &b : SysBtn)
        if (b->data->Align == 1 && !b->data->Map.isNull() && IsSysButtonVisible(*b))
            reach = qMax(reach, b->data->XCoord);
    return reach;
}

bool TSkinForm::IsSysButtonVisible(TWinSysButton &b)
{
    const TDataSkinSysButton &d = *b.data;
    const bool maxed = Windowstate() == swsMax;
    const bool minOrMax = FormIcons & (sbiMin | sbiMax);
    auto rule = [&](int v, bool a) {
        switch (v) {
        case -1: return false;
        case 0: return true;
        case 1: return maxed;
        case 2: return !maxed;
        case 3: return FWindowActive;
        case 4: return !FWindowActive;
        case 5: return false;
        case 6: case 8: return a ? (minOrMax && (FormIcons & sbisystem)) : minOrMax;
        case 7: return !(FormIcons & sbiMax);
        case 9: return !(FormIcons & sbiMin);
        case 10: return a ? ((FormIcons & sbiHelp) && !minOrMax) : bool(FormIcons & sbiHelp);
        case 100: return false; // no multiple-document frames here
        case 200: return FormBorder == sbsDialog && !ismessagebox;
        default: return (v >= 201 && v <= 999) || (v >= 1000 && v <= 2000 && !a);
        }
    };
    const bool ruleA = rule(d.Visibility, true);
    const bool ruleB = d.Visibility1 == 100 ? ruleA : rule(d.Visibility1, false);
    bool show = ruleA && ruleB;
    switch (d.Action) {
    case 0:
        if (!(FormIcons & sbisystem))
            show = false;
        break;
    case 1:
        b.enabled = (FormIcons & sbiMax) && (FormIcons & sbisystem);
        break;
    case 2:
        b.enabled = (FormIcons & sbiMin) && (FormIcons & sbisystem);
        break;
    case 3: case 11: case 12:
        if (FormBorder == sbsDialog)
            show = false;
        break;
    default:
        break;
    }
    b.visible = show;
    return show;
}

void TSkinForm::LayoutSysButtons()
{
    const int fwidth = FForm->width();
    for (auto &b : SysBtn) {
        if (!IsSysButtonVisible(*b) || b->data->Map.isNull())
            continue;
        const TDataSkinSysButton &d = *b->data;
        const int w = d.Map.width() / FrameOf(d), h = d.Map.height();
        QPoint at;
        switch (d.Align) {
        case 0: at = {d.XCoord, d.YCoord}; break;
        case 1: at = {fwidth - d.XCoord, d.YCoord}; break;
        case 2: case 8: at = {ctr.left() - w - d.XCoord, d.YCoord}; break;
        case 3: case 9: at = {ctr.right() + 1 + d.XCoord, d.YCoord}; break;
        case 100: {
            const int ml = fsd->Menubar ? fsd->Menubar->r.Left : 0;
            at = {fwidth - d.XCoord - bw.right() - ml, bw.top() + (MenuHeight - h) / 2};
            break;
        }
        default: break;
        }
        b->bounds = QRect(at, QSize(w, h));
    }
}

void TSkinForm::DrawSysButtons(QPainter &p)
{
    for (auto &b : SysBtn) {
        const TDataSkinSysButton &d = *b->data;
        if (!b->visible || d.Map.isNull() || d.Visibility == 100)
            continue;
        if (d.Action == 3 || d.Action == 11) {
            // the caption icon: the window's own, else the application's
            const QIcon icon = FForm->windowIcon();
            if (!icon.isNull()) {
                p.drawPixmap(b->bounds.topLeft(), icon.pixmap(b->bounds.size()));
                continue;
            }
        }
        int frame = b->state;
        if (FrameOf(d) >= 4 && (!FWindowActive || !b->enabled))
            frame = 4;
        else if (!b->enabled)
            frame = 1;
        if (frame > FrameOf(d))
            frame = 1;
        DrawFrame(p, b->bounds, d.Map, true, FrameOf(d), frame);
    }
}

void TSkinForm::DrawSysButton(TWinSysButton *, int)
{
    // States are drawn with the title bar: repaint just that strip.
    if (FForm)
        FForm->update(QRect(0, 0, FForm->width(), bw.top()));
}

// ---------------------------------------------------------------------------
// Window states and actions

void TSkinForm::Maximize()
{
    if (Windowstate() == swsMax) {
        Restore();
        return;
    }
    ActiveBtn = nullptr;
    FForm->showMaximized();
}

void TSkinForm::Minimize()
{
    if (Windowstate() == swsMin) {
        Restore();
        return;
    }
    FForm->showMinimized();
}

void TSkinForm::Restore() { FForm->showNormal(); }

void TSkinForm::DoAction(TWinSysButton *b)
{
    QPointer<QWidget> w = FForm;
    switch (b->data->Action) {
    case 0:
        timer.stop();
        w->close();
        break;
    case 1: case 22:
        if (b->enabled)
            Maximize();
        break;
    case 2: case 23:
        if (b->enabled)
            Minimize();
        break;
    case 3: case 11: case 12:
        PopupSysMenu(w->mapToGlobal(b->bounds.bottomLeft() + QPoint(1, 1)));
        break;
    default:
        break;
    }
}

void TSkinForm::PopupSysMenu(QPoint globalPos)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - poptime <= QGuiApplication::styleHints()->mouseDoubleClickInterval() && ActiveBtn) {
        timer.stop();
        FForm->close();
        return;
    }
    poptime = now;
    if (sysmenu)
        delete sysmenu;
    // The window system's own menu, mirrored: its commands and their states.
    sysmenu = new QMenu(FForm);
    sysmenu->setObjectName(u"SkinSystemMenu"_s);
    sysmenu->setProperty("tag", 33333);
    const QImage glyphs = TSkinData::MenuGlyphs();
    auto glyph = [&](int i) {
        QImage g = glyphs.copy(16 * i, 0, 16, 16).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (g.pixel(x, y) == qRgb(255, 255, 255))
                    g.setPixel(x, y, 0);
        return QIcon(QPixmap::fromImage(g));
    };
    const TSkinWindowState st = Windowstate();
    QAction *restore = sysmenu->addAction(glyph(0), u"还原(&R)"_s, this, [this] { Restore(); });
    restore->setEnabled(st != swsNormal);
    sysmenu->addAction(u"移动(&M)"_s, this, [this] {
        if (FForm && FForm->windowHandle())
            FForm->windowHandle()->startSystemMove();
    })->setEnabled(st != swsMax);
    sysmenu->addAction(u"大小(&S)"_s, this, [this] {
        if (FForm && FForm->windowHandle())
            FForm->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
    })->setEnabled(st != swsMax && FormBorder == sbsSizeable);
    sysmenu->addAction(glyph(2), u"最小化(&N)"_s, this, [this] { Minimize(); })
        ->setEnabled(st != swsMin && (FormIcons & sbiMin));
    sysmenu->addAction(glyph(1), u"最大化(&X)"_s, this, [this] { Maximize(); })
        ->setEnabled(st != swsMax && (FormIcons & sbiMax));
    sysmenu->addSeparator();
    QAction *close = sysmenu->addAction(glyph(3), u"关闭(&C)"_s, this, [this] {
        timer.stop();
        if (FForm)
            FForm->close();
    });
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    sysmenu->popup(globalPos);
}

void TSkinForm::HideHint()
{
    hintcount = 0;
    if (fsd && fsd->IsHint())
        fsd->HideHint();
}

void TSkinForm::ShowHoverHint()
{
    auto *b = dynamic_cast<TWinSysButton *>(ActiveBtn);
    if (!b || !InSet(fsd->Options, xoCaptionButtonHint))
        return;
    hintcount += HoverInterval;
    const int pause = 500, hide = 2500;
    if (hintcount >= 2 * pause && hintcount < 2 * pause + hide) {
        const QString hint = HintOf(b->data->Action);
        if (!hint.isEmpty() && !fsd->IsHint()) {
            const QPoint at = FForm->mapToGlobal(QPoint(b->bounds.left(), FForm->mapFromGlobal(QCursor::pos()).y() + 24));
            fsd->ActivateHint(QRect(at, b->bounds.size()), hint);
        }
    } else if (hintcount >= 2 * pause + hide && fsd->IsHint()) {
        fsd->HideHint();
    }
}

void TSkinForm::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer.timerId() || !FForm)
        return;
    if (!ActiveBtn)
        return;
    const QPoint p = FForm->mapFromGlobal(QCursor::pos());
    if (!ActiveBtn->bounds.contains(p)) {
        ActiveBtn->MouseLeave();
        ActiveBtn = nullptr;
        HideHint();
        return;
    }
    ShowHoverHint();
}

TWinSysButton *TSkinForm::SysButtonAt(QPoint p)
{
    for (auto &b : SysBtn)
        if (b->visible && b->data->Action >= 0 && !b->data->Map.isNull() && b->bounds.contains(p))
            return b.get();
    return nullptr;
}

void TSkinForm::SetFrameCursor(int hit)
{
    switch (hit) {
    case HTLEFT: case HTRIGHT: FForm->setCursor(Qt::SizeHorCursor); break;
    case HTTOP: case HTBOTTOM: FForm->setCursor(Qt::SizeVerCursor); break;
    case HTTOPLEFT: case HTBOTTOMRIGHT: FForm->setCursor(Qt::SizeFDiagCursor); break;
    case HTTOPRIGHT: case HTBOTTOMLEFT: FForm->setCursor(Qt::SizeBDiagCursor); break;
    default: FForm->unsetCursor(); break;
    }
}

namespace {

Qt::Edges EdgesOf(int hit)
{
    switch (hit) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

} // namespace

bool TSkinForm::MouseEvent(QEvent *event)
{
    auto *me = static_cast<QMouseEvent *>(event);
    const QPoint p = me->position().toPoint();
    const int hit = HitTest(p);
    switch (event->type()) {
    case QEvent::MouseMove: {
        if (dragHit != HTNOWHERE && (me->buttons() & Qt::LeftButton)) {
            // the window system did not take the drag: follow the mouse
            const QPoint d = me->globalPosition().toPoint() - dragStart;
            QRect g = dragGeometry;
            if (dragHit == HTCAPTION) {
                g.translate(d);
            } else {
                const Qt::Edges e = EdgesOf(dragHit);
                const QSize minimum = FForm->minimumSizeHint().expandedTo(FForm->minimumSize());
                if (e & Qt::LeftEdge)
                    g.setLeft(qMin(g.left() + d.x(), g.right() - minimum.width() + 1));
                if (e & Qt::RightEdge)
                    g.setRight(qMax(g.right() + d.x(), g.left() + minimum.width() - 1));
                if (e & Qt::TopEdge)
                    g.setTop(qMin(g.top() + d.y(), g.bottom() - minimum.height() + 1));
                if (e & Qt::BottomEdge)
                    g.setBottom(qMax(g.bottom() + d.y(), g.top() + minimum.height() - 1));
            }
            FForm->setGeometry(g);
            return true;
        }
        if (hit == HTCLIENT)
            return false;
        SetFrameCursor(hit);
        if (!FWindowActive)
            return false;
        if (TWinSysButton *b = SysButtonAt(p)) {
            if (!(me->buttons() & Qt::LeftButton))
                b->MouseEnter();
            return true;
        }
        if (ActiveBtn && !(me->buttons() & Qt::LeftButton)) {
            ActiveBtn->MouseLeave();
            ActiveBtn = nullptr;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        if (hit == HTCLIENT)
            return false;
        HideHint();
        if (me->button() == Qt::RightButton) {
            // an MDI child has no system menu of its own
            if (hit == HTCAPTION && FormStyle != sfsMDIChild) {
                PopupSysMenu(me->globalPosition().toPoint());
                return true;
            }
            return false;
        }
        if (me->button() != Qt::LeftButton)
            return false;
        if (TWinSysButton *b = SysButtonAt(p)) {
            if (!FWindowActive)
                FForm->activateWindow();
            b->MouseDown();
            return true;
        }
        int code = hit;
        if (code == HTCAPTION && Windowstate() == swsMax)
            return true; // a maximised window cannot be dragged by its title
        if (code == HTCAPTION || EdgesOf(code)) {
            QWindow *handle = FForm->windowHandle();
            const bool system = handle && (code == HTCAPTION ? handle->startSystemMove()
                                                             : handle->startSystemResize(EdgesOf(code)));
            if (!system) {
                dragHit = code;
                dragStart = me->globalPosition().toPoint();
                dragGeometry = FForm->geometry();
            }
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (dragHit != HTNOWHERE) {
            dragHit = HTNOWHERE;
            return true;
        }
        if (me->button() != Qt::LeftButton)
            return false;
        HideHint();
        auto *active = dynamic_cast<TWinSysButton *>(ActiveBtn);
        TWinSysButton *b = SysButtonAt(p);
        if (active && active->state == 2) {
            active->MouseUp();
            if (b == active)
                DoAction(active);
            else
                active->MouseLeave();
            return true;
        }
        return hit != HTCLIENT && b;
    }
    case QEvent::MouseButtonDblClick: {
        if (hit == HTCLIENT || me->button() != Qt::LeftButton)
            return false;
        if (TWinSysButton *b = SysButtonAt(p)) {
            if (b->data->Action == 3 || b->data->Action == 11) {
                timer.stop();
                FForm->close();
            }
            return true;
        }
        if (hit == HTCAPTION) {
            if (Windowstate() != swsNormal)
                Restore();
            else if (FormIcons & sbiMax)
                Maximize();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void TSkinForm::WidenMessageBox()
{
    // A title wider than the box: the box grows to the title and its margins.
    if (!ismessagebox || !sMainMenu || widening || !FForm)
        return;
    const TDataSkinTitle *t = fsd->Title.get();
    const QFontMetrics fm(CaptionFont(fsd, bw.top()));
    const int tw = fm.horizontalAdvance(u"  "_s + FForm->windowTitle() + u" "_s);
    int needed = (t ? t->r.Left + t->r.Right : 0) + tw;
    // The title is drawn between the left border and the caption buttons,
    // with the ends of its backdrop: the box is as wide as that needs too,
    // or the title it was widened for still ends in an ellipsis.
    const int buttons = RightButtonsReach();
    const int start = bw.left() + (t ? t->r.Left : 0);
    const int drawn = start + tw + (t ? t->backleft + t->backright : 0);
    needed = qMax(needed, drawn + qMax(bw.right() + (t ? t->r.Right : 0), buttons + 5));
    // The extra width goes into the side margins, half on each side: the
    // controls move right by half the difference, and a box that sizes itself
    // from its layout (as the message box does on every layout pass) keeps
    // the width instead of shrinking back.
    const QMargins m = FForm->contentsMargins();
    const int base = FForm->width() - (m.left() - bw.left()) - (m.right() - bw.right());
    const int d = qMax(0, needed - base);
    const QMargins want = bw + QMargins(d / 2, 0, d - d / 2, 0);
    if (m == want && FForm->width() >= needed)
        return;
    widening = true;
    FForm->setContentsMargins(want);
    if (FForm->width() < needed)
        FForm->setFixedWidth(needed);
    widening = false;
    // Widened while its first resize is being reported (as the box is just
    // before it shows) the window gets no report of the new width: its shape
    // is made for the new width here, or it would still cut at the old one.
    Cropwindow();
}

bool TSkinForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FForm || !applied)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // The component may hold the frame back while a program rebuilds
        // its menus (UpdateMainMenu).
        if (sMainMenu && !painting && fsd->MenuMsg) {
            // the window paints itself first; the frame goes on top
            painting = true;
            if (FForm->testAttribute(Qt::WA_TranslucentBackground) && !FForm->autoFillBackground()) {
                // a see-through window: the client area still needs its background
                QPainter p(FForm);
                p.fillRect(FForm->contentsRect(), FForm->palette().window());
            }
            static_cast<QObject *>(FForm.data())->event(event);
            {
                QPainter p(FForm);
                PaintNC(p);
            }
            painting = false;
            return true;
        }
        return false;
    case QEvent::ChildAdded:
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            ChildAdded(static_cast<QWidget *>(child));
        return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
        FWindowActive = IsActive();
        if (FWindowActive)
            timer.start(HoverInterval, this);
        else
            timer.stop();
        FForm->update();
        if (QMenuBar *bar = MenuBar())
            bar->update();
        return false;
    case QEvent::Resize:
        if (sMainMenu) {
            Cropwindow();
            WidenMessageBox();
        }
        return false;
    case QEvent::Show:
        if (sMainMenu) {
            // placed before the frame made it larger
            if (Windowstate() == swsNormal)
                SetWindowSize(FForm->size(), true);
            // A size set while its first resize was being reported is never
            // reported itself: the shape follows the size it shows with.
            Cropwindow();
            WidenMessageBox();
        }
        return false;
    case QEvent::WindowTitleChange:
        FForm->update(QRect(0, 0, FForm->width(), bw.top()));
        return false;
    case QEvent::WindowStateChange:
        if (FormStyle == sfsMDIChild)
            MdiChildStateChanged();
        FForm->update();
        if (sMainMenu) {
            crsize = {};
            Cropwindow();
        }
        return false;
    case QEvent::LayoutRequest:
        if (QMenuBar *bar = MenuBar(); bar && sMainMenu)
            MenuHeight = bar->isHidden() ? 0 : bar->sizeHint().height();
        return false;
    case QEvent::KeyPress:
        if (sMainMenu && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F10) {
            if (QMenuBar *bar = MenuBar(); bar && !bar->actions().isEmpty()) {
                bar->setActiveAction(bar->actions().first());
                return true;
            }
        }
        return false;
    case QEvent::Leave:
        if (ActiveBtn) {
            ActiveBtn->MouseLeave();
            ActiveBtn = nullptr;
        }
        return false;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return sMainMenu && MouseEvent(event);
    default:
        return false;
    }
}

} // namespace vq::skin
