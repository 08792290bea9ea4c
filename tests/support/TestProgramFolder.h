// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vq::test {

// A fresh, empty program folder for one test; removed afterwards.
class TestProgramFolder
{
public:
    TestProgramFolder();
    QString path() const; // with a trailing '/'
    QString file(const QString &relative) const { return path() + relative; }

private:
    QTemporaryDir m_dir;
};

// Fixture giving every test its own program folder.
class ProgramFolderTest : public ::testing::Test
{
protected:
    TestProgramFolder folder;
};

// Where the shipped resources are in the source tree.
QString sourceResources();
// Where the test data files are in the source tree.
QString testData(const QString &relative = {});

} // namespace vq::test
