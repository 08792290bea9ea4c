// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "剪贴板中导入向导": columns pasted one at a time (numbers, then names, then
// memos); each number shows its length and whether it is a mobile number.
// "导入" stores the valid numbers with their names and memos in the chosen
// group.

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TVqFormClipBrd;
}

class TVqFormClipBrd : public QDialog
{
    Q_OBJECT

public:
    explicit TVqFormClipBrd(QWidget *parent = nullptr);
    ~TVqFormClipBrd() override;

    const QStringList &SrcMobiles() const { return FSrcMobiles; }
    const QStringList &SrcMobileLen() const { return FSrcMobileLen; }
    const QStringList &SrcMobileCheck() const { return FSrcMobileCheck; }
    const QStringList &SrcNames() const { return FSrcNames; }
    int ImportCount() const { return FImportCount; }

    std::unique_ptr<Ui::TVqFormClipBrd> ui;

private:
    void N1Click();
    void b_ImportClick();
    void ShowRows();

    QStringList FSrcMobiles, FSrcMobileLen, FSrcMobileCheck, FSrcNames, FSrcMemos;
    int FImportCount = 0;
};
