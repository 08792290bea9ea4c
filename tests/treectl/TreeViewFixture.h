// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TreeTestUtil.h"

#include <QImage>
#include <QTest>

namespace vq::test {

// A string tree whose texts live in a list, shown and sized for the tests.
class ViewTest : public ::testing::Test
{
protected:
    ViewTest()
    {
        tree.OnGetText = [this](TCustomStringTree *, PNode n, TColumnIndex c, TVSTTextType, QString &t) {
            const int row = rows.indexOf(n);
            if (row >= 0 && row < texts.size())
                t = c > 0 ? texts[row] + QStringLiteral(" #") + QString::number(c) : texts[row];
        };
        tree.resize(300, 200);
    }
    PNode add(PNode parent, const QString &text)
    {
        PNode n = tree.AddChild(parent);
        rows << n;
        texts << text;
        return n;
    }
    void show()
    {
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }
    QImage picture() { return tree.viewport()->grab().toImage(); }

    QList<PNode> rows;
    QStringList texts;
    TStringTree tree;
};

} // namespace vq::test
