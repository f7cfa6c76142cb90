/*
 * Builds a fixed-width dialog with a heading, a name field and Cancel and Create Project buttons,
 * all reporting to the callbacks it was given. Every edit of the field goes through nameChanged,
 * which enables Create only for a non-empty name, restyles the field and forwards the name to
 * onNameChanged. Return, Create and Cancel only call their callbacks. Nothing in this dialog
 * closes it, so the callbacks must do so. Escape and the window's close button go through reject,
 * which calls onCancel and then closes the dialog.
 */
#include "workspace/CreateProjectSheet.h"

#include "app/Color.h"
#include "terminal/PaneWidgets.h"
#include "workspace/WorkspaceStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CreateProjectSheet::CreateProjectSheet(const QString& projectName, std::function<void(const QString&)> onNameChanged,
                                       std::function<void()> onCreate, std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent)
    , m_onNameChanged(std::move(onNameChanged))
    , m_onCreate(std::move(onCreate))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("createProjectSheet"));
    setWindowTitle(QStringLiteral("New Project"));
    setFixedWidth(500);
    PaneWidgets::fillBackground(this, Palette::appBackground());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(64, 64, 64, 64);
    column->setSpacing(32);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    auto* title = PaneWidgets::textLabel(QStringLiteral("New Project"), WorkspaceStyle::titleFont(32, 4.8),
                                         Palette::appText(), this);
    title->setObjectName(QStringLiteral("createProjectTitle"));
    heading->addWidget(title, 0, Qt::AlignHCenter);
    auto* question = PaneWidgets::textLabel(QStringLiteral("What is the name of your project?"),
                                            WorkspaceStyle::textFont(20, 1.4), Palette::appText(), this);
    question->setObjectName(QStringLiteral("createProjectQuestion"));
    // Wraps rather than widening the sheet past its 500 points.
    question->setWordWrap(true);
    question->setAlignment(Qt::AlignHCenter);
    heading->addWidget(question);
    column->addLayout(heading);

    m_nameField = new QLineEdit(projectName, this);
    m_nameField->setObjectName(QStringLiteral("projectNameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Project name"));
    // The field spans the sheet's fixed width less both 64-point margins: 500 - 128 = 372.
    m_nameField->setFixedWidth(500 - 2 * 64);
    QFont fieldFont(QStringLiteral("Inter"));
    fieldFont.setWeight(QFont::Medium);
    fieldFont.setPixelSize(16);
    m_nameField->setFont(fieldFont);
    connect(m_nameField, &QLineEdit::textChanged, this, &CreateProjectSheet::nameChanged);
    connect(m_nameField, &QLineEdit::returnPressed, this, [this] {
        // Return on an empty name does nothing. A click on Create needs no such check, because
        // nameChanged keeps the button disabled while the name is empty.
        if (!m_nameField->text().isEmpty() && m_onCreate)
            m_onCreate();
    });
    column->addWidget(m_nameField);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    m_cancel = new FilledButton(QStringLiteral("Cancel"), QString(), this);
    m_cancel->setObjectName(QStringLiteral("createProjectCancel"));
    m_cancel->setFills(Color::fromHex(u"1C1E22"), Color::fromHex(u"1C1E22"));
    m_cancel->setOutline(Palette::appBorder());
    // The Cancel button does not call reject, so the dialog stays open unless onCancel closes it.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_create = new FilledButton(QStringLiteral("Create Project"), QStringLiteral("plus"), this);
    m_create->setObjectName(QStringLiteral("createProjectCreate"));
    m_create->setFills(Palette::appAccent(), Palette::appBorder());
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        if (m_onCreate)
            m_onCreate();
    });
    buttons->addWidget(m_create, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    // The field got its initial text before textChanged was connected, so this call sets the
    // initial button state and style. It also reports the initial name to onNameChanged once.
    nameChanged(projectName);
    // heightForWidth gives a negative value when no item in the layout depends on width. The
    // fallback is sizeHint. The word-wrapped question normally makes the first branch apply, sized
    // at the 500-point width.
    setFixedHeight(column->heightForWidth(width()) > 0 ? column->heightForWidth(width()) : sizeHint().height());
}

QString CreateProjectSheet::projectName() const
{
    return m_nameField->text();
}

void CreateProjectSheet::nameChanged(const QString& name)
{
    const bool empty = name.isEmpty();
    m_create->setEnabled(!empty);
    // An alpha of 153 out of 255 is 60%, the same opacity the placeholder gets below for an empty
    // name.
    const QString textColour = empty ? QStringLiteral("rgba(255, 255, 255, 153)") : QStringLiteral("white");
    // The whole style sheet is rebuilt on every edit; only the text colour varies.
    m_nameField->setStyleSheet(QStringLiteral(
        "QLineEdit { color: %1; background: #121418; border: 1px solid #242529; border-radius: 16px; padding: 20px; }")
                                   .arg(textColour));
    QPalette palette = m_nameField->palette();
    palette.setColor(QPalette::PlaceholderText, WorkspaceStyle::withOpacity(Qt::white, empty ? 0.6 : 1.0));
    m_nameField->setPalette(palette);
    if (m_onNameChanged)
        m_onNameChanged(name);
}

void CreateProjectSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The name can be typed at once, without a click.
    m_nameField->setFocus(Qt::OtherFocusReason);
}

void CreateProjectSheet::reject()
{
    if (m_onCancel)
        m_onCancel();
    // onCancel runs before the dialog closes with the Rejected result.
    QDialog::reject();
}
