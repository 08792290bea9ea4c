// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "根据生日查找用户": a condition on solar birthdays (a month-day range) or
// on lunar birthdays (the next n days), handed to the main window, which
// loads its address book with it.

#include <QDialog>

#include <memory>

namespace Ui {
class TVqBrithdayDlg;
}

class TVqBrithdayDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TVqBrithdayDlg(QWidget *parent = nullptr);
    ~TVqBrithdayDlg() override;

    std::unique_ptr<Ui::TVqBrithdayDlg> ui;

    QString FYangLiBetween;
    QString FYinLiBetween;
    QString FYangYin;

    // The solar condition for two month-day texts ("MM-dd"); a range that
    // crosses the year's end takes both ends of the year.
    static QString SolarCondition(const QString &from, const QString &to);
    // The lunar condition for the days from `first` to `first` + days.
    static QString LunarCondition(const QDate &first, int days);

    // Shows the dialog (single instance); on a search the main window loads
    // the result.
    static void Open(QWidget *owner);

private:
    void b_yangliClick();
    void b_YinliClick();
    void Done();
};
