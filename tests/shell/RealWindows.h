// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window with the program's own address book, sending pages and
// record windows instead of the shell's stand-ins, for as long as the guard
// lives; what was registered before comes back afterwards.

#include "RecordWindows.h"
#include "ShellParts.h"
#include "SmsPageServices.h"

namespace vq::test {

class RealWindows
{
public:
    RealWindows()
        : m_smsPage(vq::VqSmsSenderPage()), m_parts(vq::shell::SetShellParts({}))
    {
        vq::shell::SetShellParts(m_parts);
        vq::shell::RegisterRecordWindows();
    }
    ~RealWindows()
    {
        vq::shell::SetShellParts(m_parts);
        vq::SetVqSmsSenderPage(m_smsPage);
    }
    RealWindows(const RealWindows &) = delete;
    RealWindows &operator=(const RealWindows &) = delete;

private:
    vq::ISmsSenderPage *m_smsPage;
    vq::shell::ShellParts m_parts;
};

} // namespace vq::test
