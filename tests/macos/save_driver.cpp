// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The save alone as a Mac program, for the link check (link_for_mac.py): saves its second
// argument as the file named by the first, its temporary files marked by the third. It is
// linked, never run.

#include "save/SaveFile.h"

#include <span>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string_view text = argv[2];
    return save::SaveFile(argv[1], std::as_bytes(std::span(text)), argv[3]).failure ? 1 : 0;
}
