#include "app/AppState.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Preferences preferences;
    AppState appState(preferences);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
