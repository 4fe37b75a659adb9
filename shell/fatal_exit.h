// The emergency save when the program ends on a fatal error: a fatal signal
// (also a stack overflow: the handler has a stack of its own), an unhandled
// exception, a request to end (SIGTERM, a kill; SIGHUP, a logout;
// SIGINT and SIGQUIT, Ctrl+C and Ctrl+\ in a terminal), or the display
// going away (EndForLostDisplay) saves (in the sanitizer build also its
// report of a memory fault, which ends the program without a signal)
// the problem, when it holds unsaved changes, under a name of its own
// (KAVERROR, the time and the process) in the per-user state folder, else
// the next private place (SaveEmergencyDocument), says where and why on the
// standard error stream, and the program ends as it would have. The next
// start tells the user where each such file is.
//
// The handler does only what is safe inside a signal handler: it forks a
// child process (without the fork handlers, which take locks) and waits for
// it. The child, a copy of the failed program, raises its soft file-size and
// processor-time limits to the hard ones, writes the document and at once
// its note, and ends after EmergencySaveSeconds of processor time at most;
// should it hang on a lock the failure left held (doing no work at all), it
// is killed and nothing else is harmed. What the child left on disk is said
// in any case. No event loop runs and no command is served after
// the failure.
#pragma once

namespace kav {

// Installs the handlers once, on the calling thread's own signal stack
// (the program's main thread); the ones in place before run after them. A
// request to end that the program was started ignoring (SIGINT and SIGQUIT
// of "kav &" in a script, SIGHUP under nohup) stays ignored; every signal
// that is handled ends the program.
void InstallFatalExitHandler();

// The display went away (its X server ended, the connection broke: a
// logout, a dropped ssh -X): the problem is saved as after a hang-up, the
// standard error stream says where, and the program ends with status 1.
[[noreturn]] void EndForLostDisplay();

// The seconds of processor time the child's save may take: work, not the
// time that passes on a busy machine.
inline int EmergencySaveSeconds = 20;
// The seconds the failed program waits for a child that does no work at
// all (neither uses nor waits for the processor or the disk: stuck on a lock
// the failure left held) before it ends it.
inline int EmergencySaveStallSeconds = 60;

} // namespace kav
