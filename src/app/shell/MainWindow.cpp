/*
 * Builds the top-level window around one content widget and routes every close through the window
 * delegate. A close is refused until the delegate's closeApproved signal sets a flag and closes
 * again. The quit shortcuts only emit quitRequested. When the marker variable is set, a filter on
 * the native window writes the marker line once, after the first exposure.
 */
#include "app/shell/MainWindow.h"

#include "app/Color.h"
#include "app/ConsoleLine.h"
#include "app/shell/WindowDelegate.h"

#include <QCloseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

MainWindow::MainWindow(WindowDelegate& windowDelegate, QWidget* parent)
    : QWidget(parent)
    , m_windowDelegate(windowDelegate)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tavix"));
    resize(1200, 800);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A terminal keeps every Ctrl+key for its program; there the same commands are on Ctrl+Shift,
    // as Linux terminals have them.
    for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_W, Qt::CTRL | Qt::SHIFT | Qt::Key_W}) {
        auto closeShortcut = new QShortcut(QKeySequence(keys), this);
        connect(closeShortcut, &QShortcut::activated, this, &QWidget::close);
    }
    for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::SHIFT | Qt::Key_Q}) {
        auto quitShortcut = new QShortcut(QKeySequence(keys), this);
        // Application-wide, unlike the close shortcuts, so quitting works whichever window has
        // focus.
        quitShortcut->setContext(Qt::ApplicationShortcut);
        connect(quitShortcut, &QShortcut::activated, this, &MainWindow::quitRequested);
    }

    connect(&m_windowDelegate, &WindowDelegate::closeApproved, this, [this] {
        m_closeApproved = true;
        close();
    });
}

void MainWindow::setContent(QWidget* content)
{
    layout()->addWidget(content);
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeApproved) {
        event->accept();
        return;
    }
    // The close is refused and the delegate is asked instead; only the close that follows
    // closeApproved is accepted.
    event->ignore();
    m_windowDelegate.windowShouldClose(this);
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Paints the app background over the whole window rectangle, behind the content.
    painter.fillRect(rect(), Palette::appBackground());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The filter goes on the native window handle, which exists once the window is shown; without
    // the variable no filter is installed and nothing is written.
    if (!m_firstFrameSeen && windowHandle() && qEnvironmentVariableIsSet(firstFrameMarkerVariable))
        windowHandle()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window paints while it handles its first exposure; the marker goes out right after.
    if (!m_firstFrameSeen && event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        m_firstFrameSeen = true;
        windowHandle()->removeEventFilter(this);
        // Deferred by one event-loop turn so that the line comes after this exposure has been
        // handled; the filter is removed first, so the line is written once.
        QTimer::singleShot(0, this, [] { writeConsoleLine(qEnvironmentVariable(firstFrameMarkerVariable)); });
    }
    return QWidget::eventFilter(watched, event);
}
