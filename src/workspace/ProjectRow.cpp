/*
 * Draws one project as a hoverable row and runs the menu and two alerts behind its "More" button.
 * The constructor builds the icon, name, age label and button, and refreshTexts fills the texts
 * from the row's own Project copy and the injected clock; setProject and each showing refresh them
 * again. The menu's Edit and Delete queue the rename or delete alert for after the menu has
 * closed. Each open alert is held in a QPointer that is cleared, followed by alertClosed, when the
 * alert finishes. Renaming goes straight to AppState, while deleting goes through the onDelete
 * callback.
 */
#include "workspace/ProjectRow.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "platform/Icons.h"
#include "terminal/PaneWidgets.h"
#include "workspace/WorkspaceAlert.h"
#include "workspace/WorkspaceStyle.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace {

const QColor& rowColour()
{
    static const QColor colour = Color::fromHex(u"1C1E22");
    return colour;
}

// The 32-point square with the cube symbol.
class ProjectIcon final : public QWidget {
public:
    explicit ProjectIcon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(32, 32);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), rowColour());
        painter.setPen(QPen(WorkspaceStyle::withOpacity(Qt::white, 0.6), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const QPixmap cube = Icons::symbolPixmap(QStringLiteral("cube"), Qt::white, 16, devicePixelRatioF());
        painter.drawPixmap(QPoint(8, 8), cube);
    }
};

} // namespace

QString ProjectRow::relativeTime(Timestamp updatedAt, Timestamp now)
{
    // Seconds become whole minutes, truncated toward zero: 150 seconds gives 2.5, then 2. An
    // updatedAt in the future gives a negative value and so "just now".
    const double minutes = std::trunc((now - updatedAt) / 60.0);
    // A damaged stored date can give any double; it must not overflow the conversion below.
    if (!std::isfinite(minutes) || minutes < 1)
        return QStringLiteral("just now");
    // Just under 2^63 (about 9.22e18), so larger values are clamped to the qint64 maximum instead
    // of being converted out of range.
    constexpr double kLargestMinutes = 9.2e18;
    const qint64 wholeMinutes = minutes >= kLargestMinutes ? std::numeric_limits<qint64>::max() : qint64(minutes);
    // With integer division, 59 gives "59min ago", 60 gives "1h ago", 1439 gives "23h ago", 1440
    // gives "1d ago" and 3000 gives "2d ago".
    if (wholeMinutes <= 59)
        return QString::number(wholeMinutes) + QStringLiteral("min ago");
    if (wholeMinutes <= 1439)
        return QString::number(wholeMinutes / 60) + QStringLiteral("h ago");
    return QString::number(wholeMinutes / 1440) + QStringLiteral("d ago");
}

