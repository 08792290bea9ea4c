// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way every window tells, asks and opens things: message boxes,
// file dialogs and shell "open", each with a seam so tests never block on a
// modal box or start a browser.

#include <QDateTime>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

class QAbstractButton;
class QDialog;
class QFileDialog;
class QLineEdit;
class QWidget;

// The group handed from the address-book browser to a new contact editor.
extern QString NewCardGroup;

// The dialog colour of this unit and the login dialog: RGB (214, 221, 247).
inline constexpr QRgb DialogColor = 0xFFD6DDF7;

// Information box with an OK button; an empty caption shows the title.
void ShowInfoBox(const QString &text, const QString &caption = {});
// Question box with "是" and "否"; true exactly on "是".
bool ShowConfirmBox(const QString &text, const QString &caption = {});

// Tells the user a work did not start because the system made no thread for
// it (TUTParasiticThread::Create gave nullptr); says nothing while the
// program closes. From a worker the box shows on the main thread later.
void TellWorkerNotStarted();

// Runs a command of a window (a menu item, a button): a failing statement or
// file it throws is shown in an error box instead of ending the program.
void RunShowingErrors(const std::function<void()> &command);

namespace vq::detail {
template <typename Command, typename Tuple, std::size_t... I>
constexpr bool InvocableWith(std::index_sequence<I...>)
{
    return std::is_invocable_v<const Command &, std::tuple_element_t<I, Tuple>...>;
}
// Calls `command` with as many of the leading `args` as it takes, as a slot
// of Qt takes a signal's arguments.
template <std::size_t N, typename Command, typename Tuple>
void InvokeLeading(const Command &command, const Tuple &args)
{
    if constexpr (InvocableWith<Command, Tuple>(std::make_index_sequence<N>())) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::invoke(command, std::get<I>(args)...);
        }(std::make_index_sequence<N>());
    } else {
        static_assert(N > 0, "the command takes none of the signal's arguments");
        if constexpr (N > 0)
            InvokeLeading<N - 1>(command, args);
    }
}
} // namespace vq::detail

// The slot of a window's command, for connect(): runs `command` under
// RunShowingErrors, handing it the signal's leading arguments it takes.
// Every command that reads or writes a database is connected through it (or
// guards itself), so nothing it throws reaches the event loop, a modal
// dialog's among them:
//   connect(ui->b_Add, &QPushButton::clicked, this, ShowingErrors([this] { Save(); }));
//   connect(ui->N1, &QAction::triggered, this, ShowingErrors(this, &TWindow::N1Click));
template <typename Command>
auto ShowingErrors(Command command)
{
    return [command = std::move(command)](const auto &...args) {
        RunShowingErrors([&] {
            vq::detail::InvokeLeading<sizeof...(args)>(command, std::forward_as_tuple(args...));
        });
    };
}
// A member function of the window; the window is the connection's context,
// so it outlives the slot.
template <typename Window, typename Member>
    requires std::is_member_function_pointer_v<Member>
auto ShowingErrors(Window *window, Member member)
{
    return ShowingErrors([window, member](const auto &...args) {
        vq::detail::InvokeLeading<sizeof...(args)>(
            [&](const auto &...taken) -> decltype(std::invoke(member, window, taken...)) {
                return std::invoke(member, window, taken...);
            },
            std::forward_as_tuple(args...));
    });
}

// Shell "open": a web address (OpenWithExplorer), a file or address
// (OpenDocument), the help file (OpenHelpFile, relative to the program folder);
// each goes to the desktop's opener through vq::platform::StartOutside.
void OpenWithExplorer(const QString &argument);
void OpenDocument(const QString &fileOrAddress);
// OpenHelpFile tells whether the file exists and was handed to a viewer.
bool OpenHelpFile(const QString &argument);

// Lays out the small fixed "prompt, one line, 确定/取消" dialog on `dialog`
// (OK accepts, 取消 rejects); the caller runs it and reads the returned edit.
QLineEdit *BuildOneLineInputDialog(QDialog &dialog, const QString &dialogName, const QString &title,
                                   const QString &prompt, const QString &editName);

class TVqUIHelper
{
public:
    // A sizeable 400 x 300 dialog with `control` filling it above an OK/Cancel
    // panel, centred on the main window. The caller shows it, reads the control,
    // gives the control its parent back and frees the dialog.
    static QDialog *CreateDialog(const QString &title, QWidget *control);
    // Empties every input control inside `container`, the container first.
    static void ClearWinControl(QWidget *container);
    // When the file exists: no caption, the picture as the button's glyph.
    static void SetBtnImage(QAbstractButton *button, const QString &pictureFile);
};

