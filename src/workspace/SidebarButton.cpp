/*
 * Builds one sidebar row: a fixed 24-pixel leading image, an eliding title, and a close button
 * that is created only when it is first needed. Hover reaches the row through hoverChanged and
 * then setHovered, which shows or hides the close button and repaints. paintEvent draws the
 * selected or hovered background as a rounded rectangle. A click on the row runs the stored action
 * through activated and click, while the close button opens a delete confirmation whose Delete
 * button calls onClose. At most one confirmation exists at a time, tracked by a guarded pointer
 * that is cleared when the alert finishes.
 */
#include "workspace/SidebarButton.h"

#include "app/Color.h"
#include "platform/Icons.h"
#include "terminal/PaneWidgets.h"
#include "workspace/WorkspaceAlert.h"
#include "workspace/WorkspaceStyle.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Side of the square leading-image label and of asset images drawn into it; symbol glyphs are
// drawn at 16 instead, in refreshLeadingImage.
constexpr int kImageSize = 24;
constexpr int kCloseSize = 16;

// A function-local static, so the colour is built once on first use and shared by the selected
// fill and the half-transparent hover fill.
const QColor& selectedBackground()
{
    static const QColor colour = Color::fromHex(u"484848");
    return colour;
}
} // namespace

// The icon, status and callbacks are stored before the children are built, because
// refreshLeadingImage at the end reads m_icon and m_statusIcon and needs m_leadingImage to exist.
// The close button is not built here.
SidebarButton::SidebarButton(const QString& title, const std::optional<QString>& icon, bool isSelected,
                             bool showClose, std::function<void()> action, std::optional<PageStatus> statusIcon,
                             std::function<void()> onClose, QWidget* parent)
    : HoverRow(parent)
    , m_icon(icon)
    , m_isSelected(isSelected)
    , m_showClose(showClose)
    , m_statusIcon(statusIcon)
    , m_action(std::move(action))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("sidebarButton"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Passing `this` installs the layout on the row, which lets closeButton later reach it through
    // layout() to append the close button.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);

    m_leadingImage = new QLabel(this);
    m_leadingImage->setFixedSize(kImageSize, kImageSize);
    m_leadingImage->setAlignment(Qt::AlignCenter);
    // Clicks on the image pass through to the row, so the whole row stays clickable.
    m_leadingImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_leadingImage);

    m_title = new ElidedLabel(title, WorkspaceStyle::textFont(16, 1.12), Qt::white, this);
    m_title->setObjectName(QStringLiteral("sidebarButtonTitle"));
    // Stretch 1 gives the title all spare width, which pushes a later close button to the right
    // edge.
    row->addWidget(m_title, 1);

    refreshLeadingImage();
}

PlainButton* SidebarButton::closeButton()
{
    // Later calls return the same button. The first call builds it hidden, so visibility is left
    // to refreshCloseButton.
    if (m_closeButton)
        return m_closeButton;
    m_closeButton = new PlainButton(this);
    m_closeButton->hide();
    m_closeButton->setObjectName(QStringLiteral("sidebarButtonClose"));
    m_closeButton->setFixedSize(kCloseSize, kCloseSize);
    auto* closeImage = new QLabel;
    closeImage->setFixedSize(kCloseSize, kCloseSize);
    closeImage->setPixmap(Icons::imagePixmap(QStringLiteral("Close"), QSize(kCloseSize, kCloseSize), devicePixelRatioF()));
    m_closeButton->addToLabel(closeImage);
    // The close button never deletes directly: it opens the confirmation, and only the Delete
    // answer reaches m_onClose.
    connect(m_closeButton, &QAbstractButton::clicked, this, &SidebarButton::requestDelete);
    // The last item of the row, after the title.
    layout()->addWidget(m_closeButton);
    return m_closeButton;
}

QString SidebarButton::statusImageName(PageStatus status)
{
    // notShared breaks out to share the default image with any status not listed in the switch.
    switch (status) {
    case PageStatus::shared:
        return QStringLiteral("PageStatusShared");
    case PageStatus::contextLost:
        return QStringLiteral("PageStatusRemoved");
    case PageStatus::notShared:
        break;
    }
    return QStringLiteral("PageStatusDefault");
}

