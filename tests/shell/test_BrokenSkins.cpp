// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and unusable skin files: each is refused with one Chinese message
// that names it, or leaves windows a caption to move them by and a close
// button; a refused skin does not stay the choice of later starts.
#include "DialogFixture.h"
#include "ShellFixture.h"
#include "ShellParts.h"
#include "SkinnedLook.h"
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "ProgramFolder.h"
#include "SkinFile.h"
#include "WinSkinForm.h"
#include "WinSkinManage.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The entries of a shipped skin, to be damaged one way or another.
QList<vq::skin::TSkinEntry> ShippedEntries()
{
    QFile f(vq::platform::nativePath(AppPath + u"Skins/青瓷.skn"_s));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    vq::skin::TSkinReader reader;
    EXPECT_TRUE(reader.Loadfromstream(f.readAll()));
    QList<vq::skin::TSkinEntry> entries;
    for (const QString &name : reader.Dir)
        entries.append({name, reader.readfile(name)});
    return entries;
}

QByteArray Packed(QList<vq::skin::TSkinEntry> entries) { return vq::skin::BuildSkinContainer(entries); }

// The shipped skin with one line of its description changed (key=value, a
// key of the section given), or removed when value is null.
QByteArray WithKey(const QString &section, const QString &key, const QString &value)
{
    QList<vq::skin::TSkinEntry> entries = ShippedEntries();
    for (auto &e : entries) {
        if (!e.name.endsWith(u".ini"_s))
            continue;
        QString text = vq::skin::AnsiToWide(e.data);
        const qsizetype at = text.indexOf(u"["_s + section + u"]"_s);
        const QRegularExpression line(u"\\r\\n"_s + key + u"=[^\\r]*"_s);
        const QRegularExpressionMatch m = line.match(text, at);
        EXPECT_TRUE(at >= 0 && m.hasMatch()) << key.toStdString();
        text.replace(m.capturedStart(), m.capturedLength(),
                     value.isNull() ? QString() : u"\r\n"_s + key + u"="_s + value);
        e.data = vq::skin::WideToAnsi(text);
    }
    return Packed(entries);
}

QByteArray Without(const QString &part)
{
    QList<vq::skin::TSkinEntry> entries = ShippedEntries();
    entries.removeIf([&](const vq::skin::TSkinEntry &e) { return e.name.contains(part); });
    return Packed(entries);
}

// The shipped skin with an entry's bytes replaced, or added when it has
// none of that name.
QByteArray WithEntry(const QString &name, const QByteArray &bytes)
{
    QList<vq::skin::TSkinEntry> entries = ShippedEntries();
    bool replaced = false;
    for (auto &e : entries)
        if (e.name == name) {
            e.data = bytes;
            replaced = true;
        }
    if (!replaced)
        entries.append({name, bytes});
    return Packed(entries);
}

// A picture of one colour.
QImage Filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A face colour far from black, so that anything black is the fault's.
const QColor Face(120, 160, 220);

QByteArray WithBitmap(const QString &name, const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return WithEntry(name, bytes);
}

QByteArray CutAt(double fraction)
{
    QFile f(vq::platform::nativePath(AppPath + u"Skins/青瓷.skn"_s));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    return all.left(qsizetype(all.size() * fraction));
}

// What a damaged skin must come to: refused with the damage message, taken
// (its windows still move and close, and what it cannot draw keeps the
// plain look), or either.
enum class Outcome { Refused, Used, Either };

struct BrokenSkin
{
    const char *name;
    std::function<QByteArray()> bytes;
    Outcome outcome = Outcome::Either;
};

