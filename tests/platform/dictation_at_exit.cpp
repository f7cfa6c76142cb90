// Makes the application's dictation engine and returns from main, as the application does when it
// quits. Run by test_dictation under the leak checker.
#include "platform/dictation/Dictation.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Dictation::applicationDictation();
    return 0;
}
