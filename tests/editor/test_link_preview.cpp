/*
 * Tests LinkPreviewService two ways: against a loopback HTTP server, and against a slow but plain
 * regex version of its page scanner. The pure functions (parseHTML, decodeHTMLEntities,
 * normalizedAddress) are checked from data tables and from 30,000 random pages. The network tests
 * call fetchPreview or loadThumbnail, spin the Qt event loop until Completions holds an answer,
 * and then check that answer and the requests the server logged. Every test that needs a service
 * builds its own, so no cache carries over from one test to the next. Waiting a moment after the
 * first answer shows that no second completion follows.
 */
#include "editor/LinkPreviewService.h"

#include "LoopbackHttpServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Printed in place of an absent optional, so table rows and failure messages can compare plain
// strings. A real value that is an empty string stays distinct from it.
const QString none = QStringLiteral("<none>");

QString shown(const std::optional<QString>& value)
{
    return value ? *value : none;
}

// Encodes an image into memory in the given format, so a test can serve real image bytes without
// touching the disk.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A solid-colour PNG, so a test can check the decoded size and sample any pixel against the same
// colour.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    return encoded(image, "PNG");
}

// Records every completion, so a test can check that exactly one arrived.
template <typename T>
struct Completions {
    // One entry per completion, in arrival order; a nullopt entry records a completion that
    // reported failure.
    QList<std::optional<T>> results;
    auto callback()
    {
        // The lambda captures this, so the Completions must stay at the same address until the
        // service has answered.
        return [this](std::optional<T> result) { results.append(std::move(result)); };
    }
};