namespace vq {

// Any message box of the program: the buttons read "确定", "取消", "是",
// "否"; an empty caption shows the application title. Returns the button
// pressed (the escape button when the box is closed).
QMessageBox::StandardButton MessageBox(const QString &text, const QString &caption, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The program's own labels on a box's standard buttons ("确定", "取消",
// "是", "否"), for every box the program shows.
void LabelMessageBoxButtons(QMessageBox &box);

// The title shown by a box without caption.
QString ApplicationTitle();

// File dialogs; an empty name when cancelled. `filter` may be written either
// way: "说明(*.a;*.b)|*.a;*.b|…" pairs with ';' between the patterns, or
// "说明(*.a *.b);;…"; the dialog always gets the second (QtFileFilter).
// `selectedFilter`, when given, names the filter shown first and receives the
// one the user chose, as the caller wrote it (a queued answer leaves it as it
// is unless it names a filter).
QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir = {},
                        const QString &filter = {});
QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir = {},
                        const QString &filter = {}, QString *selectedFilter = nullptr);

// A file's size and time as the file dialogs list them, in Chinese forms
// whatever the desktop's locale: "293 字节", "1.5 KB", "2026/12/14 12:21".
QString FileSizeText(qint64 bytes);
QString FileTimeText(const QDateTime &time);

// A file filter as the Qt file dialog reads it: one "说明(*.a *.b)" entry per
// description and pattern pair, the patterns from the pair's pattern part
// (or from the description's parentheses) separated by blanks, the entries
// joined by ";;". A filter already in that form comes back unchanged.
QStringList QtFileFilters(const QString &filter);
QString QtFileFilter(const QString &filter);

// Seams. A queued answer is taken by the next box (or file dialog), which is
// then not shown. Every box is recorded. On a headless platform a box with no
// queued answer is not shown either: it answers its escape button (a file
// dialog: no file), so a forgotten answer fails a test instead of hanging it.
struct ShownMessageBox
{
    QString text;
    QString caption;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // The button Enter presses, as the caller named it (NoButton: the box's
    // own choice).
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};
void PushMessageBoxAnswer(QMessageBox::StandardButton answer);
// Empties the queue of answers; returns those no box took, in order. The
// test main calls it at every test's end, so an answer a test queued and no
// box took fails that test instead of answering the next test's box.
QList<QMessageBox::StandardButton> TakeQueuedMessageBoxAnswers();
QList<ShownMessageBox> TakeShownMessageBoxes();
// Every file dialog asked for, shown or answered from the queue, with the
// filter as the dialog gets it.
struct ShownFileDialog
{
    QString caption;
    QString dir;
    QString filter;
};
QList<ShownFileDialog> TakeShownFileDialogs();
// While a watcher is set, a box without a queued answer is really shown (on
// any platform): once it is up and laid out, the watcher sees it and names
// the button to click, which closes it. Returns the previous watcher.
using MessageBoxWatcher = std::function<QMessageBox::StandardButton(QMessageBox &)>;
MessageBoxWatcher SetMessageBoxWatcher(MessageBoxWatcher watcher);
// While a file-dialog watcher is set, a file dialog without a queued answer
// is really shown (on any platform), Qt's own, and the watcher sees it once it
// is up; it closes the dialog (accept or reject). Returns the previous one.
using FileDialogWatcher = std::function<void(QFileDialog &)>;
FileDialogWatcher SetFileDialogWatcher(FileDialogWatcher watcher);
void PushFileDialogAnswer(const QString &fileName);
// The same as if the user had also chosen the filter (a save dialog's
// selectedFilter receives it).
void PushFileDialogAnswer(const QString &fileName, const QString &selectedFilter);
// Empties the queue of file names; returns those no dialog took, in order
// (the test main does so at every test's end, as with the box answers).
QStringList TakeQueuedFileDialogAnswers();

// The clock of the windows' timers (slide shows, delays). Main thread. A test
// takes it over with SetManualClock(true): time then stands still until
// AdvanceClock moves it, which fires the timers that fall due on the way, in
// order, so a test plays minutes of a timed window without waiting.
class TUITimer
{
public:
    explicit TUITimer(std::function<void()> onTimeout);
    ~TUITimer();
    TUITimer(const TUITimer &) = delete;
    TUITimer &operator=(const TUITimer &) = delete;

    // Single shot after `msecs` (0 or less: at the next turn of the event
    // loop, or at the next AdvanceClock). A running shot is replaced.
    void Start(int msecs);
    void Stop();
    bool IsActive() const;
    // Milliseconds until the shot; 0 when not active.
    int RemainingMsecs() const;

private:
    friend struct UIClockState;
    std::function<void()> FOnTimeout;
    std::unique_ptr<class QTimer> FTimer; // real clock
    qint64 FDue = -1;                     // manual clock; -1: not active
};

// Milliseconds of the clock (monotonic; manual time under a test).
qint64 ClockMSecs();
void SetManualClock(bool manual);
void AdvanceClock(qint64 msecs);
// The date and time of the clock: the computer's, moved on by what
// AdvanceClock advanced since the test took the clock over (a test moves a
// day with AdvanceClock(24 * 3600 * 1000)). Any thread.
QDateTime CurrentDateTime();

} // namespace vq
