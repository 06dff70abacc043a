# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Cross build for 64-bit ARM Linux with Debian's Clang, over the GNU cross
# sysroot and libraries of g++-aarch64-linux-gnu (Clang stands in for the one
# Android builds use); tests run under qemu-aarch64 as in the GNU cross build.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-aarch64-linux-gnu.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
