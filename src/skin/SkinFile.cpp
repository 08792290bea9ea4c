// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace vq::skin {

using namespace Qt::StringLiterals;

QString AnsiToWide(QByteArrayView text)
{
    // GB18030 decodes every GBK sequence and is lenient with the rest.
    QStringDecoder decoder("GB18030");
    // Without the codec each byte becomes the Latin-1 character of the same value, so plain ASCII
    // names still read correctly.
    return decoder.isValid() ? decoder.decode(text) : QString::fromLatin1(text);
}

// Characters the encoding lacks are replaced without an error, so a caller that must not lose any
// has to decode the result and compare, as SkinEntriesProblem does.
QByteArray WideToAnsi(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toLatin1();
}

// Only A to Z change, whatever the locale; Chinese and accented letters stay as they are.
// Directory names and the names looked up both pass through here, so they compare equal.
QString AsciiLower(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return result;
}

// CR, LF and CR LF each end one line. Blank lines in between are kept, because a line's position
// ties a directory name to its size, but a break at the very end adds no extra line: "a\r\nb\r\n"
// gives two.
QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Follows the line rules of SplitLines without building strings, and stops once limit is reached.
// Passing one more than the allowed number is enough to tell that there are too many.
qsizetype CountLines(QByteArrayView text, qsizetype limit)
{
    qsizetype lines = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool open = false; // characters since the last break
    while (i < n && lines < limit) {
        const char c = text[i++];
        if (c == '\r' || c == '\n') {
            ++lines;
            open = false;
            if (c == '\r' && i < n && text[i] == '\n')
                ++i;
        } else {
            open = true;
        }
    }
    // Text after the last break is a line of its own, unless the limit has already been reached.
    return open && lines < limit ? lines + 1 : lines;
}

// ---------------------------------------------------------------------------
// TLZH

namespace {

// The prefix code of a copy distance's upper six bits: its length by value
// and the codes as consecutive binary numbers, left-aligned in a byte.
struct PositionCodes
{
    // The p_ arrays serve packing and are indexed by the six-bit value. The d_ arrays serve
    // unpacking and are indexed by the next eight bits of input, whatever follows the code in
    // them.
    std::array<uint8_t, 64> p_len{}, p_code{};
    std::array<uint8_t, 256> d_code{}, d_len{};
    PositionCodes()
    {
        unsigned code = 0;
        unsigned prevLen = 3;
        for (int u = 0; u < 64; ++u) {
            const unsigned length = u == 0 ? 3 : u < 4 ? 4 : u < 12 ? 5 : u < 24 ? 6 : u < 48 ? 7 : 8;
            // Adding 1 and then shifting by the growth in length keeps any code from being the
            // start of another. Value 0 has 000, value 1 has 0010, value 3 has 0100 and value 4
            // has 01010.
            if (u > 0)
                code = (code + 1) << (length - prevLen);
            prevLen = length;
            p_len[u] = uint8_t(length);
            p_code[u] = uint8_t(code << (8 - length));
            // A short code owns all the bytes that begin with it: 0010 fills the 16 entries from
            // 0x20 to 0x2F. Together the 64 codes fill the 256 entries exactly, so the lookup has
            // no gaps.
            const unsigned span = 1u << (8 - length);
            for (unsigned b = 0; b < span; ++b) {
                d_code[p_code[u] + b] = uint8_t(u);
                d_len[p_code[u] + b] = uint8_t(length);
            }
        }
    }
};

// Built on first use and shared from then on; the tables are constant afterwards.
const PositionCodes &positionCodes()
{
    static const PositionCodes codes;
    return codes;
}

} // namespace

struct TLZH::Tables
{
    // A ring of N bytes whose first F - 1 bytes are repeated past its end, so that F bytes can be
    // compared from any position without wrapping.
    std::array<uint8_t, N + F - 1> text_buf{};
    // Binary search trees of the strings in the ring, with a position as node number and N for
    // "none". Slots N + 1 to N + 256 of rson are the roots, one for each first byte.
    std::array<int16_t, N + 1> lson{}, dad{};
    std::array<int16_t, N + 257> rson{};
    // The adaptive Huffman tree, its nodes ordered by rising frequency. A son below T is the first
    // of two neighbouring children; from T on it is a leaf for symbol son - T, and prnt holds the
    // leaf's parent under that same number.
    std::array<uint16_t, T + 1> freq{};
    std::array<int16_t, T + N_CHAR> prnt{};
    std::array<int16_t, T> son{};
    int match_position = 0, match_length = 0;