const BrokenSkin Broken[] = {
    {"no-ini", [] { return Without(u".ini"_s); }},
    {"no-top-bitmap", [] { return Without(u"top.bmp"_s); }},
    {"no-top-key", [] { return WithKey(u"Personality"_s, u"Top"_s, QString()); }},
    {"topframe-million", [] { return WithKey(u"Personality"_s, u"TopFrame"_s, u"1000000"_s); }},
    {"topframe-negative", [] { return WithKey(u"Personality"_s, u"TopFrame"_s, u"-3"_s); }},
    {"close-frame-million", [] { return WithKey(u"ButtonClose"_s, u"frame"_s, u"1000000"_s); }},
    {"leftframe-million", [] { return WithKey(u"Personality"_s, u"LeftFrame"_s, u"1000000"_s); }},
    {"checkframe-million", [] { return WithKey(u"Buttons"_s, u"CheckButtonFrame"_s, u"1000000"_s); }},
    {"radioframe-negative", [] { return WithKey(u"Buttons"_s, u"RadioButtonFrame"_s, u"-7"_s); }},
    {"no-close-button", [] { return Without(u"close.bmp"_s); }},
    {"top-over-size-limit", [] { return WithBitmap(u"top.bmp"_s, QImage(9000, 60, QImage::Format_RGB32)); }},
    {"left-absurdly-wide", [] { return WithBitmap(u"left.bmp"_s, QImage(4000, 60, QImage::Format_RGB32)); }},
    {"cut-header", [] { return CutAt(0.001); }},
    {"cut-quarter", [] { return CutAt(0.25); }},
    {"cut-half", [] { return CutAt(0.5); }},
    {"cut-last-byte", [] { return CutAt(0.9999); }},
    {"empty", [] { return QByteArray(); }},
    {"text", [] { return QByteArray("[Personality]\r\nTop=top.bmp\r\n"); }},
    // control bitmaps narrower than their frames: the controls keep their
    // own look instead of painting black or vanishing
    {"button-narrower-than-frames", [] { return WithBitmap(u"button.bmp"_s, Filled(4, 21, Qt::blue)); }, Outcome::Used},
    {"combo-narrower-than-frames", [] { return WithBitmap(u"combo.bmp"_s, Filled(3, 21, Qt::blue)); }, Outcome::Used},
    {"sunk-edge-narrower-than-frames", [] { return WithBitmap(u"sunk.bmp"_s, Filled(3, 21, Qt::blue)); }, Outcome::Used},
    {"check-narrower-than-frames", [] { return WithBitmap(u"check.bmp"_s, Filled(3, 13, Qt::blue)); }, Outcome::Used},
    {"radio-narrower-than-frames", [] { return WithBitmap(u"radio.bmp"_s, Filled(3, 13, Qt::blue)); }, Outcome::Used},
    // frames of a pixel or more, but narrower than their margins (4 + 4 for
    // the five button frames, 3 + 3 for the four combo frames, which also
    // make the date edit's arrow): drawn whole, nothing left black
    {"button-frames-1px", [] { return WithBitmap(u"button.bmp"_s, Filled(5, 24, Face)); }, Outcome::Used},
    {"button-frames-2px", [] { return WithBitmap(u"button.bmp"_s, Filled(10, 24, Face)); }, Outcome::Used},
    {"button-frames-7px", [] { return WithBitmap(u"button.bmp"_s, Filled(35, 24, Face)); }, Outcome::Used},
    {"combo-frames-1px", [] { return WithBitmap(u"combo.bmp"_s, Filled(4, 21, Face)); }, Outcome::Used},
    {"combo-frames-2px", [] { return WithBitmap(u"combo.bmp"_s, Filled(8, 21, Face)); }, Outcome::Used},
    {"combo-frames-5px", [] { return WithBitmap(u"combo.bmp"_s, Filled(20, 21, Face)); }, Outcome::Used},
    // marks of one pixel: the chosen one still differs from the unchosen one
    {"check-frames-1px", [] { return WithBitmap(u"check.bmp"_s, Filled(4, 13, Face)); }, Outcome::Used},
    {"radio-frames-1px", [] { return WithBitmap(u"radio.bmp"_s, Filled(4, 13, Face)); }, Outcome::Used},
    // the caption's font height at the smallest 32-bit number, and far
    // past any title bar
    {"font-height-min-int", [] { return WithKey(u"Fonts"_s, u"FontHeight"_s, u"-2147483648"_s); }, Outcome::Used},
    {"font-height-huge", [] { return WithKey(u"Fonts"_s, u"FontHeight"_s, u"2147483647"_s); }, Outcome::Used},
    // a whole skin, but one that unpacks past the cap
    {"unpacks-past-cap", [] { return WithEntry(u"pad.bin"_s, QByteArray(17 << 20, '\0')); }, Outcome::Refused},
    // a description with nothing in it
    {"blank-description", [] { return WithEntry(u"skin.ini"_s, "\r\n  \r\n"); }, Outcome::Refused},
};

// Lets the queued manager action run.
void settleSkin()
{
    auto *manager = vq::skin::TSkinManage::Instance();
    EXPECT_TRUE(vq::test::waitUntil([manager] { return !manager->ActionPending(); }));
    QApplication::processEvents();
}

