// The expectations of an end-to-end fixture: an equation text that the
// program could open as it stands, with one brace comment starting a line
// with "{expect" that says what Solve must give.
#pragma once

#include <string>
#include <vector>

namespace kav::fixtures {

struct ExpectedValue {
    std::string name;
    bool isString = false;
    long double value = 0;
    std::string text;
    long double tolerance = 1e-6L;  // relative; absolute when the value is 0
};

struct PresetValue {
    enum Kind { Guess, Lower, Upper } kind = Guess;
    std::string name;
    long double value = 0;
};

// After the solve, the variable shows these units ("units T = 'K'").
struct ExpectedUnits {
    std::string name;
    std::string units;
};

struct Fixture {
    std::vector<ExpectedValue> values;
    std::vector<PresetValue> presets;  // guesses and limits before the solve
    std::vector<std::string> files;    // companion files beside the fixture
    std::vector<ExpectedUnits> units;
    // Texts that warnings collected by the solve must contain ("warning 'text'").
    std::vector<std::string> warnings;
    bool expectError = false;
    int errorNumber = 0;
    std::string parseError;            // empty when the expectations parsed
};

// Reads the expectations out of a fixture's text.
Fixture ParseFixture(const std::string& text);

// Whether a value matches within the tolerance (relative, or absolute for 0).
bool Matches(long double actual, long double expected, long double tolerance);

} // namespace kav::fixtures
