// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReceiverList.h"

#include "NumberEntry.h"
#include "SmsSenderPrivate.h"

#include "CardRows.h"
#include "StringTree.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ReceiverTree.h"
#include "SendAgainQuestion.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Info.h"
#include "ut_SendJob.h"
#include "ut_Vorqline.h"
#include "ReadWork.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

using namespace Qt::StringLiterals;

namespace vq::compose {

namespace {

// Over the tree while a dropped group is read in: the page's colour and a
// line that says to wait, painted before the reading starts, since nothing
// else is painted until it ends.
class BusyNotice : public QWidget
{
public:
    BusyNotice(QWidget *tree, const QColor &color) : QWidget(tree), m_color(color)
    {
        setObjectName(u"p_Processing"_s);
        setGeometry(tree->rect());
        show();
        raise();
        repaint();
    }
    static QString Text() { return u"正在处理中,请稍等..."_s; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_color);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QPoint(width() / 2 - 60, height() / 2), Text());
    }

private:
    QColor m_color;
};

} // namespace

// The most entries a left-out message names.
constexpr qsizetype NamedAtMost = 10;
// The width of a line of names and of one name, in the program's font: a
// line stays inside the narrowest box a message shows in (a message box
// wraps its text from about 400 pixels on, and cannot break a line of
// quoted numbers).
constexpr int LineWidth = 320;
constexpr int NameWidth = 200;

QString QuotedLines(const QStringList &entries)
{
    const QFontMetrics fm(QApplication::font());
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < entries.size() && i < NamedAtMost; ++i) {
        const QString quoted = u"“"_s + fm.elidedText(entries.at(i), Qt::ElideRight, NameWidth) + u"”"_s;
        if (!line.isEmpty() && fm.horizontalAdvance(line + u"、"_s + quoted) > LineWidth) {
            lines.append(line);
            line.clear();
        }
        line += (line.isEmpty() ? QString() : u"、"_s) + quoted;
    }
    if (!line.isEmpty())
        lines.append(line + (entries.size() > NamedAtMost ? u"等"_s : QString()));
    return lines.join(u'\n');
}

// An entry written as a number: digits (full-width ones too) with only
// blanks and "+-()./" between them.
static bool WrittenAsNumber(const QString &entry)
{
    bool digits = false;
    for (const QChar c : entry) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= 0xFF10 && u <= 0xFF19))
            digits = true;
        else if (!c.isSpace() && !QStringView(u"+-()./").contains(c))
            return false;
    }
    return digits;
}

QString RefusedWritings(const QStringList &entries, const QString &separator,
                        const std::function<QString(const QString &)> &why)
{
    QStringList ordered = entries;
    std::stable_partition(ordered.begin(), ordered.end(), WrittenAsNumber);
    const QFontMetrics fm(QApplication::font());
    QStringList named;
    for (qsizetype i = 0; i < ordered.size() && i < NamedAtMost; ++i) {
        named.append(u"“"_s + fm.elidedText(ordered.at(i).trimmed(), Qt::ElideRight, NameWidth) + u"”("_s
                     + (why ? why(ordered.at(i)) : MobileRefusal(ordered.at(i))) + u')');
    }
    return named.join(separator) + (ordered.size() > NamedAtMost ? u"等"_s : QString());
}

static int LeftOutTotal(const LeftOut &leftOut)
{
    return leftOut.notMobile + leftOut.blacklisted + leftOut.repeated + leftOut.present + leftOut.inGroup;
}

QString LoadedLine(int loaded, const LeftOut &leftOut)
{
    return u"已载入%1个号码"_s.arg(loaded) + LeftOutTail(leftOut);
}

QString LeftOutLine(int loaded, const LeftOut &leftOut)
{
    return LeftOutTotal(leftOut) == 0 ? QString() : LoadedLine(loaded, leftOut);
}

