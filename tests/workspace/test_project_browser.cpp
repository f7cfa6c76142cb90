/*
 * Drives the project browser (ProjectsListView) over a real AppState and checks what its rows,
 * menus, alerts and create sheet show and what they change in that state and in the stored
 * preferences. BrowserFixture builds the AppState with a clock the test sets and the system temp
 * folder as home; a test seeds projects and sets the clock first, then calls makeBrowser, and the
 * browser keeps following the state after that. Several tests delete the preferences file before
 * an action so that its return proves the action saved. The relative-time table pins the rounding
 * boundaries and what damaged stored dates must produce.
 */
#include "TestPreferences.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "app/ShowingProjectsList.h"
#include "app/StoreKeys.h"
#include "terminal/PaneWidgets.h"
#include "workspace/CreateProjectSheet.h"
#include "workspace/ProjectRow.h"
#include "workspace/ProjectsListView.h"
#include "workspace/WorkspaceAlert.h"
#include "workspace/WorkspaceStyle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <limits>

// The browser over an AppState of its own, with a clock the test sets.
class BrowserFixture {
public:
    // Members are built before this body runs, so handing the state a pointer to clock is valid;
    // the state then reads the time the test writes into clock.time.
    BrowserFixture()
    {
        AppStateServices services;
        services.clock = &clock;
        // The state's home directory is the system temp folder, not the user's real home.
        services.homeDirectory = QDir::tempPath();
        // The state reads and writes through the test preferences, which storedCurrentProjectID
        // and the file checks inspect later.
        appState = std::make_unique<AppState>(preferences.get(), services);
    }

    void makeBrowser()
    {
        // The browser shares the state, the showing flag and the clock. It reads the clock for
        // "Last edited" texts, so tests set clock.time before calling this.
        browser = std::make_unique<ProjectsListView>(*appState, showing, clock);
        // At this window size the empty-state panel measures 900 by 672, as
        // emptyBrowserShowsTitleButtonAndEmptyState expects.
        browser->resize(1200, 800);
        // Showing the window is what gives rows real geometry, lets widgets take focus and lets
        // grab() paint them.
        browser->show();
    }

    QStringList rowNames() const
    {
        QStringList names;
        // rows() is taken in on-screen order, so the list compares directly against expected
        // display order.
        for (ProjectRow* row : browser->rows())
            names << row->nameText();
        return names;
    }

    // The preferences as the next start of the program would read them.
    QString storedCurrentProjectID() const
    {
        // Reading a reopened store rather than the live one proves the value reached storage. An
        // absent key gives an empty string.
        return preferences.reopen()->string(StoreKeys::currentProjectID).value_or(QString());
    }

    // Members are destroyed in reverse order, so the browser goes first, before the state, flag
    // and clock it refers to. Keep the browser declared last.
    TestPreferences preferences;
    FakeClock clock;
    ShowingProjectsList showing;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ProjectsListView> browser;
};

// QVERIFY returns only from this helper. A null or disabled button marks the test failed, but the
// calling test keeps running afterwards.
static void clickButton(QAbstractButton* button)
{
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    button->click();
    // Lets queued work started by the click, such as closing a sheet or deleting a row, run before
    // the caller checks.
    QCoreApplication::processEvents();
}

