/*
 * Tests the whole window that TavixApp builds over a seeded store in a temporary home directory.
 * init makes a fresh shown app for every test, and cleanup destroys it before its preferences. The
 * tests cover the column widths and the dividers that drag them, windows too narrow for the
 * columns, adding, selecting and deleting pages in the sidebar, and one terminal pane and shell
 * per project. They also cover where the keyboard goes as projects and the project browser change,
 * Ctrl keys in a terminal, page status after a send and a clear, and a send into a real bash
 * running cat.
 */
#include "TestPreferences.h"

#include "app/AppState.h"
#include "app/ShowingProjectsList.h"
#include "app/shell/MainWindow.h"
#include "app/shell/RootView.h"
#include "app/shell/TavixApp.h"
#include "app/shell/WindowDelegate.h"
#include "editor/PageEditorPanel.h"
#include "editor/RichNSTextView.h"
#include "editor/PageStatusBadge.h"
#include "editor/PageTitleField.h"
#include "platform/AttributedText.h"
#include "platform/KeyedArchive.h"
#include "terminal/DraggableTerminalView.h"
#include "terminal/PaneWidgets.h"
#include "terminal/TerminalState.h"
#include "terminal/TerminalView.h"
#include "terminal/TerminalWrapper.h"
#include "workspace/CreateProjectSheet.h"
#include "workspace/DraggableDivider.h"
#include "workspace/LeftSidebar.h"
#include "workspace/MainContentView.h"
#include "workspace/ProjectRow.h"
#include "workspace/ProjectsListView.h"
#include "workspace/SidebarButton.h"
#include "workspace/TerminalPanel.h"
#include "workspace/WorkspaceAlert.h"
#include "workspace/WorkspaceStyle.h"
#include "workspace/WorkspaceViews.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <cerrno>
#include <csignal>

namespace {

// Signal 0 only checks that the process exists; ESRCH means there is no such process.
bool processGone(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

// Returns -1 while the pane's shell has not started yet, as shellsStartAfterTheFirstFrame expects.
qint64 shellPid(TerminalView* pane)
{
    return pane->terminalWrapper()->terminalView()->processId();
}

// An archive with a bullet line, a checkbox line and one 12×8 picture. The real-shell test expects
// "- item", "[ ] task" and a 12×8 PNG from it.
QByteArray pagePicture()
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    AttributedText content(QStringLiteral("•\titem\n☐\ttask\n"), TextAttributes::bodyStyle());
    TextAttributes picture = TextAttributes::bodyStyle();
    picture.attachment = TextAttachment { bytes, {}, {} };
    content.append(QStringLiteral("\uFFFC"), picture);
    return KeyedArchive::encode(content);
}

// Page row titles in sidebar order, as the rows show them, so an untitled page shows as "New
// Page".
QStringList rowTitles(LeftSidebar* sidebar)
{
    QStringList titles;
    for (SidebarButton* row : sidebar->pageRows())
        titles << row->title();
    return titles;
}

// Enter and leave events are sent straight to the widget, so hover state changes without moving
// the real pointer. (5, 5) lies inside any row.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

// Records the key presses that reach a widget (the modifier keys' own presses aside).
class KeyRecorder final : public QObject {
public:
    QList<QKeyCombination> pressed;
    // Returns false every time, so keys still reach the terminal after being recorded.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const QKeyCombination keys = static_cast<QKeyEvent*>(event)->keyCombination();
        // A press of only Ctrl or Shift is not recorded, so Ctrl+W records a single entry.
        if (keys.key() != Qt::Key_Control && keys.key() != Qt::Key_Shift)
            pressed << keys;
        return false;
    }
};

} // namespace

