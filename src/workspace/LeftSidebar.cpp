/*
 * Builds the workspace's left column and keeps its page rows in step with AppState. The
 * constructor lays out a fixed header, a scrolling page list and a bottom row, then connects the
 * state's project signals to refresh and its page edits to refreshTitle. refresh rebuilds the rows
 * from the current project's pages, reusing rows by page id and deleting the others. m_rows maps
 * each page to its row and m_rowOrder records the order shown. Row clicks are forwarded through
 * Callbacks, and any of them may be empty.
 */
#include "workspace/LeftSidebar.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "app/SlimScrollBar.h"
#include "app/ShowingProjectsList.h"
#include "terminal/PaneWidgets.h"
#include "workspace/SidebarButton.h"
#include "workspace/WorkspaceStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One line in the row: a title holding line or paragraph breaks shows them as spaces.
QString rowTitle(const Page& page)
{
    // An empty title gets a fixed label; any other title is edited in a local copy, so the page is
    // left untouched.
    if (page.title.isEmpty())
        return QStringLiteral("New Page");
    QString title = page.title;
    for (QChar& ch : title) {
        if (ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator || ch == u'\n' || ch == u'\r')
            ch = u' ';
    }
    return title;
}

} // namespace

LeftSidebar::LeftSidebar(AppState& appState, ShowingProjectsList& showingProjectsList, Callbacks callbacks,
                         QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_showingProjectsList(showingProjectsList)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("leftSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16 + 24);
    header->addWidget(WorkspaceStyle::makeLogo(this));
    header->addStretch(1);
    column->addLayout(header);

    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(16, 0, 16, 24);
    nameRow->setSpacing(8);
    m_projectName = new ElidedLabel(QString(), WorkspaceStyle::titleFont(16, 1.12), Qt::white, this);
    m_projectName->setObjectName(QStringLiteral("sidebarProjectName"));
    nameRow->addWidget(m_projectName, 1);
    column->addLayout(nameRow);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarPages"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::install(scroll, SlimScrollBar::listLook());
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    m_pageList = new QVBoxLayout(list);
    m_pageList->setContentsMargins(8, 0, 8, 0);
    m_pageList->setSpacing(8);

    // The heading's face is not shipped: it is drawn in the system font.
    QFont headingFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    headingFont.setPixelSize(12);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.84);
    auto* heading = new ElidedLabel(QStringLiteral("PAGES"), headingFont, WorkspaceStyle::withOpacity(Qt::white, 0.6), list);
    heading->setObjectName(QStringLiteral("sidebarPagesHeading"));
    auto* headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(20, 0, 20, 0);
    headingRow->addWidget(heading);
    m_pageList->addLayout(headingRow);

    // This row only forwards the click, so an unset onAddPage makes the click do nothing.
    m_addPageRow = new SidebarButton(QStringLiteral("Add Page"), QStringLiteral("plus"), false, false, [this] {
        if (m_callbacks.onAddPage)
            m_callbacks.onAddPage();
    }, std::nullopt, {}, list);
    m_addPageRow->setObjectName(QStringLiteral("addPageRow"));
    m_pageList->addWidget(m_addPageRow);
    // The stretch keeps the rows packed at the top. refresh inserts page rows between the heading
    // at index 0 and the add-page row, so the add-page row and this stretch always stay last.
    m_pageList->addStretch(1);
    scroll->setWidget(list);
    // setWidget() turns the background on; the column's colour shows through instead.
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(8, 16, 8, 16);
    bottom->setSpacing(12);
    m_allProjectsRow = new SidebarButton(QStringLiteral("All Projects"), QStringLiteral("Back"), false, false,
                                         [this] { m_showingProjectsList.set(true); }, std::nullopt, {}, this);
    m_allProjectsRow->setObjectName(QStringLiteral("allProjectsRow"));
    bottom->addWidget(m_allProjectsRow);
    column->addLayout(bottom);

    // Both project-wide signals rebuild the whole list, while a single page edit only updates that
    // page's row.
    connect(&m_appState, &AppState::projectsChanged, this, &LeftSidebar::refresh);
    connect(&m_appState, &AppState::currentProjectChanged, this, &LeftSidebar::refresh);
    connect(&m_appState, &AppState::pageEdited, this, &LeftSidebar::refreshTitle);
    // One fill at construction makes the list correct before any signal arrives.
    refresh();
}

