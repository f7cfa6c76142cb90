/*
 * Checks the dictation stack at four levels: the permission and start/stop flow of
 * DictationController, driven by FakeDictation and a TestTextView; typing of recognised words into
 * Qt text widgets; PcmAudio's conversion of raw audio to 16 kHz mono int16 and its WAV decoding;
 * and real recognition on speech made with espeak-ng and sox. It also runs a separate program
 * under the leak checker. Permission answers are expected on a later turn of the event loop, so
 * the controller tests call QTest::qWait or QTRY_* before asserting; a check made straight after a
 * call would see the state from before the answer. Tests that need external tools skip themselves
 * when the tools are absent, while a missing speech model is a failure.
 */
#include "test_dictation_fake.h"

#include "LeakReport.h"

#include "platform/dictation/DictatedText.h"
#include "platform/dictation/DictationController.h"
#include "platform/dictation/DictationTextView.h"
#include "platform/dictation/PcmAudio.h"
#include "platform/dictation/DictationEngine.h"
#include "platform/dictation/PocketsphinxDictation.h"
#include "platform/dictation/SpeechRecognizer.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <thread>

using Authorization = Dictation::Authorization;
using Answer = FakeDictation::Answer;
// QTest::addColumn and QFETCH need these types registered with Qt's meta-type system, because the
// enum classes and PcmAudio::SampleFormat are used as table columns below.
Q_DECLARE_METATYPE(Authorization)
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(PcmAudio::SampleFormat)

namespace {

// A QTextEdit that is its own DictationTextView. QTextEdit is listed first among the bases, so it
// is fully constructed before DictationTextView receives `this` as its widget; with the bases in
// the other order, the widget handed over would not be constructed yet.
class TestTextView final : public QTextEdit, public DictationTextView {
public:
    explicit TestTextView(Dictation& dictation)
        : DictationTextView(this, dictation)
    {
        // Every state the view reports is appended in order, so a missing or repeated report shows
        // up: one successful start must leave exactly {true}, and a start followed by a stop must
        // leave {true, false}.
        onDictationStateChanged = [this](bool dictating) { reported.append(dictating); };
    }
    // Stays empty when dictation never started; the refused, restricted and denied rows check that
    // it does.
    QList<bool> reported;
};

// Builds the 44-byte header of a canonical WAV file: a RIFF chunk holding a 16-byte format chunk
// and the header of a data chunk. The caller appends the sample bytes, and `dataSize` is written
// as given without being compared to them, so rows can claim more or fewer bytes than follow.
// Example: tag 1, one channel, 16000 Hz and 16 bits give a byte rate of 32000 and a block
// alignment of 2.
QByteArray wavHeader(quint16 tag, quint16 channels, quint32 rate, quint16 bits, quint32 dataSize)
{
    QByteArray bytes;
    // Both writers append a value in little-endian order, the byte order of every WAV field.
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); };
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); };
    bytes.append("RIFF");
    // The RIFF size counts everything after this field: 4 bytes of form type, 8 + 16 for the
    // format chunk and 8 for the data chunk header make 36, plus the data. With the 0xFFFFFFFF
    // data size used below, the quint32 sum wraps around to 35.
    u32(36 + dataSize);
    bytes.append("WAVEfmt ");
    // A format chunk of exactly 16 bytes carries no extension fields.
    u32(16);
    u16(tag);
    u16(channels);
    u32(rate);
    // Byte rate and block alignment are derived rather than passed in, so they always agree with
    // the other fields; with zero channels both come out as 0.
    u32(rate * channels * bits / 8);
    u16(channels * bits / 8);
    u16(bits);
    bytes.append("data");
    u32(dataSize);
    return bytes;
}

// Serialises samples as little-endian int16, two bytes each. The buffer is left uninitialised
// because the loop writes every byte; an empty vector gives an empty array.
QByteArray int16Bytes(const QVector<qint16>& samples)
{
    QByteArray bytes(samples.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], bytes.data() + 2 * i);
    return bytes;
}

// Serialises samples as little-endian IEEE 754 floats. std::memcpy copies each float's bit pattern
// into an integer, so it can be byte-swapped as an integer without reading the float through a
// pointer of another type.
QByteArray floatBytes(const QVector<float>& samples)
{
    QByteArray bytes(samples.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        quint32 bits;
        std::memcpy(&bits, &samples[i], 4);
        qToLittleEndian(bits, bytes.data() + 4 * i);
    }
    return bytes;
}

