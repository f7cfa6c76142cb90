#include "editor/DocumentMapping.h"

#include "editor/FittedPictureHandler.h"
#include "platform/ImageProbe.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The model's attributes, kept exactly beside the properties Qt draws from.
enum Property : int {
    FontFamilyProperty = QTextFormat::UserProperty + 0x7a00, // present exactly when there is a font
    FontSizeProperty,
    FontBoldProperty,
    FontItalicProperty,
    UnderlineProperty,
    StrikethroughProperty,
    LinkKindProperty,
    LinkAddressProperty,
    AttachmentNameProperty,
    PreviewDataProperty,
    BreakCharacterProperty, // a paragraph break other than "\n" ("\r", U+2029 ...)
    ParagraphStyleProperty, // present exactly when the paragraph has a style
    LineSpacingProperty,
    MinimumLineHeightProperty,
    MaximumLineHeightProperty,
    HeadIndentProperty,
    FirstLineHeadIndentProperty,
    DefaultTabIntervalProperty,
    TabStopsProperty,
    FontStoredNameProperty, // the name a page stored for the font, when it has one
};

const QString attachmentScheme = QStringLiteral("tavix-attachment");

// Pictures larger than this are not decoded (they still round-trip as bytes).

// QTextCursor::insertText starts a new block at each of these.
// Stored numbers may be anything; layout gets finite values in a sane range.
double bounded(double value, double lowest, double highest)
{
    return std::isfinite(value) ? std::clamp(value, lowest, highest) : lowest;
}

bool isBlockBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

void setOptional(QTextFormat& format, int property, const std::optional<double>& value)
{
    if (value)
        format.setProperty(property, *value);
}

std::optional<double> optionalDouble(const QTextFormat& format, int property)
{
    if (!format.hasProperty(property))
        return std::nullopt;
    return format.doubleProperty(property);
}

QTextCharFormat breakFormat(const TextAttributes& attributes, QChar character, PageDocument* document)
{
    QTextCharFormat format = DocumentMapping::charFormat(attributes, document);
    if (character != u'\n')
        format.setProperty(BreakCharacterProperty, QString(character));
    return format;
}

} // namespace

PageDocument::PageDocument(QObject* parent)
    : QTextDocument(parent)
{
    // A document tells the extent of its changes only once it has a layout; its pictures are laid
    // out and drawn from the registered resources alone.
    FittedPictureHandler::install(this);
    connect(this, &QTextDocument::contentsChange, this, &PageDocument::contentsChanged);
}

QString PageDocument::addAttachment(const TextAttachment& attachment)
{
    // The same picture comes back at every formatting change: its bytes are usually shared.
    for (auto it = m_attachments.cbegin(); it != m_attachments.cend(); ++it) {
        if (it.value().imageData.constData() == attachment.imageData.constData() && it.value() == attachment)
            return it.key();
    }
    for (auto it = m_attachments.cbegin(); it != m_attachments.cend(); ++it) {
        if (it.value() == attachment)
            return it.key();
    }
    const QString name = attachmentScheme + u':' + QString::number(m_nextAttachment++);
    m_attachments.insert(name, attachment);
    if (attachment.hasImage()) {
        if (const std::optional<QImage> image = ImageProbe::decode(attachment.imageData))
            addResource(QTextDocument::ImageResource, QUrl(name), *image);
    }
    return name;
}

const TextAttachment* PageDocument::attachment(const QString& name) const
{
    const auto it = m_attachments.constFind(name);
    return it == m_attachments.cend() ? nullptr : &it.value();
}

void PageDocument::clear()
{
    QTextDocument::clear();
    m_attachments.clear();
    // The format indexes start again.
    m_copy.reset();
}

QVariant PageDocument::loadResource(int, const QUrl&)
{
    // Every resource a page shows was registered by addAttachment; any other name (a file path, a
    // web address, a data URL in pasted markup) is not fetched.
    return {};
}

