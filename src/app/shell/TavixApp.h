#pragma once

#include "app/ConsoleLine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <future>
#include <memory>

class AppState;
class EditAutosave;
class MainWindow;
class NetworkServices;
class Preferences;
class QWidget;
class RootView;
class ShowingProjectsList;
class UsagePingThrottle;
class WindowDelegate;

// What the application is made with; the defaults are the build's settings and the user's files.
struct TavixAppOptions {
    QString preferencesPath; // empty: the user's standard preferences file
    // The preferences, when the caller has started reading them already (the store is large and
    // can be read while Qt starts); otherwise they are read here from `preferencesPath`.
    std::shared_future<std::shared_ptr<Preferences>> preferencesReading;
    QString versionFeedBase; // base address of the version feed; empty: nothing is fetched
    QString pingBase;        // base address of the ping backend; empty: nothing is sent
    QString fontFolder = QStringLiteral(":/fonts");
    // The registration of the fonts of `fontFolder`, when the caller has started it already
    // (FontRegistration::registerFontsAside); otherwise the application starts it.
    std::shared_future<QStringList> fontsRegistering;
    ConsoleSink console = standardOutput();
    // The workspace and the project browser, made once for the root view.
    std::function<QWidget*(AppState&, ShowingProjectsList&)> makeWorkspace;
    std::function<QWidget*(AppState&, ShowingProjectsList&)> makeProjectBrowser;
    // How "Close" in the quit confirmation ends the application.
    std::function<void()> terminate;

    // The build's settings: the feed and ping addresses given at configure time.
    static TavixAppOptions fromBuild();
};

// The application: its fonts, its one state, its window and the services around them. Made after
// QApplication; lives until the process ends.
class TavixApp final : public QObject {
    Q_OBJECT
public:
    explicit TavixApp(TavixAppOptions options = TavixAppOptions::fromBuild(), QObject* parent = nullptr);
    ~TavixApp() override;

    // Shows the window; once it is on screen, the network services start and the launch ping goes out.
    void show();

    // Stores page edits made since the last write (and changes whose save failed), without touching
    // page statuses. Every road out of the application passes here (Ctrl+Q, signals, the end of the
    // session); a pause in typing does the same through the autosave. Ctrl+Q saves before it quits
    // and asks when that fails; a signal or the end of the session tries once more and quits.
    void saveUnsavedEdits();

    static QString applicationVersion();
    // Leaves the event loop with status 0 without asking the windows first: a plain quit would
    // send the window a close event, and the window answers that with the quit confirmation.
    static void quitApplication();

    AppState& appState() { return *m_appState; }
    Preferences& preferences() { return *m_preferences; }
    MainWindow& window() { return *m_window; }
    RootView& rootView() { return *m_rootView; }
    WindowDelegate& windowDelegate() { return *m_windowDelegate; }
    ShowingProjectsList& showingProjectsList() { return *m_showingProjectsList; }
    UsagePingThrottle& usagePingThrottle() { return *m_usagePings; }
    EditAutosave& autosave() { return *m_autosave; }

private:
    TavixAppOptions m_options;
    std::shared_ptr<Preferences> m_preferences;
    std::unique_ptr<WindowDelegate> m_windowDelegate;
    std::unique_ptr<NetworkServices> m_network;
    std::unique_ptr<UsagePingThrottle> m_usagePings;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<EditAutosave> m_autosave;
    std::unique_ptr<ShowingProjectsList> m_showingProjectsList;
    std::unique_ptr<MainWindow> m_window;
    RootView* m_rootView = nullptr;
};
