// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop integration of the settings unit: autostart, the kept auto-logon
// values, idle time and power-off.
#include "ut_Vorqline.h"

#include "IniFile.h"
#include "OutsideStart.h"
#include "ProgramFolder.h"
#include "SessionIdle.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Quotes one argument of a desktop entry's Exec line.
QString execArgument(const QString &arg)
{
    QString out = arg;
    // The backslash must come first: each later pass adds backslashes of its own, which a later
    // backslash pass would double. For example, `a\b$c` becomes `a\\b$c` and then `a\\b\$c`.
    for (const QString &special : {u"\\"_s, u"\""_s, u"`"_s, u"$"_s})
        out.replace(special, u'\\' + special);
    return u'"' + out + u'"';
}

QString programFilePath()
{
    // applicationFilePath() needs the application object; before it exists, the path comes from
    // resolving the kernel's link to the running executable.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
}

} // namespace

namespace vq {

QString AutostartFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart/vorqline.desktop"_s;
}

} // namespace vq

QString SetAutoRun(bool enable)
{
    const QString name = vq::AutostartFileName();
    const QString shown = QDir::toNativeSeparators(name);
    if (!enable) {
        // An entry that is already absent counts as removed, so disabling twice gives no error.
        if (QFileInfo::exists(name) && std::remove(QFile::encodeName(name).constData()) != 0)
            return u"无法删除文件 '%1'：%2"_s.arg(shown, vq::platform::FileErrorCause(errno));
        return {};
    }
    // The program folder goes along, so a session start opens the same one.
    const QString text = u"[Desktop Entry]\nType=Application\nName=Vorqline\nExec="_s
                         + execArgument(programFilePath()) + u" --root "_s + execArgument(AppPath)
                         + u"\nX-GNOME-Autostart-enabled=true\nTerminal=false\n"_s;
    // The result is not checked here: if the folder can't be made, the write below fails and its
    // cause is returned.
    QDir().mkpath(QFileInfo(name).absolutePath());
    if (const QString cause = vq::platform::ReplaceFileWhole(name, text.toUtf8()); !cause.isEmpty())
        return u"无法写入文件 '%1'：%2"_s.arg(shown, cause);
    return {};
}

void SetAutoLogon(const QString &user)
{
    // All three keys go first, and only the user name and the switch are written back, so a stored
    // password is gone after the same update.
    vq::IniFile(SystemIniFileName()).update([&](vq::IniDocument &ini) {
        for (const vq::IniKey &k : {SystemIni::WinlogonUser, SystemIni::WinlogonPassword, SystemIni::WinlogonAuto})
            ini.deleteKey(k.sectionName(), k.keyName());
        ini.writeString(SystemIni::WinlogonUser.sectionName(), SystemIni::WinlogonUser.keyName(), user);
        ini.writeString(SystemIni::WinlogonAuto.sectionName(), SystemIni::WinlogonAuto.keyName(), u"1"_s);
    });
}

void ClearAutoLogon()
{
    // The user name stays in the file; only the password is dropped and the switch set to "0".
    vq::IniFile(SystemIniFileName()).update([&](vq::IniDocument &ini) {
        ini.deleteKey(SystemIni::WinlogonPassword.sectionName(), SystemIni::WinlogonPassword.keyName());
        ini.writeString(SystemIni::WinlogonAuto.sectionName(), SystemIni::WinlogonAuto.keyName(), u"0"_s);
    });
}

// ---------------------------------------------------------------------------
// Idle time

namespace {

// Guards both g_lastInput and g_idle. It is not recursive, so no code holding it may call
// noteInput() or SetIdleFunction().
std::mutex g_inputLock;
QElapsedTimer g_lastInput;
vq::IdleFunction g_idle; // a test's idle time; empty: the session's

void noteInput()
{
    std::lock_guard lock(g_inputLock);
    g_lastInput.start();
}

class InputMonitor : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            noteInput();
            break;
        default:
            break;
        }
        // The base filter returns false, so watched events still reach their receivers.
        return QObject::eventFilter(watched, event);
    }
};

// Becomes null when the application object deletes the monitor as its child, so no dangling
// pointer blocks a later installation.
QPointer<InputMonitor> g_monitor;

} // namespace

namespace vq {

void InstallInputMonitor()
{
    auto *app = QCoreApplication::instance();
    if (!app || g_monitor)
        return;
    g_monitor = new InputMonitor(app);
    app->installEventFilter(g_monitor);
    // Starts the clock at installation, giving the idle time a starting point before any input
    // arrives.
    noteInput();
}

} // namespace vq

namespace vq {

IdleFunction SetIdleFunction(IdleFunction function)
{
    std::lock_guard lock(g_inputLock);
    // After the swap the parameter holds the previous function, which is what the caller gets
    // back.
    std::swap(g_idle, function);
    return function;
}

} // namespace vq

int IdleMilliseconds()
{
    {
        std::unique_lock lock(g_inputLock);
        // The function is copied under the lock but called after unlocking, so it may itself call
        // SetIdleFunction() without deadlock, and a replacement meanwhile can't destroy the copy
        // being run.
        if (vq::IdleFunction idle = g_idle) {
            lock.unlock();
            return idle();
        }
    }
    // The session's idle time where the platform tells it, so the lock never
    // engages while the user works in another application.
    const int session = vq::SessionIdleMilliseconds();
    // Zero is a valid answer, meaning input just now; only a negative value leads to the program's
    // own clock.
    if (session >= 0)
        return session;
    // Must run before the lock is taken, because a first installation calls noteInput(), which
    // takes the same lock.
    vq::InstallInputMonitor();
    std::lock_guard lock(g_inputLock);
    // Reached with an unset clock when no application object exists and nothing could be
    // installed; counting then begins with this call.
    if (!g_lastInput.isValid())
        g_lastInput.start();
    return int(qint32(g_lastInput.elapsed()));
}

// ---------------------------------------------------------------------------
// Power-off

bool ShutdownComputer()
{
    // The --ignore-inhibitors option lets the power-off go ahead even if another program holds an
    // inhibitor lock. The outcome of the start is not reflected in the return value.
    vq::platform::StartOutside({.program = u"systemctl"_s, .arguments = {u"poweroff"_s, u"--ignore-inhibitors"_s}});
    return true;
}
