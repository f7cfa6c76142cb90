#include "EditorTestText.h"

#include "editor/LinkEditing.h"
#include "editor/LinkEmbedding.h"
#include "editor/RichNSTextView.h"

#include "LoopbackHttpServer.h"
#include "TestPictures.h"

#include <QTest>

using LinkEmbedding::PreviewSource;

namespace {

const QChar attachmentCharacter(0xFFFC);
const QString address = QStringLiteral("https://ex.com/post");

// Answers the two requests when the test says so, and remembers what was asked.
struct FakePreviews {
    QStringList previewsAsked;
    QStringList thumbnailsAsked;
    std::function<void(std::optional<LinkPreviewData>)> pendingPreview;
    std::function<void(std::optional<QImage>)> pendingThumbnail;

    PreviewSource source()
    {
        return {
            [this](const QString& asked, std::function<void(std::optional<LinkPreviewData>)> completion) {
                previewsAsked << asked;
                pendingPreview = std::move(completion);
            },
            [this](const QString& asked, std::function<void(std::optional<QImage>)> completion) {
                thumbnailsAsked << asked;
                pendingThumbnail = std::move(completion);
            },
        };
    }
};

LinkPreviewData preview(std::optional<QString> imageURL)
{
    LinkPreviewData data;
    data.url = address;
    data.title = QStringLiteral("A post");
    data.description = QStringLiteral("About things");
    data.imageURL = imageURL;
    data.domain = QStringLiteral("ex.com");
    return data;
}

// "see " + link "ex post" + " now" and `more`; the caret inside the link.
void loadLinkedText(RichNSTextView& view, const QString& more = {})
{
    AttributedText text(QStringLiteral("see "), EditorConstants::markerAttributes());
    TextAttributes linked = EditorConstants::markerAttributes();
    linked.link = TextLink::fromUrl(QUrl(address));
    text.append(QStringLiteral("ex post"), linked);
    text.append(QStringLiteral(" now") + more, EditorConstants::markerAttributes());
    view.loadText(text);
    view.setSelectedRange(6);
}

QImage thumbnail()
{
    QImage image(320, 160, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class LinkEmbeddingTest : public QObject {
    Q_OBJECT

private:
    static void verifyCardAt(const RichNSTextView& view, qsizetype index)
    {
        const TextAttributes card = view.attributesAt(index);
        QVERIFY(card.attachment);
        QVERIFY(card.attachment->hasImage());
        QVERIFY(card.attachment->displaySize.width() > 0);
        QVERIFY(card.attachment->displaySize.width() <= LinkEmbedding::cardWidth);
        QCOMPARE(card.link->address, address);
        QCOMPARE(card.linkPreviewData, address);
        QVERIFY(!card.font);
    }

private slots:
    // The link text stays while the page is fetched and the card takes its place afterwards.
    void cardReplacesLink_data()
    {
        QTest::addColumn<bool>("hasImageURL");
        QTest::addColumn<bool>("thumbnailLoads");
        QTest::newRow("with thumbnail") << true << true;
        QTest::newRow("thumbnail fails") << true << false;
        QTest::newRow("no image address") << false << false;
    }
    void cardReplacesLink()
    {
        QFETCH(bool, hasImageURL);
        QFETCH(bool, thumbnailLoads);
        RichNSTextView view;
        loadLinkedText(view);
        FakePreviews fake;
        LinkEmbedding::convertLinkToEmbed(&view, address, fake.source());
        QCOMPARE(fake.previewsAsked, QStringList{address});
        QCOMPARE(view.string(), QStringLiteral("see ex post now"));

        fake.pendingPreview(preview(hasImageURL ? std::optional<QString>(QStringLiteral("https://ex.com/t.png"))
                                                : std::nullopt));
        if (hasImageURL) {
            QCOMPARE(fake.thumbnailsAsked, QStringList{QStringLiteral("https://ex.com/t.png")});
            QCOMPARE(view.string(), QStringLiteral("see ex post now"));
            fake.pendingThumbnail(thumbnailLoads ? std::optional<QImage>(thumbnail()) : std::nullopt);
        } else {
            QVERIFY(fake.thumbnailsAsked.isEmpty());
        }
        QCOMPARE(EditorTestText::marked(view), QStringLiteral("see ") + attachmentCharacter + QStringLiteral("\n| now"));
        verifyCardAt(view, 4);
        const qreal height = view.attributesAt(4).attachment->displaySize.height();
        // The thumbnail makes the card taller.
        QVERIFY(thumbnailLoads ? height > 160 : height < 160);
    }

    // No preview: the address itself comes back as a plain link where the link was.
    void missGivesPlainLink()
    {
        RichNSTextView view;
        loadLinkedText(view);
        FakePreviews fake;
        LinkEmbedding::convertLinkToEmbed(&view, address, fake.source());
        fake.pendingPreview(std::nullopt);
        QCOMPARE(EditorTestText::marked(view), QStringLiteral("see ") + address + QStringLiteral("| now"));
        QCOMPARE(view.attributesAt(4).link->address, address);
        QVERIFY(!view.attributesAt(4).attachment);
        QVERIFY(fake.thumbnailsAsked.isEmpty());
    }

    // A cached answer comes before the request returns.
    void immediateAnswer()
    {
        RichNSTextView view;
        loadLinkedText(view);
        PreviewSource source {
            [](const QString&, std::function<void(std::optional<LinkPreviewData>)> completion) {
                completion(preview(std::nullopt));
            },
            {},
        };
        LinkEmbedding::convertLinkToEmbed(&view, address, source);
        QCOMPARE(view.string(), QStringLiteral("see ") + attachmentCharacter + QStringLiteral("\n now"));
    }

    // Text typed before the link while the fetch runs: the card still replaces exactly the link.
    void linkMovedMeanwhile()
    {
        RichNSTextView view;
        loadLinkedText(view);
        FakePreviews fake;
        LinkEmbedding::convertLinkToEmbed(&view, address, fake.source());
        view.setSelectedRange(0);
        view.insertPlainText(QStringLiteral("Now "));
        view.setSelectedRange(view.textLength());
        fake.pendingPreview(preview(std::nullopt));
        QCOMPARE(EditorTestText::marked(view), QStringLiteral("Now see ") + attachmentCharacter + QStringLiteral("\n now|"));
    }

    // The link's text was changed meanwhile: nothing is deleted; the card goes where the link
    // began, not to the caret.
    void linkEditedMeanwhile()
    {
        RichNSTextView view;
        loadLinkedText(view);
        FakePreviews fake;
        LinkEmbedding::convertLinkToEmbed(&view, address, fake.source());
        view.setSelectedRange(7, 1);
        view.insertPlainText(QStringLiteral("X"));
        view.setSelectedRange(0);
        fake.pendingPreview(preview(std::nullopt));
        QCOMPARE(EditorTestText::marked(view), QStringLiteral("|see ") + attachmentCharacter + QStringLiteral("\nex Xost now"));
    }

    // The user goes on writing while the answer is on its way: when it comes, the caret or
    // selection stays where the user has it, and the link is still replaced.
    void lateAnswerKeepsTheUsersPlace_data()
    {
        QTest::addColumn<int>("answer"); // 0 no preview (plain link), 1 card, 2 card after a thumbnail
        QTest::addColumn<QString>("userPlace"); // "|" where "z" is typed, or "[...]" a selection
        QTest::addColumn<QString>("after"); // "#" stands for the link or card
        const QString line = QStringLiteral("see ex post now\n");
        QTest::newRow("plain link, typing on the next line") << 0 << line + "ne|xt" << "see # now\nnez|xt";
        QTest::newRow("card, typing on the next line") << 1 << line + "ne|xt" << "see #\n now\nnez|xt";
        QTest::newRow("card with thumbnail") << 2 << line + "ne|xt" << "see #\n now\nnez|xt";
        QTest::newRow("typing right before the link") << 1 << "see |ex post now\nnext" << "see z|#\n now\nnext";
        QTest::newRow("typing right after the link") << 1 << "see ex post| now\nnext" << "see #\nz| now\nnext";
        QTest::newRow("selection elsewhere") << 1 << line + "[next]" << "see #\n now\n[next]";
        QTest::newRow("selection into the link") << 0 << "s[ee ex po]st now\nnext" << "s[ee #] now\nnext";
    }
    void lateAnswerKeepsTheUsersPlace()
    {
        QFETCH(int, answer);
        QFETCH(QString, userPlace);
        QFETCH(QString, after);
        RichNSTextView view;
        loadLinkedText(view, QStringLiteral("\nnext"));
        FakePreviews fake;
        LinkEmbedding::convertLinkToEmbed(&view, address, fake.source());

        const qsizetype open = userPlace.indexOf(u'[');
        if (open >= 0) {
            view.setSelectedRange(open, userPlace.indexOf(u']') - open - 1);
        } else {
            view.setSelectedRange(userPlace.indexOf(u'|'));
            QTest::keyClicks(&view, QStringLiteral("z"));
        }
        if (answer == 0)
            fake.pendingPreview(std::nullopt);
        else
            fake.pendingPreview(preview(answer == 2 ? std::optional<QString>(QStringLiteral("https://ex.com/t.png")) : std::nullopt));
        if (answer == 2)
            fake.pendingThumbnail(thumbnail());
        QString shown = EditorTestText::marked(view);
        shown.replace(address, QStringLiteral("#")).replace(attachmentCharacter, u'#');
        QCOMPARE(shown, after);
    }

    // Without a link or a selection the card goes in at the caret and nothing is deleted.
    void caretWithoutLink()
    {
        RichNSTextView view;
        EditorTestText::load(view, QStringLiteral("ab|cd"));
        FakePreviews fake;
        LinkEmbedding::convertLinkToEmbed(&view, address, fake.source());
        fake.pendingPreview(preview(std::nullopt));
        QCOMPARE(EditorTestText::marked(view), QStringLiteral("ab") + attachmentCharacter + QStringLiteral("\n|cd"));
    }

    // The view goes away during the fetch or the thumbnail download: the answers find nothing.
    void viewGoneMeanwhile()
    {
        FakePreviews fake;
        auto view = std::make_unique<RichNSTextView>();
        loadLinkedText(*view);
        LinkEmbedding::convertLinkToEmbed(view.get(), address, fake.source());
        view.reset();
        fake.pendingPreview(preview(QStringLiteral("https://ex.com/t.png")));
        QVERIFY(fake.thumbnailsAsked.isEmpty());

        view = std::make_unique<RichNSTextView>();
        loadLinkedText(*view);
        LinkEmbedding::convertLinkToEmbed(view.get(), address, fake.source());
        fake.pendingPreview(preview(QStringLiteral("https://ex.com/t.png")));
        view.reset();
        fake.pendingThumbnail(thumbnail());
    }

    // The card's link is the preview's address, or that text itself when it makes no URL.
    void cardLinkKind()
    {
        RichNSTextView view;
        EditorTestText::load(view, QStringLiteral("|"));
        LinkPreviewData data = preview(std::nullopt);
        data.url = QStringLiteral("not a url");
        LinkEmbedding::insertLinkPreviewCard(view, data, std::nullopt);
        const TextAttributes card = view.attributesAt(0);
        QCOMPARE(card.link->kind, TextLink::Kind::text);
        QCOMPARE(card.link->address, QStringLiteral("not a url"));
        QCOMPARE(card.linkPreviewData, QStringLiteral("not a url"));
    }

    // The application's own source reaches the service in the network library, loaded on demand.
    void sharedSourceFetchesThroughTheNetworkLibrary()
    {
        LoopbackHttpServer server;
        server.route("/page", { 200, "text/html", "<html><head><title>A page</title></head></html>", 0, 0, {} });
        server.route("/t.png", { 200, "image/png", pngOfColour(8, 4, Qt::red), 0, 0, {} });
        const PreviewSource source = PreviewSource::shared();

        std::optional<LinkPreviewData> fetched;
        bool previewDone = false;
        source.fetchPreview(server.url(QStringLiteral("/page")).toString(), [&](std::optional<LinkPreviewData> data) {
            fetched = std::move(data);
            previewDone = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(previewDone, 10000);
        QVERIFY(fetched);
        QCOMPARE(fetched->title, QStringLiteral("A page"));

        std::optional<QImage> picture;
        bool thumbnailDone = false;
        source.loadThumbnail(server.url(QStringLiteral("/t.png")).toString(), [&](std::optional<QImage> image) {
            picture = std::move(image);
            thumbnailDone = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(thumbnailDone, 10000);
        QVERIFY(picture);
        QCOMPARE(picture->size(), QSize(8, 4));
    }
};

QTEST_MAIN(LinkEmbeddingTest)
#include "test_link_embedding.moc"
