#!/usr/bin/env python3
"""Static checks for faults that only a real Windows shows, over the source tree.

paths    A std::filesystem::path made from narrow text takes it in the ANSI code page on
         Windows, so "C:\\Users\\Łukasz" becomes another folder; .string() throws or writes
         "?" for such a path. Text becomes a path through path_from_utf8 and a path becomes
         text through path_to_utf8 (src/base). Outside src/base a path is constructed only from
         wide or UTF-8 text (L"...", u8"...", std::wstring, std::u8string, their views, or
         the W() and to_wide() helpers), and no .string()/.u8string() is called.
handles  GDI and kernel handles are released by the wrappers in src/win32/handles.hpp, so a
         program never calls DeleteObject, ReleaseDC, DeleteDC, DestroyIcon or CloseHandle.
com      A COM object is created only where an apartment is held: the function creating it
         holds a ComApartment, or sits in a file whose thread is known to hold one (listed
         below with the reason).

  check_hygiene.py [ROOT]       checks the tree at ROOT (default: the repository)
  check_hygiene.py --self-test  plants one fault of each kind in a scratch tree and proves
                                the check refuses each, and passes the clean twin
Exit status 1 when a fault is found.
"""
import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h")

# ---- paths -------------------------------------------------------------------------------
# What runs on Windows: the programs, the Windows tools and the tests run under Wine.
PATH_SCOPE = ("src", "tools/stand_in_client", "tools/wininspect", "tests/e2e", "tests/win32",
              "tests/buff_tracker_win32", "tests/party_overlay_win32", "tests/map_overlay_win32",
              "tests/hotkey_overlay_win32", "tests/overlay_pack_win32", "tests/screen_reading_win32")
PATH_EXEMPT = ("src/base/",)
NARROW_CONVERSION = re.compile(r"\.(generic_)?(u8)?string\s*\(\s*\)")
# std::filesystem::path(...), fs::path{...}, and declarations such as `fs::path dir(...)`.
PATH_CONSTRUCTION = re.compile(r"\b(?:std::)?(?:filesystem|fs)::path(\s+[A-Za-z_]\w*)?\s*([({])")
# What follows `fs::path name(` in a function's declaration: a parameter list, not a value.
PARAMETER_LIST = re.compile(r"^\s*(?:\)|void\s*\)|(?:const\s+)?[\w:<>]+(?:\s*[&*]+\s*|\s+)[A-Za-z_]\w*\s*[,)=])")
WIDE_ARGUMENT = re.compile(
    r"""^\s*(?:
        [)}]                                   # empty path
      | L"  | u8"  | LR"  | u8R"                # wide or UTF-8 literals
      | (?:std::)?(?:wstring|u8string|wstring_view|u8string_view)\b
      | (?:win32::)?(?:W|to_wide)\s*\(          # the Win32 layer's UTF-8 to UTF-16 helpers
    )""", re.VERBOSE)

# ---- handles -----------------------------------------------------------------------------
HANDLE_SCOPE = ("src",)
HANDLE_EXEMPT = ("src/win32/handles.hpp",)
RAW_RELEASE = re.compile(r"(?<![\w:.>])(?:::)?(DeleteObject|ReleaseDC|DeleteDC|DestroyIcon|CloseHandle)\s*\(")

# ---- COM ---------------------------------------------------------------------------------
COM_SCOPE = ("src",)
COM_CREATION = re.compile(r"\b(CoCreateInstance|CoCreateInstanceEx|CoGetClassObject)\s*\(")
APARTMENT_IN_SCOPE = re.compile(r"\bComApartment\b")
# Files whose every COM call runs on a thread that holds an apartment for its whole life.
COM_THREADS_WITH_APARTMENT = {
    # Called on GUI threads only, each holding a ComApartment for its whole life (run_overlay,
    # the pack's wWinMain); on a thread without one it reports the failure, never hangs.
    "src/win32/folder_picker.cpp",
}


