#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The form behind the toolbar's link button: add a link, edit or remove the one at the selection,
// or turn it into a preview card. It collects the address and reports the choice; the texts it
// reports are exactly as typed.
class LinkPopover : public QWidget {
    Q_OBJECT
public:
    using TextCallback = std::function<void(const QString&)>;

    // An empty `onConvertToEmbed` means there is no "Display as:" section; an empty `onCancel`
    // leaves "Cancel" without effect.
    LinkPopover(std::optional<QString> currentURL, TextCallback onApply, std::function<void()> onRemove,
                TextCallback onConvertToEmbed, std::function<void()> onCancel = {}, QWidget* parent = nullptr);

    QString urlText() const;
    // Fills the field from the current address and puts the caret in it. Runs on every showing.
    void present();

    // Exposed for tests.
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* addressField() const { return m_field; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* removeButton() const { return m_remove; }  // null without a current link
    QPushButton* embedButton() const { return m_embed; }    // null without "Display as:"
    QPushButton* urlChip() const { return m_urlChip; }      // null without "Display as:"

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();
    void convertToEmbed();

    std::optional<QString> m_currentURL;
    TextCallback m_onApply;
    std::function<void()> m_onRemove;
    TextCallback m_onConvertToEmbed;
    std::function<void()> m_onCancel;

    QLabel* m_title = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_embed = nullptr;
    QPushButton* m_urlChip = nullptr;
};
