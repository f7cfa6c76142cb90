#pragma once

#include <QDialog>

#include <functional>

class FilledButton;
class QLineEdit;

// The sheet in which the user names a new project. The name lives with the browser: the sheet
// reports every change of the field, and the browser's actions create or cancel and close it.
// Escape and the window's close button count as "Cancel".
class CreateProjectSheet final : public QDialog {
    Q_OBJECT
public:
    CreateProjectSheet(const QString& projectName, std::function<void(const QString&)> onNameChanged,
                       std::function<void()> onCreate, std::function<void()> onCancel, QWidget* parent = nullptr);

    QString projectName() const;
    QLineEdit* nameField() const { return m_nameField; }
    FilledButton* createButton() const { return m_create; }
    FilledButton* cancelButton() const { return m_cancel; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void nameChanged(const QString& name);

    std::function<void(const QString&)> m_onNameChanged;
    std::function<void()> m_onCreate;
    std::function<void()> m_onCancel;
    QLineEdit* m_nameField = nullptr;
    FilledButton* m_cancel = nullptr;
    FilledButton* m_create = nullptr;
};
