// SPDX-License-Identifier: GPL-3.0-or-later
// The string tree's content as text, Unicode text, HTML and RTF.
#include "StringTree.h"

#include <QLocale>
#include <QPainter>

namespace vq {

namespace {

// Shared line end of the delimited text: it closes the header line and each node line.
const QString CrLf = QStringLiteral("\r\n");

// Node texts are the user's: HTML must not read them as markup.
QByteArray htmlText(const QString &text)
{
    // toHtmlEscaped also turns a double quote into an entity, so the result fits inside a
    // double-quoted attribute such as the table's caption as well as between tags.
    return text.toHtmlEscaped().toUtf8();
}

// RTF is 7-bit: every other code unit goes out as \uN with a "?" fallback.
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\n')
            out += "{\\par}";
        else if (u == '\r')
            continue;
        else
            out += "\\u" + QByteArray::number(int(int16_t(u))) + "\\'3f";
    }
    return out;
}

QByteArray htmlColor(const QColor &c)
{
    // The channels are packed into one 24-bit number and padded, because leading zeros get lost in
    // the conversion: (0, 128, 255) becomes 80ff, then 0080FF. Alpha is not exported.
    return "#" + QByteArray::number((c.red() << 16) | (c.green() << 8) | c.blue(), 16)
                     .rightJustified(6, '0')
                     .toUpper();
}

} // namespace

bool TCustomStringTree::ExportNode(TNtExportType type, PNode node)
{
    // Starts as true, so without a handler the node is exported. When this comes back false the
    // callers skip the node entirely, and NodeExported is not called for it either.
    bool result = true;
    if (OnBeforeNodeExport)
        OnBeforeNodeExport(this, type, node, result);
    if (result && OnNodeExport) {
        bool handled = true;
        OnNodeExport(this, type, node, handled);
    }
    return result;
}

void TCustomStringTree::NodeExported(TNtExportType type, PNode node)
{
    // Only fills the handler's last argument; the value is not read afterwards, since the node's
    // output has already been written.
    bool result = true;
    if (OnAfterNodeExport)
        OnAfterNodeExport(this, type, node, result);
}

void TCustomStringTree::ExportStep(const TNtTreeExportEvent &event, TNtExportType type)
{
    if (event)
        event(this, type);
}

std::vector<PNode> TCustomStringTree::ExportNodes(TVSTTextSourceType source, bool filtered)
{
    // The nodes are gathered into a list before the caller writes them, so the event handlers that
    // run during the writing must leave these nodes alive until the caller's loop is done.
    std::vector<PNode> nodes;
    PNode run = nullptr;
    // One step of the walk: a null argument asks for the first node of the source, any other for
    // the one after it. Sources without a case of their own fall to the default, which walks with
    // GetFirst and GetNext.
    auto next = [&](PNode n) -> PNode {
        switch (source) {
        case tstInitialized: return n ? GetNextInitialized(n) : GetFirstInitialized();
        case tstSelected: return n ? GetNextSelected(n) : GetFirstSelected();
        case tstCutCopySet: return n ? GetNextCutCopy(n) : GetFirstCutCopy();
        case tstVisible: return n ? GetNextVisible(n, true) : GetFirstVisible(nullptr, true);
        case tstChecked: return n ? GetNextChecked(n) : GetFirstChecked();
        default: return n ? GetNext(n) : GetFirst();
        }
    };
    const TNtExportMode mode = TreeOptions().ExportMode();
    // The export mode is compared with the exact normal states, so a mixed or pressed check state
    // passes neither emChecked nor emUnchecked. Any other mode lets every node of the source
    // through, as does filtered being false.
    for (run = next(nullptr); run; run = next(run)) {
        if (filtered && mode == emChecked && run->CheckState != csCheckedNormal)
            continue;
        if (filtered && mode == emUnchecked && run->CheckState != csUncheckedNormal)
            continue;
        nodes.push_back(run);
    }
    return nodes;
}

