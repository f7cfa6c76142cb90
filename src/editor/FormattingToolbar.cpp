/*
 * Builds a floating, dark, rounded bar of formatting buttons. Each button click is forwarded to a
 * callback handed in at construction. refreshFaces redraws every button's lit state from the
 * stored selection state, the dictation flag and the current link. The colour and link popovers
 * open in PopoverWindows, and closing a window clears the pointer that tracks it and refreshes the
 * bar. Shortcuts are made on the first showing and are live only while the bar is visible and no
 * popover is open. The show and hide transition fades and scales the bar through one graphics
 * effect that also draws its shadow.
 */
#include "editor/FormattingToolbar.h"

#include "app/Color.h"
#include "editor/ColorPickerPopover.h"
#include "editor/FormatButton.h"
#include "editor/LinkPopover.h"
#include "editor/PopoverWindow.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace {

// The platform's divider: a 20-point vertical line with 4 points of space on each side.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent)
        : QWidget(parent)
    {
        // The width is 4 points of space, a 1-point line and 4 more points of space.
        setFixedSize(9, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line(Qt::white);
        line.setAlphaF(0.15);
        painter.fillRect(QRect(4, 0, 1, height()), line);
    }
};

// The text colour control: a palette with a dot of the selection's colour.
class ColorButton : public QAbstractButton {
public:
    explicit ColorButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(FormatButton::side, FormatButton::side);
        setFocusPolicy(Qt::NoFocus);
    }

    void setDotColor(const QColor& color)
    {
        m_dot = color;
        update();
    }
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QColor background(Qt::white);
        // The background is fully transparent unless the popover is open.
        background.setAlphaF(m_open ? 0.2 : 0.0);
        FormatButton::paintBackground(painter, background);
        const QRectF square(0, 0, FormatButton::side, FormatButton::side);
        drawSymbol(painter, square, QStringLiteral("paintpalette"), Qt::white, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dot);
        // The dot has a radius of 3 and sits 6 points right of and below the icon's centre.
        painter.drawEllipse(square.center() + QPointF(6, 6), 3, 3);
    }

private:
    QColor m_dot = TextSelectionState::defaultTextColor();
    bool m_open = false;
};

// The link control: lit while the selection holds a link, light grey while its popover is open.
class LinkButton : public QAbstractButton {
public:
    explicit LinkButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(FormatButton::side, FormatButton::side);
        setFocusPolicy(Qt::NoFocus);
    }

    void setLinked(bool linked)
    {
        m_linked = linked;
        update();
    }
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QColor background = Qt::transparent;
        if (m_linked) {
            background = Palette::appAccent();
            background.setAlphaF(0.2);
        } else if (m_open) {
            background = QColor(255, 255, 255);
            background.setAlphaF(0.1);
        }
        FormatButton::paintBackground(painter, background);
        drawSymbol(painter, QRectF(0, 0, FormatButton::side, FormatButton::side), QStringLiteral("link"),
                   m_linked ? Palette::appAccent() : QColor(Qt::white), 14, m_linked);
    }

private:
    bool m_linked = false;
    bool m_open = false;
};

// The bar's drop shadow, which also fades and scales the whole bar: a widget holds one graphics
// effect, so the transition of a showing or hiding bar goes through this one rather than
// replacing it.
class FloatingBarEffect : public QGraphicsDropShadowEffect {
public:
    explicit FloatingBarEffect(QObject* parent)
        : QGraphicsDropShadowEffect(parent)
    {
        // The shadow is black at alpha 102 of 255, blurred by 8 and dropped 4 points.
        setColor(QColor(0, 0, 0, 102));
        setBlurRadius(8);
        setOffset(0, 4);
    }

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity)
    {
        // Clamping keeps the opacity that is multiplied into the painter's opacity within 0 to 1.
        m_opacity = std::clamp<qreal>(opacity, 0, 1);
        update();
    }
    void setScale(qreal scale)
    {
        m_scale = scale;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        // A fully transparent bar skips drawing altogether, including its shadow.
        if (m_opacity <= 0)
            return;
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        if (m_scale != 1) {
            // Scaling about the source's centre makes the bar grow in place rather than from its
            // top-left corner.
            const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
            painter->translate(centre);
            painter->scale(m_scale, m_scale);
            painter->translate(-centre);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
        }
        // The base class draws the shadow and the bar under the fade and scale set above.
        QGraphicsDropShadowEffect::draw(painter);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
    qreal m_scale = 1;
};

