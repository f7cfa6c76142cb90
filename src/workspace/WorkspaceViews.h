#pragma once

class AppState;
class QWidget;
class ShowingProjectsList;

// The two views the root view lays over each other: the workspace and the project browser.
namespace WorkspaceViews {

QWidget* makeWorkspace(AppState& appState, ShowingProjectsList& showingProjectsList);
QWidget* makeProjectBrowser(AppState& appState, ShowingProjectsList& showingProjectsList);

} // namespace WorkspaceViews
