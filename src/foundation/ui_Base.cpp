// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_Base.h"

#include "OutsideStart.h"
#include "ProgramFolder.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <deque>
#include <new>
#include <set>

using namespace Qt::StringLiterals;

// Gives the program its message boxes, file dialogs, an adjustable clock with one-shot timers, and
// small helpers for dialogs and for opening files. Message boxes and file dialogs take the same
// path: each request is recorded, then answered from a queue if one is waiting, then given up as
// cancelled where the platform has no screen and no watcher is set, and only otherwise shown. A
// watcher gets the real dialog shortly after it opens. The clock runs on real time until it is
// switched to manual, after which time moves only through AdvanceClock, which also fires the
// timers that fall due. The queues, records and watchers are plain globals without a lock.
QString NewCardGroup;

namespace {

// Answers for coming message boxes, used from the front, one per box. While any is queued, no box
// is shown.
std::deque<QMessageBox::StandardButton> g_answers;
QList<vq::ShownMessageBox> g_shown;
// queued file names, each with the filter a save dialog reports (null: none)
std::deque<std::pair<QString, QString>> g_fileNames;
QList<vq::ShownFileDialog> g_shownFileDialogs;
vq::MessageBoxWatcher g_watcher;
vq::FileDialogWatcher g_fileWatcher;

// On these platforms nobody can click a button, so a modal dialog would block for good unless a
// watcher answers it.
bool headless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == u"offscreen"_s || platform == u"minimal"_s;
}

QWidget *mainWindow()
{
    // The active window comes first, so that a box opened from a dialog belongs to that dialog.
    // Without one, the first visible top-level window that is no dialog is used; null leaves the
    // new dialog without a parent.
    if (QWidget *w = QApplication::activeWindow())
        return w->window();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !qobject_cast<QDialog *>(w))
            return w;
    }
    return nullptr;
}

QMessageBox::StandardButton escapeButton(QMessageBox::StandardButtons buttons)
{
    // The order goes from the least committing answer to the most: Yes|No gives No, and Ok alone
    // gives Ok. NoButton comes back when none of the four is offered.
    for (auto b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok, QMessageBox::Yes}) {
        if (buttons.testFlag(b))
            return b;
    }
    return QMessageBox::NoButton;
}

bool openUrl(const QUrl &url)
{
    return vq::platform::StartOutside({.address = url});
}

QUrl toUrl(const QString &text)
{
    // An existing path is tried first, so that a file name is not taken for a web address. Only
    // text that names no existing file goes through Qt's guessing of addresses.
    const QString native = vq::platform::nativePath(text);
    if (QFileInfo::exists(native))
        return QUrl::fromLocalFile(QFileInfo(native).absoluteFilePath());
    return QUrl::fromUserInput(text);
}

} // namespace

