// Whether a classic refrigerant record holds a saturated or two-phase state
// against its reference equation, as the reference evaluator judges it apart
// from the program: tests/refrigerants/quality_judgements.tsv, written by
// tools/refrigerant_range.py --judge (the records' criterion, 10 % in v and
// 25 kJ/kg in h, on the record's own state against the reference's phases).
#pragma once

#include <cmath>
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

// The line to add to the table for a state it lacks.
inline std::string MissingJudgement(const std::string& fluid, long double TK, long double x)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s\t%.12Lg\t%.12Lg", fluid.c_str(), TK, x);
    return "no judgement of this state in tests/refrigerants/quality_judgements.tsv: add the line \"" +
           std::string(text) + "\" and run tools/refrigerant_range.py --judge";
}

} // namespace kav::refrigerant_test