// An empty callback is ignored, so a button whose callback was not given does nothing when
// clicked.
void call(const std::function<void()>& callback)
{
    if (callback)
        callback();
}

} // namespace

// Controls are added left to right in a fixed order. The link, image and dictation groups are
// added only when their callbacks exist, and the m_controls slot of any absent control stays null.
// The fixed size constraint makes the bar exactly as large as its row of buttons.
FormattingToolbar::FormattingToolbar(Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
{
    auto row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(4);
    row->setSizeConstraint(QLayout::SetFixedSize);

    auto add = [&](Control which, QAbstractButton* button) {
        m_controls[size_t(which)] = button;
        row->addWidget(button, 0, Qt::AlignVCenter);
    };
    auto addFormat = [&](Control which, FormatButton* button, std::function<void()> action) {
        m_formatButtons.append(button);
        connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { call(action); });
        add(which, button);
    };
    auto separator = [&] { row->addWidget(new Separator(this), 0, Qt::AlignVCenter); };
    // The heading callback is read when the button is clicked, not when the bar is built.
    auto heading = [this](int level) {
        return [this, level] {
            if (m_callbacks.onHeading)
                m_callbacks.onHeading(level);
        };
    };

    addFormat(Control::Heading1, FormatButton::withLabel(QStringLiteral("H1"), this), heading(1));
    addFormat(Control::Heading2, FormatButton::withLabel(QStringLiteral("H2"), this), heading(2));
    addFormat(Control::Heading3, FormatButton::withLabel(QStringLiteral("H3"), this), heading(3));
    separator();
    addFormat(Control::Bold, FormatButton::withSymbol(QStringLiteral("bold"), this), m_callbacks.onBold);
    addFormat(Control::Italic, FormatButton::withSymbol(QStringLiteral("italic"), this), m_callbacks.onItalic);
    addFormat(Control::Underline, FormatButton::withSymbol(QStringLiteral("underline"), this), m_callbacks.onUnderline);
    addFormat(Control::Strikethrough, FormatButton::withSymbol(QStringLiteral("strikethrough"), this),
              m_callbacks.onStrikethrough);
    separator();
    auto colorButton = new ColorButton(this);
    // The colour button bypasses addFormat, so it is not in m_formatButtons and does not get a
    // hover reset on hide.
    connect(colorButton, &QAbstractButton::clicked, this, &FormattingToolbar::toggleColorPicker);
    add(Control::TextColor, colorButton);
    separator();
    addFormat(Control::BulletList, FormatButton::withSymbol(QStringLiteral("list.bullet"), this), m_callbacks.onBulletList);
    addFormat(Control::NumberedList, FormatButton::withSymbol(QStringLiteral("list.number"), this),
              m_callbacks.onNumberedList);
    addFormat(Control::CheckboxList, FormatButton::withSymbol(QStringLiteral("checklist"), this),
              m_callbacks.onCheckboxList);
    if (m_callbacks.onLink) {
        separator();
        auto linkButton = new LinkButton(this);
        linkButton->setToolTip(tr("Add or edit link"));
        connect(linkButton, &QAbstractButton::clicked, this, &FormattingToolbar::toggleLinkPopover);
        add(Control::Link, linkButton);
    }
    if (m_callbacks.onInsertImage) {
        separator();
        auto image = FormatButton::withSymbol(QStringLiteral("photo"), this);
        image->setToolTip(tr("Insert image"));
        addFormat(Control::InsertImage, image, m_callbacks.onInsertImage);
    }
    if (m_callbacks.onDictation) {
        separator();
        addFormat(Control::Dictation, FormatButton::withSymbol(QStringLiteral("mic"), this), m_callbacks.onDictation);
    }

    // The effect is a FloatingBarEffect, which the static casts below rely on.
    m_effect = new FloatingBarEffect(this);
    setGraphicsEffect(m_effect);

    // Sets the buttons' faces from the default state before the first showing.
    refreshFaces();
}

// The shortcuts belong to the scope widget, which may outlive the bar, so they are deleted here.
// QPointer yields null for any that were already deleted, and deleting null does nothing.
FormattingToolbar::~FormattingToolbar()
{
    for (const QPointer<QShortcut>& shortcut : std::as_const(m_shortcuts))
        delete shortcut.data();
}

