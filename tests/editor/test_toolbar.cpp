/*
 * Tests FormattingToolbar through its public controls and callbacks: which buttons light up for a
 * given selection state, which callback each click or shortcut fires, how the colour and link
 * popovers open and close, and how the bar paints and fades. A Recorder supplies the callbacks and
 * logs each one as a line of text, so every test ends by comparing that log. A Panel places the
 * toolbar beside a QTextEdit that holds the keyboard focus. Click, focus and popup tests wait for
 * the window to be exposed first, because the events need mapped widgets and an active window.
 */
#include "editor/ColorPickerPopover.h"
#include "editor/FormatButton.h"
#include "editor/FormattingToolbar.h"
#include "editor/LinkPopover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>

using Control = FormattingToolbar::Control;

namespace {

// Every callback writes one line, so a test sees what fired, with what, and how often.
struct Recorder {
    // Entries are appended in firing order, so comparing the whole list checks which callbacks
    // fired, how many times, and in what order.
    QStringList log;

    // With withOptional false, the dictation, image, link and embed callbacks stay empty, and the
    // toolbar then omits those controls. Each lambda captures this, so the Recorder must outlive
    // any toolbar built from it; every test declares the Recorder before the toolbar for that
    // reason.
    FormattingToolbar::Callbacks callbacks(bool withOptional = true)
    {
        FormattingToolbar::Callbacks c;
        c.onBold = [this] { log << "bold"; };
        c.onItalic = [this] { log << "italic"; };
        c.onUnderline = [this] { log << "underline"; };
        c.onStrikethrough = [this] { log << "strikethrough"; };
        c.onHeading = [this](int level) { log << QStringLiteral("heading %1").arg(level); };
        c.onTextColor = [this](const QColor& color) { log << QStringLiteral("color %1").arg(color.name()); };
        c.onBulletList = [this] { log << "bullets"; };
        c.onNumberedList = [this] { log << "numbers"; };
        c.onCheckboxList = [this] { log << "checkboxes"; };
        if (withOptional) {
            c.onDictation = [this] { log << "dictation"; };
            c.onInsertImage = [this] { log << "image"; };
            c.onLink = [this](const std::optional<QString>& address) {
                // An empty optional means removal and logs "unlink". The brackets keep leading and
                // trailing spaces visible in the log.
                log << (address ? QStringLiteral("link [%1]").arg(*address) : QStringLiteral("unlink"));
            };
            c.onConvertToEmbed = [this](const QString& address) { log << QStringLiteral("embed [%1]").arg(address); };
        }
        return c;
    }
};

// A page panel stand-in: the toolbar floats over a rich text surface that keeps the keyboard focus.
struct Panel {
    QWidget window;
    QTextEdit* text;
    FormattingToolbar* toolbar;

