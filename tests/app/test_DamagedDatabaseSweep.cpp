// SPDX-License-Identifier: GPL-3.0-or-later
// The program started offline over a damaged database file (4,096 bytes of
// "x" in place of "data.mdb", then of "logs.mdb"), and every command a user
// can reach from its main window pressed: the menus and tool bar, the pages
// the window shows, and every window they open, found by walking what shows
// on the screen rather than by a list. Every question is answered 是; a file
// dialog is first cancelled, then the command is pressed again and the
// dialog given a small file of its kind. No command may end the program:
// the process lives and the main window stays.
//
// Each damage runs in a process of its own (this test started again), so an
// exception that escapes an event handler, which ends the process, fails the
// test with the last command pressed.

#include "ProgramWindowsFixture.h"

#include "../compose/MmsTestUtil.h"
#include "TestFiles.h"
#include "XlsWriter.h"
#include "ut_FileDownLoadThread.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

// Commands the sweep never presses, by their window (empty: any) and their
// name or the text they show, and why: each would end the program or the
// user's session as it is meant to, or reach beyond the test.
const struct
{
    const char16_t *window;
    const char16_t *command;
    const char *why;
} Skipped[] = {
    {u"", u"退出系统", "quits the program"},
    {u"", u"注销", "logs the user off"},
    {u"", u"关机", "powers the computer off (\"退出软件时自动关机\": when the program ends)"},
    {u"", u"重新启动", "restarts the program"},
    {u"TVqAccountSettingForm", u"b_Save",
     "points the program at the service chosen in its list, a real one, instead of the test's"},
};