// Every answer to a thumbnail request whose server sends `body`, collected until the first one
// came and a moment more.
QList<std::optional<QImage>> servedThumbnail(const QByteArray& body)
{
    // The route fields are status, content type, body, stall time, drip time and extra headers, as
    // the slow-download and redirect tests use them.
    LoopbackHttpServer server;
    server.route("/t", { 200, "image/png", body, 0, 0, {} });
    LinkPreviewService service;
    Completions<QImage> done;
    service.loadThumbnail(server.url("/t").toString(), done.callback());
    (void)QTest::qWaitFor([&] { return !done.results.isEmpty(); }, 10'000);
    // Extra time in which a second, wrong completion would still be recorded.
    QTest::qWait(50);
    return done.results;
}

// Short time-outs, so the stall and drip cases finish in well under a second instead of waiting
// for the defaults.
LinkPreviewService::Options quickOptions(int idleMs, int totalMs)
{
    LinkPreviewService::Options options;
    options.idleTimeoutMs = idleMs;
    options.totalTimeoutMs = totalMs;
    return options;
}

// The meta and title patterns run by a backtracking engine: the plain statement of what the page
// scanner computes, usable on small pages only.
namespace reference {

// Reads the first content= value out of a matched tag. For example, content="a" gives the match
// content="a"; the prefix removal leaves a", and the quote trimming leaves a. An empty value gives
// nullopt, so an empty meta falls through to the next source.
std::optional<QString> content(const QString& tag)
{
    // The pattern is lower-case and compiled without options, so CONTENT= in a tag that matched
    // case-insensitively yields nothing here.
    static const QRegularExpression pattern(QStringLiteral("content=[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch match = pattern.match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    QString value = match.captured(0);
    value.remove(QStringLiteral("content=\"")).remove(QStringLiteral("content='"));
    while (!value.isEmpty() && (value.front() == u'"' || value.front() == u'\''))
        value.remove(0, 1);
    while (!value.isEmpty() && (value.back() == u'"' || value.back() == u'\''))
        value.chop(1);
    if (value.isEmpty())
        return std::nullopt;
    return LinkPreviewService::decodeHTMLEntities(value);
}

const QRegularExpression& compiled(const QString& pattern, bool anyCase)
{
    // Two caches indexed by the bool: [0] is case-sensitive and [1] is case-insensitive. They keep
    // the 30,000 random rounds from recompiling the same patterns each time.
    static QHash<QString, QRegularExpression> cache[2];
    auto found = cache[anyCase].find(pattern);
    if (found == cache[anyCase].end())
        found = cache[anyCase].insert(pattern, QRegularExpression(pattern, anyCase ? QRegularExpression::CaseInsensitiveOption
                                                                                   : QRegularExpression::NoPatternOption));
    return *found;
}

// Tries the key-before-content form against the whole page first, and the content-before-key form
// only if that finds nothing anywhere. This is why a later content-last tag beats an earlier
// content-first one. The [^>]* stretches keep both halves inside one tag.
std::optional<QString> meta(const QString& html, const QString& attribute, const QString& key, bool anyCase)
{
    QRegularExpressionMatch match =
        compiled(QStringLiteral("<meta[^>]*%1=[\"']%2[\"'][^>]*content=[\"']([^\"']*)[\"']").arg(attribute, key), anyCase).match(html);
    if (!match.hasMatch())
        match = compiled(QStringLiteral("<meta[^>]*content=[\"']([^\"']*)[\"'][^>]*%1=[\"']%2[\"']").arg(attribute, key), anyCase)
                    .match(html);
    // captured(0) is the whole match from <meta onward, so content() takes the first content= in
    // that stretch, not only the one the pattern's group saw.
    return match.hasMatch() ? content(match.captured(0)) : std::nullopt;
}

// The title element's text is trimmed but its entities are not decoded, unlike meta values.
std::optional<QString> title(const QString& html)
{
    const QRegularExpressionMatch match = compiled(QStringLiteral("<title[^>]*>([^<]*)</title>"), true).match(html);
    if (!match.hasMatch())
        return std::nullopt;
    // For example, <TITLE x>t </title> gives open at the first >, and the text up to the last </
    // is "t ", which trims to "t". <title></title> gives an empty string, not nullopt.
    const QString whole = match.captured(0);
    const qsizetype open = whole.indexOf(u'>');
    return whole.mid(open + 1, whole.lastIndexOf(QStringLiteral("</")) - open - 1).trimmed();
}

// Keeps the first engaged optional from left to right. Every source has already been evaluated as
// an argument, so the order here only picks the winner.
template <typename... Sources>
std::optional<QString> firstOf(Sources... sources)
{
    std::optional<QString> value;
    ((value = value ? value : sources), ...);
    return value;
}

LinkPreviewData parse(const QString& html)
{
    LinkPreviewData data;
    // Property keys are matched case-sensitively and name keys in any case; the title element is
    // the last resort.
    data.title = firstOf(meta(html, "property", "og:title", false), meta(html, "name", "title", true), title(html));
    data.description = firstOf(meta(html, "property", "og:description", false), meta(html, "name", "description", true));
    data.imageURL = firstOf(meta(html, "property", "og:image", false), meta(html, "name", "twitter:image", true));
    // The site name has a single source, so no firstOf is needed.
    data.siteName = meta(html, "property", "og:site_name", false);
    return data;
}

} // namespace reference

} // namespace

class TestLinkPreview : public QObject {
    Q_OBJECT
private slots:
    void parsesPages_data();
    void parsesPages();
    void decodesEntitiesInOnePass();
    void agreesWithBacktrackingPatterns();
    void scansHostilePagesInBoundedTime();
    void normalisesAddresses_data();
    void normalisesAddresses();

    void fetchesFullRecordWithItsUserAgent();
    void answersRepeatedAddressFromCacheAtOnce();
    void scrapesErrorPages();
    void givesNothingForLatin1AndDoesNotCache();
    void givesNothingForInvalidAddressAtOnce();
    void givesNothingWhenNoServerAnswers();
    void endsStalledAndDrippingDownloads_data();
    void endsStalledAndDrippingDownloads();
    void parsesPrefixOfOversizedPage();
    void followsRedirectsOnlyWithinTheWeb();

    void loadsThumbnailWithoutOwnUserAgent();
    void refusesThumbnailsOutsideTheWeb_data();
    void refusesThumbnailsOutsideTheWeb();
    void refusesBadThumbnailBodies_data();
    void refusesBadThumbnailBodies();
    void decodesLargeAndIconThumbnails_data();
    void decodesLargeAndIconThumbnails();
};

void TestLinkPreview::parsesPages_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("imageURL");
    QTest::addColumn<QString>("siteName");
    QTest::addColumn<QString>("domain");

    // The address only feeds url and domain; a row that tests the host uses an empty page instead.
    const QString site = QStringLiteral("https://www.example.com/a");
    QTest::newRow("meta title wins over title element")
        << "<title>Element</title><meta property=\"og:title\" content=\"Meta\">" << site << "Meta" << none << none
        << none << "example.com";
    // The title element's entity stays encoded, and the spaces, tabs and newlines around it are
    // trimmed.
    QTest::newRow("title element trimmed, entities kept")
        << "<html><TITLE lang=en>\n  Tom &amp; Jerry \t\n</TITLE>" << site << "Tom &amp; Jerry" << none << none << none
        << "example.com";
    QTest::newRow("empty title element is an empty title")
        << "<title></title>" << site << "" << none << none << none << "example.com";
    // Neither og:title tag counts, PROPERTY= because of the attribute's case and OG:TITLE because
    // of the key's case, so the title element supplies the title.
    QTest::newRow("property attribute is case-sensitive")
        << "<meta PROPERTY=\"og:title\" content=\"Caps\"><meta property=\"OG:TITLE\" content=\"Value caps\"><title>T</title>"
        << site << "T" << none << none << none << "example.com";
    QTest::newRow("name attribute in any case")
        << "<META NAME=\"Description\" content=\"Said\"><Meta Name=\"TITLE\" content=\"Named\">" << site << "Named"
        << "Said" << none << none << "example.com";
    // The name pattern matches case-insensitively, but the value is then looked for as lower-case
    // content= inside that match, so the description is absent. The second tag has no title key,
    // and the page has no title element.
    QTest::newRow("name found but upper-case CONTENT= gives no value")
        << "<meta name=\"description\" CONTENT=\"Hidden\"><meta name=\"x\" content=\"Next tag\">" << site << none << none
        << none << none << "example.com";
    QTest::newRow("content before property")
        << "<meta content=\"Reversed\" property=\"og:description\">" << site << none << "Reversed" << none << none
        << "example.com";
    QTest::newRow("content-first form loses to content-last form anywhere")
        << "<meta content=\"First\" property=\"og:title\"><p>x</p><meta property=\"og:title\" content=\"Second\">" << site
        << "Second" << none << none << none << "example.com";
    QTest::newRow("empty content falls through to the next source")
        << "<meta property=\"og:title\" content=\"\"><meta name=\"title\" content=\"Fallback\">"
           "<meta property=\"og:description\" content=\"\"><meta name=\"description\" content=\"Desc\">"
        << site << "Fallback" << "Desc" << none << none << "example.com";
    // A value stops at either quote character, so It's fine gives It.
    QTest::newRow("an apostrophe ends a value")
        << "<meta property=\"og:description\" content=\"It's fine\">" << site << none << "It" << none << none
        << "example.com";
    QTest::newRow("single quotes")
        << "<meta property='og:title' content='Single'>" << site << "Single" << none << none << none << "example.com";
    // Only the named and numeric entities listed here are decoded; &copy; and &#169; are kept as
    // written.
    QTest::newRow("entities in meta values")
        << "<meta property=\"og:description\" content=\"Fish &amp; chips&nbsp;&lt;b&gt; &quot;hot&quot; &apos;n&#39; &copy; &#169;\">"
        << site << none << "Fish & chips <b> \"hot\" 'n' &copy; &#169;" << none << none << "example.com";
    QTest::newRow("image, site name, relative image kept")
        << "<meta name=\"twitter:image\" content=\"/thumb.png\"><meta property=\"og:site_name\" content=\"Example\">"
        << site << none << none << "/thumb.png" << "Example" << "example.com";
    QTest::newRow("og:image wins over twitter:image")
        << "<meta name=\"twitter:image\" content=\"t.png\"><meta property=\"og:image\" content=\"https://i/o.png\">"
        << site << none << none << "https://i/o.png" << none << "example.com";
    // The first tag has no content; its pattern cannot cross > into the next tag, so no title is
    // taken.
    QTest::newRow("tag boundaries: a value never comes from the next tag")
        << "<meta property=\"og:title\"><meta name=\"x\" content=\"Other\">" << site << none << none << none << none
        << "example.com";
    QTest::newRow("every www. removed from the host")
        << "" << "https://www.sub.www.example.org/x" << none << none << none << none << "sub.example.org";
    // Without a scheme, the address does not parse into a host, so the whole address is used as
    // the domain.
    QTest::newRow("address without scheme is its own domain")
        << "" << "www.example.com/page" << none << none << none << none << "www.example.com/page";
    // A leading space makes the address unusable as a URL, so again the domain is the whole
    // address, space included.
    QTest::newRow("address that makes no URL is its own domain")
        << "" << " https://example.com" << none << none << none << none << " https://example.com";
}

void TestLinkPreview::parsesPages()
{
    QFETCH(QString, html);
    QFETCH(QString, address);
    // A parse never changes the address: url is always the address exactly as passed.
    const LinkPreviewData data = LinkPreviewService::parseHTML(html, address);
    QCOMPARE(data.url, address);
    QTEST(shown(data.title), "title");
    QTEST(shown(data.description), "description");
    QTEST(shown(data.imageURL), "imageURL");
    QTEST(shown(data.siteName), "siteName");
    QTEST(data.domain, "domain");
}

void TestLinkPreview::decodesEntitiesInOnePass()
{
    // A replacement's output is never decoded again.
    QCOMPARE(LinkPreviewService::decodeHTMLEntities(QStringLiteral("&amp;lt; &amp;amp; &&amp;")), QStringLiteral("&lt; &amp; &&"));
}

void TestLinkPreview::agreesWithBacktrackingPatterns()
{
    // Random pages built from the pieces the patterns care about, in every order.
    static const QStringList pieces {
        "<meta ", "<META ", " ", ">", "<", "\"", "'", "x", "&amp;", "=",
        "property=\"og:title\"", "property='og:title\"", "PROPERTY=\"og:title\"", "property=\"OG:TITLE\"",
        "property=\"og:description\"", "property=\"og:image\"", "property='og:site_name'",
        "name=\"title\"", "NAME='Description'", "name=\"twitter:image\"", "Name=\"TITLE\"",
        "content=\"a\"", "content='b c'", "content=\"\"", "CONTENT=\"d\"", "content=\"", "content='",
        "content=\"e>f\"", "content=\"&amp;g\"", "content=\"h content=\"",
        "<title>", "</title>", "<TITLE x>", "t ", "</",
    };
    // A fixed seed, so every run builds the same pages and any failure can be repeated.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 30'000; ++round) {
        QString html;
        // bounded's upper limit is exclusive, so a page has 1 to 23 pieces.
        const int count = random.bounded(1, 24);
        for (int i = 0; i < count; ++i)
            html += pieces[random.bounded(int(pieces.size()))];
        const LinkPreviewData expected = reference::parse(html);
        const LinkPreviewData actual = LinkPreviewService::parseHTML(html, QStringLiteral("https://a.example"));
        const auto same = [&](const std::optional<QString>& a, const std::optional<QString>& b, const char* field) {
            // Expected and actual are compared as whole optionals, so an empty string against
            // nullopt also fails.
            if (a != b)
                QFAIL(qPrintable(QStringLiteral("%1 differs for page [%2]: %3 instead of %4").arg(field, html, shown(a), shown(b))));
        };
        same(actual.title, expected.title, "title");
        same(actual.description, expected.description, "description");
        same(actual.imageURL, expected.imageURL, "imageURL");
        same(actual.siteName, expected.siteName, "siteName");
        // QFAIL returns only from the lambda, so the loop checks the failure flag itself and stops
        // at the first differing page.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestLinkPreview::scansHostilePagesInBoundedTime()
{
    // Pages that drive a backtracking engine into quadratic time: each must still be read within
    // the test's time limit (a quadratic scan of one of them takes minutes).
    const auto repeated = [](const QString& head, const QString& unit) {
        QString page = head;
        // The size is counted in UTF-16 units, so each page stays below the byte cap and is
        // scanned whole rather than cut short.
        while (page.size() < LinkPreviewService::maxPageBytes / 2)
            page += unit;
        return page;
    };
    const QStringList pages {
        repeated("<meta ", "property=\"og:title\" "),
        repeated("", "<meta property=\"og:title\" "),
        repeated("", "<meta content=\"x\" "),
        repeated("<meta ", "content='x' name='title' "),
        repeated("", "<title"),
        repeated("", "<title>"),
    };
    for (const QString& page : pages) {
        const LinkPreviewData data = LinkPreviewService::parseHTML(page, QStringLiteral("https://a.example"));
        // The only check is that parsing returns; the test's value is that it finishes in time.
        QCOMPARE(data.url, QStringLiteral("https://a.example"));
    }
}

void TestLinkPreview::normalisesAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("normalised");
    // Surrounding whitespace is trimmed, but the case of www and the host is kept.
    QTest::newRow("www in any case") << " \n WwW.Example.com/x \t" << "https://WwW.Example.com/x";
    QTest::newRow("no scheme") << "example.com" << "https://example.com";
    QTest::newRow("capital scheme kept") << "HTTP://Example.com" << "HTTP://Example.com";
    QTest::newRow("https kept") << "https://example.com" << "https://example.com";
    QTest::newRow("other scheme kept behind https") << "file:///etc/passwd" << "https://file:///etc/passwd";
}

void TestLinkPreview::normalisesAddresses()
{
    QFETCH(QString, address);
    QTEST(LinkPreviewService::normalizedAddress(address), "normalised");
}

void TestLinkPreview::fetchesFullRecordWithItsUserAgent()
{
    LoopbackHttpServer server;
    server.route("/page", { 200, "text/html; charset=utf-8",
                            "<html><head><title>Ignored</title>"
                            "<meta property=\"og:title\" content=\"Caf\xc3\xa9 &amp; more\">"
                            "<meta property=\"og:description\" content=\"A description\">"
                            "<meta property=\"og:image\" content=\"https://img.example/a.png\">"
                            "<meta property=\"og:site_name\" content=\"Site\"></head></html>",
                            0, 0, {} });
    LinkPreviewService service;
    Completions<LinkPreviewData> done;
    // A capital scheme is kept, and the record keeps the address exactly as passed.
    const QString address = QStringLiteral("HTTP://127.0.0.1:%1/page").arg(server.port());
    service.fetchPreview(address, done.callback());
    // Even on a loopback server the answer has to pass through the event loop, so the list is
    // still empty here.
    QVERIFY(done.results.isEmpty()); // a download never completes before the call returns
    QTRY_COMPARE(done.results.size(), 1);
    QVERIFY(done.results[0].has_value());
    const LinkPreviewData& data = *done.results[0];
    QCOMPARE(data.url, address);
    // The body's UTF-8 bytes are decoded to é, and &amp; in the meta value is decoded to &.
    QCOMPARE(shown(data.title), QString::fromUtf8("Café & more"));
    QCOMPARE(shown(data.description), QStringLiteral("A description"));
    QCOMPARE(shown(data.imageURL), QStringLiteral("https://img.example/a.png"));
    QCOMPARE(shown(data.siteName), QStringLiteral("Site"));
    QCOMPARE(data.domain, QStringLiteral("127.0.0.1"));

    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].method, QByteArray("GET"));
    QCOMPARE(server.requests()[0].path, QByteArray("/page"));
    // Headers are looked up by their lower-case names, as the server logged them.
    QCOMPARE(server.requests()[0].headers.value("user-agent"),
             QByteArray("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36"));
    // A moment more, to show the request does not complete a second time.
    QTest::qWait(50);
    QCOMPARE(done.results.size(), 1);
}

