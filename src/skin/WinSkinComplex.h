// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Skinners of the complex controls: edits, combo boxes, spin boxes and date
// pickers, tab widgets and their pages, scroll areas with their scroll bars
// and list views with their headers. Each paints through a
// TSkinControlStyle of its own, given to its control and to the widgets
// inside it that draw the skinned parts (scroll bars, tab bar, headers, the
// drop-down list of a combo box); detaching gives every one of them back
// exactly the style it had.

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
