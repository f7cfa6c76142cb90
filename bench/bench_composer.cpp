// Composer typing speed: one typed character at the end of a 1 MB message, in ordinary lines and as
// one line without breaks, against one at the end of a 1 KB message, in the same composer set-up.
// Typing must not cost in proportion to the message.

#include "BenchSupport.h"
#include "app/AppState.h"
#include "platform/Preferences.h"
#include "platform/dictation/Dictation.h"
#include "terminal/TerminalState.h"
#include "terminal/composer/MessageInputField.h"
#include "terminal/composer/MessageTextView.h"
#include "terminal/composer/TerminalMessageEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

using bench::bestOf;
using bench::printRatio;

namespace {

class NoDictation final : public Dictation {
public:
    Authorization authorizationStatus() const override { return Authorization::Other; }
    void requestAccess(std::function<void(bool)> answer) override { answer(false); }
    void start(QWidget*) override {}
    void stop() override {}
    void openMicrophoneSettings() override {}
};

enum class Shape { lines, oneLine };

// Prose `bytes` long, in lines of about 70 characters or in one line.
QString message(int bytes, Shape shape)
{
    QString line = QStringLiteral("The agent should read the notes on the parser before it changes the tests.\n");
    if (shape == Shape::oneLine)
        line.back() = u' ';
    QString text;
    while (text.size() < bytes)
        text += line;
    text.truncate(bytes);
    return text;
}

// The best time of one typed character at the end of a message of `bytes`.
double keystroke(const QTemporaryDir& dir, int bytes, Shape shape = Shape::lines)
{
    Preferences preferences(dir.filePath(QStringLiteral("Tavix.conf")));
    AppStateServices services;
    services.homeDirectory = dir.path();
    AppState appState(preferences, services);
    NoDictation dictation;
    TerminalMessageEditor editor(appState, std::make_shared<TerminalState>(dir.path()), {}, nullptr, &dictation);
    editor.resize(700, 200);
    editor.show();
    editor.inputField()->setText(message(bytes, shape));
    MessageTextView* view = editor.inputField()->textView();
    view->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();

    return bestOf(15, [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(view, &key);
        QCoreApplication::processEvents();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const double small = keystroke(dir, 1024);
    const double large = keystroke(dir, 1024 * 1024);
    const double oneLine = keystroke(dir, 1024 * 1024, Shape::oneLine);
    printRatio("composer_keystroke_1mb_vs_1kb", large / small, "<=", 3);
    printRatio("composer_keystroke_1mb_line_vs_1kb", oneLine / small, "<=", 3);
    return 0;
}
