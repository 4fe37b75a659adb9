// Solving a fixture as the Solve command does, in a fresh problem with the
// shipped defaults: shared by kav_fixtures and the tests that record what a
// solve did.
#pragma once

#include "fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kav::fixtures {

// The engine sees CR LF line ends: lone LF become CR LF.
std::string WithCrLf(const std::string& text);

// User substance files among the companions loaded as the Load Library
// command loads them (once a run: rows are never removed); false with a
// reason when one cannot be loaded.
bool LoadCompanionSubstances(const std::filesystem::path& folder, const std::vector<std::string>& files,
                             std::string& reason);

// A fresh problem with the factory settings; included files are looked for
// in the given folder.
void FreshProblem(const std::filesystem::path& folder);

// The guesses and limits a document would carry for its variables; false
// with a reason when a variable cannot be made.
bool ApplyPresets(const Fixture& f, std::string& reason);

// The equation text as the program opens a text document: a first "{$DS,}"
// or "{$DS.}" mark names the decimal separator the text was written with; the
// mark is dropped and the text converted to the program's separator
// (comments, the {expect} block among them, stay as written).
std::string AsTheProgramOpensIt(std::string text);

// Puts the text, as the program opens it, in the Equations editor and runs
// Solve as the command does (the text is let go before the solve).
// ErrorNumber holds the outcome.
void SolveAsTheCommandDoes(std::string text);

} // namespace kav::fixtures