QString LeftOutTail(const LeftOut &leftOut)
{
    const int total = LeftOutTotal(leftOut);
    if (total == 0)
        return {};
    QStringList why;
    if (leftOut.notMobile)
        why.append(u"%1个不是手机号码"_s.arg(leftOut.notMobile));
    if (leftOut.blacklisted)
        why.append(u"%1个在黑名单中"_s.arg(leftOut.blacklisted));
    if (leftOut.repeated)
        why.append(u"%1个重复号码"_s.arg(leftOut.repeated));
    if (leftOut.present)
        why.append(u"%1个已在列表中"_s.arg(leftOut.present));
    if (leftOut.inGroup)
        why.append(u"%1个已在组中"_s.arg(leftOut.inGroup));
    QString line = u",%1个未载入:"_s.arg(total) + why.join(u',');
    if (!leftOut.named.isEmpty())
        line += u'\n' + RefusedWritings(leftOut.named);
    if (!leftOut.differing.isEmpty())
        line += u"\n以下%1个号码的重复行内容与首行不同,只发送首行的内容:\n"_s.arg(leftOut.differing.size()) +
                QuotedLines(leftOut.differing);
    return line;
}

LeftOut RefusedEntries(const QStringList &refused, bool everyEntry)
{
    LeftOut leftOut;
    for (const QString &r : refused) {
        if (everyEntry || HoldsDigits(r)) {
            ++leftOut.notMobile;
            leftOut.named.append(r);
        }
    }
    return leftOut;
}

void TellLeftOut(int loaded, const LeftOut &leftOut, const QString &notes)
{
    QString line = LeftOutLine(loaded, leftOut);
    if (!notes.isEmpty())
        line = (line.isEmpty() ? LoadedLine(loaded, {}) : line) + u'\n' + notes;
    if (!line.isEmpty())
        ShowInfoBox(line, u"载入号码"_s);
}

QSet<QString> ReadBlacklist(const QString &mobileField)
{
    QStringList black;
    db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select %1 from 名片信息表 where 类别 = '黑名单'"_s.arg(mobileField), {&black});
    QSet<QString> blacklist;
    for (const QString &b : std::as_const(black)) {
        const QString m = NormalizeMobile(b);
        if (!m.isEmpty() || !b.trimmed().isEmpty())
            blacklist.insert(m.isEmpty() ? b.trimmed() : m);
    }
    return blacklist;
}

void DropBlacklisted(const QSet<QString> &blacklist, QStringList &numbers, LeftOut &leftOut)
{
    if (blacklist.isEmpty())
        return;
    leftOut.blacklisted += int(numbers.removeIf([&](const QString &m) { return blacklist.contains(m); }));
}

// A number of a row as the blacklist holds it.
static QString AsRead(const QString &number)
{
    const QString m = NormalizeMobile(number);
    return m.isEmpty() ? number.trimmed() : m;
}

QString DropBlacklistedRows(QStringList &numbers, std::initializer_list<QStringList *> parallel, LeftOut &leftOut)
{
    QSet<QString> blacklist;
    try {
        blacklist = ReadBlacklist(SFieldMobile);
    } catch (const std::exception &e) {
        return u"黑名单无法读取(%1),这些号码没有与黑名单比对。"_s.arg(QString::fromUtf8(e.what()));
    }
    QList<bool> marked;
    for (const QString &n : std::as_const(numbers))
        marked.append(blacklist.contains(AsRead(n)));
    leftOut.blacklisted += int(marked.count(true));
    RemoveMarkedRows(marked, {&numbers});
    for (QStringList *column : parallel)
        RemoveMarkedRows(marked, {column});
    return {};
}

QStringList BlacklistedAmong(const QStringList &numbers)
{
    QSet<QString> blacklist;
    try {
        blacklist = ReadBlacklist(SFieldMobile);
    } catch (const std::exception &) {
        return {};
    }
    QStringList black;
    QSet<QString> named;
    for (const QString &n : numbers) {
        const QString read = AsRead(n);
        if (blacklist.contains(read) && !named.contains(read)) {
            named.insert(read);
            black.append(read);
        }
    }
    return black;
}

