/*
 * Lays out the current project's workspace and handles page actions. The sidebar's add, select and
 * delete requests change m_selectedPageID, and refreshEditor then keeps either one page editor or
 * the placeholder in the middle column. layoutColumns divides the view's width among the sidebar,
 * the strips, the editor area and the terminal panel, using the widths the dividers set.
 * chooseContent replaces the whole row with a project browser while AppState holds no projects.
 * Sending a page checks the current project's terminal, may ask through a single alert, and then
 * types text built from the page.
 */
#include "workspace/MainContentView.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "app/PageBinding.h"
#include "app/PageContent.h"
#include "editor/PageEditorPanel.h"
#include "terminal/PaneWidgets.h"
#include "terminal/TerminalState.h"
#include "terminal/TerminalView.h"
#include "workspace/DraggableDivider.h"
#include "workspace/LeftSidebar.h"
#include "workspace/ProjectsListView.h"
#include "workspace/TerminalPanel.h"
#include "workspace/WorkspaceAlert.h"
#include "workspace/WorkspaceStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The one place the page editor of the middle column is made. It tells how long ago a page was
// sent by the clock that stamped the sending.
QWidget* makePageEditor(PageBinding binding, std::function<void(const Page&)> onSendContext, const Clock& clock,
                        QWidget* parent)
{
    auto* editor = new PageEditorPanel(std::move(binding), std::move(onSendContext), parent);
    editor->setClock(&clock);
    return editor;
}

// The combined width of both drag strips, subtracted before the columns share the rest.
constexpr int kStrips = 2 * DraggableDivider::kStripWidth;

} // namespace

MainContentView::MainContentView(AppState& appState, ShowingProjectsList& showingProjectsList, const Clock& clock,
                                 QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_showingProjectsList(showingProjectsList)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("mainContentView"));
    // Built from the header's constants, so this view cannot get narrower than the sidebar, two
    // strips, the page column and the terminal column at their smallest.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    PaneWidgets::fillBackground(this, Palette::appBackground());

    m_columns = new QWidget(this);
    m_columns->setObjectName(QStringLiteral("workspaceColumns"));

    // The sidebar's three requests come back to this view's own handlers.
    m_sidebar = new LeftSidebar(m_appState, m_showingProjectsList,
        { [this] { onAddPage(); }, [this](const QUuid& id) { onSelectPage(id); },
          [this](const QUuid& id) { onDeletePage(id); } },
        m_columns);

    m_editorArea = new QWidget(m_columns);
    m_editorArea->setObjectName(QStringLiteral("pageEditorArea"));
    PaneWidgets::fillBackground(m_editorArea, Palette::appBackground());
    auto* editorLayout = new QVBoxLayout(m_editorArea);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = makePlaceholder();
    editorLayout->addWidget(m_placeholder);

    m_terminalPanel = new TerminalPanel(m_appState, m_columns);
    // Focus given to this view is passed on to the terminal panel.
    setFocusProxy(m_terminalPanel);

    // A drag starts from the width on screen.
    m_sidebarDivider = new DraggableDivider([this] { return qreal(m_sidebar->width()); },
        [this](qreal width) { setSidebarWidth(width); }, kInitialSidebarWidth, kMaxSidebarWidth, false, m_columns);
    m_terminalDivider = new DraggableDivider([this] { return qreal(m_terminalPanel->width()); },
        [this](qreal width) { setTerminalWidth(width); }, kMinTerminalWidth, kMaxTerminalWidth, true, m_columns);

    // A change to the project list can switch between the browser and the columns and can also
    // remove the selected page, so both steps run.
    connect(&m_appState, &AppState::projectsChanged, this, [this] {
        chooseContent();
        refreshEditor();
    });
    connect(&m_appState, &AppState::currentProjectChanged, this, &MainContentView::refreshEditor);
    chooseContent();
    refreshEditor();
}

QWidget* MainContentView::makePlaceholder()
{
    auto* placeholder = new QWidget(m_editorArea);
    placeholder->setObjectName(QStringLiteral("noPagePlaceholder"));
    auto* column = new QVBoxLayout(placeholder);
    column->setSpacing(16);
    column->addStretch(1);
    const QColor text = Palette::appText();
    auto* symbol = PaneWidgets::symbolLabel(QStringLiteral("doc.text"), WorkspaceStyle::withOpacity(text, 0.3), 48, placeholder);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* heading = PaneWidgets::textLabel(QStringLiteral("No Page Selected"), WorkspaceStyle::textFont(16),
                                           WorkspaceStyle::withOpacity(text, 0.7), placeholder);
    heading->setObjectName(QStringLiteral("placeholderHeading"));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* hint = PaneWidgets::textLabel(QStringLiteral("Create a new page to get started"), WorkspaceStyle::textFont(14),
                                        WorkspaceStyle::withOpacity(text, 0.5), placeholder);
    hint->setObjectName(QStringLiteral("placeholderHint"));
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return placeholder;
}

