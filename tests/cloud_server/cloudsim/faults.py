"""Faults a test can stage: the HTTP listener going away (connections refused) while PostgreSQL and
its data stay, answers withheld or dropped after the request committed, and every realtime socket
closed at once.

The listener is opened with loop.create_server over the runner's protocol factory rather than
through a TCPSite, because a site cannot be started again once stopped."""

import asyncio
import logging

log = logging.getLogger("faults")

AFTER_COMMIT_MODES = ("drop", "withhold")


class Listener:
    """The HTTP listening socket on a fixed port that can be closed and opened again."""

    def __init__(self, runner, host, port):
        self.runner = runner
        self.host = host
        self.port = port
        self.server = None
        self.reopen = None  # the timer of a running outage

    async def start(self):
        if self.reopen is not None:
            self.reopen.cancel()
            self.reopen = None
        if self.server is not None:
            return
        loop = asyncio.get_running_loop()
        # reuse_address (the default on POSIX) lets the port be bound again right after a stop.
        self.server = await loop.create_server(self.runner.server, self.host, self.port)
        self.port = self.server.sockets[0].getsockname()[1]

    async def stop(self, keep=None):
        """Stops accepting and cuts every open connection (keep-alive and websockets too, as a
        real outage would) except `keep`, the connection that asked, which closes after its answer."""
        if self.server is not None:
            self.server.close()
            self.server = None
        for handler in self.runner.server.connections:
            if handler is not keep:
                handler.force_close()

    async def outage(self, ms, keep=None):
        await self.stop(keep)
        loop = asyncio.get_running_loop()

        def back():
            self.reopen = None
            asyncio.ensure_future(self.start())

        self.reopen = loop.call_later(ms / 1000.0, back)

    @property
    def listening(self):
        return self.server is not None


class AfterCommit:
    """Rules "the next N requests whose path starts with P: let them commit, then fail the answer"."""

    def __init__(self):
        self.rules = []  # dicts: prefix, remaining, mode, delay_ms

    def add(self, prefix, count, mode, delay_ms):
        self.rules.append({"prefix": prefix, "remaining": count, "mode": mode, "delay_ms": delay_ms})

    def clear(self):
        self.rules.clear()

    def take(self, path):
        for rule in self.rules:
            if rule["remaining"] > 0 and path.startswith(rule["prefix"]):
                rule["remaining"] -= 1
                if rule["remaining"] == 0:
                    self.rules.remove(rule)
                return rule
        return None

    async def apply(self, rule, request, response):
        """Called with the committed answer. "drop" cuts the connection in the middle of an answer;
        "withhold" keeps the client waiting `delay_ms` first, so the client's timeout fires first.
        The cut comes after a status line and part of a body on purpose: a connection closed before
        any byte of an answer makes HTTP clients (Qt's among them) quietly send the request again."""
        if rule["mode"] == "withhold":
            await asyncio.sleep(rule["delay_ms"] / 1000.0)
        log.info("after-commit fault (%s) on %s %s", rule["mode"], request.method, request.path)
        transport = request.transport
        if transport is not None and not transport.is_closing():
            transport.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                            b"Content-Length: 65536\r\n\r\n[")
            transport.close()
        request.protocol.force_close()
        return response


async def drop_realtime(cloud):
    sockets = list(cloud.realtime.sockets)
    for sock in sockets:
        try:
            await sock.ws.close(code=1001, message=b"server going away")
        except Exception:
            pass
    return len(sockets)