// The whole window, made by the application itself over a seeded store: projects "Alpha" (pages
// "First" and "Second", current), "Beta" and "Gamma".
class WorkspaceWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("SHELL", TAVIX_FAKE_SHELL);
        // The fake shell echoes what it receives, which is how the "alpha-marker" text shows up on
        // the pane's screen.
        qputenv("FAKE_SHELL_ECHO", "1");
        qputenv("FAKE_SHELL_LOG", (m_dir.path() + "/shells.log").toLocal8Bit());
        QDir(m_dir.path()).mkdir("run");
        // Owner-only permissions for the runtime directory, as XDG_RUNTIME_DIR expects.
        QFile::setPermissions(m_dir.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (m_dir.path() + "/run").toLocal8Bit());
    }

    // Every test starts with a new, shown window in which every project's pane already exists.
    void init() { makeApp(); }

    void cleanup()
    {
        // The app is destroyed before the preferences it was made over.
        m_app.reset();
        m_preferences.reset();
    }

    // The sidebar is 220 and the terminal 400, and the two 24-wide dividers add 48. That leaves
    // 1200 - 220 - 400 - 48 = 532 for the editor, from x 244 to 776, with the terminal starting at
    // 800.
    void columnsAtTheirWidths()
    {
        MainContentView* w = workspace();
        QCOMPARE(w->width(), 1200);
        QCOMPARE(w->sidebar()->geometry(), QRect(0, 0, 220, w->height()));
        QCOMPARE(w->sidebarDivider()->geometry(), QRect(220, 0, 24, w->height()));
        QCOMPARE(w->editorArea()->geometry(), QRect(244, 0, 1200 - 220 - 400 - 48, w->height()));
        QCOMPARE(w->terminalDivider()->geometry(), QRect(776, 0, 24, w->height()));
        QCOMPARE(w->terminalPanel()->geometry(), QRect(800, 0, 400, w->height()));
        // Pages exist, yet nothing is selected at start.
        QVERIFY(w->placeholder()->isVisible());
        QVERIFY(!w->pageEditor());
        QCOMPARE(w->placeholder()->findChild<QLabel*>("placeholderHeading")->text(), QStringLiteral("No Page Selected"));
        QCOMPARE(w->placeholder()->findChild<QLabel*>("placeholderHint")->text(),
                 QStringLiteral("Create a new page to get started"));
        QCOMPARE(w->sidebar()->projectName(), QStringLiteral("Alpha"));
        QCOMPARE(rowTitles(w->sidebar()), (QStringList { "First", "Second" }));
        QVERIFY(!m_app->rootView().isProjectBrowserShown());

        // The window is never too narrow for the columns: it stops at its minimum width.
        m_app->window().resize(600, 800);
        // The window stops at its minimum width, and the editor column alone absorbs the loss.
        QTRY_COMPARE(w->width(), MainContentView::kMinimumWidth);
        QCOMPARE(w->editorArea()->width(), MainContentView::kMinimumWidth - 220 - 400 - 48);
        QCOMPARE(w->sidebar()->width(), 220);
        QCOMPARE(w->terminalPanel()->width(), 400);
    }

    // The sidebar stays between 220 and 280 and the terminal between 300 and 800. Moves of less
    // than 10 points change nothing. Dragging the terminal strip left widens the terminal, so -100
    // gives 400 + 100 = 500.
    void dragStrips_data()
    {
        QTest::addColumn<bool>("terminalStrip");
        QTest::addColumn<QPoint>("movement");
        QTest::addColumn<int>("expectedWidth");
        QTest::newRow("sidebar wider") << false << QPoint(30, 0) << 250;
        QTest::newRow("sidebar stops at 280") << false << QPoint(300, 0) << 280;
        QTest::newRow("sidebar stops at 220") << false << QPoint(-80, 0) << 220;
        // 8 across and 5 down is still under the threshold, so the sidebar keeps 220.
        QTest::newRow("sidebar under 10 points") << false << QPoint(8, 5) << 220;
        QTest::newRow("terminal wider to the left") << true << QPoint(-100, 0) << 500;
        QTest::newRow("terminal narrower") << true << QPoint(60, 0) << 340;
        QTest::newRow("terminal stops at 300") << true << QPoint(300, 0) << 300;
        QTest::newRow("terminal stops at 800") << true << QPoint(-700, 0) << 800;
        QTest::newRow("terminal under 10 points") << true << QPoint(-9, 0) << 400;
        // A purely vertical move of 40 leaves the width unchanged.
        QTest::newRow("vertical drag changes nothing") << true << QPoint(0, 40) << 400;
    }

    void dragStrips()
    {
        QFETCH(bool, terminalStrip);
        QFETCH(QPoint, movement);
        QFETCH(int, expectedWidth);
        MainContentView* w = workspace();
        QWidget* window = &m_app->window();
        DraggableDivider* strip = terminalStrip ? w->terminalDivider() : w->sidebarDivider();
        const QPoint start = strip->mapTo(window, strip->rect().center());
        // The strip must be what the window finds at its centre, or the pressed point would land
        // on another widget.
        QCOMPARE(window->childAt(start), strip);

        // In small steps: the strip moves under the pointer as the column grows, and the width
        // must still follow the pointer one to one. Events go to the strip (it holds the pointer
        // while the button is down), with the pointer's place in the strip and in the window.
        mouseAt(strip, QEvent::MouseButtonPress, start);
        // The pointer moves in ten integer steps of movement * i / 10. For (30, 0) that is 3, 6, …
        // 30.
        const int steps = 10;
        for (int i = 1; i <= steps; ++i)
            mouseAt(strip, QEvent::MouseMove, start + movement * i / steps);
        // Read before the release, so the width has followed the pointer during the drag itself.
        QCOMPARE(qRound(terminalStrip ? w->terminalWidth() : w->sidebarWidth()), expectedWidth);
        mouseAt(strip, QEvent::MouseButtonRelease, start + movement);
        QVERIFY(!strip->isDragging());

        const int sidebar = qRound(w->sidebarWidth());
        const int terminal = qRound(w->terminalWidth());
        QCOMPARE(w->sidebar()->width(), sidebar);
        QCOMPARE(w->terminalPanel()->width(), terminal);
        // The editor takes what is left and never goes below zero.
        QCOMPARE(w->editorArea()->width(), std::max(0, 1200 - sidebar - terminal - 48));
        // The terminal column always ends at 1199, the last column of a 1200-wide workspace.
        QCOMPARE(w->terminalPanel()->geometry().right(), 1199);
    }

    // A window too narrow for the chosen widths takes the width from the terminal column first,
    // then from the sidebar, down to their minimums, so the row stays inside the window; a wider
    // window gives the chosen widths back.
    void narrowWindowsKeepEveryColumnOnScreen_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("sidebarDrag");
        QTest::addColumn<int>("terminalDrag"); // to the left widens
        QTest::addColumn<int>("sidebar");
        QTest::addColumn<int>("terminal");
        // At 1700 the dragged widths clamp at 280 and 800 and fit.
        QTest::newRow("wide: terminal stops at 800") << 1700 << 100 << -500 << 280 << 800;
        QTest::newRow("default: the terminal reaches 800") << 1200 << 100 << -500 << 280 << 800;
        QTest::newRow("default, widths as they start") << 1200 << 0 << 0 << 220 << 400;
        // At 1000 the sidebar keeps 280, the terminal shrinks to 1000 - 48 - 280 = 672, and the
        // editor gets nothing.
        QTest::newRow("narrowest: the terminal gives way") << 1000 << 100 << -500 << 280 << 1000 - 48 - 280;
        // The window does not go below its minimum, so the result matches the 1000 row.
        QTest::newRow("below the minimum") << 700 << 100 << -500 << 280 << 1000 - 48 - 280;
    }
    void narrowWindowsKeepEveryColumnOnScreen()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, sidebarDrag);
        QFETCH(int, terminalDrag);
        QFETCH(int, sidebar);
        QFETCH(int, terminal);
        MainContentView* w = workspace();
        QWidget* window = &m_app->window();
        // Widened first, so the drags below are clamped only by the columns' own limits, not by
        // the window.
        window->resize(1700, 800);
        QTRY_COMPARE(w->width(), 1700);
        dragAcross(w->terminalDivider(), terminalDrag);
        dragAcross(w->sidebarDivider(), sidebarDrag);
        // The widths chosen at 1700 are what a wider window must give back.
        const int chosenSidebar = w->sidebar()->width();
        const int chosenTerminal = w->terminalPanel()->width();

        window->resize(windowWidth, 800);
        const int shownWidth = std::max(windowWidth, MainContentView::kMinimumWidth);
        QTRY_COMPARE(w->width(), shownWidth);
        QCOMPARE(w->sidebar()->width(), sidebar);
        QCOMPARE(w->terminalPanel()->width(), terminal);
        QCOMPARE(w->editorArea()->width(), shownWidth - sidebar - terminal - 48);
        // Whatever the width, the row ends at the window's last pixel column.
        QCOMPARE(w->terminalPanel()->geometry().right(), shownWidth - 1);

        window->resize(1700, 800);
        QTRY_COMPARE(w->width(), 1700);
        // Narrowing did not overwrite the chosen widths.
        QCOMPARE(w->sidebar()->width(), chosenSidebar);
        QCOMPARE(w->terminalPanel()->width(), chosenTerminal);
    }

    // At the default size and at the smallest the window allows, every column is on screen and
    // every control in it whole and the one the pointer finds; the page's text wraps inside its
    // column. The same for the project browser over the workspace.
    void everyControlIsWholeAtEverySize_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<bool>("browser");
        QTest::newRow("default size") << QSize(1200, 800) << false;
        QTest::newRow("smallest size") << QSize(1, 1) << false;
        QTest::newRow("default size, project browser") << QSize(1200, 800) << true;
        QTest::newRow("smallest size, project browser") << QSize(1, 1) << true;
    }
    void everyControlIsWholeAtEverySize()
    {
        QFETCH(QSize, requested);
        QFETCH(bool, browser);
        MainContentView* w = workspace();
        QWidget* window = &m_app->window();
        const QUuid alpha = m_app->appState().projects()[0].id;
        const QUuid page = m_app->appState().projects()[0].pages[0].id;
        // The sentence repeated twenty times is long enough that the editor has to wrap it.
        m_app->appState().setPageContent(alpha, page,
            KeyedArchive::encode(AttributedText(QStringLiteral("Every word of this page wraps inside its column. ").repeated(20),
                                                TextAttributes::bodyStyle())));
        w->onSelectPage(page);
        QVERIFY(w->pageEditor());
        m_app->showingProjectsList().set(browser);

        window->resize(requested);
        // expandedTo takes the larger value on each axis, so 1×1 becomes the minimum size while
        // 1200×800 is checked as given.
        const QSize expected = requested.expandedTo(QSize(MainContentView::kMinimumWidth, MainContentView::kMinimumHeight));
        QTRY_COMPARE(window->size(), expected);
        QCOMPARE(window->minimumSize(), QSize(MainContentView::kMinimumWidth, MainContentView::kMinimumHeight));
        QTRY_COMPARE(w->size(), expected);

        // With the browser on, its view is checked instead of the workspace columns.
        QWidget* shown = browser ? m_app->rootView().projectBrowser() : static_cast<QWidget*>(w);
        QTRY_COMPARE(shown->size(), expected);
        QVERIFY(shown->isVisible());
        // Laid out anew once the window has its size: wrapped texts change the columns' needs.
        QTRY_VERIFY2(cutControls(window, shown).isEmpty(), qPrintable(cutControls(window, shown).join(QStringLiteral("; "))));
        if (browser) {
            auto* projects = qobject_cast<ProjectsListView*>(shown);
            // The browser's panel must end above the window's bottom and be no wider than the
            // window.
            QVERIFY(projects->panel()->geometry().bottom() < expected.height());
            QVERIFY(projects->panel()->width() <= expected.width());
            return;
        }
        QCOMPARE(w->terminalPanel()->geometry().right(), expected.width() - 1);
        RichNSTextView* text = qobject_cast<PageEditorPanel*>(w->pageEditor())->richTextView();
        // The wrap width must not exceed the viewport width, so no line runs past the column.
        QTRY_VERIFY(text->lineWrapColumnOrWidth() <= text->viewport()->width());
    }

    void addSelectAndDeletePages()
    {
        MainContentView* w = workspace();
        LeftSidebar* sidebar = w->sidebar();
        AppState& state = m_app->appState();
        const QUuid alpha = state.projects()[0].id;

        // Clicked at (40, 10) inside the add row. The new page is untitled, belongs to Alpha, is
        // not shared and is selected at once.
        QTest::mouseClick(sidebar->addPageRow(), Qt::LeftButton, {}, QPoint(40, 10));
        const Page added = state.projects()[0].pages.back();
        QCOMPARE(state.projects()[0].pages.size(), 3);
        QCOMPARE(added.title, QString());
        QCOMPARE(added.projectID, alpha);
        QCOMPARE(added.status, PageStatus::notShared);
        QCOMPARE(rowTitles(sidebar), (QStringList { "First", "Second", "New Page" }));
        QCOMPARE(w->selectedPageID(), std::optional<QUuid>(added.id));
        QVERIFY(sidebar->pageRow(added.id)->isSelected());
        auto* editor = qobject_cast<PageEditorPanel*>(w->pageEditor());
        QVERIFY(editor);
        QCOMPARE(w->pageEditorPageID(), added.id);
        QVERIFY(!w->placeholder()->isVisible());

        // Selecting a page builds a new editor; the same page keeps its editor.
        const QUuid first = state.projects()[0].pages[0].id;
        const QUuid second = state.projects()[0].pages[1].id;
        QTest::mouseClick(sidebar->pageRow(first), Qt::LeftButton, {}, QPoint(60, 10));
        QCOMPARE(w->selectedPageID(), std::optional<QUuid>(first));
        QPointer<QWidget> firstEditor = w->pageEditor();
        QVERIFY(firstEditor && firstEditor != editor);
        QVERIFY(sidebar->pageRow(first)->isSelected());
        QVERIFY(!sidebar->pageRow(added.id)->isSelected());
        // A status change to the selected page leaves its editor in place.
        state.setPageStatus(first, PageStatus::shared, 10);
        QCOMPARE(w->pageEditor(), firstEditor.data());

        // The close button shows only while hovering, and asks first.
        SidebarButton* secondRow = sidebar->pageRow(second);
        // The close button stays hidden until the row is hovered. The add row never shows one, not
        // even while hovered.
        QVERIFY(!secondRow->closeButton()->isVisible());
        hover(secondRow, true);
        QVERIFY(secondRow->closeButton()->isVisible());
        QVERIFY(!sidebar->addPageRow()->closeButton()->isVisibleTo(sidebar->addPageRow()));
        hover(sidebar->addPageRow(), true);
        QVERIFY(!sidebar->addPageRow()->closeButton()->isVisibleTo(sidebar->addPageRow()));
        QTest::mouseClick(secondRow->closeButton(), Qt::LeftButton);
        QCOMPARE(w->selectedPageID(), std::optional<QUuid>(first)); // the click did not select
        WorkspaceAlert* confirm = secondRow->deleteConfirmation();
        QVERIFY(confirm);
        QCOMPARE(confirm->title(), QStringLiteral("Delete Page"));
        QCOMPARE(confirm->message(), QStringLiteral("Are you sure you want to delete this page?"));
        QCOMPARE(confirm->buttonTexts(), (QStringList { "Delete", "Cancel" }));
        confirm->button("Cancel")->click();
        QCOMPARE(state.projects()[0].pages.size(), 3);

        // Deleting a page that is not selected keeps the selection.
        secondRow->requestDelete();
        secondRow->deleteConfirmation()->button("Delete")->click();
        QCOMPARE(rowTitles(sidebar), (QStringList { "First", "New Page" }));
        QCOMPARE(w->selectedPageID(), std::optional<QUuid>(first));
        QCOMPARE(w->pageEditor(), firstEditor.data());

        // Deleting the selected page selects the first remaining one ...
        sidebar->pageRow(first)->requestDelete();
        sidebar->pageRow(first)->deleteConfirmation()->button("Delete")->click();
        QCOMPARE(w->selectedPageID(), std::optional<QUuid>(added.id));
        QVERIFY(sidebar->pageRow(added.id)->isSelected());
        // ... and deleting the only page leaves the placeholder.
        sidebar->pageRow(added.id)->requestDelete();
        sidebar->pageRow(added.id)->deleteConfirmation()->button("Delete")->click();
        QCOMPARE(w->selectedPageID(), std::nullopt);
        QVERIFY(rowTitles(sidebar).isEmpty());
        QVERIFY(w->placeholder()->isVisible());
        QVERIFY(!w->pageEditor());
        // The first editor is polled until destroyed, since it may go after the placeholder is
        // already shown.
        QTRY_VERIFY(!firstEditor);
    }

    // The selected page id survives a switch to another project, even though Beta shows the
    // placeholder. Switching back rebuilds an editor for that page.
    void selectionFollowsTheCurrentProject()
    {
        MainContentView* w = workspace();
        AppState& state = m_app->appState();
        const QUuid page = state.projects()[0].pages[1].id;
        w->onSelectPage(page);
        QVERIFY(w->pageEditor());

        state.setCurrentProject(state.projects()[1]);
        QVERIFY(w->placeholder()->isVisible());
        QVERIFY(!w->pageEditor());
        QCOMPARE(w->sidebar()->projectName(), QStringLiteral("Beta"));
        QVERIFY(w->sidebar()->pageRows().isEmpty());
        QCOMPARE(w->selectedPageID(), std::optional<QUuid>(page));

        state.setCurrentProject(state.projects()[0]);
        auto* editor = qobject_cast<PageEditorPanel*>(w->pageEditor());
        QVERIFY(editor);
        QCOMPARE(w->pageEditorPageID(), page);
        QCOMPARE(editor->titleField()->toPlainText(), QStringLiteral("Second"));
        QVERIFY(w->sidebar()->pageRow(page)->isSelected());
    }

    // Typing in the title field renames the same sidebar row live. The row object, its hover state
    // and its close button survive, and the editor is not rebuilt.
    void sidebarRowSurvivesTypingTheTitle()
    {
        MainContentView* w = workspace();
        AppState& state = m_app->appState();
        const QUuid alpha = state.projects()[0].id;
        const QUuid page = state.projects()[0].pages[0].id;
        w->onSelectPage(page);
        QPointer<SidebarButton> row = w->sidebar()->pageRow(page);
        hover(row, true);
        QPointer<QWidget> editor = w->pageEditor();
        PageTitleField* title = qobject_cast<PageEditorPanel*>(editor.data())->titleField();
        title->setFocus();

        title->selectAll();
        QTest::keyClick(title, Qt::Key_Backspace);
        // An emptied title shows as "New Page" in the row while the stored title is empty.
        QCOMPARE(row->title(), QStringLiteral("New Page"));
        QCOMPARE(state.page(alpha, page)->title, QString());
        QTest::keyClicks(title, QStringLiteral("Renamed"));
        QVERIFY(row);
        QCOMPARE(w->sidebar()->pageRow(page), row.data());
        QCOMPARE(row->title(), QStringLiteral("Renamed"));
        QVERIFY(row->isHovered());
        QVERIFY(row->closeButton()->isVisible());
        QCOMPARE(w->pageEditor(), editor.data());
        QCOMPARE(state.page(alpha, page)->title, QStringLiteral("Renamed"));
        // The current project's copy catches up only at the next operation.
        QCOMPARE(state.currentProject()->pages[0].title, QStringLiteral("First"));
    }

    // Only a hand-edited store holds such a title: the row shows it on one line, the page keeps it.
    void sidebarRowShowsLineBreaksInTheTitleAsSpaces()
    {
        MainContentView* w = workspace();
        AppState& state = m_app->appState();
        const QUuid alpha = state.projects()[0].id;
        Page page = state.makePage(alpha);
        // U+2028, U+2029 and a line feed each become one space in the row.
        page.title = QStringLiteral("One\u2028two\u2029three\nfour");
        state.addPage(page, alpha);
        QCOMPARE(w->sidebar()->pageRow(page.id)->title(), QStringLiteral("One two three four"));
        QCOMPARE(state.page(alpha, page.id)->title, page.title);
    }

    // The lists scroll with the editor's slim bar, not the platform's wide one with arrows.
    void listsScrollWithTheSlimBar()
    {
        m_app->showingProjectsList().set(true); // the browser is made when first shown
        for (const char* name : { "sidebarPages", "projectsList" }) {
            auto* scroll = m_app->rootView().findChild<QScrollArea*>(QString::fromLatin1(name));
            QVERIFY2(scroll, name);
            // Polished first, so the style applies before the size hint is read.
            scroll->verticalScrollBar()->ensurePolished();
            QCOMPARE(scroll->verticalScrollBar()->sizeHint().width(), 8);
        }
        m_app->showingProjectsList().set(false);
    }

    void sidebarRowsAndAllProjects()
    {
        MainContentView* w = workspace();
        AppState& state = m_app->appState();
        LeftSidebar* sidebar = w->sidebar();
        // The add row shows the "plus" image, and All Projects shows "Back".
        QCOMPARE(sidebar->addPageRow()->leadingImageName(), QStringLiteral("plus"));
        QCOMPARE(sidebar->allProjectsRow()->leadingImageName(), QStringLiteral("Back"));
        QCOMPARE(sidebar->allProjectsRow()->title(), QStringLiteral("All Projects"));

        const QUuid first = state.projects()[0].pages[0].id;
        SidebarButton* row = sidebar->pageRow(first);
        QCOMPARE(row->leadingImageName(), QStringLiteral("PageStatusDefault"));
        // A row is transparent at rest and shows 0x484848 at half opacity while hovered. Once
        // selected it is fully opaque, and it stays so after the pointer leaves.
        QCOMPARE(row->background(), QColor(Qt::transparent));
        hover(row, true);
        QCOMPARE(row->background(), WorkspaceStyle::withOpacity(QColor(0x48, 0x48, 0x48), 0.5));
        w->onSelectPage(first);
        QCOMPARE(row->background(), QColor(0x48, 0x48, 0x48));
        hover(row, false);
        QCOMPARE(row->background(), QColor(0x48, 0x48, 0x48));

        // A long title stays on one line and ends in an ellipsis.
        state.setPageTitle(state.projects()[0].id, first, QString(200, QLatin1Char('w')));
        QVERIFY(row->titleLabel()->shownText().endsWith(QChar(0x2026)));
        QCOMPARE(row->height(), sidebar->pageRow(state.projects()[0].pages[1].id)->height());

        // All Projects opens the browser and leaves the page selection unchanged.
        QTest::mouseClick(sidebar->allProjectsRow(), Qt::LeftButton, {}, QPoint(40, 10));
        QVERIFY(m_app->showingProjectsList().value());
        QVERIFY(m_app->rootView().isProjectBrowserShown());
        QCOMPARE(w->selectedPageID(), std::optional<QUuid>(first));
    }

    void projectSwitchingKeepsEachShell()
    {
        MainContentView* w = workspace();
        AppState& state = m_app->appState();
        TerminalPanel* panel = w->terminalPanel();
        // One pane per project, each with its own running shell.
        QCOMPARE(panel->paneCount(), 3);
        QList<QPointer<TerminalView>> panes;
        QList<qint64> pids;
        for (const Project& project : state.projects()) {
            panes << panel->pane(project.id);
            QVERIFY(panes.back());
            pids << shellPid(panes.back());
            QVERIFY(pids.back() > 0);
        }
        QCOMPARE(panel->currentPane(), panes[0].data());
        QVERIFY(panes[0]->isVisible());
        QVERIFY(!panes[1]->isVisible() && !panes[2]->isVisible());
        // Panes are inset 2 pixels from the panel's left edge.
        QCOMPARE(panes[0]->geometry(), panel->rect().adjusted(2, 0, 0, 0));

        // Output typed into A's shell (echoed back) is still on its screen after B was shown.
        state.projects()[0].terminalState->setTextToSend(QStringLiteral("alpha-marker"));
        auto* alphaView = panes[0]->terminalWrapper()->terminalView();
        QTRY_VERIFY(alphaView->visibleText().contains("alpha-marker"));

        state.setCurrentProject(state.projects()[1]);
        QVERIFY(panes[1]->isVisible());
        QVERIFY(!panes[0]->isVisible());
        state.setCurrentProject(state.projects()[0]);
        QVERIFY(panes[0]->isVisible());
        QCOMPARE(panel->pane(state.projects()[0].id), panes[0].data());
        QCOMPARE(panes[0]->terminalWrapper()->terminalView(), alphaView);
        QVERIFY(alphaView->visibleText().contains("alpha-marker"));
        // Every shell keeps its pid, so switching projects restarted nothing.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(shellPid(panes[i]), pids[i]);
        // B's shell is still alive while its pane is hidden.
        QVERIFY(!processGone(pids[1]));

        // Each pane keeps its own setup help.
        QVERIFY(panes[0]->showSetupHelp() && panes[1]->showSetupHelp());
        panes[0]->setShowSetupHelp(false);
        QVERIFY(panes[1]->showSetupHelp());

        // The 2-point line stays over the pane at the column's left edge.
        QWidget* line = panel->findChild<QWidget*>("terminalPanelLeadingLine");
        QCOMPARE(line->geometry(), QRect(0, 0, 2, panel->height()));
        // As the panel's last child the line is drawn above the panes, and mouse events pass
        // through it to the terminal.
        QCOMPARE(panel->children().last(), line);
        QVERIFY(line->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The terminal starts after the line, so the line hides nothing of its first column.
        for (const QPointer<TerminalView>& pane : panes)
            QCOMPARE(pane->geometry(), panel->rect().adjusted(2, 0, 0, 0));

        // Without a current project every pane is hidden.
        state.setCurrentProject(std::nullopt);
        // No pane is current, and none is visible.
        QVERIFY(!panel->currentPane());
        for (const QPointer<TerminalView>& pane : panes)
            QVERIFY(!pane->isVisible());
    }

    // The first frame shows only the current project's terminal, without a shell yet: every shell
    // waits for it.
    void shellsStartAfterTheFirstFrame()
    {
        // The app that init built is dropped, and the preferences are reloaded before a new app is
        // made that is not shown.
        m_app.reset();
        m_preferences->reload();
        makeUnshownApp();
        TerminalPanel* panel = workspace()->terminalPanel();
        const QList<Project> projects = m_app->appState().projects();
        QCOMPARE(panel->paneCount(), 1);
        QVERIFY(panel->pane(projects[0].id));
        // Even after pending events run, only the current pane exists, and its shell has not
        // started (pid -1).
        QCoreApplication::processEvents();
        QCOMPARE(panel->paneCount(), 1);
        QVERIFY(!panel->pane(projects[0].id)->terminalWrapper()->shellStarted());
        QCOMPARE(shellPid(panel->pane(projects[0].id)), -1);

        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
        // Once the window is exposed, the remaining panes appear and every shell gets a pid.
        QTRY_COMPARE(panel->paneCount(), 3);
        for (const Project& project : projects)
            QTRY_VERIFY(shellPid(panel->pane(project.id)) > 0);
        // Made in the background, shown only when their project becomes current.
        QVERIFY(panel->pane(projects[0].id)->isVisible());
        QVERIFY(!panel->pane(projects[1].id)->isVisible() && !panel->pane(projects[2].id)->isVisible());
        // A pane made in the background shows as soon as its project becomes current.
        m_app->appState().setCurrentProject(projects[2]);
        QVERIFY(panel->pane(projects[2].id)->isVisible());
    }

    void hiddenPaneDoesNotKeepTheKeyboard()
    {
        AppState& state = m_app->appState();
        MainContentView* w = workspace();
        m_app->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_app->window()));
        TerminalView* alpha = w->terminalPanel()->pane(state.projects()[0].id);
        alpha->terminalWrapper()->terminalView()->setFocus();
        QTRY_VERIFY(alpha->terminalWrapper()->terminalView()->hasFocus());

        state.setCurrentProject(state.projects()[1]);
        QWidget* focus = QApplication::focusWidget();
        // After the switch, the keyboard is in neither the hidden pane nor the newly shown one.
        QVERIFY(!focus || !alpha->isAncestorOf(focus));
        // Nor is it handed to the pane that is now shown.
        TerminalView* beta = w->terminalPanel()->pane(state.projects()[1].id);
        QVERIFY(!focus || !beta->isAncestorOf(focus));

        // The project browser over the workspace takes the keyboard from the shown terminal.
        state.setCurrentProject(state.projects()[0]);
        alpha->terminalWrapper()->terminalView()->setFocus();
        QTRY_VERIFY(alpha->terminalWrapper()->terminalView()->hasFocus());
        m_app->showingProjectsList().set(true);
        focus = QApplication::focusWidget();
        // With the browser open, no widget of the workspace holds the keyboard.
        QVERIFY(!focus || !w->isAncestorOf(focus));
        m_app->showingProjectsList().set(false);
        state.setCurrentProject(state.projects()[1]);

        // Nothing that asks later puts the keyboard into a hidden pane either.
        alpha->terminalWrapper()->terminalView()->setFocus();
        // setFocus on the hidden pane's terminal is given time to take effect, and it must still
        // not land there.
        QCoreApplication::processEvents();
        focus = QApplication::focusWidget();
        QVERIFY(!focus || !alpha->isAncestorOf(focus));
    }

    // The keyboard comes back to the current project's terminal when the browser goes away.
    void closingTheProjectBrowserFocusesTheTerminal()
    {
        AppState& state = m_app->appState();
        MainContentView* w = workspace();
        m_app->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_app->window()));
        TerminalView* alpha = w->terminalPanel()->pane(state.projects()[0].id);
        DraggableTerminalView* alphaTerminal = alpha->terminalWrapper()->terminalView();

        m_app->showingProjectsList().set(true);
        // Opening the browser takes the keyboard away, and closing it returns the keyboard to
        // Alpha's terminal.
        QTRY_VERIFY(!alphaTerminal->hasFocus());
        m_app->showingProjectsList().set(false);
        QTRY_VERIFY(alphaTerminal->hasFocus());

        // Opening another project from the browser: that project's terminal.
        m_app->showingProjectsList().set(true);
        auto* browser = qobject_cast<ProjectsListView*>(m_app->rootView().projectBrowser());
        QVERIFY(browser);
        // Clicking Beta's row at (100, 20) makes Beta current and closes the browser. The keyboard
        // goes to Beta's terminal.
        QTest::mouseClick(browser->row(state.projects()[1].id), Qt::LeftButton, {}, QPoint(100, 20));
        TerminalView* beta = w->terminalPanel()->pane(state.projects()[1].id);
        QTRY_VERIFY(beta->terminalWrapper()->terminalView()->hasFocus());

        // A cleared terminal is the new one.
        beta->clearTerminal();
        m_app->showingProjectsList().set(true);
        m_app->showingProjectsList().set(false);
        QTRY_VERIFY(beta->terminalWrapper()->terminalView()->hasFocus());
    }

    // Over the workspace, Tab goes round the browser's own controls ("Create Project", each row and
    // its "More" button), never into the workspace it covers, where nothing would show.
    void tabStaysInTheProjectBrowser()
    {
        m_app->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_app->window()));
        // The keyboard is in the terminal when the browser opens.
        workspace()->setFocus();
        // The keyboard starts inside the terminal panel.
        QTRY_VERIFY(workspace()->terminalPanel()->isAncestorOf(QApplication::focusWidget()));
        m_app->showingProjectsList().set(true);
        auto* browser = qobject_cast<ProjectsListView*>(m_app->rootView().projectBrowser());
        QVERIFY(browser && browser->isVisible());
        QSet<QWidget*> stops;
        // Fourteen Tab presses, twice the expected seven stops, so the focus has to go all the way
        // round.
        for (int i = 0; i < 2 * 7; ++i) {
            QWidget* focus = QApplication::focusWidget();
            // Sent to the focused widget, or to the window when nothing has the keyboard.
            QTest::keyClick(focus ? focus : &m_app->window(), Qt::Key_Tab);
            focus = QApplication::focusWidget();
            QVERIFY2(focus && browser->isAncestorOf(focus), focus ? focus->metaObject()->className() : "nothing");
            stops << focus;
        }
        // One stop for "Create Project" plus a row and its "More" button per project. With three
        // projects that is 1 + 2 × 3 = 7.
        QCOMPARE(stops.size(), 1 + 2 * int(m_app->appState().projects().size()));
        // Backtab also stays inside the browser.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(browser->isAncestorOf(QApplication::focusWidget()));
    }

    // In a terminal every Ctrl+key is the program's; the window's commands are on Ctrl+Shift there.
    // Elsewhere Ctrl+W and Ctrl+Q stay the window's.
    void terminalKeepsCtrlKeysWindowCommandsMoveToCtrlShift()
    {
        AppState& state = m_app->appState();
        MainContentView* w = workspace();
        m_app->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_app->window()));
        DraggableTerminalView* terminal = w->terminalPanel()->currentPane()->terminalWrapper()->terminalView();
        terminal->setFocus();
        QTRY_VERIFY(terminal->hasFocus());
        // Counted, not carried out.
        QObject::disconnect(&m_app->window(), &MainWindow::quitRequested, nullptr, nullptr);
        QSignalSpy quits(&m_app->window(), &MainWindow::quitRequested);
        KeyRecorder keys;
        terminal->installEventFilter(&keys);

        QTest::keyClick(terminal, Qt::Key_W, Qt::ControlModifier);
        QTest::keyClick(terminal, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(terminal, Qt::Key_V, Qt::ControlModifier);
        // The terminal received all three key presses unchanged.
        QCOMPARE(keys.pressed, (QList<QKeyCombination>{Qt::CTRL | Qt::Key_W, Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_V}));
        // Neither the close confirmation nor a quit came from plain Ctrl+W or Ctrl+Q.
        QVERIFY(!m_app->windowDelegate().openConfirmation());
        QCOMPARE(quits.count(), 0);

        // Ctrl+Shift+W asks to close, and rejecting the question dismisses it.
        QTest::keyClick(terminal, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QPointer<WorkspaceAlert> confirmation = m_app->windowDelegate().openConfirmation();
        QVERIFY(confirmation);
        confirmation->reject();
        QTRY_VERIFY(!confirmation);
        // The window is activated and the terminal focused again, so Ctrl+Shift+Q reaches the
        // terminal.
        m_app->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_app->window()));
        terminal->setFocus();
        QTRY_VERIFY(terminal->hasFocus());
        QTest::keyClick(terminal, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(quits.count(), 1);

        // The page title field is not a terminal.
        const QUuid page = state.projects()[0].pages[0].id;
        w->onSelectPage(page);
        auto* editor = qobject_cast<PageEditorPanel*>(w->pageEditor());
        QVERIFY(editor);
        editor->titleField()->setFocus();
        QTRY_VERIFY(editor->titleField()->hasFocus());
        // Outside a terminal, plain Ctrl+Q quits and plain Ctrl+W asks to close.
        QTest::keyClick(editor->titleField(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits.count(), 2);
        QTest::keyClick(editor->titleField(), Qt::Key_W, Qt::ControlModifier);
        confirmation = m_app->windowDelegate().openConfirmation();
        QVERIFY(confirmation);
        confirmation->reject();
    }

    void creatingAndDeletingProjectsStartsAndEndsShells()
    {
        MainContentView* w = workspace();
        AppState& state = m_app->appState();
        m_app->showingProjectsList().set(true);
        auto* browser = qobject_cast<ProjectsListView*>(m_app->rootView().projectBrowser());
        QVERIFY(browser);
        QVERIFY(browser->isVisible());

        // A project made from the browser becomes current, closes the browser and gets a pane with
        // a running shell and setup help.
        QTest::mouseClick(browser->createProjectButton(), Qt::LeftButton);
        CreateProjectSheet* sheet = browser->createProjectSheet();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Delta"));
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        QCOMPARE(state.projects().size(), 4);
        const QUuid delta = state.projects().back().id;
        QCOMPARE(state.currentProject()->id, delta);
        QVERIFY(!m_app->rootView().isProjectBrowserShown());
        QCOMPARE(w->sidebar()->projectName(), QStringLiteral("Delta"));
        TerminalView* pane = w->terminalPanel()->pane(delta);
        QVERIFY(pane);
        QVERIFY(pane->isVisible());
        const qint64 pid = shellPid(pane);
        QVERIFY(pid > 0);
        QVERIFY(!processGone(pid));
        QVERIFY(pane->showSetupHelp());

        // Deleting it through the browser ends its shell; the others run on.
        const qint64 betaPid = shellPid(w->terminalPanel()->pane(state.projects()[1].id));
        m_app->showingProjectsList().set(true);
        // The project is deleted through its row: the "More" button, then the menu's Delete, then
        // the confirmation's Delete.
        ProjectRow* row = browser->row(delta);
        QTest::mouseClick(row->moreButton(), Qt::LeftButton);
        row->menu()->button("Delete")->click();
        QTRY_VERIFY(row->deleteConfirmation());
        row->deleteConfirmation()->button("Delete")->click();
        QCOMPARE(state.projects().size(), 3);
        QVERIFY(!w->terminalPanel()->pane(delta));
        // The deleted project's pane is gone and its shell ends. The pane count is back to three,
        // and Beta's shell still runs.
        QTRY_VERIFY(processGone(pid));
        QCOMPARE(w->terminalPanel()->paneCount(), 3);
        QVERIFY(!processGone(betaPid));
    }

    void pageStatusImagesFollowSendingAndClearing()
    {
        MainContentView* w = workspace();
        AppState& state = m_app->appState();
        const QUuid page = state.projects()[0].pages[0].id;
        w->onSelectPage(page);
        SidebarButton* row = w->sidebar()->pageRow(page);
        auto* editor = qobject_cast<PageEditorPanel*>(w->pageEditor());
        // The send happens only once the current pane's shell has started.
        QTRY_VERIFY(w->terminalPanel()->currentPane()->terminalWrapper()->shellStarted());
        QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
        // Nothing runs in front of the stand-in shell, so the window asks first.
        QVERIFY(w->bareShellConfirmation());
        QCOMPARE(state.page(state.projects()[0].id, page)->status, PageStatus::notShared);
        w->bareShellConfirmation()->button(QStringLiteral("Send Anyway"))->click();
        // After "Send Anyway" the page is shared, and its row shows the shared image.
        QCOMPARE(state.page(state.projects()[0].id, page)->status, PageStatus::shared);
        QCOMPARE(row->leadingImageName(), QStringLiteral("PageStatusShared"));
        // The panel reads the page again on its one-second clock.
        QTRY_VERIFY2(editor->statusBadge()->text().startsWith(QStringLiteral("Context shared")),
                     qPrintable(editor->statusBadge()->text()));

        w->terminalPanel()->currentPane()->clearTerminal();
        // Clearing the terminal marks the page contextLost. The row image changes at once, and the
        // badge text follows on its timer.
        QCOMPARE(state.page(state.projects()[0].id, page)->status, PageStatus::contextLost);
        QCOMPARE(row->leadingImageName(), QStringLiteral("PageStatusRemoved"));
        QTRY_COMPARE(editor->statusBadge()->text(), QStringLiteral("Context lost (terminal cleared)"));
    }

    void noProjectsShowsTheBrowserOnly()
    {
        AppState& state = m_app->appState();
        // Projects are deleted one at a time from the front until none are left.
        while (!state.projects().isEmpty()) {
            const QUuid id = state.projects().front().id;
            state.deleteProject(id);
        }
        MainContentView* w = workspace();
        // The columns are hidden, and only the browser shows, with its empty state.
        QVERIFY(!w->columns()->isVisible());
        QVERIFY(w->projectBrowser());
        QVERIFY(w->projectBrowser()->isVisible());
        QVERIFY(w->projectBrowser()->showsEmptyState());
        QVERIFY(m_app->rootView().isProjectBrowserShown());

        state.createProject(QStringLiteral("Again"));
        QVERIFY(w->columns()->isVisible());
        QVERIFY(!w->projectBrowser()->isVisible());
        // A first project brings the columns back with a single pane.
        QCOMPARE(w->terminalPanel()->paneCount(), 1);
    }

    // With the real shell: `cat > FILE` in the current project's terminal receives the page.
    void sendPageContextReachesTheRealShell()
    {
        // Rebuilt over bash, and SHELL is put back at once so later tests use the fake shell
        // again.
        m_app.reset();
        qputenv("SHELL", "/bin/bash");
        makeApp();
        qputenv("SHELL", TAVIX_FAKE_SHELL);
        AppState& state = m_app->appState();
        MainContentView* w = workspace();
        const QUuid alpha = state.projects()[0].id;
        Page page = state.makePage(alpha);
        page.title = QStringLiteral("Title");
        page.content = pagePicture();
        state.addPage(page, alpha);

        const QString file = m_dir.path() + "/received.txt";
        QFile::remove(file);
        // bash runs cat with its output redirected to the file.
        state.projects()[0].terminalState->setTextToSend(QStringLiteral("cat > '%1'\r").arg(file));
        // cat runs with its output in the file and waits in its read of the terminal.
        const auto catIsReading = [&] {
            // canonicalFilePath is empty until the shell has created the file, so the check keeps
            // failing until then.
            const QString output = QFileInfo(file).canonicalFilePath();
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString process = QStringLiteral("/proc/") + pid;
                // A process qualifies only if its standard output points to the file.
                if (output.isEmpty() || QFile::symLinkTarget(process + QStringLiteral("/fd/1")) != output)
                    continue;
                const QByteArray stat = readFile(process + QStringLiteral("/stat"));
                // In /proc/<pid>/stat the command name appears in parentheses followed by the
                // state, and S means sleeping, which here is waiting in its read.
                if (stat.contains(" (cat) S "))
                    return true;
            }
            return false;
        };
        // Up to 60 s for bash to start and cat to block.
        QTRY_VERIFY_WITH_TIMEOUT(catIsReading(), 60000);

        QTest::mouseClick(w->sidebar()->pageRow(page.id), Qt::LeftButton, {}, QPoint(60, 10));
        auto* editor = qobject_cast<PageEditorPanel*>(w->pageEditor());
        QVERIFY(editor);
        QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
        // With cat in front of the shell, the send goes without a question, and the row shows
        // shared at once.
        QCOMPARE(w->sidebar()->pageRow(page.id)->leadingImageName(), QStringLiteral("PageStatusShared"));

        const QString head = QStringLiteral("# Title\n\n- item\n[ ] task\n\n## Images\n- ");
        QByteArray received;
        // The expected text has eight line feeds: after the title, the blank line, each of the two
        // list lines, the blank line, the images heading, the path, and the return.
        QTRY_VERIFY_WITH_TIMEOUT((received = readFile(file)).count('\n') >= 8, 60000);
        const QString text = QString::fromUtf8(received);
        QVERIFY2(text.startsWith(head), qPrintable(text));
        const QString rest = text.mid(head.size());
        const QString path = rest.left(rest.indexOf('\n'));
        QVERIFY2(path.endsWith(".png"), qPrintable(path));
        // The written picture decodes at its original 12×8.
        QCOMPARE(QImage(path, "PNG").size(), QSize(12, 8));
        // The picture line ends the text; the delayed return follows as an empty line.
        QCOMPARE(rest.mid(path.size()), QStringLiteral("\n\n"));
        QCOMPARE(state.page(alpha, page.id)->status, PageStatus::shared);

        QTRY_VERIFY2(editor->statusBadge()->text().startsWith(QStringLiteral("Context shared")),
                     qPrintable(editor->statusBadge()->text()));

        // Ctrl+D ends cat's input before the terminal is cleared.
        state.projects()[0].terminalState->setTextToSend(QStringLiteral("\x04"));
        w->terminalPanel()->currentPane()->clearTerminal();
        QCOMPARE(w->sidebar()->pageRow(page.id)->leadingImageName(), QStringLiteral("PageStatusRemoved"));
        QTRY_COMPARE(editor->statusBadge()->text(), QStringLiteral("Context lost (terminal cleared)"));
    }