// Speech made by espeak-ng and resampled by sox into `dir`; empty with `why` set when the tools
// are missing.
QString makeSpokenWav(const QTemporaryDir& dir, QString* why)
{
    // findExecutable searches PATH and returns an empty string for a tool it cannot find; if
    // either tool is missing, the calling test skips instead of failing.
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (espeak.isEmpty() || sox.isEmpty()) {
        *why = QStringLiteral("espeak-ng and sox are needed to make the spoken sample (scripts/apt-packages.txt)");
        return {};
    }
    // Both files live in the temporary directory and disappear with the caller's QTemporaryDir, so
    // the caller must keep `dir` alive while it uses the returned path.
    const QString spoken = dir.filePath(QStringLiteral("spoken.wav"));
    const QString wav = dir.filePath(QStringLiteral("dictation.wav"));
    // QProcess::execute blocks until espeak-ng exits. It returns the exit code, or a negative
    // value when the program cannot be started, so any nonzero result counts as failure. -s sets
    // the speaking rate and -w writes the speech to a file instead of playing it.
    if (QProcess::execute(espeak, {QStringLiteral("-s"), QStringLiteral("140"), QStringLiteral("-w"), spoken,
                                   QStringLiteral("please open the project and send the message")})
        != 0) {
        *why = QStringLiteral("espeak-ng failed");
        return {};
    }
    // Half a second of silence around the words, resampled for the recogniser.
    if (QProcess::execute(sox, {spoken, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav,
                                QStringLiteral("pad"), QStringLiteral("0.5"), QStringLiteral("0.5")})
        != 0) {
        *why = QStringLiteral("sox failed");
        return {};
    }
    // On success `why` is left untouched; callers only look at whether the returned path is empty.
    return wav;
}

} // namespace

// QTest runs the private slots in declaration order, pairing each slot with the `_data` slot of
// the same name when there is one; the slot then runs once per row of that table.
class TestDictation : public QObject {
    Q_OBJECT

private slots:
    void permissionTable_data();
    void permissionTable();
    void grantIsHandledOnTheMainThread();
    void lateGrantAfterControllerOrViewIsGone();
    void leavingTheApplicationStopsDictationOnce();
    void stopWithoutViewOnlyRemovesMonitor();

    void dictatedTextIsTyped();
    void dictatedTextLeavesReadOnlyViewsAlone();

    void converter_data();
    void converter();
    void converterKeepsPartialFramesAcrossChunks();
    void malformedWav_data();
    void malformedWav();

    void recognisesSpokenWav();
    void engineTypesWhatItHears();
    void engineEndsWithTheApplication();
};

// Each row gives the authorisation the engine reports at start and how it answers a permission
// request. It then says what must follow: how many requests were made, how many times the
// microphone settings were opened, and whether dictation ended up running. For example, Restricted
// and Denied never ask but open the settings once, and Other neither asks nor opens anything.
void TestDictation::permissionTable_data()
{
    QTest::addColumn<Authorization>("status");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("settingsOpened");
    QTest::addColumn<bool>("dictating");

    QTest::newRow("not determined, granted") << Authorization::NotDetermined << Answer::Grant << 1 << 0 << true;
    QTest::newRow("not determined, granted elsewhere") << Authorization::NotDetermined << Answer::GrantOnAnotherThread << 1 << 0 << true;
    QTest::newRow("not determined, refused") << Authorization::NotDetermined << Answer::Refuse << 1 << 0 << false;
    QTest::newRow("restricted") << Authorization::Restricted << Answer::Grant << 0 << 1 << false;
    QTest::newRow("denied") << Authorization::Denied << Answer::Grant << 0 << 1 << false;
    QTest::newRow("authorised") << Authorization::Authorized << Answer::Grant << 0 << 0 << true;
    QTest::newRow("other (no microphone or model)") << Authorization::Other << Answer::Grant << 0 << 0 << false;
}