void TestLinkPreview::answersRepeatedAddressFromCacheAtOnce()
{
    LoopbackHttpServer server;
    server.route("/p", { 200, "text/html", "<title>First</title>", 0, 0, {} });
    LinkPreviewService service;
    const QString address = server.url("/p").toString();
    Completions<LinkPreviewData> first;
    service.fetchPreview(address, first.callback());
    QTRY_COMPARE(first.results.size(), 1);
    QVERIFY(first.results[0]);

    // The page changes, but the cached record answers before the call returns, without a request.
    server.route("/p", { 200, "text/html", "<title>Second</title>", 0, 0, {} });
    Completions<LinkPreviewData> second;
    service.fetchPreview(address, second.callback());
    // Checked straight after the call, with no waiting: a cache hit completes synchronously.
    QCOMPARE(second.results.size(), 1);
    QVERIFY(second.results[0] && *second.results[0] == *first.results[0]);
    QCOMPARE(server.requests().size(), 1);

    // Other surrounding spaces make another key: fetched again and stored under it.
    Completions<LinkPreviewData> spaced;
    // The cache key is the address as passed, untrimmed, so a trailing space misses the cache even
    // though it names the same page.
    service.fetchPreview(address + QStringLiteral(" "), spaced.callback());
    QVERIFY(spaced.results.isEmpty());
    QTRY_COMPARE(spaced.results.size(), 1);
    QCOMPARE(shown(spaced.results[0]->title), QStringLiteral("Second"));
    QCOMPARE(spaced.results[0]->url, address + QStringLiteral(" "));
    QCOMPARE(server.requests().size(), 2);
}

