// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts in the running program: the file dialog every "打开" and
// "保存" of the program shows (Qt's own widgets, not the desktop's), the
// standard buttons and a text box's right-click menu read Chinese once the
// program has started.
#include "AutoLoginProgramTest.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using QtTextsTest = vq::test::AutoLoginProgramTest;

QStringList actionTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *a : menu.actions())
        if (!a->isSeparator())
            texts.append(a->text().section(u'\t', 0, 0)); // without the shortcut
    return texts;
}

TEST_F(QtTextsTest, FileDialogsButtonsAndTextBoxMenusReadChinese)
{
    runProgram([] {
        // as the program's file dialogs are made (QFileDialog::getOpenFileName)
        QFileDialog dialog(::VqMainForm, u"从任意文件中载入手机号码"_s, {}, u"任意文件(*.*)"_s);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        auto label = [&](const char *name) {
            const auto *l = dialog.findChild<QLabel *>(QString::fromLatin1(name));
            return l ? l->text() : u"(none)"_s;
        };
        // Qt's own widgets: the labels are there to read
        EXPECT_EQ(label("lookInLabel"), u"查找范围："_s);
        EXPECT_EQ(label("fileNameLabel"), u"文件名称(&N)："_s);
        EXPECT_EQ(label("fileTypeLabel"), u"文件类型："_s);
        const auto *buttons = dialog.findChild<QDialogButtonBox *>(u"buttonBox"_s);
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), u"打开(&O)"_s);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), u"取消"_s);

        QLineEdit edit(u"13800000001"_s);
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        EXPECT_EQ(actionTexts(*menu), (QStringList{u"撤消(&U)"_s, u"重做(&R)"_s, u"剪切(&T)"_s, u"复制(&C)"_s,
                                                u"粘贴(&P)"_s, u"删除"_s, u"全选"_s}));
    });
}

} // namespace