namespace vq {

QString ApplicationTitle()
{
    if (!AppTitle.isEmpty())
        return AppTitle;
    return QGuiApplication::applicationDisplayName();
}

QMessageBox::StandardButton MessageBox(const QString &text, const QString &caption, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    const QString title = caption.isEmpty() ? ApplicationTitle() : caption;
    // Recorded before any answer is looked for, so boxes answered from the queue or never shown
    // are in the list as well.
    g_shown << ShownMessageBox{text, title, icon, buttons, defaultButton};
    if (!g_answers.empty()) {
        // A queued answer is returned as it stands, without comparing it with `buttons`, and it
        // takes precedence over a watcher.
        const auto answer = g_answers.front();
        g_answers.pop_front();
        return answer;
    }
    if (headless() && !g_watcher) {
        qWarning().noquote() << "message box without an answer:" << text;
        return escapeButton(buttons);
    }
    QMessageBox box(icon, title, text, buttons, mainWindow());
    LabelMessageBoxButtons(box);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (g_watcher) {
        // Seen once it is shown and its layout and first paint have run.
        QTimer::singleShot(50, &box, [&box, watcher = g_watcher] {
            QApplication::processEvents();
            const QMessageBox::StandardButton answer = watcher(box);
            if (QAbstractButton *b = box.button(answer))
                b->click();
            else
                box.reject();
        });
    }
    const int result = box.exec();
    // Without a clicked button, the result of exec() names no standard button. The cautious choice
    // among the offered ones stands in, so callers never have to handle a dismissed box
    // separately.
    return box.clickedButton() ? QMessageBox::StandardButton(result) : escapeButton(buttons);
}

void LabelMessageBoxButtons(QMessageBox &box)
{
    const struct
    {
        QMessageBox::StandardButton button;
        QString label;
    } labels[] = {{QMessageBox::Ok, u"确定"_s},
                  {QMessageBox::Cancel, u"取消"_s},
                  {QMessageBox::Yes, u"是"_s},
                  {QMessageBox::No, u"否"_s}};
    // Buttons the box doesn't have come back as null and are passed over, so one table serves
    // every combination.
    for (const auto &l : labels) {
        if (QAbstractButton *b = box.button(l.button))
            b->setText(l.label);
    }
}

void PushMessageBoxAnswer(QMessageBox::StandardButton answer) { g_answers.push_back(answer); }

QList<QMessageBox::StandardButton> TakeQueuedMessageBoxAnswers()
{
    // Returns the answers nobody used and empties the queue, so that leftovers can't answer a
    // later, unrelated box.
    QList<QMessageBox::StandardButton> left(g_answers.begin(), g_answers.end());
    g_answers.clear();
    return left;
}

// The previous watcher is handed back, so a caller can put it in place again when done.
MessageBoxWatcher SetMessageBoxWatcher(MessageBoxWatcher watcher) { return std::exchange(g_watcher, std::move(watcher)); }

QList<ShownMessageBox> TakeShownMessageBoxes()
{
    QList<ShownMessageBox> out;
    out.swap(g_shown);
    return out;
}

FileDialogWatcher SetFileDialogWatcher(FileDialogWatcher watcher)
{
    return std::exchange(g_fileWatcher, std::move(watcher));
}

void PushFileDialogAnswer(const QString &fileName) { g_fileNames.push_back({fileName, QString()}); }
void PushFileDialogAnswer(const QString &fileName, const QString &selectedFilter)
{
    g_fileNames.push_back({fileName, selectedFilter});
}

QStringList TakeQueuedFileDialogAnswers()
{
    // Only the file names are returned; the filters queued with them are dropped.
    QStringList left;
    for (const auto &answer : g_fileNames)
        left << answer.first;
    g_fileNames.clear();
    return left;
}

QStringList QtFileFilters(const QString &filter)
{
    // the pattern list of "说明(…)": the text inside the last parentheses
    static const QRegularExpression described(u"^(.*)\\(([^()]*)\\)\\s*$"_s);
    auto patternsOf = [](const QString &list) {
        // Patterns may be separated by semicolons or by white space, while Qt's filters want
        // single spaces: "*.xls;*.xlsx" becomes "*.xls *.xlsx".
        QStringList patterns = list.split(QRegularExpression(u"[;\\s]+"_s), Qt::SkipEmptyParts);
        return patterns.join(u' ');
    };
    // Builds one Qt entry. An explicit pattern list wins over the one in the description, whose
    // parentheses are then replaced: "表格(*.xls)|*.xls;*.xlsx" becomes "表格(*.xls *.xlsx)". A null
    // list means that none was given, and the patterns inside the description's own parentheses
    // are used.
    auto entry = [&](QString description, const QString &patternList) {
        description = description.trimmed();
        const QRegularExpressionMatch m = described.match(description);
        const QString patterns = patternsOf(patternList.isNull() && m.hasMatch() ? m.captured(2) : patternList);
        if (m.hasMatch())
            description = m.captured(1);
        if (patterns.isEmpty())
            return description;
        return description + u'(' + patterns + u')';
    };
    QStringList entries;
    if (filter.contains(u'|')) {
        const QStringList parts = filter.split(u'|');
        // The "|" form is a run of pairs, a description and then its patterns. A pair with both
        // halves blank is skipped, which is what a trailing "|" leaves; a last description without
        // a partner gets a null pattern list.
        for (qsizetype i = 0; i < parts.size(); i += 2) {
            if (parts.at(i).trimmed().isEmpty() && parts.value(i + 1).trimmed().isEmpty())
                continue;
            entries.append(entry(parts.at(i), i + 1 < parts.size() ? parts.at(i + 1) : QString()));
        }
    } else {
        for (const QString &part : filter.split(u";;"_s, Qt::SkipEmptyParts))
            entries.append(entry(part, QString()));
    }
    return entries;
}

QString QtFileFilter(const QString &filter)
{
    return QtFileFilters(filter).join(u";;"_s);
}

QList<ShownFileDialog> TakeShownFileDialogs()
{
    QList<ShownFileDialog> out;
    out.swap(g_shownFileDialogs);
    return out;
}

namespace {
// The caller's entries of a filter beside the dialog's, for the selected one.
struct FilterEntries
{
    QStringList own;
    QStringList dialog;

