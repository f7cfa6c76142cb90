/*
 * Builds the link popover: a title, an address field, optional "Display as" chips, and Remove,
 * Cancel and Apply buttons. Each button calls back to a function given to the constructor, and the
 * popover does no editing itself. Whether a current URL was given decides the title, the Remove
 * button and, with an embed callback, the chips. Each time the widget is shown, `present` refills
 * the field and sets the Apply button's state.
 */
#include "editor/LinkPopover.h"

#include "app/Color.h"
#include "platform/InterfaceFont.h"
#include "platform/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fixed width of the popover and its inner margin on every side, in pixels.
constexpr int popoverWidth = 300;
constexpr int popoverPadding = 16;

// Builds a style-sheet colour with the given opacity, e.g. white at 0.7 gives
// "rgba(255,255,255,0.7)".
QString rgba(const QColor& color, qreal opacity)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(opacity);
}

// A flat button: text (and an optional symbol) over an optional rounded background.
QPushButton* flatButton(const QString& text, const QString& style, QWidget* parent)
{
    auto button = new QPushButton(text, parent);
    button->setFlat(true);
    // No focus means clicking a button leaves the keyboard focus in the address field.
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(interfaceFont(13));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 6px 12px; border-radius: 4px; %1 }")
                              .arg(style));
    return button;
}

QPushButton* chip(const QString& symbol, const QString& text, const QColor& tint, qreal tintOpacity,
                  const QString& background, QWidget* parent)
{
    // The icon takes the same tint and opacity as the chip's text.
    QColor face = tint;
    face.setAlphaF(tintOpacity);
    auto button = flatButton(text, QStringLiteral("color: %1; %2").arg(rgba(tint, tintOpacity), background), parent);
    button->setFont(interfaceFont(12));
    button->setIcon(Icons::symbol(symbol, face));
    button->setIconSize(QSize(12, 12));
    return button;
}

} // namespace

LinkPopover::LinkPopover(std::optional<QString> currentURL, TextCallback onApply, std::function<void()> onRemove,
                         TextCallback onConvertToEmbed, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , m_currentURL(std::move(currentURL))
    , m_onApply(std::move(onApply))
    , m_onRemove(std::move(onRemove))
    , m_onConvertToEmbed(std::move(onConvertToEmbed))
    , m_onCancel(std::move(onCancel))
{
    setFixedWidth(popoverWidth);
    const QColor white(Qt::white);
    const QColor accent = Palette::appAccent();

    auto column = new QVBoxLayout(this);
    column->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
    column->setSpacing(12);

    // Plain text only: nothing the popover shows is ever read as markup.
    m_title = new QLabel(m_currentURL ? tr("Edit Link") : tr("Add Link"), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(interfaceFont(14, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(m_title);

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setFont(interfaceFont(14));
    m_field->setPlaceholderText(QStringLiteral("https://example.com"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: #2A2D32; border: none; "
                                          "border-radius: 6px; padding: 8px; }"));
    connect(m_field, &QLineEdit::returnPressed, this, &LinkPopover::apply);
    column->addWidget(m_field);

    // The chips appear only when editing an existing link and an embed callback is given;
    // `m_urlChip` and `m_embed` are not created otherwise.
    if (m_currentURL && m_onConvertToEmbed) {
        column->addSpacing(4);
        auto section = new QVBoxLayout;
        section->setSpacing(8);
        auto caption = new QLabel(tr("Display as:"), this);
        caption->setTextFormat(Qt::PlainText);
        caption->setFont(interfaceFont(12));
        caption->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white, 0.7)));
        section->addWidget(caption);

        auto chips = new QHBoxLayout;
        chips->setSpacing(8);
        // The item being edited is a link, so "URL" is always the chosen form; clicking it changes nothing.
        m_urlChip = chip(QStringLiteral("link"), tr("URL"), accent, 1.0,
                         QStringLiteral("background: %1; border: 1px solid %2;").arg(rgba(accent, 0.3), accent.name()),
                         this);
        m_embed = chip(QStringLiteral("rectangle.and.text.magnifyingglass"), tr("Embed"), white, 0.8,
                       QStringLiteral("background: %1;").arg(rgba(white, 0.1)), this);
        m_embed->setToolTip(tr("Convert to rich preview card with thumbnail"));
        connect(m_embed, &QPushButton::clicked, this, &LinkPopover::convertToEmbed);
        chips->addWidget(m_urlChip);
        chips->addWidget(m_embed);
        chips->addStretch(1);
        section->addLayout(chips);
        column->addLayout(section);
    }

    auto buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (m_currentURL) {
        const QColor red(255, 69, 58); // the system red of a dark interface
        m_remove = flatButton(tr("Remove"), QStringLiteral("color: %1; background: %2;").arg(red.name(), rgba(red, 0.2)),
                              this);
        // The callbacks may be empty, so each one is checked before it is called.
        connect(m_remove, &QPushButton::clicked, this, [this] {
            if (m_onRemove)
                m_onRemove();
        });
        buttons->addWidget(m_remove);
    }
    buttons->addStretch(1);
    m_cancel = flatButton(tr("Cancel"), QStringLiteral("color: %1; background: transparent;").arg(rgba(white, 0.7)), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    buttons->addWidget(m_cancel);
    // The "}" in this style closes the button's normal rule early and opens a disabled rule, which
    // the template's closing brace then ends.
    m_apply = flatButton(tr("Apply"),
                         QStringLiteral("color: white; background: %1; } QPushButton:disabled { color: %2; background: %3;")
                             .arg(accent.name(), rgba(white, 0.5), rgba(accent, 0.5)),
                         this);
    connect(m_apply, &QPushButton::clicked, this, &LinkPopover::apply);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);

    // Apply is enabled only while the field holds text; it starts disabled until `present` fills
    // the field.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { m_apply->setEnabled(!text.isEmpty()); });
    m_apply->setEnabled(false);
}

QString LinkPopover::urlText() const
{
    return m_field->text();
}

void LinkPopover::present()
{
    // Refilled on every show, so text typed before the popover was hidden does not come back.
    m_field->setText(m_currentURL.value_or(QString()));
    m_apply->setEnabled(!m_field->text().isEmpty());
    m_field->setFocus(Qt::PopupFocusReason);
}

void LinkPopover::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The base handler runs first, then the field is filled and focused.
    present();
}

void LinkPopover::apply()
{
    const QString text = m_field->text();
    // Return in an empty field or with no apply callback does nothing, matching the disabled
    // button.
    if (text.isEmpty() || !m_onApply)
        return;
    m_onApply(text);
}

void LinkPopover::convertToEmbed()
{
    const QString text = m_field->text();
    if (text.isEmpty() || !m_onConvertToEmbed)
        return;
    m_onConvertToEmbed(text);
}

void LinkPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole widget is painted in one dark colour behind the children.
    painter.fillRect(rect(), Color::fromHex(u"1C1E22"));
}