// The refusals are real boxes, answered as they show (on a display too).
template <class Base>
class AnsweringBoxes : public vq::test::ShippedLookFixture<Base>
{
protected:
    void SetUp() override
    {
        vq::test::ShippedLookFixture<Base>::SetUp();
        vq::SetMessageBoxWatcher([](QMessageBox &) { return QMessageBox::Ok; });
    }
    void TearDown() override
    {
        vq::SetMessageBoxWatcher({});
        vq::test::ShippedLookFixture<Base>::TearDown();
    }
};

// A skin file in the program's skin folder; its path.
QString WriteSkin(const QString &name, const QByteArray &bytes)
{
    const QString path = vq::platform::nativePath(AppPath + u"Skins/"_s + name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

class BrokenSkins : public AnsweringBoxes<vq::test::DialogFixture>
{
};

// A skinned caption: dragging it moves the window, its close button closes it.
void ExpectMovableAndClosable(QDialog &window);

// A check box or radio button shows its mark, and its chosen mark can be
// told from the unchosen one: the two differ in at least a 3 x 3 dot's worth
// of pixels (a mark hidden by the skin looks the same both ways).
void ExpectChoiceShown(QAbstractButton &choice)
{
    // without its caption: the mark alone
    // (what the window does on a toggle is not asked for)
    const QSignalBlocker quiet(&choice);
    const QString caption = choice.text();
    const bool exclusive = choice.autoExclusive(), was = choice.isChecked();
    choice.setText(QString());
    choice.setAutoExclusive(false); // so that the radio button can be unchosen again
    const auto shot = [&](bool checked) {
        choice.setChecked(checked);
        return choice.grab().toImage();
    };
    const QImage off = shot(false), on = shot(true);
    choice.setChecked(was);
    choice.setAutoExclusive(exclusive);
    choice.setText(caption);
    ASSERT_EQ(off.size(), on.size());

    // the mark is at the left; the right end is the bare background
    const QRgb background = off.pixel(off.width() - 1, off.height() / 2);
    bool mark = false;
    for (int y = 0; y < off.height() && !mark; ++y)
        for (int x = 0; x < qMin(20, off.width()) && !mark; ++x)
            mark = off.pixel(x, y) != background;
    EXPECT_TRUE(mark) << "no mark";
    int differing = 0;
    for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x)
            differing += off.pixel(x, y) != on.pixel(x, y);
    EXPECT_GE(differing, 9) << "the chosen mark cannot be told from the unchosen one";
}

// What the controls show under the skin: no button, combo box or date edit
// painted black, the chosen mark of a check box or radio button visible.
void ExpectControlsDrawn(const QList<QWidget *> &controls)
{
    for (QWidget *control : controls) {
        if (!control->isVisible())
            continue;
        if (!qobject_cast<QAbstractButton *>(control) && !qobject_cast<QComboBox *>(control)
            && !qobject_cast<QDateTimeEdit *>(control))
            continue;
        SCOPED_TRACE(control->metaObject()->className() + (u" "_s + control->objectName()).toStdString());
        if (qobject_cast<QCheckBox *>(control) || qobject_cast<QRadioButton *>(control)) {
            ExpectChoiceShown(*static_cast<QAbstractButton *>(control));
            continue;
        }
        const QImage shot = control->grab().toImage();
        // (nearly) black pixels of the whole, of the right end (a combo
        // box's or date edit's button) and of the edge
        const auto black = [&](const QRect &part, bool edgeOnly) {
            qsizetype dark = 0, all = 0;
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x) {
                    if (edgeOnly && y != part.top() && y != part.bottom() && x != part.left() && x != part.right())
                        continue;
                    ++all;
                    dark += qGray(shot.pixel(x, y)) < 32;
                }
            return all ? double(dark) / double(all) : 0.0;
        };
        const QRect whole = shot.rect();
        EXPECT_LT(black(whole, false), 0.25) << "painted black";
        EXPECT_LT(black(whole.adjusted(whole.width() - 20, 2, -2, -2), false), 0.3) << "its right end black";
        EXPECT_LT(black(whole, true), 0.5) << "its edge black";
    }
}

