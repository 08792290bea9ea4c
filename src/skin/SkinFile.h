// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vq::skin {

// Skin files and packed INI files hold 8-bit text in the GBK code page.
QString AnsiToWide(QByteArrayView text);
QByteArray WideToAnsi(const QString &text);
// The first n characters of text, or all of it for n = -1.
inline QString CopyWide(const QString &text, int n) { return n < 0 ? text : text.left(n); }
// Lower-cases A to Z only, so multi-byte characters are never touched.
QString AsciiLower(const QString &text);
// The lines of a text as a string list takes them: CR LF, CR or LF end a line,
// and a break at the very end adds no empty line.
QStringList SplitLines(const QString &text);
// The number of lines SplitLines finds in 8-bit text, counting no further
// than limit.
qsizetype CountLines(QByteArrayView text, qsizetype limit);

class ElzhException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// LZHUF: LZSS over a 4096-byte ring (matches of 3 to 60 bytes) with an
// adaptive Huffman code of 314 symbols. One object runs one pack or unpack at
// a time; the tables live only for the run.
class TLZH
{
public:
    static constexpr int N = 4096;
    static constexpr int F = 60;
    static constexpr int THRESHOLD = 2;
    static constexpr int N_CHAR = 256 - THRESHOLD + F; // 314
    static constexpr int T = N_CHAR * 2 - 1;            // 627
    static constexpr int R = T - 1;                     // root
    static constexpr unsigned MAX_FREQ = 0x8000;

    // The most a packed stream of packedSize bytes can describe: the shortest
    // symbol is one bit and a 60-byte copy needs at least ten bits.
    static qint64 MaxUnpackedSize(qint64 packedSize) { return 48 * packedSize + 64; }

    // Packs all of src (no length prefix); textsize is set to src's length.
    QByteArray LZHPack(QByteArrayView src);
    // Unpacks exactly textSize bytes into out. False (out empty) when the
    // stream ends before textSize bytes are decoded: a packer's stream never
    // needs a bit past its last byte.
    bool LZHUnpack(QByteArrayView packed, qint64 textSize, QByteArray &out);

    // The packed form with its 4-byte length prefix.
    static QByteArray Compress(QByteArrayView src);
    // Refuses a negative length, a length the packed bytes cannot describe
    // (so a few bytes claiming gigabytes allocate nothing), a length over
    // limit (when one is given) and a truncated stream; error says why.
    static bool Decompress(QByteArrayView source, QByteArray &dest, QString *error = nullptr, qint64 limit = -1);

    uint16_t code = 0, len = 0;
    int32_t textsize = 0, codesize = 0;

private:
    struct Tables;
    struct BitWriter;
    struct BitReader;
    void StartHuff(Tables &t);
    void Reconst(Tables &t);
    void Update(Tables &t, int c);
};

struct TSkinHeader
{
    int32_t Version = 0;
    int32_t DirLen = 0;
    int32_t U1 = 0;
    int32_t U2 = 0;
};

// Versions a container may carry, with the length of the block after the
// header that the reader skips unread.
int SkinVersionSkip(int32_t version); // -1: not a version we read

// Reads a skin container: unpacks it, checks the version, splits off the
// directory and hands out entries by name.
class TSkinReader
{
public:
    static constexpr int MaxEntries = 1001;
    // The most a skin file may unpack to. The shipped skins unpack to about
    // 160 KB; a skin of a hundred times that is still far below it, while a
    // hostile file that would take hundreds of megabytes and seconds to
    // unpack is refused before anything is unpacked.
    static constexpr qint64 MaxImageSize = 16 << 20;
    static QString OlderSkinText(); // the refusal of an unknown version
    static QString DamagedSkinText();
    // Whether an unread version number is one a skin of another version
    // carries (the refusal of another version), or damage.
    static bool NamesAnotherVersion(int32_t version);

    QStringList Dir; // lower-cased entry names
    int Num = 0;
    std::vector<int32_t> sizes;
    QByteArray ms; // the entry block
    TSkinHeader header;
    // Why the last load failed; the caller decides how to show it.
    QString ErrorText;

    static bool Decompress(QByteArrayView source, QByteArray &dest, QString *error = nullptr)
    {
        return TLZH::Decompress(source, dest, error, MaxImageSize);
    }
    // Reads a skin file: a container whose image is at most MaxImageSize
    // and which has a description (an entry whose name holds ".ini" and
    // that is not blank). Everything that reads skin files (the skin data,
    // the tools) goes through it, so they take and refuse the same files.
    // On failure nothing but ErrorText changes.
    bool Loadfromstream(QByteArrayView data);
    bool loadfromfile(const QString &name);
    // The entry of that name (ASCII case ignored); empty when there is none.
    QByteArray readfile(const QString &name) const;
    // The first entry whose name contains part; fname gets the name (left
    // alone when nothing matches).
    QByteArray readIni(const QString &part, QString &fname) const;

private:
    QByteArray entryAt(int index) const;
};

// One entry of a container being written.
struct TSkinEntry
{
    QString name;
    QByteArray data;
};

// Builds a container of the entries in the given order (the packer of the
// tools and the tests' fixtures). skipped fills the version's unread block
// (zeros when shorter).
QByteArray BuildSkinContainer(const QList<TSkinEntry> &entries, int32_t version = 20000,
                              QByteArrayView skipped = {});

// Why the reader would refuse a container of these entries (in this order,
// with this version), in words for whoever packs them; empty when it would
// read it. The packer asks before it writes, so it never writes a skin file
// that the program refuses.
QString SkinEntriesProblem(const QList<TSkinEntry> &entries, int32_t version = 20000);

} // namespace vq::skin
