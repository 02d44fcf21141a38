// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The save in a program of its own, for tests that change what it runs on: a library preloaded
// into it, another user, a session without a terminal.
//
//   save_child --mark MARK [--lock-wait-ms N] [--umask OCTAL] [--new-session] TARGET SOURCE
//
// Saves the bytes of the file SOURCE as TARGET, its files named with MARK, and prints what the
// save did: "saved" and the folder sync's errno, or "failed", the step and the errno. --umask sets
// the file-creation mask first. With --new-session it first leaves its session, so that it has no
// controlling terminal, and adds " terminal" when it has one after the save.

#include "save/SaveFile.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* stepName(save::Failure::Step step)
{
    switch (step) {
    case save::Failure::Create:
        return "Create";
    case save::Failure::Write:
        return "Write";
    case save::Failure::Close:
        return "Close";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string mark;
    std::chrono::milliseconds lockWait = save::kLockWait;
    bool newSession = false;
    while (arguments.size() > 2) {
        if (arguments[0] == "--new-session") {
            newSession = true;
            arguments.erase(arguments.begin());
            continue;
        }
        if (arguments.size() < 4)
            return 2;
        if (arguments[0] == "--mark")
            mark = arguments[1];
        else if (arguments[0] == "--lock-wait-ms")
            lockWait = std::chrono::milliseconds(std::stoi(arguments[1]));
        else if (arguments[0] == "--umask")
            ::umask(mode_t(std::stoi(arguments[1], nullptr, 8)));
        else
            return 2;
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.size() != 2 || mark.empty())
        return 2;
    std::ifstream source(arguments[1], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    if (!source || (newSession && ::setsid() < 0))
        return 3;

    const save::Outcome outcome = save::SaveFile(arguments[0], std::as_bytes(std::span(bytes)), mark, lockWait);

    if (outcome.failure)
        std::cout << "failed " << stepName(outcome.failure->step) << ' ' << outcome.failure->code;
    else
        std::cout << "saved " << outcome.folderSyncError;
    if (newSession) {
        const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal >= 0) {
            std::cout << " terminal";
            ::close(terminal);
        }
    }
    std::cout << '\n';
    return std::cout.flush() ? 0 : 1;
}