// The caption draws whole inside the title bar: the window with a title and
// without one differ only inside the bar, and not on its first or last row
// (a caption cut by the bar's edge, or one running on below it, would).
void ExpectCaptionInTitleBar(QDialog &window)
{
    auto *form = vq::skin::TSkinManage::Instance()->FindForm(&window);
    if (!form || !window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return; // the system's own caption
    const QString title = window.windowTitle();
    const auto shot = [&](const QString &text) {
        window.setWindowTitle(text);
        QApplication::processEvents();
        window.repaint();
        return window.grab().toImage();
    };
    const QImage without = shot(QString()), with = shot(u"系统设置 — 一个很长的窗口标题"_s);
    window.setWindowTitle(title);
    ASSERT_EQ(without.size(), with.size());
    int top = with.height(), bottom = -1;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, 0) << "no caption";
    const int bar = form->bw.top();
    EXPECT_GT(top, 0) << "the caption is cut at the bar's top edge";
    EXPECT_LT(bottom, bar - 1) << "the caption reaches row " << bottom << " of a " << bar << " px title bar";
}

// A window shown under the skin is moved and closed; true when the skin gave
// it its frame.
bool movedAndClosedUnder(vq::shell::ISkinData &skin)
{
    skin.SetActive(true);
    settleSkin();
    QDialog window;
    window.setWindowTitle(u"系统设置"_s);
    // controls whose skinners draw from the damaged elements too
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QCheckBox(u"开机自动运行该软件"_s));
    layout->addWidget(new QRadioButton(u"开启"_s));
    layout->addWidget(new QPushButton(u"确定"_s));
    auto *combo = new QComboBox;
    combo->addItems({u"中国移动"_s, u"中国联通"_s});
    layout->addWidget(combo);
    auto *date = new QDateEdit(QDate(2026, 12, 13));
    date->setCalendarPopup(true);
    layout->addWidget(date);
    window.resize(400, 260);
    vq::test::ShowActive(&window);
    settleSkin();
    EXPECT_FALSE(window.grab().isNull());
    ExpectControlsDrawn(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    ExpectCaptionInTitleBar(window);
    const bool framed = window.windowFlags().testFlag(Qt::FramelessWindowHint);
    ExpectMovableAndClosable(window);
    skin.SetActive(false);
    settleSkin();
    return framed;
}

void ExpectMovableAndClosable(QDialog &window)
{
    auto *form = vq::skin::TSkinManage::Instance()->FindForm(&window);
    ASSERT_NE(form, nullptr);
    if (!window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        // the system's own frame: the window system moves and closes it
        EXPECT_EQ(window.contentsMargins(), QMargins());
        return;
    }
    ASSERT_GE(form->bw.top(), vq::skin::MinCaptionHeight);
    const QPoint before = window.pos();
    const QPoint grip(window.width() / 3, form->bw.top() / 2);
    ASSERT_EQ(form->HitTest(grip), vq::skin::HTCAPTION);
    QTest::mousePress(&window, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&window, grip + QPoint(40, 30));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, grip + QPoint(40, 30));
    EXPECT_EQ(window.pos(), before + QPoint(40, 30));

    window.repaint();
    QRect close;
    for (const auto &b : form->Buttons())
        if (b->data->Action == 0 && b->visible)
            close = b->bounds;
    ASSERT_FALSE(close.isEmpty()) << "no close button";
    EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(close));
    QTest::mouseMove(&window, close.center());
    QTest::mousePress(&window, Qt::LeftButton, {}, close.center());
    QTest::mouseRelease(&window, Qt::LeftButton, {}, close.center());
    EXPECT_TRUE(vq::test::waitUntil([&] { return !window.isVisible(); }));
}

TEST_F(BrokenSkins, EachIsRefusedOrLeavesAWindowThatCanBeMovedAndClosed)
{
    int refused = 0, used = 0;
    for (const BrokenSkin &c : Broken) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromLatin1(c.name) + u".skn"_s;
        auto skin = vq::shell::CreateSkinData(nullptr);
        vq::TakeShownMessageBoxes();
        if (!skin->LoadFromFile(WriteSkin(file, c.bytes()))) {
            ++refused;
            EXPECT_NE(c.outcome, Outcome::Used) << "refused";
            const auto shown = vq::TakeShownMessageBoxes();
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].text, u"皮肤文件已损坏："_s + file);
            continue;
        }
        ++used;
        EXPECT_NE(c.outcome, Outcome::Refused) << "loaded";
        EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
        movedAndClosedUnder(*skin);
    }
    // both ways are taken by some of them
    EXPECT_GT(refused, 0);
    EXPECT_GT(used, 0);
}

