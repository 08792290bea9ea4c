// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TFrmGroupSelector;
}

// The contact-group picker of the SMS page: only an existing group passes.
class TFrmGroupSelector : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmGroupSelector(QWidget *parent = nullptr);
    ~TFrmGroupSelector() override;

    std::unique_ptr<Ui::TFrmGroupSelector> ui;
    // The chosen group (after OK).
    QString Group() const;
    // Shows the picker modally: true with the chosen group's path after OK.
    // The SMS page's group picker ("保存号码到通讯录", compose::SetGroupPicker).
    static bool Pick(QWidget *owner, QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Button1Click();
    bool FLoaded = false;
};