// Runs one start through a controller bound to a view, then lets the event loop run so that any
// deferred continuation happens. It then checks the engine's counters against the row. When
// dictation runs, the engine must have been started in this very view; when it does not, the view
// must have reported nothing at all.
void TestDictation::permissionTable()
{
    QFETCH(Authorization, status);
    QFETCH(Answer, answer);
    QFETCH(int, requests);
    QFETCH(int, settingsOpened);
    QFETCH(bool, dictating);

    FakeDictation engine;
    engine.status = status;
    engine.answer = answer;
    TestTextView view(engine);
    DictationController controller(engine);
    controller.setTextView(&view);

    controller.startDictation();
    // A granted request continues on a later turn of the event loop, never inside the request.
    if (status == Authorization::NotDetermined)
        QCOMPARE(engine.starts, 0);
    // Twenty milliseconds of event processing lets the queued continuation run before the counters
    // are read.
    QTest::qWait(20);

    QCOMPARE(engine.requests, requests);
    QCOMPARE(engine.settingsOpened, settingsOpened);
    QCOMPARE(view.isDictating(), dictating);
    // The click monitor must exist exactly when dictation succeeded: present while dictating,
    // absent after a refusal or a blocked status.
    QCOMPARE(controller.hasClickMonitor(), dictating);
    QCOMPARE(engine.starts, dictating ? 1 : 0);
    if (dictating) {
        QCOMPARE(engine.startedIn, &view);
        QCOMPARE(view.reported, QList<bool>{true});
    } else {
        QVERIFY(view.reported.isEmpty());
    }

    // Stopping must reach the engine once, remove the monitor and report false, so the view ends
    // with {true, false}.
    if (dictating) {
        controller.stopDictation();
        QCOMPARE(engine.stops, 1);
        QVERIFY(!view.isDictating());
        QVERIFY(!controller.hasClickMonitor());
        QCOMPARE(view.reported, (QList<bool>{true, false}));
    }
}

// Hold parks the permission reply in `heldAnswer`, so the test can answer from a plain
// std::thread. The join makes sure the reply has been called before QTRY_VERIFY starts processing
// events. The view must then become dictating, and FakeDictation::start must have run on the
// engine object's own thread. The second half answers false the same way and expects nothing to
// change.
void TestDictation::grantIsHandledOnTheMainThread()
{
    FakeDictation engine;
    engine.status = Authorization::NotDetermined;
    engine.answer = Answer::Hold;
    TestTextView view(engine);
    DictationController controller(engine);
    controller.setTextView(&view);

    controller.startDictation();
    QVERIFY(engine.heldAnswer);
    // The reply is copied into the lambda, so the thread never touches `engine` itself.
    std::thread([answer = engine.heldAnswer] { answer(true); }).join();
    QTRY_VERIFY(view.isDictating());
    QVERIFY(!engine.startedOffMainThread);
    QVERIFY(controller.hasClickMonitor());

    // A refusal that arrives late changes nothing.
    FakeDictation other;
    other.status = Authorization::NotDetermined;
    other.answer = Answer::Hold;
    TestTextView otherView(other);
    DictationController otherController(other);
    otherController.setTextView(&otherView);
    otherController.startDictation();
    // Nothing polls after this refusal; the fixed wait below gives any queued start the chance to
    // show up before the checks.
    std::thread([answer = other.heldAnswer] { answer(false); }).join();
    QTest::qWait(20);
    QVERIFY(!otherView.isDictating());
    QVERIFY(!otherController.hasClickMonitor());
}

// A held grant that arrives after its controller or its view has been destroyed must be dropped.
// The reply function itself stays callable because the test holds its own copy of it.
void TestDictation::lateGrantAfterControllerOrViewIsGone()
{
    // The controller is gone: nothing starts.
    {
        FakeDictation engine;
        engine.status = Authorization::NotDetermined;
        engine.answer = Answer::Hold;
        TestTextView view(engine);
        auto controller = std::make_unique<DictationController>(engine);
        controller->setTextView(&view);
        controller->startDictation();
        // The controller is destroyed while the request is pending; the grant below still calls
        // the saved reply.
        controller.reset();
        std::thread([answer = engine.heldAnswer] { answer(true); }).join();
        QTest::qWait(20);
        QCOMPARE(engine.starts, 0);
        QVERIFY(!view.isDictating());
    }
    // The view is gone: nothing starts, but the controller still listens for the user leaving.
    {
        FakeDictation engine;
        engine.status = Authorization::NotDetermined;
        engine.answer = Answer::Hold;
        auto view = std::make_unique<TestTextView>(engine);
        DictationController controller(engine);
        controller.setTextView(view.get());
        controller.startDictation();
        // Destroying the view must clear the controller's reference to it, as the next check
        // requires, so the later grant finds no view to start in.
        view.reset();
        QCOMPARE(controller.textView(), nullptr);
        std::thread([answer = engine.heldAnswer] { answer(true); }).join();
        QTest::qWait(20);
        QCOMPARE(engine.starts, 0);
        // The monitor installed by startDictation survives the loss of the view.
        QVERIFY(controller.hasClickMonitor());
    }
}