qreal FormattingToolbar::opacity() const
{
    // Reports full opacity once the effect is gone.
    return m_effect ? static_cast<FloatingBarEffect*>(m_effect.data())->opacity() : 1.0;
}

void FormattingToolbar::setOpacity(qreal opacity)
{
    if (m_effect)
        static_cast<FloatingBarEffect*>(m_effect.data())->setOpacity(opacity);
}

void FormattingToolbar::setAppearance(qreal progress)
{
    // Example: a progress of 0.5 gives an opacity of 0.5 and a scale of 0.975.
    progress = std::clamp<qreal>(progress, 0, 1);
    setOpacity(progress);
    if (m_effect)
        static_cast<FloatingBarEffect*>(m_effect.data())->setScale(0.95 + 0.05 * progress);
}

QAbstractButton* FormattingToolbar::control(Control which) const
{
    return m_controls[size_t(which)];
}

void FormattingToolbar::setSelectionState(const TextSelectionState& state)
{
    m_state = state;
    refreshFaces();
}

void FormattingToolbar::setDictating(bool dictating)
{
    m_dictating = dictating;
    refreshFaces();
}

void FormattingToolbar::setCurrentLinkURL(const std::optional<QString>& address)
{
    m_currentLinkURL = address;
    refreshFaces();
}

void FormattingToolbar::refreshFaces()
{
    const double size = m_state.fontSize;
    auto setActive = [this](Control which, bool active) {
        // This is only called for controls that are FormatButtons. An absent control is null and
        // is skipped.
        if (auto button = static_cast<FormatButton*>(control(which)))
            button->setActive(active);
    };
    // The thresholds match the 28, 22 and 18 point heading sizes. Example: a size of 24 lights H2
    // only.
    setActive(Control::Heading1, size >= 28);
    setActive(Control::Heading2, size >= 22 && size < 28);
    setActive(Control::Heading3, size >= 18 && size < 22);
    setActive(Control::Bold, m_state.isBold);
    setActive(Control::Italic, m_state.isItalic);
    setActive(Control::Underline, m_state.isUnderline);
    setActive(Control::Strikethrough, m_state.isStrikethrough);
    setActive(Control::BulletList, m_state.hasBulletList);
    setActive(Control::NumberedList, m_state.hasNumberedList);
    setActive(Control::CheckboxList, m_state.hasCheckbox);
    setActive(Control::InsertImage, false);
    setActive(Control::Dictation, m_dictating);
    if (auto mic = static_cast<FormatButton*>(control(Control::Dictation))) {
        mic->setSystemImage(m_dictating ? QStringLiteral("mic.fill") : QStringLiteral("mic"));
        mic->setToolTip(m_dictating ? tr("Stop dictation") : tr("Start dictation"));
    }

    // The colour button is always built, so it has no null check, unlike the link button.
    auto colorButton = static_cast<ColorButton*>(control(Control::TextColor));
    colorButton->setDotColor(m_state.textColor);
    colorButton->setOpen(showingColorPicker());
    if (auto linkButton = static_cast<LinkButton*>(control(Control::Link))) {
        linkButton->setLinked(m_currentLinkURL.has_value());
        linkButton->setOpen(showingLinkPopover());
    }
}

// Closing the window clears the member that flag refers to, refreshes the faces, re-enables the
// shortcuts and emits popoverDismissed. The opening functions rely on this path to undo what they
// set.
PopoverWindow* FormattingToolbar::present(QWidget* content, QAbstractButton* anchor, QPointer<PopoverWindow>& flag)
{
    auto window = new PopoverWindow(content, anchor, [this, &flag] {
        flag = nullptr;
        refreshFaces();
        updateShortcuts();
        emit popoverDismissed();
    });
    window->showAtAnchor();
    return window;
}

void FormattingToolbar::toggleColorPicker()
{
    // A second click closes the open picker, and the window's dismissal callback updates the bar.
    if (m_colorWindow) {
        m_colorWindow->close();
        return;
    }
    // Built afresh at every showing, so it rings the colour of the selection as it is now.
    m_colorPicker = new ColorPickerPopover(m_state.textColor, [this](const QColor& color) {
        // Picking a colour applies it and then closes the picker.
        if (m_callbacks.onTextColor)
            m_callbacks.onTextColor(color);
        if (m_colorWindow)
            m_colorWindow->close();
    });
    // The pointer is set before refreshFaces and updateShortcuts run, so the button shows as open
    // and the shortcuts turn off.
    m_colorWindow = present(m_colorPicker, control(Control::TextColor), m_colorWindow);
    refreshFaces();
    updateShortcuts();
    emit popoverShown();
}

