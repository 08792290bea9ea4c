// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StringTree.h"

#include <QLineEdit>
#include <QPointer>
#include <QRect>

#include <memory>

namespace vq {

// What the tree asks of an in-place editor. The tree holds the link while an
// edit runs; the link owns the editor widget and moves text between the
// editor and the tree.
class INtEditLink
{
public:
    virtual ~INtEditLink() = default;
    virtual bool BeginEdit() = 0;
    virtual bool CancelEdit() = 0;
    virtual bool EndEdit() = 0;
    virtual bool PrepareEdit(TBaseTree *tree, PNode node, TColumnIndex column) = 0;
    virtual QRect GetBounds() const = 0;
    // Hands an event to the editor widget.
    virtual void ProcessMessage(QEvent *event) = 0;
    virtual void SetBounds(QRect r) = 0;
};

class TStringEditLink;

// The string tree's default editor. It keeps its link alive while it exists
// and is deleted only through the event loop, never inside its own handlers.
class TNtEdit : public QLineEdit
{
    Q_OBJECT

public:
    TNtEdit(std::shared_ptr<TStringEditLink> link, QWidget *parent);
    ~TNtEdit() override;
    void Release();
    void ClearLink();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool HandleKey(QKeyEvent *event);
    std::shared_ptr<TStringEditLink> FRefLink;
    TStringEditLink *FLink = nullptr;
};

class TStringEditLink : public INtEditLink, public std::enable_shared_from_this<TStringEditLink>
{
public:
    TStringEditLink() = default;
    ~TStringEditLink() override;

    bool BeginEdit() override;
    bool CancelEdit() override;
    bool EndEdit() override;
    bool PrepareEdit(TBaseTree *tree, PNode node, TColumnIndex column) override;
    QRect GetBounds() const override;
    void ProcessMessage(QEvent *event) override;
    void SetBounds(QRect r) override;

    TNtEdit *Edit() const { return FEdit; }
    TCustomStringTree *Tree() const { return FTree; }
    PNode Node() const { return FNode; }
    TColumnIndex Column() const { return FColumn; }
    bool Stopping() const { return FStopping; }
    // Width to the text plus the tree's text margins, keeping the edge the
    // alignment anchors.
    void AdjustEditSize();

private:
    QPointer<TNtEdit> FEdit;
    QPointer<TCustomStringTree> FTree;
    PNode FNode = nullptr;
    TColumnIndex FColumn = NoColumn;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    QRect FTextBounds;
    QString FOriginalText;
    bool FStopping = false;
};

} // namespace vq