void TestLinkPreview::scrapesErrorPages()
{
    LoopbackHttpServer server;
    // A 404 body is still parsed, so the title of the error page becomes the preview title.
    server.route("/missing", { 404, "text/html", "<title>Not Found</title>", 0, 0, {} });
    server.route("/empty", { 500, "text/html", "", 0, 0, {} });
    LinkPreviewService service;
    Completions<LinkPreviewData> missing;
    service.fetchPreview(server.url("/missing").toString(), missing.callback());
    QTRY_COMPARE(missing.results.size(), 1);
    QVERIFY(missing.results[0]);
    QCOMPARE(shown(missing.results[0]->title), QStringLiteral("Not Found"));

    // An answer with an empty body still gives the address and domain.
    Completions<LinkPreviewData> empty;
    service.fetchPreview(server.url("/empty").toString(), empty.callback());
    QTRY_COMPARE(empty.results.size(), 1);
    QVERIFY(empty.results[0]);
    QCOMPARE(shown(empty.results[0]->title), none);
    QCOMPARE(empty.results[0]->domain, QStringLiteral("127.0.0.1"));
}

void TestLinkPreview::givesNothingForLatin1AndDoesNotCache()
{
    LoopbackHttpServer server;
    // The body holds a byte that is not valid UTF-8 and declares another charset, and the expected
    // result is a failed completion.
    server.route("/latin1", { 200, "text/html; charset=iso-8859-1", "<title>Caf\xe9</title>", 0, 0, {} });
    LinkPreviewService service;
    const QString address = server.url("/latin1").toString();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Completions<LinkPreviewData> done;
        service.fetchPreview(address, done.callback());
        QTRY_COMPARE(done.results.size(), 1);
        QVERIFY(!done.results[0]);
        // Request counts of 1 then 2 show that the failure was not cached.
        QCOMPARE(server.requests().size(), attempt); // a failure is tried again next time
    }
}

