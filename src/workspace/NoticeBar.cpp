/*
 * Shows a dismissible warning strip: a warning icon, a bold title and a smaller, wrapping detail
 * line. The bar starts hidden and appears when showNotice sets both texts. The close button only
 * hides it, so the texts stay in place and title and detail still return them.
 */
#include "workspace/NoticeBar.h"

#include "app/Color.h"
#include "platform/Icons.h"
#include "workspace/WorkspaceStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const QFont& font, const QColor& colour, QWidget* parent)
{
    auto label = new QLabel(parent);
    // Paths and system messages are shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    // Selection lets the user copy a path or message, and the labels cannot be edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

const QColor& NoticeBar::systemRed()
{
    // The function-local static is built on the first call and the same reference is returned
    // after that; the icon and the left stripe both use it.
    static const QColor red(0xFF, 0x3B, 0x30);
    return red;
}

NoticeBar::NoticeBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("noticeBar"));
    // The bar widens with its parent but takes only its layout's height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(10);

    auto icon = new QLabel(this);
    icon->setPixmap(Icons::symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), systemRed(), 18, devicePixelRatioF()));
    // Top alignment keeps the icon, and the close button below, level with the title when the
    // detail wraps onto several lines.
    row->addWidget(icon, 0, Qt::AlignTop);

    auto texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = plainLabel(WorkspaceStyle::textFont(14), Palette::appText(), this);
    m_title->setObjectName(QStringLiteral("noticeBarTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    texts->addWidget(m_title);
    m_detail = plainLabel(WorkspaceStyle::textFont(12), WorkspaceStyle::withOpacity(Palette::appText(), 0.7), this);
    m_detail->setObjectName(QStringLiteral("noticeBarDetail"));
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("noticeBarClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(QIcon(Icons::symbolPixmap(QStringLiteral("xmark"), Palette::appText(), 16, devicePixelRatioF())));
    m_close->setIconSize(QSize(16, 16));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"
                                          " QToolButton:hover { background-color: rgba(255, 255, 255, 20); border-radius: 4px; }"));
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    row->addWidget(m_close, 0, Qt::AlignTop);
    // The bar is hidden from construction, so a parent layout gives it no space until a notice
    // arrives.
    hide();
}

void NoticeBar::showNotice(const QString& title, const QString& detail)
{
    m_title->setText(title);
    m_detail->setText(detail);
    // A call while the bar is already shown just swaps the texts in place.
    show();
}

QString NoticeBar::title() const
{
    return m_title->text();
}

QString NoticeBar::detail() const
{
    return m_detail->text();
}

void NoticeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Painted in three layers: a solid fill, a 3-pixel stripe down the left edge, then a 1-pixel
    // border line along the bottom.
    painter.fillRect(rect(), QColor(0x1C, 0x1E, 0x22));
    painter.fillRect(QRect(0, 0, 3, height()), systemRed());
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::appBorder());
}
