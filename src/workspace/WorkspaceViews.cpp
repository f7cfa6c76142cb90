/*
 * Two factories that each return a newly allocated view over the shared app state and
 * ShowingProjectsList: MainContentView for the workspace, ProjectsListView for the browser.
 */
#include "workspace/WorkspaceViews.h"

#include "workspace/MainContentView.h"
#include "workspace/ProjectsListView.h"

namespace WorkspaceViews {

QWidget* makeWorkspace(AppState& appState, ShowingProjectsList& showingProjectsList)
{
    return new MainContentView(appState, showingProjectsList);
}

QWidget* makeProjectBrowser(AppState& appState, ShowingProjectsList& showingProjectsList)
{
    return new ProjectsListView(appState, showingProjectsList);
}

} // namespace WorkspaceViews
