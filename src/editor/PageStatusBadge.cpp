/*
 * Turns a page's status and sharing time into a look (image name, text and colour), and shows that
 * look as a status image beside a text label. pageStatusLook takes the current time from its
 * caller, so the elapsed text only moves on when the caller builds a new look and hands it to
 * setLook. setLook compares against the last look applied and skips work when nothing changed.
 */
#include "editor/PageStatusBadge.h"

#include "app/Color.h"
#include "platform/InterfaceFont.h"
#include "platform/Icons.h"

#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

QString timeAgoText(Timestamp currentTime, Timestamp sharedAt)
{
    // Whole seconds, cut toward zero; NaN or an absurd span reads as the first minute rather than
    // overflowing the integer.
    const double span = std::trunc(currentTime - sharedAt);
    // Worked values: a span of 59.9 s truncates to 59 and reads as the first minute, as does any
    // negative span from a sending time in the future.
    if (!(span >= 60))
        return QStringLiteral("less than 1 min ago");
    const double seconds = std::min(span, 9.0e15);
    const qint64 s = static_cast<qint64>(seconds);
    // Integer division floors: 3599 s gives "59m ago", 3600 s gives "1h ago", 7199 s still "1h
    // ago".
    if (s < 3600)
        return QString::number(s / 60) + QStringLiteral("m ago");
    return QString::number(s / 3600) + QStringLiteral("h ago");
}

PageStatusLook pageStatusLook(const Page& page, Timestamp currentTime)
{
    switch (page.status) {
    case PageStatus::shared: {
        QString text = QStringLiteral("Context shared");
        if (page.sharedAt)
            text += QLatin1Char(' ') + timeAgoText(currentTime, *page.sharedAt);
        // The platform's green and red as they look on a dark background.
        return {QStringLiteral("PageStatusShared"), text, QColor(48, 209, 88)};
    }
    case PageStatus::contextLost:
        return {QStringLiteral("PageStatusRemoved"), QStringLiteral("Context lost (terminal cleared)"),
                QColor(255, 69, 58)};
    // This case breaks out of the switch to the default look, as does any status value the switch
    // does not list.
    case PageStatus::notShared:
        break;
    }
    return {QStringLiteral("PageStatusDefault"), QStringLiteral("Context not shared"), Color::fromHex(u"414346")};
}

PageStatusBadge::PageStatusBadge(QWidget* parent)
    : QWidget(parent)
    , m_image(new QLabel(this))
    , m_text(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_image->setFixedSize(24, 24);
    QFont font = interfaceFont(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.84);
    m_text->setFont(font);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_image, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

void PageStatusBadge::setLook(const PageStatusLook& look)
{
    // A fresh badge's label is empty, so the first call still applies a look equal to the
    // default-built m_look.
    if (look == m_look && !m_text->text().isEmpty())
        return;
    // The pixmap is built at the device pixel ratio read here; it is only loaded again when the
    // image name changes or none has been loaded yet.
    if (look.imageName != m_look.imageName || m_image->pixmap().isNull())
        m_image->setPixmap(Icons::imagePixmap(look.imageName, QSize(24, 24), devicePixelRatioF()));
    m_look = look;
    m_text->setText(look.text);
    // QLabel draws its text in the WindowText role, so only that role of a copied palette is
    // changed.
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, look.textColor);
    m_text->setPalette(palette);
}

QString PageStatusBadge::text() const
{
    return m_text->text();
}
