#include "app/shell/FontRegistration.h"
#include "app/shell/MainWindow.h"
#include "app/shell/PaintThreads.h"
#include "app/shell/QuitSignals.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/TavixApp.h"
#include "platform/Preferences.h"
#include "workspace/WorkspaceViews.h"

#include <QApplication>

#include <future>

int main(int argc, char** argv)
{
    // The store, the largest file the first frame needs, is read while Qt starts.
    auto preferencesReading = std::async(std::launch::async, [] { return std::make_shared<Preferences>(); }).share();
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavix"));
    QCoreApplication::setApplicationVersion(TavixApp::applicationVersion());

    // The fonts take a while to register, and the paint engine's threads to start: that goes on
    // beside the one-process check and the reading of the store.
    TavixAppOptions options = TavixAppOptions::fromBuild();
    options.preferencesReading = preferencesReading;
    options.fontsRegistering = FontRegistration::registerFontsAside(options.fontFolder);
    const std::future<void> paintThreads = std::async(std::launch::async, PaintThreads::start);

    SingleInstance instance(SingleInstance::defaultFolder());
    if (instance.claim() == SingleInstance::Role::Secondary)
        return 0;

    // A quit by signal or by the end of the session leaves through the event loop, like Ctrl+Q, so
    // unsaved edits are stored on the way out.
    QuitSignals quitSignals([](int) { TavixApp::quitApplication(); });

    options.makeWorkspace = WorkspaceViews::makeWorkspace;
    options.makeProjectBrowser = WorkspaceViews::makeProjectBrowser;
    TavixApp tavix(std::move(options));
    QObject::connect(&instance, &SingleInstance::raiseRequested, &tavix.window(), &MainWindow::bringToFront);
    tavix.show();
    return application.exec();
}