    // The window owns both children through parenting. The text edit gets the focus last, so tests
    // can check that clicking a toolbar control leaves the focus where it was.
    explicit Panel(FormattingToolbar::Callbacks callbacks)
    {
        window.resize(700, 300);
        text = new QTextEdit(&window);
        text->setGeometry(10, 150, 300, 100);
        toolbar = new FormattingToolbar(std::move(callbacks), &window);
        toolbar->move(20, 20);
        window.show();
        // Activating the window lets setFocus give the text edit real focus, which the hasFocus
        // checks and the shortcut tests depend on.
        QApplication::setActiveWindow(&window);
        text->setFocus();
    }
};

// Returns false when the control is absent or is not a FormatButton, so missing optional controls
// simply count as unlit.
bool isLit(FormattingToolbar& toolbar, Control which)
{
    auto button = qobject_cast<FormatButton*>(toolbar.control(which));
    return button && button->isActive();
}

// Only controls in this table are reported, in table order, so the result is comparable to a fixed
// list whatever order states were set. Text colour and link are not in the table and can never
// appear.
QStringList litControls(FormattingToolbar& toolbar)
{
    static const std::pair<Control, const char*> names[] = {
        { Control::Heading1, "H1" }, { Control::Heading2, "H2" }, { Control::Heading3, "H3" },
        { Control::Bold, "bold" }, { Control::Italic, "italic" }, { Control::Underline, "underline" },
        { Control::Strikethrough, "strike" }, { Control::BulletList, "bullets" },
        { Control::NumberedList, "numbers" }, { Control::CheckboxList, "checkboxes" },
        { Control::InsertImage, "image" }, { Control::Dictation, "mic" } };
    QStringList lit;
    for (const auto& [which, name] : names)
        if (isLit(toolbar, which))
            lit << QString::fromLatin1(name);
    return lit;
}

// Gives screen coordinates, so a click delivered to a separate popup window can still aim at a
// point on another widget.
QPoint globalCentre(QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class TestToolbar : public QObject {
    Q_OBJECT
private slots:
    void lightsControlsFromSelection_data();
    void lightsControlsFromSelection();
    void firesOneCallbackPerClick_data();
    void firesOneCallbackPerClick();
    void dropsOptionalGroupsAndReportsItsWidth();
    void showsDictationAndTooltips();
    void tracksHoverAndForgetsItWhenHidden();
    void bindsShortcutsOnlyWhileShown();
    void choosesColourAndCloses();
    void dismissesColourPopover_data();
    void dismissesColourPopover();
    void appliesRemovesAndEmbedsLinks();
    void offersEmbedOnlyForExistingLinks();
    void hidingClosesPopovers();
    void drawsBarAndFadesWithItsShadow();
};

void TestToolbar::lightsControlsFromSelection_data()
{
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QStringList>("lit");
    QTest::newRow("40") << 40.0 << "" << QStringList { "H1" };
    QTest::newRow("28") << 28.0 << "" << QStringList { "H1" };
    QTest::newRow("27.5") << 27.5 << "" << QStringList { "H2" };
    QTest::newRow("22") << 22.0 << "" << QStringList { "H2" };
    QTest::newRow("21.9") << 21.9 << "" << QStringList { "H3" };
    QTest::newRow("18") << 18.0 << "" << QStringList { "H3" };
    QTest::newRow("17") << 17.0 << "" << QStringList {};
    QTest::newRow("body 16") << 16.0 << "" << QStringList {};
    QTest::newRow("NaN") << std::nan("") << "" << QStringList {};
    QTest::newRow("all inline") << 16.0 << "inline" << QStringList { "bold", "italic", "underline", "strike" };
    QTest::newRow("bullet") << 16.0 << "bullet" << QStringList { "bullets" };
    QTest::newRow("numbered") << 16.0 << "numbered" << QStringList { "numbers" };
    QTest::newRow("checkbox") << 16.0 << "checkbox" << QStringList { "checkboxes" };
}

void TestToolbar::lightsControlsFromSelection()
{
    QFETCH(double, fontSize);
    QFETCH(QString, flag);
    Recorder recorder;
    FormattingToolbar toolbar(recorder.callbacks());
    // Start from everything lit, so a face that does not follow the state shows.
    TextSelectionState everything;
    everything.isBold = everything.isItalic = everything.isUnderline = everything.isStrikethrough = true;
    everything.hasBulletList = everything.hasNumberedList = everything.hasCheckbox = true;
    // Size 28 lights H1 in the first state, so rows that expect no heading prove that H1 goes dark
    // again.
    everything.fontSize = 28;
    toolbar.setSelectionState(everything);

    TextSelectionState state;
    state.fontSize = fontSize;
    if (flag == "inline")
        state.isBold = state.isItalic = state.isUnderline = state.isStrikethrough = true;
    // Every list flag is assigned explicitly, to false on the rows that don't name it, so each one
    // left over from "everything" must be cleared.
    state.hasBulletList = flag == "bullet";
    state.hasNumberedList = flag == "numbered";
    state.hasCheckbox = flag == "checkbox";
    toolbar.setSelectionState(state);
    // QTEST compares against this row's "lit" column.
    QTEST(litControls(toolbar), "lit");
}

void TestToolbar::firesOneCallbackPerClick_data()
{
    QTest::addColumn<Control>("control");
    QTest::addColumn<QString>("logged");
    QTest::newRow("H1") << Control::Heading1 << "heading 1";
    QTest::newRow("H2") << Control::Heading2 << "heading 2";
    QTest::newRow("H3") << Control::Heading3 << "heading 3";
    QTest::newRow("bold") << Control::Bold << "bold";
    QTest::newRow("italic") << Control::Italic << "italic";
    QTest::newRow("underline") << Control::Underline << "underline";
    QTest::newRow("strikethrough") << Control::Strikethrough << "strikethrough";
    QTest::newRow("bullets") << Control::BulletList << "bullets";
    QTest::newRow("numbers") << Control::NumberedList << "numbers";
    QTest::newRow("checkboxes") << Control::CheckboxList << "checkboxes";
    QTest::newRow("image") << Control::InsertImage << "image";
    QTest::newRow("dictation") << Control::Dictation << "dictation";
}

void TestToolbar::firesOneCallbackPerClick()
{
    QFETCH(Control, control);
    QFETCH(QString, logged);
    Recorder recorder;
    Panel panel(recorder.callbacks());
    // Mouse clicks only reach the toolbar once its window is actually mapped.
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    QTest::mouseClick(panel.toolbar->control(control), Qt::LeftButton);
    QCOMPARE(recorder.log, QStringList { logged });
    // Focus changes can arrive as queued events, hence the retrying check.
    QTRY_VERIFY(panel.text->hasFocus()); // formatting never takes the focus from the text
}

void TestToolbar::dropsOptionalGroupsAndReportsItsWidth()
{
    Recorder recorder;
    FormattingToolbar full(recorder.callbacks(true));
    // Both toolbars share one recorder; neither is clicked, so the shared log is never read.
    FormattingToolbar bare(recorder.callbacks(false));
    // 14 buttons of 28, 6 dividers of 9, 19 gaps of 4, 12 inside each end; 28 + 8 + 8 tall.
    QCOMPARE(full.sizeHint(), QSize(546, 44));
    // Each missing group takes its divider along: 3 × (28 + 9 + 2 × 4) less.
    QCOMPARE(bare.sizeHint(), QSize(546 - 3 * 45, 44));
    // Absent groups report a null control rather than a hidden one.
    for (Control which : { Control::Link, Control::InsertImage, Control::Dictation }) {
        QVERIFY(full.control(which));
        QVERIFY(!bare.control(which));
    }
    // Showing lays the bar out at its hint: 411 by 44 for the bare toolbar.
    bare.show();
    QCOMPARE(bare.size(), bare.sizeHint());
}

void TestToolbar::showsDictationAndTooltips()
{
    Recorder recorder;
    FormattingToolbar toolbar(recorder.callbacks());
    auto mic = qobject_cast<FormatButton*>(toolbar.control(Control::Dictation));
    QCOMPARE(mic->systemImage(), QStringLiteral("mic"));
    QCOMPARE(mic->toolTip(), QStringLiteral("Start dictation"));
    QVERIFY(!mic->isActive());
    // One call swaps the icon and tooltip and also lights the button, and turning dictation off
    // reverts the icon and the lit state.
    toolbar.setDictating(true);
    QCOMPARE(mic->systemImage(), QStringLiteral("mic.fill"));
    QCOMPARE(mic->toolTip(), QStringLiteral("Stop dictation"));
    QVERIFY(mic->isActive());
    toolbar.setDictating(false);
    QCOMPARE(mic->systemImage(), QStringLiteral("mic"));
    QVERIFY(!mic->isActive());

    QCOMPARE(toolbar.control(Control::Link)->toolTip(), QStringLiteral("Add or edit link"));
    QCOMPARE(toolbar.control(Control::InsertImage)->toolTip(), QStringLiteral("Insert image"));
    // Plain formatting buttons carry no tooltip.
    QVERIFY(toolbar.control(Control::Bold)->toolTip().isEmpty());
}

void TestToolbar::tracksHoverAndForgetsItWhenHidden()
{
    Recorder recorder;
    Panel panel(recorder.callbacks());
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    auto bold = qobject_cast<FormatButton*>(panel.toolbar->control(Control::Bold));
    auto italic = qobject_cast<FormatButton*>(panel.toolbar->control(Control::Italic));
    // With no position given, the pointer moves to the widget's centre.
    QTest::mouseMove(bold);
    QTRY_VERIFY(bold->isHovered());
    QTest::mouseMove(italic);
    QTRY_VERIFY(italic->isHovered());
    // Entering italic must clear bold's hover flag, not just set italic's.
    QVERIFY(!bold->isHovered());

    // Hidden under the pointer, which then moves away: no leave event reaches the button.
    panel.toolbar->hide();
    QTest::mouseMove(panel.text);
    panel.toolbar->show();
    // This is checked immediately after show, with no wait, so hiding itself must already have
    // cleared the hover state.
    QVERIFY(!italic->isHovered());
}

void TestToolbar::bindsShortcutsOnlyWhileShown()
{
    Recorder recorder;
    Panel panel(recorder.callbacks());
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    QTRY_VERIFY(panel.text->hasFocus());
    // The keys go to the focused text edit, yet the toolbar's shortcuts must catch them.
    QTest::keyClick(panel.text, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(panel.text, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(panel.text, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(recorder.log, (QStringList { "bold", "italic", "underline" }));

    panel.toolbar->hide();
    QTest::keyClick(panel.text, Qt::Key_B, Qt::ControlModifier);
    // While hidden, Ctrl+B fires nothing and the count stays at 3.
    QCOMPARE(recorder.log.size(), 3);
    panel.toolbar->show();
    QTest::keyClick(panel.text, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(recorder.log.size(), 4);

    // Typing in the link popover's field formats nothing behind it.
    QTest::mouseClick(panel.toolbar->control(Control::Link), Qt::LeftButton);
    QLineEdit* field = panel.toolbar->linkPopover()->addressField();
    // Opening the link popover moves the focus into its address field.
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
    // With the focus in the field, Ctrl+B must not reach the bold shortcut, so the count stays at
    // 4.
    QCOMPARE(recorder.log.size(), 4);
    QTest::keyClick(field, Qt::Key_Escape);
    QTRY_VERIFY(!panel.toolbar->showingLinkPopover());
    QTest::keyClick(panel.text, Qt::Key_I, Qt::ControlModifier);
    // Once the popover has closed, shortcuts work again: italic makes 5.
    QCOMPARE(recorder.log.size(), 5);
}

void TestToolbar::choosesColourAndCloses()
{
    Recorder recorder;
    Panel panel(recorder.callbacks());
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    FormattingToolbar& toolbar = *panel.toolbar;
    QTest::mouseClick(toolbar.control(Control::TextColor), Qt::LeftButton);
    // The picker opens synchronously on the click, with no wait needed.
    QVERIFY(toolbar.showingColorPicker());
    QVERIFY(toolbar.colorPicker());
    // With a default selection state, only the first cell is ringed.
    QVERIFY(toolbar.colorPicker()->cells()[0]->property("ringed").toBool()); // the body colour

    // Choosing a cell reports its colour once and closes the picker in the same click.
    QTest::mouseClick(toolbar.colorPicker()->cells()[3], Qt::LeftButton);
    QCOMPARE(recorder.log, QStringList { "color #ef4444" });
    QVERIFY(!toolbar.showingColorPicker());

    // Once the selection reports red, the next showing rings red and nothing else.
    TextSelectionState red;
    // 239, 68, 68 is 0xef, 0x44, 0x44, the same colour the fourth cell just reported.
    red.textColor = QColor(239, 68, 68);
    toolbar.setSelectionState(red);
    QTest::mouseClick(toolbar.control(Control::TextColor), Qt::LeftButton);
    // The picker may be rebuilt on reopening, so the test waits for it to exist.
    QTRY_VERIFY(toolbar.colorPicker());
    QStringList ringed;
    for (QAbstractButton* cell : toolbar.colorPicker()->cells())
        if (cell->property("ringed").toBool())
            ringed << cell->accessibleName();
    QCOMPARE(ringed, QStringList { "#ef4444" });
}

void TestToolbar::dismissesColourPopover_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << "escape";
    QTest::newRow("click outside") << "outside";
    QTest::newRow("click on its button") << "anchor";
}

void TestToolbar::dismissesColourPopover()
{
    QFETCH(QString, how);
    Recorder recorder;
    Panel panel(recorder.callbacks());
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    FormattingToolbar& toolbar = *panel.toolbar;
    QAbstractButton* anchor = toolbar.control(Control::TextColor);
    QTest::mouseClick(anchor, Qt::LeftButton);
    QVERIFY(toolbar.showingColorPicker());
    // The popover is a separate top-level popup, so events and exposure are checked on its window.
    QWidget* popup = toolbar.colorPicker()->window();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // Being the active popup means the popup receives every mouse press, including presses outside
    // its bounds.
    QCOMPARE(QApplication::activePopupWidget(), popup);

    if (how == "escape") {
        QTest::keyClick(popup, Qt::Key_Escape);
    } else {
        // A press outside reaches the popup first, which closes; the anchor's press must not then
        // reopen it.
        const QPoint target = how == "anchor" ? globalCentre(anchor) : globalCentre(panel.text);
        // The position is relative to the popup but lies outside it, which is how a press outside
        // a popup gets delivered.
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(target));
    }
    QTRY_VERIFY(!toolbar.showingColorPicker());
    // The short wait lets any deferred reopen happen, and the second check catches a picker that
    // closed and then came back.
    QTest::qWait(20);
    QVERIFY(!toolbar.showingColorPicker());
    QVERIFY(!QApplication::activePopupWidget());
    // Dismissing the picker must not report a colour.
    QVERIFY(recorder.log.isEmpty());

    // And the button opens it again afterwards.
    QTest::mouseClick(anchor, Qt::LeftButton);
    // A single click reopens it, so no stale open or closed flag survives the dismissal.
    QVERIFY(toolbar.showingColorPicker());
}

void TestToolbar::appliesRemovesAndEmbedsLinks()
{
    Recorder recorder;
    Panel panel(recorder.callbacks());
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    FormattingToolbar& toolbar = *panel.toolbar;
    // Seeds the address the popover shows each time it opens.
    toolbar.setCurrentLinkURL(QStringLiteral("https://old.example"));
    QAbstractButton* anchor = toolbar.control(Control::Link);

    // Apply passes the text exactly as typed and closes.
    QTest::mouseClick(anchor, Qt::LeftButton);
    QVERIFY(toolbar.showingLinkPopover());
    LinkPopover* popover = toolbar.linkPopover();
    QCOMPARE(popover->urlText(), QStringLiteral("https://old.example"));
    // The surrounding spaces are kept on purpose; the log shows that apply passes them through
    // untrimmed.
    popover->addressField()->setText(QStringLiteral("  example.org "));
    QTest::mouseClick(popover->applyButton(), Qt::LeftButton);
    QVERIFY(!toolbar.showingLinkPopover());

    // Reopening shows the link's address again, not the text typed last time; Return applies.
    QTest::mouseClick(anchor, Qt::LeftButton);
    popover = toolbar.linkPopover();
    QCOMPARE(popover->urlText(), QStringLiteral("https://old.example"));
    QTest::keyClick(popover->addressField(), Qt::Key_Return);
    QVERIFY(!toolbar.showingLinkPopover());

    QTest::mouseClick(anchor, Qt::LeftButton);
    popover = toolbar.linkPopover();
    popover->addressField()->clear();
    // Remove reports "unlink" even though the field is empty.
    QTest::mouseClick(popover->removeButton(), Qt::LeftButton);
    QVERIFY(!toolbar.showingLinkPopover());

    QTest::mouseClick(anchor, Qt::LeftButton);
    popover = toolbar.linkPopover();
    popover->addressField()->setText(QStringLiteral("https://edited.example"));
    // Embed passes the field's edited text, not the stored address.
    QTest::mouseClick(popover->embedButton(), Qt::LeftButton);
    QVERIFY(!toolbar.showingLinkPopover());

    // Cancel reports nothing and closes.
    QTest::mouseClick(anchor, Qt::LeftButton);
    QTest::mouseClick(toolbar.linkPopover()->cancelButton(), Qt::LeftButton);
    QVERIFY(!toolbar.showingLinkPopover());

    // Four entries from five openings: cancel adds nothing.
    QCOMPARE(recorder.log, (QStringList { "link [  example.org ]", "link [https://old.example]", "unlink",
                                          "embed [https://edited.example]" }));
}

void TestToolbar::offersEmbedOnlyForExistingLinks()
{
    Recorder recorder;
    FormattingToolbar::Callbacks callbacks = recorder.callbacks();
    // Clearing the callback tests the embed button's behaviour without a handler.
    callbacks.onConvertToEmbed = nullptr;
    Panel panel(callbacks);
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    FormattingToolbar& toolbar = *panel.toolbar;

    QTest::mouseClick(toolbar.control(Control::Link), Qt::LeftButton);
    // Without a current link there is nothing to remove or embed, so neither button is created.
    QVERIFY(!toolbar.linkPopover()->embedButton());
    QVERIFY(!toolbar.linkPopover()->removeButton());
    // Escape is sent to the popup window rather than the field, to close the popover.
    QTest::keyClick(toolbar.linkPopover()->window(), Qt::Key_Escape);
    QTRY_VERIFY(!toolbar.showingLinkPopover());

    // With a link but no embed callback, "Embed" is offered and only closes the popover.
    toolbar.setCurrentLinkURL(QStringLiteral("https://a.example"));
    QTest::mouseClick(toolbar.control(Control::Link), Qt::LeftButton);
    QVERIFY(toolbar.linkPopover()->embedButton());
    QTest::mouseClick(toolbar.linkPopover()->embedButton(), Qt::LeftButton);
    QVERIFY(!toolbar.showingLinkPopover());
    // With no handler, clicking "Embed" only closes the popover and logs nothing.
    QVERIFY(recorder.log.isEmpty());
}

void TestToolbar::hidingClosesPopovers()
{
    Recorder recorder;
    Panel panel(recorder.callbacks());
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window));
    FormattingToolbar& toolbar = *panel.toolbar;
    QTest::mouseClick(toolbar.control(Control::Link), Qt::LeftButton);
    QVERIFY(toolbar.showingLinkPopover());
    toolbar.hide();
    // Hiding closes the open popover synchronously, and the colour picker stays closed too.
    QVERIFY(!toolbar.showingLinkPopover());
    QVERIFY(!toolbar.showingColorPicker());
    toolbar.show();
    QVERIFY(!toolbar.showingLinkPopover());
    // Showing again neither restores the popover nor leaves a stray active popup.
    QVERIFY(!QApplication::activePopupWidget());
}

void TestToolbar::drawsBarAndFadesWithItsShadow()
{
    QWidget window;
    window.resize(700, 120);
    // The filled dark background makes the shadow measurable, since it has to be darker than this
    // colour.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x14, 0x18));
    window.setPalette(palette);
    Recorder recorder;
    auto toolbar = new FormattingToolbar(recorder.callbacks(), &window);
    toolbar->move(20, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Bar surface between two buttons, its outline, and the shadow below it.
    const QPoint surface(20 + 12 + 28 + 2, 20 + 3);
    // The surface point x is 20 + 12 + 28 + 2 = 62, which is 2 px into the gap after the first
    // button; y is 3 px below the top edge, above the buttons, which start 8 px down. The "below"
    // point is 2 px under the bar's bottom edge at 64, with x inside the bar's 546 px span.
    const QPoint below(20 + 200, 20 + 44 + 2);
    QImage image = window.grab().toImage();
    // The surface must be exactly this colour, with no blending from the shadow or the outline.
    QCOMPARE(image.pixelColor(surface), QColor(0x1C, 0x1E, 0x22));
    QVERIFY(image.pixelColor(20 + 200, 20).lightness() > QColor(0x1C, 0x1E, 0x22).lightness()); // the 242529 outline
    // On failure, the message prints the colour that was found.
    QVERIFY2(image.pixelColor(below).lightness() < QColor(0x12, 0x14, 0x18).lightness(), qPrintable(image.pixelColor(below).name()));

    toolbar->setOpacity(0);
    image = window.grab().toImage();
    // At opacity 0 both the surface and the shadow show the plain background, so the shadow fades
    // together with the bar.
    QCOMPARE(image.pixelColor(surface), QColor(0x12, 0x14, 0x18));
    QCOMPARE(image.pixelColor(below), QColor(0x12, 0x14, 0x18));
    toolbar->setOpacity(1);
    // Restoring opacity 1 brings the surface colour back exactly.
    QCOMPARE(window.grab().toImage().pixelColor(surface), QColor(0x1C, 0x1E, 0x22));
}

// QTEST_MAIN creates the QApplication and runs each slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestToolbar)
#include "test_toolbar.moc"