private:
    // The event carries the pointer's position in the widget, in the window and on screen. The
    // left button counts as held except on release.
    static void mouseAt(QWidget* widget, QEvent::Type type, const QPoint& inWindow)
    {
        const QPointF local = widget->mapFrom(widget->window(), QPointF(inWindow));
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, QPointF(inWindow), widget->window()->mapToGlobal(QPointF(inWindow)),
                          Qt::LeftButton, buttons, Qt::NoModifier);
        // Sent straight to the widget, the way a widget holding the pointer during a drag receives
        // events.
        QCoreApplication::sendEvent(widget, &event);
    }

    // The controls in `shown` that are not whole inside the window or not what the pointer finds
    // at their centre. One in a list that scrolls, scrolled out of sight, is reached by scrolling.
    static QStringList cutControls(QWidget* window, QWidget* shown)
    {
        // Only visible buttons, line edits and text edits count as controls.
        QStringList cut;
        for (QWidget* control : shown->findChildren<QWidget*>()) {
            const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)
                || qobject_cast<QTextEdit*>(control);
            if (!isControl || !control->isVisible())
                continue;
            const QRect frame(control->mapTo(window, QPoint(0, 0)), control->size());
            // The visible part is the frame clipped to the window and then to each ancestor.
            QRect visible = frame & window->rect();
            bool scrolled = false;
            for (QWidget* around = control->parentWidget(); around && around != window; around = around->parentWidget()) {
                visible &= QRect(around->mapTo(window, QPoint(0, 0)), around->size());
                scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(around);
            }
            // A control inside a scroll area that is clipped away entirely is skipped, since
            // scrolling reaches it.
            if (scrolled && visible.isEmpty())
                continue;
            QWidget* atCentre = window->childAt(visible.center());
            // A control is cut if any of it is clipped, or if the widget at the centre of its
            // visible part is neither the control nor one of its children, such as a text edit's
            // viewport.
            if (visible != frame || !(atCentre == control || control->isAncestorOf(atCentre))) {
                cut << QStringLiteral("%1 %2 at %3,%4 %5x%6").arg(QString::fromLatin1(control->metaObject()->className()),
                    control->objectName()).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
            }
        }
        return cut;
    }

    // A drag of a strip by `distance` to the right (negative: to the left), in ten steps.
    static void dragAcross(DraggableDivider* strip, int distance)
    {
        // The strip moves in ten integer steps of distance * i / 10. For -500 that is -50, -100, …
        // -500.
        const QPoint start = strip->mapTo(strip->window(), strip->rect().center());
        mouseAt(strip, QEvent::MouseButtonPress, start);
        for (int i = 1; i <= 10; ++i)
            mouseAt(strip, QEvent::MouseMove, start + QPoint(distance * i / 10, 0));
        mouseAt(strip, QEvent::MouseButtonRelease, start + QPoint(distance, 0));
    }

    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        // An unreadable file yields empty bytes, so polling callers simply try again.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void makeApp()
    {
        // The store is saved before the app is built over it.
        makeStore();
        makeUnshownApp();
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_app->window()));
        // The other projects' shells start one by one once the window is on screen.
        QTRY_COMPARE(workspace()->terminalPanel()->paneCount(), int(m_app->appState().projects().size()));
    }

    void makeStore()
    {
        m_preferences = std::make_unique<TestPreferences>();
        {
            AppStateServices services;
            services.homeDirectory = m_dir.path();
            AppState seed(m_preferences->get(), services);
            for (const char* name : { "Alpha", "Beta", "Gamma" })
                seed.createProject(QString::fromLatin1(name));
            const QUuid alpha = seed.projects()[0].id;
            for (const char* title : { "First", "Second" }) {
                Page page = seed.makePage(alpha);
                page.title = QString::fromLatin1(title);
                seed.addPage(page, alpha);
            }
            // Alpha is current and holds "First" and "Second", while Beta and Gamma have no pages.
            seed.setCurrentProject(seed.projects()[0]);
            seed.saveProjects();
        }
        // The preferences are read again, so the app built next starts from what the seed saved.
        m_preferences->reload();
    }

    void makeUnshownApp()
    {
        TavixAppOptions options;
        options.preferencesPath = m_preferences->path();
        // Console output is dropped, and terminate does nothing.
        options.console = [](const QString&) {};
        options.makeWorkspace = WorkspaceViews::makeWorkspace;
        options.makeProjectBrowser = WorkspaceViews::makeProjectBrowser;
        options.terminate = [] {};
        m_app = std::make_unique<TavixApp>(options);
        // 1200×800 is the default size that the width checks count from.
        m_app->window().resize(1200, 800);
    }

    // The root view's workspace cast to MainContentView, or null if it is some other widget.
    MainContentView* workspace() const { return qobject_cast<MainContentView*>(m_app->rootView().workspace()); }

    // Temporary directory that serves as HOME, runtime directory and store location for every
    // test. It is shared across tests.
    QTemporaryDir m_dir;
    std::unique_ptr<TestPreferences> m_preferences;
    // Recreated for each test by init and destroyed by cleanup.
    std::unique_ptr<TavixApp> m_app;
};

QTEST_MAIN(WorkspaceWindowTest)
#include "test_workspace_window.moc"
