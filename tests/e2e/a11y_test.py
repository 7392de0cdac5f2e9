#!/usr/bin/python3
"""The real program through the interfaces a screen reader uses (AT-SPI), under openbox.

Usage: a11y_test.py BUILD PORT

Run by tests/e2e/a11y.sh inside an X server of 1025 x 769 pixels (started with -noreset) and a
D-Bus session of its own. BUILD is a build of preset e2e whose service host is 127.0.0.1:PORT.
The service's stand-in listens on another port; a recording relay on PORT passes every request
on to it and notes each request line, so that the captcha addresses' rand= values can be read.

Checks, in this order: the window is centred on the whole screen, not on the area a panel at the
top leaves; the role and name of the window and its sixteen controls; the focus at start; a whole
retrieval done only through the accessibility interfaces (EditableText into the boxes, Action on
the buttons, Text to read the label and the three addresses), byte for byte, with the label's
changes announced; a second start asks for a different captcha (the random generator is seeded).
Every wait is bounded; only processes started here are ended, by their ids.
"""

import ctypes
import ctypes.util
import http.client
import http.server
import os
import re
import socket
import subprocess
import sys
import threading
import time
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TITLE = "Vantorel1.0 (和广告说再见)        BY:Quessa"
INSTRUCTIONS = ("\n 将原下载页面地址填到上面\n 然后点击[获取验证码] 单击或双击验证码图片可更换验证码"
                "\n 将验证码填好后 点击[获取地址]\n 获取到地址后 双击相应地址编辑框 自动复制到剪贴板")
# The window and its sixteen controls, depth first, as a screen reader is told them. (Roles are
# compared by value: their names change between versions of the library, "push button" becoming
# "button".)
EXPECTED_TREE = [
    (pyatspi.ROLE_FRAME, TITLE),
    (pyatspi.ROLE_PANEL, "下载页面与验证码"),
    (pyatspi.ROLE_LABEL, "原Brumlet下载页面地址"),
    (pyatspi.ROLE_TEXT, "原Brumlet下载页面地址"),
    (pyatspi.ROLE_IMAGE, "验证码图片"),
    (pyatspi.ROLE_LABEL, INSTRUCTIONS),
    (pyatspi.ROLE_PUSH_BUTTON, "获取验证码"),
    (pyatspi.ROLE_LABEL, "输入验证码:"),
    (pyatspi.ROLE_TEXT, "输入验证码:"),
    (pyatspi.ROLE_PUSH_BUTTON, "获取地址"),
    (pyatspi.ROLE_PANEL, "文件下载地址"),
    (pyatspi.ROLE_LABEL, "普通下载地址"),
    (pyatspi.ROLE_TEXT, "普通下载地址"),
    (pyatspi.ROLE_LABEL, "迅雷下载地址"),
    (pyatspi.ROLE_TEXT, "迅雷下载地址"),
    (pyatspi.ROLE_LABEL, "快车下载地址"),
    (pyatspi.ROLE_TEXT, "快车下载地址"),
]
# What the stand-in answers (tests/support/stand_in_service.*).
DESCRIPTION = "文件：年度报告.zip &amp; 说明（12.5MB）"
PLAIN = "http://dl.example/files/7/report.zip"
THUNDER = "thunder://QUFodHRwOi8vZGwuZXhhbXBsZS9aWg=="
FLASHGET = "Flashget://W0ZMQVNIR0VUXWh0dHA=&1234"
PANEL_HEIGHT = 100


class Failure(Exception):
    pass


def ok(what):
    print(f"a11y: ok: {what}", flush=True)