ProjectRow::ProjectRow(AppState& appState, const Project& project, bool isSelected, std::function<void()> onSelect,
                       std::function<void()> onDelete, const Clock& clock, QWidget* parent)
    : HoverRow(parent)
    , m_appState(appState)
    , m_project(project)
    , m_isSelected(isSelected)
    , m_onSelect(std::move(onSelect))
    , m_onDelete(std::move(onDelete))
    , m_clock(clock)
{
    setObjectName(QStringLiteral("projectRow"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab reaches the row, then its "More" button; Return or Space opens the project.
    setFocusPolicy(Qt::TabFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(16);
    row->addWidget(new ProjectIcon(this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    const QColor textColour = Color::fromHex(u"EEEEEE");
    // A long name is cut short with an ellipsis, so the row and its "More" image stay inside the panel.
    m_name = new ElidedLabel(QString(), WorkspaceStyle::titleFont(20, 1.4), textColour, this);
    m_name->setObjectName(QStringLiteral("projectRowName"));
    texts->addWidget(m_name);
    m_lastEdited = PaneWidgets::textLabel(QString(), WorkspaceStyle::textFont(12, 0.84), textColour, this);
    m_lastEdited->setObjectName(QStringLiteral("projectRowLastEdited"));
    // Presses on the age text pass through to the row underneath.
    m_lastEdited->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_lastEdited);
    row->addLayout(texts, 1);

    m_more = new PlainButton(this);
    m_more->setObjectName(QStringLiteral("projectRowMore"));
    m_more->setFixedSize(24, 24);
    auto* moreImage = new QLabel;
    moreImage->setFixedSize(24, 24);
    moreImage->setPixmap(Icons::imagePixmap(QStringLiteral("More"), QSize(24, 24), devicePixelRatioF()));
    m_more->addToLabel(moreImage);
    connect(m_more, &QAbstractButton::clicked, this, &ProjectRow::showMenu);
    row->addWidget(m_more, 0, Qt::AlignVCenter);

    // The clock is read here for the first age text.
    refreshTexts();
}

void ProjectRow::setProject(const Project& project, bool isSelected)
{
    m_project = project;
    m_isSelected = isSelected;
    // The age is worked out again from the clock, not only the name.
    refreshTexts();
}

void ProjectRow::refreshTexts()
{
    m_name->setText(m_project.name);
    m_lastEdited->setText(QStringLiteral("Last edited ") + relativeTime(m_project.updatedAt, m_clock.now()));
}

QString ProjectRow::nameText() const
{
    return m_name->text();
}

QString ProjectRow::lastEditedText() const
{
    return m_lastEdited->text();
}

void ProjectRow::setHovered(bool hovered)
{
    // An unchanged state causes no repaint.
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    update();
}

QColor ProjectRow::background() const
{
    // Transparent makes paintEvent skip the fill, so only a hovered row shows the rounded
    // background.
    return m_isHovered ? rowColour() : QColor(Qt::transparent);
}

void ProjectRow::showMenu()
{
    // Only one menu per row: a second click while it is open is ignored.
    if (m_menu)
        return;
    auto* menu = new WorkspaceAlert(QString(), QString(), this);
    menu->setObjectName(QStringLiteral("projectRowMenu"));
    // The menu shows no title of its own; the window system's title and the screen reader name
    // the project it acts on.
    menu->setWindowTitle(m_project.name);
    menu->addButton(QStringLiteral("Edit"), WorkspaceAlert::Role::normal, [this] {
        // The rename alert starts from the current name, because the field is seeded from
        // m_editedName.
        m_editedName = m_project.name;
        // After this alert has gone: one alert at a time over the window.
        QMetaObject::invokeMethod(this, &ProjectRow::showEditDialog, Qt::QueuedConnection);
    });
    menu->addButton(QStringLiteral("Delete"), WorkspaceAlert::Role::destructive,
                    [this] { QMetaObject::invokeMethod(this, &ProjectRow::showDeleteConfirmation, Qt::QueuedConnection); });
    // Cancel carries no action of its own.
    menu->addButton(QStringLiteral("Cancel"), WorkspaceAlert::Role::cancel);
    m_menu = menu;
    // Answered is gone, even before the alert object itself is deleted.
    connect(menu, &QDialog::finished, this, [this] {
        m_menu = nullptr;
        emit alertClosed();
    });
    menu->open();
}

void ProjectRow::showEditDialog()
{
    // Only one rename alert at a time, even if it is queued twice.
    if (m_editDialog)
        return;
    auto* alert = new WorkspaceAlert(QStringLiteral("Edit Project Name"),
                                     QStringLiteral("Enter a new name for this project"), this);
    alert->setObjectName(QStringLiteral("editProjectNameAlert"));
    QLineEdit* field = alert->addTextField(QStringLiteral("Project name"), m_editedName);
    // Every change is kept, so Save reads the latest text.
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_editedName = text; });
    // Cancelling drops the draft.
    alert->addButton(QStringLiteral("Cancel"), WorkspaceAlert::Role::cancel, [this] { m_editedName.clear(); });
    QPushButton* save = alert->addButton(QStringLiteral("Save"), WorkspaceAlert::Role::normal, [this] {
        // An empty field renames nothing.
        if (!m_editedName.isEmpty())
            m_appState.renameProject(m_project.id, m_editedName);
    });
    alert->setDefaultButton(save);
    m_editDialog = alert;
    // Answered is gone, even before the alert object itself is deleted.
    connect(alert, &QDialog::finished, this, [this] {
        m_editDialog = nullptr;
        emit alertClosed();
    });
    alert->open();
}

void ProjectRow::showDeleteConfirmation()
{
    if (m_deleteConfirmation)
        return;
    auto* alert = new WorkspaceAlert(QStringLiteral("Delete Project?"),
        QStringLiteral("Are you sure you want to delete \"") + m_project.name
            + QStringLiteral("\"? This action cannot be undone."),
        this);
    alert->setObjectName(QStringLiteral("deleteProjectAlert"));
    alert->addButton(QStringLiteral("Cancel"), WorkspaceAlert::Role::cancel);
    alert->addButton(QStringLiteral("Delete"), WorkspaceAlert::Role::destructive, [this] {
        // The owner decides what deleting means. ProjectsListView's callback deletes the project
        // in AppState, which can lead to this row being scheduled for deletion.
        if (m_onDelete)
            m_onDelete();
    });
    m_deleteConfirmation = alert;
    // Answered is gone, even before the alert object itself is deleted.
    connect(alert, &QDialog::finished, this, [this] {
        m_deleteConfirmation = nullptr;
        emit alertClosed();
    });
    alert->open();
}

void ProjectRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = background();
    // A fully transparent background is skipped, so an unhovered row paints only the focus ring,
    // if any.
    if (fill.alpha() != 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, fill);
    }
    // The ring is drawn over the fill, with the same 8-point corner radius.
    if (PaneWidgets::showsKeyboardFocus(this))
        PaneWidgets::drawFocusRing(painter, rect(), 8);
}

void ProjectRow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Auto-repeat is ignored, so holding the key opens the project once.
        if (!event->isAutoRepeat())
            activated();
        // These keys are consumed here and never reach HoverRow.
        return;
    default:
        HoverRow::keyPressEvent(event);
    }
}

void ProjectRow::showEvent(QShowEvent* event)
{
    // The age is worked out again whenever the row is shown; nothing redraws it as time passes.
    refreshTexts();
    QWidget::showEvent(event);
}

void ProjectRow::activated()
{
    // With no callback, activating the row does nothing.
    if (m_onSelect)
        m_onSelect();
}
