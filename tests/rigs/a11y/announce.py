#!/usr/bin/python3
"""What a screen reader hears of each window, read over AT-SPI from the real program.

Runs the program from a temporary program folder on the X display and the session bus it is
given (with the accessibility bus running), brings up each window from the keyboard, and
checks the role, name and description of the window and of the control that has the focus,
and the role and name of every control the window shows.  Each step waits for what the
accessibility bus shows, however slow the machine: the test's TIMEOUT in CTest is the only
clock, and the last "waiting for" line says what never came.
Usage: announce.py EXECUTABLE
"""
import collections
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("announce: python3-pyatspi is missing (scripts/setup installs it)")
    sys.exit(77)

# The application as the desktop knows it: the name that also gives its window class and its
# desktop entry norteka.desktop.
APP = "norteka"
passed = 0
failed = 0


def check(what, got, want):
    global passed, failed
    if got == want:
        passed += 1
    else:
        failed += 1
        print(f"FAIL: {what}: got {got!r}, want {want!r}")


def wait_for(what, probe):
    print(f"waiting for {what}", flush=True)
    while True:
        try:
            found = probe()
        except Exception:  # the tree changes under us while windows come and go
            found = None
        if found:
            return found
        time.sleep(0.2)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP:
            return app
    return None


def has(node, state):
    return node.getState().contains(state)


def active_window(app):
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and has(w, pyatspi.STATE_ACTIVE):
            return w
    return None


def focused(node):
    if has(node, pyatspi.STATE_FOCUSED):
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found = focused(child)
            if found is not None:
                return found
    return None


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from descendants(child)


def describe(node):
    parts = [node.name, node.getRoleName()]
    if node.description:
        parts.append(node.description)
    return "「" + " / ".join(parts) + "」"


# What is read out, not a control: text, frames and inner parts.
NOT_CONTROLS = {"label", "filler", "panel", "unknown"}


def controls(window):
    """The role and name of each control the window shows."""
    return collections.Counter((node.getRoleName(), node.name) for node in descendants(window)
                               if node.getRoleName() not in NOT_CONTROLS
                               and has(node, pyatspi.STATE_SHOWING))


def expect_window(app, name, role, description, focus, shown):
    """The active window and its focused control, as announced when the window comes up, and
    the role and name of each control it shows."""
    window = wait_for(f"the active window {name}",
                      lambda: (w := active_window(app)) is not None and w.name == name and w)
    control = wait_for(f"a focused control in {name}", lambda: focused(window))
    print(f"{name}: window {describe(window)}, focus {describe(control)}")
    check(f"{name}: role", window.getRoleName(), role)
    check(f"{name}: description", window.description, description)
    check(f"{name}: focused control", (control.name, control.getRoleName()), focus[:2])
    if len(focus) > 2:
        check(f"{name}: focused control's description", control.description, focus[2])
    seen, wanted = controls(window), collections.Counter(shown)
    check(f"{name}: controls (missing, unexpected)",
          (sorted((wanted - seen).elements()), sorted((seen - wanted).elements())), ([], []))
    return window


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "80", text], check=True)


