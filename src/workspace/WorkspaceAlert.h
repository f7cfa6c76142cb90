#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A small alert over the window: an optional title, an optional message, an optional text field
// and a row of buttons. Every text is shown as plain text (project names are the user's). Each
// button runs its action and closes the alert; Escape and the window's close button count as the
// cancel button. Opened with open(), so it never blocks the caller.
class WorkspaceAlert final : public QDialog {
    Q_OBJECT
public:
    enum class Role { normal, destructive, cancel };

    WorkspaceAlert(const QString& title, const QString& message, QWidget* parent);

    QPushButton* addButton(const QString& text, Role role, std::function<void()> action = {});
    QLineEdit* addTextField(const QString& placeholder, const QString& text);
    // The button that Return in the alert presses.
    void setDefaultButton(QPushButton* button);

    QString title() const;
    QString message() const;
    QLineEdit* textField() const { return m_field; }
    QPushButton* button(const QString& text) const;
    QStringList buttonTexts() const;

    void reject() override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLineEdit* m_field = nullptr;
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QList<QPushButton*> m_buttons;
    std::function<void()> m_cancelAction;
    bool m_answered = false;
};