    explicit FilterEntries(const QString &filter) : dialog(QtFileFilters(filter))
    {
        if (filter.contains(u'|')) {
            const QStringList parts = filter.split(u'|');
            // This uses the same pairs and the same skip rule as QtFileFilters. The two lists have
            // to stay in step, because map() translates by position alone; a change to one loop
            // needs the same change in the other.
            for (qsizetype i = 0; i < parts.size(); i += 2)
                if (!parts.at(i).trimmed().isEmpty() || !parts.value(i + 1).trimmed().isEmpty())
                    own.append(parts.at(i).trimmed());
        } else {
            own = filter.split(u";;"_s, Qt::SkipEmptyParts);
        }
    }
    // one list's entry as the other list has it (the text itself when unknown)
    static QString map(const QString &text, const QStringList &from, const QStringList &to)
    {
        // With "表格(*.xls)|*.xls;*.xlsx", the caller's "表格(*.xls)" and the dialog's "表格(*.xls
        // *.xlsx)" both stand at index 0, so either one leads to the other.
        const qsizetype i = from.indexOf(text);
        return i >= 0 && i < to.size() ? to.at(i) : text;
    }
};

template<typename Dialog>
QString fileDialog(const QString &caption, const QString &dir, const QString &filter, Dialog dialog,
                   QString *selectedFilter = nullptr)
{
    const FilterEntries entries(filter);
    // the newest ones are what a test asks about; a long session keeps few
    constexpr qsizetype KeptFileDialogs = 64;
    // The oldest record is dropped before the new one is added, which keeps the list at 64 at
    // most.
    if (g_shownFileDialogs.size() >= KeptFileDialogs)
        g_shownFileDialogs.removeFirst();
    g_shownFileDialogs.append({caption, dir, entries.dialog.join(u";;"_s)});
    if (!g_fileNames.empty()) {
        auto [name, chosen] = g_fileNames.front();
        g_fileNames.pop_front();
        // A null filter means that the answer was queued without one, and the caller's selection
        // stays as it was.
        if (selectedFilter && !chosen.isNull())
            *selectedFilter = chosen;
        return name;
    }
    if (headless() && !g_fileWatcher)
        return {};
    QString selected;
    if (selectedFilter)
        selected = FilterEntries::map(*selectedFilter, entries.own, entries.dialog);
    // The dialog works on its own copy of the selection, in Qt's form. The caller's variable is
    // written only when a file was chosen, so cancelling leaves it unchanged.
    const QString name = dialog(entries.dialog.join(u";;"_s), selectedFilter ? &selected : nullptr);
    if (selectedFilter && !name.isEmpty())
        *selectedFilter = FilterEntries::map(selected, entries.dialog, entries.own);
    return name;
}
} // namespace

namespace {

// The file list's columns in Chinese forms whatever the desktop's locale:
// Qt's list writes sizes and dates in the system's locale ("293 bytes",
// "14 Dec 2026 12:21:03", "KiB") and types in English ("Folder").
class ChineseFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        // Only the displayed text of size, type and date is replaced. The name column and all
        // other roles, such as icons and alignment, pass through from the file model.
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : FileSizeText(info.size());
        case 2:
            if (info.isDir())
                return u"文件夹"_s;
            return info.suffix().isEmpty() ? u"文件"_s : info.suffix().toUpper() + u" 文件"_s;
        default:
            return FileTimeText(info.lastModified());
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList titles{u"名称"_s, u"大小"_s, u"类型"_s, u"修改日期"_s};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles.size())
            return titles.at(section);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// Qt's own file dialog (never the desktop's, whose words follow the
// desktop's language), its list in Chinese forms; a watcher set by a test
// sees it once it is shown.
QString ShowFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &qtFilter,
                       bool save, QString *selectedFilter)
{
    QFileDialog dialog(parent, caption, dir, qtFilter);
    // Set before the other properties, as Qt asks for this option. The proxy model and the tree
    // view used below exist only in Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
    // Qt sizes the size, type and date columns for its own English forms:
    // "XLS 文件" and "2026/12/14 12:21" would be cut. They take their words' room.
    if (auto *view = dialog.findChild<QTreeView *>(u"treeView"_s)) {
        for (int column = 1; column <= 3; ++column)
            view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    dialog.setLocale(QLocale(QLocale::Chinese, QLocale::China));
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (g_fileWatcher) {
        QTimer::singleShot(50, &dialog, [&dialog, watcher = g_fileWatcher] {
            QApplication::processEvents();
            watcher(dialog);
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    // value(0) gives an empty string for an empty list, the same result as a cancelled dialog.
    return dialog.selectedFiles().value(0);
}
} // namespace

QString FileSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + u" 字节"_s;
    static const QStringList units{u"KB"_s, u"MB"_s, u"GB"_s, u"TB"_s};
    double size = double(bytes) / 1024;
    qsizetype unit = 0;
    // Stops at TB however large the number is. 1536 bytes give "1.5 KB" and 153600 give "150 KB":
    // one decimal below 100, none from there on.
    while (size >= 1024 && unit + 1 < units.size()) {
        size /= 1024;
        ++unit;
    }
    return QString::number(size, 'f', size < 100 ? 1 : 0) + u' ' + units.at(unit);
}

QString FileTimeText(const QDateTime &time)
{
    return time.toString(u"yyyy/M/d HH:mm"_s);
}

QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return fileDialog(caption, dir, filter, [&](const QString &qtFilter, QString *) {
        return ShowFileDialog(parent, caption, dir, qtFilter, false, nullptr);
    });
}

QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        QString *selectedFilter)
{
    return fileDialog(
        caption, dir, filter,
        [&](const QString &qtFilter, QString *selected) {
            return ShowFileDialog(parent, caption, dir, qtFilter, true, selected);
        },
        selectedFilter);
}