std::vector<TColumnIndex> TCustomStringTree::ExportColumns() const
{
    // An empty result means "no columns" to the callers, which then write one cell per node, read
    // with NoColumn.
    if (!Header().UseColumns())
        return {};
    return Header().Columns().GetVisibleColumns();
}

QString TCustomStringTree::DelimitedText(TVSTTextSourceType source, const QString &separator, bool unicode)
{
    // Both text formats come from here. With unicode set, no export event is raised and the export
    // mode does not filter the nodes; the layout of the lines is the same.
    const std::vector<TColumnIndex> columns = ExportColumns();
    int maxLevel = 0;
    // Taken over the unfiltered source, so the indentation can be wider than the exported rows
    // need, but it is the same for all of them.
    for (PNode n : ExportNodes(source, false))
        maxLevel = std::max(maxLevel, int(GetNodeLevel(n)));
    const QString filler = separator.repeated(maxLevel);
    // A cell holding the separator is quoted; inner quotes are doubled so
    // the cell reads back whole (also in the Unicode text).
    auto cell = [&](const QString &text) {
        // A quote character alone also forces quoting in the plain form, not in the Unicode one.
        // With a comma as separator the plain text a"b becomes "a""b", and a,b becomes "a,b" in
        // both forms.
        const bool quote = text.contains(separator) || (!unicode && text.contains(u'"'))
                           || (unicode && text.contains(separator));
        if (!quote)
            return text;
        QString t = text;
        t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + t + u'"';
    };
    QString out;
    if (!unicode)
        ExportStep(OnBeforeTreeExport, etText);
    // The main column takes maxLevel extra separators in each node line, so its caption is
    // followed by the same filler to keep later captions above their cells. After the last caption
    // nothing needs lining up and no filler is written.
    if (!columns.empty()) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            out += Header().Columns()[columns[i]].Text();
            if (i + 1 < columns.size()) {
                if (columns[i] == MainColumn())
                    out += filler;
                out += separator;
            }
        }
        out += CrLf;
    }
    for (PNode node : ExportNodes(source, !unicode)) {
        // The node is asked about before any of its text is added, so a refused node leaves no
        // partial line behind.
        if (!unicode && !ExportNode(etText, node))
            continue;
        const int level = int(GetNodeLevel(node));
        if (columns.empty()) {
            // left() counts characters, not separators, hence the product with the separator's
            // length: at level 2 with a two-character separator, four characters are taken.
            out += filler.left(level * separator.size()) + Text(node, NoColumn) + CrLf;
            if (!unicode)
                NodeExported(etText, node);
            continue;
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const QString text = cell(Text(node, columns[i]));
            // The separators before and after the text always add up to maxLevel, so the next
            // column starts at the same position on every line. With maxLevel 3, a node at level 1
            // gets one separator before its text and two after it.
            if (columns[i] == MainColumn())
                out += filler.left(level * separator.size()) + text
                       + filler.left((maxLevel - level) * separator.size());
            else
                out += text;
            if (i + 1 < columns.size())
                out += separator;
        }
        if (!unicode)
            NodeExported(etText, node);
        out += CrLf;
    }
    if (!unicode)
        ExportStep(OnAfterTreeExport, etText);
    return out;
}

QString TCustomStringTree::ContentToText(TVSTTextSourceType source, const QString &separator)
{
    return DelimitedText(source, separator, false);
}

QString TCustomStringTree::ContentToUnicode(TVSTTextSourceType source, const QString &separator)
{
    return DelimitedText(source, separator, true);
}

namespace {
// The colour of exported header captions.
QColor HeaderInk(const TCustomStringTree &tree)
{
    // A header font without a valid colour of its own falls back to the palette's button text.
    // HTML and RTF both take the caption colour from here.
    const QColor c = tree.Header().FontColor();
    return c.isValid() ? c : tree.palette().color(QPalette::ButtonText);
}
} // namespace

