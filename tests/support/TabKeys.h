// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a user's Tab does in a text box of one purpose: Tab and Shift+Tab
// move the focus out of it and type nothing; Ctrl+Tab types a tab.

#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>

namespace vq::test {

// Makes `window` the active window, so the focus moves as a user sees it.
inline void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Presses Tab, then Shift+Tab, in `edit` (of an active window): each moves
// the focus out and leaves the text as it was; then Ctrl+Tab at the text's
// end types a tab there, which Backspace takes away again.
inline void expectTabMovesOn(QPlainTextEdit *edit)
{
    const QString text = edit->toPlainText();
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Tab, Qt::NoModifier},
                                         std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus()) << edit->objectName().toStdString();
        QTest::keyClick(edit, key, modifiers);
        EXPECT_FALSE(edit->hasFocus()) << edit->objectName().toStdString() << " keeps the focus";
        EXPECT_EQ(edit->toPlainText(), text) << edit->objectName().toStdString();
    }
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->toPlainText(), text + u'\t') << edit->objectName().toStdString();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->toPlainText(), text);
}

} // namespace vq::test
