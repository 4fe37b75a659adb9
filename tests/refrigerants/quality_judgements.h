// Whether a classic refrigerant record holds a saturated or two-phase state
// against its reference equation, as the reference evaluator judges it apart
// from the program: tests/refrigerants/quality_judgements.tsv, written by
// tools/refrigerant_range.py --judge (the records' criterion, 10 % in v and
// 25 kJ/kg in h, on the record's own state against the reference's phases).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kav::refrigerant_test {

enum class QualityVerdict {
    Holds,    // the record must answer
    Fails,    // the record must refuse it (137)
    Near,     // next to an edge of the qualities measured: either
    Missing,  // the state is not in the table
};

struct QualityJudgement {
    long double T = 0, x = 0;  // K
    QualityVerdict verdict = QualityVerdict::Missing;
};

// The judgement of fluid's state of quality x at TK kelvin: the table's row of
// that fluid and quality whose temperature lies within 2e-6 of TK.
inline QualityVerdict JudgedQuality(const std::string& fluid, long double TK, long double x)
{
    static const std::map<std::string, std::vector<QualityJudgement>> table = [] {
        std::map<std::string, std::vector<QualityJudgement>> rows;
        std::ifstream in(std::string(KAV_SOURCE_DIR) + "/tests/refrigerants/quality_judgements.tsv");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#' || line.rfind("fluid", 0) == 0)
                continue;
            std::vector<std::string> cells;
            std::istringstream split(line);
            for (std::string cell; std::getline(split, cell, '\t');)
                cells.push_back(cell);
            if (cells.size() < 9)
                continue;
            QualityJudgement j;
            j.T = std::stold(cells[1]);
            j.x = std::stold(cells[2]);
            j.verdict = cells[8] == "holds" ? QualityVerdict::Holds
                        : cells[8] == "fails" ? QualityVerdict::Fails
                        : cells[8] == "near"  ? QualityVerdict::Near
                                              : QualityVerdict::Missing;
            rows[cells[0]].push_back(j);
        }
        return rows;
    }();
    const auto found = table.find(fluid);
    if (found == table.end())
        return QualityVerdict::Missing;
    for (const QualityJudgement& j : found->second)
        if (std::fabs(j.x - x) <= 1e-12L && std::fabs(j.T - TK) <= 2e-6L * TK)
            return j.verdict;
    return QualityVerdict::Missing;
}

// Whether the record must answer its saturated or two-phase state of
// quality x at TK kelvin (true) or refuse it (false), as judged; next to an
// edge of the qualities measured, where the record's quality rows may refuse
// what holds at T itself for their neighbours, as the record has it:
// errorOfTheState() is the error of one of its properties there, which must
// be 0 or 137. A state the table lacks fails the test, naming the line to add.
template <class Probe>
bool JudgedHeld(const std::string& fluid, long double TK, long double x, Probe errorOfTheState)
{
    const QualityVerdict verdict = JudgedQuality(fluid, TK, x);
    if (verdict == QualityVerdict::Holds || verdict == QualityVerdict::Fails)
        return verdict == QualityVerdict::Holds;
    if (verdict == QualityVerdict::Missing) {
        char text[160];
        std::snprintf(text, sizeof text, "%s\t%.12Lg\t%.12Lg", fluid.c_str(), TK, x);
        ADD_FAILURE() << "no judgement of this state in tests/refrigerants/quality_judgements.tsv: add the line \""
                      << text << "\" and run tools/refrigerant_range.py --judge";
    }
    const std::int32_t error = errorOfTheState();
    EXPECT_TRUE(error == 0 || error == 137) << error;
    return error == 0;
}

} // namespace kav::refrigerant_test
