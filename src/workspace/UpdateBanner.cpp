/*
 * Builds the update banner: an icon, a two-line text column and a Download button in one row on a
 * yellow background. setVersion fills the title. The Download button's clicked signal goes to
 * openDownloadPage, which checks the stored address and then hands it to the stored opener. The
 * address starts from the build setting and the opener from the desktop handler, and either can be
 * replaced through its setter before a click.
 */
#include "workspace/UpdateBanner.h"

#include "platform/Icons.h"
#include "platform/InterfaceFont.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef TAVIX_DOWNLOAD_URL
// A fallback so that the constructor's QStringLiteral still compiles when the build supplies no
// address.
#define TAVIX_DOWNLOAD_URL ""
#endif

namespace {

// The label gets a fixed plain-text format, a font size and a text colour. The colour is set
// through the palette's WindowText role.
QLabel* plainLabel(const QString& text, int pixelSize, const QColor& colour, QWidget* parent)
{
    auto label = new QLabel(parent);
    // The version comes from the network: never let it be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(interfaceFont(pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

const QColor& UpdateBanner::systemYellow()
{
    static const QColor yellow(0xFF, 0xCC, 0x00);
    return yellow;
}

// By default the opener passes the URL to the desktop's default handler; setUrlOpener replaces it.
UpdateBanner::UpdateBanner(const QString& version, QWidget* parent)
    : QWidget(parent)
    , m_downloadAddress(QStringLiteral(TAVIX_DOWNLOAD_URL))
    , m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("updateBanner"));
    // The widget must fill its own background, or the palette's Window colour is never painted.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, systemYellow());
    setPalette(palette);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);

    auto icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("updateBannerIcon"));
    icon->setPixmap(Icons::symbolPixmap(QStringLiteral("arrow.down.circle.fill"), Qt::black, 17, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = plainLabel(QString(), 14, Qt::black, this);
    m_title->setObjectName(QStringLiteral("updateBannerTitle"));
    texts->addWidget(m_title);
    QColor faded(Qt::black);
    // The detail text is black at 70% alpha.
    faded.setAlphaF(0.7f);
    auto detail = plainLabel(
        QStringLiteral("Download, drag to Applications and replace. Your projects and pages are saved."), 11, faded, this);
    detail->setObjectName(QStringLiteral("updateBannerDetail"));
    texts->addWidget(detail);
    row->addLayout(texts);
    row->addStretch(1);

    m_download = new QPushButton(QStringLiteral("Download"), this);
    m_download->setObjectName(QStringLiteral("updateBannerDownload"));
    m_download->setCursor(Qt::PointingHandCursor);
    m_download->setFlat(true);
    // The button background is black at alpha 51 of 255, about 20%, which darkens the yellow
    // beneath it.
    m_download->setStyleSheet(QStringLiteral(
        "QPushButton { color: black; background-color: rgba(0, 0, 0, 51); border: none;"
        " border-radius: 4px; padding: 4px 12px; }"));
    connect(m_download, &QPushButton::clicked, this, &UpdateBanner::openDownloadPage);
    row->addWidget(m_download, 0, Qt::AlignVCenter);

    // The title is set last, once m_title exists.
    setVersion(version);
}

void UpdateBanner::setVersion(const QString& version)
{
    // For example, version "2.1" gives "Update available (v2.1)". The label is plain text, so any
    // markup in the version is shown literally.
    m_title->setText(QStringLiteral("Update available (v") + version + QStringLiteral(")"));
}

QString UpdateBanner::titleText() const
{
    return m_title->text();
}

void UpdateBanner::setDownloadAddress(const QString& address)
{
    m_downloadAddress = address;
}

void UpdateBanner::setUrlOpener(UrlOpener opener)
{
    m_openUrl = std::move(opener);
}

void UpdateBanner::openDownloadPage()
{
    // StrictMode makes parsing fail on invalid characters instead of repairing them, so isValid
    // rejects a malformed address.
    const QUrl url(m_downloadAddress, QUrl::StrictMode);
    // A valid URL with no host, such as a relative path, is refused as well.
    if (!url.isValid() || url.host().isEmpty())
        return;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return;
    // A null opener passed to setUrlOpener silently drops the click.
    if (m_openUrl)
        m_openUrl(url);
}
