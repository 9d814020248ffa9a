#!/usr/bin/env python3
"""Checks every module's #include lines against ARCHITECTURE.md.

The module table's last column names what each module may depend on; a
quoted include of another module's header outside that list fails, as does
a system or toolkit header included above `platform` (those belong to the
platform layer, or to the few modules the table lets use a library
privately), a header of `paint` that switches on `_WIN32`, and a part of
`app` that includes a header of the shell's top. Prints each break as
`file:line: module -> other` and exits 1.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])

# Headers of the operating system and the toolkits that only `platform`
# includes, and the libraries a module's row names as private.
SYSTEM_HEADERS = re.compile(
    r"^(unistd|fcntl|dirent|poll|pthread|signal|spawn|termios|dlfcn)\.h$|^sys/|^X11/|^SDL2?/|^curl/|^openssl/"
    r"|^cairo|^pango|^glib|^gio/|^xcb/|^linux/"
    r"|^(?i:windows|winbase|bcrypt|wincrypt|dpapi|shlobj|shellapi|knownfolders|winsock2|ws2tcpip|winhttp|objbase|io|malloc)\.h$"
)
PRIVATE_LIBRARIES = {
    "paint": re.compile(r"^(cairo|pango|glib)|^(windows|objidl|gdiplus|shlwapi)\.h$"),
    "api": re.compile(r"^(curl|openssl)/|^(windows|wincrypt|winhttp)\.h$"),
    "core": re.compile(r"^(openssl/|windows\.h$|bcrypt\.h$)"),
    "installer": re.compile(r"^(windows|objbase|knownfolders|shlobj|shobjidl)\.h$"),
}
# Modules whose headers show every user one layout: each backend's state
# stays behind the type, so no header of theirs switches on the system.
ONE_LAYOUT = {"paint"}
SYSTEM_SWITCH = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b_WIN32\b")

# The top of `app`: the dispatcher, the event handlers, the main window and
# start-up. Every other file of `app` is a part of the App, below them: a
# part returns what the top must do (an action, an effect) and reads the
# App's state through `app/current_window.h`, so it includes none of these.
APP_TOP = {"action_dispatch", "app_events", "window_events", "input_handling", "main_window", "run_app", "entry"}

# Header-only vocabulary of core that every module may use, platform too:
# standard library only, so it adds no link dependency.
EVERYWHERE = {"core/result.h"}


def read_rules(architecture: str) -> dict[str, set[str]]:
    """Maps each module to the modules it may include, and to the single
    headers of other modules it may include (`module/header.h`)."""
    rules: dict[str, set[str]] = {}
    for line in architecture.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        # | module | role | what each backend links | may depend on |
        if len(cells) not in (3, 4) or not cells[0].startswith("`"):
            continue
        module = cells[0].strip("`")
        deps = cells[-1]
        if deps.startswith("every module"):
            rules[module] = {"*"}
        else:
            rules[module] = set(re.findall(r"`([a-z_]+(?:/[a-z_]+\.h)?)`", deps.split(";")[0]))
    return rules


def main() -> int:
    rules = read_rules((ROOT / "ARCHITECTURE.md").read_text())
    src = ROOT / "src"
    modules = {p.name for p in src.iterdir() if p.is_dir()}
    missing = sorted(modules - set(rules))
    failures = [f"ARCHITECTURE.md has no row for the module `{m}`" for m in missing]
    include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
    for module in sorted(modules & set(rules)):
        allowed = rules[module]
        for path in sorted((src / module).rglob("*")):
            if path.suffix not in {".h", ".cpp"}:
                continue
            for number, text in enumerate(path.read_text().splitlines(), 1):
                if module in ONE_LAYOUT and path.suffix == ".h" and SYSTEM_SWITCH.match(text):
                    failures.append(f"{path.relative_to(ROOT)}:{number}: a header of {module} switches on the system")
                m = include.match(text)
                if not m:
                    continue
                kind, header = m.groups()
                where = f"{path.relative_to(ROOT)}:{number}"
                if kind == '"' and module == "app" and path.stem not in APP_TOP:
                    top = re.fullmatch(r"app/(\w+)\.h", header)
                    if top and top.group(1) in APP_TOP:
                        failures.append(f"{where}: a part of app includes the top's {header}")
                if kind == '"':
                    other = header.split("/")[0] if "/" in header else module
                    if other in (module,) or other not in modules or "*" in allowed or header in EVERYWHERE:
                        continue
                    if other not in allowed and header not in allowed:
                        failures.append(f"{where}: {module} -> {other} ({header})")
                elif module != "platform" and SYSTEM_HEADERS.search(header):
                    private = PRIVATE_LIBRARIES.get(module)
                    if not (private and private.search(header)):
                        failures.append(f"{where}: {module} includes the system header <{header}>")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
