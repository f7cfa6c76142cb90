/*
 * Parses RTF into attributed text in a single pass over the bytes. A stack of group states carries
 * character, paragraph and destination settings; control words change the top state; and plain or
 * escaped bytes gather in a buffer that is decoded in the current font's code page before reaching
 * the destination. The font, colour and expanded colour tables fill lookups that later runs
 * consult. Fields record their instructions, so a HYPERLINK result becomes a link, and a
 * NeXTGraphic group marks the next 0xAC character as an attachment. Attributes are rebuilt only
 * when a control word or a group change marks them dirty.
 */
#include "platform/RtfReader.h"

#include "platform/Graphemes.h"
#include "platform/HexDigit.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace {

// Bounds on input size, group nesting, control-word length and tab stops keep work and memory
// finite on malformed input.
constexpr qsizetype kMaxInput = qsizetype(256) * 1024 * 1024;
constexpr int kMaxDepth = 256;
constexpr int kMaxWordLength = 32;
constexpr int kMaxTabStops = 64;

// Where text read at a given point goes: into the page, nowhere, a table, or a field's
// instruction.
enum class Destination { text, skip, fontTable, colorTable, expandedColorTable, fieldInstruction };

struct ParagraphState {
    double leftIndent = 0;      // points
    double firstLineOffset = 0; // points, relative to the left indent
    std::optional<double> lineSpacing;
    std::optional<double> minimumLineHeight;
    std::optional<double> maximumLineHeight;
    std::optional<double> defaultTabInterval;
    QList<TextTab> tabs;
    // Alignment from \tqr, \tqc or \tqdec, waiting for the next \tx; 0 when none was given.
    int pendingTabAlignment = 0;
    bool set = false; // any property beyond the defaults was given since the last \pard
};

struct GroupState {
    Destination destination = Destination::text;
    int font = -1;
    // 24 half points is the RTF default of 12 points.
    int fontSizeHalfPoints = 24;
    int colorIndex = 0;
    bool bold = false;
    bool italic = false;
    int underline = 0;
    int strikethrough = 0;
    int unicodeSkip = 1;
    int field = -1;            // index of the field this group belongs to
    bool fieldResult = false;  // inside the visible part of a field
    bool graphicPending = false; // a \NeXTGraphic group stood here; its stand-in character follows
    ParagraphState paragraph;
};

struct FontEntry {
    QString name;
    int charset = 0;
};

// Empty for an entry with no components, such as the leading default entry.
struct ColorEntry {
    std::optional<QColor> color;
};

class Parser {
public:
    explicit Parser(const QByteArray& rtf)
        : m_data(rtf.constData())
        , m_size(rtf.size())
    {
    }

    // Returns nullopt when the input is too large, lacks the {\rtf header, or nests deeper than
    // kMaxDepth. Otherwise it reads until the outermost group closes or the bytes run out.
    std::optional<AttributedText> parse()
    {
        if (m_size > kMaxInput || !QByteArray::fromRawData(m_data, m_size).startsWith("{\\rtf"))
            return std::nullopt;
        m_stack.append(GroupState{});
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                // Bytes gathered so far belong to the outer group's font and destination, so they
                // are decoded before the state changes.
                flushBytes();
                m_skipCount = 0;
                m_starPending = false;
                if (m_stack.size() >= kMaxDepth)
                    return std::nullopt;
                // The inner group inherits every setting and discards its changes when it closes,
                // which is how RTF scopes formatting. graphicPending does not pass inward, so only
                // text in the group that held the \NeXTGraphic group can claim the picture.
                GroupState inner = m_stack.last();
                inner.graphicPending = false;
                m_stack.append(inner);
            } else if (c == '}') {
                ++m_pos;
                flushBytes();
                m_skipCount = 0;
                m_starPending = false;
                closeGroup();
                // Closing the outermost group ends the document; anything after it is ignored.
                if (m_stack.isEmpty())
                    break;
                // The restored outer state may differ, so attributes are rebuilt for the next
                // text.
                m_attributesDirty = true;
            } else if (c == '\\') {
                ++m_pos;
                readControl();
            } else if (c == '\r' || c == '\n') {
                ++m_pos;
            } else {
                ++m_pos;
                if (m_skipCount > 0) {
                    --m_skipCount;
                    continue;
                }
                byteOut(uchar(c));
            }
        }
        flushBytes();
        // "\u" gives one UTF-16 unit at a time, so a pair is whole only once both are in.
        const QString text = withoutLoneSurrogates(m_text.text());
        // If the result still shares its data with the built text, no surrogate was removed and
        // the runs are returned as they stand.
        if (text.isSharedWith(m_text.text()))
            return m_text;
        return AttributedText::fromRuns(text, m_text.runs());
    }

