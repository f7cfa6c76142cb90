#include "platform/Icons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <memory>
#include <optional>

namespace {

// A name picks one file of its folder and never walks out of it.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}
QString symbolPath(const QString& name)
{
    return isPlainName(name) ? QStringLiteral(":/icons/%1.svg").arg(name) : QString();
}
QString imagePath(const QString& name)
{
    return isPlainName(name) ? QStringLiteral(":/images/%1.svg").arg(name) : QString();
}

void warnOnce(const QString& kind, const QString& name)
{
    static QSet<QString> warned;
    const QString key = kind + QLatin1Char('/') + name;
    if (warned.contains(key))
        return;
    warned.insert(key);
    qWarning("Tavix: no %s named \"%s\"", qPrintable(kind), qPrintable(name));
}

// Parsed SVGs are kept for the run: the same few symbols are drawn over and over. Main thread only,
// like every widget that asks for them.
QSvgRenderer* renderer(const QString& path)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    if (const auto found = cache.constFind(path); found != cache.constEnd())
        return found->get();
    std::shared_ptr<QSvgRenderer> loaded;
    if (!path.isEmpty() && QFile::exists(path)) {
        loaded = std::make_shared<QSvgRenderer>(path);
        if (!loaded->isValid())
            loaded.reset();
        else
            loaded->setAspectRatioMode(Qt::KeepAspectRatio);
    }
    cache.insert(path, loaded);
    return loaded.get();
}

QImage render(QSvgRenderer* svg, const QSize& logicalSize, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QSize pixels = (QSizeF(logicalSize) * ratio).toSize();
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

// The icon set draws in "currentColor" (black here); the tint replaces the colour and keeps the
// coverage, so strokes and fills come out in any colour with their anti-aliasing intact.
QPixmap tinted(QImage image, const QColor& tint)
{
    if (image.isNull())
        return {};
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

// Rendered pixmaps are kept in the application's pixmap cache: lists draw the same few at the same
// size over and over. `tint` none: the image's own colours. A null pixmap when `path` names no image.
QPixmap renderedPixmap(const QString& path, const QSize& size, qreal devicePixelRatio, const std::optional<QColor>& tint)
{
    const QString key = QStringLiteral("tavix-icon|%1|%2x%3@%4|%5")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(tint ? tint->name(QColor::HexArgb) : QString());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    if (QSvgRenderer* svg = renderer(path)) {
        QImage image = render(svg, size, devicePixelRatio);
        pixmap = tint ? tinted(std::move(image), *tint) : QPixmap::fromImage(std::move(image));
    }
    if (!pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Draws at whatever size a widget asks for, so icons stay sharp at any scale. Symbols are tinted
// (faded when disabled); our own images keep their colours.
class SvgIconEngine final : public QIconEngine {
public:
    SvgIconEngine(QString path, std::optional<QColor> tint)
        : m_path(std::move(path))
        , m_tint(std::move(tint))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return renderedPixmap(m_path, size, scale, m_tint ? std::optional<QColor>(colourFor(mode)) : std::nullopt);
    }

    QIconEngine* clone() const override { return new SvgIconEngine(m_path, m_tint); }
    QString key() const override { return QStringLiteral("TavixSvg"); }
    bool isNull() override { return renderer(m_path) == nullptr; }

private:
    QColor colourFor(QIcon::Mode mode) const
    {
        QColor colour = *m_tint;
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        return colour;
    }

    QString m_path;
    std::optional<QColor> m_tint;
};

} // namespace

namespace Icons {

bool hasSymbol(const QString& symbolName)
{
    return renderer(symbolPath(symbolName)) != nullptr;
}

QIcon symbol(const QString& symbolName, const QColor& tint)
{
    if (!hasSymbol(symbolName)) {
        warnOnce(QStringLiteral("symbol"), symbolName);
        return {};
    }
    return QIcon(new SvgIconEngine(symbolPath(symbolName), tint));
}

QPixmap symbolPixmap(const QString& symbolName, const QColor& tint, int pixelSize, qreal devicePixelRatio)
{
    if (!hasSymbol(symbolName)) {
        warnOnce(QStringLiteral("symbol"), symbolName);
        return {};
    }
    return renderedPixmap(symbolPath(symbolName), QSize(pixelSize, pixelSize), devicePixelRatio, tint);
}

bool hasImage(const QString& imageName)
{
    return renderer(imagePath(imageName)) != nullptr;
}

QIcon image(const QString& imageName)
{
    if (!hasImage(imageName)) {
        warnOnce(QStringLiteral("image"), imageName);
        return {};
    }
    return QIcon(new SvgIconEngine(imagePath(imageName), std::nullopt));
}

QSize imageSize(const QString& imageName)
{
    QSvgRenderer* svg = renderer(imagePath(imageName));
    return svg ? svg->defaultSize() : QSize();
}

QPixmap imagePixmap(const QString& imageName, const QSize& size, qreal devicePixelRatio)
{
    if (!hasImage(imageName)) {
        warnOnce(QStringLiteral("image"), imageName);
        return {};
    }
    return renderedPixmap(imagePath(imageName), size, devicePixelRatio, std::nullopt);
}

void drawImage(QPainter& painter, const QString& imageName, const QRectF& target)
{
    QSvgRenderer* svg = renderer(imagePath(imageName));
    if (!svg) {
        warnOnce(QStringLiteral("image"), imageName);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, target);
    painter.restore();
}

} // namespace Icons
