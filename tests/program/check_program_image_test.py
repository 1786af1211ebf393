#!/usr/bin/env python3
"""The image check refuses what Windows XP SP3 cannot load, naming the PE, the DLL and the function:
fixture programs built clean and with planted imports (CMakeLists.txt beside this file), loose and
inside a 7z archive as the tools archive carries them.
  check_program_image_test.py --fixtures FOLDER --7zz PATH"""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_program_image as check  # noqa: E402

FIXTURES = SEVENZIP = None

# fixture program → the problems the check must report (empty: it passes)
CASES = [
    ("xp_clean", []),
    ("planted_tick_count_64", ["planted_tick_count_64.exe: imports kernel32.dll!GetTickCount64, "
                               "which Windows XP SP3 lacks"]),
    ("planted_bcrypt", ["planted_bcrypt.exe: imports bcrypt.dll, which Windows XP SP3 lacks"]),
    ("planted_secure_crt", ["planted_secure_crt.exe: imports msvcrt.dll!_wmakepath_s, "
                            "which Windows XP SP3 lacks"]),
    ("planted_vista_version", ["planted_vista_version.exe: subsystem version 6.0 is not Windows XP's "
                               "(5.0 or 5.1)",
                               "planted_vista_version.exe: OS version 6.0 is not Windows XP's (5.0 or 5.1)"]),
]


def fixture(name):
    return os.path.join(FIXTURES, name + ".exe")


class ImageCheckTest(unittest.TestCase):
    def test_each_fixture_is_judged_by_name(self):
        for name, expected in CASES:
            with self.subTest(name):
                image = check.PeImage(open(fixture(name), "rb").read())
                self.assertEqual(expected, check.xp_problems(name + ".exe", image))

    def test_command_line_fails_and_names_every_problem(self):
        paths = [fixture(name) for name, _ in CASES]
        run = subprocess.run([sys.executable, check.__file__, "--pe", *paths], capture_output=True, text=True)
        self.assertEqual(1, run.returncode)
        expected = [f"FAIL: {problem}" for _, problems in CASES for problem in problems]
        self.assertEqual(expected, run.stdout.splitlines())

    def test_planted_import_inside_an_archive_is_found_by_its_path(self):
        with tempfile.TemporaryDirectory() as scratch:
            os.makedirs(os.path.join(scratch, "tree", "tools"))
            for name, place in (("planted_tick_count_64", "tools/tool.exe"), ("xp_clean", "clean.exe")):
                with open(fixture(name), "rb") as source:
                    with open(os.path.join(scratch, "tree", place), "wb") as f:
                        f.write(source.read())
            archive = os.path.join(scratch, "tools.7z")
            subprocess.run([SEVENZIP, "a", "-t7z", "-bso0", "-bsp0", archive, "*"],
                           cwd=os.path.join(scratch, "tree"), check=True)
            archive_bytes = open(archive, "rb").read()
            problems, checked = check.archive_problems("Varnix.exe[145]", archive_bytes, SEVENZIP)
        self.assertEqual(["clean.exe", "tools/tool.exe"], checked)
        self.assertEqual(["Varnix.exe[145]/tools/tool.exe: imports kernel32.dll!GetTickCount64, "
                          "which Windows XP SP3 lacks"], problems)

    def test_boot_files_that_windows_never_loads_are_left_alone(self):
        image = check.PeImage(open(fixture("planted_tick_count_64"), "rb").read())
        image.subsystem = 10  # an EFI application, as bootmgfw.efi
        self.assertFalse(check.runs_on_windows(image))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--7zz", dest="sevenzip", default="7zz")
    args, rest = parser.parse_known_args()
    FIXTURES, SEVENZIP = args.fixtures, args.sevenzip
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
