"""Builds the extension from the repository's sources: the library as a
static archive compiled as the library's own build compiles it (no
exceptions, no RTTI), then the module with the converter's pipeline."""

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
converter_parts = ["converter", "nominal_timeline", "pipeline", "progress", "stream_session",
                   "timing"]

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

module = Pybind11Extension(
    "roduvivir32._roduvivir32",
    sources(here / "src")
    + [relative(top / "tools" / "convert" / f"{name}.cpp") for name in converter_parts],
    include_dirs=[relative(top / "include"), relative(top / "tools")],
    define_macros=[("RODUVIVIR32_VERSION", f'"{version}"')],
    # Rebuilt when any header changes, not only its own sources.
    depends=[h for d in ("include", "src", "tools/convert", "python/src") for h in sources(top / d, "*.h")],
    cxx_std=20,
    # The library stays private to the module, so it never clashes with a
    # libroduvivir32.so loaded beside it.
    extra_link_args=["-Wl,--exclude-libs,ALL"],
)

ParallelCompile("RODUVIVIR_BUILD_JOBS", default=4, max=4).install()
setup(
    version=version,
    libraries=[library],
    ext_modules=[module],
    cmdclass={"build_clib": BuildClib, "build_ext": BuildExt},
)