void MainContentView::setSidebarWidth(qreal width)
{
    m_sidebarWidth = width;
    layoutColumns();
}

void MainContentView::setTerminalWidth(qreal width)
{
    m_terminalWidth = width;
    layoutColumns();
}

void MainContentView::chooseContent()
{
    const bool noProjects = m_appState.projects().isEmpty();
    // The browser is made the first time there are no projects and then kept, and is only shown or
    // hidden afterwards; resizeEvent keeps it covering the view.
    if (noProjects && !m_projectBrowser) {
        m_projectBrowser = new ProjectsListView(m_appState, m_showingProjectsList, m_clock, this);
        m_projectBrowser->setGeometry(rect());
    }
    m_columns->setVisible(!noProjects);
    if (m_projectBrowser)
        m_projectBrowser->setVisible(noProjects);
}

void MainContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_projectBrowser)
        m_projectBrowser->setGeometry(rect());
    layoutColumns();
}

void MainContentView::layoutColumns()
{
    // The editor area takes what the two side columns leave. When the window is too narrow for
    // the widths chosen, the terminal column gives up width first, then the sidebar, down to their
    // own minimums, so the row stays inside the window and every control on screen; only a view
    // below its minimum size (never the window's) gets a row wider than itself.
    const int room = width() - kStrips;
    int sidebar = qRound(m_sidebarWidth);
    // The terminal is clamped first, against what the sidebar leaves. With 900 of room and chosen
    // widths of 220 and 800, the terminal gets max(300, min(800, 680)) = 680.
    const int terminal = std::max(int(kMinTerminalWidth), std::min(qRound(m_terminalWidth), room - sidebar));
    sidebar = std::max(int(kInitialSidebarWidth), std::min(sidebar, room - terminal));
    // Continuing that example, the sidebar keeps 220 and the editor gets 0, so it is hidden. With
    // 1200 of room, the same widths give 800, 220 and an editor of 180.
    const int editor = std::max(0, width() - sidebar - terminal - kStrips);
    const int strip = DraggableDivider::kStripWidth;
    const int h = height();
    // The container is the sum of the pieces, so it is wider than the view only when the minimums
    // alone do not fit.
    m_columns->setGeometry(0, 0, sidebar + strip + editor + strip + terminal, h);
    int x = 0;
    m_sidebar->setGeometry(x, 0, sidebar, h);
    x += sidebar;
    m_sidebarDivider->setGeometry(x, 0, strip, h);
    x += strip;
    m_editorArea->setGeometry(x, 0, editor, h);
    // A zero width hides the editor area rather than leaving an empty widget in place.
    m_editorArea->setVisible(editor > 0);
    x += editor;
    m_terminalDivider->setGeometry(x, 0, strip, h);
    x += strip;
    m_terminalPanel->setGeometry(x, 0, terminal, h);
    // These raises leave the two dividers on top of the columns' other children, with the editor
    // area above the sidebar and terminal panel.
    m_editorArea->raise();
    m_sidebarDivider->raise();
    m_terminalDivider->raise();
}

void MainContentView::setSelectedPageID(const std::optional<QUuid>& pageID)
{
    m_selectedPageID = pageID;
    m_sidebar->setSelectedPageID(pageID);
    refreshEditor();
}

std::optional<QUuid> MainContentView::projectOfSelectedPage() const
{
    const std::optional<Project>& current = m_appState.currentProject();
    if (!m_selectedPageID || !current)
        return std::nullopt;
    for (const Project& project : m_appState.projects()) {
        if (project.id != current->id)
            continue;
        for (const Page& page : project.pages)
            if (page.id == *m_selectedPageID)
                return project.id;
        return std::nullopt;
    }
    return std::nullopt;
}

void MainContentView::refreshEditor()
{
    const std::optional<QUuid> projectID = projectOfSelectedPage();
    // The editor that already shows the selected page of the current project is kept, so its state
    // survives repeated refreshes.
    const bool samePage = projectID && m_pageEditor && m_pageEditorPageID == *m_selectedPageID;
    if (samePage)
        return;
    // In every other case the old editor goes: the selection changed, was cleared, or is no longer
    // a page of the current project.
    if (m_pageEditor) {
        m_pageEditor->hide();
        // The editor may be inside one of its own callbacks.
        m_pageEditor->deleteLater();
        m_pageEditor = nullptr;
        m_pageEditorPageID = QUuid();
    }
    if (projectID) {
        m_pageEditor = makePageEditor(PageBinding(m_appState, *projectID, *m_selectedPageID),
                                      [this](const Page& page) { sendPageContext(page); }, m_clock, m_editorArea);
        m_pageEditorPageID = *m_selectedPageID;
        // The editor goes into the same layout as the placeholder, which is hidden below, so only
        // one of them shows.
        m_editorArea->layout()->addWidget(m_pageEditor);
        m_pageEditor->show();
    }
    m_placeholder->setVisible(!projectID);
}