namespace DocumentMapping {

QTextCharFormat charFormat(const TextAttributes& attributes, PageDocument* document)
{
    QTextCharFormat format;
    if (attributes.attachment && document) {
        const TextAttachment& attachment = *attributes.attachment;
        QTextImageFormat image;
        const QString name = document->addAttachment(attachment);
        image.setName(name);
        const QSizeF shown = attachment.displaySize.isValid() ? attachment.displaySize : QSizeF(attachment.pixelSize);
        if (shown.isValid() && !shown.isEmpty()) {
            image.setWidth(bounded(shown.width(), 1, ImageProbe::maxSide));
            image.setHeight(bounded(shown.height(), 1, ImageProbe::maxSide));
        }
        image.setProperty(AttachmentNameProperty, name);
        format = image;
    }
    if (attributes.font) {
        const TextFont& font = *attributes.font;
        format.setProperty(FontFamilyProperty, font.family);
        format.setProperty(FontSizeProperty, font.pointSize);
        format.setProperty(FontBoldProperty, font.bold);
        format.setProperty(FontItalicProperty, font.italic);
        if (!font.storedName.isEmpty())
            format.setProperty(FontStoredNameProperty, font.storedName);
        // The system font is the document's default family, so only other families are named.
        if (!font.isSystemFont())
            format.setFontFamilies(QStringList { font.family });
        const int pixels = std::isfinite(font.pointSize) ? std::clamp(int(std::lround(font.pointSize)), 1, 4096) : 16;
        format.setProperty(QTextFormat::FontPixelSize, pixels);
        format.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(font.italic);
    }
    if (attributes.foregroundColor)
        format.setForeground(*attributes.foregroundColor);
    if (attributes.underlineStyle) {
        format.setProperty(UnderlineProperty, *attributes.underlineStyle);
        format.setFontUnderline(*attributes.underlineStyle != 0);
    }
    if (attributes.strikethroughStyle) {
        format.setProperty(StrikethroughProperty, *attributes.strikethroughStyle);
        format.setFontStrikeOut(*attributes.strikethroughStyle != 0);
    }
    if (attributes.link) {
        format.setProperty(LinkKindProperty, int(attributes.link->kind));
        format.setProperty(LinkAddressProperty, attributes.link->address);
        format.setAnchor(true);
        format.setAnchorHref(attributes.link->address);
    }
    if (attributes.linkPreviewData)
        format.setProperty(PreviewDataProperty, *attributes.linkPreviewData);
    return format;
}

TextAttributes attributes(const QTextCharFormat& format, const PageDocument* document)
{
    TextAttributes result;
    if (format.hasProperty(FontFamilyProperty)) {
        TextFont font;
        font.family = format.stringProperty(FontFamilyProperty);
        font.pointSize = format.doubleProperty(FontSizeProperty);
        font.bold = format.boolProperty(FontBoldProperty);
        font.italic = format.boolProperty(FontItalicProperty);
        font.storedName = format.stringProperty(FontStoredNameProperty);
        result.font = font;
    }
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        result.foregroundColor = format.foreground().color();
    if (format.hasProperty(UnderlineProperty))
        result.underlineStyle = format.intProperty(UnderlineProperty);
    if (format.hasProperty(StrikethroughProperty))
        result.strikethroughStyle = format.intProperty(StrikethroughProperty);
    if (format.hasProperty(LinkAddressProperty)) {
        TextLink link;
        link.kind = format.intProperty(LinkKindProperty) == int(TextLink::Kind::text) ? TextLink::Kind::text
                                                                                       : TextLink::Kind::url;
        link.address = format.stringProperty(LinkAddressProperty);
        result.link = link;
    }
    if (format.hasProperty(AttachmentNameProperty) && document) {
        if (const TextAttachment* attachment = document->attachment(format.stringProperty(AttachmentNameProperty)))
            result.attachment = *attachment;
    }
    if (format.hasProperty(PreviewDataProperty))
        result.linkPreviewData = format.stringProperty(PreviewDataProperty);
    return result;
}

QTextBlockFormat blockFormat(const std::optional<ParagraphStyle>& style)
{
    QTextBlockFormat format;
    if (!style)
        return format;
    format.setProperty(ParagraphStyleProperty, true);
    setOptional(format, LineSpacingProperty, style->lineSpacing);
    setOptional(format, MinimumLineHeightProperty, style->minimumLineHeight);
    setOptional(format, MaximumLineHeightProperty, style->maximumLineHeight);
    setOptional(format, HeadIndentProperty, style->headIndent);
    setOptional(format, FirstLineHeadIndentProperty, style->firstLineHeadIndent);
    setOptional(format, DefaultTabIntervalProperty, style->defaultTabInterval);

    const double head = bounded(style->headIndent.value_or(0), 0, 10000);
    const double firstLine = bounded(style->firstLineHeadIndent.value_or(0), 0, 10000);
    format.setLeftMargin(head);
    format.setTextIndent(firstLine - head);

    // A maximum line height is kept in the page but never applied: it would clip larger text such
    // as headings. Lines are at least the minimum height, plus the spacing.
    const double spacing = bounded(style->lineSpacing.value_or(0), 0, 1000);
    const double minimum = bounded(style->minimumLineHeight.value_or(0), 0, 10000);
    if (minimum > 0)
        format.setLineHeight(minimum + spacing, QTextBlockFormat::MinimumHeight);
    else if (spacing > 0)
        format.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);