    // Empties the trees and marks each position as not inserted. Only packing searches for
    // matches, so unpacking does without this.
    void InitTree()
    {
        for (int i = N + 1; i <= N + 256; ++i)
            rson[i] = N;
        for (int i = 0; i < N; ++i)
            dad[i] = N;
    }

    // Adds the F bytes at r to the tree of their first byte. The way down passes the strings most
    // like them, so the longest match is found in the same walk and left in match_position and
    // match_length.
    void InsertNode(int r)
    {
        // A root has only a right child, so the first step must go right.
        int cmp = 1;
        const uint8_t *key = &text_buf[r];
        int p = N + 1 + key[0];
        rson[r] = lson[r] = N;
        match_length = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != N) {
                    p = rson[p];
                } else {
                    rson[p] = int16_t(r);
                    dad[r] = int16_t(p);
                    return;
                }
            } else {
                if (lson[p] != N) {
                    p = lson[p];
                } else {
                    lson[p] = int16_t(r);
                    dad[r] = int16_t(p);
                    return;
                }
            }
            // Strings in one tree share their first byte, so the comparison starts at the second.
            int i = 1;
            for (; i < F; ++i)
                if ((cmp = key[i] - text_buf[p + i]) != 0)
                    break;
            if (i > THRESHOLD) {
                // The distance is stored less 1, so the position just before r counts as 0. Among
                // matches of equal length the nearest wins, since small distances get shorter
                // codes.
                const int distance = ((r - p) & (N - 1)) - 1;
                if (i > match_length) {
                    match_position = distance;
                    if ((match_length = i) >= F)
                        break;
                } else if (i == match_length && distance < match_position) {
                    match_position = distance;
                }
            }
        }
        // A full-length match: the new string takes the old one's place.
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = int16_t(r);
        dad[rson[p]] = int16_t(r);
        if (rson[dad[p]] == p)
            rson[dad[p]] = int16_t(r);
        else
            lson[dad[p]] = int16_t(r);
        dad[p] = N;
    }

    void DeleteNode(int p)
    {
        // Not in a tree: either not inserted yet, or replaced by an equal string in InsertNode.
        if (dad[p] == N)
            return;
        int q;
        if (rson[p] == N) {
            q = lson[p];
        } else if (lson[p] == N) {
            q = rson[p];
        } else {
            // With two children, the largest node of the left subtree takes p's place, which keeps
            // the order. If that is not the left child itself, it is first unhooked and its own
            // left child moves up.
            q = lson[p];
            if (rson[q] != N) {
                do
                    q = rson[q];
                while (rson[q] != N);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = int16_t(q);
            }
            rson[q] = rson[p];
            dad[rson[p]] = int16_t(q);
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = int16_t(q);
        else
            lson[dad[p]] = int16_t(q);
        dad[p] = N;
    }
};

struct TLZH::BitWriter
{
    QByteArray &out;
    uint32_t putbuf = 0; // pending bits, most significant first
    int putlen = 0;
    // Bits go out highest first, and a byte is appended as soon as eight have gathered.
    void put(uint32_t bits, int count) // the low count bits of bits
    {
        for (int i = count - 1; i >= 0; --i) {
            putbuf = (putbuf << 1) | ((bits >> i) & 1u);
            if (++putlen == 8) {
                out.append(char(putbuf & 0xFF));
                putbuf = 0;
                putlen = 0;
            }
        }
    }
    // Fills the last byte with zero bits: a pending 101 is written as 10100000.
    void flush()
    {
        if (putlen > 0)
            out.append(char((putbuf << (8 - putlen)) & 0xFF));
        putbuf = 0;
        putlen = 0;
    }
};

struct TLZH::BitReader
{
    QByteArrayView in;
    qint64 bitPos = 0;
    int bit()
    {
        const qint64 byte = bitPos >> 3;
        int value = 0;
        // Past the end the bits read as 0 but bitPos still advances, so decoding can finish its
        // symbol and overrun() then reports it.
        if (byte < in.size())
            value = (uint8_t(in[byte]) >> (7 - (bitPos & 7))) & 1;
        ++bitPos;
        return value;
    }
    // Takes the next eight bits from wherever reading stands, which need not be a byte boundary.
    int byte()
    {
        int value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 1) | bit();
        return value;
    }
    bool overrun() const { return bitPos > in.size() * 8; }
};

