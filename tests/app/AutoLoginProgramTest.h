// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder as an installed program has it: the shipped files, and the
// settings that log "tester" in at start without the dialog; "tester" is the
// last user (his data folder is the one in use) and has a balance that no
// warning stops. What the program-level tests start the program in.
#include "../shell/ShellFixture.h"

namespace vq::test {

class AutoLoginProgramTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        vq::platform::seedFolder(vq::test::sourceResources(), folder.path());
        IniFile dat(folder.file(QStringLiteral("vqSystem.Dat")));
        dat.writeString(QStringLiteral("System"), QStringLiteral("bAutoLoginSoft"), QStringLiteral("1"));
        dat.writeString(QStringLiteral("System"), QStringLiteral("sSoftUser"), QStringLiteral("tester"));
        dat.writeString(QStringLiteral("System"), QStringLiteral("sSoftPass"), QStringLiteral("secret"));
        dat.writeString(QStringLiteral("System"), QStringLiteral("bAutoShowStats"), QStringLiteral("0"));
        ShellFixture::SetUp();
        IniFile(folder.file(QStringLiteral("vorqline.ini")))
            .writeString(QStringLiteral("SMS"), QStringLiteral("Username"), QStringLiteral("tester"));
        InitSettings();
        service.addAccount(QStringLiteral("tester"), QStringLiteral("secret"), 1000000);
    }
};

} // namespace vq::test
