#include "editor/LinkPreviewService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A reply that carries an HTTP answer, whatever its status, has a usable body; a failure of the
// connection itself (refused, reset midway, time-out, TLS, proxy, broken framing) has none.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (error < QNetworkReply::ContentAccessDenied) // connection and proxy errors
        return true;
    return error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure
        || error == QNetworkReply::ContentReSendError;
}

// A body cut at the size cap may end inside a multi-byte sequence; drop that partial character so
// the prefix still decodes as UTF-8.
QByteArray withoutPartialCharacterAtEnd(QByteArray bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (byte >= 0xC0) {
            const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (length > back)
                bytes.chop(back);
        }
        break;
    }
    return bytes;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt; // ASCII is a subset of UTF-8, so no second decoding can succeed
    return text;
}

std::optional<QImage> decodeThumbnail(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(LinkPreviewService::maxDecodedImageMiB);
    // Raster formats only: a vector image can name other files to draw, which would put local
    // pictures into a page that is later shared.
    static const QList<QByteArray> rasterFormats { "png", "jpeg", "jpg", "gif", "bmp", "webp", "tiff", "tif" };
    if (!rasterFormats.contains(reader.format().toLower()))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// The value of the first content="…" attribute in a matched meta tag.
std::optional<QString> extractContent(const QString& tag)
{
    static const QRegularExpression contentPattern(QStringLiteral("content=[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch match = contentPattern.match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    QString value = match.captured(0);
    value.remove(QStringLiteral("content=\""));
    value.remove(QStringLiteral("content='"));
    qsizetype start = 0;
    qsizetype end = value.size();
    auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    while (start < end && isQuote(value[start]))
        ++start;
    while (end > start && isQuote(value[end - 1]))
        --end;
    value = value.mid(start, end - start);
    if (value.isEmpty())
        return std::nullopt;
    return LinkPreviewService::decodeHTMLEntities(value);
}

std::optional<QString> extractMeta(const QString& html, const QString& attribute, const QString& key,
                                   QRegularExpression::PatternOptions options)
{
    const QRegularExpression contentLast(QStringLiteral("<meta[^>]*%1=[\"']%2[\"'][^>]*content=[\"']([^\"']*)[\"']")
                                             .arg(attribute, key),
                                         options);
    QRegularExpressionMatch match = contentLast.match(html);
    if (!match.hasMatch()) {
        const QRegularExpression contentFirst(QStringLiteral("<meta[^>]*content=[\"']([^\"']*)[\"'][^>]*%1=[\"']%2[\"']")
                                                  .arg(attribute, key),
                                              options);
        match = contentFirst.match(html);
    }
    if (!match.hasMatch())
        return std::nullopt;
    return extractContent(match.captured(0));
}

std::optional<QString> extractMetaProperty(const QString& html, const QString& property)
{
    return extractMeta(html, QStringLiteral("property"), property, QRegularExpression::NoPatternOption);
}

std::optional<QString> extractMetaName(const QString& html, const QString& name)
{
    return extractMeta(html, QStringLiteral("name"), name, QRegularExpression::CaseInsensitiveOption);
}

// The trimmed text of the first title element, left as written (entities not decoded); an empty
// element gives an empty title.
std::optional<QString> extractTitle(const QString& html)
{
    static const QRegularExpression titlePattern(QStringLiteral("<title[^>]*>([^<]*)</title>"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = titlePattern.match(html);
    if (!match.hasMatch())
        return std::nullopt;
    const QString whole = match.captured(0);
    const qsizetype open = whole.indexOf(u'>');
    const qsizetype close = whole.lastIndexOf(QStringLiteral("</"));
    return whole.mid(open + 1, close - open - 1).trimmed();
}

template <typename... Sources>
std::optional<QString> firstOf(Sources... sources)
{
    std::optional<QString> value;
    ((value = value ? value : sources()), ...);
    return value;
}

} // namespace

LinkPreviewService::LinkPreviewService(QObject* parent)
    : LinkPreviewService(Options {}, parent)
{
}

LinkPreviewService::LinkPreviewService(Options options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_network(new QNetworkAccessManager(this))
{
}

LinkPreviewService::~LinkPreviewService() = default;

LinkPreviewService& LinkPreviewService::shared()
{
    static LinkPreviewService* instance = new LinkPreviewService(QCoreApplication::instance());
    return *instance;
}

QString LinkPreviewService::normalizedAddress(const QString& address)
{
    QString text = address.trimmed();
    if (text.toLower().startsWith(QLatin1String("www.")))
        text.prepend(QLatin1String("https://"));
    const QString lower = text.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("https://"));
    return text;
}

QString LinkPreviewService::decodeHTMLEntities(const QString& text)
{
    static const std::pair<QLatin1String, QChar> entities[] = {
        { QLatin1String("&amp;"), u'&' },   { QLatin1String("&lt;"), u'<' },
        { QLatin1String("&gt;"), u'>' },    { QLatin1String("&quot;"), u'"' },
        { QLatin1String("&apos;"), u'\'' }, { QLatin1String("&#39;"), u'\'' },
        { QLatin1String("&nbsp;"), u' ' },
    };
    // One pass from left to right, so the output of one replacement is never read again
    // ("&amp;lt;" stays "&lt;").
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == u'&') {
            for (const auto& [entity, character] : entities) {
                if (QStringView(text).mid(i).startsWith(entity)) {
                    out += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

LinkPreviewData LinkPreviewService::parseHTML(const QString& html, const QString& address)
{
    LinkPreviewData data;
    data.url = address;
    data.title = firstOf([&] { return extractMetaProperty(html, QStringLiteral("og:title")); },
                         [&] { return extractMetaName(html, QStringLiteral("title")); },
                         [&] { return extractTitle(html); });
    data.description = firstOf([&] { return extractMetaProperty(html, QStringLiteral("og:description")); },
                               [&] { return extractMetaName(html, QStringLiteral("description")); });
    data.imageURL = firstOf([&] { return extractMetaProperty(html, QStringLiteral("og:image")); },
                            [&] { return extractMetaName(html, QStringLiteral("twitter:image")); });
    data.siteName = extractMetaProperty(html, QStringLiteral("og:site_name"));

    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        data.domain = url.host().remove(QStringLiteral("www."));
    else
        data.domain = address;
    return data;
}

void LinkPreviewService::download(QNetworkRequest request, qint64 cap, bool keepPrefix, DownloadCompletion completion)
{
    request.setTransferTimeout(m_options.idleTimeoutMs);
    QNetworkReply* reply = m_network->get(request);

    struct State {
        Body body;
        bool stopped = false; // timed out, or too large to keep
        bool done = false;
    };
    auto state = std::make_shared<State>();

    auto take = [reply, state, cap, keepPrefix] {
        if (state->stopped || state->body.cut || !reply->isOpen())
            return;
        const QByteArray chunk = reply->readAll();
        const qint64 room = cap - state->body.bytes.size();
        if (chunk.size() <= room) {
            state->body.bytes += chunk;
            return;
        }
        if (keepPrefix) {
            state->body.bytes += chunk.left(room);
            state->body.cut = true;
        } else {
            state->stopped = true;
        }
        reply->abort();
    };

    auto total = new QTimer(reply);
    total->setSingleShot(true);
    connect(total, &QTimer::timeout, reply, [reply, state] {
        state->stopped = true;
        reply->abort();
    });
    total->start(m_options.totalTimeoutMs);

    connect(reply, &QNetworkReply::readyRead, reply, take);
    connect(reply, &QNetworkReply::finished, this, [reply, state, take, completion = std::move(completion)] {
        if (state->done)
            return;
        state->done = true;
        reply->deleteLater();
        take();
        if (state->body.cut) {
            completion(std::move(state->body));
            return;
        }
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (state->stopped || !answered || isTransportFailure(reply->error())) {
            completion(std::nullopt);
            return;
        }
        completion(std::move(state->body));
    });
}

void LinkPreviewService::fetchPreview(const QString& address, PreviewCompletion completion)
{
    if (const auto cached = m_cache.constFind(address); cached != m_cache.constEnd()) {
        completion(*cached);
        return;
    }
    const QUrl url(normalizedAddress(address), QUrl::StrictMode);
    if (!url.isValid() || !isWebScheme(url)) {
        completion(std::nullopt);
        return;
    }

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent);
    QPointer<LinkPreviewService> self(this);
    download(request, maxPageBytes, true, [self, address, completion = std::move(completion)](std::optional<Body> body) mutable {
        if (!body) {
            completion(std::nullopt);
            return;
        }
        // Decoding and scraping up to 2 MiB of HTML runs off the main thread; the cache and the
        // completion stay on it.
        QThreadPool::globalInstance()->start([self, address, completion = std::move(completion),
                                              body = std::move(*body)]() mutable {
            const QByteArray bytes = body.cut ? withoutPartialCharacterAtEnd(body.bytes) : body.bytes;
            std::optional<LinkPreviewData> data;
            if (const std::optional<QString> html = strictUtf8(bytes))
                data = parseHTML(*html, address);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, address, data = std::move(data), completion = std::move(completion)] {
                    if (!self)
                        return;
                    if (data)
                        self->m_cache.insert(address, *data);
                    completion(data);
                },
                Qt::QueuedConnection);
        });
    });
}

void LinkPreviewService::loadThumbnail(const QString& address, ThumbnailCompletion completion)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) {
        completion(std::nullopt);
        return;
    }
    QPointer<LinkPreviewService> self(this);
    download(QNetworkRequest(url), maxImageBytes, false,
             [self, completion = std::move(completion)](std::optional<Body> body) mutable {
                 if (!body || body->bytes.isEmpty()) {
                     completion(std::nullopt);
                     return;
                 }
                 QThreadPool::globalInstance()->start([self, completion = std::move(completion),
                                                       bytes = std::move(body->bytes)]() mutable {
                     std::optional<QImage> image = decodeThumbnail(bytes);
                     QMetaObject::invokeMethod(
                         QCoreApplication::instance(),
                         [self, image = std::move(image), completion = std::move(completion)] {
                             if (self)
                                 completion(image);
                         },
                         Qt::QueuedConnection);
                 });
             });
}
