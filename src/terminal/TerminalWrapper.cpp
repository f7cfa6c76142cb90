#include "terminal/TerminalWrapper.h"

#include "app/Color.h"
#include "terminal/DraggableTerminalView.h"
#include "terminal/LoginShell.h"
#include "terminal/TerminalState.h"

#include <QFontDatabase>
#include <QTimer>
#include <QVBoxLayout>

TerminalWrapper::Coordinator::Coordinator(std::shared_ptr<TerminalState> terminalState, QObject* parent)
    : QObject(parent)
    , m_terminalState(std::move(terminalState))
{
    // The connection is bound to this object: it ends when the coordinator goes.
    m_subscription = m_terminalState->subscribeTextToSend(this, [this](const QString& value) { typeIntoTerminal(value); });
}

DraggableTerminalView* TerminalWrapper::Coordinator::terminalView() const
{
    return m_terminalView;
}

void TerminalWrapper::Coordinator::startShell(DraggableTerminalView* view)
{
    m_terminalView = view;
    m_terminalState->setShellEnded(false);
    // Bound to the coordinator: a discarded terminal hanging up its shell says nothing to the state,
    // which by then belongs to the terminal that replaced it.
    const LoginShellLaunch launch = LoginShell::forCurrentUser();
    connect(view, &TerminalEmulatorView::processEnded, this, [state = m_terminalState, view, shell = launch.executable] {
        if (const QString error = view->startError(); !error.isEmpty())
            state->setShellCouldNotStart(shell, error);
        else
            state->setShellEnded(true);
    });
    // No working directory: the shell starts where the application runs.
    view->startProcess(launch.executable, launch.arguments, launch.environment, launch.programName);

    QTimer::singleShot(0, m_terminalState.get(), [state = m_terminalState] { state->setRunning(true); });
}

void TerminalWrapper::Coordinator::typeIntoTerminal(const QString& value)
{
    if (value.isEmpty())
        return;
    // What the channel types is the user's doing (a message, a page's context): they see it
    // arrive, wherever they had scrolled to.
    if (m_terminalView) {
        m_terminalView->send(value);
        m_terminalView->snapToBottom();
    }
    // Holds the state, not the coordinator: the channel is emptied even if this terminal is
    // discarded before the event loop turns.
    QTimer::singleShot(0, m_terminalState.get(), [state = m_terminalState] { state->setTextToSend(QString()); });
}

TerminalWrapper::TerminalWrapper(std::shared_ptr<TerminalState> terminalState, QUuid identity, ShellStart shellStart,
                                 QWidget* parent)
    : QWidget(parent)
    , m_identity(identity)
    , m_coordinator(std::make_unique<Coordinator>(std::move(terminalState)))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_terminalView = makeView();
    layout->addWidget(m_terminalView);
    if (shellStart == ShellStart::now)
        startShell();
}

bool TerminalWrapper::shellStarted() const
{
    return m_coordinator->terminalView() != nullptr;
}

bool TerminalWrapper::isShellInForeground() const
{
    return shellStarted() && m_terminalView->isChildInForeground();
}

void TerminalWrapper::startShell()
{
    if (!shellStarted())
        m_coordinator->startShell(m_terminalView);
}

// The coordinator goes first so that nothing is typed into a view being torn down; the view, a
// child widget, then hangs up its shell.
TerminalWrapper::~TerminalWrapper()
{
    m_coordinator.reset();
}

DraggableTerminalView* TerminalWrapper::makeView()
{
    auto* view = new DraggableTerminalView(this);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    view->setTerminalFont(font);
    view->setDefaultTextColor(Color::fromHex(u"EBECF0"));
    const QColor background(18, 20, 24);
    view->setDefaultBackgroundColor(background);
    view->setCaretColor(Color::fromHex(u"0459FE"));

    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, background);
    view->setPalette(palette);
    view->setAutoFillBackground(true);

    view->setMouseReportingEnabled(false);

    // Straight to the shell, not through the channel: no return follows and nothing counts it.
    view->onFilesDropped = [this](const QList<QUrl>& files) {
        if (!m_coordinator || !m_coordinator->terminalView())
            return;
        const QString text = DroppedFiles::shellText(files);
        if (!text.isEmpty()) {
            m_coordinator->terminalView()->send(text);
            m_coordinator->terminalView()->snapToBottom();
        }
    };
    return view;
}
