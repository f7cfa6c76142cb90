/*
 * Builds a setup help panel for a terminal pane: a title row with a hide button above a column of
 * three step rows. Each row has a title, a wrapped description and, optionally, a command to copy
 * or a link to open. HelpStepRow builds its widgets once in the constructor and keeps the command
 * and link strings for its click handlers. The panel hands dismissal to the callback it was built
 * with. It also draws a one-pixel bottom line over its children and moves it on every resize.
 */
#include "terminal/ClaudeCodeHelpPanel.h"

#include "app/Color.h"
#include "platform/UrlPolicy.h"
#include "terminal/PaneWidgets.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#ifndef TAVIX_AGENT_INSTALL_GUIDE_URL
#define TAVIX_AGENT_INSTALL_GUIDE_URL ""
#endif

using namespace PaneWidgets;

namespace {

// Takes the colour by value, so the caller's colour is left unchanged.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// Built once on the first call and shared by the title row and every command plate.
const QColor& headerBackground()
{
    static const QColor color = Color::fromHex(u"1C1E22");
    return color;
}

// A command on a rounded plate of the header's colour.
class CommandLabel final : public QLabel {
public:
    CommandLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
    }

protected:
    // The painter is scoped so it ends before QLabel::paintEvent opens its own painter on the same
    // widget; the text then draws over the plate.
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath plate;
            // The plate covers the whole label rect, including the contents margins the row sets,
            // so it extends past the text.
            plate.addRoundedRect(rect(), 4, 4);
            painter.fillPath(plate, headerBackground());
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

// The optional parts decide what is built: a command adds a monospace label with a copy button,
// and a link appears only when both its text and its URL are given.
HelpStepRow::HelpStepRow(QString title, QString description, std::optional<QString> command,
                         std::optional<QString> linkText, std::optional<QString> linkURL, bool showDivider,
                         QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_description(std::move(description))
    , m_command(std::move(command))
    , m_linkText(std::move(linkText))
    , m_linkURL(std::move(linkURL))
{
    // The outer layout has no margins, so the divider spans the full row; the padding lives in the
    // inner layout.
    auto* rowLayout = new QVBoxLayout(this);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 12, 16, 12);
    content->setSpacing(6);
    rowLayout->addLayout(content);

    content->addWidget(textLabel(m_title, interfaceFont(14, QFont::DemiBold), Palette::appText(), this));

    m_descriptionLabel = textLabel(m_description, interfaceFont(12), withOpacity(Palette::appText(), 0.6), this);
    m_descriptionLabel->setWordWrap(true);
    content->addWidget(m_descriptionLabel);

    if (m_command) {
        auto* commandRow = new QHBoxLayout;
        commandRow->setContentsMargins(0, 4, 0, 0);
        commandRow->setSpacing(8);

        auto* commandLabel = new CommandLabel(*m_command, this);
        setTextStyle(commandLabel, monospaceFont(11), Palette::appAccent());
        commandLabel->setObjectName(QStringLiteral("command"));
        commandLabel->setContentsMargins(8, 4, 8, 4);
        commandRow->addWidget(commandLabel, 0, Qt::AlignVCenter);

        m_copyButton = new PlainButton(this);
        m_copyButton->addToLabel(symbolLabel(QStringLiteral("doc.on.doc"), withOpacity(Palette::appText(), 0.5), 11));
        m_copyButton->setToolTip(QStringLiteral("Copy to clipboard"));
        connect(m_copyButton, &QAbstractButton::clicked, this, &HelpStepRow::copyCommand);
        commandRow->addWidget(m_copyButton, 0, Qt::AlignVCenter);
        commandRow->addStretch(1);
        content->addLayout(commandRow);
    }

    // Either half alone shows no link.
    if (m_linkText && m_linkURL) {
        m_linkButton = new PlainButton(this);
        m_linkButton->contentLayout()->setSpacing(4);
        m_linkButton->addToLabel(textLabel(*m_linkText, interfaceFont(12), Palette::appAccent()));
        m_linkButton->addToLabel(symbolLabel(QStringLiteral("arrow.up.right"), Palette::appAccent(), 10));
        connect(m_linkButton, &QAbstractButton::clicked, this, &HelpStepRow::openLink);
        auto* linkRow = new QHBoxLayout;
        linkRow->setContentsMargins(0, 4, 0, 0);
        linkRow->addWidget(m_linkButton);
        linkRow->addStretch(1);
        content->addLayout(linkRow);
    }

    // The divider goes into the outer layout, below the padded content.
    if (showDivider) {
        m_divider = new DividerLine(Palette::appBorder(), 16, this);
        rowLayout->addWidget(m_divider);
    }
}

// Clears the clipboard and then sets the stored command; a row built without a command does
// nothing.
void HelpStepRow::copyCommand() const
{
    if (!m_command)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*m_command);
}