    QList<QTextOption::Tab> tabs;
    double last = 0;
    if (style->tabStops) {
        QVariantList stored;
        for (const TextTab& tab : *style->tabStops) {
            stored.append(QVariant(QVariantList { tab.alignment, tab.location }));
            const QTextOption::TabType type = tab.alignment == 1 ? QTextOption::RightTab
                : tab.alignment == 2                             ? QTextOption::CenterTab
                : tab.alignment == 3                             ? QTextOption::DelimiterTab
                                                                 : QTextOption::LeftTab;
            if (std::isfinite(tab.location) && tab.location >= 0 && tabs.size() < 256) {
                tabs.append(QTextOption::Tab(tab.location, type, tab.alignment == 3 ? QChar(u'.') : QChar()));
                last = std::max(last, tab.location);
            }
        }
        format.setProperty(TabStopsProperty, stored);
    }
    // Qt has one tab interval per document; stops after the last one are spelt out instead.
    const double interval = style->defaultTabInterval.value_or(0);
    if (std::isfinite(interval) && interval >= 4) {
        for (double at = (std::floor(last / interval) + 1) * interval; at < 4000 && tabs.size() < 512; at += interval)
            tabs.append(QTextOption::Tab(at, QTextOption::LeftTab));
    }
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    return format;
}

std::optional<ParagraphStyle> paragraphStyle(const QTextBlockFormat& format)
{
    if (!format.hasProperty(ParagraphStyleProperty))
        return std::nullopt;
    ParagraphStyle style;
    style.lineSpacing = optionalDouble(format, LineSpacingProperty);
    style.minimumLineHeight = optionalDouble(format, MinimumLineHeightProperty);
    style.maximumLineHeight = optionalDouble(format, MaximumLineHeightProperty);
    style.headIndent = optionalDouble(format, HeadIndentProperty);
    style.firstLineHeadIndent = optionalDouble(format, FirstLineHeadIndentProperty);
    style.defaultTabInterval = optionalDouble(format, DefaultTabIntervalProperty);
    if (format.hasProperty(TabStopsProperty)) {
        QList<TextTab> tabs;
        const QVariantList stored = format.property(TabStopsProperty).toList();
        for (const QVariant& entry : stored) {
            const QVariantList pair = entry.toList();
            if (pair.size() == 2)
                tabs.append(TextTab { pair[0].toInt(), pair[1].toDouble() });
        }
        style.tabStops = tabs;
    }
    return style;
}

qsizetype length(const QTextDocument* document) { return std::max(0, document->characterCount() - 1); }

TextRange paragraphRange(const QTextDocument* document, qsizetype index)
{
    const qsizetype total = length(document);
    const QTextBlock block = document->findBlock(int(std::clamp<qsizetype>(index, 0, total)));
    if (!block.isValid())
        return { 0, 0 };
    qsizetype size = block.length();
    if (!block.next().isValid())
        size -= 1; // the document's closing mark
    return { block.position(), std::max<qsizetype>(size, 0) };
}

TextRange paragraphsRange(const QTextDocument* document, TextRange range)
{
    const TextRange first = paragraphRange(document, range.location);
    const TextRange last = range.length > 0 ? paragraphRange(document, range.end() - 1) : first;
    return { first.location, std::max(first.end(), last.end()) - first.location };
}

AttributedText slice(const AttributedText& text, TextRange range)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.length());
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, text.length());
    AttributedText result;
    qsizetype runStart = 0;
    for (const AttributeRun& run : text.runs()) {
        const qsizetype runEnd = runStart + run.length;
        const qsizetype a = std::max(start, runStart);
        const qsizetype b = std::min(end, runEnd);
        if (b > a)
            result.append(text.text().mid(a, b - a), run.attributes);
        if (runEnd >= end)
            break;
        runStart = runEnd;
    }
    return result;
}

