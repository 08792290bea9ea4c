// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace vq::test {

// A message box shown for real (through SetMessageBoxWatcher) reads whole:
// every line of its text fits its label without being broken (a list of
// quoted numbers has no place to break), and the label lies inside the box.
inline void ExpectReadsWhole(QMessageBox &box)
{
    using namespace Qt::StringLiterals;
    auto *label = box.findChild<QLabel *>(u"qt_msgbox_label"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(box.rect().contains(QRect(label->mapTo(&box, QPoint(0, 0)), label->size())));
    const int width = label->contentsRect().width();
    const QFontMetrics fm(label->font());
    for (const QString &line : label->text().split(u'\n')) {
        // the lists of names as they stand; the first line may wrap between
        // its words, never inside one
        if (line.startsWith(u"“"_s)) {
            EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
        }
        QTextLayout layout(line, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            EXPECT_LE(l.naturalTextWidth(), width) << line.toStdString();
        }
        layout.endLayout();
    }
}

} // namespace vq::test