void HelpStepRow::openLink() const
{
    if (!m_linkURL)
        return;
    // StrictMode parsing marks malformed text invalid, and isOpenableLink decides whether the
    // result may be opened; anything refused is dropped without notice.
    const QUrl url(*m_linkURL, QUrl::StrictMode);
    if (!isOpenableLink(url))
        return;
    QDesktopServices::openUrl(url);
}

ClaudeCodeHelpPanel::ClaudeCodeHelpPanel(std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_onDismiss(std::move(onDismiss))
{
    // Title row above the steps, with no margins or spacing between them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeTitleRow());
    layout->addWidget(makeSteps());

    // Lies over the bottom edge of the steps rather than under them.
    m_bottomLine = new DividerLine(Palette::appBorder(), 0, this);
    m_bottomLine->raise();
}

QString ClaudeCodeHelpPanel::installationGuideURL()
{
    return QStringLiteral(TAVIX_AGENT_INSTALL_GUIDE_URL);
}

QWidget* ClaudeCodeHelpPanel::makeTitleRow()
{
    auto* row = new QWidget(this);
    fillBackground(row, headerBackground());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);

    layout->addWidget(symbolLabel(QStringLiteral("info.circle.fill"), Palette::appAccent(), 14, row));

    QFont titleFont = interfaceFont(14, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.98);
    // In a narrow column the title ends in an ellipsis rather than being cut mid-letter.
    auto* title = new ElidedLabel(QStringLiteral("Getting Claude Code Working"), titleFont, Palette::appAccent(), row);
    title->setObjectName(QStringLiteral("setupHelpTitle"));
    layout->addWidget(title, 1);

    // Fixed at 20 by 20 with centred content. The click checks the dismiss callback first, because
    // it may be empty.
    m_hideButton = new PlainButton(row);
    m_hideButton->setFixedSize(20, 20);
    m_hideButton->contentLayout()->setAlignment(Qt::AlignCenter);
    m_hideButton->addToLabel(symbolLabel(QStringLiteral("chevron.up"), Qt::white, 12));
    m_hideButton->setToolTip(QStringLiteral("Hide help"));
    connect(m_hideButton, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    layout->addWidget(m_hideButton);
    return row;
}

QWidget* ClaudeCodeHelpPanel::makeSteps()
{
    auto* steps = new QWidget(this);
    fillBackground(steps, Palette::appBackground());
    auto* layout = new QVBoxLayout(steps);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);

    // The first two steps show a command and a divider. The last shows only the guide link and no
    // divider; the panel's bottom line follows it.
    m_rows = {
        new HelpStepRow(QStringLiteral("Get Started"),
                        QStringLiteral("Type the following command in the terminal below to launch Claude."),
                        QStringLiteral("claude"), std::nullopt, std::nullopt, true, steps),
        new HelpStepRow(QStringLiteral("Check Installation"),
                        QStringLiteral("If nothing happens, verify Claude Code is installed by running this command."),
                        QStringLiteral("claude --version"), std::nullopt, std::nullopt, true, steps),
        new HelpStepRow(QStringLiteral("Need to Install?"),
                        QStringLiteral("Follow the official installation guide to set up Claude Code on your system."),
                        std::nullopt, QStringLiteral("Claude Code Installation Guide"), installationGuideURL(), false,
                        steps),
    };
    for (HelpStepRow* row : m_rows)
        layout->addWidget(row);
    return steps;
}

void ClaudeCodeHelpPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the line on the last pixel row at full width: at a height of 200 it lies at y = 199.
    // Raising again keeps it on top of the child widgets.
    m_bottomLine->setGeometry(0, height() - 1, width(), 1);
    m_bottomLine->raise();
}
