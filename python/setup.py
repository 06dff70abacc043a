# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Builds the extension from the repository's sources: the library as a
static archive compiled as the library's own build compiles it (no
exceptions, no RTTI), the host layer (host/, the front ends' shared code,
the converter's pipeline among it) as another, then the module. Each
archive's sources are its folder's .cpp files, as in the CMake build."""

import os
import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.build_clib import build_clib
from setuptools.command.build_ext import build_ext

here = Path(__file__).resolve().parent
top = here.parent


def project_version():
    text = (top / "CMakeLists.txt").read_text()
    return re.search(r"project\(roduvivir32 VERSION ([0-9.]+)", text).group(1)


def relative(path):
    # setuptools takes only paths relative to this folder.
    return os.path.relpath(path, here)


def sources(folder, pattern="*.cpp"):
    return sorted(relative(p) for p in folder.rglob(pattern))


class TempFolderFirst:
    """Objects of the sources in ../ are named build/temp.*/../src/...,
    which only resolves once the temp folder exists."""

    def run(self):
        os.makedirs(self.build_temp, exist_ok=True)
        super().run()


class BuildClib(TempFolderFirst, build_clib):
    pass


class BuildExt(TempFolderFirst, build_ext):
    pass


version = project_version()

library = (
    "roduvivir32_static",
    {
        "sources": sources(top / "src"),
        "include_dirs": [relative(top / "include"), relative(top / "src")],
        "macros": [("RODUVIVIR32_BUILDING", None)],
        "cflags": ["-std=c++20", "-O2", "-fPIC", "-fno-exceptions", "-fno-rtti",
                   "-fvisibility=hidden", "-fvisibility-inlines-hidden"],
    },
)

host = (
    "roduvivir32_host",
    {
        "sources": sorted(relative(p) for p in (top / "host").glob("*.cpp")),
        "include_dirs": [relative(top), relative(top / "include")],
        "cflags": ["-std=c++20", "-O2", "-fPIC"],
    },
)

module = Pybind11Extension(
    "roduvivir32._roduvivir32",
    sources(here / "src"),
    include_dirs=[relative(top / "include"), relative(top)],
    define_macros=[("RODUVIVIR32_VERSION", f'"{version}"')],
    # Rebuilt when any header changes, not only its own sources.
    depends=[h for d in ("include", "src", "host", "python/src") for h in sources(top / d, "*.h")],
    cxx_std=20,
    # The library and the host layer stay private to the module, so the
    # library never clashes with a libroduvivir32.so loaded beside it.
    extra_link_args=["-Wl,--exclude-libs,ALL"],
)

ParallelCompile("RODUVIVIR_BUILD_JOBS", default=4, max=4).install()
setup(
    version=version,
    # The host layer first: it calls into the library.
    libraries=[host, library],
    ext_modules=[module],
    cmdclass={"build_clib": BuildClib, "build_ext": BuildExt},
)