void TestLinkPreview::givesNothingForInvalidAddressAtOnce()
{
    LinkPreviewService service;
    Completions<LinkPreviewData> done;
    // The space makes the host invalid, and the failure is reported before the call returns, with
    // no request made.
    service.fetchPreview(QStringLiteral("https://exa mple.com"), done.callback());
    QCOMPARE(done.results.size(), 1);
    QVERIFY(!done.results[0]);
}

void TestLinkPreview::givesNothingWhenNoServerAnswers()
{
    LoopbackHttpServer server;
    const QString address = server.url("/gone").toString();
    // The URL is taken while the port is open, then the server is closed, so the connection is
    // refused.
    server.close();
    LinkPreviewService service;
    Completions<LinkPreviewData> done;
    service.fetchPreview(address, done.callback());
    QTRY_COMPARE(done.results.size(), 1);
    QVERIFY(!done.results[0]);
    QTest::qWait(50);
    QCOMPARE(done.results.size(), 1);
}

void TestLinkPreview::endsStalledAndDrippingDownloads_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("dripMs");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("totalMs");
    // Nothing arrives: the idle time-out ends it.
    QTest::newRow("stall") << 10'000 << 0 << 300 << 20'000;
    // Bytes keep arriving, so only the total time-out ends it.
    QTest::newRow("drip") << 0 << 50 << 2'000 << 500;
}