namespace {

// The attribute sets of a document's formats. A document keeps each distinct format once, under
// an index: runs with the same character and paragraph formats share one set, so that the page is
// archived with one dictionary per set rather than one per run. Indexes stay valid until the
// document is cleared.
class FormatSets {
public:
    explicit FormatSets(const PageDocument* document)
        : m_document(document)
    {
    }

    enum class Use { text, textBesidePicture, paragraphBreak };

    // The set of a character whose format has `formatIndex`, in a paragraph of `block`'s format;
    // `charFormat` gives that format, asked for only the first time.
    template <typename CharFormat>
    SharedAttributes of(int formatIndex, const QTextBlock& block, Use use, const CharFormat& charFormat)
    {
        const int blockFormatIndex = block.blockFormatIndex();
        const Key key { (quint64(quint32(formatIndex)) << 32) | quint32(blockFormatIndex), int(use) };
        if (const auto known = m_sets.constFind(key); known != m_sets.cend())
            return *known;
        TextAttributes attributes = DocumentMapping::attributes(charFormat(), m_document);
        attributes.paragraphStyle = paragraphStyle(block.blockFormat());
        if (use != Use::text)
            attributes.attachment.reset();
        const SharedAttributes set(std::move(attributes));
        m_sets.insert(key, set);
        return set;
    }

private:
    using Key = std::pair<quint64, int>;
    const PageDocument* m_document;
    QHash<Key, SharedAttributes> m_sets;
};

// Appends the paragraphs from `first` to `last` (both included), each with its break.
void appendBlocks(AttributedText& result, FormatSets& sets, QTextBlock block, const QTextBlock& last)
{
    using Use = FormatSets::Use;
    for (; block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int formatIndex = fragment.charFormatIndex();
            const auto format = [&fragment] { return fragment.charFormat(); };
            const SharedAttributes attributes = sets.of(formatIndex, block, Use::text, format);
            const QString characters = fragment.text();
            if (!attributes->attachment) {
                result.append(characters, attributes);
                continue;
            }
            // A picture is only ever an object replacement character; text typed next to one may
            // have inherited its format.
            const SharedAttributes plain = sets.of(formatIndex, block, Use::textBesidePicture, format);
            for (const QChar c : characters)
                result.append(QString(c), c == QChar::ObjectReplacementCharacter ? attributes : plain);
        }
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        const QTextCharFormat breakCharFormat = next.charFormat();
        const QString breakCharacter = breakCharFormat.stringProperty(BreakCharacterProperty);
        result.append(breakCharacter.size() == 1 ? breakCharacter : QStringLiteral("\n"),
                      sets.of(next.charFormatIndex(), block, Use::paragraphBreak, [&] { return breakCharFormat; }));
        if (block == last)
            break;
    }
}

} // namespace

AttributedText text(const PageDocument* document)
{
    AttributedText result;
    FormatSets sets(document);
    appendBlocks(result, sets, document->begin(), document->lastBlock());
    return result;
}

AttributedText text(const PageDocument* document, TextRange range)
{
    const TextRange paragraphs = paragraphsRange(document, range);
    AttributedText result;
    const QTextBlock first = document->findBlock(int(paragraphs.location));
    const QTextBlock last = document->findBlock(int(std::max(paragraphs.location, paragraphs.end() - 1)));
    FormatSets sets(document);
    appendBlocks(result, sets, first, last);
    return slice(result, { range.location - paragraphs.location, range.length });
}

