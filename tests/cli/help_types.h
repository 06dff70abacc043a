// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The output types the converter's --help lists (the names and aliases
// after "-t, --type TYPE").
#pragma once

#include <cctype>
#include <string>
#include <vector>

inline std::vector<std::string> listed_types(const std::string &help) {
    const auto from = help.find("-t, --type TYPE");
    const auto to = help.find("--in-format", from);
    std::string text = help.substr(from, to - from);
    text = text.substr(text.find(':') + 1);
    std::vector<std::string> names;
    std::string name;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty()) {
            names.push_back(name);
            name.clear();
        }
    }
    return names;
}
