#!/usr/bin/env python3
"""Types at a pseudo-terminal as a person would, waiting for what the typing depends on: the
program blocked reading the terminal, the terminal's input taken, the shell reading the next line.
Each wait has a limit; one that is reached ends the run with status 124, saying what never came.

  terminal.py type SETTINGS INPUT SCRIPT [--keys]
      bash runs SCRIPT at a terminal set by stty -echo SETTINGS, then reads a line and shows it
      in brackets.  INPUT and the line next are typed at once; with --keys, INPUT is typed a key
      at a time, each once the program waits for it, and next once the shell reads.  Writes what
      the terminal showed; exits with the shell's status.
  terminal.py hang-up SETTINGS WHEN PROGRAM...
      PROGRAM reads a terminal set by stty SETTINGS that hangs up: before it starts (WHEN is
      before), once it has taken 100 and waits for more (mid-line), or then while it is stopped,
      so that its read is made again after the hang-up, as a read made between two would be
      (between-reads).  Exits with its status.
  terminal.py fail PROGRAM...
      PROGRAM reads the far end of a terminal whose near end is closed, which fails (EIO).
"""
import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import time

LIMIT = 30  # seconds for each thing waited for: only a program that hangs reaches it

# Where the kernel shows a thread that sleeps until input comes (less any suffix the compiler gave
# the function, such as .constprop.0): a terminal's read, poll, select and epoll (Node's WASI
# polls through libuv).
WAITS_FOR_INPUT = {"wait_woken", "do_sys_poll", "poll_schedule_timeout", "do_select",
                   "core_sys_select", "ep_poll", "do_epoll_wait"}


def tree(root):
    """The processes below root, root first."""
    parents = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError):
            pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo += [child for child, parent in parents.items() if parent == pid]
    return found


def waits_for_input(pid, terminal):
    """Whether a thread of pid, whose standard input is the terminal, sleeps until input comes."""
    try:
        if os.readlink(f"/proc/{pid}/fd/0") != terminal:
            return False
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/wchan") as wchan:
                if state(f"{pid}/task/{task}") == "S" and \
                        wchan.read().split(".")[0] in WAITS_FOR_INPUT:
                    return True
    except OSError:
        pass  # gone
    return False


def pending(terminal_fd):
    """The bytes typed that no read has taken yet (whole lines only, in canonical mode)."""
    return int.from_bytes(fcntl.ioctl(terminal_fd, termios.TIOCINQ, b"\0" * 4), sys.byteorder)


def taken_and_waiting(processes, near, name):
    """Whether all that was typed has been read, and one of the processes waits for more."""
    return pending(near) == 0 and any(waits_for_input(p, name) for p in processes)


def until(what, ready, child, screen=None):
    """Waits until ready() holds, showing the terminal's output meanwhile; at the limit, ends
    the child's processes and the run."""
    deadline = time.monotonic() + LIMIT
    while not ready():
        if screen:
            screen()
        if time.monotonic() > deadline:
            sys.stderr.write(f"terminal.py: {what} within {LIMIT} s\n")
            end(child)
            sys.exit(124)
        time.sleep(0.01)


def state(pid):
    """The state of a process, or of a thread as PID/task/TID: S asleep, T stopped."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "gone"


def signal_all(child, number):
    for pid in reversed(tree(child.pid)):
        try:
            os.kill(pid, number)
        except OSError:
            pass


def end(child):
    signal_all(child, signal.SIGKILL)
    child.wait()


def terminal(settings):
    main, near = os.openpty()
    if settings:
        subprocess.run(["stty"] + settings.split(), stdin=near, check=True)
    return main, near, os.ttyname(near)


def type_at(settings, text, script, by_keys):
    main, near, name = terminal("-echo " + settings)
    os.set_blocking(main, False)
    shell = subprocess.Popen(
        ["bash", "-c", script + '\nstty min 1; read -r rest; printf " [%s]" "$rest"'],
        stdin=near, stdout=near, stderr=near, start_new_session=True,
        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    shown = bytearray()

    def screen():
        try:
            shown.extend(os.read(main, 65536))
        except (BlockingIOError, OSError):
            pass

    def shell_reads():
        return waits_for_input(shell.pid, name)

    def program_waits():
        return taken_and_waiting(tree(shell.pid)[1:], near, name)

    keys = text.encode("latin-1")
    if by_keys:
        for i, key in enumerate(keys):
            until("the program did not wait for the next key", lambda: program_waits() or
                  shell_reads(), shell, screen)
            if shell_reads():  # the program has ended: the rest goes to the shell, to be seen
                os.write(main, keys[i:])
                break
            os.write(main, bytes([key]))
        until("the shell did not read the next line", shell_reads, shell, screen)
        os.write(main, b"next\n")
    else:
        os.write(main, keys + b"next\n")
    until("the shell did not end", lambda: shell.poll() is not None, shell, screen)
    os.close(near)
    # What is left to show, up to the terminal's end (EIO), which a process left behind may hold
    # off.
    deadline = time.monotonic() + LIMIT
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            sys.stderr.write(f"terminal.py: the terminal was still open {LIMIT} s after the "
                             "shell ended\n")
            return 124
        if select.select([main], [], [], left)[0]:
            try:
                piece = os.read(main, 65536)
            except OSError:
                break
            if not piece:
                break
            shown.extend(piece)
    sys.stdout.buffer.write(shown)
    return shell.returncode


def hang_up(settings, when, program):
    main, near, name = terminal(settings)
    if when == "before":
        os.close(main)
    child = subprocess.Popen(program, stdin=near)
    if when != "before":
        os.write(main, b"100")
        until("the program did not wait for the rest of the line",
              lambda: taken_and_waiting(tree(child.pid), near, name), child)
        if when == "between-reads":  # stopped, its read is made again once the terminal is gone
            signal_all(child, signal.SIGSTOP)
            until("the program did not stop", lambda: all(state(p) == "T" for p in tree(child.pid)),
                  child)
        os.close(main)
        if when == "between-reads":
            signal_all(child, signal.SIGCONT)
    os.close(near)
    return finish(child)


def finish(child):
    try:
        return child.wait(LIMIT)
    except subprocess.TimeoutExpired:
        sys.stderr.write(f"terminal.py: the program did not end within {LIMIT} s\n")
        end(child)
        return 124


def fail(program):
    main, near, _ = terminal("")
    os.close(near)
    child = subprocess.Popen(program, stdin=main)
    os.close(main)
    return finish(child)


def main(args):
    if args[0] == "type" and len(args) in (4, 5):
        return type_at(args[1], args[2], args[3], args[4:] == ["--keys"])
    if args[0] == "hang-up" and args[2] in ("before", "mid-line", "between-reads"):
        return hang_up(args[1], args[2], args[3:])
    if args[0] == "fail":
        return fail(args[1:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