void LeftSidebar::setSelectedPageID(const std::optional<QUuid>& pageID)
{
    m_selectedPageID = pageID;
    // Each key is compared with the optional, so nullopt clears every row, and an id with no row
    // leaves none selected.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(m_selectedPageID == it.key());
}

QString LeftSidebar::projectName() const
{
    return m_projectName->text();
}

QList<SidebarButton*> LeftSidebar::pageRows() const
{
    QList<SidebarButton*> rows;
    // Walks m_rowOrder rather than the hash, because QHash iterates in no fixed order.
    for (const QUuid& id : m_rowOrder)
        rows << m_rows.value(id);
    return rows;
}

QUuid LeftSidebar::shownProjectID() const
{
    // Gives a null QUuid when there is no current project or when its id is not in the projects
    // list; refresh then lists no pages.
    const std::optional<Project>& current = m_appState.currentProject();
    if (!current)
        return {};
    for (const Project& project : m_appState.projects())
        if (project.id == current->id)
            return project.id;
    return {};
}

SidebarButton* LeftSidebar::makePageRow(const QUuid& pageID)
{
    // A new row starts with no title and the notShared status, and refresh sets both right away.
    // Both lambdas capture the page id by value, so a reused row always reports its own page.
    auto* row = new SidebarButton(QString(), std::nullopt, false, true, [this, pageID] {
        if (m_callbacks.onSelectPage)
            m_callbacks.onSelectPage(pageID);
    }, PageStatus::notShared, [this, pageID] {
        if (m_callbacks.onDeletePage)
            m_callbacks.onDeletePage(pageID);
    });
    row->setObjectName(QStringLiteral("pageRow"));
    return row;
}

void LeftSidebar::refresh()
{
    const std::optional<Project>& current = m_appState.currentProject();
    m_projectName->setText(current ? current->name : QStringLiteral("No Project"));

    const QUuid projectID = shownProjectID();
    QList<Page> pages;
    if (!projectID.isNull()) {
        for (const Project& project : m_appState.projects()) {
            if (project.id == projectID) {
                pages = project.pages;
                break;
            }
        }
    }

    // Rows are kept by page id, so a row's hover and dialog state survive every refresh that keeps
    // its page; only the order in the list is laid out again.
    QHash<QUuid, SidebarButton*> kept;
    QList<QUuid> order;
    for (const Page& page : pages) {
        if (kept.contains(page.id))
            continue; // a repeated id shows once, as the first page with it is the one addressed
        // take removes the row from m_rows, so whatever is left there after the loop belongs to
        // pages that are no longer listed.
        SidebarButton* row = m_rows.take(page.id);
        if (!row)
            row = makePageRow(page.id);
        row->setTitle(rowTitle(page));
        row->setStatusIcon(page.status);
        row->setSelected(m_selectedPageID == page.id);
        kept.insert(page.id, row);
        order << page.id;
    }
    // Leftover rows leave the layout and are hidden at once, so they vanish from the screen before
    // their deferred deletion.
    for (SidebarButton* gone : std::as_const(m_rows)) {
        m_pageList->removeWidget(gone);
        gone->hide();
        // The row may be inside its own dialog's answer right now.
        gone->deleteLater();
    }
    m_rows = kept;
    m_rowOrder = order;

    // Every kept row is taken out and inserted again in the new order. removeWidget does not
    // delete the widget, so this only reorders. For example, pages [A, B] becoming [B, A] put B at
    // index 1 and A at index 2, after the heading.
    for (const QUuid& id : std::as_const(m_rowOrder))
        m_pageList->removeWidget(m_rows.value(id));
    const int firstRowIndex = 1; // after the heading
    for (int i = 0; i < m_rowOrder.size(); ++i) {
        SidebarButton* row = m_rows.value(m_rowOrder[i]);
        m_pageList->insertWidget(firstRowIndex + i, row);
        // A row added to a list that is already visible stays hidden until it is shown, so every
        // row is shown here, including ones just made.
        row->show();
    }
}

void LeftSidebar::refreshTitle(const QUuid& projectID, const QUuid& pageID)
{
    // Edits to other projects' pages are ignored, as is a page that has no row or is missing from
    // the state.
    if (projectID != shownProjectID())
        return;
    SidebarButton* row = m_rows.value(pageID);
    const Page* page = m_appState.page(projectID, pageID);
    if (row && page) {
        row->setTitle(rowTitle(*page));
        row->setStatusIcon(page->status);
    }
}

void LeftSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::appBorder());
}