void MainContentView::onAddPage()
{
    const std::optional<Project>& current = m_appState.currentProject();
    if (!current)
        return;
    const QUuid projectID = current->id;
    // The page is added before it is selected, so refreshEditor finds it in the current project.
    const Page page = m_appState.makePage(projectID);
    m_appState.addPage(page, projectID);
    setSelectedPageID(page.id);
}

void MainContentView::onSelectPage(const QUuid& pageID)
{
    setSelectedPageID(pageID);
}

void MainContentView::onDeletePage(const QUuid& pageID)
{
    if (!m_appState.currentProject())
        return;
    const QUuid projectID = m_appState.currentProject()->id;
    m_appState.deletePage(pageID, projectID);
    // Deleting a page that is not selected leaves the selection alone.
    if (m_selectedPageID != pageID)
        return;
    const std::optional<Project>& current = m_appState.currentProject();
    // currentProject is read again after deletePage. The first remaining page is selected, or the
    // placeholder shows when there are no pages left.
    if (current && !current->pages.isEmpty())
        setSelectedPageID(current->pages.front().id);
    else
        setSelectedPageID(std::nullopt);
}

void MainContentView::sendPageContext(const Page& page)
{
    if (!m_appState.currentProject())
        return;
    // Held before anything else changes the current project: the text and its return go to this
    // terminal.
    const std::shared_ptr<TerminalState> terminal = m_appState.currentProject()->terminalState;
    // Nothing is typed into a terminal whose shell has ended; the user is told why and given the
    // terminal's own advice.
    if (terminal && terminal->hasShellEnded()) {
        m_appState.tellUser(terminal->shellEndedTitle(),
            QStringLiteral("The page was not sent. ") + terminal->shellEndedAdvice());
        return;
    }
    // The page is typed as it is, for the agent; with only the shell there, every line of it would
    // run as a command.
    const TerminalView* pane = m_terminalPanel->pane(m_appState.currentProject()->id);
    // This check needs a pane for the current project; without a pane, the page is typed without
    // asking.
    if (pane && pane->terminalWrapper()->isShellInForeground()) {
        confirmSendingToTheShell(page, terminal);
        return;
    }
    typePageContext(page, terminal);
}

void MainContentView::confirmSendingToTheShell(const Page& page, const std::shared_ptr<TerminalState>& terminal)
{
    // While one confirmation is open, a further press is ignored instead of opening a second
    // alert.
    if (m_bareShellConfirmation)
        return;
    auto* alert = new WorkspaceAlert(QStringLiteral("Nothing is running in the terminal"),
                                     QStringLiteral("The shell would run each line of the page as a command."), this);
    alert->addButton(QStringLiteral("Send Anyway"), WorkspaceAlert::Role::destructive,
                     [this, page, terminal] { typePageContext(page, terminal); });
    alert->setDefaultButton(alert->addButton(QStringLiteral("Cancel"), WorkspaceAlert::Role::cancel));
    connect(alert, &QDialog::finished, this, [this] { m_bareShellConfirmation = nullptr; });
    m_bareShellConfirmation = alert;
    // open shows the alert window-modally and returns at once; the send happens later, if ever, in
    // the button's callback.
    alert->open();
}

WorkspaceAlert* MainContentView::bareShellConfirmation() const
{
    return m_bareShellConfirmation;
}

void MainContentView::typePageContext(const Page& page, const std::shared_ptr<TerminalState>& terminal)
{
    m_appState.trackUsage();

    QString text;
    // A page titled Plan with two exported pictures becomes "# Plan", a blank line, the context
    // text, then a blank line, "## Images" and one "- path" line for each picture.
    if (!page.title.isEmpty())
        text += QStringLiteral("# ") + page.title + QStringLiteral("\n\n");
    text += PageContent::contextText(page);
    const PageContent::ImageExport images = PageContent::exportImagesReporting(page.content);
    if (!images.paths.isEmpty()) {
        text += QStringLiteral("\n\n## Images\n");
        for (const QString& path : images.paths)
            text += QStringLiteral("- ") + path + QLatin1Char('\n');
    }
    // Pictures that could not be written are reported by count, and the text still goes out with
    // the paths that were written.
    if (images.notWritten > 0) {
        m_appState.tellUser(QStringLiteral("Pictures were not sent"),
            QStringLiteral("%1 of the page's pictures could not be written to %2, so the context was sent without them.")
                .arg(images.notWritten)
                .arg(images.folder.isEmpty() ? QStringLiteral("a private folder") : images.folder));
    }

    if (terminal)
        terminal->sendWithDelayedReturn(text);
    m_appState.setPageStatus(page.id, PageStatus::shared, m_clock.now());
}
