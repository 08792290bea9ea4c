// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReSendQuestion.h"

#include "SentResult.h"
#include "ui_Base.h"
#include "ut_Consts.h"

#include <QMessageBox>

#include <algorithm>

using namespace Qt::StringLiterals;

bool MayHaveArrived(const TVqListItem &row)
{
    return vq::ResultMayHaveArrived(row.Value(u"发送结果"_s));
}

std::optional<bool> AskReSendMayHaveArrived(int count, const QString &what)
{
    if (count == 0)
        return true;
    const QString question =
        u"选中的记录中有%1个号码的%2在发送中断时正在提交,可能已经送达,重发时会再收到一次。\r\r"
        "“是”全部重发,“否”不重发这%1个号码,“取消”不重发。"_s.arg(QString::number(count), what);
    switch (vq::MessageBox(question, vq::ApplicationTitle(), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No)) {
    case QMessageBox::Yes:
        return true;
    case QMessageBox::No:
        return false;
    default:
        return std::nullopt;
    }
}

void RemoveMarkedRows(const QList<bool> &marked, std::initializer_list<QStringList *> columns)
{
    for (QStringList *column : columns) {
        for (qsizetype i = std::min(marked.size(), column->size()) - 1; i >= 0; --i) {
            if (marked[i])
                column->removeAt(i);
        }
    }
}
