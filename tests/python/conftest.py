"""Fixtures shared by the Python tests."""

import builtins
import glob
import os
import shutil
import socket
import subprocess
import tempfile
from collections.abc import Iterator
from dataclasses import dataclass

import pytest
from subprocess_env import uninstrumented_env


@dataclass(frozen=True)
class PostgresServer:
    """A throwaway PostgreSQL cluster on 127.0.0.1, reached with its own psql."""

    psql: str
    port: int

    def run(self, sql: str, stdin: str | None = None) -> str:
        """Runs sql through psql (stopping at the first error) and returns its unaligned
        output."""
        command = [self.psql, "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                   "-p", str(self.port), "-U", "postgres", "-d", "postgres", "-c", sql]
        result = subprocess.run(command, input=stdin, capture_output=True, text=True,
                                timeout=120, check=False, env=uninstrumented_env())
        if result.returncode != 0:
            raise RuntimeError(f"psql failed: {result.stderr.strip()}")
        return result.stdout


def _postgres_binaries() -> str | None:
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    return os.path.dirname(found[-1]) if found else None


def _free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return int(probe.getsockname()[1])


def _as_server_user(command: list[str]) -> list[str]:
    """PostgreSQL refuses to run as root: there it runs as the packaged postgres user. runuser
    is looked for in the system's folders too, since some runs narrow PATH to their own."""
    if os.geteuid() != 0:
        return command
    runuser = shutil.which("runuser") or shutil.which("runuser", path="/usr/sbin:/sbin")
    if runuser is None:
        pytest.skip("running as root without runuser to start PostgreSQL as its own user")
    return [runuser, "-u", "postgres", "--", *command]


@pytest.fixture(scope="session")
def postgres() -> Iterator[PostgresServer]:
    """A cluster made with initdb in a temporary directory and started with pg_ctl for the
    session, then stopped and removed; the tests that need it skip, saying why, where it
    cannot start."""
    binaries = _postgres_binaries()
    if binaries is None:
        pytest.skip("PostgreSQL is not installed (Debian package postgresql)")
    home = tempfile.mkdtemp(prefix="orvex-postgres-")
    os.chmod(home, 0o777)
    data = os.path.join(home, "data")
    port = _free_port()
    log = os.path.join(home, "server.log")
    pg_ctl = os.path.join(binaries, "pg_ctl")
    try:
        steps = [
            [os.path.join(binaries, "initdb"), "-D", data, "-U", "postgres", "--auth=trust",
             "-E", "UTF8", "--no-sync"],
            [pg_ctl, "-D", data, "-l", log, "-w", "-t", "60", "-o",
             f"-p {port} -h 127.0.0.1 -k {home} -c fsync=off", "start"],
        ]
        for step in steps:
            result = subprocess.run(_as_server_user(step), capture_output=True, text=True,
                                    timeout=120, check=False, env=uninstrumented_env())
            if result.returncode != 0:
                pytest.skip(f"the PostgreSQL server could not start: "
                            f"{(result.stderr or result.stdout).strip()[-300:]}")
        yield PostgresServer(os.path.join(binaries, "psql"), port)
    finally:
        if os.path.exists(os.path.join(data, "postmaster.pid")):
            subprocess.run(_as_server_user([pg_ctl, "-D", data, "-m", "immediate", "-w", "stop"]),
                           capture_output=True, timeout=120, check=False, env=uninstrumented_env())
        shutil.rmtree(home, ignore_errors=True)


@pytest.fixture
def without_matplotlib(monkeypatch: pytest.MonkeyPatch) -> None:
    """Imports of matplotlib fail, as where it is not installed."""
    real_import = builtins.__import__

    def refuse_matplotlib(name: str, *args: object, **kwargs: object) -> object:
        if name.startswith("matplotlib"):
            raise ImportError(name)
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", refuse_matplotlib)