// ---------------------------------------------------------------------------
// Clock

struct UIClockState
{
    bool manual = false;
    qint64 now = 0;
    // What AdvanceClock advanced since SetManualClock: the dates move on
    // with it. Read on any thread.
    std::atomic<qint64> shift{0};
    std::set<TUITimer *> timers; // those with a manual shot pending

    static UIClockState &get()
    {
        static UIClockState state;
        return state;
    }
    // The first timer due at `target` or before, or null.
    TUITimer *firstDue(qint64 target) const
    {
        TUITimer *next = nullptr;
        for (TUITimer *t : timers) {
            // The strict comparison keeps the first of several timers due at the same moment. The
            // set is ordered by address, so such timers don't necessarily fire in the order they
            // were started.
            if (t->FDue <= target && (!next || t->FDue < next->FDue))
                next = t;
        }
        return next;
    }
    static qint64 due(const TUITimer *t) { return t->FDue; }
    static void fire(TUITimer *t)
    {
        // The timer is taken off the list before its handler runs, so the handler can start it
        // again without the new shot being erased. After the call `t` may no longer exist and must
        // not be touched.
        t->FDue = -1;
        get().timers.erase(t);
        // A copy: the handler may delete its own timer.
        if (const std::function<void()> handler = t->FOnTimeout)
            handler();
    }
};

qint64 ClockMSecs()
{
    if (UIClockState::get().manual)
        return UIClockState::get().now;
    // The real clock starts at the first call in this mode, so a single value means nothing by
    // itself; only differences between two calls do.
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

void SetManualClock(bool manual)
{
    // Only the mode and the shift of the dates change here. The manual time itself is kept, so it
    // goes on from its last value when manual mode is entered again.
    UIClockState::get().manual = manual;
    UIClockState::get().shift = 0;
}

QDateTime CurrentDateTime()
{
    return QDateTime::currentDateTime().addMSecs(UIClockState::get().shift);
}

void AdvanceClock(qint64 msecs)
{
    UIClockState &state = UIClockState::get();
    // A negative amount counts as zero, so the call can't be used to turn time back; timers
    // already due still fire.
    const qint64 target = state.now + std::max<qint64>(msecs, 0);
    // The dates move with the clock, also while a timer's handler runs.
    const auto moveTo = [&state](qint64 to) {
        state.shift += to - state.now;
        state.now = to;
    };
    // The next timer is looked up afresh on each round, because a handler may start, stop or
    // delete timers. From 0, advancing by 100 with a shot due at 30 whose handler starts another
    // of 50 fires both, at 30 and at 80, and ends at 100.
    while (TUITimer *next = state.firstDue(target)) {
        moveTo(std::max(state.now, UIClockState::due(next)));
        UIClockState::fire(next);
    }
    moveTo(target);
}

TUITimer::TUITimer(std::function<void()> onTimeout)
    : FOnTimeout(std::move(onTimeout))
{
}

TUITimer::~TUITimer()
{
    // The set holds plain pointers, so a timer has to leave it before its memory goes.
    UIClockState::get().timers.erase(this);
}

void TUITimer::Start(int msecs)
{
    // A pending shot is cancelled in either mode first, so a timer never has more than one pending
    // and a restart counts from now.
    Stop();
    msecs = std::max(msecs, 0);
    UIClockState &state = UIClockState::get();
    if (state.manual) {
        FDue = state.now + msecs;
        state.timers.insert(this);
        return;
    }
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setSingleShot(true);
        FTimer->setTimerType(Qt::PreciseTimer);
        // The QTimer is also the context of the connection, so the connection ends together with
        // it. The handler is copied before the call for the same reason as in UIClockState::fire.
        QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] {
            if (const std::function<void()> handler = FOnTimeout)
                handler();
        });
    }
    FTimer->start(msecs);
}

