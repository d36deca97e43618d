// The real program as a process of a test: a copy of it in a program folder of the test's own
// (the program folder is the executable's), started with an environment of the test's choice.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <functional>

namespace zlv::test {

// Puts the built program into folder (a hard link where the file system allows, else a copy)
// and returns its path there.
std::filesystem::path PlaceProgram(const std::filesystem::path& folder);

// Polls done() every 20 ms, for at most a minute (a hang guard, not a timing check).
bool PollUntil(const std::function<bool()>& done);

// Stops a program the test started (its own child) and waits for it.
void StopProgram(QProcess& program);

}  // namespace zlv::test
