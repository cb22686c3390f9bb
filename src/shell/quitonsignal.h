// Ends the program as its 退出 does when the system asks it to stop (SIGTERM, SIGINT, SIGHUP from a
// session manager, a service or kill): the event loop quits, the windows close and the port is
// released. The handler itself only writes a byte to a pipe; everything else runs in the loop.
#pragma once

class QCoreApplication;

// Call once, after the application object exists. Elsewhere than Unix it does nothing.
void quitOnTerminationSignals(QCoreApplication &app);
