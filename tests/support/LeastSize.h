// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The least room a window's layout needs, asked anew. A layout keeps the
// hints of its inner layouts until its next layout request, which a busy
// machine may leave for later, so a figure read straight after a change
// can still hold a moment ago's (seen larger than the settled one). A
// window that must take no room it did not keep is therefore held to
// needing no more than before, in width and in height, never to the very
// same figure.

#include <QLayout>
#include <QSize>
#include <QWidget>

#include <gtest/gtest.h>

namespace vq::test {

inline QSize leastSizeNeeded(QWidget *window)
{
    if (QLayout *layout = window->layout()) {
        layout->invalidate();
        layout->activate();
    }
    return window->minimumSizeHint();
}

inline ::testing::AssertionResult needsNoMoreThan(QWidget *window, QSize least)
{
    const QSize now = leastSizeNeeded(window);
    if (now.width() <= least.width() && now.height() <= least.height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window needs " << now.width() << "×" << now.height()
                                         << ", more than the " << least.width() << "×" << least.height()
                                         << " it needed before";
}

} // namespace vq::test
