// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store: where its file lives, that every change is on disk at
// once, and the frame controller's settings through it.
#include "EcFrameController.h"
#include "EcRegIniFile.h"
#include "EcTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vq::ec;

namespace {

// Runs an INI-backed settings store against real files in a temporary folder, then uses it under a
// frame controller. The fixture points both the program file name and XDG_CONFIG_HOME into a fresh
// folder before each test, because the store builds its default paths from them and both are
// process-wide; TearDown sets them again so later tests don't inherit a deleted folder. The tests
// write through one store and check either the raw bytes or what a second store reads, so a value
// held only in the writer's memory can't pass.
class RegIniFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        TEcRegIniFile::setProgramFile(dir.filePath(QStringLiteral("bin/vorqline")));
        QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    }
    void TearDown() override
    {
        TEcRegIniFile::setProgramFile(QString());
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    // Gives empty bytes both for an empty file and for one that can't be opened, so a comparison
    // with QByteArray() doesn't tell the two apart.
    QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;

private:
    QByteArray m_oldConfig;
};

} // namespace

TEST_F(RegIniFileTest, WhereTheFileLives)
{
    TEcRegIniFile store;
    // Each check of Path() in this test comes after a read, so it sees the path the store settled
    // on while in use. With no path set, that is the program file's name with .ini added.
    EXPECT_FALSE(store.SectionExists(QStringLiteral("x")));
    EXPECT_EQ(store.Path(), dir.filePath(QStringLiteral("bin/vorqline.ini")));

    // A bare name goes beside the program and gets the .ini extension.
    store.setPath(QStringLiteral("frames"));
    store.ReadSections();
    EXPECT_EQ(store.Path(), dir.filePath(QStringLiteral("bin/frames.ini")));

    // A full path is taken as it stands, and .cfg is kept.
    const QString withDir = dir.filePath(QStringLiteral("other/frames.cfg"));
    store.setPath(withDir);
    store.ReadSections();
    EXPECT_EQ(store.Path(), withDir);

    // With a special folder set, the relative path goes under the configuration folder and its
    // extension is replaced: sub/frames.txt becomes config/sub/frames.ini. Reading alone is enough
    // to create config/sub.
    store.setPath(QStringLiteral("sub/frames.txt"));
    store.setSpecialFolder(sfUserAppDataRoaming);
    store.ReadSections();
    EXPECT_EQ(store.Path(), dir.filePath(QStringLiteral("config/sub/frames.ini")));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("config/sub"))).exists());

    // The registry's place: an INI file of the key's path in the user's
    // configuration folder.
    TEcRegIniFile reg;
    reg.setPathType(ptRegistry);
    reg.WriteString(QStringLiteral("Frames"), QStringLiteral("Color"), QStringLiteral("5"));
    // In registry mode Path() keeps the key with its backslashes, while FileName() is the file on
    // disk that stands for it.
    EXPECT_TRUE(reg.Path().startsWith(QLatin1String("\\Software\\Temp\\")));
    EXPECT_TRUE(reg.FileName().startsWith(dir.filePath(QStringLiteral("config/Software/Temp/"))));
    EXPECT_TRUE(QFile::exists(reg.FileName()));
    // This root key adds a folder of its own name, which the default root above doesn't. The key's
    // closing backslash is dropped before .ini is added.
    reg.setRegKey(hkeyLocalMachine);
    reg.setPath(QStringLiteral("\\Software\\Vorqline\\"));
    reg.ReadSections();
    EXPECT_EQ(reg.FileName(), dir.filePath(QStringLiteral("config/HKEY_LOCAL_MACHINE/Software/Vorqline.ini")));
    // The access set holds one bit per enum value. Windows defines KEY_READ as 0x20019 and
    // KEY_WRITE as 0x20006; joined they give 0x2001F.
    EXPECT_EQ(RegAccessMask(TEcRegAccess((1u << keyRead) | (1u << keyWrite))), 0x2001Fu);
}