def pump():
    """Delivers the accessibility events that have arrived."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(seconds, condition, what):
    """Polls `condition` (delivering events meanwhile) until it gives a true value."""
    deadline = time.monotonic() + seconds
    while True:
        pump()
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what} (waited {seconds} s)")
        time.sleep(0.05)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---- Processes started here, ended here by their ids ---------------------------------------------

class Processes:
    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.started.append(process)
        return process

    def end_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=5)


# ---- A relay that notes request lines ------------------------------------------------------------

class Relay:
    """Passes each request on to the stand-in and its answer back, noting the request line."""

    def __init__(self, port, upstream):
        self.lines = []
        lines = self.lines

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def relay(self):
                lines.append(f"{self.command} {self.path}")
                length = int(self.headers.get("Content-Length", 0))
                body = self.rfile.read(length) if length else None
                headers = {k: v for k, v in self.headers.items()
                           if k.lower() not in ("host", "connection", "content-length")}
                connection = http.client.HTTPConnection("127.0.0.1", upstream, timeout=30)
                try:
                    connection.request(self.command, self.path, body=body, headers=headers)
                    answer = connection.getresponse()
                    content = answer.read()
                except OSError:
                    self.close_connection = True
                    return
                finally:
                    connection.close()
                self.send_response_only(answer.status, answer.reason)
                for key, value in answer.getheaders():
                    if key.lower() not in ("transfer-encoding", "connection", "content-length",
                                           "keep-alive"):
                        self.send_header(key, value)
                self.send_header("Content-Length", str(len(content)))
                self.end_headers()
                self.wfile.write(content)

            do_GET = relay
            do_POST = relay

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def rands(self):
        return [m.group(1) for line in list(self.lines)
                if (m := re.match(r"GET /randcodeV2\.php\?.*&rand=([0-9.]+)$", line))]


# ---- A panel at the top of the screen, through libX11 --------------------------------------------

class Panel:
    """A dock window that reserves the top PANEL_HEIGHT pixels, as a desktop's panel does."""

    def __init__(self):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_void_p, ctypes.c_int]
        x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise Failure("cannot open the display")
        window = x11.XCreateSimpleWindow(self.display, x11.XDefaultRootWindow(self.display), 0, 0,
                                         1025, PANEL_HEIGHT, 0, 0, 0x303030)
        atom = lambda name: x11.XInternAtom(self.display, name, False)  # noqa: E731
        cardinal, atom_type, replace = 6, 4, 0  # Xatom.h: XA_CARDINAL, XA_ATOM; PropModeReplace

        def put(name, kind, values):
            data = (ctypes.c_long * len(values))(*values)
            x11.XChangeProperty(self.display, window, atom(name), kind, 32, replace, data,
                                len(values))

        put(b"_NET_WM_WINDOW_TYPE", atom_type, [atom(b"_NET_WM_WINDOW_TYPE_DOCK")])
        # left, right, top, bottom, then the start and end of each (EWMH _NET_WM_STRUT_PARTIAL)
        put(b"_NET_WM_STRUT", cardinal, [0, 0, PANEL_HEIGHT, 0])
        put(b"_NET_WM_STRUT_PARTIAL", cardinal, [0, 0, PANEL_HEIGHT, 0, 0, 0, 0, 0, 0, 1024, 0, 0])
        x11.XMapWindow(self.display, window)
        x11.XSync(self.display, False)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def x_output(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=10).stdout


# ---- The program through AT-SPI ------------------------------------------------------------------

def enable_accessibility():
    """Says on the session's accessibility bus that assistive technology is running, as a desktop
    does when a screen reader starts; an application reads it when it starts."""
    pyatspi.Registry.getDesktop(0)  # starts the accessibility bus and its registry
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            pass
    return None


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def window_of(app):
    frames = [node for node in walk(app) if node.getRole() == pyatspi.ROLE_FRAME]
    return frames[0] if len(frames) == 1 else None


def controls(window):
    """The window's tree as (role, name) pairs, and each node by its (role, name)."""
    nodes = list(walk(window))
    return [(n.getRole(), n.name) for n in nodes], nodes


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Failure(f"{node.name}: no Press action among {names}")
    action.doAction(names.index("Press"))


def type_into(node, text):
    if not node.queryEditableText().setTextContents(text):
        raise Failure(f"{node.name}: the text was refused")


class Program:
    def __init__(self, processes, program, log):
        self.process = processes.start([program], stdout=log, stderr=log,
                                       env=dict(os.environ, QT_QPA_PLATFORM="xcb"))
        self.app = wait_for(30, lambda: application_of(self.process.pid),
                            "the program's application on the accessibility bus")
        self.window = wait_for(10, lambda: window_of(self.app), "the program's window")
        self.tree, nodes = controls(self.window)
        self.node = {pair: node for pair, node in zip(self.tree, nodes)}
        self.x_window = wait_for(10, lambda: x_output("xdotool", "search", "--all", "--pid",
                                                      str(self.process.pid), "--name",
                                                      "BY:Quessa").split(),
                                 "the program's X window")[0]

    def __getitem__(self, pair):
        return self.node[pair]

    def close(self):
        subprocess.run([os.path.join(ROOT, "scripts", "close-window.py"), self.x_window],
                       check=True, timeout=10)
        try:
            code = self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within 10 s of closing its window")
        if code != 0:
            raise Failure(f"the program ended with exit code {code}")