bool ConfirmBlacklisted(const QStringList &numbers, const QString &caption)
{
    QStringList quoted;
    for (const QString &m : numbers)
        quoted.append(u"“"_s + m + u"”"_s);
    return vq::MessageBox(u"%1在黑名单中,是否仍然添加到接收号码?"_s.arg(quoted.join(u"、"_s)), caption,
                          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

ReceiverList::ReceiverList(QWidget *page, TStringTree *tree, TVqJobSender *sender, QString mobileField,
                           QString nameField, Hooks hooks)
    : m_page(page), m_tree(tree), m_sender(sender), m_mobileField(std::move(mobileField)),
      m_nameField(std::move(nameField)), m_hooks(std::move(hooks))
{
}

// A read of numbers running on a worker: what it shares with the page.
struct ReceiverList::Scan
{
    db::ReadControl control;
};

// What a read found, going onto the list a run at a time.
struct ReceiverList::Fill
{
    QStringList found;
    qsizetype next = 0;
    LeftOut leftOut;
    // the numbers of the list, and how many of its receivers the set knows
    QSet<QString> present;
    qsizetype known = -1;
    QStringList added;
    // what the reader took other than the file holds (cells cut…)
    QString notes;
    // The tree stays in one update from the first run to the last: an
    // update's end goes over every node, which each run would pay again.
    // The page's busy sign covers the tree meanwhile.
    bool updating = false;
};

ReceiverList::~ReceiverList()
{
    for (const auto &scan : m_reads)
        scan->control.stop = true;
}

void ReceiverList::AcceptGroupDrops()
{
    m_tree->OnDragOver = [](TBaseTree *, QObject *, TShiftState, TDragState, const QPoint &, TDropMode,
                            Qt::DropAction &, bool &accept) { accept = true; };
    m_tree->OnDragDrop = [this](TBaseTree *, QObject *source, const QMimeData *, const QStringList &, TShiftState,
                                const QPoint &, TDropEffect &, TDropMode) {
        // a group's numbers are read from the address book: what it refuses
        // is shown and the list stays as it was
        RunShowingErrors([&] { DropFromTree(source); });
    };
}

void ReceiverList::TakeTypedNumbers(QComboBox *box, const QString &hint, std::function<bool(const QString &)> add)
{
    m_addTyped = std::move(add);
    auto addTyped = [this](const QString &number) {
        // A number of the blacklist goes in only when the user says so,
        // asked once the edit that brought it is over: a box's own event
        // loop inside the entry's change would run the next keys inside it.
        // It counts as added, so a digit typed after it takes it back.
        // A number the list holds already is shown and said, after the edit
        // as well; it counts as added, so a digit typed after it takes the
        // saying back.
        if (m_sender->GetSection(SSmsMobiles)->contains(number)) {
            if (!m_typedPresent.contains(number))
                m_typedPresent.append(number);
            if (m_typedPresent.size() == 1)
                QMetaObject::invokeMethod(m_tree, [this] { TellTypedPresent(); }, Qt::QueuedConnection);
            return true;
        }
        bool blacklisted = false;
        try {
            blacklisted = Blacklist().contains(number);
        } catch (const std::exception &) {
            // an address book that cannot be read is said by the name's
            // read (with the blacklist it could not check), and the number
            // goes in as typed
        }
        if (blacklisted) {
            if (!m_typedBlacklisted.contains(number))
                m_typedBlacklisted.append(number);
            if (m_typedBlacklisted.size() == 1)
                QMetaObject::invokeMethod(m_tree, [this] { AskTypedBlacklisted(); }, Qt::QueuedConnection);
            return true;
        }
        return m_addTyped(number);
    };
    m_entry = new NumberEntry(box, hint,
                              {addTyped,
                               [this](const QString &number) {
                                   if (!m_typedBlacklisted.removeOne(number) && !m_typedPresent.removeOne(number))
                                       RemoveNumber(number);
                               },
                               [this](const QString &number) { FindNodeByMobile(number); },
                               [this](const QString &text) { ExtractFromText(text, Tell::Everything); }});
}

void ReceiverList::TellTypedPresent()
{
    const QStringList numbers = std::exchange(m_typedPresent, {});
    if (numbers.isEmpty())
        return;
    QStringList quoted;
    for (const QString &m : numbers)
        quoted.append(u"“"_s + m + u"”"_s);
    ShowInfoBox(u"%1已在接收号码中,没有再次添加"_s.arg(quoted.join(u"、"_s)), u"添加号码"_s);
    if (m_entry)
        m_entry->Settle();
}

void ReceiverList::AskTypedBlacklisted()
{
    const QStringList numbers = std::exchange(m_typedBlacklisted, {});
    if (numbers.isEmpty())
        return;
    const bool add = ConfirmBlacklisted(numbers, u"添加号码"_s);
    if (m_entry)
        m_entry->Settle();
    if (!add)
        return;
    for (const QString &m : numbers)
        m_addTyped(m);
}

void ReceiverList::DropFromTree(QObject *source)
{
    auto *tree = qobject_cast<QTreeWidget *>(source);
    if (!tree || !tree->currentItem() || m_hooks.locked())
        return;
    // A group tree still reading its groups shows the root alone: its drop
    // would add none of the book's numbers.
    for (QObject *o = tree; o; o = o->parent()) {
        if (const QVariant shown = o->property("groupsShown"); shown.isValid()) {
            if (!shown.toBool()) {
                ShowInfoBox(u"正在读取分组,请在读取完毕后再载入号码"_s, u"载入号码"_s);
                return;
            }
            break;
        }
    }
    LeftOut leftOut;
    const int added = AddMobilesFromTree(tree->currentItem(), nullptr, &leftOut);
    m_hooks.changed();
    TellLeftOut(added, leftOut);
}

void ReceiverList::LoadMoblileFields(const QString &filter, QStringList &list) const
{
    auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    QString where = u"where "_s + db->Engine()->StrLengthFunc() + u'(' + m_mobileField + u") >= 11"_s;
    if (!filter.isEmpty())
        where += u" and "_s + filter;
    db->ReadColumns(u"select %1 from 名片信息表 %2"_s.arg(m_mobileField, where), {&list});
}

QSet<QString> ReceiverList::Blacklist() const
{
    return ReadBlacklist(m_mobileField);
}

void ReceiverList::LoadFields(const QString &filter, QStringList &Numbers, QStringList &Names, LeftOut *leftOut)
{
    auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    // Every contact of the filter: one whose number is too short to be a
    // mobile number is left out as such, not unseen.
    const QString where = filter.isEmpty() ? QString() : u"where "_s + filter;
    QStringList rowNumbers, rowNames;
    db->ReadColumns(u"select %1, %2 from 名片信息表 %3"_s.arg(m_mobileField, m_nameField, where),
                    {&rowNumbers, &rowNames});
    if (rowNumbers.isEmpty()) {
        m_hooks.changed();
        return;
    }
    const QSet<QString> blacklist = Blacklist();
    QStringList &numbers = *m_sender->GetSection(SSmsMobiles);
    QStringList &names = *m_sender->GetSection(SSmsNames);
    QSet<QString> taken(numbers.cbegin(), numbers.cend());
    for (qsizetype i = 0; i < rowNumbers.size(); ++i) {
        const QString written = rowNumbers[i].trimmed();
        if (written.isEmpty())
            continue; // a contact without a number
        const QString m = NormalizeMobile(written);
        if (m.isEmpty() || blacklist.contains(m)) {
            if (leftOut && m.isEmpty()) {
                ++leftOut->notMobile;
                leftOut->named.append(written);
            } else if (leftOut) {
                ++leftOut->blacklisted;
            }
            continue;
        }
        if (taken.contains(m))
            continue;
        taken.insert(m);
        numbers.append(m);
        names.append(rowNames.value(i));
        Numbers.append(m);
        Names.append(rowNames.value(i));
    }
    m_hooks.changed();
}

int ReceiverList::AddMobilesFromTree(QTreeWidgetItem *groupNode, PNode parent, LeftOut *leftOut)
{
    // The group tree's caption carries the contact count ("客户[12]"): the
    // group's own name is the last part of its path.
    QString fullName = groupNode->data(0, Qt::UserRole).toString();
    if (fullName.isEmpty())
        fullName = groupNode->text(0);
    const QString shortName = fullName.section(u'\\', -1);

    m_tree->SetNodeDataSize(int(sizeof(TMyRec)));
    PNode group = m_tree->AddChild(parent);
    auto *rec = new (m_tree->GetNodeData(group)) TMyRec{};
    rec->Text = shortName;
    rec->Id = u"0"_s;
    rec->ImageIndex = 1;

    std::unique_ptr<BusyNotice> notice;
    if (!parent)
        notice = std::make_unique<BusyNotice>(m_tree, (m_page ? m_page.data() : m_tree)->palette().color(QPalette::Window));
    m_tree->BeginUpdate();
    QStringList numbers, names;
    LoadFields(u"类别="_s + SqlQuoted(fullName), numbers, names, leftOut);
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        m_tree->SetNodeDataSize(int(sizeof(TMyRec)));
        PNode child = m_tree->AddChild(group);
        auto *c = new (m_tree->GetNodeData(child)) TMyRec{};
        c->Text = ReceiverCaption(numbers[i], names[i]);
        c->Id = numbers[i];
        c->ImageIndex = 0;
    }
    int count = int(numbers.size());
    for (int i = 0; i < groupNode->childCount(); ++i)
        count += AddMobilesFromTree(groupNode->child(i), group, leftOut);
    m_tree->GetNodeData<TMyRec>(group)->Text = shortName + u'(' + QString::number(count) + u')';
    m_tree->EndUpdate();
    return count;
}

void ReceiverList::AddReceivers(const QStringList &numbers, const QStringList &names,
                                const std::function<bool(const QString &)> &accept)
{
    QStringList &mobiles = *m_sender->GetSection(SSmsMobiles);
    QStringList &nameSection = *m_sender->GetSection(SSmsNames);
    QSet<QString> present(mobiles.cbegin(), mobiles.cend());
    m_tree->BeginUpdate();
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QString &m = numbers[i];
        if (present.contains(m) || !accept(m))
            continue;
        present.insert(m);
        mobiles.append(m);
        nameSection.append(names.value(i));
        m_hooks.addNumberNode(names.value(i), m, nullptr);
    }
    m_tree->EndUpdate();
}

