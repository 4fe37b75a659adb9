// What the fuzz entry points share: the engine started once without windows,
// a private folder for the files an input reads and writes (the per-user
// folders point into it too), no outside program ever started, and a time
// limit on each input that presses Escape for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kav::fuzz {

// Starts the engine headless on the first call: separators ".", every part
// installed, an empty problem. Later calls do nothing.
void InitializeOnce();

// The working folder is the sandbox for the life of the object, so that
// what an input names by a relative name lies there; the fuzzer's own
// folder comes back afterwards (its corpus and artifact names are relative
// to it: give an absolute -artifact_prefix, as a crash leaves the sandbox
// as the working folder).
class InSandbox {
public:
    InSandbox();
    ~InSandbox();
    InSandbox(const InSandbox&) = delete;
    InSandbox& operator=(const InSandbox&) = delete;

private:
    int previous_ = -1;
};

// The private folder of this process (made on the first call, removed at exit).
const std::filesystem::path& Sandbox();
// Removes everything in the sandbox (between inputs).
void ClearSandbox();
// Writes bytes to a file of the sandbox; its full name.
std::string WriteSandboxFile(const std::string& name, std::string_view bytes);

// A fresh problem with the factory settings; the Newton iterations and the
// seconds of a solve are bounded, and Escape is pressed for the user once
// milliseconds have passed (checked where the calculation polls for it).
void FreshProblem(std::int32_t maxIterations, std::uint32_t milliseconds);

// Puts the text in the Equations editor and solves it as the Solve command
// does; every question is answered No.
void Solve(const std::string& text);

} // namespace kav::fuzz