def outer_geometry(x_window):
    info = x_output("xwininfo", "-id", x_window)
    field = lambda name: int(re.search(rf"{name}:\s*(-?\d+)", info).group(1))  # noqa: E731
    extents = x_output("xprop", "-id", x_window, "_NET_FRAME_EXTENTS")
    found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", extents)
    if not found:
        return None
    left, right, top, bottom = map(int, found.groups())
    return (field("Absolute upper-left X") - left, field("Absolute upper-left Y") - top,
            field("Width") + left + right, field("Height") + top + bottom)


def main():
    build, port = sys.argv[1], int(sys.argv[2])
    program = os.path.join(build, "src", "ui", "qt", "vantorel")
    stand_in_program = os.path.join(build, "tests", "vantorel_stand_in")
    processes = Processes()
    relay = panel = None
    log = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), f"a11y-{os.getpid()}.log"), "w+")
    try:
        # A panel at the top, then the window manager, which leaves the area below the panel to
        # windows. (A panel mapped while openbox is still starting is now and then overlooked.)
        panel = Panel()
        processes.start(["openbox", "--sm-disable"], stdout=log, stderr=log)
        wait_for(10, lambda: "window id" in x_output("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 "openbox")
        work_area = [None]

        def panel_reserved():
            work_area[0] = x_output("xprop", "-root", "_NET_WORKAREA").strip()
            return re.search(rf"= 0, {PANEL_HEIGHT}, 1025, {769 - PANEL_HEIGHT}\b", work_area[0])
        try:
            wait_for(10, panel_reserved, "")
        except Failure:
            raise Failure(f"the panel's strut is not in the work area: {work_area[0]}")

        enable_accessibility()
        upstream = free_port()
        stand_in = processes.start([stand_in_program, str(upstream)], stdout=subprocess.PIPE,
                                   stderr=log, text=True)
        said = []
        threading.Thread(target=lambda: said.extend(line.strip() for line in stand_in.stdout),
                         daemon=True).start()
        wait_for(10, lambda: "ready" in said, "the stand-in's start")
        session = next(line.split(" ", 1)[1] for line in said if line.startswith("session "))
        relay = Relay(port, upstream)
        fetch = lambda path: urllib.request.urlopen(  # noqa: E731
            f"http://127.0.0.1:{upstream}{path}", timeout=5).read().decode()

        first = Program(processes, program, log)

        # Centred on the whole 1025 x 769 screen, each half truncated: not on the area below
        # the panel, which would put it 100 / 2 + 50 pixels lower.
        last = [None]

        def centred():
            last[0] = outer_geometry(first.x_window)
            return last[0] == (227, 206, 570, 356)
        try:
            wait_for(10, centred, "outer geometry")
        except Failure:
            raise Failure(f"outer geometry {last[0]}, expected (227, 206, 570, 356)")
        ok("centred on the whole screen, a panel notwithstanding: (227, 206) 570 x 356 outer")

        if first.tree != EXPECTED_TREE:
            raise Failure("roles and names:\n" + "\n".join(
                f"  {node.getRoleName():12} {node.name!r}" for node in walk(first.window)))
        print("a11y: the window and its controls, as a screen reader is told them:")
        for node in walk(first.window):
            print(f"  {node.getRoleName():12} {node.name!r}")
        ok("the role and name of the window and its sixteen controls")

        window = first[EXPECTED_TREE[0]]
        page_box = first[(pyatspi.ROLE_TEXT, "原Brumlet下载页面地址")]
        wait_for(10, lambda: window.getState().contains(pyatspi.STATE_ACTIVE), "an active window")
        wait_for(10, lambda: page_box.getState().contains(pyatspi.STATE_FOCUSED),
                 "the focus on the share-page address box")
        focused = [n.name for n in walk(window) if n.getState().contains(pyatspi.STATE_FOCUSED)]
        address_button = first[(pyatspi.ROLE_PUSH_BUTTON, "获取地址")]
        if focused != ["原Brumlet下载页面地址"] or \
                address_button.getState().contains(pyatspi.STATE_ENABLED):
            raise Failure(f"at start: focused {focused}, 获取地址 enabled")
        ok("at start the window is active, the share-page box has the focus, 获取地址 is disabled")

        # ---- One whole retrieval through the accessibility interfaces alone ----
        label = first[(pyatspi.ROLE_LABEL, INSTRUCTIONS)]
        picture = first[(pyatspi.ROLE_IMAGE, "验证码图片")]
        if text_of(label) != INSTRUCTIONS or picture.description != "未显示图片":
            raise Failure(f"at start: label {text_of(label)!r}, picture {picture.description!r}")
        announced = []
        listener = lambda event: announced.append(  # noqa: E731
            (event.type, event.source.getRole() if event.source else None))
        pyatspi.Registry.registerEventListener(listener, "object:property-change:accessible-name",
                                               "object:text-changed")

        type_into(page_box, f"http://127.0.0.1:{port}/file/7")
        press(first[(pyatspi.ROLE_PUSH_BUTTON, "获取验证码")])
        wait_for(30, lambda: picture.description == "已显示图片", "the captcha picture")
        wait_for(5, lambda: text_of(label) == DESCRIPTION, "the file's description in the label")
        wait_for(5, lambda: ("object:property-change:accessible-name", pyatspi.ROLE_LABEL) in announced,
                 "the label's new name announced")
        wait_for(5, lambda: any(t.startswith("object:text-changed:insert") and r == pyatspi.ROLE_LABEL
                                for t, r in announced), "the label's new text announced")
        ok("the description read through Text, its change announced; the picture described as "
           "shown")

        code = fetch("/test/code")
        type_into(first[(pyatspi.ROLE_TEXT, "输入验证码:")], code)
        press(first[(pyatspi.ROLE_PUSH_BUTTON, "获取地址")])
        boxes = [first[(pyatspi.ROLE_TEXT, name)]
                 for name in ("普通下载地址", "迅雷下载地址", "快车下载地址")]
        wait_for(30, lambda: all(text_of(box) for box in boxes), "the three addresses")
        got = [text_of(box).encode() for box in boxes]
        if got != [PLAIN.encode(), THUNDER.encode(), FLASHGET.encode()]:
            raise Failure(f"addresses {got}")
        journal = fetch("/test/journal")
        login = f"POST\t/guest_loginV2.php\tvsession={session}\tfile_id=7&hash_id=9f3cc0de" \
                f"&randcode={code}"
        if login not in journal.splitlines():
            raise Failure(f"no such login request: {login!r} in\n{journal}")
        ok("a whole retrieval through EditableText, Action and Text: the three addresses byte "
           "for byte")
        pyatspi.Registry.deregisterEventListener(listener,
                                                 "object:property-change:accessible-name",
                                                 "object:text-changed")
        first.close()
        ok("closed with exit code 0")

        # ---- A second start draws other random numbers ----
        second = Program(processes, program, log)
        type_into(second[(pyatspi.ROLE_TEXT, "原Brumlet下载页面地址")],
                  f"http://127.0.0.1:{port}/file/7")
        press(second[(pyatspi.ROLE_PUSH_BUTTON, "获取验证码")])
        rands = wait_for(15, lambda: len(relay.rands()) >= 2 and relay.rands(),
                         "the second start's captcha request")
        if rands[0] == rands[1]:
            raise Failure(f"two starts asked for the same captcha address: rand={rands[0]}")
        second.close()
        ok(f"two starts ask for different captcha addresses: rand={rands[0]}, rand={rands[1]}")
        print("a11y: all passed", flush=True)
        return 0
    except Failure as failure:
        log.seek(0)
        print(f"a11y: FAILED: {failure}\n--- log ---\n{log.read()}", file=sys.stderr)
        return 1
    finally:
        processes.end_all()
        if relay:
            relay.close()
        if panel:
            panel.close()
        log.close()
        os.unlink(log.name)


if __name__ == "__main__":
    sys.exit(main())
