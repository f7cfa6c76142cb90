/*
 * Builds one project's terminal pane as a vertical stack: header bar, setup help in a clipping
 * box, the terminal wrapper, then the message composer. The help is shown or hidden by animating
 * the box's maximumHeight, and a show-help button is added to the header the first time the help
 * is hidden. Clearing goes through an alert that returns at once. Confirming marks the project's
 * shared pages as context lost, stops the state running, gives the terminal a new key and rebuilds
 * the wrapper in the same layout slot. The constructor's order matters because the terminal is
 * placed by the help box's index.
 */
#include "terminal/TerminalView.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "terminal/ClaudeCodeHelpPanel.h"
#include "terminal/DraggableTerminalView.h"
#include "terminal/PaneWidgets.h"
#include "terminal/TerminalState.h"
#include "terminal/TerminalWrapper.h"
#include "terminal/composer/TerminalMessageEditor.h"
#include "workspace/WorkspaceAlert.h"

#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PaneWidgets;

namespace {
// The length of the interface's default animation.
constexpr int kDefaultAnimationMs = 350;
} // namespace

TerminalView::TerminalView(AppState& appState, std::shared_ptr<TerminalState> terminalState, QUuid projectID,
                           QWidget* parent, ShellStart shellStart)
    : QWidget(parent)
    , m_appState(appState)
    , m_terminalState(std::move(terminalState))
    , m_projectID(projectID)
    , m_terminalKey(QUuid::createUuid())
{
    fillBackground(this, Palette::appBackground());

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_headerBar = makeHeaderBar();
    m_layout->addWidget(m_headerBar);

    // The panel's own close action goes through setShowSetupHelp(false), so closing it there also
    // brings up the header's show-help button.
    m_setupHelp = new ClaudeCodeHelpPanel([this] { setShowSetupHelp(false); });
    m_setupHelpBox = new ClipBox(m_setupHelp, this);
    m_layout->addWidget(m_setupHelpBox);
    // The animation drives the box's maximumHeight, so the layout hands the freed or taken height
    // to the terminal while the box shrinks or grows.
    m_setupHelpAnimation = new QPropertyAnimation(m_setupHelpBox, "maximumHeight", this);
    m_setupHelpAnimation->setDuration(kDefaultAnimationMs);
    m_setupHelpAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // Once the slide ends, a closed box is hidden so it leaves the layout, and the height cap is
    // lifted so an open box can follow later width or content changes.
    connect(m_setupHelpAnimation, &QPropertyAnimation::finished, this, [this] {
        m_setupHelpBox->setVisible(m_showSetupHelp);
        m_setupHelpBox->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    // This must come after the help box is in the layout: the wrapper goes in just below it,
    // giving header, help, terminal, then the composer.
    makeTerminal(shellStart);

    m_composer = makeComposer();
    m_layout->addWidget(m_composer);

    // The pane is not visible yet, so this takes the instant branch and simply shows the box.
    setShowSetupHelp(true);
}

TerminalView::~TerminalView() = default;

QWidget* TerminalView::makeHeaderBar()
{
    auto* bar = new QWidget(this);
    fillBackground(bar, Color::fromHex(u"1C1E22"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    // The show-help button goes first, before this stretch, when it is made.
    layout->addStretch(1);

    // The trash symbol uses the app's text colour at 70% opacity.
    QColor trashTint = Palette::appText();
    trashTint.setAlphaF(0.7);
    m_clearButton = new PlainButton(bar);
    m_clearButton->setFixedSize(24, 24);
    m_clearButton->contentLayout()->setAlignment(Qt::AlignCenter);
    m_clearButton->addToLabel(symbolLabel(QStringLiteral("trash"), trashTint, 12));
    m_clearButton->setToolTip(QStringLiteral("Clear terminal"));
    connect(m_clearButton, &QAbstractButton::clicked, this, &TerminalView::requestClear);
    layout->addWidget(m_clearButton);
    return bar;
}

// The button is made on first use and starts hidden. Inserting it at index 0 puts it before the
// stretch, so it sits at the bar's left while the clear button stays at the right.
PlainButton* TerminalView::showSetupHelpButton()
{
    if (m_showSetupHelpButton)
        return m_showSetupHelpButton;
    m_showSetupHelpButton = new PlainButton(m_headerBar);
    m_showSetupHelpButton->hide();
    m_showSetupHelpButton->contentLayout()->setSpacing(6);
    m_showSetupHelpButton->addToLabel(symbolLabel(QStringLiteral("info.circle"), Palette::appAccent(), 12));
    m_showSetupHelpButton->addToLabel(
        textLabel(QStringLiteral("Show Setup Help"), interfaceFont(12), Palette::appAccent()));
    connect(m_showSetupHelpButton, &QAbstractButton::clicked, this, [this] { setShowSetupHelp(true); });
    static_cast<QHBoxLayout*>(m_headerBar->layout())->insertWidget(0, m_showSetupHelpButton);
    return m_showSetupHelpButton;
}

QWidget* TerminalView::makeComposer()
{
    // The composer's callback makes the same context-lost mark that clearTerminal makes.
    return new TerminalMessageEditor(
        m_appState, m_terminalState, [this] { m_appState.markSharedPagesContextLost(m_projectID); }, this);
}

void TerminalView::startShell()
{
    // The wrapper ignores this when its shell has already started.
    m_terminalWrapper->startShell();
}

void TerminalView::makeTerminal(ShellStart shellStart)
{
    // Takes all the height the header, the help and the composer leave.
    m_terminalWrapper = new TerminalWrapper(m_terminalState, m_terminalKey, shellStart, this);
    m_terminalWrapper->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stretch factor 1 gives the terminal the remaining height. After a clear, the rebuilt wrapper
    // lands in the same slot because the help box's index is unchanged.
    m_layout->insertWidget(m_layout->indexOf(m_setupHelpBox) + 1, m_terminalWrapper, 1);
    // The focus proxy is set again on every rebuild, since the previous view is deleted with its
    // wrapper.
    setFocusProxy(m_terminalWrapper->terminalView());
}

void TerminalView::setShowSetupHelp(bool show)
{
    m_showSetupHelp = show;
    // Hiding creates the button if it does not exist yet; showing only hides a button that already
    // exists.
    if (!show)
        showSetupHelpButton()->show();
    else if (m_showSetupHelpButton)
        m_showSetupHelpButton->hide();
    // Heights mean nothing before the pane is on screen, so there it switches the box's visibility
    // directly.
    if (isVisible())
        animateSetupHelp(show);
    else
        m_setupHelpBox->setVisible(show);
}

void TerminalView::animateSetupHelp(bool show)
{
    // The box's height moves; the help inside keeps its full height and is cut off, not squeezed.
    const int from = m_setupHelpBox->isVisible() ? m_setupHelpBox->height() : 0;
    m_setupHelpAnimation->stop();
    // The help is measured at the pane's width to find the height the box opens to.
    const int fullHeight = m_setupHelpBox->contentHeight(width());
    // The cap is set before show() so the box never appears at full height for a frame.
    m_setupHelpBox->setMaximumHeight(from);
    m_setupHelpBox->show();
    m_setupHelpAnimation->setStartValue(from);
    m_setupHelpAnimation->setEndValue(show ? fullHeight : 0);
    m_setupHelpAnimation->start();
}

void TerminalView::requestClear()
{
    // A second request is ignored while the QPointer still points at an alert; the pointer becomes
    // null once that alert is destroyed.
    if (m_clearConfirmation)
        return;
    m_showingClearConfirmation = true;

    // The window's own alert, like the page and project alerts.
    auto* alert = new WorkspaceAlert(QStringLiteral("Clear Terminal?"),
                                     QStringLiteral("This will clear the terminal output and restart the session."), this);
    // Cancel is the default button, so pressing Enter does not clear.
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), WorkspaceAlert::Role::cancel);
    alert->addButton(QStringLiteral("Clear"), WorkspaceAlert::Role::destructive, [this] { clearTerminal(); });
    alert->setDefaultButton(cancel);
    // finished fires for either answer, so the flag resets on Cancel and Clear alike.
    connect(alert, &QDialog::finished, this, [this] { m_showingClearConfirmation = false; });
    m_clearConfirmation = alert;
    // open() returns at once; the answer arrives later through the button callbacks.
    alert->open();
}

void TerminalView::clearTerminal()
{
    // The context mark and the not-running state are set before the old wrapper is discarded.
    m_appState.markSharedPagesContextLost(m_projectID);
    m_terminalState->setRunning(false);
    // The key is renewed before makeTerminal so the new wrapper receives it as its identity.
    m_terminalKey = QUuid::createUuid();

    // Discarding the old terminal hangs up its shell; its output goes with it.
    delete m_terminalWrapper;
    // The replacement always starts its shell at once, whatever start mode the pane was built
    // with.
    makeTerminal(ShellStart::now);
    // Focus is moved only while shown, so a clear made off screen does not move focus.
    if (isVisible())
        m_terminalWrapper->terminalView()->setFocus();
}

WorkspaceAlert* TerminalView::clearConfirmation() const
{
    return m_clearConfirmation;
}