class ProjectBrowserTest : public QObject {
    Q_OBJECT
private slots:
    // Ages are in seconds. The steps fall at 60, 3600 and 86400: 3599 s is 59 whole minutes,
    // giving "59min ago", while 1439 × 60 s is still 23 whole hours.
    void relativeTime_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30 s") << 30.0 << "just now";
        QTest::newRow("59.9 s") << 59.9 << "just now";
        QTest::newRow("1 min") << 60.0 << "1min ago";
        QTest::newRow("59 min 59 s") << 3599.0 << "59min ago";
        QTest::newRow("60 min") << 3600.0 << "1h ago";
        QTest::newRow("1439 min") << 1439.0 * 60 << "23h ago";
        QTest::newRow("1440 min") << 1440.0 * 60 << "1d ago";
        QTest::newRow("10 days") << 10 * 86400.0 << "10d ago";
        QTest::newRow("future") << -3600.0 << "just now";
        // Only damaged stored dates give these; they must not stop the program.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "just now";
        QTest::newRow("infinitely old") << std::numeric_limits<double>::infinity() << "just now";
        // 1e300 seconds overflows any 64-bit count. The expected text saturates at the largest
        // qint64 number of minutes, divided by 1440 minutes per day.
        QTest::newRow("beyond 64 bits") << 1e300 << QString::number(std::numeric_limits<qint64>::max() / 1440) + "d ago";
    }

    void relativeTime()
    {
        QFETCH(double, age);
        QFETCH(QString, expected);
        // Any fixed "now" works here, because only the difference between the two times matters.
        const double now = 800000000.0;
        QCOMPARE(ProjectRow::relativeTime(now - age, now), expected);
    }

    // Projects are created at times 1000, 500 and 2000, so rows following creation order differ
    // from both time order and name order.
    void rowsShowProjectsInCreationOrderWithLastEdited()
    {
        BrowserFixture f;
        f.clock.time = 1000;
        f.appState->createProject(QStringLiteral("Zeta"));
        f.clock.time = 500;
        f.appState->createProject(QStringLiteral("alpha"));
        f.clock.time = 2000;
        f.appState->createProject(QStringLiteral("<b>Mid</b>"));
        f.clock.time = 2000 + 2 * 3600;
        // With now = 9200, "Zeta" is 8200 s old (2h16m) and "<b>Mid</b>" is 7200 s old. Both round
        // down to "2h ago".
        f.makeBrowser();

        QVERIFY(!f.browser->showsEmptyState());
        QCOMPARE(f.rowNames(), (QStringList { "Zeta", "alpha", "<b>Mid</b>" }));
        QCOMPARE(f.browser->rows()[0]->lastEditedText(), QStringLiteral("Last edited 2h ago"));
        QCOMPARE(f.browser->rows()[2]->lastEditedText(), QStringLiteral("Last edited 2h ago"));
        // A name is shown as typed, never read as markup.
        QCOMPARE(f.browser->rows()[2]->findChild<ElidedLabel*>(QStringLiteral("projectRowName"))->shownText(),
                 QStringLiteral("<b>Mid</b>"));
        // The last created project is the current one, and only its row is selected.
        QVERIFY(f.browser->rows()[2]->isSelected());
        QVERIFY(!f.browser->rows()[0]->isSelected());
    }

    void emptyBrowserShowsTitleButtonAndEmptyState()
    {
        BrowserFixture f;
        f.makeBrowser();
        QVERIFY(f.browser->showsEmptyState());
        QVERIFY(f.browser->createProjectButton()->isVisible());
        QCOMPARE(f.browser->createProjectButton()->text(), QStringLiteral("Create Project"));
        QCOMPARE(f.browser->findChild<QLabel*>(QStringLiteral("yourProjectsTitle"))->text(), QStringLiteral("Your Projects"));
        QCOMPARE(f.browser->findChild<QLabel*>(QStringLiteral("noProjectsHeading"))->text(), QStringLiteral("No projects yet"));
        QCOMPARE(f.browser->findChild<QLabel*>(QStringLiteral("noProjectsHint"))->text(),
                 QStringLiteral("Create your first project to get started"));
        // This size follows the 1200 by 800 window set in makeBrowser.
        QCOMPARE(f.browser->panel()->size(), QSize(900, 672));

        // The first project replaces the empty state by the list.
        f.appState->createProject(QStringLiteral("First"));
        QVERIFY(!f.browser->showsEmptyState());
        QCOMPARE(f.rowNames(), QStringList { "First" });
    }

    void clickingARowOpensItButMoreDoesNot()
    {
        BrowserFixture f;
        f.appState->createProject(QStringLiteral("A"));
        f.appState->createProject(QStringLiteral("B"));
        f.makeBrowser();
        // The flag stands for the browser being on screen; opening a project must clear it.
        f.showing.set(true);
        const QUuid a = f.appState->projects()[0].id;
        ProjectRow* rowA = f.browser->row(a);

        // Clicking "More" opens only the menu. It leaves the current project, still the last
        // created "B", and the flag unchanged.
        QTest::mouseClick(rowA->moreButton(), Qt::LeftButton);
        QVERIFY(rowA->menu());
        QCOMPARE(rowA->menu()->buttonTexts(), (QStringList { "Edit", "Delete", "Cancel" }));
        QCOMPARE(rowA->menu()->title(), QString());
        QVERIFY(f.showing.value());
        QCOMPARE(f.appState->currentProject()->name, QStringLiteral("B"));
        clickButton(rowA->menu()->button("Cancel"));
        QVERIFY(!rowA->menu());

        // Deleting the file first means its return proves the click saved the current project.
        f.preferences.removeFile();
        // The point (100, 20) lies inside the row and well left of its "More" button.
        QTest::mouseClick(rowA, Qt::LeftButton, {}, QPoint(100, 20));
        QCOMPARE(f.appState->currentProject()->id, a);
        QVERIFY(!f.showing.value());
        QVERIFY(f.preferences.fileExists());
        // The stored ID is the UUID in upper case and without braces.
        QCOMPARE(f.storedCurrentProjectID(), a.toString(QUuid::WithoutBraces).toUpper());

        // The current project's row opens it again all the same (and writes again).
        f.showing.set(true);
        f.preferences.removeFile();
        QTest::mouseClick(f.browser->row(a), Qt::LeftButton, {}, QPoint(100, 20));
        QVERIFY(!f.showing.value());
        QVERIFY(f.preferences.fileExists());
    }

    // Tab goes round "Create Project", each row and its "More" button, and nothing else; the one
    // with the keyboard wears an accent ring. "More" opens the menu from the keyboard, named after
    // its project; Return on a row opens the project.
    void keyboardFocusIsSeenAndTheMenuNamesItsProject()
    {
        BrowserFixture f;
        f.appState->createProject(QStringLiteral("Alpha"));
        f.appState->createProject(QStringLiteral("Beta"));
        f.makeBrowser();
        f.showing.set(true);
        // The window must be active for focus and key clicks to reach its widgets.
        f.browser->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.browser.get()));
        ProjectRow* alpha = f.browser->rows()[0];
        ProjectRow* beta = f.browser->rows()[1];
        const QList<QWidget*> order { f.browser->createProjectButton(), alpha, alpha->moreButton(), beta,
                                      beta->moreButton() };
        // A 2-point accent line along the left edge with the control's own look a gap inside it.
        const auto wearsRing = [](QWidget* widget) {
            // At a device pixel ratio of 2, the samples fall at image pixels 2 and 4. The ring
            // needs accent at the first and a different colour at the second.
            const QImage image = widget->grab().toImage();
            const qreal scale = image.devicePixelRatio();
            const int y = image.height() / 2;
            const QRgb edge = image.pixelColor(int(1 * scale), y).rgb();
            const QRgb inside = image.pixelColor(int(2 * scale), y).rgb();
            return edge == Palette::appAccent().rgb() && inside != Palette::appAccent().rgb();
        };
        // The keyboard came with the window, not by Tab: no ring for a pointer user.
        f.browser->createProjectButton()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(f.browser->createProjectButton()->hasFocus());
        for (QWidget* widget : order)
            QVERIFY2(!wearsRing(widget), widget->metaObject()->className());
        // Starting from the last entry of the order means the first Tab must wrap round to "Create
        // Project". That shows the cycle holds these five widgets and nothing else.
        beta->moreButton()->setFocus();
        QTRY_VERIFY(beta->moreButton()->hasFocus());
        for (QWidget* widget : order) {
            // Tab goes to whichever widget has focus now, just as a real keystroke would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), widget);
            // After each step exactly one widget, the focused one, wears the ring.
            for (QWidget* other : order)
                QVERIFY2(wearsRing(other) == (other == widget), other->metaObject()->className());
        }

        alpha->moreButton()->setFocus();
        QTRY_VERIFY(alpha->moreButton()->hasFocus());
        // Space presses the focused "More" button, opening the menu from the keyboard.
        QTest::keyClick(alpha->moreButton(), Qt::Key_Space);
        QTRY_VERIFY(alpha->menu());
        // The menu names its project in its window title, while its own title stays empty.
        QCOMPARE(alpha->menu()->windowTitle(), QStringLiteral("Alpha"));
        QCOMPARE(alpha->menu()->title(), QString());
        QTest::keyClick(alpha->menu(), Qt::Key_Escape);
        QTRY_VERIFY(!alpha->menu());

        alpha->setFocus();
        QTRY_VERIFY(alpha->hasFocus());
        // Return on a focused row opens its project, just as a click does, and clears the showing
        // flag.
        QTest::keyClick(alpha, Qt::Key_Return);
        QCOMPARE(f.appState->currentProject()->name, QStringLiteral("Alpha"));
        QVERIFY(!f.showing.value());
    }

    void rowHoverBackground()
    {
        BrowserFixture f;
        f.appState->createProject(QStringLiteral("A"));
        f.makeBrowser();
        ProjectRow* row = f.browser->rows()[0];
        QCOMPARE(row->background(), QColor(Qt::transparent));
        // Events are sent straight to the row, so hover is checked without moving the real
        // pointer.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(row, &enter);
        QCOMPARE(row->background(), Color::fromHex(u"1C1E22"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        QCOMPARE(row->background(), QColor(Qt::transparent));
    }

    void longNameKeepsRowsInsideThePanel()
    {
        BrowserFixture f;
        f.appState->createProject(QStringLiteral("Alpha"));
        f.appState->createProject(
            QStringLiteral("Gamma with a rather long project name that should be truncated somewhere"));
        f.makeBrowser();
        QVERIFY(QTest::qWaitForWindowExposed(f.browser.get()));
        auto* list = f.browser->findChild<QScrollArea*>(QStringLiteral("projectsList"));
        QVERIFY(list);
        const QRect visibleList = list->viewport()->rect();
        for (ProjectRow* row : f.browser->rows()) {
            // Every row, and its "More" image at its right edge, lies within the list's width.
            const QRect rowRect(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
            QVERIFY2(rowRect.right() <= visibleList.right(), qPrintable(row->nameText()));
            // geometry().right() is x + width − 1, so the "More" button ends 24 pixels inside the
            // row's right edge.
            QCOMPARE(row->moreButton()->geometry().right(), row->width() - 1 - 24);
        }
        auto* longName = f.browser->rows()[1]->findChild<ElidedLabel*>(QStringLiteral("projectRowName"));
        QVERIFY(longName);
        // The elided name ends in the horizontal ellipsis character.
        QVERIFY(longName->shownText().endsWith(QChar(0x2026)));
        // The elided name must stop before the "More" button starts, never under it.
        QVERIFY(longName->geometry().right() < f.browser->rows()[1]->moreButton()->geometry().left());
    }

    void hoverFollowsThePointer()
    {
        BrowserFixture f;
        // Eight rows are enough to make the list scroll, which the scroll bar check below
        // confirms.
        for (int i = 0; i < 8; ++i)
            f.appState->createProject(QStringLiteral("P%1").arg(i));
        f.makeBrowser();
        QVERIFY(QTest::qWaitForWindowExposed(f.browser.get()));
        const QList<ProjectRow*> rows = f.browser->rows();
        QCursor::setPos(rows[0]->mapToGlobal(rows[0]->rect().center()));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(rows[0], &enter);
        QVERIFY(rows[0]->isHovered());

        // The list scrolls under a still pointer: the highlight goes with the pointer, not the row.
        auto* list = f.browser->findChild<QScrollArea*>(QStringLiteral("projectsList"));
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        // Scrolling by one row's height plus 16 moves row 1 under a pointer that stays where row
        // 0's centre was.
        list->verticalScrollBar()->setValue(rows[0]->height() + 16);
        QVERIFY(!rows[0]->isHovered());
        QVERIFY(rows[1]->isHovered());

        // The row's menu took the pointer, which moved on to another row meanwhile; once it is
        // answered only that row is lit.
        rows[1]->showMenu();
        QVERIFY(rows[1]->menu());
        QCursor::setPos(rows[2]->mapToGlobal(rows[2]->rect().center()));
        rows[1]->menu()->button(QStringLiteral("Cancel"))->click();
        // The hover update can come after the click returns, so this waits for it.
        QTRY_VERIFY(rows[2]->isHovered());
        QVERIFY(!rows[1]->isHovered());

        // The same when the window is active again after something else had it.
        QCursor::setPos(rows[3]->mapToGlobal(rows[3]->rect().center()));
        // A sent activation event stands in for the window coming back to the front.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(f.browser.get(), &activate);
        QVERIFY(!rows[2]->isHovered());
        QVERIFY(rows[3]->isHovered());
        // Counting lit rows proves no earlier row stayed highlighted.
        int lit = 0;
        for (ProjectRow* row : rows)
            lit += row->isHovered() ? 1 : 0;
        QCOMPARE(lit, 1);
    }

    void renameAlert_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expectedName");
        // "touched" means the rename reset the last-edited time to now.
        QTest::addColumn<bool>("touched");
        QTest::newRow("unchanged name still renames") << "Old" << "Save" << "Old" << true;
        QTest::newRow("new name") << "New name" << "Save" << "New name" << true;
        QTest::newRow("three spaces") << "   " << "Save" << "   " << true;
        // Only an empty name is refused. Whitespace-only names such as three spaces are kept as
        // typed.
        QTest::newRow("empty keeps the name") << "" << "Save" << "Old" << false;
        QTest::newRow("cancel") << "Other" << "Cancel" << "Old" << false;
        QTest::newRow("return saves") << "Typed" << "Return" << "Typed" << true;
    }

    void renameAlert()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, expectedName);
        QFETCH(bool, touched);
        BrowserFixture f;
        f.clock.time = 1000;
        f.appState->createProject(QStringLiteral("Old"));
        // Five days later, 432000 s, shows "5d ago" until a save touches the project.
        f.clock.time = 1000 + 5 * 86400;
        f.makeBrowser();
        ProjectRow* row = f.browser->rows()[0];
        QCOMPARE(row->lastEditedText(), QStringLiteral("Last edited 5d ago"));

        row->showMenu();
        clickButton(row->menu()->button("Edit"));
        // The alert can open after the menu's click has been handled, so this waits for it.
        QTRY_VERIFY(row->editDialog());
        WorkspaceAlert* alert = row->editDialog();
        QCOMPARE(alert->title(), QStringLiteral("Edit Project Name"));
        QCOMPARE(alert->message(), QStringLiteral("Enter a new name for this project"));
        QCOMPARE(alert->textField()->placeholderText(), QStringLiteral("Project name"));
        QCOMPARE(alert->textField()->text(), QStringLiteral("Old"));
        QCOMPARE(alert->buttonTexts(), (QStringList { "Cancel", "Save" }));

        alert->textField()->setText(typed);
        if (button == "Return")
            QTest::keyClick(alert->textField(), Qt::Key_Return);
        else
            clickButton(alert->button(button));
        // After the answer, the alert is either already gone or hidden.
        QVERIFY(!row->editDialog() || !row->editDialog()->isVisible());
        QCOMPARE(f.appState->projects()[0].name, expectedName);
        // The row is renamed in place; the same object stays first in the list.
        QCOMPARE(f.browser->rows()[0], row);
        QCOMPARE(row->nameText(), expectedName);
        QCOMPARE(row->lastEditedText(), touched ? QStringLiteral("Last edited just now") : QStringLiteral("Last edited 5d ago"));
        // Cancelling also clears the name that was typed into the row's edit state.
        if (button == "Cancel")
            QCOMPARE(row->editedName(), QString());
    }

    void deleteAlert()
    {
        BrowserFixture f;
        f.appState->createProject(QStringLiteral("Keep"));
        // The quotes inside the name appear unescaped inside the message's own quotes.
        f.appState->createProject(QStringLiteral("My \"App\""));
        f.makeBrowser();
        ProjectRow* row = f.browser->rows()[1];

        row->showMenu();
        clickButton(row->menu()->button("Delete"));
        QTRY_VERIFY(row->deleteConfirmation());
        QCOMPARE(row->deleteConfirmation()->title(), QStringLiteral("Delete Project?"));
        QCOMPARE(row->deleteConfirmation()->message(),
                 QStringLiteral("Are you sure you want to delete \"My \"App\"\"? This action cannot be undone."));
        QCOMPARE(row->deleteConfirmation()->buttonTexts(), (QStringList { "Cancel", "Delete" }));
        clickButton(row->deleteConfirmation()->button("Cancel"));
        QCOMPARE(f.appState->projects().size(), 2);

        row->showMenu();
        clickButton(row->menu()->button("Delete"));
        QTRY_VERIFY(row->deleteConfirmation());
        // QPointer clears itself when the row is destroyed, so the wait below can see the row go.
        QPointer<ProjectRow> gone = row;
        clickButton(row->deleteConfirmation()->button("Delete"));
        QCOMPARE(f.appState->projects().size(), 1);
        QCOMPARE(f.rowNames(), QStringList { "Keep" });
        // The deleted project was current: the first remaining one is now.
        QCOMPARE(f.appState->currentProject()->name, QStringLiteral("Keep"));
        // The row can be removed after the click returns, so this waits for it.
        QTRY_VERIFY(!gone);
    }

    void createSheetEnableRulesAndFocus()
    {
        BrowserFixture f;
        f.makeBrowser();
        QVERIFY(QTest::qWaitForWindowExposed(f.browser.get()));
        f.browser->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.browser.get()));
        QTest::mouseClick(f.browser->createProjectButton(), Qt::LeftButton);
        CreateProjectSheet* sheet = f.browser->createProjectSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        // The sheet is a fixed 500 pixels wide.
        QCOMPARE(sheet->width(), 500);
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("createProjectTitle"))->text(), QStringLiteral("New Project"));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("createProjectQuestion"))->text(),
                 QStringLiteral("What is the name of your project?"));
        QCOMPARE(sheet->nameField()->placeholderText(), QStringLiteral("Project name"));
        QTRY_VERIFY(sheet->nameField()->hasFocus());
        QCOMPARE(sheet->nameField()->text(), QString());
        QVERIFY(!sheet->createButton()->isEnabled());
        // With an empty name, the create button is disabled and drawn in this dim fill.
        QCOMPARE(sheet->createButton()->currentFill(), Color::fromHex(u"242529"));

        // Return with an empty name creates nothing and leaves the same sheet open.
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QVERIFY(f.appState->projects().isEmpty());
        QCOMPARE(f.browser->createProjectSheet(), sheet);

        QTest::keyClicks(sheet->nameField(), QStringLiteral("x"));
        QVERIFY(sheet->createButton()->isEnabled());
        QCOMPARE(sheet->createButton()->currentFill(), Color::fromHex(u"0459FE"));
        // The browser mirrors the name field as it is typed.
        QCOMPARE(f.browser->newProjectName(), QStringLiteral("x"));
        // Erasing the last character disables the create button again.
        QTest::keyClick(sheet->nameField(), Qt::Key_Backspace);
        QVERIFY(!sheet->createButton()->isEnabled());
    }

    void createSheetActions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("created");
        QTest::newRow("button") << "Shiny" << "button" << true;
        QTest::newRow("return") << "Shiny" << "return" << true;
        // Two spaces still create a project, since only an empty name is refused.
        QTest::newRow("two spaces") << "  " << "button" << true;
        QTest::newRow("cancel") << "Shiny" << "cancel" << false;
        QTest::newRow("escape counts as cancel") << "Shiny" << "escape" << false;
    }

    void createSheetActions()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(bool, created);
        BrowserFixture f;
        f.appState->createProject(QStringLiteral("Existing"));
        f.makeBrowser();
        f.showing.set(true);
        // The sheet is opened directly here, without clicking the button.
        f.browser->openCreateProjectSheet();
        // QPointer lets the test wait for the sheet's later deletion at the QTRY below.
        QPointer<CreateProjectSheet> sheet = f.browser->createProjectSheet();
        QTest::keyClicks(sheet->nameField(), typed);
        // Deleting the file after typing means it returns only if creating wrote preferences;
        // cancelling must not.
        f.preferences.removeFile();

        if (how == "button")
            clickButton(sheet->createButton());
        else if (how == "return")
            QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        else if (how == "cancel")
            clickButton(sheet->cancelButton());
        else
            QTest::keyClick(sheet->nameField(), Qt::Key_Escape);

        // The browser stops showing the sheet at once, while the sheet object itself is destroyed
        // later.
        QVERIFY(!f.browser->showingCreateProject());
        QTRY_VERIFY(!sheet);
        QCOMPARE(f.browser->newProjectName(), QString());
        if (created) {
            QCOMPARE(f.appState->projects().size(), 2);
            QCOMPARE(f.appState->projects().back().name, typed);
            QCOMPARE(f.appState->currentProject()->name, typed);
            QVERIFY(f.preferences.fileExists());
            QVERIFY(!f.showing.value());
        } else {
            QCOMPARE(f.appState->projects().size(), 1);
            QVERIFY(!f.preferences.fileExists());
            QVERIFY(f.showing.value());
        }
        // The next opening starts empty.
        f.browser->openCreateProjectSheet();
        QCOMPARE(f.browser->createProjectSheet()->nameField()->text(), QString());
        QVERIFY(!f.browser->createProjectSheet()->createButton()->isEnabled());
    }
};

QTEST_MAIN(ProjectBrowserTest)
#include "test_project_browser.moc"
