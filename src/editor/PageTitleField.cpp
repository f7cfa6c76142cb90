#include "editor/PageTitleField.h"

#include "app/Color.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

PageTitleField::PageTitleField(QWidget* parent)
    : QTextEdit(parent)
{
    QFont font(QStringLiteral("Lexend"));
    font.setPixelSize(fontSize);
    font.setWeight(QFont::Bold);
    setFont(font);
    document()->setDefaultFont(font);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::appText());
    colours.setColor(QPalette::PlaceholderText, Palette::appText());
    setPalette(colours);
    viewport()->setAutoFillBackground(false);
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        spaceLines();
        fitHeight();
    });
    spaceLines();
    fitHeight();
}

void PageTitleField::setPlaceholder(const QString& text)
{
    setPlaceholderText(text);
    fitHeight();
}

qreal PageTitleField::lineHeight() const
{
    return QFontMetricsF(font()).lineSpacing() + lineSpacing;
}

void PageTitleField::spaceLines()
{
    // New blocks inherit the spacing from the one they split off; only a replaced text needs it set.
    bool spaced = true;
    for (QTextBlock block = document()->begin(); block.isValid() && spaced; block = block.next())
        spaced = block.blockFormat().lineHeightType() == QTextBlockFormat::LineDistanceHeight;
    if (spaced)
        return;
    const QSignalBlocker blocker(document());
    const bool undo = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    document()->setUndoRedoEnabled(undo);
}

void PageTitleField::fitHeight()
{
    document()->setTextWidth(viewport()->width());
    qreal needed = document()->size().height();
    // An empty title shows the placeholder, drawn wrapped at the same width: the field is as tall
    // as its lines too, so none is cut off.
    if (document()->isEmpty() && !placeholderText().isEmpty()) {
        const QRect room(0, 0, std::max(viewport()->width(), 1), QWIDGETSIZE_MAX);
        needed = std::max<qreal>(needed, fontMetrics().boundingRect(room, Qt::AlignTop | Qt::TextWordWrap,
                                                                    placeholderText()).height());
    }
    const qreal contents = std::clamp(needed, lineHeight(), maxLines * lineHeight());
    const int height = int(std::ceil(contents)) + 2 * frameWidth();
    if (height != this->height())
        setFixedHeight(height);
}

QSize PageTitleField::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), height()};
}

QSize PageTitleField::minimumSizeHint() const
{
    return {0, height()};
}

void PageTitleField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (onSubmit)
            onSubmit();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void PageTitleField::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
    // This runs while the field lays out its text area, which therefore keeps its old height when
    // the height changes here and would cut off the last line: it is laid out again right after.
    if (viewport()->height() != contentsRect().height()) {
        QMetaObject::invokeMethod(this, [this] {
            QResizeEvent again(size(), size());
            QCoreApplication::sendEvent(this, &again);
        }, Qt::QueuedConnection);
    }
}
