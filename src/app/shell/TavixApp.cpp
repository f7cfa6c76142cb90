/*
 * Builds the application's objects in the order each one needs the one before. First come the
 * preferences, the window delegate, the network services and the usage-ping throttle. Then the
 * application state, wired to those two services, and its autosave. Last come the window and its
 * root view. Font registration runs alongside, and the constructor waits for it only once the
 * state exists. A quit from the window goes through the delegate's save-then-leave, while
 * aboutToQuit and the session's commit request save directly. The destructor saves, hangs up the
 * shells and drops the window before the state.
 */
#include "app/shell/TavixApp.h"

#include "app/AppState.h"
#include "app/Color.h"
#include "app/EditAutosave.h"
#include "app/NetworkServices.h"
#include "app/PingSender.h"
#include "app/Pings.h"
#include "app/ShowingProjectsList.h"
#include "app/UpdateCheck.h"
#include "app/shell/FontRegistration.h"
#include "app/shell/MainWindow.h"
#include "app/shell/RootView.h"
#include "app/shell/WindowDelegate.h"
#include "platform/Preferences.h"
#include "terminal/emulator/PtyProcess.h"
#include "workspace/FirstFrame.h"

#include <QApplication>

#ifndef TAVIX_APP_VERSION
// Without the define the version is empty, and applicationVersion reports an empty version as
// "unknown".
#define TAVIX_APP_VERSION ""
#endif
#ifndef TAVIX_VERSION_FEED_URL
// Empty bases are passed on unchanged to FeedUpdateChecker::feedUrlFromBase and
// PingSender::endpointFromBase.
#define TAVIX_VERSION_FEED_URL ""
#endif
#ifndef TAVIX_PING_URL
#define TAVIX_PING_URL ""
#endif

namespace {

// Stands in until a real view is handed in: the window's background colour.
QWidget* emptyView(const char* name)
{
    auto view = new QWidget;
    view->setObjectName(QString::fromLatin1(name));
    // Auto-fill makes the widget paint its palette's Window role; without it the background colour
    // set below would not be drawn.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Palette::appBackground());
    view->setPalette(palette);
    return view;
}

} // namespace

TavixAppOptions TavixAppOptions::fromBuild()
{
    // Every other field keeps its default: the standard preferences file, ":/fonts", standard
    // output and no view factories.
    TavixAppOptions options;
    options.versionFeedBase = QStringLiteral(TAVIX_VERSION_FEED_URL);
    options.pingBase = QStringLiteral(TAVIX_PING_URL);
    return options;
}

QString TavixApp::applicationVersion()
{
    const QString version = QStringLiteral(TAVIX_APP_VERSION);
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

void TavixApp::quitApplication()
{
    QCoreApplication::exit(0);
}

TavixApp::TavixApp(TavixAppOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // The font files are read and parsed while the store is read; the views wait for them.
    const std::shared_future<QStringList> fonts = m_options.fontsRegistering.valid()
        ? m_options.fontsRegistering
        : FontRegistration::registerFontsAside(m_options.fontFolder).share();
    // A reading already under way wins over preferencesPath even when both are set; get() blocks
    // until that reading finishes.
    if (m_options.preferencesReading.valid())
        m_preferences = m_options.preferencesReading.get();
    else if (m_options.preferencesPath.isEmpty())
        m_preferences = std::make_shared<Preferences>();
    else
        m_preferences = std::make_shared<Preferences>(m_options.preferencesPath);
    std::function<void()> terminate = m_options.terminate;
    if (!terminate)
        terminate = [] { quitApplication(); };
    m_windowDelegate = std::make_unique<WindowDelegate>(*m_preferences, std::move(terminate));

    m_network = std::make_unique<NetworkServices>(*m_preferences,
        FeedUpdateChecker::feedUrlFromBase(m_options.versionFeedBase), PingSender::endpointFromBase(m_options.pingBase),
        applicationVersion(), m_options.console);
    // The callback holds a raw NetworkServices pointer; m_network is declared before m_usagePings,
    // so it is destroyed after the throttle and the pointer stays valid for the throttle's whole
    // life.
    m_usagePings = std::make_unique<UsagePingThrottle>(SystemClock::instance(),
        std::make_unique<EventLoopOneShotTimer>(), [network = m_network.get()] { network->sendUsagePing(); });

    AppStateServices services;
    services.updateChecker = m_network.get();
    services.usageTracker = m_usagePings.get();
    m_appState = std::make_unique<AppState>(*m_preferences, services);
    m_appState->markContextLostAfterRestart();
    m_autosave = std::make_unique<EditAutosave>(*m_appState);

    // Waiting only here, once the state is built, lets the store reading and the font parsing
    // overlap; each line the registration returned is passed to the console sink.
    for (const QString& line : fonts.get())
        m_options.console(line);

    m_showingProjectsList = std::make_unique<ShowingProjectsList>();
    m_window = std::make_unique<MainWindow>(*m_windowDelegate);
    m_rootView = new RootView(*m_appState, *m_showingProjectsList);
    m_rootView->setWorkspace(m_options.makeWorkspace ? m_options.makeWorkspace(*m_appState, *m_showingProjectsList)
                                                     : emptyView("workspace"));
    if (m_options.makeProjectBrowser) {
        // The factory goes in as a lambda, so the root view decides when to make the browser; the
        // lambda reads m_options, which lives as long as this object.
        m_rootView->setProjectBrowser([this] {
            return m_options.makeProjectBrowser(*m_appState, *m_showingProjectsList);
        });
    } else {
        m_rootView->setProjectBrowser(emptyView("projectBrowser"));
    }
    m_window->setContent(m_rootView);
    m_windowDelegate->setAppState(m_appState.get());

    // This road ends through quitApplication, not the options' terminate, and only once the
    // delegate's save succeeds or "Quit Anyway" is chosen.
    connect(m_window.get(), &MainWindow::quitRequested, this,
        [this] { m_windowDelegate->leaveWhenSaved(m_window.get(), [] { quitApplication(); }); });
    // These two roads save directly, with no dialog, whether or not the save succeeds.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TavixApp::saveUnsavedEdits);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { saveUnsavedEdits(); });
}

TavixApp::~TavixApp()
{
    saveUnsavedEdits();
    // Every project's shell at once, after the saves: one by one, many shells take seconds.
    tavix::terminal::PtyProcess::hangUpAll();
    // The window's views refer to the state; the state's update check refers to the checker.
    m_window.reset();
    m_autosave.reset();
    m_appState.reset();
}

void TavixApp::show()
{
    // The launch ping is handed over at once; only start() waits until FirstFrame reports the
    // window shown.
    m_window->show();
    m_network->sendLaunchPing();
    FirstFrame::whenShown(m_window.get(), [network = m_network.get()] { network->start(); });
}

void TavixApp::saveUnsavedEdits()
{
    // m_appState is null only after the destructor resets it, so this guard makes a late call do
    // nothing.
    if (m_appState)
        m_appState->saveUnsavedEdits();
}
