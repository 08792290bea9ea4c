// SPDX-License-Identifier: GPL-3.0-or-later
// The tree for assistive technology: the tree is a list of its visible rows;
// each row tells its text, level, selection, check and expand states.
#include "StringTree.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <map>

namespace vq {

namespace {

// One visible row; the node is looked up again on every question so a
// deleted node is never touched.
class TTreeRowAccessible : public QAccessibleInterface
{
public:
    // Holds a row number, not a node. After rows are inserted, removed or collapsed, the same
    // object answers for whichever node now stands at that number.
    TTreeRowAccessible(TBaseTree *tree, int row) : FTree(tree), FRow(row) {}

    // False once the tree is gone or has too few visible rows for this number. Each call walks the
    // rows.
    bool isValid() const override { return FTree && Node(); }
    // A row has no QObject of its own, so events about it are sent through the tree with the row
    // as child index.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return FTree ? FTree->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(FTree); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        PNode node = Node();
        if (!node)
            return {};
        // The normal image's meaning, when the owner tells it.
        if (t == QAccessible::Description)
            return FTree->ImageText(node, ikNormal, FTree->MainColumn());
        if (t != QAccessible::Name)
            return {};
        // Only a string tree can give a name; for other trees it stays empty.
        if (auto *strings = dynamic_cast<TCustomStringTree *>(FTree.data()))
            return strings->Text(node, strings->MainColumn());
        return {};
    }

    QRect rect() const override
    {
        PNode node = Node();
        if (!node)
            return {};
        // The display rectangle is relative to the viewport, while accessibility clients expect
        // screen coordinates, so its corner is mapped and the size kept.
        const QRect r = FTree->GetDisplayRect(node, NoColumn, false);
        return QRect(FTree->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        PNode node = Node();
        if (!node)
            return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = node->States.contains(vsSelected);
        // The focused node counts as focused only while the tree widget itself has the keyboard
        // focus.
        s.focused = node == FTree->FocusedNode() && FTree->hasFocus();
        if (FTree->HasChildren(node)) {
            s.expandable = true;
            s.expanded = node->States.contains(vsExpanded);
            s.collapsed = !s.expanded;
        }
        if (node->CheckType != ctNone) {
            s.checkable = true;
            // The pressed variants count like their normal ones, so holding the mouse on a check
            // box does not change what is reported. A mixed box is reported as mixed and not as
            // checked.
            s.checked = node->CheckState == csCheckedNormal || node->CheckState == csCheckedPressed;
            s.checkStateMixed = node->CheckState == csMixedNormal || node->CheckState == csMixedPressed;
        }
        s.disabled = node->States.contains(vsDisabled);
        return s;
    }

    int Row() const { return FRow; }

    PNode Node() const
    {
        if (!FTree)
            return nullptr;
        // Counts from 0 over the visible rows, so FRow 2 gives the third one. RowOf and rowOf walk
        // in the same way; the three must stay alike or a row number would mean different nodes in
        // different places.
        int i = 0;
        for (PNode n = FTree->GetFirstVisibleNoInit(nullptr, true); n; n = FTree->GetNextVisibleNoInit(n, true))
            if (i++ == FRow)
                return n;
        return nullptr;
    }

private:
    QPointer<TBaseTree> FTree;
    int FRow;
};

} // namespace

// The tree's own accessible object. It makes row objects on demand, keeps their registry ids by
// row number and removes them from the registry when it is destroyed.
class TTreeAccessible : public QAccessibleWidget
{
public:
    explicit TTreeAccessible(TBaseTree *tree) : QAccessibleWidget(tree, QAccessible::Tree)
    {
        // Opens the gate in NotifyAccessible and NotifyAccessibleFocus, which do nothing for a
        // tree nobody has asked about.
        tree->FAccessibleCreated = true;
    }
    ~TTreeAccessible() override
    {
        for (const auto &[row, id] : FRows)
            QAccessible::deleteAccessibleInterface(id);
    }

    TBaseTree *Tree() const { return static_cast<TBaseTree *>(widget()); }

    int childCount() const override { return int(Tree()->VisibleCount()); }

