// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_BrithdayDlg.h"

#include "CardData.h"
#include "Operate.h"
#include "ShellServices.h"
#include "ui_Base.h"
#include "ui_ui_BrithdayDlg.h"

#include <QDate>
#include <QPointer>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;
using vq::cards::Q;

// Turns a solar date range, or a number of days from today, into SQL condition text for the main
// window. Each button's handler fills its own condition, sets FYangYin to "0" for solar or "1" for
// lunar, and ends in Done.
TVqBrithdayDlg::TVqBrithdayDlg(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TVqBrithdayDlg>())
{
    ui->setupUi(this);
    const QDate today = QDate::currentDate();
    ui->dtp_YangliBegin->setDate(today);
    ui->dtp_YangliEnd->setDate(today.addDays(31));
    ui->edt_Yinli->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this));
    connect(ui->b_yangli, &QPushButton::clicked, this, ShowingErrors(this, &TVqBrithdayDlg::b_yangliClick));
    connect(ui->b_Yinli, &QPushButton::clicked, this, ShowingErrors(this, &TVqBrithdayDlg::b_YinliClick));
}

TVqBrithdayDlg::~TVqBrithdayDlg() = default;

QString TVqBrithdayDlg::SolarCondition(const QString &from, const QString &to)
{
    const QString lower = u"right(阳历生日,5) >="_s + Q(from);
    const QString upper = u"right(阳历生日,5) <="_s + Q(to);
    // No day meets both bounds of 12-20 to 01-05, so they are joined by "or": 12-25 passes the
    // lower, 01-03 the upper.
    return from <= to ? lower + u" and "_s + upper : u"("_s + lower + u" or "_s + upper + u')';
}

QString TVqBrithdayDlg::LunarCondition(const QDate &first, int days)
{
    QStringList names, monthDays;
    // Both ends count: 0 days gives the first date alone, 7 gives eight dates.
    for (int d = 0; d <= days; ++d) {
        vq::AddLunarDateName(names, first.addDays(d));
        vq::AddLunarMonthDay(monthDays, first.addDays(d));
    }
    // An empty "in ()" list would not be valid SQL.
    if (names.isEmpty())
        return u"false"_s;
    return u"阴历生日 in ("_s + names.join(u',') + u") or 阴历生日 in ("_s + monthDays.join(u',') + u')';
}

void TVqBrithdayDlg::b_yangliClick()
{
    const QDate begin = ui->dtp_YangliBegin->date();
    const QDate end = ui->dtp_YangliEnd->date();
    // a range of a year or more holds every day of the year, though its two
    // ends, read as month and day, may lie close together
    const bool wholeYear = end >= begin.addYears(1).addDays(-1);
    // Without this case, 2024-03-10 to 2025-03-20 would shrink to the eleven days 03-10 to 03-20.
    FYangLiBetween = wholeYear ? SolarCondition(u"01-01"_s, u"12-31"_s)
                               : SolarCondition(begin.toString(u"MM-dd"_s), end.toString(u"MM-dd"_s));
    FYangYin = u"0"_s;
    Done();
}

void TVqBrithdayDlg::b_YinliClick()
{
    bool ok = false;
    const int days = ui->edt_Yinli->text().trimmed().toInt(&ok);
    // Empty text and numbers too big for an int pass the validator while typing but fail here.
    if (!ok) {
        ShowInfoBox(u"无效数字"_s);
        return;
    }
    // a lunar calendar ends somewhere: a year of days at most
    FYinLiBetween = LunarCondition(QDate::currentDate(), std::min(days, 366));
    FYangYin = u"1"_s;
    Done();
}

void TVqBrithdayDlg::Done()
{
    // accept only hides the dialog and ends its loop; the object lives on until this handler
    // returns to exec, so the fields can still be read.
    accept();
    if (auto *main = vq::VqMainForm())
        main->ShowBirthdayResult(FYangLiBetween, FYinLiBetween, FYangYin);
}

void TVqBrithdayDlg::Open(QWidget *owner)
{
    // Clears itself when the dialog on the stack is destroyed, so the next call opens a new one.
    static QPointer<TVqBrithdayDlg> open;
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    TVqBrithdayDlg dialog(owner);
    open = &dialog;
    dialog.exec();
}
