// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConstGroup.h"

// Keeps two separate relations between groups: the parent, whose FList gives the tree its order,
// and the owner, whose FPool says who deletes the group. SetParent and SetOwner change both ends
// of a link together, so a group leaves its old list before it joins the new one. The destructor
// unlinks the group first, clears the parent of the children still listed, then deletes what it
// owns. The searches walk the children from last to first.
TVqConstGroup::~TVqConstGroup()
{
    SetOwner(nullptr);
    SetParent(nullptr);
    for (qsizetype i = FList.size() - 1; i >= 0; --i)
        FList.at(i)->FParent = nullptr;
    FList.clear();
    while (!FPool.isEmpty()) {
        TVqConstGroup *g = FPool.takeLast();
        // Cleared before the delete so that the child's destructor does not look for itself in
        // this pool.
        g->FOwner = nullptr;
        delete g;
    }
}

void TVqConstGroup::SetParent(TVqConstGroup *parent)
{
    if (parent == FParent || parent == this)
        return;
    if (FParent)
        FParent->FList.removeOne(this);
    FParent = parent;
    if (FParent)
        FParent->FList.append(this);
}

void TVqConstGroup::SetOwner(TVqConstGroup *owner)
{
    if (owner == FOwner || owner == this)
        return;
    if (FOwner)
        FOwner->FPool.removeOne(this);
    FOwner = owner;
    if (FOwner)
        FOwner->FPool.append(this);
}

TVqConstGroup *TVqConstGroup::AddChild()
{
    auto *g = new TVqConstGroup;
    g->SetParent(this);
    g->SetOwner(this);
    return g;
}

void TVqConstGroup::DeleteChildren()
{
    // Runs backwards because deleting a child takes it out of FList through its destructor.
    for (qsizetype i = FList.size() - 1; i >= 0; --i) {
        TVqConstGroup *c = FList.at(i);
        c->DeleteChildren();
        delete c;
    }
}

TVqConstGroup *TVqConstGroup::FindInChildren(const QString &shortName) const
{
    for (qsizetype i = FList.size() - 1; i >= 0; --i)
        if (FList.at(i)->ShortName == shortName)
            return FList.at(i);
    return nullptr;
}

TVqConstGroup *TVqConstGroup::FindClashInChildren(const QString &shortName) const
{
    for (qsizetype i = FList.size() - 1; i >= 0; --i)
        if (FList.at(i)->ShortName.compare(shortName, Qt::CaseInsensitive) == 0)
            return FList.at(i);
    return nullptr;
}

TVqConstGroup *TVqConstGroup::FindInTree(const QString &fullName)
{
    if (FullName == fullName)
        return this;
    for (qsizetype i = FList.size() - 1; i >= 0; --i)
        if (TVqConstGroup *g = FList.at(i)->FindInTree(fullName))
            return g;
    return nullptr;
}

bool TVqConstGroup::IsAncient(const TVqConstGroup *g) const
{
    for (; g; g = g->FParent)
        if (g == this)
            return true;
    return false;
}