void TLZH::StartHuff(Tables &t)
{
    // The leaves come first, all with frequency 1. Packing and unpacking must both start from this
    // same tree.
    for (int i = 0; i < N_CHAR; ++i) {
        t.freq[i] = 1;
        t.son[i] = int16_t(i + T);
        t.prnt[i + T] = int16_t(i);
    }
    // Neighbouring nodes are joined in pairs, and each new node goes at the end, so children stand
    // before their parents.
    for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j) {
        t.freq[j] = uint16_t(t.freq[i] + t.freq[i + 1]);
        t.son[j] = int16_t(i);
        t.prnt[i] = t.prnt[i + 1] = int16_t(j);
    }
    // The highest 16-bit value ends the search in Update without a bounds test. The root's parent
    // is 0, a number no parent has, and that ends the climb there.
    t.freq[T] = 0xFFFF;
    t.prnt[R] = 0;
}

// Rebuilds the tree with halved counts, so that they keep fitting in 16 bits.
void TLZH::Reconst(Tables &t)
{
    int j = 0;
    for (int i = 0; i < T; ++i) {
        if (t.son[i] >= T) {
            // Rounding up keeps a count of 1 at 1; no symbol falls to 0. The leaves move to the
            // front in their old order.
            t.freq[j] = uint16_t((t.freq[i] + 1) / 2);
            t.son[j] = t.son[i];
            ++j;
        }
    }
    for (int i = 0, k, jj = N_CHAR; jj < T; i += 2, ++jj) {
        const unsigned f = unsigned(t.freq[i]) + t.freq[i + 1];
        t.freq[jj] = uint16_t(f);
        // Finds where the new parent belongs by frequency. The nodes from there on move up one
        // place, which keeps the list sorted for Update.
        for (k = jj - 1; f < t.freq[k]; --k) {
        }
        ++k;
        const size_t count = size_t(jj - k);
        std::memmove(&t.freq[k + 1], &t.freq[k], count * sizeof(uint16_t));
        t.freq[k] = uint16_t(f);
        std::memmove(&t.son[k + 1], &t.son[k], count * sizeof(int16_t));
        t.son[k] = int16_t(i);
    }
    // The moves above changed only freq and son, so the parent links are set anew: one for a leaf,
    // two for a pair of children.
    for (int i = 0; i < T; ++i) {
        const int k = t.son[i];
        if (k >= T)
            t.prnt[k] = int16_t(i);
        else
            t.prnt[k] = t.prnt[k + 1] = int16_t(i);
    }
}

// Counts one occurrence of c and restores the order on the way to the root. Packing and unpacking
// must call it for the same symbols in the same order, or their trees part and the rest decodes
// wrongly.
void TLZH::Update(Tables &t, int c)
{
    if (t.freq[R] == MAX_FREQ)
        Reconst(t);
    c = t.prnt[c + T];
    do {
        const unsigned k = ++t.freq[c];
        int l = c + 1;
        if (k > t.freq[l]) {
            // Finds the last node whose count is below the new one. With counts 3, 3, 3, 5 and the
            // first raised to 4, it swaps with the third, giving 3, 3, 4, 5.
            while (k > t.freq[++l]) {
            }
            --l;
            t.freq[c] = t.freq[l];
            t.freq[l] = uint16_t(k);
            const int i = t.son[c];
            // The two nodes trade their subtrees, so the children's parent links must follow; an
            // inner node has two children to correct, a leaf one.
            t.prnt[i] = int16_t(l);
            if (i < T)
                t.prnt[i + 1] = int16_t(l);
            const int j = t.son[l];
            t.son[l] = int16_t(i);
            t.prnt[j] = int16_t(c);
            if (j < T)
                t.prnt[j + 1] = int16_t(c);
            t.son[c] = int16_t(j);
            // The counted node now sits at l, so the climb goes on from there.
            c = l;
        }
    } while ((c = t.prnt[c]) != 0);
}

