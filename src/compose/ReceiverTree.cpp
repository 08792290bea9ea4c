// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReceiverTree.h"

#include "Gbk.h"
#include "ReadWork.h"
#include "StringTree.h"
#include "db_Access.h"
#include "db_Schema.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_GlobalData.h"
#include "ut_Info.h"

#include <QApplication>
#include <QHash>
#include <QImage>

#include <utility>

using namespace Qt::StringLiterals;

namespace vq::compose {

QString ReceiverCaption(const QString &number, const QString &name)
{
    return name.isEmpty() ? number : number + u'(' + name + u')';
}

QString SqlQuoted(const QString &value)
{
    return db::QuotedStr(value);
}

QString ResolvedField(const QString &value, const QString &fallback)
{
    return value.trimmed().isEmpty() ? fallback : value.trimmed();
}

namespace {

// Numbers taken without their name, waiting for their box (main thread).
QStringList g_unnamed;
QString g_unnamedError;

// The box that says an address book could not be read for the name of a
// number comes after the edit that brought the number (a number is taken
// from inside the receiver box's change: a box's own event loop there would
// run the next keys and pastes inside it), once for the numbers of one edit.
void TellUnnamed(const QString &number, const QString &error)
{
    const bool waiting = !g_unnamed.isEmpty();
    g_unnamed.append(number);
    g_unnamedError = error;
    if (waiting)
        return;
    QMetaObject::invokeMethod(
        qApp,
        [] {
            const QStringList numbers = std::exchange(g_unnamed, {});
            vq::MessageBox(u"通讯录无法读取，号码%1以空姓名加入，没有与黑名单比对：\r"_s.arg(numbers.join(u'、')) + g_unnamedError,
                           QString(), QMessageBox::Critical, QMessageBox::Ok);
        },
        Qt::QueuedConnection);
}

} // namespace

QString CardName(const QString &displayField, const QString &nameField, const QString &mobileField,
                 const QString &number)
{
    QString name;
    try {
        auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
        db->ExecuteQuery(u"select top 1 "_s + displayField + u", "_s + nameField + u" from "_s + STableCards
                             + u" where "_s + mobileField + u" = "_s + SqlQuoted(number),
                         [&](void *, const QStringList &row) {
                             name = row.value(row.size() - 1).section(u'=', 1);
                             return true;
                         });
    } catch (const std::exception &e) {
        // The number still goes in, without a name; an address book that
        // cannot be read is said rather than taken for a number of no contact.
        name.clear();
        TellUnnamed(number, QString::fromUtf8(e.what()));
    }
    return name;
}

QStringList CardNames(const QString &nameField, const QString &mobileField, const QStringList &numbers)
{
    // A database that cannot be read is the caller's to report: names
    // quietly left empty would read as numbers of no contact.
    QHash<QString, QString> byNumber;
    {
        auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
        // a statement per few hundred numbers keeps each one short
        constexpr qsizetype Chunk = 500;
        for (qsizetype from = 0; from < numbers.size(); from += Chunk) {
            QStringList quoted;
            for (const QString &m : numbers.mid(from, Chunk))
                quoted.append(SqlQuoted(m));
            QStringList rowNumbers, rowNames;
            db->ReadColumns(u"select "_s + mobileField + u", "_s + nameField + u" from "_s + STableCards + u" where "_s
                                + mobileField + u" in ("_s + quoted.join(u", "_s) + u") order by 记录编号"_s,
                            {&rowNumbers, &rowNames});
            // the first card of a number names it
            for (qsizetype i = 0; i < rowNumbers.size(); ++i) {
                if (!byNumber.contains(rowNumbers[i]))
                    byNumber.insert(rowNumbers[i], rowNames.value(i));
            }
        }
    }
    QStringList names;
    names.reserve(numbers.size());
    for (const QString &m : numbers)
        names.append(byNumber.value(m));
    return names;
}

void SetUpReceiverTree(TStringTree *tree)
{
    tree->TreeOptions().SetAutoOptions(TNtAutoOptions{toAutoDropExpand, toAutoExpand, toAutoScroll,
                                                      toAutoScrollOnExpand, toAutoSort, toAutoTristateTracking,
                                                      toAutoDeleteMovedNodes});
    tree->TreeOptions().SetMiscOptions(TNtMiscOptions{toAcceptOLEDrop, toCheckSupport, toFullRepaintOnResize,
                                                      toInitOnSave, toToggleOnDblClick, toWheelPanning});
    tree->TreeOptions().SetSelectionOptions(TNtSelectionOptions{toRightClickSelect});
    // Receivers can be dragged out, as copies only: the page keeps its numbers
    // beside the tree, so a program taking the drag as a move would empty the
    // list behind them. The page's drop handler takes only groups of the
    // address book, so a receiver dropped on its own list stays.
    tree->SetDragMode(dmAutomatic);
    tree->SetDragOperations({doCopy});
    tree->setAcceptDrops(true);
    tree->viewport()->setAcceptDrops(true);
    tree->OnInitNode = [](TBaseTree *t, PNode, PNode n, TNodeInitStates &) {
        auto *rec = t->GetNodeData<TMyRec>(n);
        n->CheckType = TCheckType(rec->CheckType);
        n->CheckState = TCheckState(rec->CheckState);
    };
    tree->OnFreeNode = [](TBaseTree *t, PNode n) { t->GetNodeData<TMyRec>(n)->~TMyRec(); };
    tree->OnGetText = [](TCustomStringTree *t, PNode n, TColumnIndex, TVSTTextType, QString &s) {
        s = t->GetNodeData<TMyRec>(n)->Text;
    };
    tree->SetImages(&ReceiverImages());
    tree->OnGetImageIndex = [](TBaseTree *t, PNode n, TNtImageKind kind, TColumnIndex, bool &, int &index) {
        if (kind == ikNormal || kind == ikSelected)
            index = t->GetNodeData<TMyRec>(n)->ImageIndex;
    };
}

vq::TImageList &ReceiverImages()
{
    // "il": 0 a number, 1 a group, the pictures of the address book's tree
    static vq::TImageList il = [] {
        vq::TImageList list;
        // the bitmaps' top-left colour is their transparent one, as for
        // every picture of the shared image lists
        ::TImageList masked(list.Width, list.Height);
        for (const QString &name : {u"CONTACT"_s, u"GROUPCLOSED"_s}) {
            const QImage bitmap(vq::ResourceFile(name));
            list.Add(bitmap.isNull() ? masked.Pixmap(masked.AddBlank())
                                     : masked.Pixmap(masked.AddMasked(bitmap, bitmap.pixelColor(0, 0))));
        }
        return list;
    }();
    return il;
}

bool ConfirmInvalidNumbers(const QStringList &numbers)
{
    QStringList invalid;
    for (const QString &m : numbers) {
        if (NormalizeMobile(m).isEmpty())
            invalid.append(m);
    }
    return invalid.isEmpty()
           || ShowConfirmBox(u"发现号码列表中存在%1个无效号码,是否继续发送?(号码如下:%2)"_s.arg(invalid.size())
                                 .arg(invalid.join(u',')),
                             u"号码检测"_s);
}

bool ConfirmCodePage(const QStringList &texts, const QString &caption)
{
    QStringList outside;
    for (const QString &text : texts) {
        for (const QString &c : gbk::unencodable(text)) {
            if (!outside.contains(c))
                outside.append(c);
        }
    }
    if (outside.isEmpty())
        return true;
    return ShowConfirmBox(u"发送内容中有%1个字符不在中文字符集(GBK)中: %2\r\r短信平台收到的将是“?”,发送记录也记下“?”。是否继续发送?"_s
                              .arg(outside.size())
                              .arg(outside.join(u' ')),
                          caption);
}

TakenReceiverNodes::TakenReceiverNodes(vq::TBaseTree &tree) : m_shape(tree.NodeShape()), m_nodes(tree.TakeAllNodes())
{
}

TakenReceiverNodes::~TakenReceiverNodes()
{
    vq::TBaseTree::FreeLooseNodes(m_nodes, m_shape, [](void *data) { static_cast<TMyRec *>(data)->~TMyRec(); });
}

void ReleaseReceivers(const std::function<void()> &release, bool onWorker)
{
    // whichever runs it is the only one that frees what it holds
    const TMethod freeHeld = [release] {
        release();
        db::GiveBackFreedMemory();
    };
    if (!onWorker || !TUTParasiticThread::Create({freeHeld}, {}, false))
        freeHeld();
}

} // namespace vq::compose