// The shipped skins themselves give the windows their frame, which moves
// and closes them the same way.
TEST_F(BrokenSkins, ShippedSkinsFrameWindowsThatCanBeMovedAndClosed)
{
    for (const QString &name : {u"青瓷.skn"_s, u"暮色.skn"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto skin = vq::shell::CreateSkinData(nullptr);
        ASSERT_TRUE(skin->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/"_s + name)));
        EXPECT_TRUE(movedAndClosedUnder(*skin)) << "not skinned";
    }
}

class BrokenSkinChoice : public AnsweringBoxes<vq::test::ShellFixture>
{
};

// Chosen once, a damaged skin tells its name in one message and leaves the
// plain look; the next start says nothing and stays plain.
TEST_F(BrokenSkinChoice, ADamagedSkinIsNotKeptAsTheChoice)
{
    WriteSkin(u"坏了.skn"_s, CutAt(0.5));
    vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"skin"_s, u"skinName"_s, u"坏了.skn"_s);
    autoLogin(u"a"_s, u"pw"_s);
    vq::TakeShownMessageBoxes();
    TVqMainForm *w = create();
    QList<vq::ShownMessageBox> shown = vq::TakeShownMessageBoxes();
    shown.removeIf([](const vq::ShownMessageBox &b) { return !b.text.contains(u"皮肤"_s); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, u"皮肤文件已损坏：坏了.skn"_s);
    EXPECT_FALSE(w->SkinData1()->Active());
    EXPECT_EQ(vq::IniFile(folder.file(u"vorqline.ini"_s)).readString(u"skin"_s, u"skinName"_s, u"<none>"_s),
              QString());
    form.reset();

    // the next start
    create();
    for (const vq::ShownMessageBox &b : vq::TakeShownMessageBoxes())
        EXPECT_FALSE(b.text.contains(u"皮肤"_s)) << b.text.toStdString();
    EXPECT_FALSE(form->SkinData1()->Active());
}

// The main window at its default size under each damaged skin that is
// taken: none of its buttons, combo boxes or date edits black, the chosen
// one of its radio buttons and check boxes visible.
TEST_F(BrokenSkinChoice, TheMainWindowKeepsItsControlsDrawnUnderEachSkinTaken)
{
    int tried = 0;
    for (const BrokenSkin &c : Broken) {
        if (c.outcome != Outcome::Used)
            continue;
        SCOPED_TRACE(c.name);
        const QString file = QString::fromLatin1(c.name) + u".skn"_s;
        WriteSkin(file, c.bytes());
        vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"skin"_s, u"skinName"_s, file);
        autoLogin(u"a"_s, u"pw"_s);
        TVqMainForm *w = create();
        ASSERT_TRUE(w->SkinData1()->Active());
        vq::test::ShowActive(w);
        settleSkin();
        ASSERT_NE(vq::skin::TSkinManage::Instance()->FindForm(w), nullptr);
        const QList<QWidget *> controls = w->findChildren<QWidget *>();
        EXPECT_TRUE(std::ranges::any_of(controls, [](QWidget *c) {
            return qobject_cast<QRadioButton *>(c) && c->isVisible();
        })) << "no radio button to look at";
        ExpectControlsDrawn(controls);
        ++tried;
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        w->close();
        form.reset();
    }
    EXPECT_GE(tried, 10);
}

// Picked from the skin menu while another skin is on: the same one message,
// the plain look, and the choice emptied.
TEST_F(BrokenSkinChoice, ADamagedSkinPickedFromTheMenuLeavesThePlainLook)
{
    WriteSkin(u"坏了.skn"_s, Without(u".ini"_s));
    vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"skin"_s, u"skinName"_s, u"暮色.skn"_s);
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();
    ASSERT_TRUE(w->SkinData1()->Active());
    vq::test::ShowActive(w);
    settleSkin();
    ASSERT_NE(vq::skin::TSkinManage::Instance()->FindForm(w), nullptr);
    QAction *broken = nullptr;
    for (QAction *a : w->ui->nmuSkin->actions())
        if (a->text() == u"坏了"_s)
            broken = a;
    ASSERT_NE(broken, nullptr);
    vq::TakeShownMessageBoxes();
    broken->trigger();
    const auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, u"皮肤文件已损坏：坏了.skn"_s);
    settleSkin();
    EXPECT_FALSE(w->SkinData1()->Active());
    EXPECT_EQ(vq::skin::TSkinManage::Instance()->FindForm(w), nullptr);
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(vq::IniFile(folder.file(u"vorqline.ini"_s)).readString(u"skin"_s, u"skinName"_s, u"<none>"_s),
              QString());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

} // namespace
