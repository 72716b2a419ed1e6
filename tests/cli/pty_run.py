"""Runs qiro-auth-cli inside a real pseudo-terminal: the terminal is its controlling
terminal (where it asks for passphrases), and its output and error output are pipes of
their own, so each can be compared on its own. Standard library only."""

import os
import pty
import select
import signal
import termios
import time
from dataclasses import dataclass, field


@dataclass
class Run:
    status: int
    out: str
    err: str
    terminal: str  # everything the program wrote to the terminal (prompts, line breaks)
    prompts: list = field(default_factory=list)
    echo: bool = True  # whether the terminal echoes input once the program has ended


def run(binary, args, env, answers=(), pass_fds=(), timeout=60, terminal=True):
    """Starts `binary args`, answers each prompt that appears on the terminal with the next
    of `answers` (a prompt is a text ending in ": "; a text answer is typed with Enter, bytes
    are sent as they are), and returns once it exits. With
    terminal=False the program runs without a controlling terminal. Fails when a prompt comes
    that has no answer, or when the program outlives `timeout` (only a hang reaches it)."""
    out_r, out_w = os.pipe()
    err_r, err_w = os.pipe()
    if terminal:
        pid, master = pty.fork()
    else:
        pid, master = os.fork(), None
    if pid == 0:
        try:
            if not terminal:
                os.setsid()
                devnull = os.open(os.devnull, os.O_RDONLY)
                os.dup2(devnull, 0)
            os.dup2(out_w, 1)
            os.dup2(err_w, 2)
            for fd in pass_fds:
                os.set_inheritable(fd, True)
            keep = {0, 1, 2, *pass_fds}
            for fd in range(3, 256):
                if fd not in keep:
                    try:
                        os.close(fd)
                    except OSError:
                        pass
            os.execve(binary, [binary, *args], env)
        finally:
            os._exit(127)
    os.close(out_w)
    os.close(err_w)
    streams = {out_r: b"", err_r: b""}
    if master is not None:
        streams[master] = b""
    answers = list(answers)
    prompts = []
    answered_upto = 0
    deadline = time.monotonic() + timeout
    open_fds = set(streams)
    while open_fds:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            raise AssertionError(f"qiro-auth-cli {' '.join(args)} did not finish")
        ready, _, _ = select.select(list(open_fds), [], [], left)
        for fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # the terminal's other end is gone
                chunk = b""
            if not chunk:
                open_fds.discard(fd)
                continue
            streams[fd] += chunk
            if fd == master:
                text = streams[master][answered_upto:]
                if text.endswith(b": "):
                    prompts.append(text.decode().strip())
                    answered_upto = len(streams[master])
                    if not answers:
                        os.kill(pid, signal.SIGKILL)
                        raise AssertionError(f"unexpected prompt {text!r}")
                    answer = answers.pop(0)
                    os.write(master, answer if isinstance(answer, bytes) else answer.encode() + b"\n")
    _, status = os.waitpid(pid, 0)
    echo = True
    if master is not None:
        echo = bool(termios.tcgetattr(master)[3] & termios.ECHO)
        os.close(master)
    os.close(out_r)
    os.close(err_r)
    code = os.waitstatus_to_exitcode(status)
    return Run(code, streams[out_r].decode(), streams[err_r].decode(),
               streams.get(master, b"").decode(errors="replace"), prompts, echo)