QByteArray TLZH::LZHPack(QByteArrayView src)
{
    std::unique_ptr<Tables> tables;
    try {
        tables = std::make_unique<Tables>();
    } catch (const std::bad_alloc &) {
        throw ElzhException("LZH : Cannot get memory for dictionary tables");
    }
    Tables &t = *tables;
    const PositionCodes &pc = positionCodes();
    QByteArray out;
    out.reserve(src.size() / 2 + 16);
    BitWriter w{out};
    qsizetype inPos = 0;
    auto getc = [&]() -> int { return inPos < src.size() ? uint8_t(src[inPos++]) : -1; };

    StartHuff(t);
    t.InitTree();
    // r is where the string to be packed starts and s is where the next input byte goes, F
    // positions further on round the ring.
    int s = 0, r = N - F;
    // Unpacking fills its ring with the same spaces, so matches may reach back before the first
    // byte of the text.
    for (int i = s; i < r; ++i)
        t.text_buf[i] = ' ';
    int length = 0, c;
    for (; length < F && (c = getc()) >= 0; ++length)
        t.text_buf[r + length] = uint8_t(c);
    textsize = length;
    // These strings begin among the spaces. The one at r goes in last, because the first symbol is
    // chosen from the match its insertion leaves behind.
    for (int i = 1; i <= F; ++i)
        t.InsertNode(r - i);
    t.InsertNode(r);

    // Huffman path of one symbol, leaf to root, emitted root first.
    std::array<uint8_t, T> path{};
    auto encodeChar = [&](int symbol) {
        int depth = 0;
        int k = t.prnt[symbol + T];
        do {
            // Children lie in pairs that start at an even number, so a node's lowest bit tells
            // which of the two it is.
            path[depth++] = uint8_t(k & 1);
            k = t.prnt[k];
        } while (k != R);
        for (int i = depth - 1; i >= 0; --i)
            w.put(path[i], 1);
        len = uint16_t(depth);
        // The tree changes only after the symbol is written, since the unpacker must read it with
        // the old tree before it can follow.
        Update(t, symbol);
    };
    do {
        // Near the end of the input the ring holds old bytes beyond the text, and a match must not
        // run into them.
        if (t.match_length > length)
            t.match_length = length;
        if (t.match_length <= THRESHOLD) {
            t.match_length = 1;
            encodeChar(t.text_buf[r]);
        } else {
            // Symbols below 256 are plain bytes. The shortest match, THRESHOLD + 1 long, becomes
            // 256, and longer ones follow.
            encodeChar(255 - THRESHOLD + t.match_length);
            const int u = t.match_position >> 6;
            // The distance is split: 200 is 3 * 64 + 8, so 0100 is written for the upper part and
            // then 001000 for the lower six bits.
            w.put(pc.p_code[u] >> (8 - pc.p_len[u]), pc.p_len[u]);
            w.put(unsigned(t.match_position) & 0x3F, 6);
        }
        // Kept aside because InsertNode overwrites match_length inside the loop.
        const int last = t.match_length;
        int i = 0;
        for (; i < last && (c = getc()) >= 0; ++i) {
            // The string at s must leave its tree before its bytes change, as the tree is ordered
            // by them.
            t.DeleteNode(s);
            t.text_buf[s] = uint8_t(c);
            // Keeps the copy past the ring's end in step with its beginning.
            if (s < F - 1)
                t.text_buf[s + N] = uint8_t(c);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            t.InsertNode(r);
        }
        textsize += i;
        // The input has run out, so the ring moves on without new bytes and length shrinks by one
        // a step. A string is inserted only while some text is left to pack.
        while (i++ < last) {
            t.DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (length > 0 && --length > 0)
                t.InsertNode(r);
        }
    } while (length > 0);
    w.flush();
    codesize = int32_t(out.size());
    return out;
}

