// The opponent program's stop: SIGINT or SIGTERM ends the event loop, so that it exits with
// status 0 after a clean teardown instead of dying mid-write.
#pragma once

class QCoreApplication;

namespace opponent {

// From now to the end of the process: SIGINT and SIGTERM make `app` quit, and SIGPIPE is ignored
// (a client that vanishes mid-write must not kill us). False, with errno set, when the pipe that
// carries a signal to the event loop cannot be made.
bool quitOnStopSignals(QCoreApplication& app);

} // namespace opponent