    // Row objects belong to Qt's registry, one per row number; each looks
    // its node up again when asked, so rows never outlive their nodes.
    QAccessibleInterface *child(int index) const override
    {
        // The range is checked before the map is searched, so a row object left from a time with
        // more rows is not handed out. It stays in the map and is used again when the tree has
        // that many rows once more.
        if (index < 0 || index >= childCount())
            return nullptr;
        auto it = FRows.find(index);
        if (it != FRows.end())
            return QAccessible::accessibleInterface(it->second);
        auto *row = new TTreeRowAccessible(Tree(), index);
        // Registering hands the object to Qt, which deletes it through its id. Only the id is
        // stored, and the destructor uses it for the clean-up.
        FRows[index] = QAccessible::registerAccessibleInterface(row);
        return row;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        auto *row = dynamic_cast<const TTreeRowAccessible *>(child);
        // An interface of another class or a row without a node gives -1.
        return row && row->isValid() ? row->Row() : -1;
    }

    QAccessibleInterface *focusChild() const override
    {
        PNode node = Tree()->FocusedNode();
        // A focused node hidden under a collapsed parent is not met by RowOf, which returns -1,
        // and child() turns that into null.
        return node ? child(RowOf(node)) : nullptr;
    }

    int RowOf(PNode node) const
    {
        int i = 0;
        for (PNode n = Tree()->GetFirstVisibleNoInit(nullptr, true); n; n = Tree()->GetNextVisibleNoInit(n, true)) {
            if (n == node)
                return i;
            ++i;
        }
        return -1;
    }

private:
    // Mutable because child() is const in Qt's interface but creates rows when first asked.
    mutable std::map<int, QAccessible::Id> FRows;
};

namespace {

QAccessibleInterface *treeFactory(const QString &, QObject *object)
{
    // For objects that are not trees the null result lets Qt go on to its other factories.
    if (auto *tree = dynamic_cast<TBaseTree *>(object))
        return new TTreeAccessible(tree);
    return nullptr;
}

} // namespace

void InstallTreeAccessibleFactory()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(treeFactory);
        installed = true;
    }
}

QAccessibleInterface *TBaseTree::Accessible()
{
    // Must come before the query: Qt keeps the interface it first creates for an object, so a
    // query without the factory could fix a generic widget interface to the tree.
    InstallTreeAccessibleFactory();
    return QAccessible::queryAccessibleInterface(this);
}

namespace {

int rowOf(TBaseTree *tree, PNode node)
{
    int i = 0;
    // A null node ends the loop at once and gives -1, as does a node that is not among the visible
    // rows.
    for (PNode n = tree->GetFirstVisibleNoInit(nullptr, true); node && n; n = tree->GetNextVisibleNoInit(n, true), ++i)
        if (n == node)
            return i;
    return -1;
}

void sendRowEvent(TBaseTree *tree, QAccessible::Event event, int row)
{
    if (event == QAccessible::StateChanged) {
        QAccessible::State changed;
        // These flags say which states may have changed, not their new values; the listener reads
        // those from the row's state().
        changed.selected = changed.checked = changed.expanded = changed.focused = true;
        QAccessibleStateChangeEvent e(tree, changed);
        e.setChild(row);
        QAccessible::updateAccessibility(&e);
        return;
    }
    QAccessibleEvent e(tree, event);
    // A row of -1 is Qt's value for "no child", so the event then concerns the tree itself.
    e.setChild(row);
    QAccessible::updateAccessibility(&e);
}

} // namespace

void TBaseTree::NotifyAccessibleFocus(PNode node)
{
    // Only an existing accessible object with a listener is told (finding
    // the row walks the rows).
    if (!FAccessibleCreated || !QAccessible::isActive() || !HandleAllocated())
        return;
    // Looked up once for all the events below, since it costs a walk over the rows.
    const int row = rowOf(this, node);
    for (QAccessible::Event e : {QAccessible::LocationChanged, QAccessible::NameChanged, QAccessible::ValueChanged,
                                 QAccessible::StateChanged, QAccessible::Selection, QAccessible::Focus})
        sendRowEvent(this, e, row);
}

void TBaseTree::NotifyAccessible(int qtEvent, PNode node)
{
    if (!FAccessibleCreated || !QAccessible::isActive() || !HandleAllocated())
        return;
    // qtEvent must hold a QAccessible::Event value; it is cast without a check.
    sendRowEvent(this, QAccessible::Event(qtEvent), rowOf(this, node));
}

} // namespace vq