// Two starts both reach the engine but install only one monitor. Only ApplicationInactive counts
// as leaving: it stops the engine once and removes the monitor. A second Inactive afterwards finds
// no monitor, so the stop count stays at one.
void TestDictation::leavingTheApplicationStopsDictationOnce()
{
    FakeDictation engine;
    TestTextView view(engine);
    DictationController controller(engine);
    controller.setTextView(&view);

    controller.startDictation();
    controller.startDictation(); // a second start must not add a second monitor
    QVERIFY(controller.hasClickMonitor());
    QCOMPARE(engine.starts, 2);

    // Coming back to the application is not leaving it.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::qWait(20);
    QCOMPARE(engine.stops, 0);
    QVERIFY(view.isDictating());

    // applicationStateChanged is a public signal of the application object, so the test emits it
    // directly instead of switching windows.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    // QTRY_VERIFY processes events until the view reports it has stopped or the default timeout
    // passes; the extra wait then gives a duplicate stop time to arrive before the count is
    // checked.
    QTRY_VERIFY(!view.isDictating());
    QTest::qWait(20);
    QCOMPARE(engine.stops, 1);
    QVERIFY(!controller.hasClickMonitor());

    // With the monitor gone, leaving again does nothing.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    QTest::qWait(20);
    QCOMPARE(engine.stops, 1);
}

// With no view set, startDictation still installs the click monitor but never calls the engine,
// and stopDictation removes the monitor without calling the engine's stop.
void TestDictation::stopWithoutViewOnlyRemovesMonitor()
{
    FakeDictation engine;
    DictationController controller(engine);
    QCOMPARE(controller.textView(), nullptr);
    controller.startDictation();
    QCOMPARE(engine.starts, 0);
    QVERIFY(controller.hasClickMonitor());
    controller.stopDictation();
    QCOMPARE(engine.stops, 0);
    QVERIFY(!controller.hasClickMonitor());
}

// typeDictatedText inserts words at the cursor and returns true when it could. A space goes
// between existing text and the new words unless the text is empty or already ends in white space.
// So "hello" then "world" gives "hello world", "line\n" plus "next" gives "line\nnext", "one "
// plus "two" gives "one two", and an empty line edit just gets "three".
void TestDictation::dictatedTextIsTyped()
{
    QTextEdit rich;
    QPlainTextEdit plain;
    QLineEdit line;
    int changes = 0;
    connect(&rich, &QTextEdit::textChanged, this, [&] { ++changes; });

    QVERIFY(typeDictatedText(&rich, QStringLiteral("hello")));
    QVERIFY(typeDictatedText(&rich, QStringLiteral("world")));
    QCOMPARE(rich.toPlainText(), QStringLiteral("hello world"));
    // At least one textChanged per insertion, so listeners see dictated words as ordinary edits.
    QVERIFY(changes >= 2);
    // After white space no second space is put in.
    rich.setPlainText(QStringLiteral("line\n"));
    rich.moveCursor(QTextCursor::End);
    QVERIFY(typeDictatedText(&rich, QStringLiteral("next")));
    QCOMPARE(rich.toPlainText(), QStringLiteral("line\nnext"));
    // It is typing: undo takes it back.
    rich.undo();
    // One undo step takes back the whole insertion, so the text returns exactly to what it was
    // before dictation.
    QCOMPARE(rich.toPlainText(), QStringLiteral("line\n"));

    plain.setPlainText(QStringLiteral("one "));
    plain.moveCursor(QTextCursor::End);
    QVERIFY(typeDictatedText(&plain, QStringLiteral("two")));
    QCOMPARE(plain.toPlainText(), QStringLiteral("one two"));

    QVERIFY(typeDictatedText(&line, QStringLiteral("three")));
    QCOMPARE(line.text(), QStringLiteral("three"));
}

