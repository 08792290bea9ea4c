// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StringTree.h"

#include <QLineEdit>
#include <QPlainTextEdit>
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

// What the string tree's two editors share: they keep their link alive while
// they exist, are deleted only through the event loop (never inside their
// own handlers), and answer the same keys.
class TNtEditorBase
{
public:
    explicit TNtEditorBase(std::shared_ptr<TStringEditLink> link);
    virtual ~TNtEditorBase() = default;
    void Release();
    void ClearLink();
    virtual QWidget *Widget() = 0;

protected:
    // Tab, Enter, Escape; true when the key was used.
    bool HandleKey(QKeyEvent *event);
    // Tab and Backtab belong to the edit, not to the focus chain; Escape and
    // Enter never reach window shortcuts. True when the event was taken.
    bool TakeEditKeys(QEvent *event);
    void FocusLost();
    bool Multiline() const;
    std::shared_ptr<TStringEditLink> FRefLink;
    TStringEditLink *FLink = nullptr;
};

// The default editor of a single-line node.
class TNtEdit : public QLineEdit, public TNtEditorBase
{
    Q_OBJECT

public:
    TNtEdit(std::shared_ptr<TStringEditLink> link, QWidget *parent);
    ~TNtEdit() override;
    QWidget *Widget() override { return this; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The default editor of a node that asks for several lines (vsMultiline):
// Enter breaks the line, Ctrl+Enter ends the edit.
class TNtMemo : public QPlainTextEdit, public TNtEditorBase
{
    Q_OBJECT

public:
    TNtMemo(std::shared_ptr<TStringEditLink> link, QWidget *parent);
    ~TNtMemo() override;
    QWidget *Widget() override { return this; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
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

    // The editor of the running edit: a line edit, or for a multi-line node
    // a plain-text edit (the other one is null).
    TNtEdit *Edit() const { return qobject_cast<TNtEdit *>(FEditor.data()); }
    TNtMemo *Memo() const { return qobject_cast<TNtMemo *>(FEditor.data()); }
    QWidget *Editor() const { return FEditor.data(); }
    TCustomStringTree *Tree() const { return FTree; }
    PNode Node() const { return FNode; }
    TColumnIndex Column() const { return FColumn; }
    bool Stopping() const { return FStopping; }
    // Width to the text plus the tree's text margins, keeping the edge the
    // alignment anchors, never over the cell's check box and images.
    void AdjustEditSize();

private:
    QString EditorText() const;
    bool EditorModified() const;
    void ReleaseEditor();
    QPointer<QWidget> FEditor;
    QPointer<TCustomStringTree> FTree;
    PNode FNode = nullptr;
    TColumnIndex FColumn = NoColumn;
    // The alignment seen (mirrored for a right-to-left cell).
    Qt::Alignment FAlignment = Qt::AlignLeft;
    bool FRightToLeft = false;
    QRect FTextBounds;
    QString FOriginalText;
    bool FStopping = false;
};

} // namespace vq
