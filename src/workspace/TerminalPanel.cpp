#include "workspace/TerminalPanel.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "terminal/TerminalView.h"
#include "workspace/FirstFrame.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kLeadingLineWidth = 2;
} // namespace

QRect TerminalPanel::paneRect() const
{
    // The panes start after the leading line, so it hides no part of the terminal's first column.
    return rect().adjusted(kLeadingLineWidth, 0, 0, 0);
}

TerminalPanel::TerminalPanel(AppState& appState, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
{
    setObjectName(QStringLiteral("terminalPanel"));
    m_leadingLine = new QWidget(this);
    m_leadingLine->setObjectName(QStringLiteral("terminalPanelLeadingLine"));
    m_leadingLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_leadingLine->setAutoFillBackground(true);
    QPalette palette = m_leadingLine->palette();
    palette.setColor(QPalette::Window, Palette::appBorder());
    m_leadingLine->setPalette(palette);

    connect(&m_appState, &AppState::projectsChanged, this, &TerminalPanel::syncPanes);
    connect(&m_appState, &AppState::currentProjectChanged, this, &TerminalPanel::showCurrentPane);
    // Qt hands the keyboard even to a hidden widget that asks for it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isInHiddenPane(now))
            now->clearFocus();
    });
    syncPanes();
    FirstFrame::whenShown(this, [this] { startAfterFirstFrame(); });
}

TerminalView* TerminalPanel::currentPane() const
{
    const std::optional<Project>& current = m_appState.currentProject();
    return current ? m_panes.value(current->id) : nullptr;
}

bool TerminalPanel::isInHiddenPane(const QWidget* widget) const
{
    const TerminalView* current = currentPane();
    for (const TerminalView* pane : m_panes)
        if (pane != current && pane->isAncestorOf(widget))
            return true;
    return false;
}

void TerminalPanel::syncPanes()
{
    QHash<QUuid, TerminalView*> kept;
    for (const Project& project : m_appState.projects()) {
        if (kept.contains(project.id))
            continue;
        TerminalView* pane = m_panes.take(project.id);
        // A new pane starts its shell at once, shown or not.
        if (!pane && !m_makingPanesLater)
            pane = makePane(project);
        if (pane)
            kept.insert(project.id, pane);
    }
    // A project that left the list takes its pane and, with it, its shell.
    for (TerminalView* gone : std::as_const(m_panes)) {
        gone->hide();
        gone->deleteLater();
    }
    m_panes = kept;
    showCurrentPane();
}

TerminalView* TerminalPanel::makePane(const Project& project)
{
    const auto shellStart = m_shellsWaitForFirstFrame ? TerminalView::ShellStart::onRequest : TerminalView::ShellStart::now;
    auto* pane = new TerminalView(m_appState, project.terminalState, project.id, this, shellStart);
    pane->setGeometry(paneRect());
    pane->hide();
    return pane;
}

void TerminalPanel::startAfterFirstFrame()
{
    m_shellsWaitForFirstFrame = false;
    for (TerminalView* pane : std::as_const(m_panes))
        pane->startShell();
    makeNextMissingPane();
}

void TerminalPanel::makeNextMissingPane()
{
    for (const Project& project : m_appState.projects()) {
        if (m_panes.contains(project.id))
            continue;
        m_panes.insert(project.id, makePane(project));
        QTimer::singleShot(0, this, &TerminalPanel::makeNextMissingPane);
        return;
    }
    m_makingPanesLater = false;
}

void TerminalPanel::showCurrentPane()
{
    // A project made current before its turn gets its pane now.
    const std::optional<Project>& current = m_appState.currentProject();
    if (current && !m_panes.contains(current->id)) {
        for (const Project& project : m_appState.projects()) {
            if (project.id == current->id) {
                m_panes.insert(project.id, makePane(project));
                break;
            }
        }
    }
    TerminalView* shown = currentPane();
    for (TerminalView* pane : std::as_const(m_panes)) {
        if (pane == shown)
            continue;
        // A hidden pane must not keep the keyboard: typing would go into a shell nobody sees.
        // The focus is dropped, not handed to another pane.
        QWidget* focus = QApplication::focusWidget();
        if (focus && pane->isAncestorOf(focus))
            focus->clearFocus();
        pane->hide();
    }
    if (shown) {
        shown->setGeometry(paneRect());
        shown->show();
    }
    setFocusProxy(shown);
    m_leadingLine->raise();
}

void TerminalPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (TerminalView* pane : std::as_const(m_panes))
        pane->setGeometry(paneRect());
    m_leadingLine->setGeometry(0, 0, kLeadingLineWidth, height());
    m_leadingLine->raise();
}

void TerminalPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::appBackground());
}