// A command that closes the window it is on: pressed last, after the rest.
bool closes(const QString &text, const QString &name)
{
    static const QRegularExpression texts(u"^(关闭|取消|退出|返回|确定|确认|完成|保存并退出|OK|Cancel|Close)"_s);
    static const QRegularExpression names(u"(close|cancel|cancle|exit|_ok$|_sure$)"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    QString plain = text;
    plain.remove(u'&');
    return texts.match(plain.trimmed()).hasMatch() || names.match(name).hasMatch();
}

QString plainText(const QString &text)
{
    QString t = text;
    return t.remove(u'&').trimmed();
}

// Small files of each kind a file dialog asks for, made fresh for each
// answer (a save dialog may write over it).
class AnswerFiles
{
public:
    // A new file for a dialog with `filter` (as the dialog gets it).
    QString forFilter(const QString &filter)
    {
        static const QRegularExpression pattern(u"\\*\\.([A-Za-z0-9]+)"_s);
        const QRegularExpressionMatch m = pattern.match(filter);
        const QString ext = m.hasMatch() ? m.captured(1).toLower() : u"txt"_s;
        const QString folder = m_dir.filePath(QString::number(++m_count));
        QDir().mkpath(folder);
        const QString file = folder + u"/巡检."_s + ext;
        make(file, ext);
        return file;
    }

private:
    static void make(const QString &file, const QString &ext)
    {
        const QStringList columns{u"姓名"_s, u"手机号码"_s, u"类别"_s};
        const QList<QStringList> rows{{u"张三"_s, u"13800000001"_s, u"客户"_s}};
        if (ext == u"xls"_s || ext == u"xlsx"_s) {
            QString error;
            EXPECT_TRUE(vq::db::writeWorkbook(file, u"Sheet1"_s, columns, rows, &error)) << error.toStdString();
        } else if (ext == u"tms"_s) {
            vq::test::makePackage(file, {{5, Qt::red, u"巡检"_s}});
        } else if (ext == u"jpg"_s || ext == u"jpeg"_s || ext == u"bmp"_s || ext == u"png"_s || ext == u"gif"_s) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor(40, 120, 200));
            image.save(file, ext == u"gif"_s ? "PNG" : nullptr);
        } else if (ext == u"mdb"_s) {
            vq::test::writeFile(file, QByteArray(4096, 'x'));
        } else {
            // the fixed format: a header line naming the columns, then rows
            const QString sep = ext == u"csv"_s ? u","_s : u"\t"_s;
            QString text = columns.join(sep) + u"\r\n"_s;
            for (const QStringList &row : rows)
                text += row.join(sep) + u"\r\n"_s;
            vq::test::writeFile(file, text.toUtf8());
        }
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

// Walks the windows of the program from its main window and presses every
// command it finds once. A window is a top-level window or a page of the
// main window; a command belongs to the nearest window it is in.
class Sweep
{
public:
    explicit Sweep(QWidget *main) : m_main(main) {}

    void run()
    {
        // the page the main window shows, then the window itself
        if (QWidget *page = pages()->currentWidget()) {
            m_pages.insert(unitKey(page));
            sweep(page);
        }
        if (alive())
            sweep(m_main);
    }

    int pressed() const { return m_pressed; }
    const QSet<QString> &windows() const { return m_windows; }
    const QStringList &failures() const { return m_failures; }
    bool alive() const { return m_main && ::VqMainForm && m_main->isVisible(); }

private:
    QStackedWidget *pages() const { return m_main->findChild<QStackedWidget *>(u"p_Pages"_s); }

    // The window a widget is in: a top-level window (not a menu) or a page.
    QWidget *unitOf(QObject *object) const
    {
        for (QObject *o = object; o; o = o->parent()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || qobject_cast<QMenu *>(w))
                continue;
            if (w->isWindow() || (w->parentWidget() && w->parentWidget() == pages()))
                return w;
        }
        return nullptr;
    }
    static QString unitKey(QWidget *unit)
    {
        return QString::fromLatin1(unit->metaObject()->className()) + u':' + unit->objectName() + u':'
               + unit->windowTitle();
    }
    // A button's name with the choices of the window's radio buttons, so
    // that a button is pressed again after each choice (the import
    // chooser's "开始导入" once for each kind of file).
    QString commandKey(QWidget *unit, QObject *command) const
    {
        QString key = unitKey(unit) + u'|' + commandName(command);
        auto *b = qobject_cast<QAbstractButton *>(command);
        if (!b || b->isCheckable() || closes(b->text(), b->objectName()))
            return key;
        for (QRadioButton *r : unit->findChildren<QRadioButton *>())
            if (r->isChecked() && r->isVisible() && unitOf(r) == unit)
                key += u'@' + commandName(r);
        return key;
    }
    // A list, table or tree with rows: choosing its first row and opening it
    // (a double click) is a command, held by a child of the view.
    class RowOpener : public QObject
    {
    public:
        explicit RowOpener(QAbstractItemView *view) : QObject(view), view(view) {}
        QAbstractItemView *view;
    };
    static RowOpener *rowView(QObject *command)
    {
        auto *opener = dynamic_cast<RowOpener *>(command);
        return opener && opener->view->model() && opener->view->model()->rowCount() > 0 ? opener : nullptr;
    }
    static QString commandName(QObject *command)
    {
        if (ownMenu(command))
            return command->objectName() + u":menu"_s;
        if (RowOpener *opener = rowView(command))
            return opener->view->objectName() + u":row"_s;
        if (!command->objectName().isEmpty())
            return command->objectName();
        if (auto *a = qobject_cast<QAction *>(command))
            return plainText(a->text());
        if (auto *b = qobject_cast<QAbstractButton *>(command))
            return plainText(b->text());
        return {};
    }
    static QString commandText(QObject *command)
    {
        if (auto *a = qobject_cast<QAction *>(command))
            return a->text();
        if (auto *b = qobject_cast<QAbstractButton *>(command))
            return b->text();
        return {};
    }
    static bool skipped(QWidget *unit, QObject *command)
    {
        const QString text = plainText(commandText(command));
        for (const auto &s : Skipped) {
            const QString window = QString::fromUtf16(s.window), name = QString::fromUtf16(s.command);
            if ((window.isEmpty() || unit->objectName() == window) && (command->objectName() == name || text.contains(name)))
                return true;
        }
        return false;
    }

    // A control with a menu of its own (a list's right-click menu): opening
    // it is a command, and so is each of its items.
    static bool ownMenu(QObject *command)
    {
        auto *w = qobject_cast<QWidget *>(command);
        return w && !qobject_cast<QAbstractButton *>(w) && w->contextMenuPolicy() == Qt::CustomContextMenu
               && !w->objectName().isEmpty();
    }

    // A command a user can press in the window now.
    bool reachable(QWidget *unit, QObject *command) const
    {
        if (RowOpener *opener = rowView(command))
            command = opener->view;
        else if (dynamic_cast<RowOpener *>(command))
            return false;
        if (ownMenu(command) || qobject_cast<QAbstractItemView *>(command)) {
            auto *w = static_cast<QWidget *>(command);
            return w->isEnabled() && w->isVisible() && unitOf(w) == unit;
        }
        if (auto *a = qobject_cast<QAction *>(command)) {
            if (a->isSeparator() || plainText(a->text()).isEmpty() || a->menu() || !a->isEnabled())
                return false;
            if (!a->isVisible() && a->shortcut().isEmpty())
                return false;
            QObject *owner = a->parent();
            while (qobject_cast<QMenu *>(owner))
                owner = owner->parent();
            auto *w = qobject_cast<QWidget *>(owner);
            return w && w->isVisible() && unitOf(w) == unit;
        }
        auto *b = qobject_cast<QAbstractButton *>(command);
        if (!b || !b->isEnabled() || !b->isVisible() || b->objectName().startsWith(u"qt_"_s) || unitOf(b) != unit)
            return false;
        // a tool bar's button of an action: the action is pressed itself
        if (auto *t = qobject_cast<QToolButton *>(b); t && t->defaultAction())
            return false;
        for (QWidget *w = b->parentWidget(); w && w != unit; w = w->parentWidget())
            if (qobject_cast<QTabBar *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
                || qobject_cast<QCalendarWidget *>(w) || qobject_cast<QScrollBar *>(w))
                return false;
        return true;
    }

    // The next command of the window not pressed yet; one that closes the
    // window only when no other is left (`last`).
    QObject *next(QWidget *unit, bool *last = nullptr)
    {
        QObject *closer = nullptr, *choice = nullptr;
        QList<QObject *> all;
        for (QAction *a : unit->findChildren<QAction *>())
            all << a;
        for (QAbstractButton *b : unit->findChildren<QAbstractButton *>())
            all << b;
        for (QWidget *w : unit->findChildren<QWidget *>())
            if (ownMenu(w))
                all << w;
        for (QAbstractItemView *view : unit->findChildren<QAbstractItemView *>()) {
            if (view->objectName().isEmpty() || view->objectName().startsWith(u"qt_"_s))
                continue;
            RowOpener *opener = nullptr;
            for (QObject *child : view->children())
                if (auto *o = dynamic_cast<RowOpener *>(child))
                    opener = o;
            all << (opener ? opener : new RowOpener(view));
        }
        if (unit == m_main)
            for (QAction *a : m_main->actions())
                if (!all.contains(a))
                    all << a;
        for (QObject *c : all) {
            if (!reachable(unit, c))
                continue;
            const QString key = commandKey(unit, c);
            if (m_done.contains(key))
                continue;
            if (skipped(unit, c)) {
                m_done.insert(key);
                std::fprintf(stderr, "skip %s\n", qPrintable(key));
                continue;
            }
            if (closes(commandText(c), c->objectName())) {
                if (!closer)
                    closer = c;
                continue;
            }
            // a choice of a radio button once the rest has been pressed
            if (qobject_cast<QRadioButton *>(c)) {
                if (!choice)
                    choice = c;
                continue;
            }
            if (last)
                *last = false;
            return c;
        }
        if (last)
            *last = !choice;
        return choice ? choice : closer;
    }

    // The next tab of a tab widget of the window not shown yet, brought to
    // the front; false when every tab has been shown.
    bool nextTab(QWidget *unit)
    {
        for (QTabWidget *tabs : unit->findChildren<QTabWidget *>()) {
            if (!tabs->isVisible() || unitOf(tabs) != unit)
                continue;
            for (int i = 0; i < tabs->count(); ++i) {
                const QString key = unitKey(unit) + u"|tab:"_s + tabs->objectName() + u':' + QString::number(i);
                if (m_done.contains(key) || !tabs->isTabEnabled(i))
                    continue;
                m_done.insert(key);
                if (tabs->currentIndex() == i)
                    continue;
                tabs->setCurrentIndex(i);
                settle();
                return true;
            }
        }
        return false;
    }

    // Presses every command of the window; false when a command closed it
    // before the others were pressed.
    bool sweep(QWidget *unit)
    {
        if (!unit)
            return true;
        QPointer<QWidget> window(unit);
        const bool page = unit->parentWidget() == pages();
        m_windows.insert(QString::fromLatin1(unit->metaObject()->className()));
        m_windows.insert(unit->objectName());
        for (;;) {
            if (!alive())
                return false;
            // a page another page took the place of: back to it, as through
            // the navigation bar
            if (page && window && !window->isVisible())
                pages()->setCurrentWidget(window);
            bool last = true;
            QObject *command = next(window, &last);
            if (!command) {
                if (nextTab(window))
                    continue;
                return true;
            }
            const int before = reachableCount(window);
            const bool choice = qobject_cast<QRadioButton *>(command);
            const QPointer<QObject> pressed(command);
            press(window, command, commandKey(window, command));
            if (!window || !window->isVisible())
                return last;
            // a button that folds away part of the window (the SMS page's
            // splitter) is pressed again, as a user unfolds it
            if (!last && !choice && pressed && reachableCount(window) < before - 2 && reachable(window, pressed)) {
                std::fprintf(stderr, "again %s\n", qPrintable(commandName(pressed)));
                trigger(pressed);
                settle();
            }
        }
    }
    int reachableCount(QWidget *unit) const
    {
        int n = 0;
        for (QAbstractButton *b : unit->findChildren<QAbstractButton *>())
            n += reachable(unit, b);
        return n;
    }
    static void trigger(QObject *command)
    {
        if (auto *a = qobject_cast<QAction *>(command))
            a->trigger();
        else if (auto *b = qobject_cast<QAbstractButton *>(command))
            b->click();
        else if (RowOpener *opener = rowView(command)) {
            QAbstractItemView *view = opener->view;
            const QModelIndex first = view->model()->index(0, 0);
            view->setCurrentIndex(first);
            Q_EMIT view->clicked(first);
            Q_EMIT view->doubleClicked(first);
        } else if (ownMenu(command))
            Q_EMIT static_cast<QWidget *>(command)->customContextMenuRequested(QPoint(5, 5));
    }

    // Serves events until the workers have ended and what they hand to the
    // main thread has run.
    static void settle()
    {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } while ((clock.elapsed() < 20 || vq::RunningWorkers() > 0) && clock.elapsed() < 20000);
    }

    static QSet<QWidget *> shownWindows()
    {
        QSet<QWidget *> set;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu *>(w) && !qobject_cast<QMessageBox *>(w)
                && !(w->windowFlags() & Qt::ToolTip) && !w->isModal())
                set << w;
        return set;
    }

    // A modal window that came up while a command ran: a file or input
    // dialog of its own is answered, any other window swept, then closed.
    // False when it closed before all its commands were pressed.
    bool onModal(QWidget *modal)
    {
        if (qobject_cast<QFileDialog *>(modal)) {
            m_failures << u"a file dialog outside ui_Base: "_s + modal->windowTitle();
            static_cast<QDialog *>(modal)->reject();
            return true;
        }
        if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            input->setTextValue(u"巡检"_s);
            input->accept();
            return true;
        }
        m_open.append(modal);
        const QPointer<QWidget> window(modal);
        const bool complete = sweep(modal);
        m_open.removeAll(modal);
        closeWindow(window);
        return complete;
    }
    void closeWindow(const QPointer<QWidget> &window)
    {
        for (int attempt = 0; window && window->isVisible() && attempt < 3; ++attempt) {
            if (auto *d = qobject_cast<QDialog *>(window.data()))
                d->reject();
            else
                window->close();
            settle();
        }
        if (window && window->isVisible()) {
            m_failures << u"a window that does not close: "_s + unitKey(window);
            window->hide();
        }
    }

    // The items of a menu that came up (a list's own menu, a button's
    // drop-down), pressed one after another once it is closed.
    void onPopup(QMenu *menu, QWidget *unit)
    {
        QList<QPointer<QAction>> items;
        for (QAction *a : menu->actions())
            if (a->isEnabled() && !a->isSeparator() && !a->menu() && !plainText(a->text()).isEmpty())
                items << a;
        menu->close();
        for (const QPointer<QAction> &a : items) {
            if (!a || !unit || !alive())
                return;
            const QString key = commandKey(unit, a);
            if (m_done.contains(key) || skipped(unit, a))
                continue;
            press(unit, a, key);
        }
    }

    void press(QWidget *unit, QObject *command, const QString &key, bool withFiles = false)
    {
        m_done.insert(key);
        ++m_pressed;
        std::fprintf(stderr, "press %s%s\n", qPrintable(key), withFiles ? " (with files)" : "");
        std::fflush(stderr);
        const QSet<QWidget *> before = shownWindows();
        QWidget *page = pages()->currentWidget();
        const QPointer<QWidget> owner(unit);
        const QPointer<QObject> pressed(command); // a command may go with what it closes
        vq::TakeShownFileDialogs();
        bool incomplete = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                watch.stop();
                onPopup(menu, owner);
                watch.start();
                return;
            }
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || qobject_cast<QMessageBox *>(modal) || m_open.contains(modal))
                return;
            watch.stop();
            incomplete |= !onModal(modal);
            watch.start();
        });
        watch.start(10);
        trigger(command);
        settle();
        watch.stop();
        if (!alive()) {
            m_failures << u"the main window is gone after "_s + key;
            return;
        }
        const QList<vq::ShownFileDialog> dialogs = vq::TakeShownFileDialogs();
        // windows it opened beside the main window, and a page it put up
        for (QWidget *w : shownWindows())
            if (!before.contains(w) && !m_open.contains(w) && w != m_main.data()) {
                const QPointer<QWidget> window(w);
                incomplete |= !sweep(w);
                closeWindow(window);
            }
        if (QWidget *shown = alive() ? pages()->currentWidget() : nullptr;
            shown && shown != page && !m_pages.contains(unitKey(shown))) {
            m_pages.insert(unitKey(shown));
            sweep(shown);
        }
        if (!alive() || !owner)
            return;
        // once more with a file for each dialog it asked
        if (!withFiles && !dialogs.isEmpty()) {
            for (const vq::ShownFileDialog &d : dialogs)
                vq::PushFileDialogAnswer(m_files.forFilter(d.filter));
            if (pressed && reachable(owner, pressed))
                press(owner, pressed, key, true);
            // answers left over go to no other command
            while (!vq::GetOpenFileName(nullptr, u"巡检"_s).isEmpty()) {
            }
            vq::TakeShownFileDialogs();
            return;
        }
        // a window it opened closed before the sweep was through: open it again
        if (incomplete && ++m_reopened[key] <= 5 && pressed && reachable(owner, pressed))
            m_done.remove(key);
    }

    QPointer<QWidget> m_main;
    QSet<QString> m_done;    // commands pressed (and tabs shown), by window and name
    QSet<QString> m_pages;   // pages of the main window swept
    QSet<QString> m_windows; // classes of the windows swept
    QHash<QString, int> m_reopened;
    QList<QWidget *> m_open; // the modal windows being swept, outermost first
    QStringList m_failures;
    AnswerFiles m_files;
    int m_pressed = 0;
};

