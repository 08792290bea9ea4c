// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinComplex.h"

#include "SkinData.h"
#include "WinSkinStyle.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHoverEvent>
#include <QMouseEvent>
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

QList<QWidget *> TSkinTab::Parts() const
{
    QList<QWidget *> parts;
    QTabBar *bar = qobject_cast<QTabBar *>(control());
    if (!bar)
        if (auto *tabs = qobject_cast<QTabWidget *>(control())) {
            bar = tabs->tabBar();
            parts << bar;
        }
    // The bar's scroll buttons.
    if (bar)
        for (QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            parts << b;
    return parts;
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
    case TSkinKind::AdvPage:
        return new TSkinTab(w, c, list);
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