TEST_F(RegIniFileTest, EveryChangeIsOnDiskAtOnce)
{
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    TEcRegIniFile store;
    store.setPath(path);
    store.WriteString(QStringLiteral("Main"), QStringLiteral("Name"), QStringLiteral("短信"));
    // Pins the default format: UTF-8 without a byte-order mark, CRLF line ends and a blank line
    // after the section.
    EXPECT_EQ(fileBytes(path), QByteArray("[Main]\r\nName=\xe7\x9f\xad\xe4\xbf\xa1\r\n\r\n"));
    // The section is written in lower case on purpose: it must land in the existing [Main], which
    // the key list further down confirms.
    store.WriteInteger(QStringLiteral("main"), QStringLiteral("Count"), 42);
    store.WriteBool(QStringLiteral("Main"), QStringLiteral("On"), true);
    store.WriteFloat(QStringLiteral("Main"), QStringLiteral("Rate"), 2.5);
    store.WriteBinaryStream(QStringLiteral("Main"), QStringLiteral("Bytes"), QByteArray("\x01\xAB", 2));
    store.WriteDate(QStringLiteral("Main"), QStringLiteral("Day"), QDate(2026, 12, 12));

    TEcRegIniFile again; // a fresh reader sees it all
    again.setPath(path);
    EXPECT_EQ(again.ReadString(QStringLiteral("MAIN"), QStringLiteral("name"), QString()), QStringLiteral("短信"));
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Main"), QStringLiteral("Count"), 0), 42);
    // The key exists but holds text that is no number, so the caller's default comes back.
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Main"), QStringLiteral("Name"), -1), -1);
    EXPECT_TRUE(again.ReadBool(QStringLiteral("Main"), QStringLiteral("On"), false));
    EXPECT_EQ(again.ReadFloat(QStringLiteral("Main"), QStringLiteral("Rate"), 0), 2.5);
    EXPECT_EQ(again.ReadBinaryStream(QStringLiteral("Main"), QStringLiteral("Bytes")), QByteArray("\x01\xAB", 2));
    EXPECT_EQ(again.ReadDate(QStringLiteral("Main"), QStringLiteral("Day"), {}), QDate(2026, 12, 12));
    // Keys come back in the order they were first written, not sorted.
    EXPECT_EQ(again.ReadSection(QStringLiteral("Main")),
              (QStringList{QStringLiteral("Name"), QStringLiteral("Count"), QStringLiteral("On"), QStringLiteral("Rate"),
                           QStringLiteral("Bytes"), QStringLiteral("Day")}));
    again.DeleteKey(QStringLiteral("Main"), QStringLiteral("Count"));
    EXPECT_FALSE(again.ValueExists(QStringLiteral("Main"), QStringLiteral("Count")));
    // A write through the first store keeps what the second one changed.
    store.WriteString(QStringLiteral("Main"), QStringLiteral("Extra"), QStringLiteral("x"));
    EXPECT_FALSE(TEcRegIniFile().ValueExists(QStringLiteral("Main"), QStringLiteral("Count")));
    {
        // Count was written by the first store and deleted by the second. Had the first store's
        // later write put back its own older copy of the file, Count would reappear here.
        TEcRegIniFile third;
        third.setPath(path);
        EXPECT_FALSE(third.ValueExists(QStringLiteral("Main"), QStringLiteral("Count")));
        EXPECT_TRUE(third.ValueExists(QStringLiteral("Main"), QStringLiteral("Extra")));
    }
    again.EraseSection(QStringLiteral("Main"));
    EXPECT_EQ(fileBytes(path), QByteArray());

    // Other encodings carry their byte-order mark.
    store.setFileEncoding(feUnicode);
    store.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
    EXPECT_TRUE(fileBytes(path).startsWith("\xFF\xFE[\0A\0]\0"));
    // This reader is never told the encoding and still gets the value back from the UTF-16 file.
    TEcRegIniFile reader;
    reader.setPath(path);
    EXPECT_EQ(reader.ReadString(QStringLiteral("A"), QStringLiteral("B"), QString()), QStringLiteral("C"));
}

TEST_F(RegIniFileTest, RegistrySectionValuesAreSorted)
{
    TEcRegIniFile reg;
    reg.setPathType(ptRegistry);
    reg.setPath(QStringLiteral("\\Software\\Test"));
    // Written as b, then a, so the sorted result below can't come from the writing order.
    reg.WriteString(QStringLiteral("K"), QStringLiteral("b"), QStringLiteral("2"));
    reg.WriteString(QStringLiteral("K"), QStringLiteral("a"), QStringLiteral("1"));
    reg.WriteBinaryStream(QStringLiteral("K"), QStringLiteral("c"), QByteArray("\x0A\xFF", 2));
    // Binary data reads as two hex digits and a space for each byte, the last one included, hence
    // the space that ends "0A FF ".
    EXPECT_EQ(reg.ReadSectionValues(QStringLiteral("K")),
              (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=0A FF ")}));
    EXPECT_EQ(reg.ReadSectionValues(QStringLiteral("none")), QStringList());
}

TEST_F(RegIniFileTest, FrameControllerSavesAndLoads)
{
    TEcFrameController c;
    // Without a store attached, both directions throw instead of quietly doing nothing.
    EXPECT_THROW(c.Save(QStringLiteral("F")), ENoRegIniFile);
    EXPECT_THROW(c.Load(QStringLiteral("F")), ENoRegIniFile);
    TEcRegIniFile store;
    store.setPath(dir.filePath(QStringLiteral("frames.ini")));
    c.setRegIniFile(&store);
    c.setColor(rgbColor(1, 2, 3));
    c.setFrameStyle(fsLowered);
    c.setFrameSides(sideBit(sdLeft) | sideBit(sdBottom));
    c.setFrameVisible(true);
    c.Save(QStringLiteral("F"));
    EXPECT_EQ(store.ReadInteger(QStringLiteral("F"), QStringLiteral("FrameStyle"), -1), int(fsLowered));
    // The default passed is true, so false can only come from a stored key: each side is saved as
    // a boolean of its own.
    EXPECT_FALSE(store.ReadBool(QStringLiteral("F"), QStringLiteral("FrameSides_Top"), true));

    TEcFrameController d;
    d.setRegIniFile(&store);
    d.Load(QStringLiteral("F"));
    EXPECT_EQ(d.Color(), rgbColor(1, 2, 3));
    EXPECT_EQ(d.FrameStyle(), fsLowered);
    EXPECT_EQ(d.FrameSides(), sideBit(sdLeft) | sideBit(sdBottom));
    EXPECT_TRUE(d.FrameVisible());

    // Missing keys take the load defaults, not the constructor's.
    store.WriteInteger(QStringLiteral("G"), QStringLiteral("FrameStyle"), 99); // not a style
    // d still holds fsLowered and two sides from section F. Section G has only the bad style, so
    // the load must overwrite the rest with defaults rather than leave old values; 99 itself falls
    // back to fsFlat.
    d.Load(QStringLiteral("G"));
    EXPECT_EQ(d.DisabledColor(), clWindow);
    EXPECT_EQ(d.FrameStyle(), fsFlat);
    EXPECT_EQ(d.FrameHotStyle(), fsFlatBold);
    EXPECT_EQ(d.FrameSides(), allSides);
}
