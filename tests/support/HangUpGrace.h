#pragma once

#include "terminal/emulator/PtyProcess.h"

// While it lives, hung-up children get this long to end before they are killed. A test that checks
// what a child did on the hang-up needs it: on a busy machine the child may not get to run its
// handler within the application's half second and would be killed first.
class HangUpGrace {
public:
    explicit HangUpGrace(int milliseconds = 60000) { tavix::terminal::PtyProcess::setHangUpGraceMs(milliseconds); }
    ~HangUpGrace() { tavix::terminal::PtyProcess::setHangUpGraceMs(tavix::terminal::PtyProcess::DefaultHangUpGraceMs); }
    HangUpGrace(const HangUpGrace&) = delete;
    HangUpGrace& operator=(const HangUpGrace&) = delete;
};