// A read-only widget, a disabled widget and a null pointer each make typeDictatedText return false
// and leave the text as it was.
void TestDictation::dictatedTextLeavesReadOnlyViewsAlone()
{
    QTextEdit readOnly;
    readOnly.setPlainText(QStringLiteral("kept"));
    readOnly.setReadOnly(true);
    QVERIFY(!typeDictatedText(&readOnly, QStringLiteral("words")));
    QCOMPARE(readOnly.toPlainText(), QStringLiteral("kept"));

    QTextEdit disabled;
    disabled.setEnabled(false);
    QVERIFY(!typeDictatedText(&disabled, QStringLiteral("words")));
    QVERIFY(disabled.toPlainText().isEmpty());
    QVERIFY(!typeDictatedText(nullptr, QStringLiteral("words")));
}

// Each row feeds one chunk of raw audio in the given format and expects 16 kHz mono int16 out. The
// 48 kHz row holds six stereo frames that average to 0, 0, 0, 0.5, 0.5 and 0.25; every three
// frames become one sample, so the second sample is about 0.4167 of full scale, 13653. The 8-bit
// row expects (byte − 128) × 256, so the midpoint byte maps to 0. The 8 kHz row expects a linear
// midpoint between each pair of inputs and nothing after the last one.
void TestDictation::converter_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<PcmAudio::SampleFormat>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<qint16>>("expected");

    QTest::newRow("16 kHz mono int16 passes through")
        << 16000 << 1 << PcmAudio::SampleFormat::Int16 << int16Bytes({1000, -1000, 32767, -32768})
        << QVector<qint16>{1000, -1000, 32767, -32768};
    // 48 kHz stereo float: three frames make one sample; the channels are averaged.
    QTest::newRow("48 kHz stereo float")
        << 48000 << 2 << PcmAudio::SampleFormat::Float
        << floatBytes({0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f})
        << QVector<qint16>{0, 13653}; // (0.5 + 0.5 + 0.25) / 3
    // Values beyond ±1.0 must saturate at the int16 limits, and NaN is expected to come out as 0.
    QTest::newRow("out of range float is clipped")
        << 16000 << 1 << PcmAudio::SampleFormat::Float << floatBytes({4.0f, -4.0f, std::nanf("")})
        << QVector<qint16>{32767, -32768, 0};
    QTest::newRow("8-bit unsigned")
        << 16000 << 1 << PcmAudio::SampleFormat::UInt8 << QByteArray("\x80\xC0\x40", 3)
        << QVector<qint16>{0, 16384, -16384};
    QTest::newRow("8 kHz is raised by interpolation")
        << 8000 << 1 << PcmAudio::SampleFormat::Int16 << int16Bytes({0, 1000, 2000})
        << QVector<qint16>{0, 500, 1000, 1500, 2000};
}

// One Converter per row, built from the row's rate, channel count and sample format, with a single
// convert call over the whole chunk.
void TestDictation::converter()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(PcmAudio::SampleFormat, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<qint16>, expected);

    PcmAudio::Converter converter({rate, channels, format});
    QCOMPARE(converter.convert(bytes), expected);
}

// Converting 44.1 kHz to 16 kHz has no whole-number ratio, so a converter fed in pieces must carry
// both leftover bytes and its position between input frames from one call to the next. One second
// of stereo int16 is 176400 bytes. Cut into pieces of 1237 bytes, an odd size that splits samples
// and frames, it gives 142 full pieces and a last one of 746 bytes. The joined output must equal a
// single conversion.
void TestDictation::converterKeepsPartialFramesAcrossChunks()
{
    // 44.1 kHz stereo int16, one second, fed whole and in odd-sized pieces: same samples either way.
    QVector<qint16> interleaved;
    for (int i = 0; i < 44100; ++i) {
        // A sine of amplitude 8000 on the left channel and minus half of it on the right, so the
        // channel average differs from either channel.
        const auto value = qint16(std::lround(8000 * std::sin(i * 0.05)));
        interleaved << value << qint16(-value / 2);
    }
    const QByteArray bytes = int16Bytes(interleaved);
    const PcmAudio::Format format{44100, 2, PcmAudio::SampleFormat::Int16};

    const QVector<qint16> whole = PcmAudio::Converter(format).convert(bytes);
    // 44100 frames at the ratio 16000/44100 give 16000 samples, give or take one for rounding at
    // the end.
    QVERIFY(std::abs(whole.size() - 16000) <= 1);

    PcmAudio::Converter pieces(format);
    QVector<qint16> joined;
    // bytes.mid returns whatever remains when fewer than 1237 bytes are left.
    for (qsizetype at = 0; at < bytes.size(); at += 1237)
        joined += pieces.convert(bytes.mid(at, 1237));
    QCOMPARE(joined, whole);
}

