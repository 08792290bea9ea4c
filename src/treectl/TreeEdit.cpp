// SPDX-License-Identifier: GPL-3.0-or-later
// In-place editing: when an edit starts, ends or is cancelled, and the string
// tree's default line editor.
#include "TreeEditLink.h"
#include "TreeHeader.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <QCoreApplication>

namespace vq {

// ---- tree side -------------------------------------------------------------------------------

bool TBaseTree::EditNode(PNode node, TColumnIndex column)
{
    if (!node)
        throw ETreeAssertion("Node must not be nil.");
    const int columns = FHeader->Columns().Count();
    // With three columns -1 to 2 are valid. Without columns -1 and 0 both pass.
    if (column < NoColumn || (columns > 0 && column >= columns) || (columns == 0 && column > 0))
        throw ETreeAssertion("Column must be a valid column index (-1 if no header is shown).");
    // A running edit is left where it is, and the result is true even if another node was asked
    // for.
    if (FStates.contains(tsEditing) || MiscOptions().contains(toReadOnly))
        return FStates.contains(tsEditing);
    SetFocusedNode(node);
    // DoEdit works on the focused node, not on an argument, so a focus change that did not take
    // place must stop here.
    if (FFocusedNode != node || !CanEdit(node, column))
        return false;
    FEditColumn = column;
    if (!node->States.contains(vsInitialized))
        InitNode(node);
    DoEdit();
    // The link may have refused, or a handler may have ended the edit, so the state is asked
    // instead of assuming success.
    return FStates.contains(tsEditing);
}

// Returns true when nothing was being edited, so callers can go on as after an ended edit.
bool TBaseTree::EndEditNode()
{
    if (FStates.contains(tsEditing) || FStates.contains(tsEditPending))
        return DoEndEdit();
    return true;
}

bool TBaseTree::CancelEditNode()
{
    if (FStates.contains(tsEditing) || FStates.contains(tsEditPending))
        return DoCancelEdit();
    return true;
}

std::shared_ptr<INtEditLink> TBaseTree::DoCreateEditor(PNode node, TColumnIndex column)
{
    std::shared_ptr<INtEditLink> link;
    if (OnCreateEditor)
        OnCreateEditor(this, node, column, link);
    // The handler has the first say. The line editor is the fallback for string trees; other trees
    // without a handler get no link, and DoEdit then gives up.
    if (!link && qobject_cast<TCustomStringTree *>(this))
        link = std::make_shared<TStringEditLink>();
    return link;
}

// Creates the link and takes it through PrepareEdit, the bounds and BeginEdit, in that order. The
// link is dropped again unless tsEditing survives all of it.
void TBaseTree::DoEdit()
{
    StopTimerFor(ScrollTimer);
    StopTimerFor(EditTimer);
    DoStateChange({}, {tsEditPending});
    if (FFocusedNode && !FFocusedNode->States.contains(vsDisabled) && !MiscOptions().contains(toReadOnly)
        && !FEditLink) {
        if (OnEditRequested)
            OnEditRequested(this, FFocusedNode, FEditColumn);
        FEditLink = DoCreateEditor(FFocusedNode, FEditColumn);
    }
    if (!FEditLink)
        return;
    // Keep the link alive even if a handler below ends the edit.
    const std::shared_ptr<INtEditLink> link = FEditLink;
    // tsEditing is set before the link is prepared, because UpdateEditBounds returns early without
    // it. Selecting, dragging and scrolling by mouse stop here so they do not go on under the
    // editor.
    DoStateChange({tsEditing}, {tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsDrawSelecting,
                                tsMouseCheckPending, tsOLEDragging, tsOLEDragPending, tsScrolling,
                                tsScrollPending});
    // Scrolling comes before the bounds are computed, since they depend on where the node is
    // displayed.
    ScrollIntoView(FFocusedNode, SelectionOptions().contains(toCenterScrollIntoView),
                   !AutoOptions().contains(toDisableAutoscrollOnEdit));
    if (link->PrepareEdit(this, FFocusedNode, FEditColumn)) {
        UpdateEditBounds();
        InvalidateNode(FFocusedNode);
        if (!link->BeginEdit())
            DoStateChange({}, {tsEditing});
    } else {
        DoStateChange({}, {tsEditing});
    }
    if (!FStates.contains(tsEditing))
        FEditLink.reset();
}

// Returns true when a running link agreed to end. A link that refuses keeps the edit open, and an
// edit that was merely pending is dropped with false.
bool TBaseTree::DoEndEdit()
{
    StopTimerFor(EditTimer);
    bool ended = false;
    if (FStates.contains(tsEditing) && FEditLink) {
        const std::shared_ptr<INtEditLink> link = FEditLink;
        ended = link->EndEdit();
        if (ended) {
            // The state and the link are cleared before OnEdited, so its handler finds the edit
            // finished and can start another.
            DoStateChange({}, {tsEditing});
            FEditLink.reset();
            if (OnEdited)
                OnEdited(this, FFocusedNode, FEditColumn);
        }
    }
    DoStateChange({}, {tsEditPending});
    return ended;
}

// The counterpart of DoEndEdit, without storing anything. It returns false if no edit was running
// or the link refused.
bool TBaseTree::DoCancelEdit()
{
    StopTimerFor(EditTimer);
    DoStateChange({}, {tsEditPending});
    if (!FStates.contains(tsEditing) || !FEditLink)
        return false;
    const std::shared_ptr<INtEditLink> link = FEditLink;
    if (!link->CancelEdit())
        return false;
    DoStateChange({}, {tsEditing});
    if (OnEditCancelled)
        OnEditCancelled(this, FFocusedNode, FEditColumn);
    FEditLink.reset();
    return true;
}

void TBaseTree::UpdateEditBounds()
{
    if (!FStates.contains(tsEditing) || !FFocusedNode || !FEditLink)
        return;
    QRect r = GetDisplayRect(FFocusedNode, FEditColumn, true, !FFocusedNode->States.contains(vsMultiline));
    if (MiscOptions().contains(toGridExtensions)) {
        // In a grid the editor does not widen with its text: it takes the
        // cell's whole text area, from the text's near edge (after the check
        // box and images, on the right in a right-to-left cell) to the
        // cell's far edge, so the text stands where it is painted whatever
        // the alignment and typing always has the cell's room.
        const TColumnIndex column = FEditColumn;
        const bool hasColumn = FHeader->UseColumns() && FHeader->Columns().IsValidColumn(column);
        const bool rightToLeft = (hasColumn ? FHeader->Columns()[column].BiDiMode() : FBiDiMode) != bdLeftToRight;
        const QRect cell = GetDisplayRect(FFocusedNode, column, false);
        const int indent = TextIndent(FFocusedNode, column);
        if (rightToLeft) {
            // For a cell from 100 to 199 and an indent of 20, this gives 100 to 179; left to
            // right, the other branch gives 120 to 199.
            r.setLeft(cell.left());
            r.setRight(cell.right() - indent);
        } else {
            r.setLeft(cell.left() + indent);
            r.setRight(cell.right());
        }
    }
    // Leaves the lowest pixel row free, where the horizontal grid line is.
    if (PaintOptions().contains(toShowHorzGridLines))
        r.setBottom(r.bottom() - 1);
    FEditLink->SetBounds(r);
}

// ---- the default string editors --------------------------------------------------------------

TNtEditorBase::TNtEditorBase(std::shared_ptr<TStringEditLink> link)
    : FRefLink(std::move(link)), FLink(FRefLink.get())
{
}

void TNtEditorBase::Release()
{
    Widget()->hide();
    // Deleted later and not at once, because the call may come from one of the widget's own event
    // handlers.
    Widget()->deleteLater();
}

void TNtEditorBase::ClearLink()
{
    FLink = nullptr;
    // Last: this may free the link.
    auto keep = std::move(FRefLink);
}

bool TNtEditorBase::Multiline() const
{
    return FLink && FLink->Node() && FLink->Node()->States.contains(vsMultiline);
}

// Catches keys before the widget's event(), where Tab would move the focus and never reach
// keyPressEvent.
bool TNtEditorBase::TakeEditKeys(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Tab and Backtab are swallowed even if HandleKey has no use for them, so the focus
            // does not leave the editor this way.
            if (!HandleKey(key))
                key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Accepting the override claims the key for the editor: it then arrives as a normal
            // key press instead of firing a shortcut of the window.
            event->accept();
            return true;
        }
    }
    return false;
}