private:
    GroupState& state() { return m_stack.last(); }

    void closeGroup()
    {
        const GroupState closing = m_stack.takeLast();
        // Group-per-font tables ("{\f0\fnil Helvetica;}") end the entry with the group.
        if (closing.destination == Destination::fontTable)
            m_fontNameOpen = false;
    }

    void readControl()
    {
        if (m_pos >= m_size)
            return;
        const char c = m_data[m_pos];
        // A control symbol is a backslash followed by one non-letter, such as \' or \{.
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_size && std::isalpha(uchar(m_data[m_pos])) && m_pos - start < kMaxWordLength)
            ++m_pos;
        const QByteArrayView word(m_data + start, m_pos - start);
        while (m_pos < m_size && std::isalpha(uchar(m_data[m_pos])))
            ++m_pos; // an over-long word is cut, not split into two
        std::optional<int> parameter;
        bool negative = false;
        // A minus counts only when a digit follows: \fi-360 gives -360, while \b- leaves the
        // parameter empty.
        if (m_pos < m_size && m_data[m_pos] == '-' && m_pos + 1 < m_size && std::isdigit(uchar(m_data[m_pos + 1]))) {
            negative = true;
            ++m_pos;
        }
        if (m_pos < m_size && std::isdigit(uchar(m_data[m_pos]))) {
            qint64 value = 0;
            int digits = 0;
            while (m_pos < m_size && std::isdigit(uchar(m_data[m_pos]))) {
                // Only the first ten digits are accumulated, in 64 bits, so nothing overflows; the
                // value is then capped. Example: \fs99999999999 keeps 9999999999, which becomes
                // 2147483647.
                if (digits < 10)
                    value = value * 10 + (m_data[m_pos] - '0');
                ++digits;
                ++m_pos;
            }
            value = std::min<qint64>(value, std::numeric_limits<int>::max());
            parameter = int(negative ? -value : value);
        }
        // One space after a control word is its delimiter, not text.
        if (m_pos < m_size && m_data[m_pos] == ' ')
            ++m_pos;
        if (word == "bin") {
            // Binary data: its bytes are no text and no control words.
            const qsizetype length = std::clamp<qsizetype>(parameter.value_or(0), 0, m_size - m_pos);
            m_pos += length;
            return;
        }
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        controlWord(word, parameter);
    }

    static int hexDigit(char c) { return hexDigitValue(static_cast<unsigned char>(c)); }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\'': {
            // A truncated \' at the end of the input is ignored.
            if (m_pos + 2 > m_size)
                return;
            const int high = hexDigit(m_data[m_pos]);
            const int low = hexDigit(m_data[m_pos + 1]);
            m_pos += 2;
            if (m_skipCount > 0) {
                --m_skipCount;
                return;
            }
            // Example: \'e9 gives byte 0xE9, which is decoded later in the current code page.
            if (high >= 0 && low >= 0)
                byteOut(uchar(high * 16 + low));
            return;
        }
        // \* makes the next group skipped unless its word is one of those handled before the star
        // check in controlWord.
        case '*':
            m_starPending = true;
            return;
        // A backslash before a line break is a paragraph end.
        case '\n':
        case '\r':
            textOut(u"\n");
            return;
        case '~':
            textOut(u"\u00A0");
            return;
        case '_':
            textOut(u"\u2011");
            return;
        // \- adds nothing to the text.
        case '-':
            return;
        default:
            if (m_skipCount > 0) {
                --m_skipCount;
                return;
            }
            byteOut(uchar(c)); // \\, \{, \} and any other escaped character stand for themselves
        }
    }

    // Pending bytes belong to the previous destination, so they are flushed before it changes.
    void startDestination(Destination destination)
    {
        flushBytes();
        state().destination = destination;
        m_starPending = false;
    }

    void controlWord(QByteArrayView word, std::optional<int> parameter)
    {
        // Text before a control word is decoded with the font and code page in force before the
        // word changes them.
        flushBytes();
        const bool star = m_starPending;
        m_starPending = false;
        GroupState& s = state();
        // A word with no parameter counts as 1, so \b switches bold on and \b0 switches it off.
        const int value = parameter.value_or(1);

        // Destinations.
        if (word == "fonttbl") {
            startDestination(Destination::fontTable);
            return;
        }
        if (word == "colortbl") {
            startDestination(Destination::colorTable);
            m_colorComponents = {};
            return;
        }
        if (word == "expandedcolortbl") {
            startDestination(Destination::expandedColorTable);
            m_expandedIndex = 0;
            m_expandedAlpha.reset();
            return;
        }
        if (word == "fldinst") {
            startDestination(Destination::fieldInstruction);
            return;
        }
        // \field gives the group a new slot for its instruction; \fldinst and \fldrslt in inner
        // groups inherit the index.
        if (word == "field") {
            flushBytes();
            s.field = int(m_fieldInstructions.size());
            m_fieldInstructions.append(QString());
            return;
        }
        if (word == "fldrslt") {
            flushBytes();
            s.destination = Destination::text;
            s.fieldResult = true;
            m_attributesDirty = true;
            return;
        }
        // The picture's file reference is not kept. The parent group is marked instead, and the
        // 0xAC character that follows in it becomes an attachment.
        if (word == "NeXTGraphic") {
            startDestination(Destination::skip);
            if (m_stack.size() >= 2)
                m_stack[m_stack.size() - 2].graphicPending = true;
            return;
        }
        static constexpr QByteArrayView skipped[] = {"stylesheet", "info", "listtable", "listoverridetable", "pict",
                                                  "object", "header", "footer", "headerl", "headerr", "headerf",
                                                  "footerl", "footerr", "footerf", "footnote", "themedata",
                                                  "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
                                                  "rsidtbl", "generator", "mmathPr", "filetbl", "revtbl", "pn",
                                                  "pntext", "nonshppict", "shp", "fldtype"};
        // Known non-text destinations and any unrecognised \* group are dropped whole, and inner
        // groups inherit the skip.
        if (star || std::find(std::begin(skipped), std::end(skipped), word) != std::end(skipped)) {
            startDestination(Destination::skip);
            return;
        }
        // Inside a skipped group every other word is ignored.
        if (s.destination == Destination::skip)
            return;

        if (s.destination == Destination::fontTable) {
            // \f in the table opens a new entry, replacing any earlier one with the same number;
            // its name then gathers until ';' or the end of its group.
            if (word == "f") {
                flushBytes();
                m_fontInTable = value;
                m_fonts[value] = FontEntry{};
                m_fontNameOpen = true;
            } else if (word == "fcharset" && m_fontInTable >= 0) {
                m_fonts[m_fontInTable].charset = value;
            }
            return;
        }
        if (s.destination == Destination::colorTable) {
            // Components gather until ';' closes the entry in tableText.
            if (word == "red")
                m_colorComponents[0] = value;
            else if (word == "green")
                m_colorComponents[1] = value;
            else if (word == "blue")
                m_colorComponents[2] = value;
            m_colorHasComponents = true;
            return;
        }
        if (s.destination == Destination::expandedColorTable) {
            // Only alpha is read from the expanded table; it is applied to the matching entry at
            // ';'.
            if (word == "a")
                m_expandedAlpha = value;
            return;
        }

        // Document and character formatting.
        if (word == "ansicpg") {
            m_codePage = value;
        } else if (word == "mac") {
            // \mac selects code page 10000, which decoderFor maps to the macintosh decoder.
            m_codePage = 10000;
        } else if (word == "deftab") {
            // \deftab is in twips: 720 gives 36 points.
            m_documentTabInterval = value / 20.0;
        } else if (word == "f") {
            s.font = value;
        } else if (word == "fs") {
            // Clamped so that a zero or negative size never reaches the font: \fs0 gives 1 half
            // point.
            s.fontSizeHalfPoints = std::clamp(value, 1, 32000);
        } else if (word == "cf") {
            s.colorIndex = value;
        } else if (word == "b") {
            s.bold = value != 0;
        } else if (word == "i") {
            s.italic = value != 0;
        } else if (word == "ul") {
            s.underline = value != 0 ? 1 : 0;
        } else if (word == "uldb") {
            s.underline = value != 0 ? 0x09 : 0;
        } else if (word == "ulth") {
            s.underline = value != 0 ? 0x02 : 0;
        } else if (word == "ulnone") {
            s.underline = 0;
        } else if (word == "strike") {
            s.strikethrough = value != 0 ? 1 : 0;
        } else if (word == "striked") {
            s.strikethrough = value != 0 ? 0x09 : 0;
        } else if (word == "plain") {
            s.bold = s.italic = false;
            s.underline = s.strikethrough = 0;
            s.fontSizeHalfPoints = 24;
            s.font = -1;
        } else if (word == "uc") {
            s.unicodeSkip = std::clamp(value, 0, 16);
        } else if (word == "u") {
            int code = parameter.value_or(0);
            if (code < 0)
                code += 65536;
            // An out-of-range value emits nothing, yet still starts the fallback skip.
            if (code >= 0 && code <= 0xFFFF) {
                const char16_t unit = char16_t(code);
                textOut(QStringView(&unit, 1));
            }
            m_skipCount = s.unicodeSkip;
        } else if (word == "par") {
            textOut(u"\n");
        } else if (word == "line") {
            textOut(u"\u2028");
        } else if (word == "tab") {
            textOut(u"\t");
        } else if (word == "emdash") {
            textOut(u"\u2014");
        } else if (word == "endash") {
            textOut(u"\u2013");
        } else if (word == "bullet") {
            textOut(u"\u2022");
        } else if (word == "lquote") {
            textOut(u"\u2018");
        } else if (word == "rquote") {
            textOut(u"\u2019");
        } else if (word == "ldblquote") {
            textOut(u"\u201C");
        } else if (word == "rdblquote") {
            textOut(u"\u201D");
        } else {
            // Any other word is tried as a paragraph word; unknown words do nothing there.
            paragraphWord(word, parameter);
        }
        // This is set after every character word, even one that changes nothing, so the next text
        // rebuilds its attributes.
        m_attributesDirty = true;
    }

    void paragraphWord(QByteArrayView word, std::optional<int> parameter)
    {
        ParagraphState& p = state().paragraph;
        // Paragraph parameters are in twips: \fi-360 gives -18 points.
        const double points = parameter.value_or(0) / 20.0;
        if (word == "pard") {
            flushBytes();
            // \pard restores every default, including set, so the text that follows carries no
            // paragraph style until a property is given again.
            p = ParagraphState{};
        } else if (word == "li") {
            p.leftIndent = points;
            p.set = true;
        } else if (word == "fi") {
            p.firstLineOffset = points;
            p.set = true;
        } else if (word == "tqr") {
            p.pendingTabAlignment = 1;
        } else if (word == "tqc") {
            p.pendingTabAlignment = 2;
        } else if (word == "tqdec") {
            p.pendingTabAlignment = 3;
        } else if (word == "tx") {
            // Stops beyond kMaxTabStops are dropped, but their pending alignment is still reset.
            if (p.tabs.size() < kMaxTabStops)
                p.tabs.append(TextTab{p.pendingTabAlignment, points});
            p.pendingTabAlignment = 0;
            p.set = true;
        } else if (word == "slleading") {
            p.lineSpacing = points;
            p.set = true;
        } else if (word == "slminimum") {
            p.minimumLineHeight = points;
            p.set = true;
        } else if (word == "slmaximum") {
            p.maximumLineHeight = points;
            p.set = true;
        } else if (word == "pardeftab") {
            p.defaultTabInterval = points;
            p.set = true;
        }
    }

    // Raw and escaped bytes gather here and are decoded together, so multi-byte code pages work.
    void byteOut(uchar byte)
    {
        switch (state().destination) {
        case Destination::skip:
            return;
        case Destination::text:
        case Destination::fieldInstruction:
            m_bytes.append(char(byte));
            return;
        default:
            // Table bytes become one character each, with the byte value as the code point, and
            // are not decoded in any code page.
            tableText(QString(QChar(byte)), state().destination == Destination::fontTable);
        }
    }

    QStringDecoder& decoderFor(int codePage)
    {
        auto found = m_decoders.find(codePage);
        if (found == m_decoders.end()) {
            // Each decoder is built once per code page and cached. Unsupported pages fall back to
            // windows-1252 and then to Latin-1, so a decoder always exists.
            QByteArray name = codePage == 10000 ? QByteArray("macintosh")
                : codePage == 932              ? QByteArray("Shift_JIS")
                : codePage == 936              ? QByteArray("GBK")
                : codePage == 950              ? QByteArray("Big5")
                                               : "windows-" + QByteArray::number(codePage);
            QStringDecoder decoder(name.constData());
            if (!decoder.isValid())
                decoder = QStringDecoder("windows-1252");
            if (!decoder.isValid())
                decoder = QStringDecoder(QStringConverter::Latin1);
            found = m_decoders.emplace(codePage, std::move(decoder)).first;
        }
        return found->second;
    }

    int currentCodePage()
    {
        // A font's \fcharset takes precedence over the document's code page; a charset not listed
        // here, including 0, uses the document's code page.
        const auto font = m_fonts.constFind(state().font);
        const int charset = font != m_fonts.cend() ? font->charset : 0;
        switch (charset) {
        case 77: return 10000;
        case 128: return 932;
        case 129: return 949;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        default: return m_codePage;
        }
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        QByteArray bytes;
        bytes.swap(m_bytes);
        const Destination destination = state().destination;
        // Bytes of a skipped destination are dropped without decoding.
        if (destination == Destination::skip)
            return;
        QStringDecoder& decoder = decoderFor(currentCodePage());
        const QString text = decoder.decode(bytes);
        // Each flush is decoded on its own; resetting keeps a cut multi-byte sequence from
        // carrying into unrelated text.
        decoder.resetState();
        textOut(text);
    }

    void textOut(QStringView text)
    {
        flushBytes(); // bytes gathered before this text come first
        GroupState& s = state();
        switch (s.destination) {
        case Destination::skip:
            return;
        case Destination::fontTable:
            tableText(text, true);
            return;
        case Destination::colorTable:
        case Destination::expandedColorTable:
            tableText(text, false);
            return;
        case Destination::fieldInstruction:
            // Each instruction is capped at 8192 characters.
            if (s.field >= 0 && m_fieldInstructions[s.field].size() < 8192)
                m_fieldInstructions[s.field] += text;
            return;
        case Destination::text:
            break;
        }
        if (s.graphicPending && !text.isEmpty() && text.front() == QChar(0x00AC)) {
            // The character Cocoa writes after a picture's file reference stands for the picture.
            s.graphicPending = false;
            TextAttributes attributes = currentAttributes();
            attributes.attachment = TextAttachment{};
            m_text.append(QString(QChar(0xFFFC)), attributes);
            text = text.mid(1);
        }
        if (!text.isEmpty())
            m_text.append(text.toString(), currentAttributes());
    }

    void tableText(QStringView text, bool fonts)
    {
        for (QChar c : text) {
            // A ';' ends a table entry; other characters matter only as parts of font names.
            if (c != u';') {
                // Font names are capped at 256 characters.
                if (fonts && m_fontNameOpen && m_fontInTable >= 0 && m_fonts[m_fontInTable].name.size() < 256)
                    m_fonts[m_fontInTable].name += c;
                continue;
            }
            if (fonts) {
                m_fontNameOpen = false;
                if (m_fontInTable >= 0)
                    m_fonts[m_fontInTable].name = m_fonts[m_fontInTable].name.trimmed();
            } else if (state().destination == Destination::colorTable) {
                ColorEntry entry;
                if (m_colorHasComponents) {
                    entry.color = QColor(std::clamp(m_colorComponents[0], 0, 255), std::clamp(m_colorComponents[1], 0, 255),
                                         std::clamp(m_colorComponents[2], 0, 255));
                }
                // Entries past 4096 are dropped, so a \cf pointing past them gives no colour.
                if (m_colors.size() < 4096)
                    m_colors.append(entry);
                m_colorComponents = {};
                m_colorHasComponents = false;
            } else if (state().destination == Destination::expandedColorTable) {
                // Expanded entries line up with colour-table entries by position: alpha 50000 on
                // the third expanded entry gives the third colour an alpha of 0.5.
                if (m_expandedAlpha && m_expandedIndex < m_colors.size() && m_colors[m_expandedIndex].color) {
                    m_colors[m_expandedIndex].color->setAlphaF(
                        float(std::clamp(*m_expandedAlpha / 100000.0, 0.0, 1.0)));
                }
                ++m_expandedIndex;
                m_expandedAlpha.reset();
            }
        }
    }

    TextAttributes currentAttributes()
    {
        // Cached attributes are reused until something marks them dirty, so a long run of text
        // does not rebuild them for each piece.
        if (!m_attributesDirty)
            return m_attributes;
        const GroupState& s = state();
        TextAttributes a;
        const auto font = m_fonts.constFind(s.font);
        // A font number with no table entry gives an empty name; the size is the half points
        // halved, so \fs25 gives 12.5.
        TextFont textFont = TextFont::fromPostScriptName(font != m_fonts.cend() ? font->name : QString(),
                                                         s.fontSizeHalfPoints / 2.0);
        if ((s.bold && !textFont.bold) || (s.italic && !textFont.italic)) {
            textFont.bold = textFont.bold || s.bold;
            textFont.italic = textFont.italic || s.italic;
            // The table's name is of another face ("Helvetica" for bold Helvetica): the font is
            // named by its family and traits, as a page read back from its archive names it.
            textFont.storedName.clear();
        }
        a.font = textFont;
        // Index 0, and any index outside the table, leaves the colour unset.
        if (s.colorIndex > 0 && s.colorIndex < m_colors.size())
            a.foregroundColor = m_colors[s.colorIndex].color;
        if (s.underline)
            a.underlineStyle = s.underline;
        if (s.strikethrough)
            a.strikethroughStyle = s.strikethrough;
        if (s.fieldResult && s.field >= 0) {
            // Only text in a field's visible result becomes a link, and only when the instruction
            // is a HYPERLINK.
            if (const auto address = hyperlinkTarget(m_fieldInstructions[s.field]))
                a.link = TextLink{TextLink::Kind::url, *address};
        }
        const ParagraphState& p = s.paragraph;
        if (p.set) {
            ParagraphStyle style;
            style.headIndent = p.leftIndent;
            // RTF's first-line indent is relative, and it is made absolute here: \li720\fi-360
            // gives a head indent of 36 and a first line at 18.
            style.firstLineHeadIndent = p.leftIndent + p.firstLineOffset;
            style.lineSpacing = p.lineSpacing;
            style.minimumLineHeight = p.minimumLineHeight;
            style.maximumLineHeight = p.maximumLineHeight;
            // A paragraph without \pardeftab takes the document's \deftab, if there is one.
            style.defaultTabInterval = p.defaultTabInterval ? p.defaultTabInterval : m_documentTabInterval;
            if (!p.tabs.isEmpty())
                style.tabStops = p.tabs;
            a.paragraphStyle = style;
        }
        m_attributes = a;
        m_attributesDirty = false;
        return a;
    }

    static std::optional<QString> hyperlinkTarget(const QString& instruction)
    {
        const QString trimmed = instruction.trimmed();
        if (!trimmed.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
            return std::nullopt;
        const QString rest = trimmed.mid(9).trimmed();
        QString address;
        if (rest.startsWith(u'"')) {
            const qsizetype close = rest.indexOf(u'"', 1);
            // A quoted address runs to the next quote, or to the end when there is none; an
            // unquoted one runs to the first space.
            address = rest.mid(1, close < 0 ? -1 : close - 1);
        } else {
            address = rest.section(u' ', 0, 0);
        }
        if (address.isEmpty())
            return std::nullopt;
        // Lone surrogates are removed from the address as they are from the text.
        return withoutLoneSurrogates(address);
    }

    // Points into the caller's bytes without copying them, so the QByteArray must outlive the
    // parser.
    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    QList<GroupState> m_stack;
    AttributedText m_text;
    QByteArray m_bytes;
    int m_skipCount = 0;
    // Set by \*, and consumed by the next control word or group boundary.
    bool m_starPending = false;
    // The document's code page, set from \ansicpg or \mac; 1252 until one of them appears.
    int m_codePage = 1252;
    std::optional<double> m_documentTabInterval;
    std::map<int, QStringDecoder> m_decoders;

    QHash<int, FontEntry> m_fonts;
    // Number of the font entry being read, or -1 before the first \f in the table.
    int m_fontInTable = -1;
    bool m_fontNameOpen = false;
    QList<ColorEntry> m_colors;
    std::array<int, 3> m_colorComponents{};
    bool m_colorHasComponents = false;
    // Position in the colour table that the next expanded entry applies to.
    qsizetype m_expandedIndex = 0;
    std::optional<int> m_expandedAlpha;
    QList<QString> m_fieldInstructions;

    TextAttributes m_attributes;
    bool m_attributesDirty = true;
};

} // namespace

namespace RtfReader {

std::optional<AttributedText> read(const QByteArray& rtf)
{
    return Parser(rtf).parse();
}

} // namespace RtfReader
