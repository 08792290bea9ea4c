// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellWindows.h"

#include <QHash>

namespace vq::shell {

namespace {
// Maps each window number to its opener in a hash that is built on first use, so registration from
// another file's static initialisation also works; an empty opener removes the entry.
QHash<int, WindowOpener> &openers()
{
    static QHash<int, WindowOpener> map;
    return map;
}
} // namespace

WindowOpener SetWindowOpener(ShellWindow window, WindowOpener opener)
{
    WindowOpener previous = openers().value(int(window));
    if (opener)
        openers().insert(int(window), std::move(opener));
    else
        openers().remove(int(window));
    return previous;
}

bool HasWindowOpener(ShellWindow window)
{
    return openers().contains(int(window));
}

bool OpenShellWindow(ShellWindow window, QWidget *mainForm, const QString &argument)
{
    // A copy, so an opener that registers another for its own window keeps running intact.
    const WindowOpener opener = openers().value(int(window));
    if (!opener)
        return false;
    opener(mainForm, argument);
    return true;
}

} // namespace vq::shell
