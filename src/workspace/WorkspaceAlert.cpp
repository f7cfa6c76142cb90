/*
 * Builds a dialog from one vertical column: a bold title, a message, an optional text field, then
 * a right-aligned row of buttons added one at a time. Each non-cancel button runs its action and
 * accepts. The cancel button goes through reject, which also handles Escape and closing the
 * window. A shared answered flag makes sure at most one action runs per alert, whichever path
 * comes first. The dialog deletes itself once closed.
 */
#include "workspace/WorkspaceAlert.h"

#include "platform/InterfaceFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Empty text hides the label, so an alert without a title or message leaves no blank gap. Word
// wrap lets long text grow in height instead of width.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    label->setFont(font);
    label->setVisible(!text.isEmpty());
    return label;
}

} // namespace

WorkspaceAlert::WorkspaceAlert(const QString& title, const QString& message, QWidget* parent)
    : QDialog(parent)
{
    // Once the alert is closed and deleted, any QPointer to it becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setMinimumWidth(300);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 20, 20, 16);
    m_column->setSpacing(10);
    m_title = plainLabel(title, interfaceFont(15), this);
    QFont bold = m_title->font();
    bold.setWeight(QFont::Bold);
    m_title->setFont(bold);
    m_title->setObjectName(QStringLiteral("alertTitle"));
    m_column->addWidget(m_title);
    m_message = plainLabel(message, interfaceFont(13), this);
    m_message->setObjectName(QStringLiteral("alertMessage"));
    m_column->addWidget(m_message);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(8);
    // The stretch is added first, so buttons added later line up at the right end in the order
    // they were added.
    m_buttonRow->addStretch(1);
    m_column->addSpacing(6);
    m_column->addLayout(m_buttonRow);
}

QPushButton* WorkspaceAlert::addButton(const QString& text, Role role, std::function<void()> action)
{
    auto* button = new QPushButton(text, this);
    // A focused button does not become the Return button; only setDefaultButton picks it.
    button->setAutoDefault(false);
    if (role == Role::destructive)
        button->setStyleSheet(QStringLiteral("QPushButton { color: #FF453A; }"));
    m_buttons << button;
    m_buttonRow->addWidget(button);
    // A second cancel button replaces the stored cancel action, and both buttons then reject.
    if (role == Role::cancel) {
        m_cancelAction = std::move(action);
        connect(button, &QPushButton::clicked, this, &WorkspaceAlert::reject);
    } else {
        connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
            // This guards against a second click, or a click after a cancel, landing before the
            // dialog has closed.
            if (m_answered)
                return;
            m_answered = true;
            if (action)
                action();
            accept();
        });
    }
    return button;
}

QLineEdit* WorkspaceAlert::addTextField(const QString& placeholder, const QString& text)
{
    m_field = new QLineEdit(text, this);
    m_field->setPlaceholderText(placeholder);
    // The field is inserted right after the message, so it stays between the message and the
    // buttons in whatever order they were added. It also becomes the focus proxy.
    m_column->insertWidget(m_column->indexOf(m_message) + 1, m_field);
    setFocusProxy(m_field);
    return m_field;
}

void WorkspaceAlert::setDefaultButton(QPushButton* button)
{
    button->setDefault(true);
}

QString WorkspaceAlert::title() const
{
    return m_title->text();
}

QString WorkspaceAlert::message() const
{
    return m_message->text();
}

QPushButton* WorkspaceAlert::button(const QString& text) const
{
    // The first button with matching text wins; the result is null when none matches.
    for (QPushButton* button : m_buttons)
        if (button->text() == text)
            return button;
    return nullptr;
}

QStringList WorkspaceAlert::buttonTexts() const
{
    QStringList texts;
    for (QPushButton* button : m_buttons)
        texts << button->text();
    return texts;
}

void WorkspaceAlert::reject()
{
    // The cancel action runs only if no button has answered first, but QDialog::reject still
    // closes the dialog in either case.
    if (!m_answered) {
        m_answered = true;
        if (m_cancelAction)
            m_cancelAction();
    }
    QDialog::reject();
}