bool ReceiverList::FindNodeByMobile(const QString &number)
{
    for (PNode n = m_tree->GetFirst(); n; n = m_tree->GetNext(n)) {
        if (m_tree->GetNodeData<TMyRec>(n)->Id != number)
            continue;
        m_tree->setFocus();
        n->CheckState = csCheckedNormal;
        m_tree->ClearSelection();
        m_tree->SetSelected(n, true);
        m_tree->SetFocusedNode(n);
        for (PNode p = n->Parent; p && p != m_tree->RootNode(); p = p->Parent)
            m_tree->SetExpanded(p, true);
        m_tree->ScrollIntoView(n, false);
        return true;
    }
    return false;
}

void ReceiverList::FindWithDialog(const QString &notFound)
{
    QDialog dlg(m_page);
    QLineEdit *edit = BuildOneLineInputDialog(dlg, u"FindReceiverDialog"_s, u"接收号码查询"_s,
                                              u"输入要查询的号码"_s, u"edtFind"_s);
    if (ExecDialog(dlg) != QDialog::Accepted)
        return;
    if (!FindNodeByMobile(edit->text().trimmed()))
        ShowInfoBox(notFound);
}

void ReceiverList::DeleteReceiveNode(PNode node)
{
    if (!node)
        return;
    QStringList &numbers = *m_sender->GetSection(SSmsMobiles);
    QStringList &names = *m_sender->GetSection(SSmsNames);
    // The receivers go in one pass over the sections, names and texts with
    // them: a search and removal per number would hang the page on a large
    // group. Each node takes its own receiver: of a number re-sent with two
    // texts, the one whose text it shows.
    QHash<ReceiverKey, int> gone;
    int c = 0;
    auto removeNumber = [&](PNode n) {
        auto *rec = m_tree->GetNodeData<TMyRec>(n);
        if (rec->ImageIndex != 0)
            return;
        ++gone[{rec->Id, rec->Content}];
        ++c;
    };
    // Every number node below the node; the node itself when it is one.
    for (PNode n = m_tree->GetFirstChild(node); n && m_tree->HasAsParent(n, node); n = m_tree->GetNext(n))
        removeNumber(n);
    if (c == 0)
        removeNumber(node);
    RemoveReceivers(numbers, names, m_sender->GetSection(SSmsContents), std::move(gone));
    LowerGroupCounts(node, c);
    m_tree->DeleteNode(node);
}