// Each row is a whole file, and `samples` is the number of samples decodeWav must return, or -1
// when it must refuse with a non-empty error. Files are refused for an unsupported sample width,
// zero channels, a zero rate, a data chunk before the format chunk, or a format chunk cut short. A
// declared data size larger than the file, or a trailing odd byte, yields only the complete
// samples present.
void TestDictation::malformedWav_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("samples"); // -1: refused

    const QByteArray four = int16Bytes({1, 2, 3, 4});
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("not RIFF") << QByteArray("RIFX\0\0\0\0WAVE", 12) << -1;
    QTest::newRow("header only") << QByteArray("RIFF\0\0\0\0WAVE", 12) << -1;
    QTest::newRow("24-bit") << wavHeader(1, 1, 16000, 24, 6) + QByteArray(6, 0) << -1;
    QTest::newRow("no channels") << wavHeader(1, 0, 16000, 16, 8) + four << -1;
    QTest::newRow("rate zero") << wavHeader(1, 1, 0, 16, 8) + four << -1;
    QTest::newRow("data before format")
        << QByteArray("RIFF\x10\0\0\0WAVEdata\x04\0\0\0\0\0\0\0", 24) << -1;
    QTest::newRow("truncated format chunk")
        << QByteArray("RIFF\x10\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22) << -1;
    QTest::newRow("well formed") << wavHeader(1, 1, 16000, 16, 8) + four << 4;
    // A size that runs past the end (as streaming writers leave it) reads what is there.
    QTest::newRow("data size past the end") << wavHeader(1, 1, 16000, 16, 0xFFFFFFFFu) + four << 4;
    // Nine bytes are declared and present, but the ninth is half of a 16-bit sample, so four
    // samples are expected.
    QTest::newRow("half a sample at the end") << wavHeader(1, 1, 16000, 16, 9) + four + "x" << 4;
}

// decodeWav returns an optional sample buffer and writes a reason into `error` when it refuses; on
// success the error text is only used as the failure message.
void TestDictation::malformedWav()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, samples);
    QString error;
    const auto decoded = PcmAudio::decodeWav(bytes, &error);
    if (samples < 0) {
        QVERIFY(!decoded);
        QVERIFY(!error.isEmpty());
    } else {
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(decoded->size(), samples);
    }
}

// Needs espeak-ng and sox and skips without them, while a missing pocketsphinx model is a failure
// instead. The transcript only has to be non-empty, not equal to the spoken sentence. The same
// speech converted to 48 kHz stereo 32-bit float must also give a non-empty transcript, and a path
// that does not exist must give none.
void TestDictation::recognisesSpokenWav()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString why;
    const QString wav = makeSpokenWav(dir, &why);
    if (wav.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY2(SpeechRecognizer::hasModel(), "the pocketsphinx-en-us model is not installed");

    QString error;
    const std::optional<QString> transcript = SpeechRecognizer::transcribeWavFile(wav, &error);
    QVERIFY2(transcript, qPrintable(error));
    // Printed so the words heard can be compared by eye with the spoken sentence in the test log.
    qInfo() << "transcript:" << *transcript;
    QVERIFY(!transcript->trimmed().isEmpty());

    // The same sound at 48 kHz stereo float, as a sound card records, is still heard.
    const QString wide = dir.filePath(QStringLiteral("wide.wav"));
    QCOMPARE(QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("sox")),
                               {wav, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                                QStringLiteral("2"), QStringLiteral("-e"), QStringLiteral("floating-point"),
                                QStringLiteral("-b"), QStringLiteral("32"), wide}),
             0);
    const std::optional<QString> wideTranscript = SpeechRecognizer::transcribeWavFile(wide, &error);
    QVERIFY2(wideTranscript, qPrintable(error));
    QVERIFY(!wideTranscript->trimmed().isEmpty());

    QVERIFY(!SpeechRecognizer::transcribeWavFile(dir.filePath(QStringLiteral("missing.wav")), &error));
}

