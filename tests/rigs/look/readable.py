#!/usr/bin/python3
"""Every label can be read under the desktop's look: the real program on the X display it is
given, under the toolkit's standard palette, qt6ct's "darker" scheme, GTK's Adwaita:dark and
a scale factor of 2.  Each window is captured as the user sees it; in each label's place the
text must stand out from its background (contrast ratio of at least 4.5).  Each step waits
for what the X server shows, however slow the machine: the test's TIMEOUT in CTest is the
only clock, and the last "waiting for" line says what never came.
Usage: readable.py EXECUTABLE [LOOK...]
"""
import collections
import os
import shutil
import subprocess
import sys
import tempfile
import time

QT6CT_DARKER = """[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
"""

LOOKS = {
    "standard": {},
    "qt6ct-darker": {"QT_QPA_PLATFORMTHEME": "qt6ct"},
    "adwaita-dark": {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"},
    "scale2": {"QT_SCALE_FACTOR": "2"},
}

# Labels in client pixels: left, top, width, height.
SETTING = {"起動用パスワードの設定をして下さい": (8, 8, 188, 12),
           "パスワードは６文字以内です": (32, 56, 145, 12)}
ENTRY = {"起動用パスワードを入力して下さい": (8, 8, 176, 12)}
MAIN = {"名前": (8, 64, 24, 20), "ログイン ID": (8, 96, 56, 20), "パスワード": (8, 128, 54, 20),
        "URL": (8, 160, 22, 20), "備考": (8, 192, 24, 20)}
CHANGE = {"新しいパスワードを入力して…": (16, 32, 153, 25)}
# The status bar's slot number, and the tools of the pop-up menu.
SLOT_NUMBER = {"1 / 30": (2, 293, 36, 14)}
FIND = {"検索する文字(S):": (8, 8, 110, 14), "見つかりません": (8, 186, 90, 14)}
GENERATOR = {"強度: … ビット": (8, 34, 110, 14), "文字数(N):": (8, 58, 70, 20)}

passed = 0
failed = 0


def luminance(rgb):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def pixels(png, rect):
    left, top, width, height = rect
    out = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                          "-depth", "8", "txt:-"], check=True, capture_output=True, text=True)
    found = []
    for line in out.stdout.splitlines()[1:]:
        colour = line.split("#", 1)[1][:6]
        found.append(tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)))
    return found


def check_labels(look, window, png, labels, scale):
    global passed, failed
    for text, rect in labels.items():
        seen = pixels(png, tuple(v * scale for v in rect))
        background = collections.Counter(seen).most_common(1)[0][0]
        best = max(contrast(p, background) for p in seen)
        if best >= 4.5:
            passed += 1
        else:
            failed += 1
            print(f"FAIL: {look}: {window}: 「{text}」 cannot be read "
                  f"(contrast {best:.1f} on #{bytes(background).hex()})")


def active_window(size):
    """The active window, once it has the given client size."""
    while True:
        out = subprocess.run(["xdotool", "getactivewindow", "getwindowgeometry"],
                             capture_output=True, text=True)
        if f"Geometry: {size[0]}x{size[1]}" in out.stdout:
            return out.stdout.split()[1]
        time.sleep(0.2)


def painted(window):
    """The window's pixels, once it is painted: more than one colour, and the same in two
    captures in turn (a text cursor may blink in between, so it may take a few)."""
    previous = None
    while True:
        now = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"],
                             check=True, capture_output=True).stdout
        if now == previous and now.count(now[:3]) * 3 != len(now):
            return now
        previous = now
        time.sleep(0.2)


def capture(look, name, size, folder):
    print(f"waiting for {look}: the {name} window, painted", flush=True)
    window = active_window(size)
    pixels_seen = painted(window)
    png = os.path.join(folder, f"{look}-{name}.png")
    subprocess.run(["convert", "-size", f"{size[0]}x{size[1]}", "-depth", "8", "rgb:-", png],
                   input=pixels_seen, check=True)
    return png


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True)


def run_look(executable, look, work):
    scale = 2 if look == "scale2" else 1
    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "qt6ct"), exist_ok=True)
    with open(os.path.join(config, "qt6ct", "qt6ct.conf"), "w") as f:
        f.write(QT6CT_DARKER)
    env = {k: v for k, v in os.environ.items()
           if k not in ("QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR",
                        "GTK_THEME")}
    env.update(LOOKS[look], XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb")

    def start(key_file):
        folder = tempfile.mkdtemp(dir=work)
        shutil.copy(executable, os.path.join(folder, "norteka"))
        with open(os.path.join(folder, "key.mkf"), "w") as f:
            f.write(key_file)
        return subprocess.Popen([os.path.join(folder, "norteka")], cwd="/", env=env)

    def size(w, h):
        return (w * scale, h * scale)

    program = start("")
    png = capture(look, "setting", size(205, 135), work)
    check_labels(look, "setting window", png, SETTING, scale)
    program.kill()
    program.wait()

    program = start("pw")
    png = capture(look, "entry", size(189, 103), work)
    check_labels(look, "entry window", png, ENTRY, scale)
    subprocess.run(["xdotool", "type", "--delay", "80", "pw"], check=True)
    keys("Tab", "space")
    png = capture(look, "main", size(317, 310), work)
    check_labels(look, "main window", png, MAIN, scale)
    check_labels(look, "main window", png, SLOT_NUMBER, scale)
    keys("shift+F10", "m")
    png = capture(look, "change", size(181, 130), work)
    check_labels(look, "change window", png, CHANGE, scale)
    program.kill()
    program.wait()

    program = start("pw")
    capture(look, "entry", size(189, 103), work)
    subprocess.run(["xdotool", "type", "--delay", "80", "pw"], check=True)
    keys("Tab", "space")
    capture(look, "main", size(317, 310), work)
    keys("ctrl+f")
    png = capture(look, "find", size(420, 206), work)
    check_labels(look, "find window", png, FIND, scale)
    keys("Escape")
    capture(look, "main", size(317, 310), work)
    keys("ctrl+g")
    png = capture(look, "generator", size(260, 202), work)
    check_labels(look, "generator window", png, GENERATOR, scale)
    program.kill()
    program.wait()

def main():
    executable = os.path.abspath(sys.argv[1])
    looks = sys.argv[2:] or list(LOOKS)
    if shutil.which("import") is None:
        print("readable: ImageMagick is missing (scripts/setup installs it)")
        sys.exit(77)
    if "qt6ct-darker" in looks and not os.path.exists("/usr/share/qt6ct/colors/darker.conf"):
        print("readable: qt6ct is missing (scripts/setup installs it)")
        sys.exit(77)
    work = tempfile.mkdtemp()
    try:
        for look in looks:
            run_look(executable, look, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"readable: {passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
