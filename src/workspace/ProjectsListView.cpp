#include "workspace/ProjectsListView.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "app/SlimScrollBar.h"
#include "app/ShowingProjectsList.h"
#include "platform/Icons.h"
#include "terminal/PaneWidgets.h"
#include "workspace/CreateProjectSheet.h"
#include "workspace/ProjectRow.h"
#include "workspace/WorkspaceStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPanelWidth = 900;
constexpr int kPanelHeight = 672;

// The browser's panel: a square-cornered 1-point outline in the border colour.
class OutlinedPanel final : public QWidget {
public:
    explicit OutlinedPanel(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::appBackground());
        painter.setPen(QPen(Palette::appBorder(), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The header bar with a 1-point line along its bottom edge.
class HeaderBar final : public QWidget {
public:
    explicit HeaderBar(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Color::fromHex(u"121418"));
        painter.fillRect(QRect(0, height() - 1, width(), 1), Color::fromHex(u"242529"));
    }
};

} // namespace

ProjectsListView::ProjectsListView(AppState& appState, ShowingProjectsList& showingProjectsList, const Clock& clock,
                                   QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_showingProjectsList(showingProjectsList)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("projectsListView"));
    // Every pixel is painted here, so what lies under the browser is not painted at all, and the
    // opaque header and panel keep the background from being drawn where they cover it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The browser never holds the window at its size: a smaller window gets a smaller panel.
    setMinimumSize(1, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = makeHeader();
    column->addWidget(m_header);
    column->addStretch(1);
    m_panel = makePanel();
    column->addWidget(m_panel, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(&m_appState, &AppState::projectsChanged, this, &ProjectsListView::refreshRows);
    connect(&m_appState, &AppState::currentProjectChanged, this, &ProjectsListView::refreshRows);
    refreshRows();
}

QWidget* ProjectsListView::makeHeader()
{
    auto* header = new HeaderBar(this);
    header->setObjectName(QStringLiteral("projectsHeaderBar"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(WorkspaceStyle::makeLogo(header));
    row->addStretch(1);
    return header;
}

QWidget* ProjectsListView::makePanel()
{
    auto* panel = new OutlinedPanel(this);
    panel->setObjectName(QStringLiteral("projectsPanel"));
    panel->setFixedSize(kPanelWidth, kPanelHeight); // until the view has a size
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 48, 24, 48);
    column->setSpacing(32);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(24, 0, 24, 0);
    auto* title = PaneWidgets::textLabel(QStringLiteral("Your Projects"), WorkspaceStyle::titleFont(32), Palette::appText(), panel);
    title->setObjectName(QStringLiteral("yourProjectsTitle"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_createButton = new FilledButton(QStringLiteral("Create Project"), QStringLiteral("plus"), panel);
    m_createButton->setObjectName(QStringLiteral("createProjectButton"));
    m_createButton->setFills(Palette::appAccent(), Palette::appAccent());
    connect(m_createButton, &QAbstractButton::clicked, this, &ProjectsListView::openCreateProjectSheet);
    titleRow->addWidget(m_createButton, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    m_content = new QStackedWidget(panel);
    auto* scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("projectsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the keyboard themselves; the list around them would be a stop that shows nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    SlimScrollBar::install(scroll, SlimScrollBar::listLook());
    scroll->viewport()->setAutoFillBackground(false);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProjectsListView::followPointer);
    m_list = new QWidget;
    m_rowLayout = new QVBoxLayout(m_list);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(16);
    m_rowLayout->addStretch(1);
    scroll->setWidget(m_list);
    // setWidget() turns the background on; the column's colour shows through instead.
    m_list->setAutoFillBackground(false);
    m_content->addWidget(scroll);
    m_emptyState = makeEmptyState();
    m_content->addWidget(m_emptyState);
    column->addWidget(m_content, 1);
    return panel;
}

QWidget* ProjectsListView::makeEmptyState()
{
    auto* empty = new QWidget(m_content);
    empty->setObjectName(QStringLiteral("projectsEmptyState"));
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(16);
    column->addStretch(1);
    const QColor text = Palette::appText();
    column->addWidget(PaneWidgets::symbolLabel(QStringLiteral("folder"), WorkspaceStyle::withOpacity(text, 0.3), 48, empty),
                      0, Qt::AlignHCenter);
    auto* heading = PaneWidgets::textLabel(QStringLiteral("No projects yet"), WorkspaceStyle::titleFont(20),
                                           WorkspaceStyle::withOpacity(text, 0.5), empty);
    heading->setObjectName(QStringLiteral("noProjectsHeading"));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* hint = PaneWidgets::textLabel(QStringLiteral("Create your first project to get started"),
                                        WorkspaceStyle::textFont(14), WorkspaceStyle::withOpacity(text, 0.3), empty);
    hint->setObjectName(QStringLiteral("noProjectsHint"));
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return empty;
}

QList<ProjectRow*> ProjectsListView::rows() const
{
    QList<ProjectRow*> rows;
    for (const QUuid& id : m_rowOrder)
        rows << m_rows.value(id);
    return rows;
}

bool ProjectsListView::showsEmptyState() const
{
    return m_content->currentWidget() == m_emptyState;
}

void ProjectsListView::refreshRows()
{
    if (!isVisible()) {
        m_rowsOutdated = true;
        return;
    }
    m_rowsOutdated = false;
    const std::optional<Project>& current = m_appState.currentProject();
    QHash<QUuid, ProjectRow*> kept;
    QList<QUuid> order;
    for (const Project& project : m_appState.projects()) {
        if (kept.contains(project.id))
            continue;
        const bool isSelected = current && current->id == project.id;
        ProjectRow* row = m_rows.take(project.id);
        if (row) {
            row->setProject(project, isSelected);
        } else {
            const QUuid id = project.id;
            row = new ProjectRow(m_appState, project, isSelected, [this, id] { openProject(id); },
                                 [this, id] { m_appState.deleteProject(id); }, m_clock, m_list);
            // Once the alert has gone from the screen, the row under the pointer is the lit one.
            connect(row, &ProjectRow::alertClosed, this, &ProjectsListView::followPointer, Qt::QueuedConnection);
        }
        kept.insert(project.id, row);
        order << project.id;
    }
    for (ProjectRow* gone : std::as_const(m_rows)) {
        m_rowLayout->removeWidget(gone);
        gone->hide();
        // The row may be inside its own alert's answer right now.
        gone->deleteLater();
    }
    m_rows = kept;
    m_rowOrder = order;
    for (const QUuid& id : std::as_const(m_rowOrder))
        m_rowLayout->removeWidget(m_rows.value(id));
    for (int i = 0; i < m_rowOrder.size(); ++i) {
        ProjectRow* row = m_rows.value(m_rowOrder[i]);
        m_rowLayout->insertWidget(i, row);
        row->show();
    }
    m_content->setCurrentWidget(m_rowOrder.isEmpty() ? m_emptyState : m_content->widget(0));
    // Rows came and went under the pointer; lay them out now so the pointer finds the right one.
    m_list->layout()->activate();
    followPointer();
}

void ProjectsListView::resizeEvent(QResizeEvent* event)
{
    // 900 × 672 where the window has room, else what there is below the header: the list scrolls
    // and the rows' "More" buttons and "Create Project" stay inside.
    const int belowHeader = height() - m_header->sizeHint().height();
    m_panel->setFixedSize(std::min(kPanelWidth, width()), std::max(0, std::min(kPanelHeight, belowHeader)));
    QWidget::resizeEvent(event);
}

void ProjectsListView::followPointer()
{
    for (ProjectRow* row : std::as_const(m_rows))
        row->followPointer();
}

void ProjectsListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_rowsOutdated)
        refreshRows();
    // The keyboard comes along, so that Tab starts among the browser's controls.
    QWidget* focus = QApplication::focusWidget();
    if (focus != this && !isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
}

bool ProjectsListView::focusNextPrevChild(bool next)
{
    // Tab goes round the browser's own controls: the workspace it covers is out of reach.
    QWidget* start = QApplication::focusWidget();
    if (start != this && !isAncestorOf(start))
        start = this;
    QWidget* candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != this && isAncestorOf(candidate) && (candidate->focusPolicy() & Qt::TabFocus)
            && candidate->isVisibleTo(this) && candidate->isEnabled()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    return false;
}

void ProjectsListView::openProject(const QUuid& projectID)
{
    ProjectRow* row = m_rows.value(projectID);
    if (!row)
        return;
    // The row's copy, as the row shows it.
    const Project project = row->project();
    m_appState.setCurrentProject(project);
    m_appState.saveProjects();
    m_showingProjectsList.set(false);
}

void ProjectsListView::openCreateProjectSheet()
{
    if (m_sheet)
        return;
    m_sheet = new CreateProjectSheet(m_newProjectName, [this](const QString& name) { m_newProjectName = name; },
                                     [this] { createProject(); }, [this] { cancelCreateProject(); }, this);
    m_sheet->open();
}

void ProjectsListView::createProject()
{
    if (m_newProjectName.isEmpty())
        return;
    m_appState.createProject(m_newProjectName);
    m_newProjectName.clear();
    closeSheet();
    m_showingProjectsList.set(false);
}

void ProjectsListView::cancelCreateProject()
{
    m_newProjectName.clear();
    closeSheet();
}

void ProjectsListView::closeSheet()
{
    if (!m_sheet)
        return;
    CreateProjectSheet* sheet = m_sheet;
    m_sheet = nullptr;
    sheet->hide();
    sheet->deleteLater();
}

void ProjectsListView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::appBackground());
    // "Background" fills the view, its aspect ratio kept, centred and cut at the edges. It is drawn
    // straight onto the view, and only where the opaque header and panel leave it visible.
    const QSize own = Icons::imageSize(QStringLiteral("Background"));
    if (own.isEmpty() || width() == 0 || height() == 0)
        return;
    const qreal scale = std::max(qreal(width()) / own.width(), qreal(height()) / own.height());
    const QSize drawn = (QSizeF(own) * scale).toSize().expandedTo(size());
    const QPoint topLeft((width() - drawn.width()) / 2, (height() - drawn.height()) / 2);
    Icons::drawImage(painter, QStringLiteral("Background"), QRectF(topLeft, QSizeF(drawn)));
}