namespace {

// Inserts `text` at the cursor, which has no selection.
void insertPlain(QTextCursor& cursor, const AttributedText& text, PageDocument* document)
{
    const QString& characters = text.text();
    const QList<AttributeRun>& runs = text.runs();
    // Runs of a long page share a few attribute sets: each set's formats are made once.
    QHash<const void*, QTextBlockFormat> blockFormats;
    auto blockFormatOf = [&blockFormats](const SharedAttributes& attributes) {
        auto known = blockFormats.constFind(attributes.identity());
        if (known == blockFormats.cend())
            known = blockFormats.insert(attributes.identity(), blockFormat(attributes->paragraphStyle));
        return *known;
    };
    QHash<const void*, QTextCharFormat> charFormats;
    qsizetype runStart = 0;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const AttributeRun& run = runs[r];
        auto known = charFormats.constFind(run.attributes.identity());
        if (known == charFormats.cend())
            known = charFormats.insert(run.attributes.identity(), charFormat(run.attributes, document));
        const QTextCharFormat format = *known;
        const qsizetype runEnd = runStart + run.length;
        qsizetype pieceStart = runStart;
        for (qsizetype i = runStart; i < runEnd; ++i) {
            if (!isBlockBreak(characters[i]))
                continue;
            if (i > pieceStart)
                cursor.insertText(characters.mid(pieceStart, i - pieceStart), format);
            // The new block is the paragraph of the next character: it takes that one's style.
            QTextBlockFormat nextBlock;
            if (i + 1 < characters.size())
                nextBlock = blockFormatOf(i + 1 < runEnd ? run.attributes : runs[r + 1].attributes);
            else if (cursor.atBlockEnd())
                // Nothing follows in this block: the new empty paragraph looks like this one.
                nextBlock = blockFormatOf(run.attributes);
            else
                nextBlock = cursor.blockFormat();
            cursor.insertBlock(nextBlock, characters[i] == u'\n' ? format : breakFormat(run.attributes, characters[i], document));
            pieceStart = i + 1;
        }
        if (runEnd > pieceStart)
            cursor.insertText(characters.mid(pieceStart, runEnd - pieceStart), format);
        runStart = runEnd;
    }
}

} // namespace

void setText(PageDocument* document, const AttributedText& text)
{
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    // Emptying and filling are one change: the layout then takes the document as new and lays it
    // out lazily, from the top, instead of redoing every line at once.
    cursor.beginEditBlock();
    document->clear();
    if (!text.isEmpty())
        cursor.setBlockFormat(blockFormat(text.attributesAt(0).paragraphStyle));
    insertPlain(cursor, text, document);
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
}

void insert(QTextCursor& cursor, const AttributedText& text)
{
    auto* document = qobject_cast<PageDocument*>(cursor.document());
    if (cursor.hasSelection())
        remove(cursor, { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() });
    if (text.isEmpty())
        return;
    if (cursor.atBlockStart()) {
        if (const auto style = text.attributesAt(0).paragraphStyle) {
            const QTextBlockFormat format = blockFormat(style);
            if (!isBlockBreak(text.text().at(0)))
                cursor.setBlockFormat(format);
        }
    }
    insertPlain(cursor, text, document);
}

void applyCharacterAttributes(QTextCursor& cursor, qsizetype location, const AttributedText& text)
{
    auto* document = qobject_cast<PageDocument*>(cursor.document());
    const QString& characters = text.text();
    qsizetype runStart = 0;
    for (const AttributeRun& run : text.runs()) {
        const QTextCharFormat format = charFormat(run.attributes, document);
        const qsizetype runEnd = runStart + run.length;
        qsizetype pieceStart = runStart;
        auto apply = [&](qsizetype from, qsizetype to, const QTextCharFormat& pieceFormat) {
            if (to <= from)
                return;
            cursor.setPosition(int(location + from));
            cursor.setPosition(int(location + to), QTextCursor::KeepAnchor);
            cursor.setCharFormat(pieceFormat);
        };
        for (qsizetype i = runStart; i < runEnd; ++i) {
            if (!isBlockBreak(characters[i]) || characters[i] == u'\n')
                continue;
            apply(pieceStart, i, format);
            apply(i, i + 1, breakFormat(run.attributes, characters[i], document));
            pieceStart = i + 1;
        }
        apply(pieceStart, runEnd, format);
        runStart = runEnd;
    }
    cursor.clearSelection();
}

void setParagraphStyle(QTextCursor& cursor, TextRange range, const std::optional<ParagraphStyle>& style)
{
    QTextDocument* document = cursor.document();
    const TextRange paragraphs = paragraphsRange(document, range);
    const QTextBlockFormat format = blockFormat(style);
    QTextBlock block = document->findBlock(int(paragraphs.location));
    const QTextBlock last = document->findBlock(int(std::max(paragraphs.location, paragraphs.end() - 1)));
    while (block.isValid()) {
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
        if (block == last)
            break;
        block = block.next();
    }
}

