// SPDX-License-Identifier: GPL-3.0-or-later
// The tree for assistive technology: the tree is a list of its visible rows;
// each row tells its text, level, selection, check and expand states.
#include "StringTree.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vq {

namespace {

// One visible row; the node is looked up again on every question so a
// deleted node is never touched.
class TTreeRowAccessible : public QAccessibleInterface
{
public:
    TTreeRowAccessible(TBaseTree *tree, int row) : FTree(tree), FRow(row) {}

    bool isValid() const override { return FTree && Node(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return FTree->window()->windowHandle(); }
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
        if (!node || t != QAccessible::Name)
            return {};
        if (auto *strings = dynamic_cast<TCustomStringTree *>(FTree.data()))
            return strings->Text(node, strings->MainColumn());
        return {};
    }

    QRect rect() const override
    {
        PNode node = Node();
        if (!node)
            return {};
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
        s.focused = node == FTree->FocusedNode() && FTree->hasFocus();
        if (FTree->HasChildren(node)) {
            s.expandable = true;
            s.expanded = node->States.contains(vsExpanded);
            s.collapsed = !s.expanded;
        }
        if (node->CheckType != ctNone) {
            s.checkable = true;
            s.checked = node->CheckState == csCheckedNormal || node->CheckState == csCheckedPressed;
            s.checkStateMixed = node->CheckState == csMixedNormal || node->CheckState == csMixedPressed;
        }
        s.disabled = node->States.contains(vsDisabled);
        return s;
    }

    PNode Node() const
    {
        if (!FTree)
            return nullptr;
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

class TTreeAccessible : public QAccessibleWidget
{
public:
    explicit TTreeAccessible(TBaseTree *tree) : QAccessibleWidget(tree, QAccessible::Tree) {}

    TBaseTree *Tree() const { return static_cast<TBaseTree *>(widget()); }

    int childCount() const override { return int(Tree()->VisibleCount()); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return new TTreeRowAccessible(Tree(), index);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        auto *row = dynamic_cast<const TTreeRowAccessible *>(child);
        if (!row || !row->Node())
            return -1;
        int i = 0;
        for (PNode n = Tree()->GetFirstVisibleNoInit(nullptr, true); n; n = Tree()->GetNextVisibleNoInit(n, true)) {
            if (n == row->Node())
                return i;
            ++i;
        }
        return -1;
    }

    QAccessibleInterface *focusChild() const override
    {
        PNode node = Tree()->FocusedNode();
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
};

QAccessibleInterface *treeFactory(const QString &, QObject *object)
{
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
    InstallTreeAccessibleFactory();
    return QAccessible::queryAccessibleInterface(this);
}

void TBaseTree::NotifyAccessible(int qtEvent, PNode node)
{
    InstallTreeAccessibleFactory();
    if (!QAccessible::isActive() || !HandleAllocated())
        return;
    int row = -1;
    if (node) {
        int i = 0;
        for (PNode n = GetFirstVisibleNoInit(nullptr, true); n; n = GetNextVisibleNoInit(n, true)) {
            if (n == node) {
                row = i;
                break;
            }
            ++i;
        }
    }
    if (qtEvent == QAccessible::StateChanged) {
        QAccessible::State changed;
        changed.selected = changed.checked = changed.expanded = changed.focused = true;
        QAccessibleStateChangeEvent e(this, changed);
        e.setChild(row);
        QAccessible::updateAccessibility(&e);
        return;
    }
    QAccessibleEvent e(this, QAccessible::Event(qtEvent));
    e.setChild(row);
    QAccessible::updateAccessibility(&e);
}

} // namespace vq