class DamagedDatabaseSweep : public vq::test::ProgramWindowsFixture
{
};

} // namespace

TEST_F(DamagedDatabaseSweep, NoWindowCommandEndsTheProgram)
{
    const QString damaged = qEnvironmentVariable("VQ_SWEEP_DAMAGE");
    if (damaged.isEmpty()) {
        // this test started again for each damage, both at once
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString filter = u"--gtest_filter="_s + QString::fromLatin1(info->test_suite_name()) + u'.'
                               + QString::fromLatin1(info->name());
        struct Run
        {
            QString file;
            std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        };
        std::vector<Run> runs;
        for (const QString &file : {u"data.mdb"_s, u"logs.mdb"_s}) {
            Run run{file};
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"VQ_SWEEP_DAMAGE"_s, file);
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
            run.process->setProcessEnvironment(env);
            // into a file: a pipe nobody reads would hold the other one up
            run.process->setProcessChannelMode(QProcess::MergedChannels);
            run.process->setStandardOutputFile(folder.file(u"sweep-"_s + file + u".log"_s));
            run.process->start(QCoreApplication::applicationFilePath(), {filter});
            runs.push_back(std::move(run));
        }
        for (Run &run : runs) {
            SCOPED_TRACE(run.file.toStdString());
            const bool finished = run.process->waitForFinished(200000);
            if (!finished)
                run.process->kill();
            run.process->waitForFinished(5000);
            const QString output = QString::fromUtf8(vq::test::readFile(folder.file(u"sweep-"_s + run.file + u".log"_s)));
            const QStringList lines = output.split(u'\n');
            const QString tail = lines.mid(qMax(0, int(lines.size()) - 40)).join(u'\n');
            const QStringList presses = lines.filter(QRegularExpression(u"^press "_s));
            const bool escaped = output.contains(u"Qt has caught an exception"_s);
            EXPECT_TRUE(finished && run.process->exitStatus() == QProcess::NormalExit && run.process->exitCode() == 0
                        && !escaped && output.contains(u"sweep ended"_s))
                << (!finished ? "the sweep did not end" : escaped ? "an exception escaped an event handler" : "")
                << " (exit code " << run.process->exitCode() << "); the last command pressed: "
                << (presses.isEmpty() ? QString() : presses.last()).toStdString() << "\n"
                << tail.toStdString();
        }
        return;
    }

    // offline through the login dialog (no automatic login in the settings
    // the run starts from), the file damaged before the start
    SystemConfig.bAutoLoginSoft = false;
    SaveSystemSettings();
    const QString file = UserDataPath() + damaged;
    const QByteArray damage(4096, 'x');
    auto removeFile = [&file](bool whole) {
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1StringView(suffix));
        if (whole)
            QFile::remove(file);
    };
    removeFile(true);
    vq::test::writeFile(file, damage);
    const QString webHost = vq::ServiceWebHost();
    vq::ServiceWebHost = service.baseUrl();
    int pressed = 0;
    auto sweepAll = [&](const char *when, const QStringList &reached) {
        // every question answered 是 (a box with one button: that one)
        vq::SetMessageBoxWatcher([](QMessageBox &box) {
            return box.button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        const auto answered = qScopeGuard([] {
            vq::SetMessageBoxWatcher({});
            vq::TakeShownMessageBoxes();
            vq::TakeShownFileDialogs();
        });
        Sweep sweep(main());
        sweep.run();
        EXPECT_TRUE(sweep.alive()) << "the main window is gone " << when;
        EXPECT_TRUE(sweep.failures().isEmpty()) << when << ":\n" << sweep.failures().join(u'\n').toStdString();
        // the walk reached the windows behind the commands
        for (const QString &window : reached)
            EXPECT_TRUE(sweep.windows().contains(window)) << window.toStdString() << " " << when;
        QStringList names = sweep.windows().values();
        names.sort();
        std::fprintf(stderr, "swept %s: %d commands in the windows %s\n", when, sweep.pressed(),
                     qPrintable(names.join(u", "_s)));
        pressed += sweep.pressed();
    };
    whenLoginDialogShows(useOffline);
    runProgram([&] {
        EXPECT_EQ(ConnectState, u"脱机"_s);
        vq::db::TVqDBHelper *db = vq::db::TVqDBHelper::Instance();
        EXPECT_EQ((damaged == u"data.mdb"_s ? db->Data() : db->Logs())->FileName(), file);
        EXPECT_EQ(vq::test::readFile(file), damage) << "the program started over another file";
        // the start says so, and goes on without the address book; the
        // other file, missing beside a file the user had, is said to be
        // made anew
        const QList<vq::ShownMessageBox> atStart = vq::TakeShownMessageBoxes();
        int namingDamage = 0;
        for (const vq::ShownMessageBox &box : atStart) {
            if (box.text.contains(damaged) && !box.text.contains(u"已重新建立为空文件"_s))
                ++namingDamage;
            else
                EXPECT_TRUE(box.text.contains(u"已重新建立为空文件"_s)) << box.text.toStdString();
        }
        EXPECT_EQ(namingDamage, 1) << shownTexts().join(u'\n').toStdString();
        sweepAll("after a start over the damaged file", {u"TVqImpSelect"_s, u"TVqSystemForm"_s, u"TVqwareHouseDlg"_s});
    });

    // started again over a sound file (made anew), which is damaged under
    // the running program: the address book and its pages are up
    removeFile(true);
    // as the settings saved by the sweep may have it, in the file the run
    // starts from
    SystemConfig.bAutoLoginSoft = false;
    SaveSystemSettings();
    whenLoginDialogShows(useOffline);
    runProgram([&] {
        ASSERT_TRUE(waitUntil([] {
            return main()->FDefaultBrowser() && book()->isVisible() && vq::RunningWorkers() == 0;
        })) << shownTexts().join(u'\n').toStdString();
        vq::TakeShownMessageBoxes();
        removeFile(false);
        vq::test::writeFile(file, damage);
        // the windows whose opening reads the damaged file show the error instead
        QStringList reached{u"CardListBrowser"_s, u"TVqImpSelect"_s, u"TVqSystemForm"_s, u"TVqwareHouseDlg"_s,
                            u"TVqFormExcel"_s};
        if (damaged == u"logs.mdb"_s)
            reached << u"TVqCardImpDlg"_s << u"InboxWindow"_s << u"TVqPhraseListSelector"_s;
        sweepAll("with the file damaged while the program runs", reached);
    });
    EXPECT_GT(pressed, 500);
    std::fprintf(stderr, "sweep ended: %d commands\n", pressed);
    vq::ServiceWebHost = webHost;
}