void TestLinkPreview::endsStalledAndDrippingDownloads()
{
    QFETCH(int, stallMs);
    QFETCH(int, dripMs);
    QFETCH(int, idleMs);
    QFETCH(int, totalMs);
    LoopbackHttpServer server;
    // The padding lengthens the body, so the dripping outlasts the total limit.
    server.route("/slow", { 200, "text/html", "<title>Slow</title>" + QByteArray(400, ' '), stallMs, dripMs, {} });
    LinkPreviewService service(quickOptions(idleMs, totalMs));
    Completions<LinkPreviewData> done;
    service.fetchPreview(server.url("/slow").toString(), done.callback());
    // The generous wait covers slow machines; the time-outs themselves end these downloads much
    // sooner.
    QTRY_COMPARE_WITH_TIMEOUT(done.results.size(), 1, 30000);
    QVERIFY(!done.results[0]);
    QTest::qWait(100);
    QCOMPARE(done.results.size(), 1);
}

void TestLinkPreview::parsesPrefixOfOversizedPage()
{
    // The cap falls in the middle of a two-byte character: the prefix must still decode.
    QByteArray page = "<meta property=\"og:title\" content=\"Early\">";
    // Makes the prefix length odd, so every é pair starts at an odd offset. An even cap then falls
    // after the first byte of an é.
    if (page.size() % 2 == 0)
        page += ' ';
    while (page.size() < LinkPreviewService::maxPageBytes + 1024)
        page += "\xc3\xa9";
    QVERIFY(page.size() > LinkPreviewService::maxPageBytes);
    // This tag lies past the cap, so its description must not appear in the record.
    page += "<meta property=\"og:description\" content=\"Late\">";
    LoopbackHttpServer server;
    server.route("/big", { 200, "text/html", page, 0, 0, {} });
    LinkPreviewService service;
    Completions<LinkPreviewData> done;
    service.fetchPreview(server.url("/big").toString(), done.callback());
    QTRY_COMPARE_WITH_TIMEOUT(done.results.size(), 1, 10'000);
    QVERIFY(done.results[0]);
    QCOMPARE(shown(done.results[0]->title), QStringLiteral("Early"));
    QCOMPARE(shown(done.results[0]->description), none);
}

void TestLinkPreview::followsRedirectsOnlyWithinTheWeb()
{
    QTemporaryDir dir;
    const QString localFile = dir.filePath(QStringLiteral("local.png"));
    QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(localFile));
    LoopbackHttpServer server;
    // A relative Location is resolved against the server, so /moved lands on /page.
    server.route("/moved", { 302, "text/html", "", 0, 0, { { "Location", "/page" } } });
    server.route("/page", { 200, "text/html", "<title>Landed</title>", 0, 0, {} });
    server.route("/to-file", { 302, "text/html", "", 0, 0, { { "Location", QUrl::fromLocalFile(localFile).toEncoded() } } });
    LinkPreviewService service;

    Completions<LinkPreviewData> moved;
    service.fetchPreview(server.url("/moved").toString(), moved.callback());
    QTRY_COMPARE(moved.results.size(), 1);
    QVERIFY(moved.results[0]);
    QCOMPARE(shown(moved.results[0]->title), QStringLiteral("Landed"));

    Completions<LinkPreviewData> page;
    service.fetchPreview(server.url("/to-file").toString(), page.callback());
    Completions<QImage> thumbnail;
    // The same file redirect is tried through both entry points, and neither may read the local
    // file.
    service.loadThumbnail(server.url("/to-file").toString(), thumbnail.callback());
    QTRY_COMPARE(page.results.size(), 1);
    QTRY_COMPARE(thumbnail.results.size(), 1);
    QVERIFY(!page.results[0]);
    QVERIFY(!thumbnail.results[0]);
}