void ReceiverList::LowerGroupCounts(PNode node, int c)
{
    static const QRegularExpression lastCount(u"\\((\\d+)\\)(?!.*\\()"_s);
    for (PNode p = node->Parent; p && p != m_tree->RootNode(); p = p->Parent) {
        auto *rec = m_tree->GetNodeData<TMyRec>(p);
        const QRegularExpressionMatch m = lastCount.match(rec->Text);
        if (m.hasMatch())
            rec->Text.replace(m.capturedStart(1), m.capturedLength(1), QString::number(m.captured(1).toInt() - c));
        m_tree->InvalidateNode(p);
    }
}

void ReceiverList::RemoveNumbers(const QStringList &numbers)
{
    QHash<QString, int> left;
    for (const QString &m : numbers)
        ++left[m];
    QHash<ReceiverKey, int> gone;
    QList<PNode> nodes;
    for (PNode n = m_tree->GetFirst(); n && !left.isEmpty(); n = m_tree->GetNext(n)) {
        const auto *rec = m_tree->GetNodeData<TMyRec>(n);
        if (rec->ImageIndex != 0)
            continue;
        const auto it = left.find(rec->Id);
        if (it == left.end())
            continue;
        if (--*it == 0)
            left.erase(it);
        ++gone[{rec->Id, rec->Content}];
        nodes.append(n);
    }
    if (nodes.isEmpty())
        return;
    RemoveReceivers(*m_sender->GetSection(SSmsMobiles), *m_sender->GetSection(SSmsNames),
                    m_sender->GetSection(SSmsContents), std::move(gone));
    m_tree->BeginUpdate();
    for (PNode n : nodes) {
        LowerGroupCounts(n, 1);
        m_tree->DeleteNode(n);
    }
    m_tree->EndUpdate();
    m_hooks.changed();
}