QByteArray TCustomStringTree::ContentToHTML(TVSTTextSourceType source, const QString &caption)
{
    const int margin = Margin();
    const QByteArray padding = "padding-left:" + QByteArray::number(margin) + "px;padding-right:"
                               + QByteArray::number(margin) + "px;";
    // The family name stands in single quotes because the same string is also placed inside a
    // double-quoted style attribute for cells with their own font. QFont reports a point size of
    // -1 when the size was set in pixels, and then the pixel size is written.
    auto fontCss = [](const QFont &f) {
        QByteArray s = "font-family: '" + htmlText(f.family()) + "'; ";
        s += f.pointSize() > 0 ? "font-size: " + QByteArray::number(f.pointSize()) + "pt; "
                               : "font-size: " + QByteArray::number(f.pixelSize()) + "px; ";
        s += QByteArray("font-style: ") + (f.italic() ? "italic" : "normal") + "; ";
        s += QByteArray("font-weight: ") + (f.bold() ? "bold" : "normal") + "; ";
        s += QByteArray("text-decoration: ") + (f.underline() ? "underline" : "none") + "; ";
        return s;
    };
    auto style = [&](const QByteArray &name, const QFont &f, const QColor &color) {
        return "." + name + "{" + fontCss(f) + "color: " + htmlColor(color) + ";}";
    };
    const QColor headerInk = HeaderInk(*this);
    // The semicolon is part of the value, so the rules below can append it as the end of a
    // declaration.
    const QByteArray lineStyle = LineStyle() == lsSolid ? "solid;" : "dotted;";
    QByteArray out = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
    out += "<style type=\"text/css\">\r\n";
    out += style("default", font(), palette().color(QPalette::Text)) + "\r\n";
    out += style("header", Header().Font(), headerInk) + "\r\n";
    if (PaintOptions().contains(toShowHorzGridLines))
        out += ".noborder{border-style:" + lineStyle
               + " border-bottom:1;border-left:0;border-right:0; border-top:0;" + padding + "}";
    else
        out += ".noborder{border-style:none;" + padding + "}";
    out += "\r\n.normalborder {border-top:none; border-left:none; vertical-align:top;";
    out += PaintOptions().contains(toShowVertGridLines) ? "border-right:1 " + lineStyle : QByteArray("border-right:none;");
    out += PaintOptions().contains(toShowHorzGridLines) ? "border-bottom:1 " + lineStyle : QByteArray("border-bottom:none;");
    out += padding + "}</style>\r\n";
    QByteArray attributes = " ";
    if (!caption.isEmpty())
        attributes += "caption=\"" + htmlText(caption) + "\"";
    if (frameShape() != QFrame::NoFrame)
        attributes += " border=\"1\" frame=box";
    out += "<table class=\"default\" bgcolor=" + htmlColor(Color()) + attributes
           + " cellspacing=\"0\" cellpadding=" + QByteArray::number(margin) + ">\r\n";
    // The nodes are gathered before the header is written, because the main caption's colspan
    // depends on the deepest level among them.
    const std::vector<PNode> nodes = ExportNodes(source, true);
    const std::vector<TColumnIndex> columns = ExportColumns();
    int maxLevel = 0;
    for (PNode n : nodes)
        maxLevel = std::max(maxLevel, int(GetNodeLevel(n)));
    auto align = [](TTreeAlignment a) -> QByteArray {
        return a == taRightJustify ? " align=right" : a == taCenter ? " align=center" : " align=left";
    };
    ExportStep(OnBeforeTreeExport, etHTML);
    if (!columns.empty()) {
        ExportStep(OnBeforeHeaderExport, etHTML);
        out += "<tr class=\"header\" style=\"" + padding + "\">\r\n";
        for (TColumnIndex c : columns) {
            const TTreeColumn &col = Header().Columns()[c];
            if (OnBeforeColumnExport)
                OnBeforeColumnExport(this, etHTML, col);
            out += "<th height=\"" + QByteArray::number(Header().Height()) + "px\"" + align(col.CaptionAlignmentInUse());
            // The main column is split into maxLevel + 1 table columns, one for each possible
            // indent step plus one for the text. The caption spans them all; the rows divide them
            // between empty cells and the text cell.
            if (c == MainColumn() && maxLevel > 0)
                out += " colspan=\"" + QByteArray::number(maxLevel + 1) + "\"";
            out += " bgcolor=" + htmlColor(palette().color(QPalette::Button)) + " width=\""
                   + QByteArray::number(col.Width()) + "px\">" + htmlText(col.Text()) + "</th>";
            if (OnColumnExport)
                OnColumnExport(this, etHTML, col);
            if (OnAfterColumnExport)
                OnAfterColumnExport(this, etHTML, col);
        }
        out += "</tr>\r\n";
        ExportStep(OnAfterHeaderExport, etHTML);
    }
    // Without columns a single NoColumn entry stands in, so the row loop below serves both cases.
    // Each lookup in Columns() there has to be kept away from NoColumn.
    const std::vector<TColumnIndex> cells = columns.empty() ? std::vector<TColumnIndex>{NoColumn} : columns;
    for (PNode node : nodes) {
        if (!ExportNode(etHTML, node))
            continue;
        const int level = int(GetNodeLevel(node));
        const QByteArray height = QByteArray::number(node->NodeHeight);
        out += " <tr class=\"default\">\r\n";
        for (TColumnIndex c : cells) {
            const bool main = c == NoColumn || c == MainColumn();
            // The test for NoColumn comes first so that Columns() is not indexed with it. Where
            // parentColor is false, c is therefore a real column and its colour can be read.
            const bool parentColor = c == NoColumn || Header().Columns()[c].Options().contains(coParentColor);
            if (main) {
                // One empty cell per level makes the indentation. If the column follows the tree's
                // colour, only the first of them carries the row height; otherwise each one gets
                // the indent width and the column's colour, so the indented area matches the text
                // cell.
                for (int i = 0; i < level; ++i) {
                    if (parentColor)
                        out += i == 0 ? " <td height=\"" + height + "px\" class=\"normalborder\">&nbsp;</td>"
                                      : QByteArray(" <td>&nbsp;</td>");
                    else
                        out += "<td class=\"noborder\" width=\"" + QByteArray::number(Indent()) + "\" height=\""
                               + height + "px\" bgcolor=" + htmlColor(Header().Columns()[c].Color()) + ">&nbsp;</td>";
                }
            }
            // A font the paint handler changed goes with the cell.
            const QFont cellFont = CellFont(node, c);
            out += cellFont == FFont ? QByteArray(" <td class=\"normalborder\"  height=\"")
                                     : " <td class=\"normalborder\" style=\"" + fontCss(cellFont) + "\" height=\"";
            out += height + "px\"";
            out += align(c == NoColumn ? Alignment() : Header().Columns()[c].Alignment());
            // Takes up the table columns the indentation left over: with maxLevel 3, a node at
            // level 1 has one empty cell and a text cell spanning 3, together the 4 that the
            // caption spans. At the deepest level the span would be 1 and is left out.
            if (main && level < maxLevel)
                out += " colspan=\"" + QByteArray::number(maxLevel - level + 1) + "\"";
            if (!parentColor)
                out += " bgcolor=" + htmlColor(Header().Columns()[c].Color());
            out += ">" + htmlText(Text(node, c)) + "</td>";
        }
        NodeExported(etHTML, node);
        out += " </tr>\r\n";
    }
    out += "</table>";
    ExportStep(OnAfterTreeExport, etHTML);
    return out;
}

