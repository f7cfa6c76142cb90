#include "platform/dictation/SoundSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

bool openDesktopSoundSettings()
{
    // Fixed programs with fixed arguments, found on PATH; nothing from outside reaches the command.
    struct Candidate {
        const char* program;
        QStringList arguments;
    };
    const Candidate candidates[] = {
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"pavucontrol", {QStringLiteral("--tab=4")}}, // its input devices tab
    };
    for (const Candidate& candidate : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (!path.isEmpty() && QProcess::startDetached(path, candidate.arguments))
            return true;
    }
    return false;
}
