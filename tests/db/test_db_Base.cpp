// SPDX-License-Identifier: GPL-3.0-or-later
// The engine registry: order, fallback, replacement, file creators.
#include "db_Ado.h"
#include "db_Base.h"
#include "db_sqlite3.h"

#include "TestProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// Rebuilds the process-wide engine registry around each test and checks what it answers by engine
// name, by file name and through the file creators. The registry is static state of TDBEngine, so
// a test that adds, replaces or clears entries would change later lookups; SetUp gives every test
// the order RegisterEngines produces, and TearDown puts the same entries back for whatever runs
// next in the process.
class RegistryTest : public vq::test::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        TDBEngine::ClearRegistry();
        RegisterEngines();
    }
    void TearDown() override
    {
        TDBEngine::ClearRegistry();
        RegisterEngines();
    }
};

TEST_F(RegistryTest, RegistrationOrder)
{
    EXPECT_EQ(TDBEngine::EngineNames(),
              QStringList({u"ado"_s, u".mdb"_s, u".xls"_s, u".xlsx"_s, u"sqlite"_s, u".sqlite"_s}));
    EXPECT_EQ(TDBEngine::FileEngineNames(), QStringList({u"ado"_s, u".mdb"_s, u"sqlite"_s, u".sqlite"_s}));
}

TEST_F(RegistryTest, LookupIgnoresCaseAndFallsBackToAdo)
{
    struct Case
    {
        QString name;
        QString className;
    };
    // An empty or unregistered name gets the ado engine. ".xlsx" has an entry of its own, yet that
    // entry yields TDBAdoEngine too.
    const Case cases[] = {
        {u"ADO"_s, u"TDBAdoEngine"_s},        {u".MdB"_s, u"TDBAccessEngine"_s},
        {u""_s, u"TDBAdoEngine"_s},           {u".txt"_s, u"TDBAdoEngine"_s},
        {u"Sqlite"_s, u"TDBSqlite3Engine"_s}, {u".xlsx"_s, u"TDBAdoEngine"_s},
    };
    for (const Case &c : cases) {
        auto engine = TDBEngine::FromName(c.name);
        ASSERT_TRUE(engine) << c.name.toStdString();
        EXPECT_EQ(engine->ClassName(), c.className) << c.name.toStdString();
    }
    EXPECT_EQ(TDBEngine::FromFilename(u"x/list.csv"_s)->ClassName(), u"TDBAdoEngine"_s);
    EXPECT_EQ(TDBEngine::FromFilename(u"data.MDB"_s)->ClassName(), u"TDBAccessEngine"_s);
    EXPECT_EQ(TDBEngine::FromFilename(u"noextension"_s)->ClassName(), u"TDBAdoEngine"_s);
    // Both engines are alive while they are compared, so equal addresses could only mean one
    // shared object.
    auto a = TDBEngine::FromName(u"ado"_s);
    auto b = TDBEngine::FromName(u"ado"_s);
    EXPECT_NE(a.get(), b.get());
}

TEST_F(RegistryTest, ReRegistrationKeepsPosition)
{
    // "ADO" replaces the entry "ado" in place. The unknown name then shows that the fallback goes
    // through the replaced entry and not to a fixed class.
    TDBEngine::AddEngine(u"ADO"_s, [] { return std::make_unique<TDBSqlite3Engine>(); });
    EXPECT_EQ(TDBEngine::EngineNames().first(), u"ado"_s);
    EXPECT_EQ(TDBEngine::FromName(u"unknown"_s)->ClassName(), u"TDBSqlite3Engine"_s);
}

TEST_F(RegistryTest, NewDatabaseReturnsTheCreatorsResult)
{
    QStringList calls;
    // The creators refer to this test's local list; TearDown drops them from the registry once the
    // list is gone.
    TDBEngine::AddFileEngine(u"ado"_s, [&](const QStringList &) { calls << u"ado"_s; return false; });
    TDBEngine::AddFileEngine(u".sqlite"_s, [&](const QStringList &) { calls << u"sqlite"_s; return true; });
    // The empty and the unknown name both reach the creator of ado, hence two "ado" entries in
    // calls.
    EXPECT_FALSE(TDBEngine::NewDatabase({u"engine="_s}));
    EXPECT_FALSE(TDBEngine::NewDatabase({u"engine=.unknown"_s}));
    EXPECT_TRUE(TDBEngine::NewDatabase({u"engine=.sqlite"_s}));
    EXPECT_EQ(calls, QStringList({u"ado"_s, u"ado"_s, u"sqlite"_s}));
}

TEST_F(RegistryTest, EmptyRegistry)
{
    // Without entries the fallback has no engine either: lookups give null and NewDatabase gives
    // false, without an exception.
    TDBEngine::ClearRegistry();
    EXPECT_FALSE(TDBEngine::FromName(u"ado"_s));
    EXPECT_FALSE(TDBEngine::FromFilename(u"a.mdb"_s));
    EXPECT_FALSE(TDBEngine::NewDatabase({u"engine=ado"_s}));
}

TEST_F(RegistryTest, AccessCreatorMakesAFileOnceAndFailsWhenItExists)
{
    const QString file = folder.file(u"new.mdb"_s);
    const QStringList info{u"engine=.mdb"_s, u"conn="_s + AccessConnectionString(file)};
    EXPECT_TRUE(TDBEngine::NewDatabase(info));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_THROW(TDBEngine::NewDatabase(info), EDBError);
}

TEST_F(RegistryTest, InfoValuesAreCaseBlindFirstWins)
{
    // The value starts after the first '=', so "conn=a=b" reads as "a=b".
    QStringList info{u"Engine=.mdb"_s, u"engine=.sqlite"_s, u"conn=a=b"_s};
    EXPECT_EQ(infoValue(info, u"ENGINE"_s), u".mdb"_s);
    EXPECT_EQ(infoValue(info, u"conn"_s), u"a=b"_s);
    EXPECT_EQ(infoValue(info, u"missing"_s), QString());
    setInfoValue(info, u"conn"_s, u"x"_s);
    EXPECT_EQ(infoValue(info, u"conn"_s), u"x"_s);
}

} // namespace
