#pragma once

#include "editor/ColorPickerPopover.h"
#include "editor/LinkPopover.h"
#include "editor/PopoverWindow.h"
#include "editor/TextSelectionState.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsEffect;
class QShortcut;
class FormatButton;

// The floating bar of formatting controls over the page text. It has no editing logic: every
// control calls one of the callbacks it was built with, and its faces follow the selection state
// it is given. It owns the colour and link popovers.
class FormattingToolbar : public QWidget {
    Q_OBJECT
    // Fades the bar with its shadow (for showing and hiding it). The bar's graphics effect draws
    // its shadow: replacing it with another effect loses the shadow.
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    struct Callbacks {
        std::function<void()> onBold;
        std::function<void()> onItalic;
        std::function<void()> onUnderline;
        std::function<void()> onStrikethrough;
        std::function<void(int level)> onHeading;
        std::function<void(const QColor&)> onTextColor;
        std::function<void()> onBulletList;
        std::function<void()> onNumberedList;
        std::function<void()> onCheckboxList;
        // Optional: an empty one removes its control together with the separator before it.
        std::function<void()> onDictation;
        std::function<void()> onInsertImage;
        std::function<void(const std::optional<QString>& address)> onLink; // none removes the link
        std::function<void(const QString& address)> onConvertToEmbed;
    };

    enum class Control {
        Heading1, Heading2, Heading3, Bold, Italic, Underline, Strikethrough, TextColor,
        BulletList, NumberedList, CheckboxList, Link, InsertImage, Dictation,
    };

    explicit FormattingToolbar(Callbacks callbacks, QWidget* parent = nullptr);
    ~FormattingToolbar() override;

    void setSelectionState(const TextSelectionState& state);
    const TextSelectionState& selectionState() const { return m_state; }
    void setDictating(bool dictating);
    bool isDictating() const { return m_dictating; }
    void setCurrentLinkURL(const std::optional<QString>& address);
    const std::optional<QString>& currentLinkURL() const { return m_currentLinkURL; }

    // Ctrl+B, Ctrl+I and Ctrl+U work while the keyboard focus is inside this widget (by default
    // the toolbar's parent, e.g. the page panel holding the text), only while the toolbar is shown
    // and no popover of it is open.
    void setShortcutScope(QWidget* scope);

    qreal opacity() const;
    void setOpacity(qreal opacity);
    // The show and hide transition: 0 is gone, 1 fully shown; in between the bar fades and grows
    // from 95 % about its centre, its shadow with it.
    void setAppearance(qreal progress);

    bool showingColorPicker() const { return m_colorWindow != nullptr; }
    bool showingLinkPopover() const { return m_linkWindow != nullptr; }

    // The control, or null when its group is absent.
    QAbstractButton* control(Control which) const;
    ColorPickerPopover* colorPicker() const { return m_colorPicker; }
    LinkPopover* linkPopover() const { return m_linkPopover; }

signals:
    void popoverShown();
    void popoverDismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshFaces();
    void toggleColorPicker();
    void toggleLinkPopover();
    void closePopovers();
    PopoverWindow* present(QWidget* content, QAbstractButton* anchor, QPointer<PopoverWindow>& flag);
    void makeShortcuts();
    void updateShortcuts();

    Callbacks m_callbacks;
    TextSelectionState m_state;
    bool m_dictating = false;
    std::optional<QString> m_currentLinkURL;

    std::array<QAbstractButton*, 14> m_controls {};
    QList<FormatButton*> m_formatButtons;

    QPointer<PopoverWindow> m_colorWindow;
    QPointer<PopoverWindow> m_linkWindow;
    QPointer<ColorPickerPopover> m_colorPicker;
    QPointer<LinkPopover> m_linkPopover;

    QPointer<QGraphicsEffect> m_effect;
    QPointer<QWidget> m_shortcutScope;
    QList<QPointer<QShortcut>> m_shortcuts;
};
