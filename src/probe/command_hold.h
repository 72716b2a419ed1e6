#pragma once
// Test build only: holds a command on its lane's worker before it runs, for as long as an
// end-to-end test asks, so that the test can act while that work is in progress whatever the
// machine's speed. A FIFO named after the command in `folder` asks for it: the worker opens
// it (which waits for the test to open its end: the test then knows the work is held), removes
// it, and goes on when the test closes its end. Other commands, and the same command again
// without a new FIFO, run as usual.
namespace qiro::host {

struct TestHooks;

// Sets `hooks`' beforeCommand.
void holdCommandsAt(const char* folder, TestHooks& hooks);

}  // namespace qiro::host
