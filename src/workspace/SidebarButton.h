#pragma once

#include "workspace/HoverRow.h"

#include "app/PageStatus.h"
#include "workspace/WorkspaceAlert.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class PlainButton;
class QLabel;

// One row of the page sidebar: a leading image, a one-line title, hover and selection
// backgrounds and, for page rows, a close button shown while hovered that asks before deleting.
class SidebarButton final : public HoverRow {
    Q_OBJECT
public:
    // `icon`: an asset image when it starts with an upper-case letter, otherwise a symbol name.
    // Without an icon, `statusIcon` picks one of the page status images.
    SidebarButton(const QString& title, const std::optional<QString>& icon, bool isSelected, bool showClose,
                  std::function<void()> action, std::optional<PageStatus> statusIcon = std::nullopt,
                  std::function<void()> onClose = {}, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    std::optional<PageStatus> statusIcon() const { return m_statusIcon; }
    void setStatusIcon(std::optional<PageStatus> status);
    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered);

    // The name of the image drawn at the start of the row, empty when there is none.
    QString leadingImageName() const { return m_leadingImageName; }
    QColor background() const;
    // Made the first time it is shown or asked for: most rows are never hovered.
    PlainButton* closeButton();
    ElidedLabel* titleLabel() const { return m_title; }
    bool showingDeleteConfirmation() const { return m_deleteConfirmation != nullptr; }
    WorkspaceAlert* deleteConfirmation() const { return m_deleteConfirmation; }

    void click();
    void requestDelete();

    static QString statusImageName(PageStatus status);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged(bool hovered) override { setHovered(hovered); }
    void activated() override;

private:
    void refreshLeadingImage();
    void refreshCloseButton();

    std::optional<QString> m_icon;
    bool m_isSelected;
    bool m_showClose;
    std::optional<PageStatus> m_statusIcon;
    std::function<void()> m_action;
    std::function<void()> m_onClose;
    bool m_isHovered = false;
    QString m_leadingImageName;
    QLabel* m_leadingImage = nullptr;
    ElidedLabel* m_title = nullptr;
    PlainButton* m_closeButton = nullptr;
    QPointer<WorkspaceAlert> m_deleteConfirmation;
};
