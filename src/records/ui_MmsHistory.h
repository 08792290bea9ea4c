// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The statistics of sent MMS: the rows of "彩信发送表" grouped into one line
// per job (subject, package, submit and send time) under a year/month/day
// tree that starts at the first submit time of the table.

#include "ui_History.h"

class TUIMmsHistory : public TUIHistory
{
    Q_OBJECT

public:
    explicit TUIMmsHistory(QWidget *owner = nullptr);
    ~TUIMmsHistory() override;

    static QString LiveFields();
    static QString TodayCondition();
    // The view, made and loaded with today's jobs, or the open one brought
    // forward.
    static TUIMmsHistory *Open(QWidget *owner);
    static TUIMmsHistory *ActiveMmsHistory();

    void mi_ListBatchDeleteClick() override {}

protected:
    // Batch delete and the selection items stay disabled, whatever the
    // selection.
    void PopupShowing() override;
    QString TypeCondition() const override { return {}; }
    QString PeriodCondition(const QString &key, int length) const override;
    QString RootCondition() const override;
    QString GroupClause() const override;
    QString CaptionFormat() const override;
    QStringList LineFields() const override;
    QStringList LineKeyFields() const override;
    TUIListBrowser *MakeDetailBrowser(QWidget *owner, int row) override;
};
