// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinComplex.h"

#include "SkinData.h"
#include "SkinDraw.h"
#include "WinSkinDraw.h"
#include "WinSkinStyle.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

namespace vq::skin {

TSkinStyled::TSkinStyled(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinControl(control, choice, list), fstyle(new TSkinControlStyle(list ? list->SkinData() : nullptr))
{
    // A child of the skinner: it outlives every widget it was given until
    // the skinner has taken it back from them.
    fstyle->setParent(this);
}

TSkinStyled::~TSkinStyled()
{
    // The base destructor gives the control back its style but cannot reach
    // the parts.
    GiveBackParts();
}

QStyle *TSkinStyled::StyleFor(QStyle *) { return fstyle; }

bool TSkinStyled::IsPart(const QObject *o) const
{
    for (const Part &part : fparts)
        if (part.widget == o)
            return true;
    return false;
}

void TSkinStyled::Applied()
{
    GiveBackParts();
    for (QWidget *w : Parts()) {
        if (!w || IsPart(w))
            continue;
        Part part;
        part.widget = w;
        part.hadStyle = w->testAttribute(Qt::WA_SetStyle);
        part.oldStyle = w->style();
        part.hadHover = w->testAttribute(Qt::WA_Hover);
        fparts.append(part);
        w->setAttribute(Qt::WA_Hover); // hot arrows, thumbs and sections
        w->setStyle(fstyle);
        w->installEventFilter(this);
    }
    Relayout();
}

void TSkinStyled::Relayout()
{
    // A scroll area places its bars by their size hints, which follow the
    // style: lay it out again once the parts have their new style.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control()))
        QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
}

void TSkinStyled::Restored() { GiveBackParts(); }

void TSkinStyled::GiveBackParts()
{
    const QList<Part> parts = std::exchange(fparts, {});
    for (const Part &part : parts) {
        QWidget *w = part.widget;
        if (!w)
            continue;
        w->removeEventFilter(this);
        if (w->style() == fstyle)
            w->setStyle(part.hadStyle ? part.oldStyle.data() : nullptr);
        w->setAttribute(Qt::WA_Hover, part.hadHover);
    }
    if (!parts.isEmpty())
        Relayout();
}

// ---- scroll areas ----

TSkinScrollbar::TSkinScrollbar(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinStyled(control, choice, list)
{
    // The single-bar kind draws no border of its own.
    Style()->scrollAreaBorder = choice.variant != 1;
}

QList<QWidget *> TSkinScrollbar::Parts() const
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(control());
    if (!area)
        return {};
    QList<QWidget *> parts{area->horizontalScrollBar(), area->verticalScrollBar()};
    // A control that draws its own header bar (a widget named "header" beside
    // the viewport) paints its sections through its style: it takes the
    // skinned header sections from ours.
    for (QWidget *child : area->findChildren<QWidget *>(QStringLiteral("header"), Qt::FindDirectChildrenOnly))
        if (child != area->viewport() && !qobject_cast<QHeaderView *>(child))
            parts << child;
    return parts;
}

QList<QWidget *> TSkinListView::Parts() const
{
    QList<QWidget *> parts = TSkinScrollbar::Parts();
    QList<QHeaderView *> headers;
    if (const auto *tree = qobject_cast<const QTreeView *>(control()))
        headers << tree->header();
    if (const auto *table = qobject_cast<const QTableView *>(control()))
        headers << table->horizontalHeader() << table->verticalHeader();
    for (QHeaderView *h : headers)
        if (h)
            parts << h << h->viewport();
    return parts;
}

bool TSkinListView::eventFilter(QObject *watched, QEvent *event)
{
    // The section under the mouse is hot: tracked on the header's viewport.
    auto *viewport = qobject_cast<QWidget *>(watched);
    auto *header = viewport ? qobject_cast<QHeaderView *>(viewport->parentWidget()) : nullptr;
    if (header && header->viewport() == viewport && IsPart(viewport) && Skinned()) {
        int hot = Style()->hotHeader == header ? Style()->hotSection : -1;
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            hot = header->logicalIndexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            hot = -1;
            break;
        default:
            return TSkinScrollbar::eventFilter(watched, event);
        }
        if (Style()->hotHeader != header || Style()->hotSection != hot) {
            Style()->hotHeader = hot < 0 ? nullptr : header;
            Style()->hotSection = hot;
            viewport->update();
        }
    }
    return TSkinScrollbar::eventFilter(watched, event);
}

TSkinCheckList::TSkinCheckList(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinScrollbar(control, choice, list)
{
    Style()->checkList = true;
}

// ---- edits, spin boxes, combo boxes ----

TSkinEdit::TSkinEdit(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinStyled(control, choice, list)
{
    const TSkinData *sd = list ? list->SkinData() : nullptr;
    Style()->spinButtons = sd && InSet(sd->SkinControls, xcSpin);
}

TSkinComBox::TSkinComBox(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinStyled(control, choice, list)
{
    Style()->comboButton = choice.hasButton;
}

QList<QWidget *> TSkinComBox::Parts() const
{
    auto *combo = qobject_cast<QComboBox *>(control());
    QAbstractItemView *view = combo ? combo->view() : nullptr;
    if (!view)
        return {};
    return {view, view->verticalScrollBar(), view->horizontalScrollBar()};
}

// ---- tabs ----

namespace {

// The scroll buttons of a tab bar: the up-down of its tabs.
QList<QWidget *> ScrollButtons(const QTabBar *bar)
{
    QList<QWidget *> buttons;
    if (bar)
        for (QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            if (b->objectName().startsWith(u"Scroll"))
                buttons << b;
    return buttons;
}

} // namespace

QList<QWidget *> TSkinTab::Parts() const
{
    QList<QWidget *> parts;
    QTabBar *bar = qobject_cast<QTabBar *>(control());
    if (!bar)
        if (auto *tabs = qobject_cast<QTabWidget *>(control())) {
            bar = tabs->tabBar();
            parts << bar;
        }
    return parts + ScrollButtons(bar);
}

bool TSkinTab::eventFilter(QObject *watched, QEvent *event)
{
    auto *bar = qobject_cast<QTabBar *>(watched);
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (bar && press && Skinned() && (watched == control() || IsPart(watched)) && Style()->TabSkinned()
        && TabShowsClose(bar) && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        for (int i = 0; i < bar->count(); ++i)
            if (TabCloseBox(bar->tabRect(i)).contains(at)) {
                // The owner decides and removes the tab; the press is spent
                // here so it does not select the tab on the way. A tab
                // widget passes its bar's request on only when its tabs are
                // closable, so it is asked itself otherwise.
                auto *tabs = qobject_cast<QTabWidget *>(bar->parentWidget());
                if (tabs && !tabs->tabsClosable())
                    emit tabs->tabCloseRequested(i);
                else
                    emit bar->tabCloseRequested(i);
                return true;
            }
    }
    return TSkinStyled::eventFilter(watched, event);
}

// ---- tab sets ----

TSkinTab31::TSkinTab31(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinStyled(control, choice, list)
{
    Style()->tabSet = true;
}

TSkinTab31::~TSkinTab31()
{
    if (auto *bar = qobject_cast<QTabBar *>(control()); bar && fsetExpanding)
        bar->setExpanding(fhadExpanding);
}

QList<QWidget *> TSkinTab31::Parts() const { return ScrollButtons(qobject_cast<QTabBar *>(control())); }

void TSkinTab31::inittab()
{
    const TSkinData *sd = SkinData();
    ftabbmp = sd && sd->tab ? sd->tab->Map : QImage();
    FlipVert(ftabbmp); // the tabs hang below
}

void TSkinTab31::Applied()
{
    inittab();
    // A bar stretches its tabs over free room; a tab set's tabs keep their
    // widths.
    if (auto *bar = qobject_cast<QTabBar *>(control()); bar && !fsetExpanding) {
        fhadExpanding = bar->expanding();
        fsetExpanding = true;
        bar->setExpanding(false);
    }
    TSkinStyled::Applied();
}

void TSkinTab31::Restored()
{
    if (auto *bar = qobject_cast<QTabBar *>(control()); bar && fsetExpanding) {
        fsetExpanding = false;
        bar->setExpanding(fhadExpanding);
    }
    TSkinStyled::Restored();
}

bool TSkinTab31::CanPaint() const
{
    // The skin's element is read while painting: a skin loaded without it
    // must not be painted from before the skin change reaches this skinner.
    const TSkinData *sd = SkinData();
    return sd && sd->tab && !ftabbmp.isNull() && qobject_cast<QTabBar *>(control());
}

QList<int> TSkinTab31::DrawnTabs() const
{
    const auto *bar = qobject_cast<const QTabBar *>(control());
    QList<int> drawn;
    if (!bar)
        return drawn;
    // The room for tabs ends where the scroll buttons and the room kept
    // before them begin (the style places the buttons that far in).
    QRect room = bar->rect();
    QRect scroller;
    for (QWidget *b : ScrollButtons(bar))
        if (!b->isHidden())
            scroller |= b->geometry();
    if (scroller.isValid()) {
        if (bar->layoutDirection() == Qt::RightToLeft)
            room.setLeft(scroller.right() + 1);
        else
            room.setRight(scroller.left() - 1);
    }
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QRect r = bar->tabRect(i);
        const bool fits = r.left() >= room.left() && r.right() <= room.right();
        if (fits)
            drawn << i;
        else if (!drawn.isEmpty())
            break; // the first tab that does not fit ends the row
    }
    return drawn;
}

void TSkinTab31::DrawControl(QPainter &p, const QRect &rect)
{
    const auto *bar = static_cast<const QTabBar *>(control());
    const TSkinData &sd = *SkinData();
    const TDataSkinBorder &t = *sd.tab;
    p.fillRect(rect, SkinColor(sd, scButtonFace));
    for (int i : DrawnTabs()) {
        const QRect r = bar->tabRect(i);
        const bool selected = i == bar->currentIndex();
        DrawSkinElement(p, r, ftabbmp, false, t.Tile != 0, t.trans != 0, t.frame,
                        FrameWithin(selected ? 2 : 1, t.frame), t.r);
        const TColor ink = selected ? t.Overcolor2 : t.Normalcolor2;
        p.setPen(ink != clNone ? QColor::fromRgb(ToQRgb(ink)) : bar->palette().color(QPalette::WindowText));
        DrawCaption(p, r, Qt::AlignHCenter, bar->isEnabled() && bar->isTabEnabled(i), bar->tabText(i),
                    bar->layoutDirection(), true);
    }
}

bool TSkinTab31::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press && watched == control() && Skinned() && CanPaint()) {
        const auto *bar = static_cast<const QTabBar *>(control());
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const int hit = bar->tabAt(at);
        if (hit >= 0 && !DrawnTabs().contains(hit))
            return true; // that tab is not shown: nothing to click there
    }
    return TSkinStyled::eventFilter(watched, event);
}

// ---- page controls taking tab pictures ----

TSkinAdvPage::~TSkinAdvPage()
{
    if (Skinned() && control())
        SetTabImages({}, {});
}

QList<QWidget *> TSkinAdvPage::Parts() const
{
    return ScrollButtons(control() ? control()->findChild<QTabBar *>() : nullptr);
}

void TSkinAdvPage::Applied()
{
    TSkinStyled::Applied();
    if (choice().variant == 4)
        BuildTabImages();
}

void TSkinAdvPage::Restored()
{
    SetTabImages({}, {});
    TSkinStyled::Restored();
}

void TSkinAdvPage::BuildTabImages()
{
    const TSkinData *sd = SkinData();
    if (!sd || !sd->tab || sd->tab->Map.isNull()) {
        SetTabImages({}, {}); // no pictures of a skin no longer shown
        return;
    }
    const TDataSkinBorder &t = *sd->tab;
    const QRect size(0, 0, TabPictureWidth, TabPictureHeight);
    SetTabImages(BuildNineSlice(size, t.Map, t.r, false, t.Tile != 0, t.frame, 1),
                 BuildNineSlice(size, t.Map, t.r, false, t.Tile != 0, t.frame, 2));
}

void TSkinAdvPage::SetTabImages(const QImage &normal, const QImage &active)
{
    SetPicturePropByName(control(), "TabBackGround", normal);
    SetPicturePropByName(control(), "TabBackGroundActive", active);
}

void TSkinAdvPage::FindUpDown()
{
    for (QWidget *b : Parts())
        if (!IsPart(b)) {
            TSkinStyled::Applied();
            return;
        }
}

bool TSkinAdvPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == control() && Skinned())
        FindUpDown();
    return TSkinStyled::eventFilter(watched, event);
}

// ---- scroll-bar controls ----

TSkinScControl::TSkinScControl(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinStyled(control, choice, list)
{
    Style()->controlBar = true;
}

TSkinScControl::TSkinScControl(QWidget *control, TSkinControlList *list)
    : TSkinScControl(control, [] {
          TSkinChoice c;
          c.kind = TSkinKind::ScControl;
          c.handled = true;
          return c;
      }(), list)
{
}

// ---- pages ----

TSkinTabSheet::TSkinTabSheet(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinControl(control, [&] {
          TSkinChoice c = choice;
          c.newColor = true; // a page takes the face colour
          return c;
      }(), list)
{
}

TSkinTabSheet::~TSkinTabSheet()
{
    if (ffilled && control())
        control()->setAutoFillBackground(fhadAutoFill);
}

void TSkinTabSheet::Applied()
{
    if (ffilled || !control())
        return;
    fhadAutoFill = control()->autoFillBackground();
    ffilled = true;
    control()->setAutoFillBackground(true);
}

void TSkinTabSheet::Restored()
{
    if (!ffilled || !control())
        return;
    ffilled = false;
    control()->setAutoFillBackground(fhadAutoFill);
}

TSkinControl *NewComplexSkinner(QWidget *w, const TSkinChoice &c, TSkinControlList *list)
{
    switch (c.kind) {
    case TSkinKind::Edit:
        return new TSkinEdit(w, c, list);
    case TSkinKind::ComBox:
        return new TSkinComBox(w, c, list);
    case TSkinKind::UpDown:
        return new TSkinUpDown(w, c, list);
    case TSkinKind::DateTime:
        return new TSkinDateTime(w, c, list);
    case TSkinKind::Tab:
        return new TSkinTab(w, c, list);
    case TSkinKind::Tab31:
        return new TSkinTab31(w, c, list);
    case TSkinKind::AdvPage:
        return new TSkinAdvPage(w, c, list);
    case TSkinKind::ScControl:
        return new TSkinScControl(w, c, list);
    case TSkinKind::TabBtn:
        return new TSkinTabBtn(w, c, list);
    case TSkinKind::TabSheet:
        return new TSkinTabSheet(w, c, list);
    case TSkinKind::Scrollbar:
        return new TSkinScrollbar(w, c, list);
    case TSkinKind::ListView:
        return new TSkinListView(w, c, list);
    case TSkinKind::CheckList:
        return new TSkinCheckList(w, c, list);
    default:
        return nullptr;
    }
}

} // namespace vq::skin