bool TNtEditorBase::HandleKey(QKeyEvent *event)
{
    if (!FLink || !FLink->Tree())
        return false;
    // The handlers below may end the edit and drop the last reference.
    const std::shared_ptr<TStringEditLink> link = FRefLink;
    TCustomStringTree *tree = link->Tree();
    const PNode node = link->Node();
    switch (event->key()) {
    case Qt::Key_Tab:
        // Tab stores the text and goes on to the next visible node, in the column focused by then.
        // If no edit starts there, the tree takes the focus back.
        if (tree->IsEditing()) {
            tree->InvalidateNode(node);
            PNode next = tree->GetNextVisible(node);
            tree->EndEditNode();
            if (next) {
                tree->SetFocusedNode(next);
                if (tree->FocusedNode() == next && tree->CanEdit(next, tree->FocusedColumn()))
                    tree->EditNode(next, tree->FocusedColumn());
            }
            if (!tree->IsEditing())
                tree->setFocus();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a multiline editor plain Enter returns false and so inserts a line break; Ctrl+Enter
        // ends the edit.
        if (!Multiline() || event->modifiers().testFlag(Qt::ControlModifier)) {
            tree->InvalidateNode(node);
            tree->DoEndEdit();
            tree->setFocus();
            return true;
        }
        return false;
    case Qt::Key_Escape:
        tree->DoCancelEdit();
        tree->setFocus();
        return true;
    default:
        return false;
    }
}

void TNtEditorBase::FocusLost()
{
    // Ending an edit hides the editor, which itself makes it lose the focus. The Stopping test
    // keeps that from ending the edit twice.
    if (!FLink || FLink->Stopping() || !FLink->Tree())
        return;
    const std::shared_ptr<TStringEditLink> link = FRefLink;
    TCustomStringTree *tree = link->Tree();
    // Leaving the editor, by a click elsewhere for example, stores the text or discards it, as
    // this option says.
    if (tree->TreeOptions().StringOptions().contains(toAutoAcceptEditChange))
        tree->DoEndEdit();
    else
        tree->DoCancelEdit();
}

TNtEdit::TNtEdit(std::shared_ptr<TStringEditLink> link, QWidget *parent)
    : QLineEdit(parent), TNtEditorBase(std::move(link))
{
    setObjectName(QStringLiteral("TreeEditor"));
    setVisible(false);
    setFrame(true);
    // Every change of the text widens the editor: typing, a paste from its
    // own menu, undo.
    connect(this, &QLineEdit::textChanged, this, [this] {
        // PrepareEdit sets the text while a new editor is still hidden; that change must not size
        // it before its bounds are known.
        if (isVisible() && FLink && !FLink->Stopping())
            FLink->AdjustEditSize();
    });
}

TNtEdit::~TNtEdit() = default;

bool TNtEdit::event(QEvent *event)
{
    return TakeEditKeys(event) || QLineEdit::event(event);
}

void TNtEdit::keyPressEvent(QKeyEvent *event)
{
    if (HandleKey(event)) {
        event->accept();
        return;
    }
    // A single line has no use for up and down, so they act as left and right. The modifiers are
    // passed on, so Shift+Down extends the selection as Shift+Right does.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        QKeyEvent moved(event->type(), event->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right,
                        event->modifiers());
        QLineEdit::keyPressEvent(&moved);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TNtEdit::focusOutEvent(QFocusEvent *event)
{
    // The line edit handles the loss first, since FocusLost may end the edit and let go of the
    // link.
    QLineEdit::focusOutEvent(event);
    FocusLost();
}

TNtMemo::TNtMemo(std::shared_ptr<TStringEditLink> link, QWidget *parent)
    : QPlainTextEdit(parent), TNtEditorBase(std::move(link))
{
    setObjectName(QStringLiteral("TreeEditor"));
    setVisible(false);
    // Lines wrap at the editor's width, which is why it can do without a horizontal scroll bar.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(false);
}

TNtMemo::~TNtMemo() = default;

bool TNtMemo::event(QEvent *event)
{
    return TakeEditKeys(event) || QPlainTextEdit::event(event);
}

void TNtMemo::keyPressEvent(QKeyEvent *event)
{
    if (HandleKey(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TNtMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    FocusLost();
}

// The editor talks to the string tree, so a running edit is cancelled while
// the tree is still one.
TCustomStringTree::~TCustomStringTree()
{
    // Rendered while the texts can still be asked for.
    if (OwnsClipboard())
        FlushClipboard();
    CancelEditNode();
}

// ---- the default link ------------------------------------------------------------------------

TStringEditLink::~TStringEditLink()
{
    ReleaseEditor();
}

// ClearLink comes before Release: hiding the widget can take its focus, and FocusLost must find no
// link then.
void TStringEditLink::ReleaseEditor()
{
    if (auto *editor = dynamic_cast<TNtEditorBase *>(FEditor.data())) {
        editor->ClearLink();
        editor->Release();
    }
    FEditor = nullptr;
}

QString TStringEditLink::EditorText() const
{
    if (TNtMemo *memo = Memo())
        return memo->toPlainText();
    return Edit() ? Edit()->text() : QString();
}

// True for changes made since PrepareEdit, which resets the flag after it has filled in the text.
bool TStringEditLink::EditorModified() const
{
    if (TNtMemo *memo = Memo())
        return memo->document()->isModified();
    return Edit() && Edit()->isModified();
}

bool TStringEditLink::PrepareEdit(TBaseTree *tree, PNode node, TColumnIndex column)
{
    auto *stringTree = qobject_cast<TCustomStringTree *>(tree);
    // Refuses trees without string texts, since the text is read and written through
    // TCustomStringTree.
    if (!stringTree || !node)
        return false;
    FTree = stringTree;
    FNode = node;
    FColumn = column;
    // A node that asks for several lines gets the plain-text editor.
    const bool multiline = node->States.contains(vsMultiline);
    // An editor of the right kind is reused; one of the other kind is replaced, because a line
    // edit cannot become a memo.
    if (FEditor && (Memo() != nullptr) != multiline)
        ReleaseEditor();
    if (!FEditor) {
        // shared_from_this() needs the link to be owned by a shared_ptr already, as it is after
        // make_shared in DoCreateEditor.
        if (multiline)
            FEditor = new TNtMemo(shared_from_this(), stringTree->viewport());
        else
            FEditor = new TNtEdit(shared_from_this(), stringTree->viewport());
    }
    // The text, its rectangle and the font the cell is painted in (as the
    // paint handler leaves it: a bold cell is edited in bold).
    QFont font;
    stringTree->GetTextInfo(node, column, font, FTextBounds, FOriginalText);
    FEditor->setFont(font);
    QPalette palette = FEditor->palette();
    palette.setColor(QPalette::Text, stringTree->palette().color(QPalette::WindowText));
    FEditor->setPalette(palette);
    // Direction and alignment of the cell: the column's, or the tree's
    // without one; right to left, left and right justification swap as
    // where the cell is painted.
    const TTreeColumns &columns = stringTree->Header().Columns();
    const bool hasColumn = columns.IsValidColumn(column);
    TTreeAlignment alignment = hasColumn ? columns[column].Alignment() : stringTree->Alignment();
    FRightToLeft = (hasColumn ? columns[column].BiDiMode() : stringTree->BiDiMode()) != bdLeftToRight;
    // A right-to-left cell set to left justification gets a right-aligned editor; centre stays as
    // it is.
    if (FRightToLeft && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    FAlignment = alignment == taRightJustify ? Qt::AlignRight
                 : alignment == taCenter     ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
    FEditor->setLayoutDirection(FRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    if (TNtMemo *memo = Memo()) {
        memo->setPlainText(FOriginalText);
        QTextOption option = memo->document()->defaultTextOption();
        option.setAlignment(FAlignment | Qt::AlignAbsolute);
        option.setTextDirection(FEditor->layoutDirection());
        memo->document()->setDefaultTextOption(option);
        memo->document()->setModified(false);
    } else {
        // The alignment is already the one seen: Qt must not mirror it again.
        Edit()->setAlignment(FAlignment | Qt::AlignAbsolute | Qt::AlignVCenter);
        Edit()->setText(FOriginalText);
        Edit()->setModified(false);
    }
    return true;
}

bool TStringEditLink::BeginEdit()
{
    // A link that has ended or been cancelled keeps FStopping set, so it cannot begin again.
    if (FStopping || !FEditor)
        return false;
    FEditor->show();
    if (TNtMemo *memo = Memo())
        memo->selectAll();
    else
        Edit()->selectAll();
    FEditor->setFocus();
    // Needed here because the textChanged handler skips the resize while the editor is hidden.
    AdjustEditSize();
    return true;
}

bool TStringEditLink::EndEdit()
{
    if (FStopping)
        return false;
    // Set before SetText, whose handlers may take the focus from the editor: FocusLost and a
    // second EndEdit then do nothing.
    FStopping = true;
    try {
        // Only a text the user changed goes back, so an untouched edit fires
        // no new-text event.
        if (FEditor && FTree && EditorModified() && EditorText() != FOriginalText)
            FTree->SetText(FNode, FColumn, EditorText());
    } catch (...) {
        // If storing the text throws, the link is usable again and the editor stays open with what
        // was typed.
        FStopping = false;
        throw;
    }
    if (auto *editor = dynamic_cast<TNtEditorBase *>(FEditor.data())) {
        FEditor->hide();
        // May drop a shared reference to this link. DoEndEdit holds its own copy for that reason.
        editor->ClearLink();
    }
    return true;
}

bool TStringEditLink::CancelEdit()
{
    if (FStopping)
        return false;
    // Set first, because CancelEditNode below leads back here through DoCancelEdit. That inner
    // call returns false at the test above, and the outer one finishes the cancel.
    FStopping = true;
    if (FEditor)
        FEditor->hide();
    if (FTree)
        FTree->CancelEditNode();
    if (auto *editor = dynamic_cast<TNtEditorBase *>(FEditor.data()))
        editor->ClearLink();
    return true;
}

QRect TStringEditLink::GetBounds() const
{
    return FEditor ? FEditor->geometry() : QRect();
}

void TStringEditLink::ProcessMessage(QEvent *event)
{
    if (FEditor)
        QCoreApplication::sendEvent(FEditor, event);
}

// Applies a rectangle from the tree or from AdjustEditSize after fitting it to a minimum width and
// the viewport.
void TStringEditLink::SetBounds(QRect r)
{
    if (FStopping || !FEditor || !FTree)
        return;
    r.setLeft(std::max(r.left(), 0));
    if (r.width() < 30) {
        // Narrow editors grow to 30 pixels away from the aligned edge. Right aligned with right at
        // 99, the left goes to 70, since a QRect's width is right - left + 1.
        if (FAlignment == Qt::AlignRight)
            r.setLeft(r.right() - 29);
        else
            r.setWidth(30);
    }
    r.setRight(std::min(r.right(), FTree->viewport()->width() - 1));
    FEditor->setGeometry(r);
}

// Fits a line editor to its text. Multiline nodes and grids are left alone, as their editors keep
// the bounds they were given.
void TStringEditLink::AdjustEditSize()
{
    TNtEdit *edit = Edit();
    if (!edit || !FTree || !FNode || FNode->States.contains(vsMultiline)
        || FTree->MiscOptions().contains(toGridExtensions))
        return;
    // Text, margin and frame on both sides, and 4 pixels to spare: a text of 80 with margin 4 and
    // frame 2 gives 80 + 8 + 4 + 4 = 96.
    const int width = QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 2 * FTree->TextMargin()
                      + 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    QRect r = edit->geometry();
    // A shrinking editor uncovers part of the node, which then has to be painted again.
    if (width < r.width())
        FTree->InvalidateNode(FNode);
    // Right aligned, the right edge stays put: right 199 and width 96 give left 104. Left-aligned
    // and centred editors grow to the right.
    if (FAlignment == Qt::AlignRight)
        r.setLeft(r.right() - width + 1);
    else
        r.setWidth(width);
    // The editor never covers the check box, the images or the gap before
    // them: at the text's near edge it moves on towards the far side.
    const QRect cell = FTree->GetDisplayRect(FNode, FColumn, false);
    const int indent = FTree->TextIndent(FNode, FColumn);
    // Moves the editor without changing its width. In a left-to-right cell starting at 100 with
    // indent 20, a left edge of 110 becomes 120; SetBounds then cuts what passes the viewport.
    if (FRightToLeft)
        r.moveRight(std::min(r.right(), cell.right() - indent));
    else
        r.moveLeft(std::max(r.left(), cell.left() + indent));
    SetBounds(r);
}

} // namespace vq