QByteArray TCustomStringTree::ContentToRTF(TVSTTextSourceType source)
{
    // The font and colour tables fill up while the body is written, yet RTF wants them ahead of
    // it. So the body is built first in its own buffer and put behind the finished tables at the
    // end.
    QStringList fonts;
    QList<QColor> colors;
    // What the last written text left in force, as indexes into the lists and a point size. The
    // value -1 matches nothing, so the first text sets font, colour and size.
    int currentFont = -1, currentColor = -1, currentSize = -1;
    auto text = [&](const QString &s, const QFont &f, const QColor &color) -> QByteArray {
        // Leaves before the lists and the current values are touched: nothing is written for an
        // empty text, so what they record still holds for the next one.
        if (s.isEmpty())
            return {};
        QByteArray out;
        if (f.underline())
            out += "\\ul";
        if (f.italic())
            out += "\\i";
        if (f.bold())
            out += "\\b";
        // Font, colour and size are written only when they differ from the previous text, also
        // across cells and rows. That works because \pard resets paragraph formatting but not
        // character formatting; adding a \plain would require resetting the three current values
        // too.
        int fi = int(fonts.indexOf(f.family()));
        if (fi < 0) {
            fonts << f.family();
            fi = int(fonts.size()) - 1;
        }
        if (fi != currentFont) {
            out += "\\f" + QByteArray::number(fi);
            currentFont = fi;
        }
        int ci = int(colors.indexOf(color));
        if (ci < 0) {
            colors << color;
            ci = int(colors.size()) - 1;
        }
        // Written one higher than the list index, because entry 0 of the colour table is the empty
        // one for the automatic colour. The first colour used is thus \cf1.
        if (ci != currentColor) {
            out += "\\cf" + QByteArray::number(ci + 1);
            currentColor = ci;
        }
        const int size = std::max(f.pointSize(), 1);
        // \fs counts half points, so a 9 pt font is written as \fs18.
        if (size != currentSize) {
            out += "\\fs" + QByteArray::number(2 * size);
            currentSize = size;
        }
        // The space ends the last control word and is not part of the text. Underline, italic and
        // bold are switched off again after the text, since they are not tracked from one text to
        // the next.
        out += " " + rtfText(s);
        if (f.underline())
            out += "\\ul0";
        if (f.italic())
            out += "\\i0";
        if (f.bold())
            out += "\\b0";
        return out;
    };
    const std::vector<TColumnIndex> columns = ExportColumns();
    QByteArray body = "\\uc1\\trowd\\trgaph70";
    // A twip is 1/1440 inch: at 96 dpi, 100 pixels become 1500.
    auto twips = [](int px) { return QByteArray::number(qRound(px * 1440.0 / TTreeMetrics::Current().Dpi)); };
    if (columns.empty()) {
        body += "\\cellx" + twips(viewport()->width());
    } else {
        // \cellx gives a cell's right edge measured from the row's start, not its width, so the
        // widths are summed. Columns of 100 and 50 pixels at 96 dpi end at 1500 and 2250.
        int sum = 0;
        for (TColumnIndex c : columns) {
            sum += Header().Columns()[c].Width();
            body += "\\cellx" + twips(sum);
        }
    }
    // The header has one \pard for the whole row, so a left-aligned caption after a centred one
    // must say \ql. Body cells each begin with \pard, which already returns to left, and need
    // nothing.
    auto align = [](TTreeAlignment a, bool header) -> QByteArray {
        return a == taRightJustify ? "\\qr" : a == taCenter ? "\\qc" : header ? "\\ql" : "";
    };
    const QColor ink = palette().color(QPalette::Text);
    const QColor headerInk = HeaderInk(*this);
    ExportStep(OnBeforeTreeExport, etRTF);
    if (!columns.empty()) {
        ExportStep(OnBeforeHeaderExport, etRTF);
        body += "\\pard\\intbl";
        for (TColumnIndex c : columns) {
            const TTreeColumn &col = Header().Columns()[c];
            if (OnBeforeColumnExport)
                OnBeforeColumnExport(this, etRTF, col);
            body += align(col.CaptionAlignmentInUse(), true) + text(col.Text(), Header().Font(), headerInk) + "\\cell";
            if (OnColumnExport)
                OnColumnExport(this, etRTF, col);
            if (OnAfterColumnExport)
                OnAfterColumnExport(this, etRTF, col);
        }
        body += "\\row";
        ExportStep(OnAfterHeaderExport, etRTF);
    }
    const std::vector<TColumnIndex> cells = columns.empty() ? std::vector<TColumnIndex>{NoColumn} : columns;
    for (PNode node : ExportNodes(source, true)) {
        if (!ExportNode(etRTF, node))
            continue;
        const int level = int(GetNodeLevel(node));
        for (TColumnIndex c : cells) {
            body += "\\pard\\intbl";
            body += align(c == NoColumn ? Alignment() : Header().Columns()[c].Alignment(), false);
            // Indentation is one tab per level inside the main cell, so unlike in HTML the number
            // of cells does not depend on the depth. The space ends the last \tab.
            if ((c == NoColumn || c == MainColumn()) && level >= 1)
                body += QByteArray("\\tab").repeated(level) + " ";
            body += text(Text(node, c), CellFont(node, c), ink) + "\\cell";
        }
        body += "\\row";
        NodeExported(etRTF, node);
    }
    // Leaves the table with a plain paragraph after the last row.
    body += "\\pard\\par";
    ExportStep(OnAfterTreeExport, etRTF);
    // By now each text has been through the lambda, so the lists are complete and their order
    // matches the \f and \cf numbers in the body.
    QByteArray doc = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i)
        doc += "{\\f" + QByteArray::number(i) + " " + rtfText(fonts[i]) + ";}";
    doc += "}{\\colortbl;";
    for (const QColor &c : colors)
        doc += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
               + QByteArray::number(c.blue()) + ";";
    doc += "}";
    // Twips again, with the long side as the width: 15840 by 12240 is 11 by 8.5 inches. The
    // locale's measurement system picks the sheet.
    doc += QLocale().measurementSystem() == QLocale::MetricSystem ? "\\paperw16840\\paperh11907"
                                                                  : "\\paperw15840\\paperh12240";
    doc += "\\margl720\\margr720\\margt720\\margb720" + body + "}";
    return doc;
}

