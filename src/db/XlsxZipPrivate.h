// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The zip a workbook is, and a part of it as it unpacks: whole (Zip::read),
// through a QIODevice for the XML parser (PartDevice), or a few chunks ahead
// on a thread of its own for the part scanner (Unpacker). Shared by the
// files of the .xlsx reader; not for other callers.

#include "SheetSourcePrivate.h"

#include <QFile>
#include <QIODevice>

#include <unzip.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vq::db::sheets::xlsx {

constexpr qint64 MaxPartSize = qint64(1) << 30; // no sheet of a real workbook comes near
// Elements within elements: a sheet needs seven levels, the other parts
// little more; deeper is damage (or a file made to exhaust the parser).
constexpr int MaxDepth = 256;
// The longest tag, comment or declaration read; real ones are far shorter.
constexpr qint64 MaxMarkup = qint64(1) << 20;
// The longest name passed to the XML parser, in bytes (an element's or an
// attribute's, one declared in a DOCTYPE, a processing instruction's
// target): it does not read longer ones soundly (past 4,096 characters some
// are refused as unexpected characters or mismatched tags, some read), so
// a part holding one is refused in words of its own.
constexpr qint64 MaxParsedName = 4000;
// The longest element or attribute name the scanner takes (a
// spreadsheet's are a few letters long); a longer one is left to the XML
// parser.
constexpr qint64 MaxName = 1024;
// The bytes of one text run passed to the XML parser: more than a cell's
// longest text takes in any encoding or with character references, so a cut
// here is always a cut of the cell too.
constexpr qint64 MaxTextRun = 8 * SheetSource::MaxCellText;
// A part that is not well-formed XML is read whole again (a forgiving parse
// of a document) only up to this size; a larger one is refused.
constexpr qint64 MaxWholeParse = qint64(16) << 20;
// What a workbook lists: sheets, relationships, formats. Real workbooks stay
// far below; more is refused rather than held.
constexpr qsizetype MaxListed = 65536;
constexpr qsizetype MaxCellFormats = 1048576;

// What a file says whose zip directory cannot be read.
QString NotAZip();

// What a part says that unpacks to more than MaxPartSize.
QString TooBig(const QString &part);

// One opened zip; parts are read whole or as they unpack.
class Zip
{
public:
    explicit Zip(const QString &path) : m_file(unzOpen64(QFile::encodeName(path).constData())) {}
    ~Zip()
    {
        if (m_file) {
            unzClose(m_file);
        }
    }
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;

    bool isOpen() const { return m_file != nullptr; }
    bool contains(const QString &part) const
    {
        return unzLocateFile(m_file, part.toUtf8().constData(), 2 /* case-blind */) == UNZ_OK;
    }
    // False with the reason when the part is missing or cannot be unpacked,
    // or unpacks past `limit`.
    bool read(const QString &part, QByteArray *out, QString *reason, qint64 limit = MaxPartSize) const;

    // Opens the part for reading (whole, or through a PartDevice); false
    // with the reason when it is missing or cannot be unpacked.
    bool openStream(const QString &part, QString *reason) const;
    unzFile handle() const { return m_file; }

private:
    unzFile m_file;
};

// The part opened last by Zip::openStream, unpacked as it is read.
// Closing reads what is left and checks its CRC.
class PartDevice final : public QIODevice
{
public:
    explicit PartDevice(const Zip &zip) : m_file(zip.handle()) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    ~PartDevice() override
    {
        if (m_file) {
            unzCloseCurrentFile(m_file); // left before its end: nothing to check
        }
    }
    PartDevice(const PartDevice &) = delete;
    PartDevice &operator=(const PartDevice &) = delete;