// Drives PocketsphinxDictation end to end with a WavFileInput reading the spoken file. Start must
// begin listening, the file's samples must arrive through samplesRecorded, and after stop the
// recognised words must be typed after the existing "Note:", with one space between. The test then
// checks that destroying the view stops listening at once, and that an engine whose input file is
// missing reports Other.
void TestDictation::engineTypesWhatItHears()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString why;
    const QString wav = makeSpokenWav(dir, &why);
    if (wav.isEmpty())
        QSKIP(qPrintable(why));

    // The microphone and the recogniser come from the engine library, loaded on demand.
    QVERIFY(DictationEngine::makeMicrophoneInput());
    const std::unique_ptr<Recognizer> recognizer = DictationEngine::makeRecognizer();
    QVERIFY(recognizer && recognizer->isReady());
    QVERIFY(DictationEngine::hasSpeechModel());

    PocketsphinxDictation engine(std::make_unique<WavFileInput>(wav));
    // An engine with a readable input reports Authorized without asking, unlike the missing-file
    // engine at the end, which reports Other.
    QCOMPARE(engine.authorizationStatus(), Dictation::Authorization::Authorized);
    QTextEdit view;
    view.setPlainText(QStringLiteral("Note:"));
    view.moveCursor(QTextCursor::End);
    // The spy records each samplesRecorded emission, so an empty spy means no audio has arrived
    // yet.
    QSignalSpy heard(&engine, &PocketsphinxDictation::samplesRecorded);
    engine.start(&view);
    QVERIFY(engine.isListening());
    // The file's sound arrives in one piece on the next turn of the event loop; the last words
    // come with the stop.
    QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), 60000);
    engine.stop();
    QVERIFY(!engine.isListening());
    // Recognition takes a few seconds of one processor; on a machine busy with other tests it has
    // taken close to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(view.toPlainText().size() > 6, 300000);
    QVERIFY(view.toPlainText().startsWith(QLatin1String("Note: ")));
    qInfo() << "typed:" << view.toPlainText();

    // The microphone does not outlive the view it types into.
    auto doomed = std::make_unique<QTextEdit>();
    engine.start(doomed.get());
    QVERIFY(engine.isListening());
    // isListening is checked right after the view is destroyed, without processing events, so the
    // engine has to react while the view is being destroyed, not on a later event.
    doomed.reset();
    QVERIFY(!engine.isListening());

    // Without its input there is nothing to dictate with, and the buttons stay inert.
    PocketsphinxDictation silent(std::make_unique<WavFileInput>(dir.filePath(QStringLiteral("missing.wav"))));
    // Reported as Other rather than Denied, so no permission request or settings prompt follows.
    QCOMPARE(silent.authorizationStatus(), Dictation::Authorization::Other);
}

// The engine goes with the application object after the event loop has ended; its recognition
// worker must go with it (nothing of it is left for the leak checker to find).
void TestDictation::engineEndsWithTheApplication()
{
    // An empty path means the leak checker's runtime library was not found, and the test skips.
    const QString leakChecker = leakCheckerLibrary();
    if (leakChecker.isEmpty())
        QSKIP("needs the leak checker's library (liblsan0, installed with g++)");
    // Runs the separate program that creates the dictation engine and returns from main, with the
    // leak checker loaded, and returns its report text; getting no report at all is a failure.
    const auto report = leakReportOf(QStringLiteral(TAVIX_DICTATION_AT_EXIT), leakChecker);
    QVERIFY(report);
    // Only leaks through these classes count; other entries in the report are allowed, and the
    // whole report is printed when one of these names appears.
    for (const char* ours : {"PocketsphinxDictation", "RecognitionWorker", "SpeechRecognizer"})
        QVERIFY2(!report->contains(QLatin1String(ours)), qPrintable(*report));
}

// QTEST_MAIN creates a QApplication when Qt Widgets is linked; the text widgets used above need
// one.
QTEST_MAIN(TestDictation)
#include "test_dictation.moc"
