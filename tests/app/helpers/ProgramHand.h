// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the hands of the program helpers share: the send button pressed, said
// on stderr, and the hand's polling ended; and the program started as main
// starts it (the settings read from the folder's files) and run to its end,
// only when those files point it at this machine alone.
#include "IniFile.h"
#include "ProgramFolder.h"
#include "ShellMain.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace vq::test {

inline void PressSend(QPushButton *button, QTimer &hand)
{
    button->click();
    std::fprintf(stderr, "send pressed\n");
    hand.stop();
}

// What in the program folder's "vorqline.ini" would send a started program
// elsewhere than 127.0.0.1 (empty: nothing): a start reads its addresses
// from that file alone, and a key left out reads as the built-in service.
inline QString NotThisMachine()
{
    // the folder's own file: the settings' paths are set by the start
    const vq::IniFile ini(QDir(vq::platform::programFolder()).filePath(QStringLiteral("vorqline.ini")));
    const QString sms = QStringLiteral("SMS");
    const QString local = QStringLiteral("127.0.0.1");
    QStringList elsewhere;
    if (const QString host = ini.readString(sms, QStringLiteral("Host")); host != local)
        elsewhere << QStringLiteral("Host=") + host;
    if (const QString web = ini.readString(sms, QStringLiteral("WebHost")); QUrl(web).host() != local)
        elsewhere << QStringLiteral("WebHost=") + web;
    if (const QString proxy = ini.readString(sms, QStringLiteral("ProxyHost")); !proxy.isEmpty() && proxy != local)
        elsewhere << QStringLiteral("ProxyHost=") + proxy;
    return elsewhere.join(QStringLiteral(", "));
}

// The program started and run to its end (its exit code), or, when its
// settings name another machine, not started (2, said on stderr).
inline int RunProgramToItsEnd()
{
    if (const QString elsewhere = NotThisMachine(); !elsewhere.isEmpty()) {
        std::fprintf(stderr, "not started: the settings name another machine (%s)\n", qPrintable(elsewhere));
        return 2;
    }
    return vq::shell::FinishMainRoutine(vq::shell::StartProgram(true));
}

} // namespace vq::test