void ReceiverList::RemoveNumber(const QString &number)
{
    for (PNode n = m_tree->GetFirst(); n; n = m_tree->GetNext(n)) {
        const auto *rec = m_tree->GetNodeData<TMyRec>(n);
        if (rec->ImageIndex == 0 && rec->Id == number) {
            DeleteReceiveNode(n);
            m_hooks.changed();
            return;
        }
    }
}

// How long one run of a fill may hold the window.
constexpr int FillRunMs = 40;

void ReceiverList::ExtractFromText(const QString &text, Tell tell)
{
    StartScan([text](db::ReadControl *) { return ReadMobiles(text); }, tell, QString());
}

// Read as the address book's "载入号码" reads a file; a file that cannot be
// read is said, and nothing is added.
void ReceiverList::ExtractFromFile(const QString &file)
{
    StartScan([file](db::ReadControl *control) { return cards::FileNumbers(file, control); }, Tell::Numbers, file);
}

bool ReceiverList::StartScan(std::function<MobileReading(db::ReadControl *)> read, Tell tell, const QString &file)
{
    if (m_hooks.locked())
        return false;
    QPointer<QWidget> page(m_page);
    ReceiverList *list = this;
    auto scan = std::make_shared<Scan>();
    if (m_scans++ == 0)
        m_hooks.scanning(true);
    m_reads.push_back(scan);
    const QString mobileField = m_mobileField;
    auto *worker = TUTParasiticThread::Create(
        {[page, list, read, tell, file, scan, mobileField] {
            // Numbers already on the page are skipped with a hashed set on
            // the main thread: the list scan of a plain extraction is
            // quadratic in the receivers.
            MobileReading reading;
            QString failure;
            try {
                reading = read(&scan->control);
            } catch (...) {
                // a failed allocation too: the page says it and goes on
                failure = file.isEmpty() ? u"无法读取号码。"_s : db::FailureNamingFile(file);
                reading = {};
            }
            reading.numbers.sort();
            LeftOut leftOut = RefusedEntries(reading.refused, tell == Tell::Everything);
            // a number the text gives again is told, as a sheet's repeated rows are
            leftOut.repeated = reading.repeats;
            // the blacklist's numbers stay off the page, counted; an address
            // book that cannot be read takes nothing away, and says so
            if (failure.isEmpty() && !reading.numbers.isEmpty()) {
                try {
                    DropBlacklisted(ReadBlacklist(mobileField), reading.numbers, leftOut);
                } catch (const std::exception &e) {
                    QString &notes = scan->control.notes;
                    notes += (notes.isEmpty() ? QString() : u"\n"_s)
                             + u"黑名单无法读取(%1),这些号码没有与黑名单比对。"_s.arg(QString::fromUtf8(e.what()));
                }
            }
            // The list lives as long as its page.
            SyncToMainThread([&] {
                if (page)
                    list->ReadEnded(scan, std::move(reading.numbers), leftOut, failure);
            });
        }},
        {}, true);
    if (!worker) {
        m_reads.remove(scan);
        ScanFinished();
        TellWorkerNotStarted();
        return false;
    }
    if (!m_figure) {
        m_figure = new QTimer(m_page);
        m_figure->setInterval(200);
        QObject::connect(m_figure, &QTimer::timeout, m_page, [this] { ShowProgress(); });
    }
    m_figure->start();
    return true;
}

