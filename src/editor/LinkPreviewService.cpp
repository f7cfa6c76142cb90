#include "editor/LinkPreviewService.h"

#include <QBuffer>
#include <QSize>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <cmath>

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
    static const QList<QByteArray> rasterFormats { "png", "jpeg", "jpg", "gif", "bmp", "webp", "tiff", "tif", "ico" };
    if (!rasterFormats.contains(reader.format().toLower()))
        return std::nullopt;
    // A photograph is decoded straight at the size the card shows (readers that can, such as
    // JPEG's, never hold the full picture), so an ordinary camera picture fits the memory cap.
    const QSize size = reader.size();
    const QSize& target = LinkPreviewService::thumbnailDecodeSize;
    if (size.isValid() && !size.isEmpty()) {
        const double scale = std::max(double(target.width()) / size.width(), double(target.height()) / size.height());
        if (scale < 1)
            reader.setScaledSize(QSize(std::max(1, int(std::ceil(size.width() * scale))),
                                       std::max(1, int(std::ceil(size.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// The value of a matched content="…" attribute: the attribute name and the quotes taken off, the
// entities decoded; an empty value is no value.
std::optional<QString> contentValue(QString part)
{
    part.remove(QStringLiteral("content=\""));
    part.remove(QStringLiteral("content='"));
    qsizetype start = 0;
    qsizetype end = part.size();
    while (start < end && isQuote(part[start]))
        ++start;
    while (end > start && isQuote(part[end - 1]))
        --end;
    if (start == end)
        return std::nullopt;
    return LinkPreviewService::decodeHTMLEntities(part.mid(start, end - start));
}

// Finds meta values and the title the way these patterns would, searched over the whole page:
//   <meta[^>]*ATTR=["']KEY["'][^>]*content=["']([^"']*)["']   (content last; wins anywhere)
//   <meta[^>]*content=["']([^"']*)["'][^>]*ATTR=["']KEY["']   (content first)
//   <title[^>]*>([^<]*)</title>
// and then reading the first content="…" inside the matched text. A backtracking engine needs
// time quadratic in the length of a tag for that, which a hostile page can make minutes long; this
// scanner visits each tag a bounded number of times.
class PageScanner {
public:
    explicit PageScanner(const QString& html)
        : m_text(html)
        , m_size(html.size())
    {
        for (qsizetype i = 0; i < m_size; ++i) {
            const QChar c = html[i];
            if (c == u'>')
                m_closers.append(i);
            else if (c == u'<')
                m_openers.append(i);
            else if (isQuote(c))
                m_quotes.append(i);
        }
    }

    // `attribute` is "property" (matched case-sensitively) or "name" (in any case).
    std::optional<QString> metaValue(QStringView attribute, QStringView key, Qt::CaseSensitivity cs) const
    {
        for (const bool contentFirst : { false, true }) {
            qsizetype triedUpTo = -1;
            for (qsizetype s = m_text.indexOf(QLatin1String("<meta"), 0, cs); s >= 0;
                 s = m_text.indexOf(QLatin1String("<meta"), s + 1, cs)) {
                // A later start inside a tag already tried sees a part of the same text only.
                if (s < triedUpTo)
                    continue;
                triedUpTo = nextOf(m_closers, s + 5);
                const qsizetype end = contentFirst ? contentFirstMatchEnd(s, attribute, key, cs)
                                                   : contentLastMatchEnd(s, attribute, key, cs);
                if (end >= 0)
                    return firstContentValue(s, end);
            }
        }
        return std::nullopt;
    }

    std::optional<QString> title() const
    {
        for (qsizetype s = m_text.indexOf(QLatin1String("<title"), 0, Qt::CaseInsensitive); s >= 0;
             s = m_text.indexOf(QLatin1String("<title"), s + 1, Qt::CaseInsensitive)) {
            const qsizetype open = nextOf(m_closers, s + 6);
            if (open >= m_size)
                return std::nullopt;
            const qsizetype close = nextOf(m_openers, open + 1);
            if (literalAt(close, u"</title>", Qt::CaseInsensitive))
                return m_text.mid(open + 1, close - open - 1).trimmed();
        }
        return std::nullopt;
    }

private:
    static qsizetype nextIn(const QList<qsizetype>& positions, qsizetype from, qsizetype none)
    {
        const auto found = std::lower_bound(positions.begin(), positions.end(), from);
        return found == positions.end() ? none : *found;
    }
    qsizetype nextOf(const QList<qsizetype>& positions, qsizetype from) const { return nextIn(positions, from, m_size); }

    bool literalAt(qsizetype i, QStringView literal, Qt::CaseSensitivity cs) const
    {
        return i >= 0 && i + literal.size() <= m_size && QStringView(m_text).mid(i, literal.size()).compare(literal, cs) == 0;
    }

    // content=["']([^"']*)["'] at i: the end of the match, or -1.
    qsizetype contentEndAt(qsizetype i, Qt::CaseSensitivity cs) const
    {
        if (!literalAt(i, u"content=", cs) || i + 8 >= m_size || !isQuote(m_text[i + 8]))
            return -1;
        const qsizetype close = nextOf(m_quotes, i + 9);
        return close < m_size ? close + 1 : -1;
    }

    // ATTR=["']KEY["'] at i: the end of the match, or -1.
    qsizetype attributeEndAt(qsizetype i, QStringView attribute, QStringView key, Qt::CaseSensitivity cs) const
    {
        if (!literalAt(i, attribute, cs))
            return -1;
        i += attribute.size();
        if (i + 1 >= m_size || m_text[i] != u'=' || !isQuote(m_text[i + 1]))
            return -1;
        i += 2;
        if (!literalAt(i, key, cs))
            return -1;
        i += key.size();
        return i < m_size && isQuote(m_text[i]) ? i + 1 : -1;
    }

    // The end of the rightmost ATTR=…KEY… starting in [from, to), or -1. An attribute holds no '>',
    // so one that starts before the tag's end also ends before it.
    qsizetype rightmostAttributeEnd(qsizetype from, qsizetype to, QStringView attribute, QStringView key,
                                    Qt::CaseSensitivity cs) const
    {
        qsizetype end = -1;
        for (qsizetype i = from; i < to; ++i)
            if (const qsizetype found = attributeEndAt(i, attribute, key, cs); found >= 0)
                end = found;
        return end;
    }

    // Content last, for the tag opened at s: the greedy match ends with the rightmost content
    // attribute after the first ATTR=KEY.
    qsizetype contentLastMatchEnd(qsizetype s, QStringView attribute, QStringView key, Qt::CaseSensitivity cs) const
    {
        const qsizetype tagEnd = nextOf(m_closers, s + 5);
        qsizetype attributeEnd = -1;
        for (qsizetype i = s + 5; i < tagEnd && attributeEnd < 0; ++i)
            attributeEnd = attributeEndAt(i, attribute, key, cs);
        if (attributeEnd < 0)
            return -1;
        qsizetype end = -1;
        for (qsizetype i = attributeEnd; i < tagEnd; ++i)
            if (const qsizetype found = contentEndAt(i, cs); found >= 0)
                end = found;
        return end;
    }

    // Content first, for the tag opened at s. A content value may hold '>', so the ATTR=KEY after
    // it is looked for up to the first '>' after the value. Only the last content attribute of the
    // tag can run past the tag's end; every other one is followed by the rest of the tag.
    qsizetype contentFirstMatchEnd(qsizetype s, QStringView attribute, QStringView key, Qt::CaseSensitivity cs) const
    {
        const qsizetype tagEnd = nextOf(m_closers, s + 5);
        qsizetype firstEnd = -1;
        qsizetype lastEnd = -1;
        for (qsizetype i = s + 5; i < tagEnd; ++i) {
            if (const qsizetype found = contentEndAt(i, cs); found >= 0) {
                if (firstEnd < 0)
                    firstEnd = found;
                lastEnd = found;
            }
        }
        if (firstEnd < 0)
            return -1;
        if (lastEnd > tagEnd) {
            const qsizetype end = rightmostAttributeEnd(lastEnd, nextOf(m_closers, lastEnd), attribute, key, cs);
            if (end >= 0)
                return end;
        }
        return rightmostAttributeEnd(firstEnd, tagEnd, attribute, key, cs); // empty when the first ran past
    }

    // The first content="…" (in lower case) of the matched text [s, end).
    std::optional<QString> firstContentValue(qsizetype s, qsizetype end) const
    {
        for (qsizetype i = s; i < end; ++i) {
            const qsizetype found = contentEndAt(i, Qt::CaseSensitive);
            if (found >= 0 && found <= end)
                return contentValue(m_text.mid(i, found - i));
        }
        return std::nullopt;
    }

    const QString& m_text;
    const qsizetype m_size;
    QList<qsizetype> m_closers; // positions of '>'
    QList<qsizetype> m_openers; // positions of '<'
    QList<qsizetype> m_quotes;  // positions of '"' and '\''
};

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
    const PageScanner page(html);
    auto property = [&page](const char16_t* key) {
        return [&page, key] { return page.metaValue(u"property", key, Qt::CaseSensitive); };
    };
    auto name = [&page](const char16_t* key) {
        return [&page, key] { return page.metaValue(u"name", key, Qt::CaseInsensitive); };
    };
    data.title = firstOf(property(u"og:title"), name(u"title"), [&page] { return page.title(); });
    data.description = firstOf(property(u"og:description"), name(u"description"));
    data.imageURL = firstOf(property(u"og:image"), name(u"twitter:image"));
    data.siteName = property(u"og:site_name")();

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