void SidebarButton::refreshLeadingImage()
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap;
    // Order of choice: an icon starting with an upper-case letter is an asset image at 24x24, any
    // other icon (including an empty string) is a white symbol at 16, and the status picks an
    // image only when there is no icon. For example, "Abc" goes to imagePixmap and "abc" goes to
    // symbolPixmap.
    if (m_icon && !m_icon->isEmpty() && m_icon->front().isUpper()) {
        m_leadingImageName = *m_icon;
        pixmap = Icons::imagePixmap(*m_icon, QSize(kImageSize, kImageSize), ratio);
    } else if (m_icon) {
        m_leadingImageName = *m_icon;
        pixmap = Icons::symbolPixmap(*m_icon, Qt::white, 16, ratio);
    } else if (m_statusIcon) {
        m_leadingImageName = statusImageName(*m_statusIcon);
        pixmap = Icons::imagePixmap(m_leadingImageName, QSize(kImageSize, kImageSize), ratio);
    } else {
        // With no image, the name is emptied so that leadingImageName reports none.
        m_leadingImageName.clear();
    }
    // The empty pixmap from the last branch clears any image shown before.
    m_leadingImage->setPixmap(pixmap);
    // An icon name keeps its 24-point frame even when nothing can be drawn for it.
    m_leadingImage->setVisible(m_icon.has_value() || m_statusIcon.has_value());
}

void SidebarButton::refreshCloseButton()
{
    // The button is built only when it must first be shown; the hiding branch never builds it.
    if (m_showClose && m_isHovered)
        closeButton()->show();
    else if (m_closeButton)
        m_closeButton->hide();
}

QString SidebarButton::title() const
{
    return m_title->text();
}

void SidebarButton::setTitle(const QString& title)
{
    m_title->setText(title);
}

void SidebarButton::setSelected(bool selected)
{
    // An unchanged value skips the repaint.
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    update();
}

void SidebarButton::setStatusIcon(std::optional<PageStatus> status)
{
    // An unchanged status skips the pixmap reload. While an icon is set, a status change has no
    // visible effect, because the icon branches come first in refreshLeadingImage.
    if (m_statusIcon == status)
        return;
    m_statusIcon = status;
    refreshLeadingImage();
}

void SidebarButton::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    refreshCloseButton();
    update();
}

QColor SidebarButton::background() const
{
    // Selected takes priority over hovered, so a selected row keeps its full fill under the
    // pointer. Hover gives the same colour at half its alpha.
    if (m_isSelected)
        return selectedBackground();
    if (m_isHovered)
        return WorkspaceStyle::withOpacity(selectedBackground(), 0.5);
    return Qt::transparent;
}

void SidebarButton::click()
{
    // With an empty action, the click does nothing.
    if (m_action)
        m_action();
}

void SidebarButton::requestDelete()
{
    // A second request while an alert is still open returns here, so repeated clicks give only one
    // alert.
    if (m_deleteConfirmation)
        return;
    auto* alert = new WorkspaceAlert(QStringLiteral("Delete Page"),
                                     QStringLiteral("Are you sure you want to delete this page?"), this);
    alert->setObjectName(QStringLiteral("deletePageConfirmation"));
    // The lambda captures this. The alert is a child of the row, so it is destroyed with the row.
    alert->addButton(QStringLiteral("Delete"), WorkspaceAlert::Role::destructive, [this] {
        if (m_onClose)
            m_onClose();
    });
    alert->addButton(QStringLiteral("Cancel"), WorkspaceAlert::Role::cancel);
    m_deleteConfirmation = alert;
    // Answered is gone, even before the alert object itself is deleted.
    connect(alert, &QDialog::finished, this, [this] { m_deleteConfirmation = nullptr; });
    // open() returns at once without waiting, so requestDelete returns before the user answers.
    alert->open();
}

void SidebarButton::paintEvent(QPaintEvent*)
{
    const QColor fill = background();
    // A fully transparent fill, meaning neither selected nor hovered, skips creating a painter at
    // all.
    if (fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, fill);
}

// HoverRow activation reuses click, so both paths run the same action.
void SidebarButton::activated()
{
    click();
}