void ReceiverList::ShowProgress()
{
    if (!m_hooks.progress)
        return;
    if (!m_fills.empty()) {
        const auto &fill = m_fills.front();
        m_hooks.progress(u"已加入%1/%2个号码"_s.arg(fill->next).arg(fill->found.size()));
        return;
    }
    qint64 rows = 0;
    for (const auto &scan : m_reads)
        rows += scan->control.rows.load(std::memory_order_relaxed);
    m_hooks.progress(u"已读取%1行"_s.arg(rows));
}

void ReceiverList::ReadEnded(const std::shared_ptr<Scan> &scan, QStringList found, const LeftOut &leftOut,
                             const QString &failure)
{
    m_reads.remove(scan);
    if (scan->control.Stopped())
        return; // StopScans counted it off
    if (!failure.isEmpty()) {
        ScanFinished();
        ShowInfoBox(failure, u"载入号码"_s);
        return;
    }
    auto fill = std::make_shared<Fill>();
    fill->found = std::move(found);
    fill->leftOut = leftOut;
    fill->notes = scan->control.notes;
    m_fills.push_back(fill);
    if (m_fills.size() == 1)
        FillSome();
}

void ReceiverList::FillSome()
{
    if (m_fills.empty())
        return;
    const std::shared_ptr<Fill> fill = m_fills.front();
    if (m_hooks.locked()) {
        // a job reads the receivers: the rest waits for it
        QTimer::singleShot(50, m_page, [this] { FillSome(); });
        return;
    }
    QStringList &mobiles = *m_sender->GetSection(SSmsMobiles);
    QStringList &names = *m_sender->GetSection(SSmsNames);
    // Numbers typed or removed meanwhile: the set learns the ones added, and
    // is made anew when the list lost some.
    if (fill->known < 0 || mobiles.size() < fill->known) {
        // Room for every number up front: a set or list growing through a
        // million entries would copy them all in one run, a pause of its own.
        const qsizetype rest = fill->found.size() - fill->next;
        fill->present = QSet<QString>();
        fill->present.reserve(mobiles.size() + rest);
        for (const QString &m : std::as_const(mobiles))
            fill->present.insert(m);
        mobiles.reserve(mobiles.size() + rest);
        names.reserve(names.size() + rest);
        fill->added.reserve(fill->added.size() + rest);
    } else {
        for (qsizetype i = fill->known; i < mobiles.size(); ++i)
            fill->present.insert(mobiles.at(i));
    }
    QElapsedTimer run;
    run.start();
    if (!fill->updating) {
        m_tree->BeginUpdate();
        fill->updating = true;
    }
    while (fill->next < fill->found.size() && run.elapsed() < FillRunMs) {
        for (int k = 0; k < 500 && fill->next < fill->found.size(); ++k) {
            const QString &m = fill->found.at(fill->next++);
            if (fill->present.contains(m)) {
                ++fill->leftOut.present;
                continue;
            }
            fill->present.insert(m);
            mobiles.append(m);
            names.append(QString());
            m_hooks.addNumberNode(QString(), m, nullptr);
            fill->added.append(m);
        }
    }
    fill->known = mobiles.size();
    if (fill->next < fill->found.size()) {
        ShowProgress();
        QTimer::singleShot(0, m_page, [this] { FillSome(); });
        return;
    }
    m_fills.pop_front();
    m_tree->EndUpdate();
    ScanFinished();
    m_hooks.changed();
    if (!m_fills.empty())
        QTimer::singleShot(0, m_page, [this] { FillSome(); });
    TellLeftOut(int(fill->added.size()), fill->leftOut, fill->notes);
    // A big fill's lists (a million numbers and the set of them) are freed
    // in a turn of their own, not on top of the update's end.
    QTimer::singleShot(0, m_page, [fill] {});
}