class Program:
    def __init__(self, executable, key_file):
        self.folder = tempfile.mkdtemp()
        shutil.copy(executable, os.path.join(self.folder, "norteka"))
        with open(os.path.join(self.folder, "key.mkf"), "w") as f:
            f.write(key_file)
        env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_QPA_PLATFORM="xcb")
        self.process = subprocess.Popen([os.path.join(self.folder, "norteka")], cwd="/", env=env)
        self.app = wait_for("the program on the accessibility bus", application)

    def close(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


# The controls of each window, as a screen reader names them: all in Japanese, none by its
# name in the code.
SETTING_CONTROLS = [("password text", "起動用パスワードの設定をして下さい"), ("push button", "設定")]
ENTRY_CONTROLS = [("password text", "起動用パスワードを入力して下さい"), ("push button", "入力")]
MAIN_CONTROLS = [
    ("tool bar", "ツールバー"),
    *(("push button", name) for name in (
        "新規作成", "ファイルを開く", "保存", "終了", "追加/更新", "削除", "クリア",
        "ウェブページへ移動", "パスワードの変更", "Readme.txtの参照")),
    *(("text", name) for name in ("名前", "ログイン ID", "パスワード", "URL", "備考")),
    *(("push button", name) for name in (
        "ログインＩＤをコピー", "パスワードをコピー", "追加/更新", "削除", "クリア",
        "起動用パスワードの画面を開く", "ログインＩＤに貼り付け", "パスワードに貼り付け", "未使用")),
    ("scroll bar", "記録の番号"),
    ("status bar", "ステータスバー"),
]
CHANGE_CONTROLS = [("password text", "新しいパスワード"), ("push button", "パスワードの変更")]
ABOUT_CONTROLS = [("push button", "OK")]
FIND_CONTROLS = [("text", "検索する文字"), ("tree", "見つかった記録"),
                 *(("table column header", name) for name in ("番号", "名前", "ログイン ID", "URL"))]
GENERATOR_CONTROLS = [
    ("text", "生成したパスワード"), ("spin button", "文字数"),
    *(("check box", name) for name in (
        "英大文字", "英小文字", "数字", "記号", "紛らわしい文字を除く")),
    *(("push button", name) for name in ("別のパスワード", "使用", "キャンセル")),
]


def main():
    executable = os.path.abspath(sys.argv[1])

    # No password stored: the setting window over the main window.
    program = Program(executable, "")
    expect_window(program.app, "パスワードの設定", "dialog", "起動用パスワードの設定をして下さい",
                  ("起動用パスワードの設定をして下さい", "password text",
                   "パスワードは６文字以内です。パスワードは絶対に忘れないように！"),
                  SETTING_CONTROLS)
    main_window = [w for w in descendants(program.app) if w.name == "ノルテカ version 0.1"]
    check("main window's role", [w.getRoleName() for w in main_window], ["frame"])
    program.close()

    # A stored password: the entry window, then the main window.
    program = Program(executable, "pw")
    expect_window(program.app, "起動用パスワードの入力", "dialog", "起動用パスワードを入力して下さい",
                  ("起動用パスワードを入力して下さい", "password text"), ENTRY_CONTROLS)
    type_text("pw")
    keys("Tab", "space")
    window = expect_window(program.app, "ノルテカ version 0.1", "frame", "", ("名前", "text"),
                           MAIN_CONTROLS)
    buttons = {b.name for b in descendants(window) if b.getRoleName() == "push button"}
    for name in ("起動用パスワードの画面を開く", "ログインＩＤに貼り付け", "パスワードに貼り付け",
                 "未使用", "新規作成", "ログインＩＤをコピー"):
        check(f"a button named {name}", name in buttons, True)
    check("no button named after its control", {"KeyCreate", "PasteBtn01"} & buttons, set())

    # The change window from the pop-up menu, then back and the About box.
    keys("shift+F10", "m")
    expect_window(program.app, "パスワードの変更", "dialog",
                  "新しいパスワードを入力してボタンをクリックして下さい。",
                  ("新しいパスワード", "password text"), CHANGE_CONTROLS)
    keys("alt+F4")
    expect_window(program.app, "ノルテカ version 0.1", "frame", "", ("名前", "text"),
                  MAIN_CONTROLS)
    keys("Menu", "v")
    expect_window(program.app, "バージョン情報", "dialog", "ノルテカ Version 0.1", ("OK", "push button"),
                  ABOUT_CONTROLS)
    keys("Return")

    # The tools: the find window and the password generator, and the slot number.
    expect_window(program.app, "ノルテカ version 0.1", "frame", "", ("名前", "text"),
                  MAIN_CONTROLS)
    selector = [n for n in descendants(window)
                if n.getRoleName() == "scroll bar" and n.name == "記録の番号"]
    check("the selector tells the slot number", [n.description for n in selector], ["1 / 30"])
    keys("ctrl+f")
    expect_window(program.app, "検索", "dialog", "", ("検索する文字", "text"), FIND_CONTROLS)
    keys("Escape")
    expect_window(program.app, "ノルテカ version 0.1", "frame", "", ("名前", "text"),
                  MAIN_CONTROLS)
    keys("ctrl+g")
    expect_window(program.app, "パスワードの生成", "dialog", "", ("使用", "push button"),
                  GENERATOR_CONTROLS)
    keys("Escape")
    program.close()

    print(f"announce: {passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
