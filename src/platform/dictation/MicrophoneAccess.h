#pragma once

#include <QObject>

#include <functional>

class Dictation;

// The microphone permission steps shared by every dictation button:
//   not determined      -> ask; when granted (the answer may come on any thread) run `onAuthorized`
//                          on the main thread while `context` still exists; refused: nothing
//   restricted, denied  -> open the microphone settings; nothing else
//   authorised          -> run `onAuthorized` at once
//   anything else       -> nothing
void runWithMicrophoneAccess(Dictation& dictation, QObject* context, std::function<void()> onAuthorized);