    bool isSequential() const override { return true; }
    // True when the part unpacked whole and sound.
    bool finish();
    bool damaged() const { return m_damaged; }
    // Unpacked past MaxPartSize (then also damaged).
    bool tooBig() const { return m_tooBig; }
    // Held a tag, comment or declaration longer than MaxMarkup (then also
    // damaged).
    bool markupTooLong() const { return m_markupTooLong; }
    // Where a name longer than MaxParsedName stood (then also damaged).
    enum class LongName { None, ElementOrAttribute, Declaration, Instruction };
    LongName longName() const { return m_longName; }
    bool nameTooLong() const { return m_longName != LongName::None; }
    // The line of the byte looked at last (where a markup or a name too
    // long was found).
    qint64 lineAt() const { return m_lines + 1; }
    // Text runs cut to MaxTextRun bytes so far (runs of blanks left out).
    qsizetype cutRuns() const { return m_cutRuns; }
    // Line ends within what was dropped.
    qint64 droppedLines() const { return m_droppedLines; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Keeps what the XML parser holds at once small, whatever the part: a
    // text run is passed on to MaxTextRun bytes (ended on a whole character
    // and a whole reference), the rest of it up to the next '<' is dropped;
    // markup longer than MaxMarkup makes the part damaged. Bytes are only
    // dropped, so `data` is rewritten in place; returns what is left.
    int bound(char *data, int size);

    // Follows the names of a DOCTYPE (its own, and those its internal
    // subset declares) past its literals, comments and instructions;
    // false on a name too long.
    bool declarationName(char c);
    // Counts a name character (`more`) of a name of the `kind`; false when
    // the name grew too long.
    bool nameGoesOn(bool more, LongName kind);

    enum class State { Text, Open, Bang, Tag, Declaration, Comment, CData, Instruction };
    enum class Within { Nothing, Comment, Instruction }; // of a DOCTYPE's subset
    unzFile m_file;
    bool m_damaged = false;
    bool m_tooBig = false;
    bool m_markupTooLong = false;
    LongName m_longName = LongName::None;
    bool m_ended = false;
    qint64 m_unpacked = 0;
    State m_state = State::Text;
    qint64 m_length = 0; // of the text run or markup being read
    bool m_dropping = false, m_droppedText = false, m_inReference = false;
    qint64 m_droppedLines = 0;
    char m_quote = 0;
    int m_brackets = 0;
    int m_tail = 0;
    qint64 m_nameLength = 0; // of the name being read within markup
    bool m_inTarget = false; // within an instruction's target
    Within m_within = Within::Nothing;
    quint32 m_recent = 0; // the last four bytes of a declaration, outside its literals
    qint64 m_lines = 0;      // line ends looked at
    qsizetype m_cutRuns = 0;
};

// The part open in a zip, unpacked on a thread of its own a few chunks
// ahead of its reader, so that unpacking and reading take turns on two
// cores rather than one after the other. The reader reads each chunk where
// it was unpacked: it takes a chunk and gives it back when done with it,
// and what it had left unread of the chunk before it may put in the room
// before the new chunk's bytes.
class Unpacker
{
public:
    static constexpr int ChunkSize = 1 << 18;
    static constexpr int Room = 1 << 16;

    explicit Unpacker(unzFile file);
    ~Unpacker();
    Unpacker(const Unpacker &) = delete;
    Unpacker &operator=(const Unpacker &) = delete;

    // Takes the next chunk: its bytes at `*data` (with Room bytes free
    // before them), their count; 0 at the end of the part, below 0 when it
    // could not be unpacked (then nothing is taken, and every later call
    // says the same). At most two chunks are held at once.
    int take(char **data);
    // Gives back the chunk taken first of those held.
    void release();
    // After take() gave 0: whether the part closed sound (its CRC right).
    bool closedSound() const { return m_closedSound; }

private:
    static constexpr int Chunks = 4;
    struct Chunk
    {
        std::unique_ptr<char[]> bytes; // Room, then ChunkSize
        int got = 0;
    };

    Chunk &chunk(int index)
    {
        Chunk &c = m_chunks[index];
        if (!c.bytes) {
            c.bytes = std::make_unique_for_overwrite<char[]>(size_t(Room) + ChunkSize);
        }
        return c;
    }

    // Unpacks the next chunk of the part into `c`; at its end the part is
    // closed, its CRC checked.
    void unpack(Chunk &c);

    // The thread: the chunks after the first, while one is free (neither
    // held by the reader nor unpacked and waiting for it).
    void run();

    unzFile m_file;
    std::array<Chunk, Chunks> m_chunks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_head = 0;   // the first chunk held by the reader, or the next it takes
    int m_taken = 0;  // chunks held by the reader
    int m_filled = 0; // chunks unpacked and not yet taken, after those
    bool m_stop = false;
    bool m_closed = false; // both written by the thread, if any, before it ends
    bool m_closedSound = false;
    std::thread m_thread;
};

// UTF-8 of a part as the XML parser gives it: QString::fromUtf8 drops a
// byte order mark at the start of a text, the parser keeps it.
QString partText(const char *p, qsizetype size);
QString partText(const char *text);
QString partText(const std::string &text);
// ASCII bytes written into `room` (its memory kept where nothing else
// holds it), which is given back as a copy.
QString asciiInto(QString *room, const char *p, qsizetype size);

} // namespace vq::db::sheets::xlsx