void TestLinkPreview::loadsThumbnailWithoutOwnUserAgent()
{
    LoopbackHttpServer server;
    server.route("/t.png", { 200, "image/png", pngBytes(30, 20), 0, 0, {} });
    LinkPreviewService service;
    Completions<QImage> done;
    service.loadThumbnail(server.url("/t.png").toString(), done.callback());
    QTRY_COMPARE(done.results.size(), 1);
    QVERIFY(done.results[0]);
    QCOMPARE(done.results[0]->size(), QSize(30, 20));
    QCOMPARE(done.results[0]->pixelColor(5, 5), QColor(10, 200, 30));
    QCOMPARE(server.requests().size(), 1);
    // Thumbnail requests do not send the service's own userAgent constant, unlike page fetches.
    QVERIFY(server.requests()[0].headers.value("user-agent") != QByteArray(LinkPreviewService::userAgent));
}

void TestLinkPreview::refusesThumbnailsOutsideTheWeb_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("relative") << "/t.png";
    // Built from a real PNG, so the address is refused for its scheme, not for bad bytes.
    QTest::newRow("data") << QString::fromLatin1("data:image/png;base64," + pngBytes(2, 2).toBase64());
    // The %1 is replaced with the path of a real temporary image before the call.
    QTest::newRow("file") << "file://%1";
    QTest::newRow("no host") << "https:///t.png";
    QTest::newRow("invalid") << "https://exa mple.com/t.png";
}