QByteArray TCustomStringTree::RenderOLEData(const QString &mimeType, bool forClipboard)
{
    // The node stream is the base tree's; for the text formats the handler
    // is asked first and may render them its own way.
    if (mimeType == NodeTreeDataFormat())
        return TBaseTree::RenderOLEData(mimeType, forClipboard);
    // A true result is final even when the handler left data empty; the built-in formats below are
    // then not tried.
    if (QByteArray data; DoRenderOLEData(mimeType, forClipboard, data))
        return data;
    // The clipboard gets the nodes marked for cut or copy, any other transfer the selected ones.
    const TVSTTextSourceType source = forClipboard ? tstCutCopySet : tstSelected;
    if (mimeType == QLatin1String("text/html"))
        return ContentToHTML(source);
    if (mimeType == QLatin1String("text/rtf") || mimeType == QLatin1String("application/rtf"))
        return ContentToRTF(source);
    if (mimeType == QLatin1String("text/csv"))
        return ContentToText(source, QStringLiteral(",")).toUtf8();
    // Compared as a whole string, so this form and the bare text/plain below are separate formats:
    // this one raises no export events and ignores the export mode, the bare one does both.
    if (mimeType == QLatin1String("text/plain;charset=utf-8"))
        return ContentToUnicode(source, QStringLiteral("\t")).toUtf8();
    if (mimeType == QLatin1String("text/plain"))
        return ContentToText(source, QStringLiteral("\t")).toUtf8();
    // A format not known here gives empty data.
    return {};
}

} // namespace vq
