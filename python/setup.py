# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Builds the extension from the repository's sources: the library and the
host layer (host/, the front ends' shared code, the converter's pipeline
among it) are built by CMake, as its Release build builds them (the same
flags and the same per-file instruction sets, so the module runs as fast as
the one CMake builds), then the module is linked against the two archives.
Needs cmake (Debian: cmake) beside the compiler."""

import os
import re
import shutil
import subprocess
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


class BuildClib(build_clib):
    """The archives from CMake's own build of the repository, only the two
    targets the module links, into the folder build_ext links from."""

    def run(self):
        cmake_build = Path(self.build_temp).resolve() / "cmake"
        off = ["TESTS", "TOOLS", "BENCH", "ALSA", "GSTREAMER", "PYTHON", "WASM"]
        subprocess.check_call(["cmake", "-S", str(top), "-B", str(cmake_build),
                               "-DCMAKE_BUILD_TYPE=Release", "-DRODUVIVIR_BUILD_HOST=ON"]
                              + [f"-DRODUVIVIR_BUILD_{o}=OFF" for o in off])
        jobs = os.environ.get("RODUVIVIR_BUILD_JOBS", "4")
        subprocess.check_call(["cmake", "--build", str(cmake_build), "-j", jobs, "--target"]
                              + [name for name, _ in self.libraries])
        os.makedirs(self.build_clib, exist_ok=True)
        for name, _ in self.libraries:
            archive = next(cmake_build.rglob(f"lib{name}.a"))
            shutil.copy(archive, Path(self.build_clib) / archive.name)


class BuildExt(TempFolderFirst, build_ext):
    pass


version = project_version()

# Built by CMake (BuildClib); setuptools only links them.
library = ("roduvivir32_static", {"sources": []})
host = ("roduvivir32_host", {"sources": []})

module = Pybind11Extension(
    "roduvivir32._roduvivir32",
    sources(here / "src"),
    include_dirs=[relative(top / "include"), relative(top)],
    define_macros=[("RODUVIVIR32_VERSION", f'"{version}"')],
    # Rebuilt when any header changes, not only its own sources.
    depends=[h for d in ("include", "host", "python/src") for h in sources(top / d, "*.h")],
    cxx_std=20,
    # As CMake's Release build compiles the module: the host layer's one-shot
    # conversion is a template compiled here.
    extra_compile_args=["-O3", "-DNDEBUG"],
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
