// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestProgramFolder.h"

#include "ProgramFolder.h"

using namespace Qt::StringLiterals;

namespace vq::test {

// Registers a unique temporary directory as the program folder; the other functions build paths
// from it or from VQ_SOURCE_DIR, a string literal joined in when the tests are compiled.
TestProgramFolder::TestProgramFolder()
    : m_dir(QDir::tempPath() + u"/vorqline-test-XXXXXX"_s)
{
    platform::setProgramFolder(m_dir.path());
}

QString TestProgramFolder::path() const
{
    return m_dir.path() + u'/';
}

QString sourceResources()
{
    return QStringLiteral(VQ_SOURCE_DIR "/resources/");
}

QString testData(const QString &relative)
{
    return QStringLiteral(VQ_SOURCE_DIR "/tests/data/") + relative;
}

} // namespace vq::test
