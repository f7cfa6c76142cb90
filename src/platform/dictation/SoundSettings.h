#pragma once

// Opens the desktop's sound settings, where the microphone is chosen and unmuted, when a known
// settings program is installed; otherwise does nothing. Returns whether one was started.
bool openDesktopSoundSettings();