bool TLZH::LZHUnpack(QByteArrayView packed, qint64 textSize, QByteArray &out)
{
    out.clear();
    // A size of 0 succeeds with empty output and without reading the input; a negative one fails.
    if (textSize <= 0)
        return textSize == 0;
    std::unique_ptr<Tables> tables;
    try {
        tables = std::make_unique<Tables>();
        out.resize(textSize);
    } catch (const std::bad_alloc &) {
        out.clear();
        throw ElzhException("LZH : Cannot get memory for dictionary tables");
    }
    Tables &t = *tables;
    const PositionCodes &pc = positionCodes();
    BitReader in{packed};
    StartHuff(t);
    for (int i = 0; i < N - F; ++i)
        t.text_buf[i] = ' ';
    int r = N - F;
    char *dst = out.data();
    qint64 count = 0;
    while (count < textSize) {
        int c = t.son[R];
        // Goes down from the root, one bit choosing between the two neighbouring children, until a
        // leaf is reached.
        while (c < T)
            c = t.son[c + in.bit()];
        c -= T;
        Update(t, c);
        if (c < 256) {
            dst[count++] = char(c);
            t.text_buf[r] = uint8_t(c);
            r = (r + 1) & (N - 1);
        } else {
            // Eight bits cover the longest distance code. A code d_len long with six bits after it
            // needs d_len - 2 more. With 0100 001000 the byte is 0x42, giving 3 and length 4; two
            // more bits make it 0x108, whose low six bits are 8, so p is 192 + 8 = 200.
            int i = in.byte();
            const int upper = pc.d_code[i] << 6;
            for (int j = pc.d_len[i] - 2; j > 0; --j)
                i = (i << 1) + in.bit();
            const int p = upper | (i & 0x3F);
            const int from = (r - p - 1) & (N - 1);
            const int length = c - 255 + THRESHOLD;
            // Copied byte by byte through the ring because a match may overlap its own output:
            // distance 0 with length 5 repeats the last byte five times.
            for (int k = 0; k < length; ++k) {
                const uint8_t b = t.text_buf[(from + k) & (N - 1)];
                // The last match may be longer than the text still wanted; the rest is dropped, so
                // dst is not written past its end.
                if (count < textSize)
                    dst[count++] = char(b);
                t.text_buf[r] = b;
                r = (r + 1) & (N - 1);
            }
        }
        // Testing after each symbol stops soon after the input ends, rather than filling the rest
        // of the output from zero bits.
        if (in.overrun()) {
            out.clear();
            return false;
        }
    }
    return true;
}

QByteArray TLZH::Compress(QByteArrayView src)
{
    // The unpacked length comes first as four bytes, lowest first: 300 is stored as 2C 01 00 00.
    QByteArray result(4, '\0');
    const uint32_t n = uint32_t(src.size());
    for (int i = 0; i < 4; ++i)
        result[i] = char((n >> (8 * i)) & 0xFF);
    TLZH lzh;
    result += lzh.LZHPack(src);
    return result;
}

