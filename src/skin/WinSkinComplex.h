// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Skinners of the complex controls: edits, combo boxes, spin boxes and date
// pickers, tab widgets and their pages, tab sets, page controls that take
// their tab pictures through properties, scroll areas with their scroll bars,
// scroll bars of their own, and list views with their headers. Each paints
// through a TSkinControlStyle of its own, given to its control and to the
// widgets inside it that draw the skinned parts (scroll bars, tab bar and its
// scroll buttons, headers, the drop-down list of a combo box); detaching
// gives every one of them back exactly the style it had. The tab set paints
// its whole bar itself and uses the style for the geometry Qt lays its tabs
// and scroll buttons out by.

#include "WinSkinAttach.h"

#include <QList>
#include <QPointer>

namespace vq::skin {

class TSkinControlStyle;

class TSkinStyled : public TSkinControl
{
public:
    TSkinStyled(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);
    ~TSkinStyled() override;
    TSkinControlStyle *Style() const { return fstyle; }

protected:
    QStyle *StyleFor(QStyle *) override;
    void Applied() override;
    void Restored() override;
    // The widgets inside the control painted with the control's style.
    virtual QList<QWidget *> Parts() const { return {}; }
    bool IsPart(const QObject *o) const;

private:
    void Relayout();
    struct Part
    {
        QPointer<QWidget> widget;
        bool hadStyle = false;
        QPointer<QStyle> oldStyle;
        bool hadHover = false;
    };
    void GiveBackParts();
    QList<Part> fparts;
    TSkinControlStyle *fstyle;
};

// A scroll area (memo, grid, list, tree, scroll box): skinned scroll bars,
// corner and border.
class TSkinScrollbar : public TSkinStyled
{
public:
    TSkinScrollbar(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);

protected:
    QList<QWidget *> Parts() const override;
};

// A list or tree view: its scroll bars and its header sections.
class TSkinListView : public TSkinScrollbar
{
public:
    using TSkinScrollbar::TSkinScrollbar;

protected:
    QList<QWidget *> Parts() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// A check list: its item boxes from the skin's check strip as well.
class TSkinCheckList : public TSkinScrollbar
{
public:
    TSkinCheckList(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);
};

// An edit's frame; inside a spin box also its buttons (when spin buttons
// are skinned at all).
class TSkinEdit : public TSkinStyled
{
public:
    TSkinEdit(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);
};

// A spin box: frame and up-down halves.
class TSkinUpDown : public TSkinStyled
{
public:
    using TSkinStyled::TSkinStyled;
};

// A combo box: frame, drop-down button and the drop-down list's scroll bars.
class TSkinComBox : public TSkinStyled
{
public:
    TSkinComBox(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);

protected:
    QList<QWidget *> Parts() const override;
};

// A date picker with a calendar: frame and the skinned arrow button.
class TSkinDateTime : public TSkinStyled
{
public:
    using TSkinStyled::TSkinStyled;
};

// A tab widget or tab bar: tabs from the skin's tab element (frame 2 for
// the selected tab) and the pane's border. A tab widget tagged 7777 with its
// tabs on top shows a close box on every tab; a click on it asks the owner
// to close the tab (tabCloseRequested) and goes no further: the skinner
// never removes a page itself.
class TSkinTab : public TSkinStyled
{
public:
    using TSkinStyled::TSkinStyled;

protected:
    QList<QWidget *> Parts() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Button tabs (a tab widget in document mode) from the skin's button.
class TSkinTabBtn : public TSkinTab
{
public:
    using TSkinTab::TSkinTab;
};

// A tab set: a bar of tabs of its own hanging below a client area. The
// skinner paints the whole bar: the face colour, then from the first tab in
// view each tab as wide as its text + 9 while it fits whole (the bar's
// scroll buttons, drawn as an up-down, and 12 more pixels stay free while
// they show), from the tab picture upside down, frame 2 for the selected
// tab. The bar lays its tabs out at those widths (its style says so and it
// does not stretch them while skinned), so Qt's own clicks land on the
// painted tabs; a press where a tab was left out is spent.
class TSkinTab31 : public TSkinStyled
{
public:
    TSkinTab31(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);
    ~TSkinTab31() override;
    // The tabs painted, in order.
    QList<int> DrawnTabs() const;

protected:
    QList<QWidget *> Parts() const override;
    void Applied() override;
    void Restored() override;
    bool CanPaint() const override;
    void DrawControl(QPainter &p, const QRect &rect) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void inittab();
    QImage ftabbmp;
    bool fsetExpanding = false; // the bar's own expanding is held in fhadExpanding
    bool fhadExpanding = true;
};

// A page control of another library that takes its tab pictures through
// its properties "TabBackGround" and "TabBackGroundActive" (QPixmap or
// QImage): frames 1 and 2 of the tab picture at 100 x 21, built on attach
// and on every skin change and cleared on detach. It keeps its own look
// otherwise; only the scroll buttons of its tab bar are drawn as an up-down.
class TSkinAdvPage : public TSkinStyled
{
public:
    using TSkinStyled::TSkinStyled;
    ~TSkinAdvPage() override;
    static constexpr int TabPictureWidth = 100, TabPictureHeight = 21;

protected:
    QStyle *StyleFor(QStyle *given) override { return given; }
    QList<QWidget *> Parts() const override;
    void Applied() override;
    void Restored() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildTabImages();
    void SetTabImages(const QImage &normal, const QImage &active);
    // Gives the up-down its look when the control made it after the attach.
    void FindUpDown();
};

// A scroll bar of its own (not one of a scroll area's): arrows, track and
// thumb from the skin, the thumb measured as the control measures it. No
// rule gives it; a program picks it through the skin data's OnSkinControl.
class TSkinScControl : public TSkinStyled
{
public:
    TSkinScControl(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);
    TSkinScControl(QWidget *control, TSkinControlList *list);
};

// A page: filled with the skin's face colour while skinned.
class TSkinTabSheet : public TSkinControl
{
public:
    TSkinTabSheet(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);
    ~TSkinTabSheet() override;

protected:
    void Applied() override;
    void Restored() override;

private:
    bool fhadAutoFill = false;
    bool ffilled = false;
};

// The skinner of a complex control of kind c.kind attached to w, listed in
// list; null for the kinds skinned elsewhere.
TSkinControl *NewComplexSkinner(QWidget *w, const TSkinChoice &c, TSkinControlList *list);

} // namespace vq::skin