void FormattingToolbar::toggleLinkPopover()
{
    if (m_linkWindow) {
        m_linkWindow->close();
        return;
    }
    auto closeLink = [this] {
        if (m_linkWindow)
            m_linkWindow->close();
    };
    // The embed callback is built only while a link is current, and otherwise it is passed empty.
    LinkPopover::TextCallback embed;
    if (m_currentLinkURL) {
        embed = [this, closeLink](const QString& address) {
            if (m_callbacks.onConvertToEmbed)
                m_callbacks.onConvertToEmbed(address);
            closeLink();
        };
    }
    // The arguments are the current address, applying an address, removing the link (which passes
    // none to onLink), converting to an embed, and closing.
    m_linkPopover = new LinkPopover(
        m_currentLinkURL,
        [this, closeLink](const QString& address) {
            if (m_callbacks.onLink)
                m_callbacks.onLink(address);
            closeLink();
        },
        [this, closeLink] {
            if (m_callbacks.onLink)
                m_callbacks.onLink(std::nullopt);
            closeLink();
        },
        embed, closeLink);
    m_linkWindow = present(m_linkPopover, control(Control::Link), m_linkWindow);
    refreshFaces();
    updateShortcuts();
    emit popoverShown();
}

void FormattingToolbar::closePopovers()
{
    if (m_colorWindow)
        m_colorWindow->close();
    if (m_linkWindow)
        m_linkWindow->close();
}

void FormattingToolbar::setShortcutScope(QWidget* scope)
{
    // If the scope changes, the old shortcuts are deleted at once. New ones are made now only if
    // the bar is visible, and otherwise at the next showEvent.
    if (m_shortcutScope == scope)
        return;
    m_shortcutScope = scope;
    for (const QPointer<QShortcut>& shortcut : std::as_const(m_shortcuts))
        delete shortcut.data();
    m_shortcuts.clear();
    if (isVisible())
        makeShortcuts();
}

void FormattingToolbar::makeShortcuts()
{
    // showEvent calls this at every showing, so this guard stops duplicate shortcuts.
    if (!m_shortcuts.isEmpty())
        return;
    // The scope is the given widget, or else the parent widget, or else the bar itself.
    QWidget* scope = m_shortcutScope ? m_shortcutScope.data() : parentWidget() ? parentWidget() : this;
    const std::pair<const char*, Control> bindings[] = {
        { "Ctrl+B", Control::Bold }, { "Ctrl+I", Control::Italic }, { "Ctrl+U", Control::Underline } };
    for (const auto& [keys, which] : bindings) {
        auto shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), scope);
        // The shortcut fires while the focus is anywhere inside the scope widget or its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QAbstractButton* button = control(which);
        // The shortcut clicks the button, so it takes the same path as a mouse click, callback
        // included.
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
        m_shortcuts.append(shortcut);
    }
}

// Live only while the bar is on screen, and not while a popover has the keyboard: Ctrl+B typed in
// the address field must not format the page behind it.
void FormattingToolbar::updateShortcuts()
{
    // Example: when the bar is visible and the link popover is open, the result is false.
    const bool enabled = isVisible() && !showingColorPicker() && !showingLinkPopover();
    for (const QPointer<QShortcut>& shortcut : std::as_const(m_shortcuts))
        if (shortcut)
            shortcut->setEnabled(enabled);
}

void FormattingToolbar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shortcuts are made before they are enabled, so on the first showing they start live.
    makeShortcuts();
    updateShortcuts();
}

void FormattingToolbar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Shortcuts turn off as soon as the bar is hidden.
    updateShortcuts();
    // The next showing starts afresh: no popover open, no button hovered.
    closePopovers();
    for (FormatButton* button : std::as_const(m_formatButtons))
        button->resetHover();
}

void FormattingToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel border on pixel centres, so its edges are not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, Color::fromHex(u"1C1E22"));
    painter.setPen(QPen(Palette::appBorder(), 1));
    painter.drawPath(shape);
}