bool TLZH::Decompress(QByteArrayView source, QByteArray &dest, QString *error, qint64 limit)
{
    dest.clear();
    auto fail = [&](QString text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    if (source.size() < 4)
        return fail(u"The packed data has no length"_s);
    uint32_t raw = 0;
    for (int i = 0; i < 4; ++i)
        raw |= uint32_t(uint8_t(source[i])) << (8 * i);
    // Read as a signed number, so lengths from 0x80000000 up turn negative and are refused below.
    const qint64 n = int32_t(raw);
    const QByteArrayView packed = source.sliced(4);
    // The claimed length is checked before LZHUnpack reserves that much memory, so a short damaged
    // input cannot ask for a huge buffer.
    if (n < 0 || n > MaxUnpackedSize(packed.size()))
        return fail(u"The packed data claims a length it cannot hold"_s);
    // A negative limit means that the caller sets none.
    if (limit >= 0 && n > limit)
        return fail(u"The packed data unpacks past its limit"_s);
    TLZH lzh;
    if (!lzh.LZHUnpack(packed, n, dest))
        return fail(u"The packed data ends early"_s);
    return true;
}

// ---------------------------------------------------------------------------
// TSkinReader

int SkinVersionSkip(int32_t version)
{
    // Gives the number of bytes between the 16-byte header and the directory, or -1 for a version
    // that cannot be read. The reader and the builder both take it from here, so they agree on the
    // layout.
    switch (version) {
    case 20000: return 0;
    case 30000: return 256;
    case 40000: return 80;
    case 50000: return 48;
    case 60000: return 117;
    case 70000: return 69;
    default: return -1;
    }
}

QString TSkinReader::OlderSkinText()
{
    return u"This is Older Skin File\rPlease update to new version !"_s;
}

QString TSkinReader::DamagedSkinText()
{
    return u"皮肤文件已损坏"_s;
}

bool TSkinReader::NamesAnotherVersion(int32_t version)
{
    // Versions are whole ten-thousands; any other number in the header is
    // damage, not a skin of another version.
    return version > 0 && version < 1000000 && version % 10000 == 0;
}

namespace {

// The bytes are lowest first. The four from offset on must exist, as there is no check here; the
// value is put together unsigned so that no shift runs into the sign.
int32_t readInt32(const QByteArray &data, qsizetype offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(data[offset + i])) << (8 * i);
    return int32_t(v);
}

void appendInt32(QByteArray &data, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        data.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

// Works on local copies and fills the members only after the last check, so a failed load changes
// nothing but ErrorText and a skin loaded before stays usable.
bool TSkinReader::Loadfromstream(QByteArrayView data)
{
    QByteArray image;
    QString why;
    if (!Decompress(data, image, &why)) {
        ErrorText = DamagedSkinText();
        return false;
    }
    // The header is four 32-bit numbers; reading them from anything shorter would run past the
    // end.
    if (image.size() < 16) {
        ErrorText = DamagedSkinText();
        return false;
    }
    TSkinHeader h;
    h.Version = readInt32(image, 0);
    h.DirLen = readInt32(image, 4);
    h.U1 = readInt32(image, 8);
    h.U2 = readInt32(image, 12);
    const int skip = SkinVersionSkip(h.Version);
    if (skip < 0) {
        ErrorText = NamesAnotherVersion(h.Version) ? OlderSkinText() : DamagedSkinText();
        return false;
    }
    // For version 40000 the directory starts at 16 + 80 = 96. The sums are 64-bit, so a huge
    // DirLen cannot wrap round and pass the test below.
    const qint64 dirStart = 16 + skip;
    if (h.DirLen < 0 || dirStart + h.DirLen > image.size()) {
        ErrorText = DamagedSkinText();
        return false;
    }
    // Lines are counted in the raw bytes first: a directory of millions of
    // line breaks packs into a few kilobytes and would otherwise become as
    // many strings before being refused.
    const QByteArrayView dirBytes = QByteArrayView(image).sliced(dirStart, h.DirLen);
    if (CountLines(dirBytes, MaxEntries + 1) > MaxEntries) {
        ErrorText = DamagedSkinText();
        return false;
    }
    const QStringList dir = SplitLines(AsciiLower(AnsiToWide(dirBytes)));
    const qint64 num = dir.size();
    const qint64 tableStart = dirStart + h.DirLen;
    // The table holds one 32-bit size per directory line and must lie wholly inside the image
    // before it is read.
    if (num > MaxEntries || tableStart + 4 * num > image.size()) {
        ErrorText = DamagedSkinText();
        return false;
    }
    const qint64 blockStart = tableStart + 4 * num;
    const qint64 blockSize = image.size() - blockStart;
    std::vector<int32_t> table(size_t(num), 0);
    qint64 total = 0;
    for (qint64 i = 0; i < num; ++i) {
        table[size_t(i)] = readInt32(image, tableStart + 4 * i);
        total += table[size_t(i)];
        // The running total is tested at each entry, so once the loop ends all entries lie inside
        // the block and entryAt can cut them out by adding sizes.
        if (table[size_t(i)] < 0 || total > blockSize) {
            ErrorText = DamagedSkinText();
            return false;
        }
    }
    // A container without a description (the first entry named ".ini", not
    // blank) holds nothing of a skin.
    qint64 ini = 0, offset = blockStart;
    // offset moves along with ini, so that it points at the description's data when the loop
    // stops.
    while (ini < num && !dir.at(ini).contains(u".ini"_s))
        offset += table[size_t(ini++)];
    // The first test must come first: with no match, ini is one past the end of the table.
    if (ini == num || QByteArrayView(image).sliced(offset, table[size_t(ini)]).trimmed().isEmpty()) {
        ErrorText = DamagedSkinText();
        return false;
    }
    header = h;
    Dir = dir;
    Num = int(num);
    sizes = std::move(table);
    // Only the file data is kept, so entry offsets count from 0.
    ms = image.sliced(blockStart);
    ErrorText.clear();
    return true;
}

bool TSkinReader::loadfromfile(const QString &name)
{
    QFile f(name);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    return Loadfromstream(f.readAll());
}

// Entries lie one after another in directory order, so the start is the sum of the sizes before
// it: with sizes 10, 20 and 5, entry 2 starts at 30. The index must be within the table; callers
// see to that.
QByteArray TSkinReader::entryAt(int index) const
{
    qint64 offset = 0;
    for (int i = 0; i < index; ++i)
        offset += sizes[size_t(i)];
    return ms.mid(offset, sizes[size_t(index)]);
}

QByteArray TSkinReader::readfile(const QString &name) const
{
    // Dir holds lower-case names, so the case of the name asked for does not matter. The first of
    // several equal names wins, and an unknown name gives the same empty result as an empty file.
    const int index = int(Dir.indexOf(AsciiLower(name)));
    return index >= 0 && index < Num ? entryAt(index) : QByteArray();
}

// Takes the first entry whose name contains part. The directory is in lower case and part is
// compared as given, so it must be lower case too; fname is set only when an entry is found.
QByteArray TSkinReader::readIni(const QString &part, QString &fname) const
{
    for (int i = 0; i < Num && i < Dir.size(); ++i) {
        if (Dir.at(i).contains(part)) {
            fname = Dir.at(i);
            return entryAt(i);
        }
    }
    return {};
}

QByteArray BuildSkinContainer(const QList<TSkinEntry> &entries, int32_t version, QByteArrayView skipped)
{
    QByteArray dir;
    // One line per entry, in order, so that line i of the directory matches size i of the table.
    for (const TSkinEntry &e : entries)
        dir += WideToAnsi(e.name) + "\r\n";
    QByteArray image;
    appendInt32(image, version);
    // The length counts encoded bytes, not characters: a Chinese character takes two in GBK.
    appendInt32(image, int32_t(dir.size()));
    appendInt32(image, 0);
    appendInt32(image, 0);
    const int skip = qMax(0, SkinVersionSkip(version));
    // The block has the length the version demands whatever the caller passes: shorter data is
    // filled up with zeros, longer data is cut.
    QByteArray block(skip, '\0');
    for (int i = 0; i < skip && i < skipped.size(); ++i)
        block[i] = skipped[i];
    image += block;
    image += dir;
    for (const TSkinEntry &e : entries)
        appendInt32(image, int32_t(e.data.size()));
    for (const TSkinEntry &e : entries)
        image += e.data;
    return TLZH::Compress(image);
}

// Returns the first problem found, as text, or an empty string when there is none. It is a
// separate step: BuildSkinContainer does not call it and would write the entries regardless.
QString SkinEntriesProblem(const QList<TSkinEntry> &entries, int32_t version)
{
    const int skip = SkinVersionSkip(version);
    if (skip < 0)
        return u"version %1 is not one a skin file can carry"_s.arg(version);
    if (entries.size() > TSkinReader::MaxEntries)
        return u"%1 files; a skin file holds at most %2"_s.arg(entries.size()).arg(TSkinReader::MaxEntries);
    qint64 size = 16 + skip;
    for (const TSkinEntry &e : entries) {
        // A line break inside a name would make two directory lines of it and shift the later
        // names against their sizes.
        if (e.name.isEmpty() || e.name.contains(u'\r') || e.name.contains(u'\n'))
            return u"the name \"%1\" cannot stand in a skin file's directory"_s.arg(e.name);
        // A folder in a name is one no unpacking writes; a character GBK
        // lacks would be stored as "?" (and two such names as one).
        if (e.name.contains(u'\\') || e.name.contains(u'/'))
            return u"the name \"%1\" holds a folder separator; a skin file holds plain file names"_s.arg(e.name);
        if (AnsiToWide(WideToAnsi(e.name)) != e.name)
            return u"the name \"%1\" has characters GBK cannot hold; a skin file stores its names in GBK"_s.arg(
                e.name);
        // Besides its data an entry takes its encoded name, 2 bytes of line end and 4 bytes in the
        // size table: "a.ini" with 100 bytes of data adds 5 + 2 + 4 + 100 = 111.
        size += WideToAnsi(e.name).size() + 2 + 4 + e.data.size();
    }
    // The description is the first entry whose name holds ".ini", as the
    // reader finds it.
    const auto ini = std::find_if(entries.begin(), entries.end(), [](const TSkinEntry &e) {
        // The name is encoded, decoded and lowered just as the reader will see it, so "Skin.INI"
        // counts as well.
        return AsciiLower(AnsiToWide(WideToAnsi(e.name))).contains(u".ini"_s);
    });
    if (ini == entries.end())
        return u"no description: none of the files is named *.ini"_s;
    // Only the first match is looked at, because the reader refuses a file whose first description
    // is blank even if a later one is not.
    if (ini->data.trimmed().isEmpty())
        return u"the description %1 is blank"_s.arg(ini->name);
    if (size > TSkinReader::MaxImageSize)
        return u"the files come to %1 bytes unpacked; a skin file holds at most %2"_s.arg(size).arg(
            TSkinReader::MaxImageSize);
    return {};
}

} // namespace vq::skin
