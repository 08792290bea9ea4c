// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One group of the group tree in memory: its row of "常量信息表", its place
// among its siblings and the number of linked rows filed exactly under it.

#include <QList>
#include <QString>

class TVqConstGroup
{
public:
    TVqConstGroup() = default;
    ~TVqConstGroup();
    TVqConstGroup(const TVqConstGroup &) = delete;
    TVqConstGroup &operator=(const TVqConstGroup &) = delete;

    QString Id;
    QString ShortName;
    QString FullName;
    int DisplayOrder = 0;
    int ElementCount = 0;

    TVqConstGroup *Parent() const { return FParent; }
    TVqConstGroup *Owner() const { return FOwner; }
    // Listed under `parent` (appended to its children).
    void SetParent(TVqConstGroup *parent);
    // Freed by `owner`.
    void SetOwner(TVqConstGroup *owner);
    int Count() const { return int(FList.size()); }
    TVqConstGroup *Child(int index) const { return FList.at(index); }
    const QList<TVqConstGroup *> &Children() const { return FList; }

    TVqConstGroup *AddChild();
    void DeleteChildren();
    TVqConstGroup *FindInChildren(const QString &shortName) const;
    // The child whose name the database takes for `shortName`: its text
    // comparisons ignore letter case, so "VIP" and "vip" would share their
    // rows, and a sibling of either name clashes.
    TVqConstGroup *FindClashInChildren(const QString &shortName) const;
    TVqConstGroup *FindInTree(const QString &fullName);
    // This group is `g` or one of its ancestors.
    bool IsAncient(const TVqConstGroup *g) const;

private:
    TVqConstGroup *FParent = nullptr;
    TVqConstGroup *FOwner = nullptr;
    QList<TVqConstGroup *> FList;
    QList<TVqConstGroup *> FPool;
};
