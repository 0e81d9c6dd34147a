// The opponent program's stop: SIGINT or SIGTERM ends the event loop, and so does the end of the
// pipe from the programs that started it, so that it exits with status 0 after a clean teardown
// instead of dying mid-write, and never outlives them.
#pragma once

class QCoreApplication;

namespace opponent {

// From now to the end of the process: SIGINT and SIGTERM make `app` quit, and SIGPIPE is ignored
// (a client that vanishes mid-write must not kill us). False, with errno set, when the pipe that
// carries a signal to the event loop cannot be made.
bool quitOnStopSignals(QCoreApplication& app);

// Makes `app` quit once the pipe whose read end is `fd` reaches its end: every copy of its write
// end is closed, which the kernel does for a process however it ends (SIGKILL included), across a
// change of user and a file's capabilities alike. What is written into it is read and ignored.
void quitWhenPipeEnds(QCoreApplication& app, int fd);

} // namespace opponent