def strip_comments_and_strings(text):
    """Blanks comments and the insides of character literals, keeping line breaks and the
    string literals' prefixes and quotes, so a rule never fires on prose."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() and text[i - 1] not in "L8u")):
            # raw string R"delim( ... )delim"
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            body = text[i:end]
            out.append('R"' + "".join(ch if ch == "\n" else " " for ch in body[2:-1]) + '"')
            i = end
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append('"' + " " * (j - i - 1) + '"')
            i = j + 1
        elif c == "'" and not (i > 0 and text[i - 1].isalnum()):  # not a digit separator
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append("'" + " " * (j - i - 1) + "'")
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def source_files(root, scope):
    for top in scope:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(folder, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def check_paths(relative, code):
    faults = []
    for number, line in enumerate(code.splitlines(), 1):
        if NARROW_CONVERSION.search(line):
            faults.append((number, "path turned into narrow text: use path_to_utf8"))
    for m in PATH_CONSTRUCTION.finditer(code):
        rest = code[m.end(2):]
        if m.group(1) and PARAMETER_LIST.match(rest):
            continue
        if not WIDE_ARGUMENT.match(rest):
            number = code.count("\n", 0, m.start()) + 1
            faults.append((number, "path built from narrow text: use path_from_utf8"))
    return faults


def check_handles(relative, code):
    return [(code.count("\n", 0, m.start()) + 1,
             f"{m.group(1)} called by hand: own the handle with a wrapper from src/win32/handles.hpp")
            for m in RAW_RELEASE.finditer(code)]


def enclosing_function(code, position):
    """The text of the outermost brace block around position that is a function body (the
    nearest top-level '{' before it, with namespaces' braces skipped), as far as a scan can
    tell."""
    depth = 0
    opens = []
    for i, c in enumerate(code[:position]):
        if c == "{":
            opens.append(i)
        elif c == "}" and opens:
            opens.pop()
    # Skip namespace, class and struct bodies: the function is the first block opened by a
    # ')' (or ') const', ') noexcept' ...) header.
    for start in opens:
        header = code[max(0, start - 200):start]
        if re.search(r"\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->\s*[\w:<>, ]+\s*)?$", header):
            depth = 0
            for j in range(start, len(code)):
                if code[j] == "{":
                    depth += 1
                elif code[j] == "}":
                    depth -= 1
                    if depth == 0:
                        return code[start:j + 1]
            return code[start:]
    return code


def check_com(relative, code):
    faults = []
    if relative in COM_THREADS_WITH_APARTMENT:
        return faults
    for m in COM_CREATION.finditer(code):
        body = enclosing_function(code, m.start())
        if not APARTMENT_IN_SCOPE.search(body):
            faults.append((code.count("\n", 0, m.start()) + 1,
                           f"{m.group(1)} with no ComApartment in scope: hold one, or list the file "
                           "with the thread that holds it"))
    return faults


RULES = (
    ("paths", PATH_SCOPE, PATH_EXEMPT, check_paths),
    ("handles", HANDLE_SCOPE, HANDLE_EXEMPT, check_handles),
    ("com", COM_SCOPE, (), check_com),
)


def check_tree(root, quiet=False):
    faults = []
    for rule, scope, exempt, check in RULES:
        for relative, full in source_files(root, scope):
            if any(relative.startswith(e) for e in exempt):
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                code = strip_comments_and_strings(f.read())
            for number, reason in check(relative, code):
                faults.append(f"{relative}:{number}: [{rule}] {reason}")
    if not quiet:
        for fault in faults:
            print(fault)
    return faults


PLANTED = {
    "paths": ("src/demo/reader.cpp",
              '#include <filesystem>\n#include <string>\n'
              'std::filesystem::path folder(const std::string& s) { return std::filesystem::path(s); }\n',
              '#include <filesystem>\n#include <string>\n#include "base/utf8.hpp"\n'
              'std::filesystem::path folder(const std::string& s) { return vessik::path_from_utf8(s); }\n'),
    "paths (.string)": ("tests/e2e/demo_message_test.cpp",
                        'std::string text(const fs::path& p) { return "bad: " + p.string(); }\n',
                        'std::string text(const fs::path& p) { return "bad: " + vessik::path_to_utf8(p); }\n'),
    "handles": ("src/demo/win32/paint.cpp",
                "void paint(HWND w) {\n    HDC dc = GetDC(w);\n    ReleaseDC(w, dc);\n}\n",
                "void paint(HWND w) {\n    const win32::WindowDc dc(w);  // ReleaseDC( in a comment is fine\n}\n"),
    "com": ("src/demo/win32/picker.cpp",
            "void pick() {\n    IFileOpenDialog* d = nullptr;\n"
            "    CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&d));\n}\n",
            "void pick() {\n    const ComApartment com;\n    IFileOpenDialog* d = nullptr;\n"
            "    CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&d));\n}\n"),
}


def self_test():
    failures = 0
    for name, (relative, bad, good) in PLANTED.items():
        for text, should_refuse in ((bad, True), (good, False)):
            with tempfile.TemporaryDirectory() as root:
                full = os.path.join(root, relative)
                os.makedirs(os.path.dirname(full))
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
                refused = bool(check_tree(root, quiet=True))
            ok = refused == should_refuse
            failures += 0 if ok else 1
            print(f"{'ok  ' if ok else 'FAIL'} planted {name}: {'refused' if refused else 'passed'}"
                  f" the {'faulty' if should_refuse else 'clean'} case")
    return failures


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check_tree(root)
    if faults:
        print(f"{len(faults)} fault(s) found")
        return 1
    print("hygiene: paths, handles and COM creation are clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
