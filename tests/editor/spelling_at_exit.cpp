// Makes the shared spelling service, as the first page view does, and returns from main, as the
// application does when it quits. Run by test_spell_checking under the leak checker.
#include "editor/spelling/SpellingService.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SpellingService::shared();
    return 0;
}
