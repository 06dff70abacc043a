// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The command line of the table generators:
//
//   <generator> [output-file]
//
// The source is made in memory first and written (to the file, or to
// standard output without an argument) only when it is complete, so that a
// failed run leaves an existing file as it was.
#pragma once

#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>

// The first lines of every generated source: its licence, as on every file.
// REUSE-IgnoreStart
inline constexpr const char *kGeneratedSourceLicence =
    "// SPDX-License-Identifier: BSD-2-Clause\n"
    "// SPDX-FileCopyrightText: The roduvivir32 authors\n";
// REUSE-IgnoreEnd

// write(out) writes the whole source and returns whether it could.
template <class Write>
int generated_source_main(int argc, char **argv, Write write) {
    if (argc > 2) {
        std::cerr << "usage: " << argv[0] << " [output-file]\n";
        return 2;
    }
    std::ostringstream source;
    if (!write(source)) {
        std::cerr << argv[0] << ": nothing written\n";
        return 1;
    }
    const std::string text = source.str();
    if (argc == 1) {
        std::cout << text;
        std::cout.flush();
        return std::cout ? 0 : 1;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    if (!file) {
        std::cerr << argv[0] << ": cannot open " << argv[1] << " for writing\n";
        return 1;
    }
    file << text;
    file.close();
    if (!file) {
        std::cerr << argv[0] << ": error writing " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