void remove(QTextCursor& cursor, TextRange range)
{
    QTextDocument* document = cursor.document();
    const qsizetype total = length(document);
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, total);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, total);
    if (start == end)
        return;
    const QTextBlock startBlock = document->findBlock(int(start));
    const bool fromBlockStart = startBlock.position() == start;
    const QTextBlockFormat following = document->findBlock(int(end)).blockFormat();
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Qt keeps the first block's format; the paragraph now starts with what followed the range.
    if (fromBlockStart && end < total)
        cursor.setBlockFormat(following);
}

QTextCharFormat typingFormat(QTextCharFormat format)
{
    for (int property : { int(AttachmentNameProperty), int(QTextFormat::ObjectType), int(QTextFormat::ImageName),
             int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight) })
        format.clearProperty(property);
    return format;
}

QMimeData* mimeDataForOtherPrograms(const QTextCursor& selection)
{
    const QTextDocumentFragment fragment(selection);
    auto* data = new QMimeData;
    QString plain = fragment.toPlainText();
    plain.remove(QChar::ObjectReplacementCharacter);
    data->setText(plain);
    static const QRegularExpression pagePicture(QStringLiteral("<img\\b[^>]*\\bsrc=\"") + attachmentScheme
                                                + QStringLiteral(":[^\"]*\"[^>]*>"));
    QString html = fragment.toHtml();
    html.remove(pagePicture);
    html.remove(QChar::ObjectReplacementCharacter);
    data->setHtml(html);
    // A picture selected by itself goes along as an image, which other programs and our own paste
    // take (a card is left out: its picture alone would lose the link it stands for).
    if (selection.selectedText() == QString(QChar::ObjectReplacementCharacter)) {
        QTextCursor after(selection.document());
        after.setPosition(selection.selectionEnd());
        const QTextImageFormat format = after.charFormat().toImageFormat();
        if (format.isValid() && !format.hasProperty(PreviewDataProperty)) {
            const QVariant image = selection.document()->resource(QTextDocument::ImageResource, QUrl(format.name()));
            if (image.canConvert<QImage>() && !image.value<QImage>().isNull())
                data->setImageData(image.value<QImage>());
        }
    }
    return data;
}

} // namespace DocumentMapping

// The kept copy of the text, with the attribute sets of the document's formats it was read with.
struct PageDocument::Copy {
    explicit Copy(const PageDocument* document)
        : sets(document)
    {
    }

    DocumentMapping::FormatSets sets;
    std::optional<AttributedText> text;
};

PageDocument::~PageDocument() = default;

AttributedText PageDocument::text() const
{
    if (!m_copy)
        m_copy = std::make_unique<Copy>(this);
    // Read whole the first time, and should a change ever have gone unannounced.
    if (!m_copy->text || m_copy->text->length() != DocumentMapping::length(this)) {
        AttributedText whole;
        DocumentMapping::appendBlocks(whole, m_copy->sets, begin(), lastBlock());
        m_copy->text = std::move(whole);
    }
    return *m_copy->text;
}

void PageDocument::contentsChanged(int position, int removed, int added)
{
    if (!m_copy || !m_copy->text)
        return;
    AttributedText& text = *m_copy->text;
    const qsizetype total = DocumentMapping::length(this);
    // Whole paragraphs, from the one before the change (its break may have changed) to the one
    // holding the change's end. Past that end nothing changed, so the old paragraphs end as far
    // from the end of the text as the new ones.
    const QTextBlock first = findBlock(std::max(0, position - 1));
    const QTextBlock last = findBlock(int(std::clamp<qsizetype>(qsizetype(position) + added, 0, total)));
    const qsizetype start = first.isValid() ? first.position() : 0;
    const qsizetype end = last.isValid() && last.next().isValid() ? last.position() + last.length() : total;
    const qsizetype oldEnd = end - added + removed;
    // A change that does not add up (the document emptied from within, its formats with it) has
    // everything read again.
    if (!first.isValid() || !last.isValid() || text.length() - removed + added != total || oldEnd < start
        || oldEnd > text.length()) {
        m_copy.reset();
        return;
    }
    AttributedText paragraphs;
    DocumentMapping::appendBlocks(paragraphs, m_copy->sets, first, last);
    if (paragraphs.length() != end - start) {
        m_copy.reset();
        return;
    }
    text.replace({ start, oldEnd - start }, paragraphs);
}