void ReceiverList::ScanFinished()
{
    if (--m_scans <= 0) {
        m_scans = 0;
        if (m_figure)
            m_figure->stop();
        m_hooks.scanning(false);
    }
}

void ReceiverList::StopScans()
{
    for (const auto &scan : m_reads) {
        scan->control.stop = true;
        ScanFinished();
    }
    // the worker of a stopped read still ends; it finds its scan gone
    m_reads.clear();
    if (m_fills.empty())
        return;
    // what a fill added goes again: the load is undone as a whole
    QStringList added;
    int updates = 0;
    for (const auto &fill : m_fills) {
        added += fill->added;
        updates += fill->updating;
        ScanFinished();
    }
    m_fills.clear();
    RemoveNumbers(added);
    while (updates-- > 0)
        m_tree->EndUpdate();
    m_hooks.changed();
}

void ReceiverList::AppendFound(const QStringList &found)
{
    QStringList &mobiles = *m_sender->GetSection(SSmsMobiles);
    const qsizetype before = mobiles.size();
    LeftOut leftOut;
    QSet<QString> present(mobiles.cbegin(), mobiles.cend());
    for (const QString &m : found)
        leftOut.present += present.contains(m);
    // Numbers typed meanwhile are not taken twice.
    AddReceivers(found, {}, [](const QString &) { return true; });
    m_hooks.changed();
    TellLeftOut(int(mobiles.size() - before), leftOut);
}

} // namespace vq::compose