void TestLinkPreview::refusesThumbnailsOutsideTheWeb()
{
    QFETCH(QString, address);
    QTemporaryDir dir;
    const QString localFile = dir.filePath(QStringLiteral("secret.png"));
    QImage(4, 4, QImage::Format_RGB32).save(localFile);
    // Only the file row contains %1; every other address is left unchanged.
    address.replace(QStringLiteral("%1"), localFile);

    LinkPreviewService service;
    Completions<QImage> done;
    service.loadThumbnail(address, done.callback());
    // Each address is refused before the call returns, without any download.
    QCOMPARE(done.results.size(), 1);
    QVERIFY(!done.results[0]);
}

void TestLinkPreview::refusesBadThumbnailBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not an image") << QByteArray("<html>no</html>");
    QTest::newRow("empty") << QByteArray();
    // A vector image could draw local files into the card.
    QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                                       "<rect width=\"4\" height=\"4\" fill=\"red\"/></svg>");
    QByteArray oversized = pngBytes(8, 8);
    // A valid PNG followed by maxImageBytes zero bytes, so the body is larger than the cap by the
    // PNG's own size.
    oversized.append(QByteArray(LinkPreviewService::maxImageBytes, '\0'));
    QTest::newRow("over the size cap") << oversized;
    // A small file that claims an enormous picture is refused before decoding.
    QImage huge(20000, 20000, QImage::Format_Mono);
    QByteArray hugeBytes;
    // If that allocation fails, hugeBytes stays empty and the row repeats the empty-body case.
    if (!huge.isNull()) {
        huge.fill(0);
        QBuffer buffer(&hugeBytes);
        buffer.open(QIODevice::WriteOnly);
        huge.save(&buffer, "PNG");
    }
    QTest::newRow("over the decode limit") << hugeBytes;
}

void TestLinkPreview::refusesBadThumbnailBodies()
{
    QFETCH(QByteArray, body);
    // Exactly one completion, and a failed one, must come for each bad body.
    const QList<std::optional<QImage>> results = servedThumbnail(body);
    QCOMPARE(results.size(), 1);
    QVERIFY(!results[0]);
}

void TestLinkPreview::decodesLargeAndIconThumbnails_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QSize>("size");
    // A camera picture whose full decoding needs more than the memory cap (4400 x 4000 x 4 bytes)
    // comes back scaled down to just fill the card's picture, its aspect kept.
    QImage photo(4400, 4000, QImage::Format_RGB32);
    photo.fill(QColor(10, 200, 30));
    QTest::newRow("large jpeg") << encoded(photo, "JPEG") << QSize(800, 728);
    QImage wide(6000, 1000, QImage::Format_RGB32);
    wide.fill(QColor(10, 200, 30));
    // A ratio of 6:1; at 320 pixels high the width is 1920.
    QTest::newRow("wide jpeg") << encoded(wide, "JPEG") << QSize(1920, 320);
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(10, 200, 30));
    // A small icon comes back at its own size, not scaled.
    QTest::newRow("ico") << encoded(icon, "ICO") << QSize(32, 32);
}

void TestLinkPreview::decodesLargeAndIconThumbnails()
{
    QFETCH(QByteArray, body);
    QFETCH(QSize, size);
    // An encoder missing from the Qt build would give an empty body, so the row fails here instead
    // of being treated as a refusal.
    QVERIFY(!body.isEmpty());
    const QList<std::optional<QImage>> results = servedThumbnail(body);
    QCOMPARE(results.size(), 1);
    QVERIFY(results[0]);
    QCOMPARE(results[0]->size(), size);
    const QColor centre = results[0]->pixelColor(size.width() / 2, size.height() / 2);
    // JPEG is lossy, so the centre colour is checked within a tolerance and not exactly.
    QVERIFY2(std::abs(centre.green() - 200) < 8 && centre.red() < 24, qPrintable(centre.name()));
}

// QImage and the network need no GUI application object, so the test runs without a display.
QTEST_GUILESS_MAIN(TestLinkPreview)
#include "test_link_preview.moc"
