// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window's control found by its object name, as a test of another library
// drives a window: through what the window shows, never through its
// generated form (whose header only the window's own library includes).

#include <QObject>
#include <QString>

#include <memory>

#include <gtest/gtest.h>

namespace vq::test {

// The descendant of `root` named `name` that is a T, nearest to `root`: a
// window's own control before one of the same name in a window it holds
// (the SMS page's "m_Content" before its MMS page's). Null when there is
// none, and when two are equally near (`ambiguous` tells which of the two).
// dynamic_cast, not qobject_cast: not every window has a meta object.
template<class T>
T *nearestChild(const QObject *root, const QString &name, bool *ambiguous = nullptr)
{
    if (ambiguous)
        *ambiguous = false;
    QList<const QObject *> level{root};
    while (!level.isEmpty()) {
        QList<const QObject *> next;
        T *found = nullptr;
        for (const QObject *parent : level)
            for (QObject *child : parent->children()) {
                next.append(child);
                auto *match = child->objectName() == name ? dynamic_cast<T *>(child) : nullptr;
                if (match && found) {
                    if (ambiguous)
                        *ambiguous = true;
                    return nullptr;
                }
                if (match)
                    found = match;
            }
        if (found)
            return found;
        level = next;
    }
    return nullptr;
}

// nearestChild in a test: none, or two equally near, fail the test.
template<class T>
T *named(const QObject *root, const QString &name)
{
    bool ambiguous = false;
    T *found = nearestChild<T>(root, name, &ambiguous);
    if (!found)
        ADD_FAILURE() << (ambiguous ? "two controls named " : "no control named ") << name.toStdString();
    return found;
}
template<class T>
T *named(const QObject *root, const char *name)
{
    return named<T>(root, QString::fromLatin1(name));
}
template<class T, class W>
T *named(const std::unique_ptr<W> &root, const char *name)
{
    return named<T>(root.get(), QString::fromLatin1(name));
}

} // namespace vq::test