void TUITimer::Stop()
{
    FDue = -1;
    UIClockState::get().timers.erase(this);
    if (FTimer)
        FTimer->stop();
}

bool TUITimer::IsActive() const
{
    // A due time of 0 or more marks a pending manual shot; Stop() and firing set it back to -1.
    // The real timer is asked otherwise.
    return FDue >= 0 || (FTimer && FTimer->isActive());
}

int TUITimer::RemainingMsecs() const
{
    if (FDue >= 0)
        return int(std::max<qint64>(FDue - UIClockState::get().now, 0));
    if (FTimer && FTimer->isActive())
        return std::max(FTimer->remainingTime(), 0);
    return 0;
}


} // namespace vq

// ---------------------------------------------------------------------------

void ShowInfoBox(const QString &text, const QString &caption)
{
    vq::MessageBox(text, caption, QMessageBox::Information, QMessageBox::Ok);
}

bool ShowConfirmBox(const QString &text, const QString &caption)
{
    // Anything but Yes counts as a refusal. A box dismissed without a click gives No by way of
    // escapeButton, and so does an unanswered one on a platform without a screen.
    return vq::MessageBox(text, caption, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void TellWorkerNotStarted()
{
    if (vq::WorkersStopping())
        return;
    if (!vq::IsMainThread()) {
        // Widgets may be used only on the main thread, so a worker posts the call to the
        // application object's thread and returns at once. The posted call runs through this
        // function from the top and so checks again whether the workers are stopping.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { TellWorkerNotStarted(); }, Qt::QueuedConnection);
        return;
    }
    vq::MessageBox(vq::WorkerNotStartedText(), QString(), QMessageBox::Warning, QMessageBox::Ok);
}

void RunShowingErrors(const std::function<void()> &command)
{
    QString message;
    try {
        // Errors derived from std::exception end here and become a message box; other thrown types
        // pass on to the caller. bad_alloc is caught first because it is itself a std::exception.
        command();
        return;
    } catch (const std::bad_alloc &) {
        // said in the program's words, never by the exception's name
        message = QStringLiteral("内存不足,操作未完成。");
    } catch (const std::exception &e) {
        // the program's own failures carry their text as UTF-8
        message = QString::fromUtf8(e.what());
    }
    vq::MessageBox(message.isEmpty() ? QStringLiteral("操作失败。") : message, QString(), QMessageBox::Critical,
                   QMessageBox::Ok);
}

void OpenWithExplorer(const QString &argument)
{
    openUrl(QUrl::fromUserInput(argument));
}

void OpenDocument(const QString &fileOrAddress)
{
    openUrl(toUrl(fileOrAddress));
}

bool OpenHelpFile(const QString &argument)
{
    QString file = vq::platform::nativePath(argument);
    // A relative name is appended directly to AppPath, which therefore has to end with a
    // separator. A missing file or a folder gives false and nothing is opened.
    if (QFileInfo(file).isRelative())
        file = AppPath + file;
    if (!QFileInfo(file).isFile())
        return false;
    return openUrl(QUrl::fromLocalFile(file));
}

// ---------------------------------------------------------------------------
// TVqUIHelper

QDialog *TVqUIHelper::CreateDialog(const QString &title, QWidget *control)
{
    auto *form = new QDialog(mainWindow());
    form->setWindowTitle(title);
    form->setSizeGripEnabled(true);
    form->resize(400, 300);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(DialogColor));
    form->setPalette(pal);
    form->setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (control) {
        // The dialog takes ownership of the control, which is deleted with it. setParent hides a
        // widget, hence the show() below.
        control->setParent(form);
        layout->addWidget(control, 1);
        control->show();
    }

    // OK at 200 and Cancel at 100 from the right edge, 3 from the panel's top.
    auto *panel = new QWidget(form);
    panel->setObjectName(u"ButtonPanel"_s);
    panel->setFixedHeight(30);
    auto *buttons = new QHBoxLayout(panel);
    // From the right edge: 40 of margin and 60 of button put Cancel's left side at 100, and 40 of
    // spacing and 60 more put OK's at 200. The height adds up as 3 + 26 + 1 = 30.
    buttons->setContentsMargins(0, 3, 40, 1);
    buttons->setSpacing(40);
    buttons->addStretch(1);
    auto *ok = new QPushButton(u"确定"_s, panel);
    ok->setObjectName(u"OKButton"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"取消"_s, panel);
    cancel->setObjectName(u"CancelButton"_s);
    for (QPushButton *b : {ok, cancel}) {
        b->setFixedSize(60, 26);
        buttons->addWidget(b);
    }
    QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    layout->addWidget(panel);

    if (QWidget *owner = mainWindow()) {
        const QRect r = owner->frameGeometry();
        // Half of the 400 by 300 size set above, which centres the dialog on its owner. Both
        // places have to change together.
        form->move(r.center() - QPoint(200, 150));
    }
    return form;
}

void TVqUIHelper::ClearWinControl(QWidget *container)
{
    if (!container)
        return;
    // Empties one control by its kind and then goes down into plain containers. A spin box matches
    // no branch and is not entered either, so it keeps its value.
    if (auto *e = qobject_cast<QLineEdit *>(container))
        e->clear();
    else if (auto *m = qobject_cast<QPlainTextEdit *>(container))
        m->clear();
    else if (auto *t = qobject_cast<QTextEdit *>(container))
        t->clear();
    else if (auto *c = qobject_cast<QComboBox *>(container)) {
        // A fixed list can't show free text, so it is set to no selection; its items stay in both
        // cases.
        if (c->isEditable())
            c->setEditText(QString());
        else
            c->setCurrentIndex(-1);
    } else if (auto *l = qobject_cast<QListWidget *>(container))
        l->clear();
    else if (auto *tw = qobject_cast<QTreeWidget *>(container))
        tw->clear();
    else if (auto *table = qobject_cast<QTableWidget *>(container)) {
        // A name/value list keeps its names and loses its values.
        if (table->property("nameValueList").toBool()) {
            for (int row = 0; row < table->rowCount(); ++row) {
                if (QTableWidgetItem *item = table->item(row, 1))
                    item->setText(QString());
            }
        } else {
            // Removes the rows only; the columns and their headers stay.
            table->setRowCount(0);
        }
    }
    // The inner parts of compound inputs are theirs, not separate controls.
    if (qobject_cast<QComboBox *>(container) || qobject_cast<QAbstractSpinBox *>(container)
        || qobject_cast<QAbstractItemView *>(container) || qobject_cast<QTextEdit *>(container)
        || qobject_cast<QPlainTextEdit *>(container) || qobject_cast<QLineEdit *>(container))
        return;
    for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        ClearWinControl(child);
}

void TVqUIHelper::SetBtnImage(QAbstractButton *button, const QString &pictureFile)
{
    const QString file = vq::platform::nativePath(pictureFile);
    // Without a picture file the button is left as it is and keeps its text as its label.
    if (!button || !QFileInfo::exists(file))
        return;
    const QPixmap glyph(file);
    button->setText(QString());
    button->setIcon(QIcon(glyph));
    // Shows the picture at its own size; otherwise the style's default icon size would apply.
    if (!glyph.isNull())
        button->setIconSize(glyph.size());
}

QLineEdit *BuildOneLineInputDialog(QDialog &dialog, const QString &dialogName, const QString &title,
                                   const QString &prompt, const QString &editName)
{
    dialog.setObjectName(dialogName);
    dialog.setWindowTitle(title);
    // The children are placed at fixed coordinates without a layout, so the dialog must not be
    // resized. They all belong to `dialog`, and the returned edit is valid only as long as it
    // lives.
    dialog.setFixedSize(260, 105);
    QPalette pal = dialog.palette();
    pal.setColor(QPalette::Window, QColor(0xD5, 0xDE, 0xF2)); // 15916757
    dialog.setPalette(pal);
    auto *label = new QLabel(prompt, &dialog);
    label->move(20, 13);
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(editName);
    edit->setGeometry(120, 10, 100, 22);
    auto *ok = new QPushButton(u"确定"_s, &dialog);
    ok->setGeometry(40, 35, 60, 26);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"取消"_s, &dialog);
    cancel->setGeometry(140, 35, 60, 26);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return edit;
}
