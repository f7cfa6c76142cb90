#include "app/shell/FontRegistration.h"
#include "app/shell/MainWindow.h"
#include "app/shell/QuitSignals.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/StartupHeap.h"
#include "app/shell/TavixApp.h"
#include "platform/Preferences.h"
#include "workspace/FirstFrame.h"
#include "workspace/WorkspaceViews.h"

#include <QApplication>
#include <QScopeGuard>
#include <QThread>

#include <future>

int main(int argc, char** argv)
{
    // Before any thread starts: the threads below allocate from the heap laid out here.
    StartupHeap heap;

    // Qt takes the first thread that makes one of its objects for the main thread. The threads
    // below make files before the application object exists, so this thread is named first.
    QThread::currentThread();

    // The store, the largest file the first frame needs, and the fonts, which take longest to
    // register, are read while Qt starts; the fonts are registered as soon as it has.
    TavixAppOptions options = TavixAppOptions::fromBuild();
    options.preferencesReading = std::async(std::launch::async, [] { return std::make_shared<Preferences>(); }).share();
    std::promise<void> applicationMade;
    options.fontsRegistering
        = FontRegistration::registerFontsAside(options.fontFolder, applicationMade.get_future().share()).share();
    QApplication application(argc, argv);
    applicationMade.set_value();
    // The font thread uses the application object: whatever road leaves main, it ends first.
    const auto fontsEnded = qScopeGuard([fonts = options.fontsRegistering] { fonts.wait(); });
    QCoreApplication::setOrganizationName(QStringLiteral("Tavix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavix"));
    QCoreApplication::setApplicationVersion(TavixApp::applicationVersion());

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
    FirstFrame::whenShown(&tavix.window(), [&heap] { heap.release(); });
    return application.exec();
}
